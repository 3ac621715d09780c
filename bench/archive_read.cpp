// Reading every file of a 50 MB game folder: plain read() of loose files
// against the file layer over archives (raw blocks, LZ/Huffman-coded, and a
// preloaded image). Raw blocks should reach at least a third of plain reads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "support/archive_writer.h"

namespace {

// Builds one temporary game folder holding the same files three ways, loose, in a raw archive and
// in a coded archive, then times reading every file from each. The folder is made on first use and
// shared by all the benchmarks, so each reads identical bytes. Four of them go through one helper
// that points the file layer at a subfolder, while the fifth makes the system calls itself as the
// yardstick. Setup and preloading happen before the timed loop, so only size queries, opens, reads
// and closes are measured.
constexpr int Files_Per_Kind = 50;
constexpr size_t File_Size = 500 * 1024; // 2 x 50 x 500 KiB, about 50 MB

struct Game_Folders {
  std::string root;
  std::vector<std::string> names; // inside the data folder
  int64_t total = 0;
  Game_Folders() {
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a string
    // literal.
    char name[] = "/tmp/archive_bench_XXXXXX";
    root = mkdtemp(name);
    // The fixed seed gives the same contents on every run, which keeps results comparable.
    std::mt19937 rng(1);
    static const char* words[] = {"The ", "hero ",  "opens ", "the ",     "chest ",
                                  "and ", "finds ", "100 ",   "gold.\r\n"};
    std::vector<std::vector<uint8_t>> contents;
    for (int i = 0; i < Files_Per_Kind; ++i) {
      std::string text;
      while (text.size() < File_Size) text += words[rng() % 9];
      text.resize(File_Size);
      names.push_back("Text/Text" + std::to_string(i) + ".txt");
      contents.emplace_back(text.begin(), text.end());
      // Random bytes have almost no redundancy, unlike the repeated words of the text files.
      std::vector<uint8_t> image(File_Size);
      for (auto& b : image) b = uint8_t(rng());
      names.push_back("Picture/Image" + std::to_string(i) + ".png");
      contents.push_back(image);
    }
    Archive_Writer raw, coded;
    raw.options.key_string = coded.options.key_string = "bench-key";
    coded.options.huffman_span = 4;
    for (size_t i = 0; i < names.size(); ++i) {
      Write_Bytes_File(root + "/Loose/Data/" + names[i], contents[i]);
      raw.Add_File(names[i], contents[i], Archive_Coding::Raw);
      // True only when the name starts with "Text": "Text/Text0.txt" is found at 0,
      // "Picture/Image0.png" gives npos. Renaming the folders above would change the coding chosen
      // here.
      bool text = names[i].rfind("Text", 0) == 0;
      coded.Add_File(names[i], contents[i], text ? Archive_Coding::Lz_Huffman : Archive_Coding::Huffman);
      total += int64_t(contents[i].size());
    }
    mkdir((root + "/Raw").c_str(), 0755);
    mkdir((root + "/Coded").c_str(), 0755);
    raw.Write(root + "/Raw/Data.marl");
    coded.Write(root + "/Coded/Data.marl");
  }
  ~Game_Folders() { std::system(("rm -rf '" + root + "'").c_str()); }
};

Game_Folders& Folders() {
  static Game_Folders folders;
  return folders;
}

// Ends the layer first, so that each benchmark sets folder, extension and key afresh. The key must
// equal the one given to the archive writers.
void Use_Game(const std::string& game) {
  File_Layer_Term();
  File_Set_Game_Folder(game);
  Archive_Set_Extension("marl");
  Archive_Set_Key_String("bench-key");
}

void Read_All_Through_Layer(benchmark::State& state, const std::string& game, bool preload) {
  Game_Folders& f = Folders();
  Use_Game(game);
  if (preload) Archive_Preload(game + "/Data.marl");
  std::vector<uint8_t> buffer(File_Size);
  for (auto _ : state) {
    for (auto& name : f.names) {
      // The path has the same form for loose files and archives; the layer finds the data, in
      // Data.marl beside the Data folder for the latter.
      std::string path = game + "/Data/" + name;
      int64_t size = File_Get_Size(path);
      File_Handle h = File_Open(path);
      int64_t got = File_Read(buffer.data(), size, h);
      File_Close(h);
      if (got != int64_t(File_Size)) state.SkipWithError("short read");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  // One iteration counts 2 x 50 x 512,000 = 51,200,000 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * f.total);
  File_Layer_Term();
}

void Plain_Read(benchmark::State& state) {
  Game_Folders& f = Folders();
  std::vector<uint8_t> buffer(File_Size);
  for (auto _ : state) {
    for (auto& name : f.names) {
      int fd = open((f.root + "/Loose/Data/" + name).c_str(), O_RDONLY);
      struct stat st;
      fstat(fd, &st);
      ssize_t got = read(fd, buffer.data(), size_t(st.st_size));
      close(fd);
      if (got != ssize_t(File_Size)) state.SkipWithError("short read");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * f.total);
}

void Loose_Through_Layer(benchmark::State& state) {
  Read_All_Through_Layer(state, Folders().root + "/Loose", false);
}
void Archive_Raw_Blocks(benchmark::State& state) {
  Read_All_Through_Layer(state, Folders().root + "/Raw", false);
}
void Archive_Coded(benchmark::State& state) {
  Read_All_Through_Layer(state, Folders().root + "/Coded", false);
}
void Archive_Raw_Preloaded(benchmark::State& state) {
  Read_All_Through_Layer(state, Folders().root + "/Raw", true);
}

} // namespace

BENCHMARK(Plain_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(Loose_Through_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(Archive_Raw_Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(Archive_Raw_Preloaded)->Unit(benchmark::kMillisecond);
BENCHMARK(Archive_Coded)->Unit(benchmark::kMillisecond);
