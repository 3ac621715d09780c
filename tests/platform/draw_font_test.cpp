// Font handles, faces found by name, substitution, private fonts, widths and
// the glyph cache; golden pictures of every font type and outline width.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "draw_golden.h"
#include "platform/font.h"
#include "platform/font_internal.h"

namespace {

const char* const Latin = "Quick fox, 0123";
const char* const Japanese = "日本語のテキスト、カナ";

// Leftmost and rightmost columns holding a pixel that differs from black, -1 when none.
std::pair<int, int> Ink_Columns(int y1, int y2) {
  Pixel_View v = Back_Buffer_View();
  int left = -1, right = -1;
  for (int x = 0; x < v.width; ++x)
    for (int y = std::max(y1, 0); y < std::min(y2, v.height); ++y)
      if (Screen_Pixel(x, y) != 0xFF000000u) {
        if (left < 0) left = x;
        right = x;
      }
  return {left, right};
}

// The tests' own fontconfig configuration (tests/CMakeLists.txt): the font
// files of the Debian packages the setup installs and nothing else, so that
// the faces these tests look up do not depend on what else the machine holds.
const std::string& Own_Font_Config() {
  static const std::string file = TEST_FONT_CONFIG;
  return file;
}

// Switches the font service to a fontconfig configuration file, or to the
// machine's own configuration for an empty name.
void Use_Font_Config(const std::string& file) {
  Font_Delete_All();
  Font_Remove_Private_Files();
  Font_Close_Faces();
  if (file.empty())
    unsetenv("FONTCONFIG_FILE");
  else
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
}

// Fresh fonts under the configuration of our own, and the machine's (or the
// one the tests were started with) back at the end.
struct Fresh_Fonts {
  std::string outer_config;

  Fresh_Fonts() {
    if (const char* outer = std::getenv("FONTCONFIG_FILE")) outer_config = outer;
    Use_Font_Config(Own_Font_Config());
    Default_Settings();
  }
  // The settings a test changed (another language, another default face)
  // go with it: the next test's fonts are chosen as at the start.
  ~Fresh_Fonts() {
    Default_Settings();
    Use_Font_Config(outer_config);
  }
  static void Default_Settings() {
    Font_Set_Language(0);
    Font_Set_Default_Name("");
    Font_Set_Default_Size(16);
    Font_Set_Default_Type(0);
    Font_Set_Default_Thickness(5);
    Font_Set_Default_Edge_Size(1);
  }
};

} // namespace

TEST(Draw_Font, HandlesFollowTheHandleRules) {
  Fresh_Drawing();
  Fresh_Fonts fresh;
  int a = Font_Create("DejaVu Sans", 12);
  int b = Font_Create("DejaVu Sans", 12);
  ASSERT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_EQ(Font_Is_Valid(a), 1);
  EXPECT_EQ(Font_Uses_Texture_Cache(a), 1);
  EXPECT_EQ(Font_Get_Size(a), 12);
  EXPECT_EQ(Font_Delete(a), 0);
  EXPECT_EQ(Font_Delete(a), -1);
  int c = Font_Create("DejaVu Sans", 12);
  EXPECT_GT(c, b);
  for (int dead : {a, 0, -1, 99999}) {
    EXPECT_EQ(Font_Is_Valid(dead), 0) << dead;
    EXPECT_EQ(Font_Uses_Texture_Cache(dead), -1) << dead;
    EXPECT_EQ(Font_Get_String_Width("abc", dead), -1) << dead;
    EXPECT_EQ(Font_Draw_String(0, 0, "abc", 0xFFFFFF, dead), -1) << dead;
    EXPECT_EQ(Font_Draw_String_Rotated(0, 0, 1, 1, 0, 0, 1, "abc", 0xFFFFFF, dead), -1) << dead;
  }
  Font_Delete_All();
  EXPECT_EQ(Font_Is_Valid(b), 0);
  // The default font comes back on its own after a delete-all.
  EXPECT_EQ(Draw_String(0, 0, "abc", 0xFFFFFF), 0);
}

