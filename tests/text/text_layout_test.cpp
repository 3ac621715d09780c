// Layout and drawing of text boxes with a monospaced face, so that every
// glyph has the same advance and the positions can be written down.
#include <algorithm>
#include <functional>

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

// A window at scale N shows what the 1x window shows, N times larger.
// Texts with every display code, icons, images, ruby and shadows are drawn
// at window scales 1, 2 and 3 in both font modes and in the layouts of
// version 202 and of later versions: every glyph, shadow, icon and image
// stands N times as far from the box as at scale 1, its font is N times the
// size and its picture N times as large, and the text measures the same in
// game pixels. Allowed for: the face's own rounding of the advances of the
// glyphs drawn (none at the text size chosen, one pixel at some others),
// and, for ruby text and aligned lines, the part of the 1x window's layout
// unit to which it rounds a centred place.
struct Text_Scale_Test : Image_Layout_Test {
  using Calls = std::vector<Text_Draw_Call>;
  // What a text shows at one window scale.
  struct Shown {
    Calls calls;
    std::vector<int> font_sizes, advances; // of each glyph and shadow call
    int32_t width = 0, height = 0;         // measured
  };

  void SetUp() override {
    Image_Layout_Test::SetUp();
    ASSERT_TRUE(Demo_Canvas(12, 12, 0xFF00FF00).Save_Png(folder + "Data/BasicData/icon3.png"));
    ASSERT_TRUE(Demo_Canvas(40, 40, 0xFF0000FF).Save_Png(folder + "Data/BasicData/icon4.png"));
    Load_Icon_Images();
    // A size whose advances at every multiple of half of it are as many
    // times the advance at half of it, up to the doubled size at scale 3.
    size = 0;
    for (int s = 16; s <= 20 && !size; s += 2) {
      bool exact = true;
      int first = 0;
      for (int k = 1; k <= 12 && exact; ++k) {
        const int font = Font_Create(mono, k * s / 2, 5, 34, 7, 0, 0, -1);
        const int w = Font_Get_String_Width("A", font);
        Font_Delete(font);
        if (k == 1) first = w;
        exact = w == k * first;
      }
      if (exact) size = s;
    }
    ASSERT_GT(size, 0) << "no size of " << mono << " whose advances scale without rounding";
    The_Screen_State.text_size = size;
  }

  // Game.dat's version, text rendering (2: the pixelated font mode),
  // character spacing and message line spacing, read as a game reads them,
  // and the fonts set up from them.
  void Use_Game(int version, int rendering, int character_spacing = 0, int line_spacing = 6) {
    The_Game_Settings.byte_settings[14] = uint8_t(rendering);
    The_Game_Settings.byte_settings[Byte_Text_Drawing] = uint8_t(int8_t(character_spacing));
    The_Game_Settings.byte_settings[Byte_Text_Spacing_1] = uint8_t(int8_t(line_spacing));
    Use_Version(version);
    The_Font_Tables.Setup_Fonts();
    Use_Mono_Face();
  }

  Shown Show(const std::string& text, int scale, int shadow) {
    The_Screen_Metrics.scale = scale;
    The_Screen_Metrics.width = 320 * scale;
    The_Screen_Metrics.height = 240 * scale;
    Clear_Glyph_Caches();
    The_Screen_State.text_box_value = size / 2; // the ruby size, taken at every new text
    The_Screen_State.text_value = shadow;
    Text_Box box = Box(text);
    Shown shown;
    box.Measure(&shown.width, &shown.height);
    shown.calls = Draw(box);
    for (const Text_Draw_Call& c : shown.calls) {
      shown.font_sizes.push_back(c.kind == 2 ? 0 : Font_Get_Size(c.font));
      shown.advances.push_back(c.kind == 2 ? 0 : Font_Get_String_Width(c.text, c.font));
    }
    return shown;
  }
};

// How much further the glyph after an outlined space stands from it than
// the glyph after a plain space: the calls draw a, the outlined space, b, the
// plain space and c.
float Outlined_Space_Extra(const std::vector<Text_Draw_Call>& c) {
  if (c.size() != 5) return -1.0f;
  return (c[2].x - c[1].x) - (c[4].x - c[3].x);
}

