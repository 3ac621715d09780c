// Character sheets as Game.dat lays them out by default (eight directions,
// three walking patterns): the cell each facing, pattern and motion shows
// for plain sheets and the "T" and "TX" kinds, four-direction sheets beside
// them, and the two colour passes of a flash and a colour cycle.
#include "data/game_settings.h"
#include "map/character_sprite.h"
#include "map_draw_fixture.h"

namespace {

constexpr int Cell_W = 32, Cell_H = 48;

// Cell (column, row) of a sheet in its own colour: red 8 x column + 7,
// green 16 x row + 7.
uint32_t Cell_Colour(int column, int row) {
  return 0xFF000000u | uint32_t(8 * column + 7) << 16 | uint32_t(16 * row + 7) << 8;
}

Demo_Canvas Numbered_Sheet(int columns) {
  Demo_Canvas img(columns * Cell_W, 4 * Cell_H);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < columns; ++c)
      img.Fill_Rect(c * Cell_W, r * Cell_H, Cell_W, Cell_H, Cell_Colour(c, r));
  return img;
}

struct Character_Sheet_Test : Map_Draw_Test {
  void SetUp() override {
    Map_Draw_Test::SetUp();
    The_Game_Settings = Game_Settings(); // Game.dat's defaults: eight directions, three patterns
    const std::pair<const char*, int> sheets[] = {{"CharaChip/walker.png", 6}, {"CharaChip/doorT.png", 8},
                                                  {"CharaChip/bigTX.png", 12}, {"CharaChip/four.png", 3},
                                                  {"CharaChip/fourTX.png", 6}, {"CharaChip/grey.png", 6}};
    for (const auto& [name, columns] : sheets) {
      Demo_Canvas sheet = Numbered_Sheet(columns);
      if (std::string(name) == "CharaChip/grey.png")
        sheet = Demo_Canvas(columns * Cell_W, 4 * Cell_H, 0xFF808080);
      ASSERT_TRUE(sheet.Save_Png(folder + "Data/" + name)) << name;
    }
  }

  static Game_Event Character(const char* file, int direction, int pattern) {
    Game_Event e;
    e.id = 1;
    e.Set_Graphic_File(file);
    e.x = 2 * 5, e.y = 2 * 4;
    e.precise_x = e.Rest_Precise_X();
    e.precise_y = e.Rest_Precise_Y();
    e.direction = direction;
    e.pattern = int16_t(pattern);
    e.page_bytes = {255}; // no shadow
    return e;
  }

  // The colour in the middle of the drawn cell.
  static uint32_t Drawn(const Character_Sprite& sprite) {
    return Graph_Get_Pixel(Back_Buffer_Screen, sprite.screen_x, sprite.screen_y - Cell_H / 2) | 0xFF000000u;
  }
};

} // namespace

TEST_F(Character_Sheet_Test, EachFacingPatternAndMotionShowsItsCell) {
  struct Case {
    const char* what;
    const char* file;
    bool eight; // the sheet has the diagonal facings (Game.dat's layout 8)
    int direction, pattern;
    bool moving;
    int column, row;
  };
  const Case cases[] = {
      {"down, pattern 1", "CharaChip/walker.png", true, 2, 1, false, 1, 0},
      {"left, pattern 0", "CharaChip/walker.png", true, 4, 0, false, 0, 1},
      {"up, pattern 2", "CharaChip/walker.png", true, 8, 2, false, 2, 3},
      {"down-left: the right half of row 0", "CharaChip/walker.png", true, 1, 1, false, 4, 0},
      {"down-right: row 1", "CharaChip/walker.png", true, 3, 0, false, 3, 1},
      {"up-left: row 2", "CharaChip/walker.png", true, 7, 2, false, 5, 2},
      {"up-right: row 3", "CharaChip/walker.png", true, 9, 0, true, 3, 3},
      {"T standing shows the first cell whatever the pattern", "CharaChip/doorT.png", true, 2, 2, false, 0,
       0},
      {"T moving, right", "CharaChip/doorT.png", true, 6, 1, true, 2, 2},
      {"T moving, up-right", "CharaChip/doorT.png", true, 9, 0, true, 5, 3},
      {"T standing, down-right", "CharaChip/doorT.png", true, 3, 1, false, 4, 1},
      {"TX standing, down", "CharaChip/bigTX.png", true, 2, 1, false, 1, 0},
      {"TX moving, left: the running cells", "CharaChip/bigTX.png", true, 4, 2, true, 5, 1},
      {"TX moving, up-left", "CharaChip/bigTX.png", true, 7, 0, true, 9, 2},
      {"TX standing, down-left", "CharaChip/bigTX.png", true, 1, 2, false, 8, 0},
      {"four directions, up-left takes row 2", "CharaChip/four.png", false, 7, 1, false, 1, 2},
      {"four directions, up-right takes row 3", "CharaChip/four.png", false, 9, 0, false, 0, 3},
      {"four-direction TX moving, up", "CharaChip/fourTX.png", false, 8, 1, true, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    The_Game_Settings.byte_settings[Byte_Character_Layout] = int8_t(c.eight ? 8 : 4);
    std::vector<Game_Event>& events = The_Current_Map.events;
    events.assign(1, Character(c.file, c.direction, c.pattern));
    events[0].keep_animating = c.moving ? 1 : 0;
    ASSERT_EQ(bool(events[0].eight_way_graphic), c.eight);
    Map_Screen screen;
    screen.Update();
    Draw_Map(screen);
    const Character_Sprite& sprite = screen.event_sprites[0];
    EXPECT_EQ(sprite.cell_width, Cell_W);
    EXPECT_EQ(sprite.cell_height, Cell_H);
    EXPECT_EQ(Drawn(sprite), Cell_Colour(c.column, c.row));
  }
  for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
}

// Colours are stored as each channel + 100. A flash of red +100 and blue -100
// at its start darkens blue away in the first pass and adds the red in the
// second; a cycle at the top of its saw tooth does the same with its colour;
// the two add up, channel by channel.
TEST_F(Character_Sheet_Test, FlashAndColourCycleDarkenThenBrighten) {
  struct Case {
    const char* what;
    int flash; // packed colour; 0 none
    int cycle; // packed colour; 0 none
    uint32_t drawn;
  };
  const int red_up_blue_down = 200 << 16 | 100 << 8 | 0;
  const int green_down = 100 << 16 | 0 << 8 | 100;
  const int green_up_half = 100 << 16 | 150 << 8 | 100;
  const Case cases[] = {
      {"no colour", 0, 0, 0xFF808080},
      {"a flash of red up and blue down", red_up_blue_down, 0, 0xFFFF8000},
      {"a cycle of green down", 0, green_down, 0xFF800080},
      {"a flash and a cycle add up", red_up_blue_down, green_down, 0xFFFF0000},
      {"half of green up", 0, green_up_half, 0xFF80C080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Game_Event>& events = The_Current_Map.events;
    events.assign(1, Character("CharaChip/grey.png", 2, 1));
    if (c.flash) events[0].Start_Flash(c.flash, 30);
    if (c.cycle) events[0].Start_Color_Cycle(c.cycle, 1, 30);
    Map_Screen screen;
    screen.Update();
    Draw_Map(screen);
    const uint32_t drawn = Drawn(screen.event_sprites[0]);
    const int channels[3] = {16, 8, 0};
    for (int shift : channels)
      EXPECT_NEAR(int(drawn >> shift & 255), int(c.drawn >> shift & 255), 1)
          << "channel at bit " << shift << " of " << std::hex << drawn;
  }
  for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
}
