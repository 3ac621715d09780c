/*
 * Writes Game.dat fixtures to a temporary folder, reads them with Game_Settings::Load and compares
 * the settings, where 1 means the file was accepted and 0 that it was refused. A test typically
 * takes a default or distinct-valued fixture, changes a few fields and passes it to the helper
 * Load, which overwrites the one file at path. The damage test goes round that helper and edits
 * the finished bytes, because such files cannot be described by a fixture. Loading also changes
 * process-wide values (code page index, message language), and message boxes are recorded, so
 * SetUp and TearDown bracket each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalog/message_catalog.h"
#include "data/data_file_header.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/text_convert.h"
#include "platform/message_box.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"

namespace {

class GameSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at the same time from
    // deleting each other's files.
    folder = std::filesystem::temp_directory_path() / ("game_settings_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    path = (folder / "Game.dat").string();
    File_Set_Game_Folder(folder.string()); // the file is the game's
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
    // Saved first so that TearDown can put it back. The value 321 is what the warning test expects
    // to see printed as 3.21, and fixtures with an editor version above it count as newer.
    old_player_version = Game_Settings_Player_Version;
    Game_Settings_Player_Version = 321;
  }
  void TearDown() override {
    Game_Settings_Player_Version = old_player_version;
    Message_Box_Record(false);
    File_Layer_Term();
    std::filesystem::remove_all(folder);
    Reset_World(); // the player version, the code page and the language the tests set
  }
  // Reading into an object that was loaded before is allowed and leaves old entries past the end
  // of a shorter list, which ListsGrowButNeverShrink depends on. EXPECT is used for the write
  // because the ASSERT macros need a function returning void.
  int Load(const Game_Dat_Fixture& f, Game_Settings& s, bool report = false) {
    EXPECT_TRUE(Write_Fixture_File(path, Game_Dat_Bytes(f)));
    return s.Load(path, report);
  }
  std::filesystem::path folder;
  std::string path;
  int old_player_version = 0;
};

// Every setting a distinct value.
Game_Dat_Fixture Distinct_Game_Dat() {
  Game_Dat_Fixture f = Default_Game_Dat();
  // Distinct values reveal an entry read from the wrong place. With 35 entries they run from 40 to
  // 74, well inside int8_t.
  for (size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = int8_t(40 + i);
  // The next four entries, like the version and screen words below, get values that Load keeps as
  // they are: code page 1 allows language 0, and a free screen size accepts 800 x 608. Other
  // values could be adjusted on loading and would no longer compare equal.
  f.bytes[Byte_Chip_Size] = 16;
  f.bytes[Byte_Code_Page] = 1;
  f.bytes[Byte_Language] = 0;
  f.bytes[Byte_Free_Screen_Size] = 1;
  for (size_t i = 0; i < f.words.size(); ++i) f.words[i] = int16_t(100 + 7 * i);
  f.words[Word_Data_Version] = 9001;
  f.words[Word_Screen_Width] = 800;
  f.words[Word_Screen_Height] = 608;
  f.words[Word_Editor_Version] = 300;
  // The Japanese characters make each text depend on correct conversion, both from UTF-8 and from
  // the code page.
  for (size_t i = 0; i < f.texts.size(); ++i) f.texts[i] = "設定 " + std::to_string(i) + " あ";
  // The explicit length 5 keeps the zero byte and what follows it; built from the literal alone,
  // the string would end after "s".
  f.scattered = std::string("s\0c\x7Fz", 5);
  return f;
}

// Runs twelve combinations: two encodings, three forms and the two accepted format bytes, 0xC2 and
// 0xC3. The middle seed is zero, so a single zero seed must not upset the reading.
TEST_F(GameSettingsTest, EverySettingReadsBackInEachFormAndEncoding) {
  for (bool utf8 : {true, false}) {
    for (Data_File_Form form : {Data_File_Plain, Data_File_Protected, Data_File_Scrambled}) {
      for (uint8_t format : {uint8_t(0xC2), uint8_t(0xC3)}) {
        Game_Dat_Fixture f = Distinct_Game_Dat();
        f.header.utf8 = utf8;
        f.header.form = form;
        f.header.seeds[0] = 17, f.header.seeds[1] = 0, f.header.seeds[2] = 201;
        f.header.protection = "protect";
        f.format_byte = format;
        Game_Settings s;
        SCOPED_TRACE(testing::Message() << "utf8 " << utf8 << " form " << form << " format " << int(format));
        ASSERT_EQ(Load(f, s), 1);
        EXPECT_EQ(s.Is_Utf8(), utf8 ? 1 : 0);
        ASSERT_EQ(s.byte_settings.size(), f.bytes.size());
        for (size_t i = 0; i < f.bytes.size(); ++i) EXPECT_EQ(s.byte_settings[i], f.bytes[i]) << "byte " << i;
        ASSERT_EQ(s.word_settings.size(), f.words.size());
        for (size_t i = 0; i < f.words.size(); ++i) EXPECT_EQ(s.word_settings[i], f.words[i]) << "word " << i;
        ASSERT_EQ(s.text_settings.size(), f.texts.size());
        for (size_t i = 0; i < f.texts.size(); ++i)
          if (i != Text_Scattered) {
            EXPECT_EQ(s.text_settings[i], f.texts[i]) << "text " << i;
          }
        EXPECT_EQ(s.text_settings[Text_Scattered], f.scattered);
      }
    }
  }
}

// These are the values that stay in force when a file does not supply an entry. Is_Utf8 gives -1
// until a load has settled it as 0 or 1.
TEST_F(GameSettingsTest, BuiltSettingsHoldTheDefaults) {
  Game_Settings s;
  EXPECT_EQ(s.Is_Utf8(), -1);
  EXPECT_EQ(s.byte_settings.size(), 35u);
  EXPECT_EQ(s.word_settings.size(), 22u);
  EXPECT_EQ(s.text_settings.size(), 13u);
  EXPECT_EQ(s.Byte(Byte_Chip_Size), 32);
  EXPECT_EQ(s.Byte(Byte_Frame_Rate), 60);
  EXPECT_EQ(s.Byte(Byte_Text_Spacing_1), 6);
  EXPECT_EQ(s.Byte(Byte_Key_F12), 1);
  EXPECT_EQ(s.Byte(31), 1);
  EXPECT_EQ(s.Byte(Byte_Walk_Order), 0);
  EXPECT_EQ(s.Word(13), 64);
  EXPECT_EQ(s.Word(14), 64);
  EXPECT_EQ(s.Word(Word_Data_Version), 10000);
  EXPECT_EQ(s.Word(Word_Screen_Width), 640);
  EXPECT_EQ(s.Text(Text_Title), Message_Text(u"新規ゲーム名"));
}

// Load writes over the entries the file has and leaves the rest alone. After 40 bytes and then 30,
// entry 29 comes from the second file, entry 30 is still the first file's, and the size stays 40.
TEST_F(GameSettingsTest, ListsGrowButNeverShrink) {
  Game_Settings s;
  Game_Dat_Fixture f = Distinct_Game_Dat();
  f.bytes.resize(40, 9);
  ASSERT_EQ(Load(f, s), 1);
  EXPECT_EQ(s.byte_settings.size(), 40u);
  EXPECT_EQ(s.Byte(39), 9);
  Game_Dat_Fixture shorter = Distinct_Game_Dat();
  shorter.bytes.resize(30);
  for (auto& b : shorter.bytes) b = 1;
  shorter.bytes[Byte_Chip_Size] = 16;
  shorter.words.resize(15);
  ASSERT_EQ(Load(shorter, s), 1);
  EXPECT_EQ(s.byte_settings.size(), 40u);
  EXPECT_EQ(s.Byte(29), 1);
  EXPECT_EQ(s.Byte(30), f.bytes[30]) << "kept from the last read";
  EXPECT_EQ(s.Word(Word_Data_Version), 9001) << "kept from the last read";
}

// Four adjustments made on loading: the data version for code page files, limits on a free screen
// size, a screen size derived from the chip size, and a minimum of 1 for words 3 and 14.
TEST_F(GameSettingsTest, VersionAndScreenSizeAdjustments) {
  struct Case {
    const char* name;
    bool utf8;
    int free_size, chip, width, height, version;
    int want_width, want_height, want_version;
  };
  // With free_size 0 the stored size is ignored and the screen is 20 by 15 chips: chip 16 gives
  // 320 x 240, and chip 100 gives 2000 x 1500 even though a free width would stop at 1920. A free
  // size is raised to at least 100 each way, so a height of -5 becomes 100. Version 10000 turns
  // into 229 only without UTF-8; 228 stays.
  const Case cases[] = {
      {"code page, new version becomes 229", false, 1, 16, 640, 480, 10000, 640, 480, 229},
      {"UTF-8 keeps 10000", true, 1, 16, 640, 480, 10000, 640, 480, 10000},
      {"code page, old version stays", false, 1, 16, 640, 480, 228, 640, 480, 228},
      {"too wide, too narrow", true, 1, 16, 2000, 50, 10000, 1920, 100, 10000},
      {"negative height", true, 1, 16, 50, -5, 10000, 100, 100, 10000},
      {"chip-sized screen", true, 0, 16, 2000, 2000, 10000, 320, 240, 10000},
      {"chip-sized screen is not clamped", true, 0, 100, 640, 480, 10000, 2000, 1500, 10000},
  };
  for (const auto& c : cases) {
    Game_Dat_Fixture f = Default_Game_Dat();
    f.header.utf8 = c.utf8;
    f.bytes[Byte_Free_Screen_Size] = int8_t(c.free_size);
    f.bytes[Byte_Chip_Size] = int8_t(c.chip);
    f.words[Word_Screen_Width] = int16_t(c.width);
    f.words[Word_Screen_Height] = int16_t(c.height);
    f.words[Word_Data_Version] = int16_t(c.version);
    // Zero and a negative number cover both ways of being below the minimum; each must come out as
    // 1.
    f.words[3] = 0;
    f.words[14] = -4;
    Game_Settings s;
    ASSERT_EQ(Load(f, s), 1) << c.name;
    EXPECT_EQ(s.Word(Word_Screen_Width), c.want_width) << c.name;
    EXPECT_EQ(s.Word(Word_Screen_Height), c.want_height) << c.name;
    EXPECT_EQ(s.Word(Word_Data_Version), c.want_version) << c.name;
    EXPECT_EQ(s.Word(3), 1) << c.name;
    EXPECT_EQ(s.Word(14), 1) << c.name;
  }
}

TEST_F(GameSettingsTest, CodePageAndLanguageRule) {
  struct Case {
    int code_page, language;
    int want_index, want_language;
  };
  // A code page below 1 is taken as 1 and leaves the language alone, so (-3, 0) gives 1 and 0. For
  // code pages 2 and 5, language 0 becomes 1.
  const Case cases[] = {{0, 1, 1, 1}, {-3, 0, 1, 0}, {1, 0, 1, 0}, {1, 5, 1, 5}, {2, 0, 2, 1}, {5, 0, 5, 1}};
  for (const auto& c : cases) {
    Game_Dat_Fixture f = Default_Game_Dat();
    f.bytes[Byte_Code_Page] = int8_t(c.code_page);
    f.bytes[Byte_Language] = int8_t(c.language);
    Game_Settings s;
    ASSERT_EQ(Load(f, s), 1);
    // The results are read from globals, not from s, because Load applies the two settings to the
    // whole process.
    EXPECT_EQ(Game_Code_Page_Index, c.want_index) << c.code_page << "," << c.language;
    EXPECT_EQ(Message_Language, c.want_language) << c.code_page << "," << c.language;
  }
}

// A return of 0 does not mean that the object is untouched. The width of 800 differs from the
// default 640, which shows that words from the refused file were already stored.
TEST_F(GameSettingsTest, WrongFormatByteKeepsWhatWasRead) {
  Game_Dat_Fixture f = Distinct_Game_Dat();
  f.format_byte = 0xC1;
  Game_Settings s;
  EXPECT_EQ(Load(f, s), 0);
  EXPECT_EQ(s.Byte(1), f.bytes[1]);
  EXPECT_EQ(s.Word(Word_Screen_Width), 800);
}

// A failed open is silent unless reporting is asked for. The newer-version notice follows the same
// flag but does not stop the load, which still returns 1.
TEST_F(GameSettingsTest, MissingFileAndVersionWarning) {
  Game_Settings s;
  EXPECT_EQ(s.Load((folder / "none.dat").string(), false), 0);
  EXPECT_TRUE(Message_Box_Recorded().empty());
  EXPECT_EQ(s.Load((folder / "none.dat").string(), true), 0);
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  EXPECT_EQ(Message_Box_Recorded()[0].buttons, Message_Box_Ok_Cancel);
  EXPECT_NE(Message_Box_Recorded()[0].text.find("none.dat"), std::string::npos);

  Message_Box_Clear_Recorded();
  Game_Dat_Fixture f = Default_Game_Dat();
  // 330 is above the player's 321, and the text must name both versions with the last two digits
  // as decimals, 3.30 and 3.21.
  f.words[Word_Editor_Version] = 330;
  EXPECT_EQ(Load(f, s, true), 1);
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  const std::string& text = Message_Box_Recorded()[0].text;
  EXPECT_NE(text.find("3.30"), std::string::npos) << text;
  EXPECT_NE(text.find("3.21"), std::string::npos) << text;
  Message_Box_Clear_Recorded();
  EXPECT_EQ(Load(f, s, false), 1);
  EXPECT_TRUE(Message_Box_Recorded().empty());
  // A game saved by the player's own version is no newer.
  f.words[Word_Editor_Version] = 321;
  EXPECT_EQ(Load(f, s, true), 1);
  EXPECT_TRUE(Message_Box_Recorded().empty());
}

// Damaged files of each kind: cut at every length, counts, lengths and
// offsets that point outside the file. Each is refused without a crash.
TEST_F(GameSettingsTest, DamagedFilesAreRefused) {
  Game_Dat_Fixture f = Distinct_Game_Dat();
  const std::string good = Game_Dat_Bytes(f);
  // Lengths run from 0 to six bytes short of the whole file. Adding 5 to n, instead of subtracting
  // it from the unsigned size, avoids wrapping round for a tiny file.
  for (size_t n = 0; n + 5 < good.size(); ++n) {
    ASSERT_TRUE(Write_Fixture_File(path, good.substr(0, n)));
    Game_Settings s;
    EXPECT_EQ(s.Load(path, false), 0) << "cut at " << n;
  }
  // Fields patched in the plain file: byte count, string count, first string
  // length, L, the two table offsets, A.
  const size_t byte_count_at = 10;
  // The offsets follow the fixture's list sizes, so they move with it. With 35 bytes, for example,
  // the string count is at 10 + 4 + 35 = 49 and the first string length at 53.
  const size_t string_count_at = byte_count_at + 4 + f.bytes.size();
  const size_t first_string_at = string_count_at + 4;
  size_t at = first_string_at;
  for (size_t i = 0; i < f.texts.size(); ++i) {
    // Only the low two bytes of each four-byte length are needed, because the fixture's texts are
    // far shorter than 65536 bytes. The step of 4 + len passes the length and the text.
    uint32_t len = uint8_t(good[at]) | (uint8_t(good[at + 1]) << 8);
    at += 4 + len;
  }
  const size_t format_at = at, length_at = at + 4, word_count_at = at + 8;
  // Past the word count and its two-byte words; 22 words put the tables 48 bytes after
  // word_count_at.
  const size_t tables_at = word_count_at + 4 + 2 * f.words.size();
  struct Patch {
    const char* name;
    size_t at;
    int32_t value;
  };
  const Patch patches[] = {
      {"negative byte count", byte_count_at, -1},
      {"huge byte count", byte_count_at, 0x7FFFFFFF},
      {"huge string count", string_count_at, 100000},
      {"negative string length", first_string_at, -2},
      {"string past the end", first_string_at, 1 << 20},
      {"negative L", length_at, -1},
      {"huge L", length_at, 0x40000000},
      {"huge word count", word_count_at, 1 << 24},
      {"table 1 outside", tables_at, 1 << 28},
      {"table 2 negative", tables_at + 4, -8},
      {"A outside", format_at, int32_t(good.size())},
      {"A negative", format_at, -1},
  };
  for (const auto& p : patches) {
    std::string bytes = good;
    // Stores the value low byte first. Going through uint32_t gives negative numbers their two's
    // complement bytes, so -2 becomes FE FF FF FF. Starting from a fresh copy of good keeps it to
    // one damaged field per load.
    for (int i = 0; i < 4; ++i) bytes[p.at + size_t(i)] = char(uint8_t(uint32_t(p.value) >> (8 * i)));
    ASSERT_TRUE(Write_Fixture_File(path, bytes));
    Game_Settings s;
    EXPECT_EQ(s.Load(path, false), 0) << p.name;
  }
}

} // namespace
