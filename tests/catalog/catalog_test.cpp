/*
 * Checks the message catalogue's table, its lookups and the rules that choose the language. The
 * table tests walk the rows directly and compare key, Japanese and English text, while the lookup
 * tests set the global Message_Language and then ask for texts by key. Language 0 shows Japanese,
 * 1 English, and 2 has no texts. Because language, code page index and environment are shared by
 * the whole process, small scope objects or explicit assignments put them back after a test. The
 * last test scans the player's source files and demands that the wide literals found there are
 * keys of the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/text_convert.h"

namespace {

// The printf conversions of a format: the conversion letter and the size of
// its argument ("d", "s", "d64", ...), in order. "%%" is text, not a conversion;
// a '%' that starts no conversion ("[%]") is recorded as the character after it.
std::vector<std::string> Conversions(const std::string& format, bool* space_flag_on_s = nullptr) {
  // Follows the printf order: flags, width, precision, size, letter. For "%-5.2lld" the scan
  // passes "-", "5" and ".2", turns "ll" into "64" and records "d64". "%I64d" gives the same
  // result, so the two spellings compare as equal.
  std::vector<std::string> out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t j = i + 1;
    if (j < format.size() && format[j] == '%') {
      i = j;
      continue;
    }
    bool space = false;
    while (j < format.size() && strchr("-+ #0", format[j])) space |= format[j++] == ' ';
    while (j < format.size() && isdigit((unsigned char)format[j])) ++j;
    // j moves past a character only after a bounds check or a match, so it stays at or below
    // format.size(). The compare calls below rely on that, since std::string::compare throws for a
    // start beyond the end.
    if (j < format.size() && format[j] == '.') {
      ++j;
      while (j < format.size() && isdigit((unsigned char)format[j])) ++j;
    }
    std::string size;
    if (format.compare(j, 3, "I64") == 0)
      size = "64", j += 3;
    else if (format.compare(j, 2, "ll") == 0)
      size = "64", j += 2;
    else if (j < format.size() && format[j] == 'l')
      size = sizeof(long) == 8 ? "64" : "", j += 1;
    // A text that ends inside a conversion, such as "100%", records nothing for that last "%".
    if (j >= format.size()) break;
    char c = format[j];
    // "%i" and "%d" print alike, so a translation may use either one.
    if (c == 'i') c = 'd';
    if (c == 's' && space && space_flag_on_s) *space_flag_on_s = true;
    out.push_back(std::string(1, c) + size);
    // Leaves i on the conversion letter, and the loop's ++i then steps past it.
    i = j;
  }
  return out;
}

// The member initializer saves the language when the object is declared, and the destructor
// restores it on every way out of the test, including the early return of a failed ASSERT. Declare
// it before the first assignment to Message_Language.
struct Language_Scope {
  int saved = Message_Language;
  ~Language_Scope() { Message_Language = saved; }
};

} // namespace

TEST(Message_Table, Every_Row_Has_Text_And_The_Conversions_Of_Its_Key) {
  int count = 0;
  const Message_Row* rows = Message_Table(&count);
  // Row numbers run from 1 without gaps, so adding or removing a row means changing this count,
  // and perhaps the number of distinct keys checked at the end.
  ASSERT_EQ(count, 762);
  std::set<std::u16string> keys;
  for (int i = 0; i < count; ++i) {
    const Message_Row& row = rows[i];
    EXPECT_EQ(row.row, i + 1);
    keys.insert(row.key);
    std::string key = U16_To_Utf8(row.key), english = U16_To_Utf8(row.english);
    // A null japanese field means that the key itself is the Japanese text.
    std::string shown_japanese = row.japanese ? U16_To_Utf8(row.japanese) : key;
    EXPECT_FALSE(key.empty()) << row.row;
    EXPECT_FALSE(english.empty()) << row.row;
    bool space_s = false;
    std::vector<std::string> want = Conversions(shown_japanese), got = Conversions(english, &space_s);
    // A space flag on "%s" is undefined in C, and it easily slips in through prose: "100% sure"
    // parses as the conversion "% s".
    EXPECT_FALSE(space_s) << row.row << " " << english;
    EXPECT_EQ(Conversions(key), want) << row.row << ": the shown Japanese text keeps the key's conversions";
    EXPECT_EQ(got, want) << row.row << " " << key << " / " << english;
    // "I64" is a size prefix of Microsoft's printf that others do not read as 64 bits. A key may
    // contain it, but then the row needs its own Japanese text, because the fallback to the key
    // would fail here.
    EXPECT_EQ(shown_japanese.find("%I64"), std::string::npos) << row.row;
    EXPECT_EQ(english.find("%I64"), std::string::npos) << row.row;
    // The player here is not the Windows executable.
    EXPECT_EQ(shown_japanese.find("Game.exe"), std::string::npos) << row.row;
    EXPECT_EQ(english.find("Game.exe"), std::string::npos) << row.row;
  }
  // 762 rows with 741 distinct keys leave 21 rows that repeat an earlier key.
  EXPECT_EQ(keys.size(), 741u);
}

TEST(Message_Text, Japanese_Gives_Each_Key_Itself_And_English_Its_Text) {
  Language_Scope scope;
  int count = 0;
  const Message_Row* rows = Message_Table(&count);
  Message_Language = 0;
  // Rows that repeat a key must also agree on the Japanese text: a lookup by key has one answer,
  // and it is compared with every such row.
  for (int i = 0; i < count; ++i) {
    std::string shown = U16_To_Utf8(rows[i].japanese ? rows[i].japanese : rows[i].key);
    EXPECT_EQ(Message_Text(rows[i].key), shown) << rows[i].row;
  }
  EXPECT_STREQ(Message_Text(u"エラー"), "エラー");
  EXPECT_STREQ(Message_Text(u"not a key"), "<ERROR STRING>");
  Message_Language = 1;
  EXPECT_STREQ(Message_Text(u"not a key"), "<ERROR STRING>");
  // Wrapped in a string because comparing two char16_t pointers would compare addresses, not text.
  EXPECT_EQ(std::u16string(Message_Text_Wide(u"not a key")), u"<ERROR STRING>");

  struct Case {
    const char16_t* key;
    const char* english;
  };
  // Keys match exactly, trailing spaces included: "■ " gives "/" while "■" gives "@".
  const Case cases[] = {
      {u"エラー", "Error"},
      {u"ファイル読み込みエラー", "File read error"},
      {u"左Shift", "Left Shift"},
      {u"←", "←"},
      {u"↑", "↑"},
      {u"→", "→"},
      {u"↓", "↓"},
      {u"□ ", "|"},
      {u"■ ", "/"},
      {u"★", "*"},
      {u"■", "@"},
      {u"Meiryo", "MS Gothic"},
      {u"処理地点:【", "Process mark:["},
      {u"ERROR -1番目以下のデータを読みに行っています", "ERROR: Reading data number -1 or below"},
      {u"音声ファイル読み込みエラー  BGSにMIDIが設定されています", "Sound file read error  MIDI set for BGS"},
      {u"【テストプレイ専用エラー】", "[Test-play-only error]"},
      {u"エラー：\\cの「]」が見つかりません", "ERROR: Cannot find ] of \\c"},
      {u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更",
       "<TITLE><TITLE_PLUS>   <SOFT>   F4:Change Display / F8:Change Info"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Message_Text(c.key), c.english) << c.english;

  // The compiler joins these pieces into one key, even where a break splits a conversion ("%" then
  // "d"). A changed character anywhere in it would make the lookup miss and the search below fail.
  std::string ini = Message_Text(
      u"[DEFAULT]\r\nStart=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ "
      u"2:BGMのみ "
      u"3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%"
      u"d\nOld_"
      u"DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n");
  EXPECT_NE(ini.find("SEandBGM=%d  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\n"), std::string::npos);
}

TEST(Message_Table, English_Rows_Read_As_Their_Keys_Mean) {
  int count = 0;
  const Message_Row* rows = Message_Table(&count);
  // Takes the row number counted from 1, so row 129 reads rows[128]. A number outside the table
  // gives an empty text, which shows up as a failed comparison instead of a read past the end.
  auto english = [&](int row) { return row >= 1 && row <= count ? U16_To_Utf8(rows[row - 1].english) : ""; };
  struct Case {
    int row;
    const char* english;
  };
  const Case cases[] = {
      {129, "Chip number it tried to convert [%d]"},
      {130, "Failed to convert the chip number. Please contact the developer."},
      {220, "line "},
      {222, "■■■■  %d / %d ■■■■"},
      {223, "Ev%d CommonEv%d line %d"},
      {233, "[Note] In test play, Shift+F11 switches to full screen (outside test play, F11 alone does)."},
      {234, "- Map files"},
      {235, "- Tile set settings"},
      {236, "- User database and system database"},
      {237, "- Common events"},
      {269, "Error: no storage is set aside for the following variable; increase the size of spare variables "
            "%d to "
            "%d."},
      {422, "[ERROR] Picture %d is split into 10,000 or more parts!  > W%d H%d"},
      {452, "X NoData"},
      {453, "X LoopError"},
      {455, "None"},
      {126, "Write error"},
      {450, "Write error"},
      {128, "Read error"},
      {458, "Read error"},
      {437, "Sound file read error"},
  };
  for (const Case& c : cases) EXPECT_EQ(english(c.row), c.english) << c.row;
  // "■" is kept wherever a text starts with it (the Latin faces draw it);
  // only the lone symbols change: the status overlay's marker to "@", the
  // list marker "■ " to "/".
  EXPECT_EQ(english(246), "@");
  EXPECT_EQ(english(39), "/");
  for (int i = 0; i < count; ++i) {
    std::string key = U16_To_Utf8(rows[i].key), text = U16_To_Utf8(rows[i].english);
    // rfind with position 0 can match only at the start, so this asks whether the key begins with
    // "■". The two lone markers are passed over because their English texts are "@" and "/".
    if (key.rfind("■", 0) != 0 || key == "■" || key == "■ ") continue;
    EXPECT_EQ(text.rfind("■", 0), 0u) << rows[i].row << " " << text;
    EXPECT_EQ(text.find('@'), std::string::npos) << rows[i].row << " " << text;
  }
  // The read and write error rows share one capitalisation.
  for (int i = 0; i < count; ++i) {
    std::string text = U16_To_Utf8(rows[i].english);
    // The search is case-sensitive: "Read error" passes, "Read Error" fails.
    for (const char* wrong : {"Read Error", "Write Error", "Reading Error", "Writing Error"})
      EXPECT_EQ(text.find(wrong), std::string::npos) << rows[i].row << " " << text;
  }
}

TEST(Message_Text, Status_Line_Formats_64_Bit_Times_In_Both_Languages) {
  Language_Scope scope;
  const char16_t* key = u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s";
  for (int language : {0, 1}) {
    Message_Language = language;
    char line[512];
    // The arguments follow the eleven conversions of the key in order, and the second and third
    // must be 64 bits wide. If a text declared another size there, the call would be undefined and
    // later values could land in the wrong place.
    snprintf(line, sizeof line, Message_Text(key), 60, int64_t(16), int64_t(6), "x", 60, 1, 2, 3, 4, 5, "y");
    std::string text = line;
    EXPECT_NE(text.find("60=16.6ms<x>"), std::string::npos) << text;
  }
}

// A returned pointer refers to one of thirty slots that successful lookups fill in turn, so a
// caller must copy a text it wants to keep beyond 29 further hits.
TEST(Message_Text, Ring_Of_Thirty_Is_Not_Advanced_By_Misses) {
  Language_Scope scope;
  Message_Language = 1;
  const char* first = Message_Text(u"エラー");
  std::string first_text = first;
  // Each turn makes one miss and one hit. If misses took a slot too, the ring would wrap after 15
  // turns and the first text would be gone.
  for (int i = 0; i < 29; ++i) {
    Message_Text(u"missing key");
    Message_Text(u"左Shift");
  }
  EXPECT_EQ(std::string(first), first_text); // 29 later hits: still there
  Message_Text(u"左Shift");                  // the thirtieth reuses its slot
  EXPECT_STREQ(first, "Left Shift");
}

// Unlike the narrow lookup, a wide result may be held on to: it keeps the text of the language it
// was fetched in, even after the table has been rebuilt for another.
TEST(Message_Text, Wide_Pointer_Lives_Through_Changes_Of_Language) {
  Language_Scope scope;
  Message_Language = 1;
  const char16_t* text = Message_Text_Wide(u"エラー");
  // A start flips the language from Game.dat's to the system's and back.
  for (int language : {0, 2, 1, 0, 1}) {
    Message_Language = language;
    // Assigning Message_Language does not rebuild anything by itself; the lookups after each
    // change make the catalogue take up the new language.
    Message_Text_Wide(u"左Shift");
    Message_Text(u"左Shift");
  }
  EXPECT_EQ(std::u16string(text), u"Error");
  Message_Language = 0;
  EXPECT_EQ(std::u16string(Message_Text_Wide(u"エラー")), u"エラー");
  EXPECT_EQ(std::u16string(text), u"Error");
  Message_Language = 2;
  EXPECT_STREQ(Message_Text(u"エラー"), "<ERROR STRING>");
}

TEST(Message_Text, Another_Thread_Never_Rebuilds_The_Table) {
  Language_Scope scope;
  Message_Language = 1;
  EXPECT_STREQ(Message_Text(u"エラー"), "Error");
  // No lookup follows on this thread before the worker runs, so the table is still the English one
  // when the worker reads it.
  Message_Language = 0;
  std::string seen;
  std::thread worker([&] { seen = Message_Text(u"エラー"); });
  // The join must come before seen is read, as the worker writes it by reference.
  worker.join();
  EXPECT_EQ(seen, "Error"); // the table as the game thread last built it
  EXPECT_STREQ(Message_Text(u"エラー"), "エラー");
}

namespace {

// Clears the three locale variables so that LANG, as set by a test case, decides alone; LC_ALL and
// LC_MESSAGES would otherwise take precedence over it.
struct Env_Scope {
  std::vector<std::pair<std::string, std::string>> saved;
  Env_Scope() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = getenv(name);
      // The value is copied because changing the environment can invalidate getenv's pointer.
      // "\x01" marks a variable that was not set, which keeps it apart from one set to an empty
      // text.
      saved.push_back({name, v ? v : std::string("\x01")});
      unsetenv(name);
    }
  }
  ~Env_Scope() {
    for (auto& [name, value] : saved)
      if (value == "\x01")
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
  }
};

} // namespace

TEST(Message_Language, Rule_Over_System_Language_Game_Dat_And_Reset) {
  Language_Scope scope;
  Env_Scope env;
  // Loading Game.dat's bytes also changes this global, which Language_Scope does not cover.
  int saved_index = Game_Code_Page_Index;
  struct Case {
    const char* lang; // LANG, or null for none
    int code_page_byte, language_byte;
    int at_start_up, after_game_dat, after_reset, code_page_index;
  };
  // With "de_DE.UTF-8" and bytes 1 and 0, start-up gives 1, Game.dat turns it to 0, and the reset
  // returns it to 1. With no LANG the reset leaves Game.dat's 0. A code page byte of 2, 4 or 5
  // gives language 1 although the language byte is 0, and byte 0 yields index 1.
  const Case cases[] = {
      {"ja_JP.UTF-8", 0, 0, 0, 0, 0, 1}, {"ja_JP.UTF-8", 1, 0, 0, 0, 0, 1}, {"ja_JP.UTF-8", 1, 1, 0, 1, 1, 1},
      {"ja_JP.UTF-8", 1, 2, 0, 2, 2, 1}, {"ja_JP.UTF-8", 2, 0, 0, 1, 1, 2}, {"ja_JP.UTF-8", 5, 0, 0, 1, 1, 5},
      {"de_DE.UTF-8", 1, 0, 1, 0, 1, 1}, {"en_US.UTF-8", 0, 0, 1, 0, 1, 1}, {nullptr, 1, 0, 1, 0, 0, 1},
      {nullptr, 4, 0, 1, 1, 1, 4},
  };
  for (const Case& c : cases) {
    if (c.lang)
      setenv("LANG", c.lang, 1);
    else
      unsetenv("LANG");
    Message_Language_At_Start_Up();
    EXPECT_EQ(Message_Language, c.at_start_up) << (c.lang ? c.lang : "none");
    Message_Language_From_Game_Dat(c.code_page_byte, c.language_byte);
    EXPECT_EQ(Message_Language, c.after_game_dat) << c.code_page_byte << "/" << c.language_byte;
    EXPECT_EQ(Game_Code_Page_Index, c.code_page_index);
    Message_Language_Read_System_Name();
    Message_Language_From_Game_Dat(c.code_page_byte, c.language_byte); // the reset block reads Game.dat again
    Message_Language_At_Reset();
    EXPECT_EQ(Message_Language, c.after_reset) << (c.lang ? c.lang : "none") << " " << c.language_byte;
  }
  // A language byte outside 0..1 gives a language without texts.
  Message_Language_From_Game_Dat(1, 2);
  EXPECT_STREQ(Message_Text(u"エラー"), "<ERROR STRING>");
  // The system name is a global as well, so it is emptied to keep the last case from reaching
  // later tests.
  System_Language_Name.clear();
  Game_Code_Page_Index = saved_index;
}

TEST(Message_Language, System_Value_And_Saved_Choice) {
  Language_Scope scope;
  Message_Language_From_Game_Dat(1, 0);
  int saved_choice = -1;
  struct Case {
    int value, language, choice;
  };
  // The language is held to 0..1, so 5 becomes 1 and -7 becomes 0. The saved choice follows it
  // except for -1, which is stored unchanged: -7 and -1 both give language 0 but save 0 and -1.
  const Case cases[] = {{5, 1, 1}, {-7, 0, 0}, {1, 1, 1}, {-1, 0, -1}, {0, 0, 0}};
  for (const Case& c : cases) {
    Message_Language_Set_System_Value(c.value, saved_choice);
    EXPECT_EQ(Message_Language, c.language) << c.value;
    EXPECT_EQ(saved_choice, c.choice) << c.value;
  }
  Message_Language = 1;
  Message_Language_Apply_Saved_Choice(0);
  EXPECT_EQ(Message_Language, 0);
  Message_Language_Apply_Saved_Choice(-1);
  EXPECT_EQ(Message_Language, 0);
  // A stored choice above the range is brought down to 1.
  Message_Language_Apply_Saved_Choice(3);
  EXPECT_EQ(Message_Language, 1);
  Game_Code_Page_Index = 1;
}

namespace {

// The text of a u"..." literal starting at `at` (after its opening quote),
// with its escapes resolved; `at` is left after the closing quote.
std::u16string Read_Literal(const std::string& source, size_t& at) {
  // Works on UTF-8 bytes and converts once at the end, as a character may span several bytes. None
  // of those bytes can be mistaken for a quote or a backslash.
  std::string bytes;
  while (at < source.size() && source[at] != '"') {
    char c = source[at++];
    if (c == '\\' && at < source.size()) {
      char e = source[at++];
      c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == '0' ? '\0' : e;
    }
    bytes += c;
  }
  ++at;
  return Utf8_To_U16(bytes);
}

// Every wide literal of the player's sources outside the catalogue, with
// adjacent literals joined as the compiler joins them, and where it stands.
std::vector<std::pair<std::u16string, std::string>> Wide_Literals_Of_Sources() {
  std::vector<std::pair<std::u16string, std::string>> out;
  std::filesystem::path src = std::filesystem::path(TEST_SOURCE_DIR) / ".." / ".." / "src";
  for (auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    // The catalogue's own literals include the translations, which are not keys.
    if (entry.path().parent_path().filename() == "catalog") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (size_t at = 0; (at = source.find("u\"", at)) != std::string::npos;) {
      // Skips a u that ends a longer word, as in "menu", where the quote after it closes a
      // literal. The scan knows nothing of comments, so a wide literal quoted in one counts too.
      bool starts_literal = at == 0 || !(isalnum((unsigned char)source[at - 1]) || source[at - 1] == '_');
      if (!starts_literal) {
        at += 2;
        continue;
      }
      // Counted before at moves on, so the reported line is where the first piece of a joined
      // literal starts.
      size_t line = size_t(std::count(source.begin(), source.begin() + long(at), '\n')) + 1;
      std::u16string text;
      for (;;) {
        at += 2;
        text += Read_Literal(source, at);
        // Only white space may stand between pieces: u"a" and u"b" on the next line become "ab".
        // Otherwise at stays behind the closing quote, and the outer search goes on from there.
        size_t next = source.find_first_not_of(" \t\r\n", at);
        if (next == std::string::npos || source.compare(next, 2, "u\"") != 0) break;
        at = next;
      }
      out.push_back({text, entry.path().filename().string() + ":" + std::to_string(line)});
    }
  }
  return out;
}

} // namespace

TEST(Message_Table, Every_Key_The_Player_Looks_Up_Is_In_The_Table) {
  // Keys are the player's wide literals: the calls name them, and the keys
  // chosen at run time (pad buttons, info levels, anchors, notices) are kept
  // in tables and functions of such literals.
  int count = 0;
  const Message_Row* rows = Message_Table(&count);
  std::set<std::u16string> keys;
  for (int i = 0; i < count; ++i) keys.insert(rows[i].key);
  auto literals = Wide_Literals_Of_Sources();
  // Without this, a scan that found next to nothing would let the loop below pass unnoticed.
  EXPECT_GT(literals.size(), 100u);
  // A new wide literal outside the catalog folder therefore needs a row in the table, even if it
  // is not meant for lookup.
  for (auto& [text, where] : literals) EXPECT_TRUE(keys.count(text)) << where << ": " << U16_To_Utf8(text);
}
