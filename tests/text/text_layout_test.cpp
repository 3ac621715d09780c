// Layout and drawing of text boxes with a monospaced face, so that every
// glyph has the same advance and the positions can be written down.
#include <algorithm>

#include "data/database.h"
#include "data/file_layer.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/back_buffer.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/runtime_state.h"
#include "support/database_writer.h"
#include "support/demo_png.h"
#include "text/font_tables.h"
#include "text/text_box.h"
#include "text/text_codes.h"
#include "text/text_draw.h"
#include "text/text_expand.h"
#include "text_layout_fixture.h"
#include "variables/variable_store.h"

namespace {

std::string E(int code, int value = 0) { return Make_Escape(code, value); }

std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

TEST_F(Text_Layout_Test, RubyStandsCentredOverItsBase) {
  // Two ruby characters of 10 over a base of 40 from x0: at x0 + 5 and
  // x0 + 25; a ruby of 50 over the same base: one string at x0 - 5.
  The_Screen_State.text_box_value = size; // the ruby size, taken at every new text
  Text_Box box = Box("ab" + E(Escape_Ruby) + "ABCD,xy]c");
  std::vector<Text_Draw_Call> calls = Draw(box);
  const float x0 = 100 + 2 * advance, top = 50 - float(size);
  std::vector<std::pair<std::string, float>> ruby;
  for (const Text_Draw_Call& c : calls)
    if (c.y == top) ruby.emplace_back(c.text, c.x);
  ASSERT_EQ(ruby.size(), 2u);
  EXPECT_EQ(ruby[0], std::make_pair(std::string("x"), x0 + 5));
  EXPECT_EQ(ruby[1], std::make_pair(std::string("y"), x0 + 25));
  // The base is drawn on the line, and the text goes on after it.
  EXPECT_EQ(Call_X(calls, "D"), x0 + 30);
  EXPECT_EQ(Call_X(calls, "c"), x0 + 40);

  box = Box("ab" + E(Escape_Ruby) + "ABCD,vwxyz]");
  calls = Draw(box);
  EXPECT_EQ(Call_X(calls, "vwxyz"), x0 - 5);
  EXPECT_EQ(Call_Y(calls, "vwxyz"), top);
}

TEST_F(Text_Layout_Test, RubyIsDrawnInColourThirteen) {
  Set_Colours(14);
  Text_Box box = Box(E(Escape_Colour, 2) + E(Escape_Ruby) + "AB,x]");
  std::vector<Text_Draw_Call> calls = Draw(box);
  EXPECT_EQ(Call(calls, "x").colour, Colour_Of(13));
  EXPECT_EQ(Call(calls, "A").colour, Colour_Of(2));
  Set_Colours(10); // fewer rows: black
  box = Box(E(Escape_Ruby) + "AB,x]");
  calls = Draw(box);
  EXPECT_EQ(Call(calls, "x").colour, Color_From_Rgb(0, 0, 0));
}

TEST_F(Text_Layout_Test, ColourAndFontIndexesAreLimited) {
  Set_Colours(10);
  Text_Box box = Box(E(Escape_Colour, 99) + "a" + E(Escape_Font, 7) + "b");
  std::vector<Text_Draw_Call> calls = Draw(box);
  EXPECT_EQ(Call(calls, "a").colour, Colour_Of(9));
  EXPECT_EQ(box.font_slot, 3);
}

TEST_F(Text_Layout_Test, SizeChangesRaiseTheLineAndCarryOn) {
  // Line 0: a glyph at the text size, then \f[2 * size]; line 1 stays at the
  // larger size. The new line moves down by the line's height and the
  // Game.dat spacing 6 x 32 / 32.
  Text_Box box = Box("a" + E(Escape_Size, 2 * size) + "b\nc");
  int32_t w = 0, h = 0;
  box.Measure(&w, &h);
  ASSERT_EQ(box.line_heights.size(), 2u);
  EXPECT_EQ(box.line_heights[0], 2 * size);
  EXPECT_EQ(box.line_tops[0], 0);
  EXPECT_EQ(box.line_tops[1], 2 * size + 6);
  EXPECT_EQ(box.line_heights[1], 2 * size);
  EXPECT_EQ(h, 4 * size + 6);
  std::vector<Text_Draw_Call> calls = Draw(box);
  EXPECT_EQ(Call_Y(calls, "c"), 50 + 2 * size + 6);
  EXPECT_EQ(Call(calls, "b").font, The_Font_Tables.handle_tables[0 * 20 + 0 + 1][size_t(2 * size)]);
  // \f+ adds to the size; \space overrides the spacing.
  box = Box(E(Escape_Size_Add, 5000 + size) + "a\n" + E(Escape_Line_Spacing, 1000 + 32) + "b\nc");
  box.Measure(&w, &h);
  ASSERT_EQ(box.line_tops.size(), 3u);
  EXPECT_EQ(box.line_heights[0], 2 * size);
  EXPECT_EQ(box.line_tops[1], 2 * size + 6);
  EXPECT_EQ(box.line_tops[2], box.line_tops[1] + 2 * size + 32);
}

TEST_F(Text_Layout_Test, AlignmentUsesTheWidestLine) {
  Text_Box box =
      Box("AAAAAA\n" + E(Escape_Right) + "BB\n" + E(Escape_Centre) + "CC\n" + E(Escape_Left) + "D");
  int32_t w = 0, h = 0;
  box.Measure(&w, &h);
  EXPECT_EQ(w, 6 * advance);
  EXPECT_EQ(box.widest_end, 6 * advance);
  std::vector<Text_Draw_Call> calls = Draw(box);
  EXPECT_EQ(Call_X(calls, "A"), 100);
  EXPECT_EQ(Call_X(calls, "B"), 100 + 4 * advance);
  EXPECT_EQ(Call_X(calls, "C"), 100 + 2 * advance);
  EXPECT_EQ(Call_X(calls, "D"), 100);
}

TEST_F(Text_Layout_Test, PenMovesAndSpacing) {
  Text_Box box =
      Box(E(Escape_Move_X, 5010) + "a" + E(Escape_Pen_X, 5000 + 3) + "b" + E(Escape_Spacing, 2) + "cd");
  std::vector<Text_Draw_Call> calls = Draw(box);
  EXPECT_EQ(Call_X(calls, "a"), 110);
  EXPECT_EQ(Call_X(calls, "b"), 103);
  EXPECT_EQ(Call_X(calls, "d"), 103 + advance + advance - 2);
  // A new line starts at \bx.
  box = Box(E(Escape_Line_Start, 5000 + 7) + "a\nb");
  calls = Draw(box);
  EXPECT_EQ(Call_X(calls, "b"), 107);
}

// How much further the glyph after an outlined space stands from it than
// the glyph after a plain space: the calls draw a, the outlined space, b, the
// plain space and c.
float Outlined_Space_Extra(const std::vector<Text_Draw_Call>& c) {
  if (c.size() != 5) return -1.0f;
  return (c[2].x - c[1].x) - (c[4].x - c[3].x);
}

// Pen codes, the ruby's drop onto its line, the shadow's offset and the
// outline's widening of a space are game pixels, as glyph sizes are: at a
// window scale of 2 or 3 each lands where glyphs of that many pixels would.
TEST_F(Text_Layout_Test, PenCodesRubyAndShadowScaleWithTheWindow) {
  using Calls = std::vector<Text_Draw_Call>;
  struct Case {
    const char* name;
    std::string text;
    int percent;  // of the font tables
    int shadow;   // the shadow's offset
    int distance; // at window scale 1; `scale` times that at the others
    float (*measure)(const Calls&);
  };
  const int half = size / 2; // the ruby size
  const std::string outlined_then_plain_space = "a" + E(Escape_Edge_On) + " " + E(Escape_Edge_Off) + "b c";
  const Case cases[] = {
      {"\\mx", E(Escape_Move_X, 5000 + 20) + "b", 100, 0, 20,
       [](const Calls& c) { return Call_X(c, "b") - 100; }},
      {"\\my", "a" + E(Escape_Move_Y, 5000 + 20) + "b", 100, 0, 20,
       [](const Calls& c) { return Call_Y(c, "b") - Call_Y(c, "a"); }},
      {"\\mx backwards after \\ax", E(Escape_Pen_X, 5000 + 50) + E(Escape_Move_X, 5000 - 15) + "c", 100, 0,
       35, [](const Calls& c) { return Call_X(c, "c") - 100; }},
      {"\\ax after a glyph and \\mx",
       "a" + E(Escape_Move_X, 5000 + 20) + "b" + E(Escape_Pen_X, 5000 + 100) + "c", 100, 0, 100,
       [](const Calls& c) { return Call_X(c, "c") - 100; }},
      {"\\ay", "c" + E(Escape_Pen_Y, 5000 + 100) + "d", 100, 0, 100,
       [](const Calls& c) { return Call_Y(c, "d") - 50; }},
      {"\\bx", E(Escape_Line_Start, 5000 + 40) + "a\nb", 100, 0, 40,
       [](const Calls& c) { return Call_X(c, "b") - 100; }},
      {"\\ax in the pixelated font mode", E(Escape_Pen_X, 5000 + 100) + "c", 200, 0, 100,
       [](const Calls& c) { return Call_X(c, "c") - 100; }},
      // A ruby after a larger size: its base stands on the line as the glyph
      // after it does, and the ruby on top of the base.
      {"a ruby's base after a larger size",
       "a" + E(Escape_Size, 2 * size) + "b" + E(Escape_Size, size) + E(Escape_Ruby) + "AB,x]c", 100, 0, size,
       [](const Calls& c) { return Call_Y(c, "A") - Call_Y(c, "b"); }},
      {"the glyph after that ruby",
       "a" + E(Escape_Size, 2 * size) + "b" + E(Escape_Size, size) + E(Escape_Ruby) + "AB,x]c", 100, 0, size,
       [](const Calls& c) { return Call_Y(c, "c") - Call_Y(c, "b"); }},
      {"the ruby over that base",
       "a" + E(Escape_Size, 2 * size) + "b" + E(Escape_Size, size) + E(Escape_Ruby) + "AB,x]c", 100, 0, half,
       [](const Calls& c) { return Call_Y(c, "A") - Call_Y(c, "x"); }},
      {"the shadow's offset", "a", 100, 2, 2,
       [](const Calls& c) {
         // The shadow is drawn first.
         return c.size() == 2 && c[0].kind == 1 ? c[0].x - c[1].x : -1.0f;
       }},
      {"the shadow's offset in the pixelated font mode", "a", 200, 1, 1,
       [](const Calls& c) { return c.size() == 2 && c[0].kind == 1 ? c[0].y - c[1].y : -1.0f; }},
      // An outlined space is wider than a plain one by 2 layout units.
      {"an outlined space", outlined_then_plain_space, 100, 0, 2, Outlined_Space_Extra},
      {"an outlined space in the pixelated font mode", outlined_then_plain_space, 200, 0, 4,
       Outlined_Space_Extra},
  };
  for (int scale : {1, 2, 3}) {
    The_Screen_Metrics.scale = scale;
    The_Screen_Metrics.width = 320 * scale;
    The_Screen_Metrics.height = 240 * scale;
    for (const Case& c : cases) {
      The_Font_Tables.font_percent = c.percent;
      Use_Mono_Face();
      The_Screen_State.text_box_value = half; // the ruby size, taken at every new text
      The_Screen_State.text_value = c.shadow;
      Text_Box box = Box(c.text);
      const Calls calls = Draw(box);
      EXPECT_EQ(c.measure(calls), float(c.distance * scale)) << c.name << ", window scale " << scale;
    }
  }
  The_Font_Tables.font_percent = 100;
}

// A text's measured height is in game pixels at every window scale, as
// string pictures take it: an empty line after a line break counts as one of
// the size in force at a window scale of 2 or 3 too.
TEST_F(Text_Layout_Test, MeasuredHeightsAreTheSameAtEveryWindowScale) {
  const std::string texts[] = {"a\n", "\n", "a\nb", E(Escape_Size, 2 * size) + "a\n" + E(Escape_Size, size)};
  for (int percent : {100, 200})
    for (const std::string& text : texts) {
      std::vector<int32_t> heights;
      for (int scale : {1, 2, 3}) {
        The_Font_Tables.font_percent = percent;
        The_Screen_Metrics.scale = scale;
        The_Screen_Metrics.width = 320 * scale;
        The_Screen_Metrics.height = 240 * scale;
        Use_Mono_Face();
        Text_Box box = Box(text);
        int32_t w = 0, h = 0;
        box.Measure(&w, &h);
        heights.push_back(h);
      }
      EXPECT_EQ(heights[1], heights[0]) << testing::PrintToString(text) << ", font percent " << percent;
      EXPECT_EQ(heights[2], heights[0]) << testing::PrintToString(text) << ", font percent " << percent;
    }
  The_Font_Tables.font_percent = 100;
}

TEST_F(Text_Layout_Test, PixelatedModeHalvesFontsAndDoublesTheScale) {
  The_Font_Tables.font_percent = 200;
  Text_Box box = Box(E(Escape_Move_X, 5010));
  box.Measure(nullptr, nullptr);
  EXPECT_EQ(box.pen_x, 5) << "\\mx[10] moves the pen by 5 layout units";
  EXPECT_EQ(box.unit, 1);
  box = Box("a");
  std::vector<Text_Draw_Call> calls = Draw(box);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(Font_Get_Size(calls[0].font), size / 2);
}

TEST_F(Text_Layout_Test, ShadowAndOutline) {
  Set_Colours(5);
  The_Screen_State.text_value = 2;
  Text_Box box = Box(E(Escape_Shadow_Colour, 3 + 1) + E(Escape_Edge_Colour, 2 + 1) + E(Escape_Edge_On) + "a" +
                     E(Escape_Shadow_Off) + "b");
  std::vector<Text_Draw_Call> calls = Draw(box);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, 1);
  EXPECT_EQ(calls[0].x, 102);
  EXPECT_EQ(calls[0].colour, Colour_Of(3));
  EXPECT_EQ(calls[1].kind, 0);
  EXPECT_EQ(calls[1].edge_colour, Colour_Of(2));
  EXPECT_EQ(calls[2].text, "b");
}

