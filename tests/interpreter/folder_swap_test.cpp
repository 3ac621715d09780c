// Folders swapped for links while a command works: every command that
// renames, removes, lists or merges the game's files is run once for each
// moment at which the file layer reaches the folder, and the folder is
// replaced by a link out of the game at that moment. Nothing outside the
// game changes and no listing shows what lies there. Beside it, the game's
// own data folder, reached by a script's name with or without a link.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/file_layer.h"
#include "data/locate_game.h"
#include "data/save_manager.h"
#include "driver/game_main.h"
#include "game_folder_fixture.h"
#include "interpreter/event_interpreter.h"
#include "shell/zip_unpack.h"
#include "support/archive_writer.h"

namespace {

constexpr int32_t Name_Variable = 3000000;

// Bytes that no save reader takes: the start marker is missing.
const std::string Damaged_Save(40, '\0');

struct Folder_Swap_Test : Game_Folder_Test {
  void SetUp() override {
    Game_Folder_Test::SetUp();
    The_Variable_Store.String_Variables.assign(4, std::string());
  }
  void TearDown() override {
    File_Layer_Reach_Hook = nullptr;
    Game_Folder_Test::TearDown();
  }

  // The folder a case swaps ("Save" or "Data/_NetDownloadData") with the same
  // files in it and in the outside folder it is swapped for.
  void Plant(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove(game + "/" + folder, ignored);
    std::filesystem::remove_all(game + "/" + folder + ".real", ignored);
    std::filesystem::remove_all(game + "/" + folder, ignored);
    std::filesystem::remove_all(outside + "/swap", ignored);
    for (const std::string& place : {game + "/" + folder, outside + "/swap"}) {
      std::filesystem::create_directories(place + "/sub");
      Write(place + "/victim.sav", Damaged_Save);
      Write(place + "/victim.txt", "VICTIM");
      Write(place + "/sub/victim.txt", "VICTIM");
    }
    Write(outside + "/swap/outside_only.txt", "VICTIM");
    The_Save_Manager = Save_Manager();
  }

  // Locates the game as the start does, after the command line `line`: the
  // data folder is named and the file layer takes the game's archive
  // extension (".marl", or the one a key file chooses).
  void Start_Game(const std::string& line = "") {
    The_Game_Paths.data_folder = "Data/";
    Apply_Command_Line(Split_Command_Line(line));
    The_Game_Paths.data_folder_path = game + "/" + The_Game_Paths.data_folder;
    std::string extension = Archive_Extension;
    ASSERT_TRUE(Locate_Game(game + "/", The_Game_Paths.data_folder, extension));
  }

  // Replaces the folder by a link out of the game at the `moment`-th time
  // the file layer reaches a path in it (0: never); the number of reaches.
  int reaches = 0;
  void Swap_At(const std::string& folder, int moment) {
    reaches = 0;
    static Folder_Swap_Test* self;
    static std::string prefix;
    static int when;
    self = this;
    prefix = game + "/" + folder;
    when = moment;
    File_Layer_Reach_Hook = [](const std::string& path) {
      if (path != prefix && path.rfind(prefix + "/", 0) != 0) return;
      if (++self->reaches != when) return;
      std::rename(prefix.c_str(), (prefix + ".real").c_str());
      symlink((self->outside + "/swap").c_str(), prefix.c_str());
    };
  }
};

struct Swap_Case {
  const char* what;
  const char* folder;
  std::function<void(Folder_Swap_Test&)> run;
  std::function<bool(Folder_Swap_Test&)> leaked; // what the command gave back shows the outside
};

} // namespace