TEST(Draw_Font, FaceNamesAndSubstitutes) {
  Fresh_Drawing();
  Fresh_Fonts fresh;
  struct Case {
    const char* name;
    int installed;         // Font_Check_Name
    const char* file_part; // part of the face file Font_Create chooses (language Japanese)
  } cases[] = {
      {"DejaVu Sans", 1, "DejaVuSans"},
      {"IPAGothic", 1, "ipag"},
      {"IPAゴシック", 1, "ipag"},
      {"ＭＳ ゴシック", 0, "ipag"},
      {"MS Gothic", 0, "ipag"},
      {"MS UI Gothic", 0, "ipag"},
      {"Meiryo", 0, "ipag"},
      {"Yu Gothic", 0, "ipag"},
      {"ＭＳ 明朝", 0, "ipam"},
      {"MS Mincho", 0, "ipam"},
      {"No Such Face At All", 0, "ipag"},
      {"", 0, "ipag"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Font_Check_Name(c.name), c.installed) << c.name;
    int f = Font_Create(c.name, 16);
    ASSERT_GT(f, 0) << c.name;
    std::string file = std::filesystem::canonical(Font_Get_Face_File(f)).string();
    EXPECT_NE(file.find(c.file_part), std::string::npos) << c.name << " -> " << file;
  }
  // Another language: the same Windows name gives that language's face.
  Font_Set_Language(1);
  EXPECT_NE(std::filesystem::canonical(Font_Get_Face_File(Font_Create("MS Gothic", 16)))
                .string()
                .find("DejaVuSans"),
            std::string::npos);
  Font_Set_Language(4);
  EXPECT_NE(std::filesystem::canonical(Font_Get_Face_File(Font_Create("MS Gothic", 16)))
                .string()
                .find("NotoSansCJK"),
            std::string::npos);
}

// Under the machine's own configuration, whatever fonts it holds, the faces
// keep the kind of the name: a Windows name in an English game gives a Latin
// sans face, "MS Gothic" in a Japanese game a Japanese gothic.
TEST(Draw_Font, SystemFacesKeepTheKindOfTheName) {
  Fresh_Drawing();
  const char* outer = std::getenv("FONTCONFIG_FILE");
  const std::string outer_config = outer ? outer : "";
  Use_Font_Config("");
  auto serif = [](const std::string& family) {
    for (const char* part : {"Serif", "serif", "Mincho", "明朝", "Ming", "Song", "Times"})
      if (family.find(part) != std::string::npos) return true;
    return false;
  };
  auto covers = [](FT_Face face, const char32_t* text) {
    for (; *text; ++text)
      if (FT_Get_Char_Index(face, FT_ULong(*text)) == 0) return false;
    return true;
  };
  struct Case {
    int language;
    const char* name;
    const char32_t* text; // the face draws every character of it itself
  };
  const Case cases[] = {{1, "MS Gothic", U"Quick fox"},
                        {1, "Arial", U"Quick fox"},
                        {1, "", U"Quick fox"},
                        {0, "MS Gothic", U"日本語のテキスト、カナ"},
                        {0, "ＭＳ ゴシック", U"日本語のかな"}};
  for (const Case& c : cases) {
    Font_Set_Language(c.language);
    const Face_Choice choice = Resolve_Face(c.name, false);
    ASSERT_NE(choice.face, nullptr) << c.name;
    const std::string family = choice.face->family_name ? choice.face->family_name : "";
    EXPECT_FALSE(serif(family)) << c.language << " " << c.name << " -> " << family;
    EXPECT_TRUE(FT_IS_SCALABLE(choice.face)) << family;
    EXPECT_TRUE(covers(choice.face, c.text)) << c.language << " " << c.name << " -> " << family;
  }
  Font_Set_Language(0);
  Use_Font_Config(outer_config);
}

TEST(Draw_Font, PrivateFontFromTheGameFolder) {
  Fresh_Drawing(200, 24);
  Fresh_Fonts fresh;
  Temp_Folder folder;
  std::string copy = folder.File("GameFont.ttf");
  std::filesystem::copy_file("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", copy);
  EXPECT_EQ(Font_Add_Private_File(folder.File("missing.ttf")), -1);
  ASSERT_EQ(Font_Add_Private_File(copy), 0);
  for (const char* name : {"IPA Pゴシック", "IPAPGothic", "ipapgothic"}) {
    EXPECT_EQ(Font_Check_Name(name), 1) << name;
    int f = Font_Create(name, 16, -1, 34);
    EXPECT_EQ(Font_Get_Face_File(f), copy) << name;
  }
  int f = Font_Create("IPAPGothic", 16, -1, 34);
  EXPECT_EQ(Font_Draw_String(2, 2, Japanese, 0xFFFFFF, f), 0);
  EXPECT_GE(Ink_Columns(0, 24).first, 2);
  // Removed at exit: the same name then finds the installed copy.
  Font_Remove_Private_Files();
  EXPECT_NE(Font_Get_Face_File(Font_Create("IPAPGothic", 16)), copy);
}

