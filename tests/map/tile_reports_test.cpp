// The tile renderer's three reports: a base tile image that is not eight
// chips wide, an autotile image smaller than one chip by five, and a map cell
// with a negative tile number. The first two images are still drawn; the
// negative cell is reported once and left undrawn.
#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "map_draw_fixture.h"

namespace {

struct Tile_Reports_Test : Map_Draw_Test {
  // The reports of the tile set, without the image loader's own.
  std::vector<Error_Report> Tile_Reports() const {
    std::vector<Error_Report> own;
    for (const Error_Report& r : errors.reports)
      if (r.line1.find("LoadGraphic") == std::string::npos) own.push_back(r);
    return own;
  }
  // The renderer built for a map (as after a transfer) and two frames drawn:
  // the images are looked at when the renderer is built, not at each draw.
  std::vector<Error_Report> Reports_Of_A_Map_Change() {
    Map_Screen screen;
    errors.reports.clear();
    screen.Update();
    Draw_Map(screen);
    Draw_Map(screen);
    return Tile_Reports();
  }
};

std::string Line2() { return Message_Text(u"このままでは強制終了の可能性があります。"); }
std::string Line3() {
  return Message_Text(u"「タイルセット設定」で適切なタイル用ファイルを選択してください");
}

} // namespace

TEST_F(Tile_Reports_Test, ABaseImageNineChipsWideIsReportedAndDrawn) {
  const int c = Fixture_Chip;
  Demo_Canvas wide(9 * c, 2 * c);
  wide.Fill_Rect(0, 0, 9 * c, 2 * c, 0xFF102030);
  wide.Fill_Rect(0, 0, c, c, 0xFFC08040); // tile 0, the grass of the map
  ASSERT_TRUE(wide.Save_Png(folder + "Data/MapChip/wide.png"));
  The_Current_Map.base_tile_file = "MapChip/wide.png";
  const std::vector<Error_Report> reports = Reports_Of_A_Map_Change();
  ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports.back().All());
  EXPECT_EQ(
      reports[0].line1,
      Fill_Message(Message_Text(u"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
                   {256, 288}));
  EXPECT_EQ(reports[0].line2, Line2());
  EXPECT_EQ(reports[0].line3, Line3());
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 5, 5), 0xFFC08040u) << "the grass of the wide image";
}

TEST_F(Tile_Reports_Test, AnAutotileImageFourChipsHighIsReportedAndDrawn) {
  const int c = Fixture_Chip;
  Demo_Canvas short_water(3 * c, 4 * c);
  short_water.Fill_Rect(0, 0, 3 * c, 4 * c, 0xFF2040C0);
  ASSERT_TRUE(short_water.Save_Png(folder + "Data/MapChip/short.png"));
  The_Current_Map.autotile_files[0] = "MapChip/short.png";
  const std::vector<Error_Report> reports = Reports_Of_A_Map_Change();
  ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports.back().All());
  EXPECT_EQ(reports[0].line1,
            Fill_Message(Message_Text(u"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x "
                                      u"縦%dピクセル(既定 %d x %d)"),
                         {"MapChip/short.png", 96, 128, 32, 160}));
  EXPECT_EQ(reports[0].line2, Line2());
  EXPECT_EQ(reports[0].line3, Line3());
  // Shape 0000 of the cell at (1, 1) takes the image's first row.
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, c + 1, c + 1), 0xFF2040C0u);
}

// The position is the cell's on the map, from the scroll: the view scrolled
// by two tiles right and one down still names the cell at (5, 4).
TEST_F(Tile_Reports_Test, ANegativeCellIsReportedOnceWithItsLayerAndMapPosition) {
  const int c = Fixture_Chip;
  Current_Map& map = The_Current_Map;
  map.map_data.info.width = 24, map.map_data.info.height = 18; // larger than the screen: it scrolls
  map.map_data.Init_Layers();
  map.map_data.layers[1][5][4] = -7;
  map.display_x = 2 * c * 4, map.display_y = c * 4; // quarter pixels
  Map_Screen screen;
  screen.Update();
  Draw_Map(screen);
  Draw_Map(screen);
  const std::vector<Error_Report> reports = Tile_Reports();
  ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports.back().All());
  EXPECT_EQ(reports[0].line1, Message_Text(u"【エラー】"));
  EXPECT_EQ(
      reports[0].line2,
      Message_Text(
          u"存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"));
  EXPECT_EQ(reports[0].line3,
            Fill_Message(Message_Text(u"　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"), {-7, 2, 5, 4}));
}