// Every drawing call that fails is reported with the text and the character,
// the shadow's included; a ruby's base characters are drawn without a report.
TEST_F(Text_Layout_Test, FailedDrawingCallsAreReportedExceptForRubyBases) {
  struct Case {
    const char* name;
    int shadow;
    std::string text;
    std::vector<std::string> reported; // the characters
  };
  const Case cases[] = {
      {"a glyph", 0, "a", {"a"}},
      {"a glyph and its shadow", 2, "a", {"a", "a"}},
      {"a ruby", 0, E(Escape_Ruby) + "AB,x]", {"x"}},
      {"a ruby with shadows", 2, E(Escape_Ruby) + "AB,x]", {"x", "x"}},
  };
  // A target that is gone: every drawing call returns -1.
  const int target = Graph_Make(16, 16);
  ASSERT_EQ(Draw_Set_Screen(target), 0);
  Graph_Delete(target);
  Set_Error_Report_Listener([](const std::string& a, const std::string& b, const std::string& c) {
    Reports().push_back(a + "|" + b + "|" + c);
  });
  for (const Case& c : cases) {
    Reports().clear();
    The_Screen_State.text_value = c.shadow;
    Text_Box box = Box(c.text);
    Draw(box);
    std::vector<std::string> expected;
    for (const std::string& s : c.reported) expected.push_back("Can't Draw Message.|" + c.text + "|" + s);
    EXPECT_EQ(Reports(), expected) << c.name;
  }
  Set_Error_Report_Listener(nullptr);
  Draw_Set_Screen(Back_Buffer_Screen);
}

