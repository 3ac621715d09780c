// A 40-character line drawn 1,000 times with a warm glyph cache, against the
// plain blit of an image of the same pixel area. The counter "per_line" is the
// time per line (shown in us as "u"). Apart: one line far longer than the
// screen, and such a line with a short one below it, drawn once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/graph.h"

namespace {

constexpr int Lines = 1000;
const std::string Latin_Line = "The quick brown fox jumps over a lazy do"; // 40 characters
const std::string Japanese_Line =
    "今日は良い天気ですね。明日も晴れるでしょう。冒険の旅に出かけよう！宝箱を開けますか？はい";

void Report(benchmark::State& state) {
  state.counters["per_line"] =
      benchmark::Counter(Lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Font_Line(benchmark::State& state) {
  Back_Buffer_Resize(640, 480);
  Draw_Reset_State();
  int type = int(state.range(0)), edge = int(state.range(1));
  int font = Font_Create("IPAGothic", 22, -1, type, -1, edge);
  const std::string& text = state.range(2) ? Japanese_Line : Latin_Line;
  Font_Draw_String(0, 0, text, 0xFFFFFF, font, 0x000080); // warm the cache
  long rasterised = Font_Glyphs_Rasterised();
  for (auto _ : state) {
    for (int i = 0; i < Lines; ++i) Font_Draw_String(8, (i * 7) % 440, text, 0xFFFFFF, font, 0x000080);
    benchmark::ClobberMemory();
  }
  if (Font_Glyphs_Rasterised() != rasterised) state.SkipWithError("the warm cache rasterised glyphs");
  state.counters["width"] = Font_Get_String_Width(text, font);
  Report(state);
  Font_Delete(font);
}

// The line one character per call, as the text layout of message windows draws it.
void BM_Font_Glyph_By_Glyph(benchmark::State& state) {
  Back_Buffer_Resize(640, 480);
  Draw_Reset_State();
  int font = Font_Create("IPAGothic", 22, -1, 35, -1, 2);
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < Japanese_Line.size(); i += 3) chars.push_back(Japanese_Line.substr(i, 3));
  std::vector<int> widths;
  for (auto& c : chars) widths.push_back(Font_Get_String_Width(c, font));
  for (auto _ : state) {
    for (int i = 0; i < Lines; ++i) {
      int x = 8;
      for (std::size_t k = 0; k < chars.size(); ++k) {
        Font_Draw_String(x, (i * 7) % 440, chars[k], 0xFFFFFF, font, 0x000080);
        x += widths[k];
      }
    }
    benchmark::ClobberMemory();
  }
  Report(state);
  Font_Delete(font);
}

// A line of `range(0)` KiB of letters (an error band's line of a long name),
// then, with `range(1)`, a short line below it.
void BM_Font_Long_Line(benchmark::State& state) {
  Back_Buffer_Resize(640, 480);
  Draw_Reset_State();
  int font = Font_Create("IPAGothic", 11, 5, 2, -1, 1);
  std::string text(size_t(state.range(0)) << 10, 'x');
  if (state.range(1)) text += "\nend of the report";
  Font_Draw_String(10, 200, text, 0xFFFFFF, font, 0); // warm the cache
  for (auto _ : state) {
    Font_Draw_String(10, 200, text, 0xFFFFFF, font, 0);
    benchmark::ClobberMemory();
  }
  Font_Delete(font);
}

// The same pixel area as the line (its width x line height) as a translucent image.
void BM_Image_Blit(benchmark::State& state) {
  Back_Buffer_Resize(640, 480);
  Draw_Reset_State();
  int font = Font_Create("IPAGothic", 22, -1, int(state.range(0)), -1, int(state.range(1)));
  const std::string& text = state.range(2) ? Japanese_Line : Latin_Line;
  int w = Font_Get_String_Width(text, font), h = Font_Get_Line_Height(font);
  int image = Graph_Make_Drawable(w, h, 1);
  Draw_Set_Screen(image);
  Draw_Set_Blend_Mode(1, 128);
  Draw_Box(0, 0, w, h, 0xFFFFFF, 1);
  Draw_Reset_State();
  for (auto _ : state) {
    for (int i = 0; i < Lines; ++i) Draw_Graph(8, (i * 7) % 440, image, 1);
    benchmark::ClobberMemory();
  }
  Report(state);
  Graph_Delete(image);
  Font_Delete(font);
}

} // namespace

// Arguments: font type, outline width, Japanese line.
BENCHMARK(BM_Font_Line)
    ->ArgNames({"type", "edge", "ja"})
    ->Args({0, 0, 0})
    ->Args({34, 0, 0})
    ->Args({35, 2, 0})
    ->Args({34, 0, 1})
    ->Args({35, 2, 1});
BENCHMARK(BM_Font_Glyph_By_Glyph);
// Arguments: KiB of the long line, a short line below it.
BENCHMARK(BM_Font_Long_Line)
    ->ArgNames({"kib", "below"})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Image_Blit)
    ->ArgNames({"type", "edge", "ja"})
    ->Args({34, 0, 0})
    ->Args({35, 2, 0})
    ->Args({34, 0, 1});
