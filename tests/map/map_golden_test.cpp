// Golden pictures of the map screen: the three layers with autotiles of every
// shape, characters in front of and behind the upper tiles, a looping map, a
// zoom, the panorama and the fog, the picture-tile mode, and sprites with
// blend kinds, opacity, a shadow and a translucent foot. Every pixel must match.
#include "data/graphic_cache.h"
#include "interpreter/system_values.h"
#include "map_draw_fixture.h"
#include "pictures/screen_state.h"
#include "support/screen_golden.h"

namespace {

struct Map_Golden_Test : Map_Draw_Test {
  // Characters: the player below the fence row, one behind the fence, one
  // under the tree tops, one pass-through, one on top, blends and opacity.
  void Place_Characters() {
    std::vector<Game_Event>& events = The_Current_Map.events;
    events.clear();
    events.push_back(Hero_At(1, 2, 4, 2, 0)); // stands on the fence row's upper neighbour: behind it
    events.push_back(Hero_At(2, 5, 3, 4, 1)); // under the tree tops
    events.push_back(Hero_At(3, 7, 3, 6, 2)); // additive
    events.back().blend = 1;
    events.push_back(Hero_At(4, 8, 3, 8, 1)); // subtractive
    events.back().blend = 2;
    events.push_back(Hero_At(5, 9, 3, 2, 1)); // multiplied
    events.back().blend = 3;
    events.push_back(Hero_At(6, 6, 6, 2, 1)); // half opacity
    events.back().opacity = 128;
    events.push_back(Hero_At(7, 9, 4, 4, 1)); // on the shallows: translucent foot
    events.push_back(Hero_At(8, 1, 6, 2, 1)); // jumping, with its shadow
    events.back().page_bytes = {0};
    events.back().jump_peak = 8;
    events.back().jump_timer = 4;
    events.push_back(Hero_At(9, 6, 2, 2, 1)); // on top of the tree tops
    events.back().on_top = 1;
    Game_Player& player = The_Game_Player;
    player.Set_Graphic_File(Fixture_Hero);
    player.x = 2 * 3, player.y = 2 * 5;
    player.precise_x = player.Rest_Precise_X();
    player.precise_y = player.Rest_Precise_Y();
    player.direction = 8;
    player.page_bytes = {0};
  }