// A choice box keeps one line height per choice, however many lines its text
// has; other boxes keep one per line.
TEST_F(Text_Layout_Test, AChoiceBoxKeepsOneLineHeightPerChoice) {
  struct Case {
    const char* text;
    int choice_layout, count;
    std::vector<int32_t> heights; // in sizes
  };
  const Case cases[] = {
      {"A\nB\nC", 1, 2, {1, 1}},
      {"A\nB", 1, 4, {1, 1, 0, 0}},
      {"A\nB", 1, 2, {1, 1}},
      {"A\nB\nC", 0, 2, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    The_Runtime_State.choice_count = c.count;
    Text_Box box = Box(c.text);
    box.choice_layout = uint8_t(c.choice_layout);
    box.Measure(nullptr, nullptr);
    std::vector<int32_t> heights;
    for (int32_t h : c.heights) heights.push_back(h * size);
    EXPECT_EQ(box.line_heights, heights) << c.text << " count " << c.count;
  }
}

TEST_F(Text_Layout_Test, WaitsPausesAndTheEndWithoutKey) {
  // \. holds the reveal 16 sixtieths of a second at its place, once.
  Text_Box box = Box("ab" + E(Escape_Wait) + "cd");
  box.shown = 100;
  Draw(box);
  EXPECT_EQ(box.wait_timer, 16);
  const int wait_pos = box.wait_pos;
  EXPECT_EQ(wait_pos, 2 + 3 + 1);
  for (int i = 0; i < 10; ++i) box.Advance();
  Draw(box);
  EXPECT_EQ(box.wait_timer, 6) << "a second drawing does not restart the wait";
  // \! pauses a message but not a choice.
  box = Box("a" + E(Escape_Pause) + "b" + E(Escape_No_Key));
  box.shown = 100;
  std::vector<Text_Draw_Call> calls = Draw(box);
  EXPECT_EQ(box.paused, 1);
  EXPECT_EQ(calls.size(), 1u);
  box = Box("a" + E(Escape_Pause) + "b" + E(Escape_No_Key));
  box.choice_layout = 1;
  box.shown = 100;
  calls = Draw(box);
  EXPECT_EQ(box.paused, 0);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(box.end_without_key, 1);
  // The reveal counter stops the drawing; \> shows at once.
  box = Box("abcd");
  box.Set_Text();
  box.shown = 2;
  EXPECT_EQ(Draw(box).size(), 2u);
  box = Box(E(Escape_Instant_On) + "abcd");
  box.Set_Text();
  box.shown = 1;
  EXPECT_EQ(Draw(box).size(), 4u);
  EXPECT_TRUE(box.Is_Fully_Shown());
}

TEST_F(Text_Layout_Test, SpeedCodeSetsTheSpeed) {
  Text_Box box = Box(E(Escape_Speed, 20) + "a");
  box.shown = 100;
  Draw(box);
  EXPECT_DOUBLE_EQ(box.speed, 20.0);
  box = Box(E(Escape_Speed, 65535) + "a");
  box.shown = 100;
  Draw(box);
  EXPECT_DOUBLE_EQ(box.speed, double(The_Screen_State.text_limit_value));
}

struct Image_Layout_Test : Text_Layout_Test {
  void SetUp() override {
    Text_Layout_Test::SetUp();
    // A 2 x 2 grid of 8-pixel cells: red, green / blue, white.
    Demo_Canvas canvas(16, 16, 0);
    canvas.Fill_Rect(0, 0, 8, 8, 0xFFFF0000);
    canvas.Fill_Rect(8, 0, 8, 8, 0xFF00FF00);
    canvas.Fill_Rect(0, 8, 8, 8, 0xFF0000FF);
    canvas.Fill_Rect(8, 8, 8, 8, 0xFFFFFFFF);
    ASSERT_TRUE(canvas.Save_Png(folder + "Data/Picture/grid.png"));
  }
  // The colour drawn at the image's first pixel after drawing the box of
  // the typed text `\img[name]`, expanded as a message is.
  uint32_t Cell_Drawn(const std::string& name, int frame = 0) {
    The_Screen_State.text_option = frame;
    Screen_Clear();
    Text_Box box =
        Box(Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, "\\img[" + name + "]"));
    std::vector<Text_Draw_Call> calls = Draw(box);
    for (const Text_Draw_Call& c : calls)
      if (c.kind == 2) return Graph_Get_Pixel(Back_Buffer_Screen, int(c.x) + 1, int(c.y) + 1) & 0xFFFFFF;
    return 0x123456; // nothing drawn
  }
};