TEST(Draw_Font, WidthsAgreeWithWhatIsDrawn) {
  struct Case {
    const char* face;
    int size, type, edge;
    const char* text;
  } cases[] = {
      {"DejaVu Sans", 16, 0, 0, "Width of a Latin line"},
      {"DejaVu Sans", 20, 34, 0, "Anti-aliased text"},
      {"IPAGothic", 16, 1, 3, "日本語の幅"},
      {"IPAGothic", 24, 35, 2, "混在 mixed テキスト"},
      {"MS Gothic", 12, 2, 1, "ＭＳ ゴシック substitute"},
  };
  for (const auto& c : cases) {
    Fresh_Drawing(400, 40);
    Fresh_Fonts fresh;
    int f = Font_Create(c.face, c.size, -1, c.type, -1, c.edge);
    ASSERT_GT(f, 0);
    int width = Font_Get_String_Width(c.text, f);
    ASSERT_GT(width, 0);
    ASSERT_EQ(Font_Draw_String(10, 4, c.text, 0xFFFFFF, f, 0xFF0000), 0);
    auto [left, right] = Ink_Columns(0, 40);
    EXPECT_GE(left, 10) << c.text;
    EXPECT_LE(right, 10 + width + 2 * c.edge) << c.text;
    EXPECT_GE(right, 10 + width - c.size / 2) << c.text;
    // The width of a text is the sum of the widths of its pieces (no kerning).
    std::string text = c.text;
    EXPECT_EQ(Font_Get_String_Width(text + text, f), 2 * width) << c.text;
    EXPECT_EQ(Font_Get_Line_Height(f), c.size + 2 * (c.type == 34 ? 0 : c.edge));
  }
}

TEST(Draw_Font, ThinStrokesKeepAtLeastOneRow) {
  // The gothic face's underscore is thinner than a pixel at these sizes: it
  // must still be drawn, anti-aliased or not.
  for (int type : {0, 34})
    for (int size : {10, 11, 12, 13, 16}) {
      Fresh_Drawing(64, 40);
      Fresh_Fonts fresh;
      int f = Font_Create("IPAGothic", size, -1, type, -1, 0);
      ASSERT_GT(f, 0);
      ASSERT_EQ(Font_Draw_String(10, 4, "__", 0xFFFFFF, f), 0);
      auto [left, right] = Ink_Columns(0, 40);
      EXPECT_GE(right - left, size / 2) << "type " << type << ", " << size << " pixels";
    }
}

TEST(Draw_Font, CachedTextRasterisesNothingNew) {
  Fresh_Drawing(400, 40);
  Fresh_Fonts fresh;
  int f = Font_Create("IPAGothic", 18, -1, 35, -1, 2);
  Font_Draw_String(0, 0, Japanese, 0xFFFFFF, f, 0x0000FF);
  long after_first = Font_Glyphs_Rasterised();
  for (int i = 0; i < 5; ++i) Font_Draw_String(0, 0, Japanese, 0xFFFFFF, f, 0x0000FF);
  Font_Get_String_Width(Japanese, f);
  EXPECT_EQ(Font_Glyphs_Rasterised(), after_first);
  // A second handle of the same face, size, type and outline shares the cache.
  int g = Font_Create("IPAGothic", 18, -1, 35, -1, 2);
  Font_Draw_String(0, 0, Japanese, 0xFFFFFF, g, 0x0000FF);
  EXPECT_EQ(Font_Glyphs_Rasterised(), after_first);
  Font_Clear_Glyph_Cache();
  Font_Draw_String(0, 0, Japanese, 0xFFFFFF, g, 0x0000FF);
  EXPECT_GT(Font_Glyphs_Rasterised(), after_first);
}

