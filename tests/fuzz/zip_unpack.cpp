// Fuzzes the unpacking of downloaded zip archives: the input is a whole
// archive, unpacked into a fresh folder; nothing may land outside it.
//
// Smoke run: build/NAME/tests/fuzz_zip_unpack --runs=2000
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "shell/zip_unpack.h"

namespace fs = std::filesystem;

namespace {

fs::path Work_Folder() {
  static fs::path folder = fs::temp_directory_path() / ("fuzz_zip_" + std::to_string(getpid()));
  return folder;
}

} // namespace

std::vector<std::string> Fuzz_Seeds() {
  fs::path path = Work_Folder().string() + "_seed.zip";
  zipFile zip = zipOpen64(path.c_str(), 0);
  const char* names[] = {"a.txt", "dir/", "dir/b.txt", "../up.txt", "x\\y.txt"};
  for (const char* name : names) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
    zipWriteInFileInZip(zip, "data data data", 14);
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  fs::remove(path);
  return {bytes.str()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fs::path root = Work_Folder();
  fs::remove_all(root);
  fs::create_directories(root / "game");
  fs::path archive = root / "in.zip";
  {
    std::ofstream out(archive, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  Unzip_To_Folder(archive.string(), (root / "game").string() + "/");
  for (auto& entry : fs::directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    if (name != "game" && name != "in.zip") abort(); // something was written beside the game folder
  }
  fs::remove_all(root);
  return 0;
}
