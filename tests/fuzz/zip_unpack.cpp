// Fuzzes the unpacking of downloaded zip archives: the input is a whole
// archive, unpacked into the staging folder of a fresh game whose staging
// folder holds links that lead out; nothing outside the staging folder may
// change.
//
// Smoke run: build/NAME/tests/fuzz_zip_unpack --runs=2000
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/file_layer.h"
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
  const char* names[] = {"a.txt",    "dir/",      "dir/b.txt",    "../up.txt",
                         "x\\y.txt", "out/a.txt", "sub/up/x.txt", "sub/up/game/Data/kept.txt"};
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

namespace {

// Every entry of the folder tree (links not followed) outside the staging
// folder, with what it holds: a file's bytes, a link's target.
std::map<std::string, std::string> Outside_Staging(const fs::path& root, const fs::path& staging) {
  std::map<std::string, std::string> seen;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    if (path == staging) {
      it.disable_recursion_pending();
      continue;
    }
    std::string held = "<folder>";
    if (it->is_symlink()) {
      held = "-> " + fs::read_symlink(path, error).string();
    } else if (it->is_regular_file()) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      held = bytes.str();
    }
    seen[path.string()] = held;
  }
  return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = Work_Folder();
  fs::remove_all(root);
  // The game, a file of its own beside the staging folder, a folder outside
  // it, and links in the staging folder that lead out of it.
  const fs::path game = root / "game", staging = game / "Data" / Staging_Folder_Name;
  fs::create_directories(staging / "sub");
  fs::create_directories(root / "outside");
  std::ofstream(game / "Data" / "kept.txt") << "the game's own";
  std::ofstream(root / "outside" / "a.txt") << "the user's own";
  fs::create_directory_symlink(root / "outside", staging / "out");
  fs::create_directory_symlink("../..", staging / "sub" / "up");
  fs::create_symlink(root / "outside" / "a.txt", staging / "a.txt");
  File_Set_Game_Folder(game.string());
  const fs::path archive = root / "in.zip";
  {
    std::ofstream out(archive, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const auto before = Outside_Staging(root, staging);
  Unzip_To_Folder(archive.string(), staging.string() + "/");
  if (Outside_Staging(root, staging) != before) abort(); // something was written outside the staging folder
  File_Layer_Term();
  fs::remove_all(root);
  return 0;
}