TEST(Draw_Font, UnusualTextDrawsWithoutCrashing) {
  Fresh_Drawing(200, 40);
  Fresh_Fonts fresh;
  int f = Font_Create("DejaVu Sans", 16, -1, 35, -1, 1);
  const char* const texts[] = {
      "",                       // nothing
      "\xF0\x9F\x98\x80 emoji", // beyond the Basic Multilingual Plane
      "e\xCC\x81\xCC\xA7",      // combining marks
      "\xFF\xFE broken \xC3",   // malformed UTF-8
      "\xED\xA0\x80 surrogate", // an encoded surrogate
      "two\nlines\r\n",         // line breaks and a carriage return
      "\t\x01\x1F",             // control characters
  };
  for (const char* text : texts) {
    EXPECT_EQ(Font_Draw_String(0, 0, text, 0xFFFFFF, f), 0) << text;
    EXPECT_GE(Font_Get_String_Width(text, f), 0) << text;
    EXPECT_EQ(Font_Draw_String_Scaled_F(0.5f, 0.5f, 1.5, 0.5, text, 0xFFFFFF, f, 0), 0) << text;
  }
  EXPECT_EQ(Font_Get_String_Width("", f), 0);
  // Sizes beyond every limit are held to them.
  int huge = Font_Create("DejaVu Sans", 100000);
  EXPECT_EQ(Font_Get_Size(huge), 512);
  EXPECT_EQ(Draw_Format_String(0, 0, 0xFFFFFF, "%d items, %s", 3, "done"), 0);
}

// What a text draws on a small target is what the same text draws on a
// large one, over the small one's area: the line that runs far past its right
// edge leaves the line below it in place, and the lines far under its bottom
// draw nothing above it. Plain and outlined (two passes); lines longer than a
// composed run, so that they are drawn glyph by glyph. A combining mark is
// drawn up to a size's width left of its pen (U+0488 in DejaVu Sans, 17 px
// at 16 px): the marks whose pen lies just past the right edge still draw
// into the target, at whichever of the line's positions the pens fall.
TEST(Draw_Font, TextPastTheEdgesDrawsAsOnALargerTarget) {
  std::string long_lines, marks;
  for (int i = 0; i < 100; ++i) long_lines += std::string(550, 'w') + "\n";
  for (int i = 0; i < 200; ++i) marks += "w\xD2\x88"; // w, then U+0488 over it
  struct Case {
    const char* name;
    int type, edge;
    std::string text;
    int positions; // the line drawn at x = -3, -4, ...
  } cases[] = {
      {"a long line, then a short one", 0, 0, std::string(550, 'w') + "\nAB", 1},
      {"the same, outlined", 1, 2, std::string(550, 'w') + "\nAB", 1},
      {"long lines far below", 35, 1, "AB\n" + long_lines, 1},
      {"combining marks drawn left of their pen", 0, 0, marks, 20},
  };
  constexpr int Small_W = 200, Small_H = 60;
  for (const Case& c : cases)
    for (int shift = 0; shift < c.positions; ++shift) {
      const std::string name = std::string(c.name) + " at x " + std::to_string(-3 - shift);
      Fresh_Drawing(8, 8);
      Fresh_Fonts fresh;
      const int f = Font_Create("DejaVu Sans", 16, -1, c.type, -1, c.edge);
      ASSERT_GT(f, 0) << name;
      const int small = Graph_Make_Drawable(Small_W, Small_H, 0), large = Graph_Make_Drawable(8192, 1024, 0);
      const uint32_t blank = Graph_Get_Pixel(small, 0, 0);
      for (int target : {small, large}) {
        Draw_Set_Screen(target);
        ASSERT_EQ(Font_Draw_String(-3 - shift, 5, c.text, 0xFFFFFF, f, 0xFF0000), 0) << name;
      }
      int differing = 0, ink = 0;
      for (int y = 0; y < Small_H; ++y)
        for (int x = 0; x < Small_W; ++x) {
          differing += Graph_Get_Pixel(small, x, y) != Graph_Get_Pixel(large, x, y);
          ink += Graph_Get_Pixel(small, x, y) != blank;
        }
      EXPECT_EQ(differing, 0) << name;
      EXPECT_GT(ink, 0) << name;
      Draw_Set_Screen(Back_Buffer_Screen);
    }
}

