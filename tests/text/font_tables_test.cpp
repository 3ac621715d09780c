// Font tables: the default face per language, font slots, the handle cache,
// faces that cannot be made, and the icon table.
#include <filesystem>
#include <fstream>

#include "data/file_layer.h"
#include "interpreter/system_values.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "shell/runtime_state.h"
#include "support/demo_png.h"
#include "text/font_tables.h"
#include "text_fixture.h"
#include "variables/variable_store.h"

namespace {

struct Font_Tables_Test : Text_Test {
  void SetUp() override {
    Text_Test::SetUp();
    The_Game_Settings.byte_settings.resize(35);
    The_Game_Settings.text_settings.resize(13);
  }
  void Set_Language(int value) { The_Game_Settings.byte_settings[17] = int8_t(value); }
};

TEST_F(Font_Tables_Test, DefaultFaceFollowsTheLanguage) {
  // On this machine none of the Windows faces is installed (the platform maps
  // the fallback to an installed face of the language).
  struct Case {
    int language;
    const char* face;
  };
  const Case cases[] = {
      {0, "MS Gothic"},          {1, "MS Gothic"},       {2, "Malgun Gothic"}, {102, "Malgun Gothic"},
      {3, "Microsoft JhengHei"}, {4, "Microsoft YaHei"}, {5, "Arial"},         {7, "Arial"},
  };
  for (const Case& c : cases) {
    if (Font_Check_Name(c.face, -1)) continue; // a machine with the face itself
    Set_Language(c.language);
    The_Font_Tables = Font_Tables();
    The_Font_Tables.Setup_Fonts();
    EXPECT_EQ(The_Font_Tables.default_font_name, c.face) << c.language;
    EXPECT_EQ(The_Screen_State.font_name_spare, c.face);
    for (const std::string& slot : The_Font_Tables.slot_font_names) EXPECT_EQ(slot, c.face);
  }
  // 8 and more keep the face there was.
  Set_Language(9);
  The_Font_Tables.default_font_name = "Kept";
  The_Font_Tables.Setup_Fonts();
  EXPECT_EQ(The_Font_Tables.default_font_name, "Kept");
}

TEST_F(Font_Tables_Test, SmoothingSettingChoosesFontTypes) {
  struct Case {
    int setting, plain, outlined, anti_alias, percent;
  };
  const Case cases[] = {{0, 34, 35, 1, 100}, {1, 0, 1, 0, 100}, {2, 0, 1, 1, 200}};
  for (const Case& c : cases) {
    The_Game_Settings.byte_settings[14] = int8_t(c.setting);
    The_Font_Tables = Font_Tables();
    The_Font_Tables.Setup_Fonts();
    EXPECT_EQ(The_Font_Tables.type_plain, c.plain) << c.setting;
    EXPECT_EQ(The_Font_Tables.type_outlined, c.outlined);
    EXPECT_EQ(The_Font_Tables.anti_alias_default, c.anti_alias);
    EXPECT_EQ(The_Font_Tables.font_percent, c.percent);
  }
}

TEST_F(Font_Tables_Test, FontSlotsTakeInstalledFacesOnly) {
  The_Game_Settings.text_settings[4] = "Game Face";
  The_Font_Tables.Setup_Fonts();
  const std::string fallback = The_Font_Tables.default_font_name;
  struct Case {
    int slot;
    std::string name;
    int handle;
    std::string face; // slots 0..3: the slot's face; slot 4: the spare face
  };
  const std::vector<Case> cases = {
      {1, "", 0, "Game Face"}, {1, "No Such Face 42", -1, "Game Face"}, {2, "DejaVu Sans", 1, "DejaVu Sans"},
      {2, "", 0, fallback},    {4, "DejaVu Serif", 1, "DejaVu Serif"},  {4, "No Such Face 42", -1, fallback},
  };
  for (const Case& c : cases) {
    if (c.handle == 1 && !Font_Check_Name(c.name, 7)) continue;
    EXPECT_EQ(The_Font_Tables.Set_Font_Slot(c.slot, c.name), 1);
    EXPECT_EQ(The_Screen_State.font_names[size_t(c.slot)], c.name);
    EXPECT_EQ(The_Screen_State.font_handles[size_t(c.slot)], c.handle) << c.slot << " " << c.name;
    EXPECT_EQ(c.slot < 4 ? The_Font_Tables.slot_font_names[size_t(c.slot)] : The_Screen_State.font_name_spare,
              c.face)
        << c.slot << " " << c.name;
  }
}

// A script switches font slots through system strings 62-65 and 67 to the
// standard Windows faces, which are not installed here: each is accepted,
// reads back as installed, and is drawn with the face put in its place.
TEST_F(Font_Tables_Test, ScriptsSwitchSlotsToStandardWindowsFaces) {
  Set_Language(1);
  The_Font_Tables.Setup_Fonts();
  struct Case {
    int string, slot;
    const char* name;
    const char* file_part; // of the face that draws it; "" any
  };
  const Case cases[] = {
      {63, 1, "ＭＳ 明朝", "ipam"}, {64, 2, "MS Mincho", "ipam"}, {65, 3, "ＭＳ Ｐゴシック", "ipag"},
      {62, 0, "Meiryo", "ipag"},    {67, 4, "MS Gothic", "ipag"}, {63, 1, "SimSun", ""},
  };
  for (const Case& c : cases) {
    if (Font_Check_Name(c.name, 7)) continue; // a machine with the face itself
    Set_System_String(c.string, c.name);
    EXPECT_EQ(The_Screen_State.font_names[size_t(c.slot)], c.name);
    EXPECT_EQ(The_Screen_State.font_handles[size_t(c.slot)], 1) << c.name;
    EXPECT_EQ(c.slot < 4 ? The_Font_Tables.slot_font_names[size_t(c.slot)] : The_Screen_State.font_name_spare,
              c.name);
    const int font = The_Font_Tables.Create_Font_Handle(c.slot, 20, 5, 0, 2);
    ASSERT_GT(font, 0) << c.name;
    const std::string file = std::filesystem::canonical(Font_Get_Face_File(font)).string();
    EXPECT_NE(file.find(c.file_part), std::string::npos) << c.name << " -> " << file;
  }
  // A name that is neither installed nor a standard face is still refused.
  Set_System_String(63, "No Such Face 42");
  EXPECT_EQ(The_Screen_State.font_handles[1], -1);
  EXPECT_EQ(Take_Reports(), "");
}

TEST_F(Font_Tables_Test, CacheIsDroppedAfterMoreThanAHundredCreations) {
  The_Font_Tables.Setup_Fonts();
  Font_Tables& f = The_Font_Tables;
  const int first = f.Create_Font_Handle(0, 10, 5, 0, 0);
  ASSERT_GT(first, 0);
  EXPECT_EQ(f.Create_Font_Handle(0, 10, 5, 0, 0), first) << "made once per key";
  EXPECT_EQ(f.created_count, 1);
  for (int size = 11; size <= 110; ++size) f.Create_Font_Handle(0, size, 5, 0, 0);
  EXPECT_EQ(f.created_count, 101);
  EXPECT_EQ(Font_Is_Valid(first), 1);
  // The next call clears first, even for a handle that exists.
  const int again = f.Create_Font_Handle(0, 10, 5, 0, 0);
  EXPECT_EQ(f.created_count, 1);
  EXPECT_EQ(Font_Is_Valid(first), 0);
  EXPECT_GT(again, 0);
  EXPECT_NE(again, first);
  // Keys: slot, outline and anti-alias index pick their own vectors.
  f.Create_Font_Handle(1, 10, 5, 3, 1);
  EXPECT_GT(f.handle_tables[1 * 20 + 3 * 2 + 1][10], 0);
  f.Create_Font_Handle(4, 12, 5, 0, 7); // automatic: the default index
  EXPECT_GT(f.handle_tables[4 * 20 + 0 * 2 + f.anti_alias_default][12], 0);
}

TEST_F(Font_Tables_Test, WindowsFacesServeJapaneseTextWithoutReports) {
  Set_Language(1);
  The_Font_Tables.Setup_Fonts();
  const int font = The_Font_Tables.Create_Font_Handle(0, 20, 5, 0, 2);
  ASSERT_GT(font, 0);
  EXPECT_GT(Font_Get_String_Width("日本語の文", font), 0);
  EXPECT_EQ(Take_Reports(), "");
}

// A bitmap font of one size, 8 pixels: FreeType draws it at that size only.
// Its glyph "A" is a square outline.
const char* const Pixel_Font_Bdf = "STARTFONT 2.1\n"
                                   "FONT -test-Test Pixel-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                                   "SIZE 8 75 75\n"
                                   "FONTBOUNDINGBOX 8 8 0 0\n"
                                   "STARTPROPERTIES 3\n"
                                   "FAMILY_NAME \"Test Pixel\"\n"
                                   "FONT_ASCENT 8\n"
                                   "FONT_DESCENT 0\n"
                                   "ENDPROPERTIES\n"
                                   "CHARS 1\n"
                                   "STARTCHAR A\n"
                                   "ENCODING 65\n"
                                   "SWIDTH 1000 0\n"
                                   "DWIDTH 8 0\n"
                                   "BBX 8 8 0 0\n"
                                   "BITMAP\n"
                                   "FF\n81\n81\n81\n81\n81\n81\nFF\n"
                                   "ENDCHAR\n"
                                   "ENDFONT\n";

// A game's own font that cannot be made at a size is reported with its name
// and "This font was not generable."; its slot then takes the default face,
// which draws the text at every size, without further reports.
TEST_F(Font_Tables_Test, AFaceThatCannotBeMadeFallsBackToTheDefaultFace) {
  const std::string file = folder + "Pixel.ttf";
  std::ofstream(file, std::ios::binary) << Pixel_Font_Bdf;
  ASSERT_EQ(Font_Add_Private_File(file), 0);
  The_Game_Settings.text_settings[3] = "Test Pixel"; // the face of slot 0
  The_Font_Tables.Setup_Fonts();
  Font_Tables& f = The_Font_Tables;
  ASSERT_EQ(f.slot_font_names[0], "Test Pixel");
  const int own = f.Create_Font_Handle(0, 8, 5, 0, 0);
  EXPECT_GT(own, 0) << "the font's own size is made";
  EXPECT_EQ(Font_Get_String_Width("A", own), 8);
  EXPECT_EQ(Take_Reports(), "");
  const int other = f.Create_Font_Handle(0, 20, 5, 0, 0);
  ASSERT_GT(other, 0);
  const std::string reports = Take_Reports();
  EXPECT_NE(reports.find("Test Pixel"), std::string::npos) << reports;
  EXPECT_NE(reports.find("This font was not generable."), std::string::npos) << reports;
  EXPECT_EQ(f.slot_font_names[0], f.default_font_name);
  EXPECT_NE(Font_Get_Face_File(other), file);
  EXPECT_GT(Font_Get_String_Width("A", other), 8);
  // The slot now makes every size with the default face.
  const int count = f.created_count;
  EXPECT_EQ(f.Create_Font_Handle(0, 20, 5, 0, 0), other) << "made once";
  EXPECT_GT(f.Create_Font_Handle(0, 24, 5, 0, 0), 0);
  EXPECT_EQ(f.created_count, count + 1);
  EXPECT_EQ(Take_Reports(), "");
  Font_Remove_Private_Files();
}

struct Icon_Test : Font_Tables_Test {
  void SetUp() override {
    Font_Tables_Test::SetUp();
    The_Game_Paths.exe_folder = folder;
    The_Game_Paths.data_folder = "Data/";
    The_Game_Paths.data_folder_path = folder + "Data/";
    File_Set_Game_Folder(folder);
  }
  void Icon(const std::string& name, int w, int h) {
    Demo_Canvas canvas(w, h, 0xFF00FF00);
    ASSERT_TRUE(canvas.Save_Png(folder + "Data/BasicData/" + name));
  }
};

TEST_F(Icon_Test, IconFilesFoundInTheFolder) {
  Icon("icon5.png", 8, 9);
  Icon("icon012.png", 10, 11);
  Icon("icon0012.png", 30, 30); // four digits below 1000: skipped
  Icon("icon1000.png", 12, 13);
  Icon("iconX.png", 4, 4); // a name, not a number: icon 0
  Icon("other.png", 4, 4);
  Load_Icon_Images();
  const Font_Tables& f = The_Font_Tables;
  ASSERT_EQ(f.icon_widths.size(), 10000u);
  ASSERT_GE(f.icon_graphs.size(), 1001u);
  EXPECT_GT(f.icon_graphs[5], 0);
  EXPECT_EQ(f.icon_widths[5], 8);
  EXPECT_EQ(f.icon_heights[5], 9);
  EXPECT_EQ(f.icon_widths[12], 10) << "icon012.png, not icon0012.png";
  EXPECT_EQ(f.icon_widths[1000], 12);
  EXPECT_EQ(f.icon_graphs[7], 0);
}

TEST_F(Icon_Test, TheIconListComesFirst) {
  Icon("icon12.png", 6, 7);
  Icon("icon3.png", 5, 5);
  {
    std::ofstream(folder + "Data/BasicData/EncodedIconList.xxxxx", std::ios::binary)
        << "icon12.png\r\nicon99.png";
  }
  Load_Icon_Images();
  const Font_Tables& f = The_Font_Tables;
  ASSERT_GE(f.icon_graphs.size(), 13u);
  EXPECT_GT(f.icon_graphs[12], 0);
  EXPECT_EQ(f.icon_widths[12], 6);
  EXPECT_EQ(f.icon_graphs[3], 0) << "files outside the list are not loaded";
  // Loading again deletes the old images.
  const int old = f.icon_graphs[12];
  Load_Icon_Images();
  int w = 0, h = 0;
  EXPECT_EQ(Graph_Get_Size(old, &w, &h), -1);
  Take_Reports(); // the missing icon99.png is reported by the loader
}

TEST_F(Icon_Test, NoIconsGiveAnEmptyTable) {
  std::filesystem::create_directories(folder + "Data/BasicData");
  Load_Icon_Images();
  EXPECT_TRUE(The_Font_Tables.icon_graphs.empty());
  EXPECT_EQ(The_Font_Tables.icon_widths.size(), 10000u);
}

} // namespace
