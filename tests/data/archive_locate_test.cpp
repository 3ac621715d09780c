// Locating the game at start: archive kinds, key files, the key choice and
// the messages that end the start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "catalog/message_catalog.h"
#include "data/archive_keys.h"
#include "data/file_layer.h"
#include "data/locate_game.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "platform/message_box.h"
#include "support/archive_writer.h"

namespace {

// The bytes are the characters alone, with no closing zero, so a fixture is exactly as long as its
// text.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// These values go into the writer's kind field and are not what Sniff_Archive_File returns: 0, 300
// and 314 are expected back as 10, 11 and 12, while 1000 comes back unchanged.
constexpr uint16_t Flags_Kind_10 = 0, Flags_Kind_11 = 300, Flags_Kind_12 = 314, Flags_Kind_Keyed = 1000;

// Gives each test a fresh folder under /tmp as the game folder. The file layer and the message
// recorder belong to the whole process, so both are reset around each test. The members are public
// because the lambdas in the case tables reach them through a Locate&, which protected access from
// a derived test class would not allow.
class Locate : public ::testing::Test {
public:
  // Absolute and ends in a slash, so paths are made by plain concatenation.
  std::string exe;
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/locate_test_XXXXXX";
    exe = std::string(mkdtemp(name)) + "/";
    // The layer is ended before the folder is set, so nothing from an earlier test carries over.
    // The loops further down restart it in the same order.
    File_Layer_Term();
    File_Set_Game_Folder(exe);
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
  }
  void TearDown() override {
    Message_Box_Record(false);
    // The layer is ended while the files it was set up on still exist; only then is the folder
    // removed.
    File_Layer_Term();
    std::system(("rm -rf '" + exe + "'").c_str());
  }
  // An archive holding `text` as Data/BasicData/Game.dat.
  void Archive(const std::string& path, uint16_t kind, const std::optional<std::string>& key,
               const std::string& text = "game dat", uint16_t version = 8) {
    Archive_Writer w;
    // The number is passed on unchecked, which lets cases write kinds the reader does not know,
    // such as 5, 7 and 77.
    w.options.kind = kind;
    w.options.key_string = key;
    w.options.version = version;
    // An archive in place of the BasicData folder holds Game.dat at its root.
    bool basic = path.size() >= 14 && path.compare(path.size() - 14, 14, "BasicData.marl") == 0;
    // BasicData.marl is 14 characters long. Data/BasicData.marl ends in it and gets Game.dat at
    // its root; Data.marl has only 9 characters, so the size test stops first and keeps
    // path.size() - 14 from wrapping round.
    w.Add_File(basic ? "Game.dat" : "BasicData/Game.dat", text, Archive_Coding::Lz);
    // A fatal assertion in a helper returns from the helper only; the calling test is marked as
    // failed but runs on.
    ASSERT_TRUE(w.Write(exe + path));
  }
  void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(Write_Bytes_File(exe + path, bytes));
  }
  // Reads through the file layer by the unpacked path, so one call serves a plain folder,
  // Data.marl and Data/BasicData.marl alike. A failed read gives a text that cannot equal the
  // expected content.
  std::string Read_Game_Dat() {
    std::vector<uint8_t> bytes;
    if (!File_Read_All(exe + "Data/BasicData/Game.dat", bytes)) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
  }
  // Fills the first remaining %s with each value in turn. There must be a %s for every value: find
  // would otherwise return npos and replace would throw.
  std::string Text(const char16_t* key, std::vector<std::string> values) {
    std::string text = Message_Text(key);
    for (auto& v : values) text.replace(text.find("%s"), 2, v);
    return text;
  }
};