TEST(Draw_Font, GoldenEveryFontType) {
  Fresh_Drawing(320, 8 * 26);
  Fresh_Fonts fresh;
  struct Case {
    int type;
    const char* text;
  } cases[] = {{0, Latin},  {0, Japanese},  {1, Latin},  {1, Japanese},
               {34, Latin}, {34, Japanese}, {35, Latin}, {35, Japanese}};
  int row = 0;
  for (const auto& c : cases) {
    int f = Font_Create("IPAGothic", 18, -1, c.type, -1, 1);
    ASSERT_EQ(Font_Draw_String(4, 4 + 26 * row++, c.text, 0xFFFFFF, f, 0x3060FF), 0) << c.type;
  }
  EXPECT_TRUE(Matches_Golden("font_types"));
}

TEST(Draw_Font, GoldenOutlineWidthsAndFaces) {
  Fresh_Drawing(320, 7 * 30);
  Fresh_Fonts fresh;
  Temp_Folder folder;
  std::string copy = folder.File("font.ttf");
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", copy);
  ASSERT_EQ(Font_Add_Private_File(copy), 0);
  struct Case {
    const char* face;
    int type, edge, thickness;
    const char* text;
  } cases[] = {
      {"IPAGothic", 35, 0, 5, "Outline 0 アウトライン"}, {"IPAGothic", 35, 1, 5, "Outline 1 アウトライン"},
      {"IPAGothic", 35, 3, 5, "Outline 3 アウトライン"}, {"IPAGothic", 1, 3, 5, "Plain edge 3 縁取り"},
      {"DejaVu Serif", 34, 0, 5, "Private serif font"},  {"No Such Face", 34, 0, 5, "Missing face 代わり"},
      {"IPAGothic", 34, 0, 9, "Thickness 9 太字"},
  };
  int row = 0;
  for (const auto& c : cases) {
    int f = Font_Create(c.face, 20, c.thickness, c.type, -1, c.edge);
    ASSERT_EQ(Font_Draw_String(4, 4 + 30 * row++, c.text, 0xFFFF80, f, 0xC02020), 0) << c.text;
  }
  EXPECT_TRUE(Matches_Golden("font_outlines_faces"));
}

TEST(Draw_Font, RotatedAndScaledText) {
  Fresh_Drawing(100, 100);
  Fresh_Fonts fresh;
  int f = Font_Create("DejaVu Sans", 16, -1, 34);
  ASSERT_EQ(Font_Draw_String_Scaled_F(0, 0, 2.0, 2.0, "II", 0xFFFFFF, f), 0);
  int normal = Font_Get_String_Width("II", f);
  auto [left, right] = Ink_Columns(0, 40);
  EXPECT_GT(right - left, normal); // twice as wide, roughly
  Fresh_Drawing(100, 100);
  const double pi = std::acos(-1.0);
  // Rotated a quarter turn clockwise about its top left at (60, 10): the text runs downwards, left of x 60.
  ASSERT_EQ(Font_Draw_String_Rotated(60, 10, 1, 1, 0, 0, pi / 2, "IIIIII", 0xFFFFFF, f), 0);
  auto [l2, r2] = Ink_Columns(0, 100);
  EXPECT_GE(l2, 40);
  EXPECT_LE(r2, 60);
}

