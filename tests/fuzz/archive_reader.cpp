// Fuzzes the archive reader: the input is a whole archive file, opened from
// disk and as a memory image; every file it lists is opened, read and sought.
//
// Smoke run: build/NAME/tests/fuzz_archive_reader --runs=2000
// A minute with libFuzzer (clang):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DPLAYER_LIBFUZZER=ON -DPLAYER_SANITIZE=ON
//   cmake --build build/fuzz --target fuzz_archive_reader
//   build/fuzz/tests/fuzz_archive_reader -max_total_time=60 -rss_limit_mb=2048 CORPUS_FOLDER
// (libFuzzer does not call Fuzz_Seeds: a smoke-driver run with a file
// argument, or any archive made by tests/support/archive_writer, seeds it.)
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/archive.h"
#include "fuzz/fuzz_seeds.h"
#include "support/archive_writer.h"

namespace {

void Walk(Archive& a, const std::string& folder, int depth, int& budget) {
  if (depth > 8) return;
  Archive_Find find;
  File_Find_Info info;
  std::string pattern = Archive_Name_From_Utf8(folder + "*", a.code_page);
  if (!Archive_Find_First(a, pattern, find, &info)) return;
  do {
    if (--budget < 0) return;
    if (info.name == "." || info.name == "..") continue;
    std::string path = folder + info.name;
    if (info.directory) {
      Walk(a, path + "\\", depth + 1, budget);
      continue;
    }
    Archive_Stream s;
    if (s.Open(a, Archive_Name_From_Utf8(path, a.code_page)) != 0) continue;
    uint8_t buffer[4096];
    while (s.Read(buffer, sizeof buffer) > 0) {
    }
    s.Seek(-3, 2);
    s.Read(buffer, 100);
    s.Seek(1, 0);
    s.Read(buffer, 7);
    s.Close();
  } while (Archive_Find_Next(find, &info));
}

void Exercise(Archive& a) {
  int budget = 200;
  Walk(a, "", 0, budget);
  Archive_Find_Entry(a, "BasicData\\Game.dat", nullptr, nullptr);
  Archive_Change_Dir(a, "..", true);
}

} // namespace

std::vector<std::string> Fuzz_Seeds() {
  std::vector<std::string> seeds;
  std::mt19937 rng(3);
  std::string text;
  while (text.size() < 3000) text += "The hero opens the chest. ";
  std::vector<uint8_t> noise(700);
  for (auto& b : noise) b = uint8_t(rng());
  // Form 6: a coded span of 0, which once made the reader copy from a null buffer.
  for (int form = 0; form < 7; ++form) {
    Archive_Writer w;
    w.options.raw_block = form % 2;
    w.options.no_key = form == 4;
    w.options.huffman_span = form == 6 ? 0 : form >= 2 ? 1 : 255;
    if (form == 3) w.options.key_string = "";
    w.Add_File("BasicData/Game.dat", text, Archive_Coding::Lz);
    w.Add_File("BasicData/Map/Map001.mps", text, Archive_Coding::Lz_Huffman);
    w.Add_File("Picture/a.png", noise, Archive_Coding::Huffman);
    w.Add_File("Sound/b.ogg", noise, Archive_Coding::Raw);
    w.Add_Folder("Save");
    auto bytes = w.Build();
    seeds.emplace_back(bytes.begin(), bytes.end());
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  for (const char* key : {static_cast<const char*>(nullptr), ""}) {
    Archive memory;
    if (Archive_Open_Memory(memory, bytes, key) == 0) Exercise(memory);
    Archive_Close(memory);
  }
  int fd = memfd_create("archive", 0);
  if (fd < 0) return 0;
  if (size == 0 || write(fd, data, size) == ssize_t(size)) {
    Archive disk;
    if (Archive_Open_File(disk, "/proc/self/fd/" + std::to_string(fd), nullptr) == 0) Exercise(disk);
    Archive_Close(disk);
  }
  close(fd);
  return 0;
}
