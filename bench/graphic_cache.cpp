// What one ask for an image costs the graphic cache: an image in the cache,
// and an image that is missing (reported at its first ask, tried again at
// every ask after, as a string picture shown every frame asks for it), among
// 200 loose pictures or inside an archive of them. A missing name costs the
// file layer's look-ups (stat calls, the folder listings cached), no folder
// read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "data/file_layer.h"
#include "data/graphic_cache.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/demo_png.h"

namespace {

constexpr int Pictures = 200;

struct Game_Folders {
  std::string root;
  Game_Folders() {
    char name[] = "/tmp/graphic_cache_bench_XXXXXX";
    root = mkdtemp(name);
    Archive_Writer archive;
    for (int i = 0; i < Pictures; ++i) {
      const std::string file = "Picture/Image" + std::to_string(i) + ".png";
      Demo_Canvas(8, 8, 0xFF204060u + uint32_t(i)).Save_Png(root + "/Loose/Data/" + file);
      archive.Add_File(file, Read_Fixture_File(root + "/Loose/Data/" + file));
    }
    std::filesystem::create_directories(root + "/Archived");
    archive.Write(root + "/Archived/Data.marl");
  }
  ~Game_Folders() {
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
};

// Dates the folders of a game a minute back: the file layer reads a folder
// changed in the last two seconds again before it believes a miss (as after
// a download); the benchmarks measure the asks after that.
void Date_Back(const std::string& game) {
  const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
  std::filesystem::last_write_time(game, then);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(game))
    if (entry.is_directory()) std::filesystem::last_write_time(entry.path(), then);
}

Game_Folders& Folders() {
  static Game_Folders folders;
  return folders;
}

void Use_Game(const std::string& game) {
  File_Layer_Term();
  Release_All_Graphics();
  The_Game_Paths.exe_folder = game + "/";
  The_Game_Paths.data_folder = "Data/";
  File_Set_Game_Folder(game + "/");
  Archive_Set_Extension("marl");
  if (chdir(game.c_str()) != 0) return; // the report of the first ask is logged there
}

void Ask(benchmark::State& state, const std::string& game, const std::string& name, bool there) {
  Use_Game(game);
  if (LoadGraphic(1, 1, 0, name) != there) state.SkipWithError("unexpected load result");
  Date_Back(game); // the first ask's report was logged into the game folder
  for (auto _ : state) benchmark::DoNotOptimize(LoadGraphic(1, 1, 0, name));
  Release_All_Graphics();
  File_Layer_Term();
}

void Cached(benchmark::State& state) { Ask(state, Folders().root + "/Loose", "Picture/Image7.png", true); }
void Missing_Loose(benchmark::State& state) {
  Ask(state, Folders().root + "/Loose", "Picture/none.png", false);
}
void Missing_Archived(benchmark::State& state) {
  Ask(state, Folders().root + "/Archived", "Picture/none.png", false);
}

} // namespace

BENCHMARK(Cached);
BENCHMARK(Missing_Loose);
BENCHMARK(Missing_Archived);
