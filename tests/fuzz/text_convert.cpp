// Fuzzes the text conversions over every code page of the locale table: the
// input is a code-page text, possibly holding escape sequences.
//
// Smoke run: build/NAME/tests/fuzz_text_convert --runs=2000
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "data/text_convert.h"
#include "fuzz/fuzz_seeds.h"

// Kept inputs: a cut-off sequence that once made a decoder step past the end.
std::vector<std::string> Fuzz_Seeds() { return {"\x1A\xA2\xE8\x01\x2B\x0A", "a\x82", "\x01\x05" "abc"}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string terminated = text.c_str();
  for (int i = 0; i < Locale_Name_Count; ++i) {
    std::string utf8 = Code_Page_To_Utf8(Locale_Names[i], terminated.c_str());
    if (!Is_Valid_Utf8(utf8.c_str())) abort(); // every conversion gives well-formed UTF-8
    Escaped_Text_To_Utf8(text, Locale_Names[i]);
    Utf8_To_Code_Page(Locale_Names[i], terminated.c_str());
    Wide_To_Code_Page(Locale_Names[i], Utf8_To_Wide(terminated.c_str()));
  }
  Text_Display_Width(terminated.c_str());
  Is_Safe_Path(terminated, 1);
  return 0;
}