TEST_F(Locate, Sniffs_Archive_Kinds) {
  Archive("k10.marl", Flags_Kind_10, std::nullopt);
  Archive("k11.marl", Flags_Kind_11, std::nullopt);
  Archive("k12.marl", Flags_Kind_12, std::nullopt);
  Archive("k1000.marl", Flags_Kind_Keyed, std::nullopt);
  Archive("k7.marl", 7, std::nullopt);
  // The kind field is a known one here and only the version differs from the default 8; the
  // expected result is 9 instead of 10, so the version takes part in the answer.
  Archive("v7.marl", Flags_Kind_10, std::nullopt, "x", 7);
  Put("text.marl",
      Bytes("a plain text file, long enough to hold a whole archive header of sixty-four bytes"));
  Put("short.marl", Bytes("DX\x08"));
  // Only Folder exists, without an extension. Sniffing Folder.marl is expected to give 0 for it,
  // and folder.marl shows that the match ignores case, as K11.MARL does for a file.
  mkdir((exe + "Folder").c_str(), 0755);
  struct Case {
    const char* name;
    int kind;
  } cases[] = {
      {"k10.marl", 10},   {"K11.MARL", 11},   {"k12.marl", 12},  {"k1000.marl", 1000},
      {"k7.marl", -3},    {"v7.marl", 9},     {"text.marl", -2}, {"short.marl", -2},
      {"Folder.marl", 0}, {"folder.marl", 0}, {"none.marl", -1},
  };
  for (auto& c : cases) EXPECT_EQ(Sniff_Archive_File(exe + c.name), c.kind) << c.name;
}

TEST_F(Locate, Key_Files_Beside_The_Executable_And_In_The_Data_Folder) {
  // The extension goes in as the caller's choice and may come back changed by the key file that
  // was found.
  std::string extension = ".marl";
  EXPECT_EQ(Find_Key_File(-1, exe, extension), "");
  // The first existing non-archive candidate is the key file: "Game" before "List".
  Put("List.marl", Key_File_Encode_First("list-key", -1));
  Put("Game.bin", Key_File_Encode_First("game-key", 2));
  Archive("Game.data", Flags_Kind_Keyed, std::nullopt); // an archive is never a key file
  EXPECT_EQ(Find_Key_File(-1, exe, extension), "game-key");
  EXPECT_EQ(extension, ".pak");
  // An invalid key file gives an empty key.
  Put("Game.marl", Key_File_Encode_First("bad", 0, 7, true));
  // The search before this one left .pak behind. Game.bin still holds a valid key, so the empty
  // result shows that the search stops at the invalid Game.marl and does not go on to the next
  // candidate.
  extension = ".marl";
  EXPECT_EQ(Find_Key_File(-1, exe, extension), "");
  // Mode 0: a key file without a key hands over to GameFile.data's second form.
  Put("Data/GameFile.data", Key_File_Encode_Dual("dual-key", 0));
  EXPECT_EQ(Find_Key_File(0, exe + "Data/", extension), "dual-key");
  EXPECT_EQ(Key_File_Access(exe + "Data/"), "dual-key");
  Put("Data2.marl", Key_File_Encode_Dual("dual-key", 0));
  Put("Data/List.res", Key_File_Encode_First("", 1));
  std::string e2 = ".marl";
  EXPECT_EQ(Find_Key_File(0, exe + "Data/", e2), "dual-key"); // List.res, then GameFile.data
  // List.res has an empty key but was written with 1 where Game.bin had 2; the extension ends as
  // .data here and as .pak there.
  EXPECT_EQ(e2, ".data");
}