  void Expect_Golden(Map_Screen& screen, const char* name) {
    Draw_Map(screen);
    EXPECT_TRUE(Matches_Shell_Golden(name, Picture(), Fixture_Screen_W, Fixture_Screen_H));
    for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
  }
};

TEST_F(Map_Golden_Test, LayersAutotilesAndCharacters) {
  Place_Characters();
  Map_Screen screen;
  screen.Update();
  Expect_Golden(screen, "map_layers_characters");
}

TEST_F(Map_Golden_Test, LoopingMapAtScrollZeroAndMidScroll) {
  Place_Characters();
  The_Current_Map.loop_x = The_Current_Map.loop_y = 1;
  Map_Screen screen;
  screen.Update();
  Expect_Golden(screen, "map_looping_scroll_0");
  // Half a map and a bit to the right, a third down: the left and top show the far side.
  The_Current_Map.display_x = 4 * (Fixture_Width * Fixture_Chip / 2 + 13);
  The_Current_Map.display_y = 4 * (Fixture_Height * Fixture_Chip / 3 + 5);
  Expect_Golden(screen, "map_looping_mid_scroll");
}

TEST_F(Map_Golden_Test, ZoomOf200AboutTheScreenCentre) {
  Place_Characters();
  Current_Map& map = The_Current_Map;
  map.zoom[10] = 200, map.zoom[8] = 120, map.zoom[9] = 110;
  Map_Screen screen;
  screen.Update();
  Expect_Golden(screen, "map_zoom_200");
}

// The smoothing switch samples the zoomed tiles linearly: the tiles' edges
// blend instead of stepping, and the characters follow.
TEST_F(Map_Golden_Test, ZoomOf150WithTheSmoothingSwitch) {
  Place_Characters();
  Current_Map& map = The_Current_Map;
  map.zoom[10] = 150, map.zoom[8] = 160, map.zoom[9] = 120;
  Map_Screen screen;
  screen.Update();
  Draw_Map(screen);
  const std::vector<uint32_t> stepped = Picture();
  The_Screen_State.layer_option = 1;
  Expect_Golden(screen, "map_zoom_150_smooth");
  EXPECT_NE(Picture(), stepped) << "the switch changes the sampling";
  The_Screen_State.layer_option = 0;
}

TEST_F(Map_Golden_Test, PanoramaBehindAndFogOver) {
  Place_Characters();
  // Holes in the ground show the panorama.
  auto& L = The_Current_Map.map_data.layers;
  for (int x = 0; x < Fixture_Width; ++x)
    for (int y = 0; y < 3; ++y) L[0][x][y] = x % 3 == 0 ? Fixture_Grass : 100000;
  Screen_State& ss = The_Screen_State;
  ss.panorama_number = 0; // the system-database row: speed 6, 2
  // A system string names the fog with its speeds on further lines.
  ss.map_image_names[1] = "Picture/fog.png\n-8\n4\n0";
  The_Runtime_State.fog_byte = 1;
  ss.fog_draw_values[0] = 0, ss.fog_draw_values[1] = 96;
  Map_Screen screen;
  screen.Update();
  for (int i = 0; i < 20; ++i) screen.Update_Members();
  Expect_Golden(screen, "map_panorama_fog");
  EXPECT_EQ(ss.fog_number, -2);
  EXPECT_EQ(ss.fog_values[0], -8);
}

// Writing the panorama and fog numbers shows a row and takes it away again,
// also when the map changes before the next draw: the number -1 does not
// bring back the image of the last file string.
TEST_F(Map_Golden_Test, PanoramaAndFogNumbersWrittenAsSystemValues) {
  Map_Screen screen;
  screen.Update();
  Set_System_Variable(66, 0);
  Set_System_Variable(61, 0);
  Draw_Map(screen);
  EXPECT_NE(screen.panorama.image_slot, -1);
  EXPECT_NE(screen.fog.image_slot, -1);
  Set_System_Variable(66, -1);
  Set_System_Variable(61, -1);
  screen.Update(); // a map change: fresh panorama and fog
  Draw_Map(screen);
  EXPECT_EQ(screen.panorama.number, -1);
  EXPECT_EQ(screen.fog.number, -1);
  EXPECT_EQ(The_Screen_State.panorama_number, -1);
  EXPECT_EQ(The_Screen_State.fog_number, -1);
}

// A dark screen tone dims every part of the map by the same factor: the lower
// tiles, the characters, the tile rows drawn between them and the upper tiles.
TEST_F(Map_Golden_Test, ADarkToneDimsCharactersAndEveryTileLayer) {
  Place_Characters();
  Map_Screen screen;
  screen.Update();
  Draw_Map(screen);
  const std::vector<uint32_t> plain = Picture();
  The_Screen_State.tone_current[0] = -128;
  The_Screen_State.tone_current[1] = -64;
  The_Screen_State.tone_current[2] = -192;
  Draw_Map(screen);
  const std::vector<uint32_t> toned = Picture();
  The_Screen_State.tone_current[0] = The_Screen_State.tone_current[1] = The_Screen_State.tone_current[2] = 0;
  const int bright[3] = {127, 191, 63}; // red, green, blue
  struct Point {
    const char* what;
    int x, y;
  };
  const Point points[] = {
      {"grass of the lower layer", 300, 10},
      {"body of the character at (2, 4)", 80, 145},
      {"head of the player", 112, 152},
      {"fence post in the player's row", 35, 175},
      {"fence rail in the player's row", 40, 171},
      {"tree top over the character at (5, 3)", 176, 100},
  };
  for (const Point& p : points) {
    const uint32_t a = plain[size_t(p.y) * Fixture_Screen_W + size_t(p.x)];
    const uint32_t b = toned[size_t(p.y) * Fixture_Screen_W + size_t(p.x)];
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      const int was = int(a >> shift & 0xFF), now = int(b >> shift & 0xFF);
      EXPECT_NEAR(now, was * bright[c] / 255, 2) << p.what << ", channel " << c;
    }
  }
}

