// Fuzzes the Game.dat reader and the data-file header frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/cursor.h"
#include "data/data_file_header.h"
#include "data/game_settings.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/fuzz_work_folder.h"
#include "platform/message_box.h"
#include "support/data_file_writer.h"

// Runs each input through the settings loader, then through the header steps once per file kind:
// open the body, skip the protection block where the form has one, read strings, test for damage.
// Seeds are one fixture per form and one small sealed body. No result is checked, so a run fails
// by crashing, not by a wrong value.
std::vector<std::string> Fuzz_Seeds() {
  std::vector<std::string> seeds;
  for (Data_File_Form form : {Data_File_Plain, Data_File_Protected, Data_File_Scrambled}) {
    Game_Dat_Fixture f = Default_Game_Dat();
    f.header.form = form;
    f.header.seeds[0] = 3, f.header.seeds[2] = 9;
    f.header.protection = "abc";
    f.header.utf8 = form != Data_File_Scrambled;
    f.scattered = "xyz";
    seeds.push_back(Game_Dat_Bytes(f));
  }
  Dat_Write_Options o;
  o.form = Data_File_Protected;
  o.protection = "p";
  // The length 6 keeps the three zero bytes; taken as a C string, the body would end after \x02.
  seeds.push_back(Seal_Dat_File(std::string("\x02\0\0\0ab", 6), o));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (Fuzz_Work_Folder("fuzz_game_dat"), Message_Box_Record(true), true);
  (void)quiet;
  Message_Box_Clear_Recorded();
  Game_Settings settings;
  settings.Load_From_Memory(std::vector<uint8_t>(data, data + size), false);

  // The header frame as every .dat reader runs it, then a walk of strings.
  for (Data_File_Kind kind : {Data_File_Kind_Dat, Data_File_Kind_Map, Data_File_Kind_Save}) {
    Byte_Cursor c;
    c.Attach(std::vector<uint8_t>(data, data + size));
    Data_File_Header h;
    if (!Begin_Data_File_Body(c, kind, 'M', h)) continue;
    if (h.form == Data_File_Protected) Skip_Protection_Block(c);
    // Overrun ends the walk on short input; 64 rounds bound it on long input.
    for (int i = 0; i < 64 && !c.Overrun(); ++i) {
      std::string text;
      c.Read_String(text);
      c.Read_Short_String();
    }
    Data_File_Damage_Test_Passes(c, h);
  }
  return 0;
}