TEST_F(Image_Layout_Test, RegionTagsPickCells) {
  struct Case {
    const char* name;
    int frame;
    uint32_t colour;
  };
  const Case cases[] = {
      {"Picture/grid.png", 0, 0xFF0000},
      {"<DIV/X0002/Y0002/0003>Picture/grid.png", 0, 0xFFFFFF}, // the bottom-right cell
      {"<DIV/X0002/Y0002/0000>Picture/grid.png", 0, 0x00FF00}, // number 0 is cell 1
      {"<DIV/X0002/Y0002/0004>Picture/grid.png", 0, 0xFF0000}, // the count wraps to cell 0
      {"<ANIME/X0002/Y0002/0010>Picture/grid.png", 0, 0xFF0000},
      {"<ANIME/X0002/Y0002/0010>Picture/grid.png", 15, 0x00FF00},
      {"<ANIME/X0002/Y0002/0010>Picture/grid.png", 25, 0x0000FF},
      {"<ANIME/X0002/Y0002/0010>Picture/grid.png", 39, 0xFFFFFF},
      {"<ANIME/X0002/Y0002/0010>Picture/grid.png", 40, 0xFF0000},
      {"<CUT/X8-16/Y8-16>Picture/grid.png", 0, 0xFFFFFF},
      // Regions are clamped into the image; empty ones draw nothing.
      {"<CUT/X8-99/Y-5-8>Picture/grid.png", 0, 0x00FF00},
      {"<CUT/X12-4/Y0-16>Picture/grid.png", 0, 0x123456},
      {"<CUT/X0-0/Y0-16>Picture/grid.png", 0, 0x123456},
      // Grids whose numbers multiply past 32 bits: cells too small to draw.
      {"<ANIME/X65536/Y65536/0001>Picture/grid.png", 7, 0x123456},
      {"<DIV/X65536/Y65536/0001>Picture/grid.png", 0, 0x123456},
      {"<ANIME/X0002/Y0002/0000>Picture/grid.png", 2, 0x0000FF}, // a step of 0 frames is 1
      // Tags built from variables: numbers of any width.
      {"<ANIME/X\\v[10]/Y\\v[11]/\\v[12]>Picture/grid.png", 15, 0x00FF00},
      {"<DIV/X\\v[10]/Y\\v[11]/\\v[13]>Picture/grid.png", 0, 0x0000FF},
      {"<ANIME/X\\v[14]/Y\\v[14]/\\v[10]>Picture/grid.png", 3, 0x123456},
      {"<DIV/X\\v[15]/Y\\v[15]/\\v[15]>Picture/grid.png", 0, 0xFF0000},
  };
  Variable_Store& v = The_Variable_Store;
  v.Variable_Sets[0].assign(20, 0);
  v.Set_Number(2000000 + 10, 2);
  v.Set_Number(2000000 + 11, 2);
  v.Set_Number(2000000 + 12, 10);
  v.Set_Number(2000000 + 13, 2);
  v.Set_Number(2000000 + 14, 2000000000);
  v.Set_Number(2000000 + 15, -7);
  for (const Case& c : cases)
    EXPECT_EQ(Cell_Drawn(c.name, c.frame), c.colour) << c.name << " frame " << c.frame;
  EXPECT_EQ(Take_Reports(), "");
}

