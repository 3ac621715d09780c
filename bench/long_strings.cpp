// The string command on long texts (100 KB, 500 KB and 15 MiB, near the
// longest string a script may make), run by the main interpreter as a game
// runs it: removing every line feed of a text (one in every 50 bytes),
// replacing each by two characters, and setting a string from a text with a
// carriage return and a line feed in every 32 bytes (as a text file read
// with Windows line ends is expanded). Each reports bytes per second of the
// text; the anchor is one pass of std::erase over the same text. Beside
// them: writing a string of 15 MiB to a text file and reading it back (in a
// UTF-8 game and in a game of a code page), the bytes of a save whose string
// variables hold 1, 16 and 256 MB (each string 32,000 bytes, the longest a
// save keeps), and replacing every line end of a text by nothing, as the
// string-width query does; and doubling a string by twenty appends of it to
// itself, beside twenty plain appends of a std::string.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/game_state_record.h"
#include "data/save_file.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Target = 3000000, Source = 3000001;

// A text of `bytes` bytes with a line feed at the end of every 50 bytes.
std::string Lines_Of(size_t bytes, const char* line_end = "\n", size_t line = 50) {
  std::string text;
  text.reserve(bytes + line);
  const std::string end = line_end;
  while (text.size() < bytes) text += std::string(line - end.size(), 'a') + end;
  text.resize(bytes);
  return text;
}

std::vector<Event_Command> One_Command(int32_t flags, std::vector<std::string> strings) {
  Event_Command c;
  c.args = {122, Target, flags, Source};
  c.strings = std::move(strings);
  Event_Command end;
  end.args = {Event_Command_End_Code};
  return {c, end};
}

// Runs the command on `text` in the target (and `source` in the source
// variable) each iteration; the target's result has `expected_size` bytes.
void Run_Command(benchmark::State& state, int32_t flags, std::vector<std::string> strings,
                 const std::string& text, size_t expected_size, const std::string& source = "") {
  Reset_World();
  The_Runtime_State.scene_index = 1;
  The_Variable_Store.Set_String(Source, 0, source);
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = One_Command(flags, std::move(strings));
  for (auto _ : state) {
    state.PauseTiming();
    The_Variable_Store.Set_String(Target, 0, text);
    The_Runtime_State.Command_Counter = 0;
    state.ResumeTiming();
    main.Start(&main.Own_Commands, -1, -1);
    main.Run();
  }
  if (The_Variable_Store.Get_String(Target).size() != expected_size)
    state.SkipWithError("the command stored another text");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::max(text.size(), source.size())));
  Reset_World();
}

void Remove_All_Line_Feeds(benchmark::State& state) {
  const std::string text = Lines_Of(size_t(state.range(0)));
  const size_t feeds = size_t(std::count(text.begin(), text.end(), '\n'));
  Run_Command(state, 8 << 8, {"\n"}, text, text.size() - feeds);
}

void Replace_All_Line_Feeds(benchmark::State& state) {
  const std::string text = Lines_Of(size_t(state.range(0)));
  const size_t feeds = size_t(std::count(text.begin(), text.end(), '\n'));
  Run_Command(state, 9 << 8, {"\n", "<>"}, text, text.size() + feeds);
}

// Set from a string variable holding lines with CR LF: the expansion drops
// every carriage return.
void Set_From_Windows_Lines(benchmark::State& state) {
  const std::string text = Lines_Of(size_t(state.range(0)), "\r\n", 32);
  const size_t returns = size_t(std::count(text.begin(), text.end(), '\r'));
  Run_Command(state, 1, {}, "", text.size() - returns, text);
}

// Twenty appends of a string variable to itself ("S += S") in one list,
// from 16 bytes to 16 MiB, the longest string a script may make: bytes per
// second of the text made. The anchor makes the same text by twenty plain
// appends of a std::string to itself.
void Double_By_Appends(benchmark::State& state) {
  Reset_World();
  The_Runtime_State.scene_index = 1;
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands.clear();
  for (int i = 0; i < 20; ++i) {
    Event_Command c;
    c.args = {122, Target, 1 | (1 << 8), Target};
    main.Own_Commands.push_back(c);
  }
  main.Own_Commands.push_back(One_Command(0, {}).back());
  const std::string start(16, 'a');
  for (auto _ : state) {
    state.PauseTiming();
    The_Variable_Store.Set_String(Target, 0, start);
    The_Runtime_State.Command_Counter = 0;
    state.ResumeTiming();
    main.Start(&main.Own_Commands, -1, -1);
    main.Run();
  }
  if (The_Variable_Store.Get_String(Target).size() != start.size() << 20)
    state.SkipWithError("the appends made another text");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(start.size() << 20));
  Reset_World();
}

