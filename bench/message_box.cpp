// Laying out the message box the player draws in its own window for a long
// text (a script's debug text of 64 KiB, 1 MiB and 16 MiB: words of one to
// nine letters in one line, or with a line feed every 4,000 bytes; each line
// wraps into many pieces), on a 640 x 480 screen; the anchor is one
// measuring pass of Font_Get_String_Width over the same text. Each reports
// bytes per second of the text.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/back_buffer.h"
#include "platform/drawn_message_box.h"
#include "platform/font.h"
#include "platform/message_box.h"

namespace {

// `bytes` of words, a line feed after the first word that reaches `line`
// bytes of its line (0: one line).
std::string Debug_Text(size_t bytes, size_t line) {
  std::string text;
  text.reserve(bytes);
  size_t line_start = 0;
  for (size_t word = 0; text.size() < bytes; ++word) {
    text.append(1 + word % 9, char('a' + word % 26));
    if (line > 0 && text.size() - line_start >= line) {
      text += '\n';
      line_start = text.size();
    } else {
      text += ' ';
    }
  }
  text.resize(bytes);
  return text;
}

void BM_Message_Box_Layout(benchmark::State& state) {
  Back_Buffer_Resize(640, 480);
  int font = Font_Create("", 16, 4, 0);
  const std::string text = Debug_Text(size_t(state.range(0)) << 10, size_t(state.range(1)));
  size_t lines = 0;
  for (auto _ : state) {
    Drawn_Message_Box box = Drawn_Message_Box_Layout(text, "MessageBox", Message_Box_Ok, font);
    lines = box.lines.size();
    benchmark::DoNotOptimize(box.lines.data());
  }
  state.counters["lines"] = double(lines);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  Font_Delete(font);
}

void BM_Measure_Whole_Text(benchmark::State& state) {
  Back_Buffer_Resize(640, 480);
  int font = Font_Create("", 16, 4, 0);
  const std::string text = Debug_Text(size_t(state.range(0)) << 10, size_t(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(Font_Get_String_Width(text, font));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  Font_Delete(font);
}

// Arguments: KiB of the text, bytes of its lines (0: one line).
void Text_Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kib", "line"})->Args({64, 0})->Args({1024, 0})->Args({16384, 0})->Args({16384, 4000});
  b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Message_Box_Layout)->Apply(Text_Sizes);
BENCHMARK(BM_Measure_Whole_Text)->Apply(Text_Sizes);