// Pen codes, the ruby's drop onto its line, the shadow's offset, the
// outline's widening of a space, the line's height above a smaller glyph and
// icons and images are game pixels, as glyph sizes are: each distance below
// is the one at window scale 1 in each font mode, and `scale` times that at
// the others.
TEST_F(Text_Scale_Test, AWindowAtScaleNShowsWhatScaleOneShowsNTimesLarger) {
  using Measure = std::function<float(const Calls&)>;
  struct Case {
    std::string name;
    std::string text;
    int shadow = 0;               // the shadow's offset
    std::vector<int> distances{}; // at window scale 1 in the font modes of 100 and 200 percent
    Measure measure{};
    bool centred = false;      // ruby text or aligned lines
    int character_spacing = 0; // Game.dat's
    int line_spacing = 6;      // Game.dat's, between the lines of a message
  };
  const int half = size / 2; // the ruby size
  const std::string outlined_then_plain_space = "a" + E(Escape_Edge_On) + " " + E(Escape_Edge_Off) + "b c";
  const std::string ruby_after_larger =
      "a" + E(Escape_Size, 2 * size) + "b" + E(Escape_Size, size) + E(Escape_Ruby) + "AB,x]c";
  const std::string icon_and_image =
      "a" + E(Escape_Icon, 3) + "b" + E(Escape_Image_Size, 50) + E(Escape_Image) + "Picture/grid.png]c";
  const std::string smaller_after_larger = "a" + E(Escape_Size, 2 * size) + "b" + E(Escape_Size, size) + "c";
  auto x_of = [](const char* text) { return [text](const Calls& c) { return Call_X(c, text) - 100; }; };
  auto y_of = [](const char* text) { return [text](const Calls& c) { return Call_Y(c, text) - 50; }; };
  auto apart_y = [](const char* from, const char* to) {
    return [from, to](const Calls& c) { return Call_Y(c, to) - Call_Y(c, from); };
  };
  auto image = [](const char* name, float Text_Draw_Call::*field, float origin) {
    return [name, field, origin](const Calls& c) { return Call(c, name).*field - origin; };
  };
  const Case cases[] = {
      // Pen codes.
      {"\\mx", E(Escape_Move_X, 5000 + 20) + "b", 0, {20, 20}, x_of("b")},
      {"\\my", "a" + E(Escape_Move_Y, 5000 + 20) + "b", 0, {20, 20}, apart_y("a", "b")},
      // The pixelated font mode's halved unit takes -15 as -7 units of 2 pixels.
      {"\\mx backwards after \\ax",
       E(Escape_Pen_X, 5000 + 50) + E(Escape_Move_X, 5000 - 15) + "c",
       0,
       {35, 36},
       x_of("c")},
      {"\\ax after a glyph and \\mx",
       "a" + E(Escape_Move_X, 5000 + 20) + "b" + E(Escape_Pen_X, 5000 + 100) + "c",
       0,
       {100, 100},
       x_of("c")},
      {"\\ay", "c" + E(Escape_Pen_Y, 5000 + 100) + "d", 0, {100, 100}, y_of("d")},
      {"\\bx", E(Escape_Line_Start, 5000 + 40) + "a\nb", 0, {40, 40}, x_of("b")},
      {"\\ax", E(Escape_Pen_X, 5000 + 100) + "c", 0, {100, 100}, x_of("c")},
      {"odd pen codes", E(Escape_Move_X, 5000 + 5) + "a" + E(Escape_Move_Y, 5000 - 3) + "b" +
                            E(Escape_Line_Start, 5000 + 7) + "\nc" + E(Escape_Pen_Y, 5000 + 11) + "d" +
                            E(Escape_Pen_X, 5000 + 33) + "e"},
      // A ruby after a larger size: its base stands on the line as the glyph
      // after it does, and the ruby on top of the base.
      {"a ruby's base after a larger size", ruby_after_larger, 0, {size, size}, apart_y("b", "A"), true},
      {"the glyph after that ruby", ruby_after_larger, 0, {size, size}, apart_y("b", "c"), true},
      {"the ruby over that base", ruby_after_larger, 0, {half, half}, apart_y("x", "A"), true},
      // A smaller glyph after a larger one stands on the line.
      {"a smaller glyph after a larger one", smaller_after_larger, 0, {size, size}, apart_y("a", "c")},
      {"the shadow's offset",
       "a",
       2,
       {2, 2},
       [](const Calls& c) {
         // The shadow is drawn first.
         return c.size() == 2 && c[0].kind == 1 ? c[0].x - c[1].x : -1.0f;
       }},
      {"the shadow's offset down",
       "a",
       1,
       {1, 1},
       [](const Calls& c) { return c.size() == 2 && c[0].kind == 1 ? c[0].y - c[1].y : -1.0f; }},
      // An outlined space is wider than a plain one by 2 layout units.
      {"an outlined space", outlined_then_plain_space, 0, {2, 4}, Outlined_Space_Extra},
      // Icons and images stand on the line and the pen moves past their
      // drawn width; the pixelated font mode's doubled scales draw them twice
      // as large.
      {"the icon's width", icon_and_image, 0, {12, 24}, image("icon3", &Text_Draw_Call::width, 0)},
      {"the icon's height", icon_and_image, 0, {12, 24}, image("icon3", &Text_Draw_Call::height, 0)},
      {"the icon's bottom on the line's height",
       icon_and_image,
       0,
       {size - 12, 2 * (size - 12)},
       image("icon3", &Text_Draw_Call::y, 50)},
      {"no gap after the icon",
       icon_and_image,
       0,
       {12, 24},
       [](const Calls& c) { return Call_X(c, "b") - Call(c, "icon3").x; }},
      {"the glyph after the icon", icon_and_image, 0, {0, 0}, y_of("b")},
      {"the image's width", icon_and_image, 0, {8, 16}, image("Picture/grid.png", &Text_Draw_Call::width, 0)},
      {"the image's height",
       icon_and_image,
       0,
       {8, 16},
       image("Picture/grid.png", &Text_Draw_Call::height, 0)},
      {"the image's bottom on the line's height",
       icon_and_image,
       0,
       {size - 8, 2 * (size - 8)},
       image("Picture/grid.png", &Text_Draw_Call::y, 50)},
      {"no gap after the image",
       icon_and_image,
       0,
       {8, 16},
       [](const Calls& c) { return Call_X(c, "c") - Call(c, "Picture/grid.png").x; }},
      // A glyph beside a taller icon stands on the line, the icon's height.
      {"a glyph beside a tall icon", "a" + E(Escape_Icon, 4) + "b", 0, {40 - size, 40 - size}, y_of("b")},
      {"a tall icon beside glyphs",
       "a" + E(Escape_Icon, 4) + "b",
       0,
       {0, 0},
       image("icon4", &Text_Draw_Call::y, 50)},
      // Lines, whose measured heights a string picture takes.
      {"a line break at the end", "a\n"},
      {"a line break alone", "\n"},
      {"two lines", "a\nb"},
      {"an empty line", "a\n\nb"},
      {"a line of a larger size", E(Escape_Size, 2 * size) + "a\n" + E(Escape_Size, size)},
      {"a line of a pen move", "a\n" + E(Escape_Move_X, 5000 + 5) + "\nb"},
      {"a line's height", "a" + E(Escape_Line_Height, 40) + "b\nc"},
      {"an odd line's height", "a" + E(Escape_Line_Height, 25) + "b\nc"},
      {"line spacing",
       "a" + E(Escape_Line_Spacing, 1000 + 10) + "\nb" + E(Escape_Line_Spacing, 1000 + 7) + "\nc"},
      {"\\ay after a larger size",
       E(Escape_Size, 2 * size) + "a" + E(Escape_Size, size) + "b" + E(Escape_Pen_Y, 5000 + 5) + "\nc"},
      // Sizes, spacing and alignment.
      {"\\f+", "a" + E(Escape_Size_Add, 5000 + 4) + "b" + E(Escape_Size_Add, 5000 - 6) + "c"},
      {"\\-", "ab" + E(Escape_Spacing, 3) + "cd" + E(Escape_Spacing, -2) + "ef" + E(Escape_Spacing, 0) + "g"},
      {.name = "alignment",
       .text = "abc\n" + E(Escape_Right) + "a\n" + E(Escape_Centre) + "ab\n" + E(Escape_Left) + "d",
       .centred = true},
      {.name = "a centred odd line", .text = "abcd\n" + E(Escape_Centre) + "abc", .centred = true},
      // The game's character spacing, cut twice from a wider character, and
      // its line spacing.
      {.name = "the game's character spacing",
       .text = "a\u00e9b\nc" + E(Escape_Spacing, 1) + "d\u00e9e",
       .distances = {2, 2},
       .measure =
           [](const Calls& c) {
             // The wider character's cut against the narrower one's.
             return (Call_X(c, "\u00e9") - Call_X(c, "a")) - (Call_X(c, "b") - Call_X(c, "\u00e9"));
           },
       .character_spacing = 3},
      {.name = "a negative character spacing", .text = "ab\u00e9c", .character_spacing = -1},
      {.name = "the game's line spacing", .text = "a\nb\n\nc", .line_spacing = 7},
      // Colours, outlines, shadows, fonts and anti-aliasing.
      {"colours and outlines",
       "a" + E(Escape_Colour, 2) + "b" + E(Escape_Edge_On) + "c" + E(Escape_Edge_Off) + "d" +
           E(Escape_Edge_Width, 3) + "e" + E(Escape_Edge_Colour, 2 + 1) + "f" + E(Escape_Font, 1) + "g" +
           E(Escape_Anti_Alias_On) + "h" + E(Escape_Anti_Alias_Off) + "i" + E(Escape_Backslash) + "j"},
      {"shadows", "a" + E(Escape_Shadow_On) + "b" + E(Escape_Shadow_Colour, 1 + 1) + "c\nd" +
                      E(Escape_Shadow_Off) + "e"},
      {"shadows of the screen state", "ab\nc" + E(Escape_Shadow_Off) + "d" + E(Escape_Shadow_On) + "e", 3},
      // Speed, instant text, waits and pauses.
      {"speed and instant text", "a" + E(Escape_Instant_On) + "b" + E(Escape_Instant_Off) + "c" +
                                     E(Escape_Speed, 30) + "d" + E(Escape_No_Key) + "e"},
      {"a wait", "ab" + E(Escape_Wait) + "c"},
      {"a pause", "ab" + E(Escape_Pause) + "c"},
      // Icons and images of every kind.
      {"icons", E(Escape_Image_Size, 50) + E(Escape_Icon, 3) + "a" + E(Escape_Icon_Sharp, 4) + "b" +
                    E(Escape_Image_Size, 150) + E(Escape_Icon, 3) + "c\nd" + E(Escape_Icon, 4)},
      {"images", E(Escape_Image) + "Picture/grid.png]a" + E(Escape_Image_Sharp) +
                     "<CUT/X0-8/Y0-8>Picture/grid.png]b" + E(Escape_Image) +
                     "<DIV/X0002/Y0002/0003>Picture/grid.png]c" + E(Escape_Image_Size, 300) +
                     E(Escape_Image) + "Picture/grid.png]"},
      {"an image after spacing", "a" + E(Escape_Spacing, 3) + E(Escape_Image) + "Picture/grid.png]b"},
      // Ruby.
      {.name = "a ruby narrower than its base", .text = "a" + E(Escape_Ruby) + "AB,xy]c", .centred = true},
      {.name = "a ruby wider than its base", .text = "a" + E(Escape_Ruby) + "AB,vwxyz]c", .centred = true},
      {.name = "a ruby beside a tall icon",
       .text = E(Escape_Icon, 4) + E(Escape_Ruby) + "AB,x]c",
       .centred = true},
      {.name = "a ruby with shadows", .text = "a" + E(Escape_Ruby) + "AB,x]c", .shadow = 2, .centred = true},
  };
  const int Versions[] = {202, 300}; // the old layout and the later one
  for (int version : Versions)
    for (int percent : {100, 200})
      for (const Case& c : cases) {
        const std::string what =
            c.name + ", version " + std::to_string(version) + ", font percent " + std::to_string(percent);
        Use_Game(version, percent == 200 ? 2 : 0, c.character_spacing, c.line_spacing);
        ASSERT_EQ(The_Font_Tables.font_percent, percent);
        const Shown first = Show(c.text, 1, c.shadow);
        if (c.measure) EXPECT_EQ(c.measure(first.calls), float(c.distances[percent == 200 ? 1 : 0])) << what;
        for (int scale : {2, 3}) {
          const std::string where = what + ", window scale " + std::to_string(scale);
          const Shown shown = Show(c.text, scale, c.shadow);
          if (c.measure)
            EXPECT_EQ(c.measure(shown.calls), float(c.distances[percent == 200 ? 1 : 0] * scale)) << where;
          ASSERT_EQ(shown.calls.size(), first.calls.size()) << where;
          // The face's rounding of every advance of the text.
          int rounding = 0;
          for (size_t i = 0; i < first.calls.size(); ++i)
            rounding += std::abs(shown.advances[i] - scale * first.advances[i]);
          // In screen pixels: the pixelated font mode's layout units are
          // drawn twice as large.
          const float near = float(((c.centred ? scale - 1 : 0) + rounding) * percent / 100);
          for (size_t i = 0; i < first.calls.size(); ++i) {
            const Text_Draw_Call &one = first.calls[i], &n = shown.calls[i];
            const std::string element = where + ", element " + std::to_string(i) + " " + one.text;
            ASSERT_EQ(n.kind, one.kind) << element;
            EXPECT_EQ(n.text, one.text) << element;
            EXPECT_NEAR(n.x - 100, (one.x - 100) * float(scale), near) << element;
            EXPECT_NEAR(n.y - 50, (one.y - 50) * float(scale), near) << element;
            EXPECT_EQ(n.width, one.width * float(scale)) << element;
            EXPECT_EQ(n.height, one.height * float(scale)) << element;
            EXPECT_EQ(shown.font_sizes[i], first.font_sizes[i] * scale) << element;
          }
          EXPECT_EQ(shown.height, first.height) << where;
          EXPECT_NEAR(shown.width, first.width, rounding) << where;
        }
      }
  EXPECT_EQ(Take_Reports(), "");
}

} // namespace