TEST_F(Image_Layout_Test, ImagesSitOnTheLineAndAdvanceThePen) {
  Text_Box box = Box("a" + E(Escape_Image_Size, 50) + E(Escape_Image) + "Picture/grid.png]b");
  std::vector<Text_Draw_Call> calls = Draw(box);
  const Text_Draw_Call& image = Call(calls, "Picture/grid.png");
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.x, 100 + advance);
  EXPECT_EQ(image.y, 50 + size - 8) << "the bottom on the line's height";
  EXPECT_EQ(Call_X(calls, "b"), 100 + advance + 8);
  // A missing image is reported with the box's place and draws nothing.
  box = Box(E(Escape_Image) + "Picture/none.png]x");
  box.event_map_event = 4;
  box.event_line = 9;
  calls = Draw(box);
  EXPECT_EQ(Call_X(calls, "x"), 100);
  EXPECT_NE(Take_Reports().find("Picture/none.png"), std::string::npos);
}

TEST_F(Image_Layout_Test, IconsComeFromTheIconTable) {
  Demo_Canvas icon(12, 12, 0xFF00FF00);
  ASSERT_TRUE(icon.Save_Png(folder + "Data/BasicData/icon3.png"));
  Load_Icon_Images();
  Use_Mono_Face();
  Text_Box box = Box(E(Escape_Icon, 3) + "a" + E(Escape_Icon, 4) + "b" + E(Escape_Icon, 9999) + "c");
  std::vector<Text_Draw_Call> calls = Draw(box);
  EXPECT_EQ(Call(calls, "icon3").width, 12);
  EXPECT_EQ(Call_X(calls, "a"), 112);
  EXPECT_EQ(Call_X(calls, "b"), 112 + advance) << "an icon that is not there moves nothing";
  EXPECT_EQ(Call_X(calls, "c"), 112 + 2 * advance);
}