// Each case must make Locate_Game fail with exactly one box, whose text is the catalog message
// filled with full paths.
TEST_F(Locate, Start_Up_Messages) {
  struct Case {
    const char* what;
    std::function<void(Locate&)> make;
    const char16_t* message;
    std::vector<std::string> values; // relative to the executable folder
  } cases[] = {
      {"no data folder and no archive",
       [](Locate&) {},
       u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s",
       {"Data/"}},
      {"an archive of an unknown kind",
       [](Locate& t) { t.Archive("Data.marl", 5, std::nullopt); },
       u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s",
       {"Data.marl"}},
      {"an archive of another version",
       [](Locate& t) { t.Archive("Data.marl", Flags_Kind_10, std::nullopt, "x", 6); },
       u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動"
       u"を中止しま"
       u"す。\r\n\r\n %s",
       {"Data.marl"}},
      {"a file without the magic",
       [](Locate& t) { t.Put("Data.marl", std::vector<uint8_t>(100, 'x')); },
       u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動"
       u"を中止しま"
       u"す。\r\n\r\n %s",
       {"Data.marl"}},
      {"two kinds in the data folder",
       [](Locate& t) {
         // Three archives show which pair is named: a and b agree, c differs, and the message
         // lists b and c, the two neighbours where the kind changes.
         t.Archive("Data/a.marl", Flags_Kind_11, std::nullopt);
         t.Archive("Data/b.marl", Flags_Kind_11, std::nullopt);
         t.Archive("Data/c.marl", Flags_Kind_12, std::nullopt);
       },
       u"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み"
       u"込むことは"
       u"できません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s",
       {"Data/b.marl", "Data/c.marl"}},
      {"an unknown kind in the data folder",
       [](Locate& t) { t.Archive("Data/a.marl", 77, std::nullopt); },
       u"以下の暗号化データは、現在の Game.exe "
       u"では\r\n動作させられない未知のバージョンのため読み込めません。\r\n起動を中"
       u"断します。\r\n\r\n %s",
       {"Data/a.marl"}},
      {"an old version in the data folder",
       [](Locate& t) { t.Archive("Data/a.marl", Flags_Kind_10, std::nullopt, "x", 5); },
       u"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断し"
       u"ます。\r\n\r\n "
       u"%s",
       {"Data/a.marl"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The star stands outside the quotes so that the shell expands it: the contents go, but the
    // folder that exe names stays.
    std::system(("rm -rf '" + exe + "'*").c_str());
    Message_Box_Clear_Recorded();
    c.make(*this);
    // Set anew for each case, since a key file can change the extension.
    std::string extension = ".marl";
    EXPECT_FALSE(Locate_Game(exe, "Data/", extension));
    ASSERT_EQ(Message_Box_Recorded().size(), 1u);
    std::vector<std::string> values;
    for (auto& v : c.values) values.push_back(exe + v);
    EXPECT_EQ(Message_Box_Recorded()[0].text, Text(c.message, values));
    EXPECT_EQ(Message_Box_Recorded()[0].caption, "Error!");
  }
}

// Each case must locate the game without a box and then read Game.dat back; the read shows that
// the chosen key really fits the archive.
TEST_F(Locate, Keys_By_Archive_Kind) {
  const Archive_Key_Settings& k = Archive_Keys();
  struct Case {
    const char* what;
    std::function<void(Locate&)> make;
    bool ok;
  } cases[] = {
      {"a plain data folder", [](Locate& t) { t.Put("Data/BasicData/Game.dat", Bytes("game dat")); }, true},
      {"kind 10 with its built-in key", [&](Locate& t) { t.Archive("Data.marl", Flags_Kind_10, k.kind_10); },
       true},
      {"kind 11 with its built-in key", [&](Locate& t) { t.Archive("Data.marl", Flags_Kind_11, k.kind_11); },
       true},
      {"kind 12 with its built-in key", [&](Locate& t) { t.Archive("Data.marl", Flags_Kind_12, k.kind_12); },
       true},
      {"kind 10 in the data folder with the data folder's key",
       [](Locate& t) {
         // This key is not the built-in one for kind 10, so the read succeeds only if the key from
         // Data/GameFile.data is used.
         t.Archive("Data/BasicData.marl", Flags_Kind_10, std::string("folder-key"));
         t.Put("Data/GameFile.data", Key_File_Encode_Dual("folder-key", 0));
       },
       true},
      {"kind 1000 with a key file beside the executable",
       [](Locate& t) {
         t.Archive("Data.marl", Flags_Kind_Keyed, std::string("exe-key"));
         t.Put("Game.marl", Key_File_Encode_First("exe-key", -1));
       },
       true},
      {"kind 1000 in the data folder with its key file there",
       [](Locate& t) {
         t.Archive("Data/BasicData.marl", Flags_Kind_Keyed, std::string("data-key"));
         t.Put("Data/BasicData2.assets", Key_File_Encode_First("data-key", 0));
       },
       true},
      {"a key file that chooses another extension",
       [](Locate& t) {
         // There is no Data.marl here. The search starts with .marl, so the archive is found only
         // if the 2 in GameFile.data switches the extension to .pak first.
         t.Archive("Data.pak", Flags_Kind_Keyed, std::string("pak-key"));
         t.Put("GameFile.data", Key_File_Encode_First("pak-key", 2));
       },
       true},
      {"stray non-archives listed first and last are skipped",
       [](Locate& t) {
         // With case ignored, aaa and zzz sort on either side of BasicData, so skipping is checked
         // both before and after the real archive.
         t.Put("Data/aaa.marl", Bytes("not an archive"));
         t.Archive("Data/BasicData.marl", Flags_Kind_11, Archive_Keys().kind_11);
         t.Put("Data/zzz.marl", Bytes("not an archive either"));
       },
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::system(("rm -rf '" + exe + "'*").c_str());
    // The previous case left a located game behind. Deleting its files is not enough, because on
    // Linux a file that is still open stays readable after its name is gone.
    File_Layer_Term();
    File_Set_Game_Folder(exe);
    Message_Box_Clear_Recorded();
    c.make(*this);
    std::string extension = ".marl";
    ASSERT_EQ(Locate_Game(exe, "Data/", extension), c.ok);
    EXPECT_TRUE(Message_Box_Recorded().empty());
    EXPECT_EQ(Read_Game_Dat(), "game dat");
  }
}

TEST_F(Locate, Kind_1000_Without_A_Key_Ends_The_Start_Up) {
  Archive("Data.marl", Flags_Kind_Keyed, std::string("some-key"));
  std::string extension = ".marl";
  EXPECT_FALSE(Locate_Game(exe, "Data/", extension));
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  EXPECT_EQ(Message_Box_Recorded()[0].caption, Message_Text(u"読み込みエラー"));
  // Only the file name is looked for, so the rest of the wording is free to change.
  EXPECT_NE(Message_Box_Recorded()[0].text.find("Data.marl"), std::string::npos);
}

} // namespace

// Writing a save makes the new file visible without closing the archives or
// forgetting the extension and key that locating the game chose.
TEST_F(Locate, Packed_Games_Stay_Readable_After_A_Save) {
  const Archive_Key_Settings& k = Archive_Keys();
  struct Case {
    const char* what;
    uint16_t kind;
    std::optional<std::string> key;
    const char* key_file; // beside the executable, for a keyed archive
  } cases[] = {
      {"kind 10 with its built-in key", Flags_Kind_10, k.kind_10, nullptr},
      {"kind 1000 with a key file", Flags_Kind_Keyed, std::string("exe-key"), "Game.marl"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::system(("rm -rf '" + exe + "'*").c_str());
    File_Layer_Term();
    File_Set_Game_Folder(exe);
    Archive_Writer w;
    w.options.kind = c.kind;
    w.options.key_string = c.key;
    w.Add_File("BasicData/Game.dat", "game dat", Archive_Coding::Lz);
    // Read only after the save, unlike Game.dat, so its content cannot come from anything kept
    // from an earlier read.
    w.Add_File("MapData/Map001.mps", "map one", Archive_Coding::Lz_Huffman);
    ASSERT_TRUE(w.Write(exe + "Data.marl"));
    // The key is dereferenced only in rows that name a key file, so such a row must also hold a
    // key.
    if (c.key_file) Put(c.key_file, Key_File_Encode_First(*c.key, -1));
    std::string extension = ".marl";
    ASSERT_TRUE(Locate_Game(exe, "Data/", extension));
    ASSERT_EQ(Read_Game_Dat(), "game dat");
    Save_Manager manager;
    // The test makes no Save folder beforehand; writing the save has to create it.
    ASSERT_TRUE(Write_Save_File(manager, false, exe + "Save/SaveData01.sav"));
    EXPECT_TRUE(File_Exists(exe + "Save/SaveData01.sav")) << "the new save is seen at once";
    EXPECT_EQ(Read_Game_Dat(), "game dat");
    std::vector<uint8_t> map;
    ASSERT_TRUE(File_Read_All(exe + "Data/MapData/Map001.mps", map));
    EXPECT_EQ(std::string(map.begin(), map.end()), "map one");
  }
}
