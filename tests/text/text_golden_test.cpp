// Golden pictures of drawn text boxes: colours, a font change, an icon, an
// outline and a shadow, ruby and a Japanese line, from typed text.
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/runtime_state.h"
#include "support/demo_png.h"
#include "support/screen_golden.h"
#include "text/text_codes.h"
#include "text/text_expand.h"
#include "text_layout_fixture.h"
#include "variables/variable_store.h"

namespace {

// Draws typed text into a 400 x 170 back buffer and compares every pixel with a stored golden
// picture. SetUp replaces the layout fixture's monospaced face, sizes and buffer with a fixed
// palette, one icon and four named fonts. Each test paints a background, expands its text,
// measures the box and then draws it, and checks that nothing was reported before comparing the
// pixels.
struct Text_Golden_Test : Text_Layout_Test {
  void SetUp() override {
    Text_Layout_Test::SetUp();
    // Colours 0 white, 1 red, 2 green, 3 sky blue, 4 black, 13 (ruby) pale yellow.
    Database db;
    db.kind = Db_Kind_System;
    db.Set_Type_Count(0);
    // Twelve fillers put Colours at type 12, where the text colours are read.
    for (int t = 0; t < 12; ++t) Add_Db_Type(db, "type" + std::to_string(t), {}, {}, {}, {});
    // Rows left unset stay mid grey, so a wrong colour index shows up in the picture.
    std::vector<std::vector<int32_t>> colours(14, {128, 128, 128});
    colours[0] = {255, 255, 255};
    colours[1] = {255, 64, 64};
    colours[2] = {64, 230, 64};
    colours[3] = {100, 180, 255};
    colours[4] = {0, 0, 0};
    colours[13] = {255, 240, 150};
    Add_Db_Type(db, "Colours", {{"R", 1}, {"G", 1}, {"B", 1}}, std::vector<std::string>(14, "c"), colours,
                {});
    The_System_Database = db;
    // Icon 3: a small orange gem.
    Demo_Canvas icon(16, 16, 0);
    icon.Fill_Circle(8, 8, 6, 0xFFFF9020);
    icon.Fill_Circle(6, 6, 2, 0xFFFFE0C0);
    // The file must exist before Load_Icon_Images runs, or \i[3] would have no image to draw.
    ASSERT_TRUE(icon.Save_Png(folder + "Data/BasicData/icon3.png"));
    Load_Icon_Images();
    Font_Set_Language(0);
    The_Font_Tables.slot_font_names = {"DejaVu Sans", "DejaVu Serif", "MS Gothic", "DejaVu Sans Mono"};
    // The fixture has already set up its own face, so cached glyphs are dropped once the slots
    // name other fonts.
    Clear_Glyph_Caches();
    The_Screen_State.text_size = 18;
    The_Screen_State.text_box_value = 9;
    Back_Buffer_Resize(400, 170);
    Draw_Set_Screen(Back_Buffer_Screen);
  }
  std::vector<uint32_t> Picture() {
    std::vector<uint32_t> pixels;
    // Pixels go row by row, and both limits must match the buffer size and the size given to the
    // golden comparison.
    for (int y = 0; y < 170; ++y)
      for (int x = 0; x < 400; ++x) pixels.push_back(Graph_Get_Pixel(Back_Buffer_Screen, x, y));
    return pixels;
  }
};

TEST_F(Text_Golden_Test, MessageBoxWithCodes) {
  Draw_Box(0, 0, 400, 170, Color_From_Rgb(20, 30, 70), 1);
  Draw_Box(4, 4, 396, 166, Color_From_Rgb(200, 200, 220), 0);
  const std::string typed = "\\c[1]Red \\c[2]Green \\c[3]Blue\\c[0] and white\r\n"
                            "\\font[1]A serif face\\font[0], an icon \\i[3] here\r\n"
                            "\\E\\cE[4]Outlined\\N \\sh+\\cS[4]shadowed\\sh- \\f[24]big\\f[18] small\r\n"
                            "\\font[2]\\r[漢字,かんじ]の\\r[読,よ]み方\r\n"
                            "\\font[2]<C>日本語の行です。";
  Text_Box box = Box(Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, typed));
  box.x = 14;
  box.y = 16;
  The_Screen_State.text_value = 1;
  // The first call only measures; the second draws. The centred last line needs the widest line,
  // known only after measuring.
  Draw_Text(box, false, 1.0, 1.0, 0.0);
  Draw_Text(box, true, 1.0, 1.0, 0.0);
  EXPECT_EQ(Take_Reports(), "");
  EXPECT_TRUE(Matches_Shell_Golden("message_box", Picture(), 400, 170));
}

TEST_F(Text_Golden_Test, ScaledChoiceOfLines) {
  Draw_Box(0, 0, 400, 170, Color_From_Rgb(40, 20, 20), 1);
  const std::string typed = "<R>\\c[3]Right aligned\r\n<C>Centred \\i[3]\r\n<L>\\-[2]Tight spacing";
  Text_Box box = Box(Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, typed));
  box.x = 10;
  box.y = 10;
  Draw_Text(box, false, 1.0, 1.0, 0.0);
  // Measured at 1.0 but drawn at 1.5, so the picture also fixes how aligned lines, the icon and
  // the tightened spacing are enlarged.
  Draw_Text(box, true, 1.5, 1.5, 0.0);
  EXPECT_EQ(Take_Reports(), "");
  EXPECT_TRUE(Matches_Shell_Golden("scaled_lines", Picture(), 400, 170));
}

} // namespace