// A character's own shake moves its screen position, which the script's
// screen-position values and the draw lists read; the map's shake moves only
// the sprites, on top of that.
TEST_F(Map_Golden_Test, TheCharacterShakeMovesItsPositionAndTheMapShakeItsSprite) {
  std::vector<Game_Event>& events = The_Current_Map.events;
  events.clear();
  events.push_back(Hero_At(1, 5, 4, 2, 1));
  events.back().jump_peak = 6, events.back().jump_timer = 3; // the foot stays below the jump
  Map_Screen screen;
  screen.Update();
  Game_Event& e = events[0];
  const Character_Sprite& sprite = screen.event_sprites[0];
  Draw_Map(screen);
  const int x0 = e.Screen_X(true), y0 = e.Screen_Y(true), base0 = e.Screen_Y_Base();
  const int sx0 = sprite.screen_x, sy0 = sprite.screen_y, foot0 = sprite.foot_y;
  struct Case {
    int own_x, own_y, map_x, map_y;
  };
  const Case cases[] = {{6, -3, 0, 0}, {0, 0, 14, 7}, {-5, 4, 9, -2}};
  for (const Case& c : cases) {
    e.shake_offset_x = c.own_x, e.shake_offset_y = c.own_y;
    The_Current_Map.shake_offset_x = c.map_x, The_Current_Map.shake_offset_y = c.map_y;
    Draw_Map(screen);
    SCOPED_TRACE(testing::Message() << "own " << c.own_x << "," << c.own_y << " map " << c.map_x << ","
                                    << c.map_y);
    EXPECT_EQ(e.Screen_X(true), x0 + c.own_x);
    EXPECT_EQ(e.Screen_Y(true), y0 + c.own_y);
    EXPECT_EQ(e.Screen_Y_Base(), base0 + c.own_y);
    EXPECT_EQ(sprite.screen_x, sx0 + c.own_x + c.map_x);
    EXPECT_EQ(sprite.screen_y, sy0 + c.own_y + c.map_y);
    EXPECT_EQ(sprite.foot_y, foot0 + c.own_y + c.map_y);
  }
  The_Current_Map.shake_offset_x = The_Current_Map.shake_offset_y = 0;
}

TEST_F(Map_Golden_Test, PictureTilesScrolledDownFromTheLeftEdge) {
  Screen_State& ss = The_Screen_State;
  ss.tile_mode = 1;
  // Index i = value + 33 for plain values: 33 the lantern (value 0), 34 the rock (value 1).
  ss.tile_files.assign(40, std::string());
  ss.tile_offsets_x.assign(40, 0);
  ss.tile_offsets_y.assign(40, 0);
  ss.tile_frame_counts.assign(40, 1);
  ss.tile_frame_intervals.assign(40, 1);
  ss.tile_files[33] = "Picture/lantern.png";
  ss.tile_frame_counts[33] = 2;
  ss.tile_frame_intervals[33] = 10;
  ss.tile_files[34] = "Picture/rock.png";
  ss.tile_offsets_x[34] = -8, ss.tile_offsets_y[34] = -8;
  auto& L = The_Current_Map.map_data.layers;
  for (int x = 0; x < Fixture_Width; ++x)
    for (int y = 0; y < Fixture_Height; ++y) {
      L[0][x][y] = (x + y) % 4 == 0 ? 0 : 100000;
      L[1][x][y] = (x * 3 + y) % 7 == 0 ? 1 : 100000;
      L[2][x][y] = 100000;
    }
  The_Current_Map.tile_flags.assign(48, 0);
  The_Current_Map.frame_counter = 10; // the lantern's second frame
  The_Current_Map.loop_y = 1;
  The_Current_Map.display_y = 4 * 3 * Fixture_Chip;
  Map_Screen screen;
  screen.Update();
  Expect_Golden(screen, "map_picture_tiles");
}

} // namespace