namespace {

// Font folders of Debian's packages that the mapping test lists.
const char* const Candidate_Folders[] = {
    "/usr/share/fonts/opentype/noto", "/usr/share/fonts/opentype/ipafont-gothic",
    "/usr/share/fonts/opentype/ipafont-mincho", "/usr/share/fonts/truetype/dejavu"};

// Resolves Windows face names under a fontconfig configuration of our own
// whose generic aliases put the Chinese gothic first for serif, sans-serif
// and monospace alike; gives the number of names mapped wrongly.
int Map_Names_Under_Misleading_Aliases(const Temp_Folder& folder) {
  std::ofstream conf(folder.File("fonts.conf"));
  conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
  for (const char* dir : Candidate_Folders) conf << "  <dir>" << dir << "</dir>\n";
  conf << "  <cachedir>" << folder.File("cache")
       << "</cachedir>\n  <cachedir>/var/cache/fontconfig</cachedir>\n";
  for (const char* generic : {"serif", "sans-serif", "monospace"})
    conf << "  <alias binding=\"strong\"><family>" << generic
         << "</family><prefer><family>Noto Sans CJK SC</family><family>DejaVu "
            "Sans</family></prefer></alias>\n";
  conf << "</fontconfig>\n";
  conf.close();
  setenv("FONTCONFIG_FILE", folder.File("fonts.conf").c_str(), 1);
  struct Case {
    int language;
    const char* name;
    std::set<std::string> families; // the faces that follow the rules
  };
  const std::set<std::string> ja_fixed_gothic = {"IPAGothic", "Noto Sans Mono CJK JP"};
  const std::set<std::string> ja_gothic = {"IPAGothic", "IPAPGothic", "Noto Sans CJK JP",
                                           "Noto Sans Mono CJK JP"};
  const Case cases[] = {
      {0, "ＭＳ 明朝", {"IPAMincho"}}, // Japanese, serif, fixed
      {0, "MS Mincho", {"IPAMincho"}},
      {0, "ＭＳ Ｐ明朝", {"IPAMincho", "IPAPMincho", "Noto Serif CJK JP"}},
      {0, "ＭＳ ゴシック", ja_fixed_gothic},
      {0, "MS Gothic", ja_fixed_gothic},
      {0, "ＭＳ Ｐゴシック", ja_gothic},
      {0, "Meiryo", ja_gothic},
      {2, "SimSun", {"Noto Serif CJK SC"}}, // the style comes before the pitch
      {2, "Microsoft YaHei", {"Noto Sans CJK SC", "Noto Sans Mono CJK SC"}},
      {3, "MingLiU", {"Noto Serif CJK TC", "Noto Serif CJK HK"}},
      {4, "Batang", {"Noto Serif CJK KR"}},
      {4, "GulimChe", {"Noto Sans Mono CJK KR"}},
      {1, "MS Gothic", {"DejaVu Sans Mono"}},
      {1, "Times New Roman", {"DejaVu Serif"}},
      {1, "Courier New", {"DejaVu Sans Mono"}},
  };
  int wrong = 0;
  for (const Case& c : cases) {
    Font_Set_Language(c.language);
    Face_Choice choice = Resolve_Face(c.name, false);
    std::string family = choice.face && choice.face->family_name ? choice.face->family_name : "(none)";
    if (!c.families.count(family)) {
      std::fprintf(stderr, "language %d, %s -> %s\n", c.language, c.name, family.c_str());
      ++wrong;
    }
  }
  Font_Close_Faces();
  return wrong;
}

} // namespace

TEST(Draw_Font, WindowsNamesMapByLanguageStyleThenPitch) {
  for (const char* dir : Candidate_Folders)
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " is not installed";
  // fontconfig reads its configuration once a process: map in a fresh one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int wrong;
        {
          Temp_Folder folder;
          wrong = Map_Names_Under_Misleading_Aliases(folder);
        }
        std::exit(wrong ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Draw_Font, EnglishFacesDrawTheBlackSquareSolid) {
  // The catalogue's English texts keep "■": the face chosen for an English
  // game draws it as a filled square, not as a missing-glyph box.
  Fresh_Drawing();
  Fresh_Fonts fresh;
  Font_Set_Language(1);
  for (const char* face : {"MS Gothic", "Meiryo", ""}) {
    Fresh_Drawing(64, 64);
    int font = Font_Create(face, 16);
    ASSERT_GT(font, 0) << face;
    Font_Draw_String(10, 10, "■", 0xFFFFFFFF, font);
    auto [left, right] = Ink_Columns(0, 60);
    ASSERT_GE(left, 0) << face;
    int top = -1, bottom = -1;
    for (int y = 0; y < 60; ++y)
      for (int x = left; x <= right; ++x)
        if (Screen_Pixel(x, y) != 0xFF000000u) {
          if (top < 0) top = y;
          bottom = y;
        }
    EXPECT_GE(right - left, 5) << face;
    int lit = 0, all = 0;
    for (int y = top + 1; y < bottom; ++y)
      for (int x = left + 1; x < right; ++x, ++all) lit += Screen_Pixel(x, y) != 0xFF000000u;
    EXPECT_GT(lit * 10, all * 9) << face << ": the inside of the square is filled";
    Font_Delete(font);
  }
  Font_Set_Language(0);
}
