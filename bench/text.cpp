// A message of three lines of 40 characters with codes (colours, a font
// change, an outline, an icon and ruby), laid out and drawn as the message
// window does every frame, next to a plain blit of an image covering the
// same area. One iteration is one frame.
#include <benchmark/benchmark.h>

#include <string>

#include "data/database.h"
#include "data/game_settings.h"
#include "pictures/screen_state.h"
#include "platform/back_buffer.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"
#include "support/database_writer.h"
#include "text/font_tables.h"
#include "text/text_box.h"
#include "text/text_draw.h"
#include "text/text_expand.h"

namespace {

// 40 characters a line, not counting the codes.
const std::string Message = "\\c[1]The hero\\c[0] opens the old chest and finds\r\n"
                            "\\font[1]a key,\\font[0] \\E\\cE[2]a map\\N and \\i[1] a gem of light\r\n"
                            "\\font[2]\\r[宝箱,たからばこ]の中に古い地図と鍵がありました。よかったですね";

constexpr int Width = 600, Height = 96; // the area the three lines cover

void Setup_World() {
  The_Screen_Metrics.scale = 1;
  The_Screen_Metrics.width = 640;
  The_Screen_Metrics.height = 480;
  The_Screen_Metrics.frame_interval = 1;
  Back_Buffer_Resize(640, 480);
  Draw_Reset_State();
  Draw_Set_Screen(Back_Buffer_Screen);
  Game_Settings& g = The_Game_Settings;
  g.byte_settings.resize(35);
  g.byte_settings[0] = 32;
  g.byte_settings[11] = 6;
  g.word_settings.resize(22);
  g.word_settings[15] = 300;
  Database db;
  db.kind = Db_Kind_System;
  db.Set_Type_Count(0);
  for (int t = 0; t < 12; ++t) Add_Db_Type(db, "t", {}, {}, {}, {});
  std::vector<std::vector<int32_t>> colours(14, {200, 200, 200});
  colours[1] = {255, 80, 80};
  Add_Db_Type(db, "Colours", {{"R", 1}, {"G", 1}, {"B", 1}}, std::vector<std::string>(14, "c"), colours, {});
  The_System_Database = db;
  The_Font_Tables = Font_Tables();
  The_Font_Tables.Setup_Fonts();
  The_Font_Tables.slot_font_names = {"DejaVu Sans", "DejaVu Serif", "MS Gothic", "DejaVu Sans"};
  Clear_Glyph_Caches();
  // Icon 1: a 24 x 24 graph of our own.
  int icon = Graph_Make_Drawable(24, 24, 1);
  Draw_Set_Screen(icon);
  Draw_Box(2, 2, 22, 22, Color_From_Rgb(255, 160, 0), 1);
  Draw_Set_Screen(Back_Buffer_Screen);
  The_Font_Tables.icon_graphs.assign(2, 0);
  The_Font_Tables.icon_graphs[1] = icon;
  The_Font_Tables.icon_widths.assign(10000, 0);
  The_Font_Tables.icon_heights.assign(10000, 0);
  The_Font_Tables.icon_widths[1] = The_Font_Tables.icon_heights[1] = 24;
  The_Screen_State.text_size = 22;
}

// The message window's frame: the box is measured once when its text is set
// and drawn every frame.
void BM_Text_Message_Frame(benchmark::State& state) {
  Setup_World();
  Text_Box box;
  box.source = Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, Message);
  box.show_at_once = true;
  box.x = 20;
  box.y = 360;
  Draw_Text(box, false, 1.0, 1.0, 0.0);
  Draw_Text(box, true, 1.0, 1.0, 0.0); // warm the glyph caches
  const long rasterised = Font_Glyphs_Rasterised();
  for (auto _ : state) {
    Draw_Text(box, true, 1.0, 1.0, 0.0);
    benchmark::ClobberMemory();
  }
  if (Font_Glyphs_Rasterised() != rasterised) state.SkipWithError("the warm cache rasterised glyphs");
  int32_t w = 0, h = 0;
  box.Measure(&w, &h);
  state.counters["width"] = w;
  state.counters["height"] = h;
}

// Measuring and drawing every frame, as a text that changes each frame costs.
void BM_Text_Layout_And_Draw(benchmark::State& state) {
  Setup_World();
  Text_Box box;
  box.source = Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, Message);
  box.show_at_once = true;
  box.x = 20;
  box.y = 360;
  Draw_Text(box, false, 1.0, 1.0, 0.0);
  Draw_Text(box, true, 1.0, 1.0, 0.0);
  for (auto _ : state) {
    Draw_Text(box, false, 1.0, 1.0, 0.0);
    Draw_Text(box, true, 1.0, 1.0, 0.0);
    benchmark::ClobberMemory();
  }
}

// Expansion of the typed message, done once when a message is shown.
void BM_Text_Expand(benchmark::State& state) {
  Setup_World();
  for (auto _ : state) {
    std::string escaped = Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, Message);
    benchmark::DoNotOptimize(escaped);
  }
}

// The same area as one image, blitted with alpha.
void BM_Text_Plain_Blit(benchmark::State& state) {
  Setup_World();
  int image = Graph_Make_Drawable(Width, Height, 1);
  Draw_Set_Screen(image);
  Draw_Box(0, 0, Width, Height, Color_From_Rgb(90, 120, 200), 1);
  Draw_Set_Screen(Back_Buffer_Screen);
  for (auto _ : state) {
    Draw_Graph(20, 360, image, 1);
    benchmark::ClobberMemory();
  }
  Graph_Delete(image);
}

BENCHMARK(BM_Text_Message_Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text_Layout_And_Draw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text_Expand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text_Plain_Blit)->Unit(benchmark::kMicrosecond);

} // namespace
