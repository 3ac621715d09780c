/*
 * Checks text conversion between code pages, UTF-8 and UTF-16, along with UTF-8 validation, text
 * replacement, display width, movie names and path checks. Tables pair an input with its expected
 * result, and the code page cases run in both directions, so one row covers decoding and encoding.
 * The converters that return pointers reuse a ring of buffers, so results are copied into strings
 * or compared at once. Some cases change state that outlives them: the code page index, the
 * current folder and the piece counters. They set it before use, and the index and the folder are
 * put back afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "data/file_layer.h"
#include "data/text_convert.h"

namespace {

// Takes ints because a value above 0x7F in a braced list of char would be a narrowing error.
// Separate numbers also keep a hex escape from swallowing a following letter such as 'b'.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += char(b);
  return out;
}

} // namespace

TEST(Text_Convert, Locale_Code_Pages) {
  struct Case {
    const char* name;
    int page;
  };
  // The page is the number after the dot: a leading space is skipped, and reading stops at the
  // first non-digit, so "x.12ab" gives 12. Without a dot or a number the result is 0.
  const Case cases[] = {{"jpn_jpn.932", 932}, {"ENU_USA.1252", 1252}, {"", 0},       {"KOR_KOR.949", 949},
                        {"abc", 0},           {"x. 65001", 65001},    {"x.12ab", 12}};
  for (const Case& c : cases) EXPECT_EQ(Locale_Code_Page(c.name), c.page) << c.name;
  for (int i = 7; i < 10; ++i) EXPECT_EQ(Locale_Code_Page(Locale_Names[i]), 0);
}

TEST(Text_Convert, Code_Pages_Against_Known_Bytes) {
  struct Case {
    const char* locale;
    std::string bytes;
    const char* utf8;
  };
  // The bytes 0x81 0x60 pin the Windows mapping of code page 932, which gives the full-width tilde
  // U+FF5E and not the wave dash U+301C.
  const Case cases[] = {
      {"jpn_jpn.932", Bytes({0x93, 0xFA, 0x96, 0x7B}), "日本"},
      {"jpn_jpn.932", Bytes({0xB1}), "ｱ"},
      {"jpn_jpn.932", Bytes({0x81, 0x60}), "～"},
      {"chs_chn.936", Bytes({0xD6, 0xD0, 0xCE, 0xC4}), "中文"},
      {"KOR_KOR.949", Bytes({0xC7, 0xD1, 0xB1, 0xB9}), "한국"},
      {"cht_hkg.950", Bytes({0xA4, 0xA4, 0xA4, 0xE5}), "中文"},
      {"ENU_USA.1252", Bytes({0x63, 0x61, 0x66, 0xE9, 0x20, 0x80}), "café €"},
      {"DEU_DEU.1252", Bytes({0xFC}), "ü"},
      {"x.65001", "\xC3\xA9", "é"},
  };
  for (const Case& c : cases) {
    // Starts at a value no conversion gives, so a length left unwritten shows up. The length
    // counts UTF-8 bytes without the terminator: "日本" gives 6.
    int length = -1;
    EXPECT_EQ(Code_Page_To_Utf8(c.locale, c.bytes.c_str(), &length), c.utf8) << c.locale;
    EXPECT_EQ(length, int(strlen(c.utf8)));
    EXPECT_EQ(std::string(Utf8_To_Code_Page(c.locale, c.utf8)), c.bytes) << c.locale;
    EXPECT_EQ(std::u16string(Code_Page_To_Wide(c.locale, c.bytes.c_str())), Utf8_To_U16(c.utf8));
    std::u16string wide = Utf8_To_U16(c.utf8);
    EXPECT_EQ(std::string(Wide_To_Code_Page(c.locale, wide.c_str())), c.bytes);
  }
}

TEST(Text_Convert, Invalid_Sequences_And_Missing_Characters) {
  // A lead byte cut off by the end, and a byte CP932 does not use.
  EXPECT_EQ(Code_Page_To_Utf8("jpn_jpn.932", "a\x82"), "a\xEF\xBF\xBD");
  // Only the bad byte is replaced; the 'z' after it must survive.
  EXPECT_EQ(Code_Page_To_Utf8("jpn_jpn.932", "\xA0z"), "\xEF\xBF\xBDz");
  // Characters the code page lacks become '?'.
  EXPECT_STREQ(Utf8_To_Code_Page("jpn_jpn.932", "a한b"), "a?b");
  EXPECT_STREQ(Utf8_To_Code_Page("ENU_USA.1252", "日"), "?");
  // Broken UTF-8 becomes U+FFFD.
  EXPECT_EQ(std::u16string(Utf8_To_Wide("a\xC3")), u"a\uFFFD");
  // The literal is split because 'b' is a hex digit and would otherwise become part of the escape.
  EXPECT_EQ(std::u16string(Utf8_To_Wide("\xFF"
                                        "b")),
            u"\uFFFDb");
  EXPECT_EQ(std::u16string(Utf8_To_Wide("😀")), u"😀");
  // Built as an array because a lone surrogate cannot be written as a universal character name in
  // a literal.
  const char16_t lone[] = {0xD800, u'x', 0};
  EXPECT_STREQ(Wide_To_Utf8(lone), "\xEF\xBF\xBDx");
  int length = 7;
  EXPECT_EQ(Code_Page_To_Utf8("jpn_jpn.932", "", &length), "");
  EXPECT_EQ(length, 0);
}

TEST(Text_Convert, A_Cut_Off_Sequence_At_The_End_Of_Every_Code_Page_Stays_Inside_The_Text) {
  // Found by fuzzing: a code page's converter can fail after taking every
  // byte; the decoder must not step past the end.
  const std::string text = "\x1A\xA2\xE8\x01\x2B\x0A";
  for (int i = 0; i < Locale_Name_Count; ++i) {
    EXPECT_TRUE(Is_Valid_Utf8(Code_Page_To_Utf8(Locale_Names[i], "\x1A\xA2\xE8").c_str())) << Locale_Names[i];
    // The result is not compared; the call itself is what is exercised. The byte after 0x01 is
    // 0x2B, or 43, which is over the limit of 15 for an escape length, so the whole text goes
    // through the code page.
    Escaped_Text_To_Utf8(text, Locale_Names[i]);
  }
}

TEST(Text_Convert, Empty_Locale_Uses_The_Games_Code_Page) {
  // The index is global, so it is restored at the end. The checks between are EXPECTs, which do
  // not leave the test early.
  int saved = Game_Code_Page_Index;
  Game_Code_Page_Index = 4; // Chinese
  EXPECT_EQ(Code_Page_To_Utf8("", "\xD6\xD0"), "中");
  Game_Code_Page_Index = 120; // outside the table: the default entry
  EXPECT_STREQ(Game_Locale_Name(), Locale_Names[1]);
  EXPECT_EQ(Code_Page_To_Utf8(Game_Locale_Name(), "\x82\xA0"), "あ");
  Game_Code_Page_Index = -3;
  EXPECT_STREQ(Game_Locale_Name(), Locale_Names[1]);
  Game_Code_Page_Index = 8; // an empty entry: the fallback code page
  EXPECT_EQ(Code_Page_To_Utf8("", "\x82\xA0"), "あ");
  Game_Code_Page_Index = saved;
}

TEST(Text_Convert, Rings_Keep_Ten_Results) {
  const char16_t* first = Utf8_To_Wide("first");
  const char16_t* second = Utf8_To_Wide("second");
  // With the two calls above, these eight fill all ten slots, wherever the ring stood before, so
  // the next call lands on the slot of "first" and leaves "second" alone.
  for (int i = 0; i < 8; ++i) Utf8_To_Wide("filler");
  EXPECT_EQ(std::u16string(first), u"first");
  // Compares addresses, not text.
  EXPECT_EQ(Utf8_To_Wide("eleventh"), first); // the slot of the first call
  EXPECT_EQ(std::u16string(first), u"eleventh");
  EXPECT_EQ(std::u16string(second), u"second");
}

TEST(Text_Convert, Byte_Order_Mark_Dropped_Only_From_Longer_Texts) {
  const char16_t two[] = {0xFEFF, u'a', 0};
  const char16_t one[] = {0xFEFF, 0};
  EXPECT_STREQ(Wide_To_Code_Page("x.65001", two), "a");
  EXPECT_STREQ(Wide_To_Code_Page("x.65001", one), "\xEF\xBB\xBF");
}

TEST(Text_Convert, Escaped_Text_Keeps_Escape_Sequences) {
  std::string text = Bytes({0x61, 0x62, 0x01, 0x03, 0x58, 0x59, 0x63, 0x64});
  EXPECT_EQ(Escaped_Text_To_Utf8(text, "jpn_jpn.932"), text);
  // The length byte counts itself: 0x02 covers itself and one 0x82, which stays raw, and then 0x82
  // 0xA2 decodes to "い". Taking one byte more or less would split that pair.
  std::string japanese = Bytes({0x82, 0xA0, 0x01, 0x02, 0x82, 0x82, 0xA2});
  EXPECT_EQ(Escaped_Text_To_Utf8(japanese, "jpn_jpn.932"), "あ\x01\x02\x82い");
  // A length of 16 or more: the whole text is plain code-page text.
  std::string long_length = Bytes({0x61, 0x01, 0x10, 0x62});
  EXPECT_EQ(Escaped_Text_To_Utf8(long_length, "jpn_jpn.932"), long_length);
  // A length that runs past the end stops at the end.
  std::string cut = Bytes({0x61, 0x01, 0x0F, 0x62});
  EXPECT_EQ(Escaped_Text_To_Utf8(cut, "jpn_jpn.932"), cut);
  // Here the marker is the last byte, with no length after it.
  EXPECT_EQ(Escaped_Text_To_Utf8(Bytes({0x61, 0x01}), "jpn_jpn.932"), Bytes({0x61, 0x01}));
}

TEST(Text_Convert, Valid_Utf8) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Only the lead byte and the number of continuation bytes count, not the decoded value: the
  // overlong C0 80 and the surrogate ED A0 80 pass, while a five-byte lead fails.
  const Case cases[] = {{"", true},
                        {"\xC3\xA9", true},
                        {"\xC3", false},
                        {"\xC0\x80", true},
                        {"\xED\xA0\x80", true},
                        {"\x80", false},
                        {"\xF8\x80\x80\x80\x80", false},
                        {"a\xE3\x81", false}};
  for (const Case& c : cases) EXPECT_EQ(Is_Valid_Utf8(c.text), c.valid) << c.text;
  EXPECT_FALSE(Is_Valid_Utf8(nullptr));
}

TEST(Text_Convert, Replace_All_Wide_Does_Not_Rescan) {
  // Scanning the inserted text again would never end here, as each replacement contains the
  // pattern.
  EXPECT_EQ(Replace_All_Wide(u"aaa", u"a", u"aa"), u"aaaaaa");
  EXPECT_EQ(Replace_All_Wide(u"abcabc", u"bc", u""), u"aa");
  EXPECT_EQ(Replace_All_Wide(u"abc", u"", u"x"), u"abc");
}

TEST(Text_Convert, Movie_Names) {
  for (const char* name : {"a.MP4", "x.Mpg", ".avi", "b.oGv"}) EXPECT_TRUE(Is_Movie_File(name)) << name;
  for (const char* name : {"avi", "a.mp3", "a.ogg", "a.mpeg", ""}) EXPECT_FALSE(Is_Movie_File(name)) << name;
}

TEST(Text_Convert, Display_Width) {
  struct Case {
    const char* text;
    int width;
  };
  // Widths are in columns. A tab and a stray continuation byte add nothing, so "a\tb" is 1 + 0 +
  // 1, while a cut-off three-byte character still counts 2. The last two rows mark a boundary:
  // U+FFDF is 1 wide and U+FFE0 is 2.
  const Case cases[] = {{"abc", 3},
                        {"あ", 2},
                        {"ｱ", 1},
                        {"｡", 2},
                        {"é", 2},
                        {"a\tb", 2},
                        {"", 0},
                        {"ﾟﾞ", 2},
                        {"\xE3\x81", 2},
                        {"\x80x", 1},
                        {"\xEF\xBF\x9F", 1},
                        {"\xEF\xBF\xA0", 2}};
  for (const Case& c : cases) EXPECT_EQ(Text_Display_Width(c.text), c.width) << c.text;
}

namespace {

// A game folder of our own as the current folder, with a symbolic link out.
struct Game_Folder {
  char old_folder[4096];
  std::string folder;
  Game_Folder() {
    getcwd(old_folder, sizeof old_folder);
    // A writable array, since mkdtemp replaces the X characters in place.
    char name[] = "/tmp/safe_path_XXXXXX";
    folder = mkdtemp(name);
    chdir(folder.c_str());
    File_Layer_Term();
    File_Set_Game_Folder(folder);
    mkdir("Save", 0777);
    mkdir("inside", 0777);
    // One link leaves the folder, one stays inside it and one has no target. The names are
    // relative, so the chdir must come first.
    symlink("/tmp", "out");
    symlink("inside", "in_link");
    symlink("/nowhere/at/all", "dangling");
  }
  ~Game_Folder() {
    File_Layer_Term();
    // Leaves the folder before deleting it. The rm removes the links themselves, not what they
    // point to.
    chdir(old_folder);
    std::string command = "rm -rf '" + folder + "'";
    (void)system(command.c_str());
  }
};

} // namespace

TEST(Text_Convert, Safe_Paths) {
  Game_Folder game;
  struct Case {
    const char* path;
    bool safe;
  };
  // Position matters for dots: "..name" passes but "a..b" does not, and a trailing dot is accepted
  // in the last part ("Save/x.") but not before a separator ("Save/x./y.sav"). A doubled slash is
  // refused only at the start.
  const Case cases[] = {
      {"Data/a.png", true},
      {"a//b", true},
      {"..name", true},
      {"Save/Save01.sav", true},
      {"in_link/x.txt", true},
      {"Save\\x.sav", true},
      {"", true},
      {"//srv/x", false},
      {"\\\\server\\x", false},
      {"a..b", false},
      {"C:/x", false},
      {"C:\\x", false},
      {"a%b", false},
      {"%APPDATA%", false},
      {"./a", false},
      {"./", false},
      {"a/./b", false},
      {"../a", false},
      {"../x", false},
      {"a/../../x", false},
      {"a/../../outside/x", false},
      {"inside/../../outside/x", false},
      {"in_link/../../x", false},
      {"Save\\..\\..\\x", false},
      {"in_link\\..\\x", false},
      {"out\\x", false},
      {"Save/.", false},
      {"a./b", false},
      {"Save.\\x.sav", false},
      {"Save/x./y.sav", false},
      {"a.b/c", true},
      {"Save/x.", true},
      {"//", false},
      {"\\\\?\\C:\\x", false},
      {"..", false},
      {"/etc/passwd", false},
      {"\\x", false},
      {"out/x", false},
      {"out", false},
      {"dangling/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Is_Safe_Path(c.path, 0), c.safe) << c.path;
    EXPECT_EQ(Is_Safe_Path(c.path, 1), c.safe) << c.path;
  }
}

namespace {

int Pieces_Asked = 0, Pieces_Allowed = 0;
// Counts the refused call too, so a full run of n pieces asks n + 1 times.
bool Allowed_Pieces() { return ++Pieces_Asked <= Pieces_Allowed; }

} // namespace

// Long texts converted in pieces give the conversion of the whole: Shift-JIS
// lines (double-byte characters with ASCII trail bytes, half-width katakana,
// line feeds), a text without a place to cut, one of letters alone, and
// UTF-8 back to the code page; told to stop, a conversion gives nothing.
TEST(Text_Convert, Conversions_In_Pieces_Give_The_Whole_Conversion) {
  // Each line is 9 bytes, so the text ends 6 bytes past 3 MiB and takes 4 pieces, or 5 calls; the
  // letters fill exactly 3 pieces, or 4 calls.
  std::string lines; // "あ", "ア" (a trail byte 0x41), half-width "ｱ", "x", line ends
  while (lines.size() < (3u << 20)) lines += "\x82\xA0\x83\x41\xB1x;\r\n";
  const std::string uncut(3u << 20, '\xB1'), letters(3u << 20, 'x');
  for (const std::string* text : {static_cast<const std::string*>(&lines), &uncut, &letters}) {
    std::string utf8, back;
    Pieces_Asked = 0, Pieces_Allowed = 100;
    ASSERT_TRUE(Code_Page_To_Utf8("jpn_jpn.932", *text, utf8, &Allowed_Pieces));
    // EXPECT_TRUE keeps a failure from printing megabytes of text.
    EXPECT_TRUE(utf8 == Code_Page_To_Utf8("jpn_jpn.932", text->c_str()));
    // Before each piece of 1 MiB (the whole text without a place to cut), then once more.
    const int pieces = text == &uncut ? 1 : int((text->size() + (1u << 20) - 1) >> 20);
    EXPECT_EQ(Pieces_Asked, pieces + 1);
    // The counter is not reset, so this conversion shares the allowance of 100 with the one
    // before.
    ASSERT_TRUE(Utf8_To_Code_Page("jpn_jpn.932", utf8, back, &Allowed_Pieces));
    EXPECT_TRUE(back == *text);
  }
  std::string out = "old";
  // The first piece is allowed and the second call refused, so the output must be emptied of both
  // "old" and the piece already converted.
  Pieces_Asked = 0, Pieces_Allowed = 1;
  EXPECT_FALSE(Code_Page_To_Utf8("jpn_jpn.932", lines, out, &Allowed_Pieces));
  EXPECT_TRUE(out.empty());
  // Up to the first zero byte, as the whole conversion.
  Pieces_Asked = 0, Pieces_Allowed = 100;
  // The explicit size 5 keeps the bytes after the zero in the input.
  ASSERT_TRUE(Code_Page_To_Utf8("jpn_jpn.932", std::string("ab\0cd", 5), out, &Allowed_Pieces));
  EXPECT_EQ(out, "ab");
}
