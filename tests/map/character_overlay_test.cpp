// Overlay sheets over a one-cell character sheet ("$" in its name): an
// overlay of the sheet's own size is drawn over it; one of another size is
// reported once and removed from the character.
#include "map_draw_fixture.h"

namespace {

using Character_Overlay_Test = Map_Draw_Test;

TEST_F(Character_Overlay_Test, AnOverlayOfTheOneCellSheetsSizeIsDrawnOverIt) {
  const uint32_t Lamp = 0xFF2040A0, Glow = 0xFFF0D040;
  ASSERT_TRUE(Demo_Canvas(32, 48, Lamp).Save_Png(folder + "Data/CharaChip/lamp$.png"));
  ASSERT_TRUE(Demo_Canvas(32, 48, Glow).Save_Png(folder + "Data/CharaChip/glow$.png"));
  ASSERT_TRUE(Demo_Canvas(33, 48, Glow).Save_Png(folder + "Data/CharaChip/wide$.png"));
  struct Case {
    const char* overlay;
    bool kept;
    uint32_t drawn; // at the middle of the sprite
  };
  for (const Case& c : {Case{"CharaChip/glow$.png", true, Glow}, Case{"CharaChip/wide$.png", false, Lamp}}) {
    errors.reports.clear();
    std::vector<Game_Event>& events = The_Current_Map.events;
    events.clear();
    events.push_back(Hero_At(1, 4, 4, 2, 1));
    events[0].Set_Graphic_File("CharaChip/lamp$.png");
    events[0].Set_Overlay_Graphic(c.overlay, 1);
    ASSERT_EQ(events[0].chip_kind, -1);
    Map_Screen screen;
    screen.Update();
    Draw_Map(screen);
    const Character_Sprite& sprite = screen.event_sprites[0];
    EXPECT_EQ(sprite.hidden, 0) << c.overlay;
    const std::string overlay = events[0].overlays.empty() ? std::string() : events[0].overlays[0];
    EXPECT_EQ(overlay, c.kept ? c.overlay : "") << c.overlay;
    EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, sprite.screen_x, sprite.screen_y - 24) | 0xFF000000u,
              c.drawn)
        << c.overlay;
    EXPECT_EQ(int(errors.reports.size()), c.kept ? 0 : 1) << c.overlay;
    if (!c.kept && !errors.reports.empty()) {
      EXPECT_NE(errors.reports[0].All().find("33"), std::string::npos) << errors.reports[0].All();
      EXPECT_NE(errors.reports[0].All().find("32 x 48"), std::string::npos) << errors.reports[0].All();
    }
  }
}

} // namespace