void Anchor_Double_By_Appends(benchmark::State& state) {
  const std::string start(16, 'a');
  for (auto _ : state) {
    std::string text = start;
    for (int i = 0; i < 20; ++i) text += text;
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(start.size() << 20));
}

void Anchor_Erase_Line_Feeds(benchmark::State& state) {
  const std::string text = Lines_Of(size_t(state.range(0)));
  for (auto _ : state) {
    std::string copy = text;
    std::erase(copy, '\n');
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Code 6 writes the target's text to a file, code 5 reads a file into it.
void Text_File(benchmark::State& state, bool write) {
  Reset_World();
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("bench_long_strings_" + std::to_string(getpid()))).string() +
      "/";
  std::filesystem::create_directories(folder);
  File_Set_Game_Folder(folder);
  The_Game_Paths.exe_folder = folder;
  The_Game_Settings.text_encoding = int(state.range(0));
  The_Runtime_State.scene_index = 1;
  const std::string text = Lines_Of(15 << 20);
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = One_Command(write ? 6 << 8 : 5 << 8, {"out.txt"});
  The_Variable_Store.Set_String(Target, 0, text);
  if (!write) {
    main.Own_Commands = One_Command(6 << 8, {"out.txt"});
    main.Start(&main.Own_Commands, -1, -1);
    main.Run();
    main.Own_Commands = One_Command(5 << 8, {"out.txt"});
  }
  for (auto _ : state) {
    The_Runtime_State.Command_Counter = 0;
    main.Start(&main.Own_Commands, -1, -1);
    main.Run();
  }
  if (!write && The_Variable_Store.Get_String(Target) != text)
    state.SkipWithError("the text read is another");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  Reset_World();
  std::filesystem::remove_all(folder);
}

void Write_Text_File(benchmark::State& state) { Text_File(state, true); }
void Read_Text_File(benchmark::State& state) { Text_File(state, false); }

void Save_Bytes_Of_Strings(benchmark::State& state) {
  Reset_World();
  Game_State_Record record;
  record.variable_store.String_Variables.assign(size_t(state.range(0)) / 32000, std::string(32000, 's'));
  const uint8_t seeds[3] = {1, 2, 3};
  size_t size = 0;
  for (auto _ : state) size = Build_Save_Bytes(record, seeds).size();
  if (size < size_t(state.range(0))) state.SkipWithError("the save holds less than its strings");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  Reset_World();
}

void Replace_All_Line_Ends(benchmark::State& state) {
  const std::string text = Lines_Of(size_t(state.range(0)), "\r\n", 2);
  for (auto _ : state) {
    std::string left = Replace_All(text, "\r\n", "");
    if (!left.empty()) state.SkipWithError("a line end was left");
    benchmark::DoNotOptimize(left);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

// Argument 1: a UTF-8 game; 0: a game of a code page.
BENCHMARK(Write_Text_File)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_Text_File)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Save_Bytes_Of_Strings)->Arg(1024000)->Arg(16000000)->Arg(256000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Replace_All_Line_Ends)->Arg(100 << 10)->Arg(15 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(Remove_All_Line_Feeds)
    ->Arg(100 << 10)
    ->Arg(500 << 10)
    ->Arg(15 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Replace_All_Line_Feeds)
    ->Arg(100 << 10)
    ->Arg(500 << 10)
    ->Arg(15 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Set_From_Windows_Lines)
    ->Arg(100 << 10)
    ->Arg(500 << 10)
    ->Arg(15 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Double_By_Appends)->Unit(benchmark::kMillisecond);
BENCHMARK(Anchor_Double_By_Appends)->Unit(benchmark::kMillisecond);
BENCHMARK(Anchor_Erase_Line_Feeds)
    ->Arg(100 << 10)
    ->Arg(500 << 10)
    ->Arg(15 << 20)
    ->Unit(benchmark::kMillisecond);