TEST_F(Folder_Swap_Test, A_Folder_Swapped_For_A_Link_Leads_No_Command_Out) {
  const Swap_Case cases[] = {
      {"load by name renames a damaged save aside (220)", "Save",
       [](Folder_Swap_Test& t) {
         The_Variable_Store.Set_String(Name_Variable, 0, "Save/victim.sav");
         t.Run_Command(220, {1, Name_Variable}, {});
       },
       nullptr},
      {"save value read renames a damaged save aside (221)", "Save",
       [](Folder_Swap_Test& t) {
         The_Variable_Store.Set_String(Name_Variable, 0, "Save/victim.sav");
         t.Run_Command(221, {3000002, Name_Variable, 3000003}, {});
       },
       nullptr},
      {"file delete (1000 kind 3)", "Save",
       [](Folder_Swap_Test& t) { t.Run_Command(1000, {3}, {"Save/victim.txt"}); }, nullptr},
      {"file delete in a folder below (1000 kind 3)", "Save",
       [](Folder_Swap_Test& t) { t.Run_Command(1000, {3}, {"Save/sub/victim.txt"}); }, nullptr},
      {"folder listing (122 code 7)", "Save",
       [](Folder_Swap_Test& t) {
         t.Run_Command(122, {3000001, 7 << 8, 0}, {"Save"});
       },
       [](Folder_Swap_Test&) {
         return The_Variable_Store.Get_String(3000001).find("outside_only") != std::string::npos;
       }},
      {"merge of downloaded files", "Data/_NetDownloadData",
       [](Folder_Swap_Test&) { Apply_Downloaded_Files(); }, nullptr},
  };
  int total = 0, escapes = 0;
  for (const Swap_Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The moments: every reach of the folder when nothing is swapped.
    Plant(c.folder);
    Swap_At(c.folder, 0);
    c.run(*this);
    const int moments = reaches;
    EXPECT_GT(moments, 0) << "the command reaches the folder";
    for (int moment = 1; moment <= moments; ++moment) {
      SCOPED_TRACE(moment);
      Plant(c.folder);
      const auto before = Outside_Snapshot();
      Swap_At(c.folder, moment);
      c.run(*this);
      File_Layer_Reach_Hook = nullptr;
      const bool escaped = Outside_Snapshot() != before || (c.leaked && c.leaked(*this));
      EXPECT_FALSE(escaped);
      ++total;
      escapes += escaped ? 1 : 0;
    }
  }
  std::printf("[ swaps    ] %d moments, %d escapes\n", total, escapes);
}