// Icons and images are sized in game pixels like glyphs: at a window scale
// of 2 or 3 they are drawn at that scale, standing on the line, and the pen
// moves past them by the drawn width. The pixelated font mode's doubled
// scales draw them twice as large at every window scale.
TEST_F(Image_Layout_Test, IconsAndImagesScaleWithTheWindow) {
  Demo_Canvas icon(12, 12, 0xFF00FF00);
  ASSERT_TRUE(icon.Save_Png(folder + "Data/BasicData/icon3.png"));
  Load_Icon_Images();
  for (int percent : {100, 200})
    for (int scale : {1, 2, 3}) {
      SCOPED_TRACE("font percent " + std::to_string(percent) + ", window scale " + std::to_string(scale));
      The_Font_Tables.font_percent = percent;
      The_Screen_Metrics.scale = scale;
      The_Screen_Metrics.width = 320 * scale;
      The_Screen_Metrics.height = 240 * scale;
      Use_Mono_Face();
      Text_Box box = Box("a" + E(Escape_Icon, 3) + "b" + E(Escape_Image_Size, 50) + E(Escape_Image) +
                         "Picture/grid.png]c");
      const std::vector<Text_Draw_Call> calls = Draw(box);
      const int line = box.font_size; // the line's height value: no picture is taller
      const int k = scale * percent / 100;
      const Text_Draw_Call i = Call(calls, "icon3"), img = Call(calls, "Picture/grid.png");
      EXPECT_EQ(i.width, 12 * k);
      EXPECT_EQ(i.height, 12 * k);
      EXPECT_EQ(i.y, 50 + (line - 12) * k) << "the icon's bottom on the line's height";
      EXPECT_EQ(Call_X(calls, "b"), i.x + 12 * k) << "no gap after the icon";
      EXPECT_EQ(Call_Y(calls, "b"), 50);
      EXPECT_EQ(img.width, 8 * k);
      EXPECT_EQ(img.height, 8 * k);
      EXPECT_EQ(img.y, 50 + (line - 8) * k);
      EXPECT_EQ(Call_X(calls, "c"), img.x + 8 * k) << "no gap after the image";
    }
  The_Font_Tables.font_percent = 100;
  EXPECT_EQ(Take_Reports(), "");
}

} // namespace