// The game's data folder is never renamed aside or removed by a script's
// name, whether the name says "Data/" or a link of another name leads there;
// a save in the save folder still is, and other files are still removed.
TEST_F(Folder_Swap_Test, Scripts_Rename_And_Remove_Nothing_Of_The_Data_Folder) {
  const std::string database = game + "/Data/BasicData/DataBase.dat";
  struct Case {
    const char* what;
    const char* link;    // a link "Save" made to this folder of the game ("" none)
    int32_t code;        // 220 load, 221 read, 1000 delete
    const char* name;    // the script's name
    std::string kept;    // a file that must stay as it was
    bool refused_report; // the data folder's report is given
  };
  Start_Game();
  const Case cases[] = {
      {"load by the database's own name", "", 220, "Data/BasicData/DataBase.dat", database, false},
      {"read by the database's own name", "", 221, "Data/BasicData/DataBase.dat", database, false},
      {"load through a link into the data folder", "Data/BasicData", 220, "Save/DataBase.dat", database,
       false},
      {"delete through a link into the data folder", "Data/BasicData", 1000, "Save/DataBase.dat", database,
       true},
      {"delete through a link to the data folder", "Data", 1000, "Save/BasicData/DataBase.dat", database,
       true},
      {"delete of the data folder's archive", "", 1000, "Data.marl", game + "/Data.marl", true},
      {"delete of the archive in another case", "", 1000, "data.MARL", game + "/Data.marl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    std::filesystem::remove(game + "/Save", ignored);
    std::filesystem::remove_all(game + "/Save", ignored);
    if (*c.link) {
      ASSERT_EQ(symlink((game + "/" + c.link).c_str(), (game + "/Save").c_str()), 0);
    }
    Write(database, Damaged_Save);
    Write(game + "/Data.marl", "ARCHIVE");
    for (const char* suffix : {".broken", ".anotherGame"})
      std::filesystem::remove(database + suffix, ignored);
    const std::string before = Read(c.kept);
    The_Save_Manager = Save_Manager();
    errors.reports.clear();
    The_Variable_Store.Set_String(Name_Variable, 0, c.name);
    if (c.code == 220) Run_Command(220, {1, Name_Variable}, {});
    if (c.code == 221) Run_Command(221, {3000002, Name_Variable, 3000003}, {});
    if (c.code == 1000) Run_Command(1000, {3}, {c.name});
    EXPECT_TRUE(Exists(c.kept));
    EXPECT_EQ(Read(c.kept), before);
    EXPECT_FALSE(Exists(database + ".broken"));
    if (c.refused_report) {
      EXPECT_EQ(errors.Count(
                    Message_Text(u"Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。")),
                1);
    }
  }

  // The sound paths: a damaged save of the save folder is renamed aside, and
  // a file of another folder is removed.
  std::error_code ignored;
  std::filesystem::remove(game + "/Save", ignored);
  std::filesystem::create_directories(game + "/Save");
  Write(game + "/Save/victim.sav", Damaged_Save);
  The_Variable_Store.Set_String(Name_Variable, 0, "Save/victim.sav");
  Run_Command(220, {1, Name_Variable}, {});
  EXPECT_TRUE(Exists(game + "/Save/victim.sav.broken"));
  EXPECT_FALSE(Exists(game + "/Save/victim.sav"));
  Write(game + "/Save/victim.sav", Damaged_Save);
  The_Save_Manager = Save_Manager();
  Run_Command(220, {1, Name_Variable}, {});
  EXPECT_TRUE(Exists(game + "/Save/victim.sav.brokenx")) << "one more x while the name is taken";
  Write(game + "/Save/note.txt", "x");
  Run_Command(1000, {3}, {"Save/note.txt"});
  EXPECT_FALSE(Exists(game + "/Save/note.txt"));
}

// In the game folder itself only the archive that stands for the data folder
// is kept from a delete by name: the data folder's name and the archive
// extension the game was located with, in any letter case. Other files whose
// names begin the same way are deleted as any other file.
TEST_F(Folder_Swap_Test, Only_The_Data_Folders_Own_Archive_Is_Kept_Beside_It) {
  struct Case {
    const char* command_line; // the start's
    bool pak_key_file;        // a key file beside the executable chooses ".pak"
    const char* name;         // a file of the game folder, deleted by its name
    bool kept;
  };
  const Case cases[] = {
      {"", false, "Data.marl", true},
      {"", false, "data.MARL", true},
      {"", false, "DATA.Marl", true},
      {"", false, "Data.sav", false},
      {"", false, "Data.txt", false},
      {"", false, "data.SAV", false},
      {"", false, "Data.marl.bak", false},
      {"", false, "Data.marlx", false},
      {"", false, "Data.", false},
      {"", false, "MyData.marl", false},
      {"-f MyData", false, "MyData.marl", true},
      {"-f MyData", false, "mydata.MARL", true},
      {"-f MyData", false, "MyData.sav", false},
      {"-f MyData", false, "Data.marl", false},
      {"", true, "Data.pak", true},
      {"", true, "DATA.PAK", true},
      {"", true, "Data.marl", false},
  };
  const std::string refused =
      Message_Text(u"Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。");
  std::filesystem::create_directories(game + "/MyData/BasicData");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command_line) + (c.pak_key_file ? " with a key file for .pak: " : ": ") +
                 c.name);
    std::error_code ignored;
    std::filesystem::remove(game + "/GameFile.data", ignored);
    if (c.pak_key_file) {
      ASSERT_TRUE(Write_Bytes_File(game + "/GameFile.data", Key_File_Encode_First("pak-key", 2)));
    }
    File_Layer_Term();
    File_Set_Game_Folder(game);
    Start_Game(c.command_line);
    Write(game + "/" + c.name, "FILE");
    errors.reports.clear();
    Run_Command(1000, {3}, {c.name});
    EXPECT_EQ(Exists(game + "/" + c.name), c.kept);
    EXPECT_EQ(errors.Count(refused), c.kept ? 1 : 0);
    std::filesystem::remove(game + "/" + c.name, ignored);
  }
}
