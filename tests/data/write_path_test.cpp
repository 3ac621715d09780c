// The one write path: whole writes through a unique temporary file, appends
// that never follow a link, the new file seen at once by the file layer, and
// every writer of the player kept inside the game folder by planted links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "data/database.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"
#include "support/archive_writer.h"
#include "support/file_faults.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool Is_Link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A game folder (the working folder while the test runs) and, beside it, a
// folder of the user's own files that nothing may change.
class Write_Path : public ::testing::Test {
protected:
  std::string root, game, outside, old_cwd, old_exe;
  void SetUp() override {
    char name[] = "/tmp/write_path_test_XXXXXX";
    root = mkdtemp(name);
    game = root + "/game/";
    outside = root + "/outside/";
    fs::create_directories(game + "Save");
    fs::create_directories(outside);
    char buffer[4096];
    old_cwd = getcwd(buffer, sizeof buffer);
    ASSERT_EQ(chdir(game.c_str()), 0);
    old_exe = The_Game_Paths.exe_folder;
    The_Game_Paths.exe_folder = game;
    File_Layer_Term();
    File_Set_Game_Folder(game);
    Message_Box_Record(true);
  }
  void TearDown() override {
    Message_Box_Record(false);
    Log_Set_Output(0);
    The_Game_Paths.exe_folder = old_exe;
    File_Layer_Term();
    if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE();
    fs::remove_all(root);
  }
};

} // namespace

TEST_F(Write_Path, Writes_Whole_Replaces_And_Leaves_No_Temporary_File) {
  ASSERT_TRUE(File_Write_Whole("a.txt", std::string("first")));
  EXPECT_EQ(Read(game + "a.txt"), "first");
  ASSERT_TRUE(File_Write_Whole(game + "A.TXT", std::string("second"))); // found in any case
  EXPECT_EQ(Read(game + "a.txt"), "second");
  EXPECT_FALSE(fs::exists(game + "A.TXT"));
  ASSERT_TRUE(File_Write_Whole("empty.txt", std::string()));
  EXPECT_TRUE(fs::exists(game + "empty.txt"));
  EXPECT_EQ(fs::file_size(game + "empty.txt"), 0u);
  EXPECT_FALSE(File_Write_Whole("no/such/folder/x.txt", std::string("x"))) << "folders are not made";
  fs::create_directories(game + "folder");
  EXPECT_FALSE(File_Write_Whole("folder", std::string("x"))) << "a folder is not replaced";
  EXPECT_EQ(File_Remove_Stale_Temporaries(game), 0);

  // A write that fails halfway keeps the old file and removes its temporary.
  {
    File_Size_Limit limit(4);
    EXPECT_FALSE(File_Write_Whole("a.txt", std::string("a longer text")));
  }
  EXPECT_EQ(Read(game + "a.txt"), "second");
  EXPECT_EQ(File_Remove_Stale_Temporaries(game), 0);
  // A producer that gives up also keeps the old file.
  EXPECT_FALSE(File_Write_Streamed("a.txt", [](const File_Write_Sink& sink) {
    sink("partial", 7);
    return false;
  }));
  EXPECT_EQ(Read(game + "a.txt"), "second");
}

namespace {

// Says yes to the first `Pieces_Allowed` questions.
int Pieces_Asked = 0, Pieces_Allowed = 0;
bool Allowed_Pieces() { return ++Pieces_Asked <= Pieces_Allowed; }

} // namespace

// A write in pieces of 1 MiB asks before each piece: told to stop after two
// of four, it leaves the old file and no temporary file; told nothing, it
// writes the whole text.
TEST_F(Write_Path, A_Write_In_Pieces_Stops_When_Told_And_Keeps_The_Old_File) {
  ASSERT_TRUE(File_Write_Whole("a.txt", std::string("old")));
  std::string text(3 << 20, 'x');
  text += "tail";
  Pieces_Asked = 0, Pieces_Allowed = 3; // the question before the write, then two pieces
  EXPECT_FALSE(File_Write_Whole("a.txt", text, &Allowed_Pieces));
  EXPECT_EQ(Pieces_Asked, 4);
  EXPECT_EQ(Read(game + "a.txt"), "old");
  EXPECT_EQ(File_Remove_Stale_Temporaries(game), 0);
  Pieces_Asked = 0, Pieces_Allowed = 100;
  EXPECT_TRUE(File_Write_Whole("a.txt", text, &Allowed_Pieces));
  EXPECT_EQ(Pieces_Asked, 5);
  EXPECT_TRUE(Read(game + "a.txt") == text);
}

// A copy is asked whether it goes on at each MiB: stopped, the target stays
// as it was and no temporary file is left; let go on, it copies the whole.
TEST_F(Write_Path, A_Copy_In_Pieces_Stops_When_Told_And_Keeps_The_Old_Target) {
  std::string text(3 << 20, 'x');
  text += "tail";
  ASSERT_TRUE(File_Write_Whole("from.txt", text));
  ASSERT_TRUE(File_Write_Whole("to.txt", std::string("old")));
  Pieces_Asked = 0, Pieces_Allowed = 1;
  EXPECT_EQ(File_Copy("from.txt", "to.txt", true, &Allowed_Pieces), File_Copy_Failed);
  EXPECT_EQ(Pieces_Asked, 2);
  EXPECT_EQ(Read(game + "to.txt"), "old");
  EXPECT_EQ(File_Remove_Stale_Temporaries(game), 0);
  Pieces_Asked = 0, Pieces_Allowed = 100;
  EXPECT_EQ(File_Copy("from.txt", "to.txt", true, &Allowed_Pieces), File_Copy_Done);
  EXPECT_EQ(Pieces_Asked, 3);
  EXPECT_TRUE(Read(game + "to.txt") == text);
}

TEST_F(Write_Path, The_New_File_Is_Seen_At_Once_And_The_Archives_Stay_Open) {
  Archive_Writer w;
  w.options.key_string = "packed";
  w.Add_File("BasicData/Game.dat", "game dat", Archive_Coding::Lz);
  ASSERT_TRUE(w.Write(game + "Data.marl"));
  Archive_Set_Extension("marl");
  Archive_Set_Key_String("packed");
  File_Handle open = File_Open("Data/BasicData/Game.dat");
  ASSERT_NE(open, 0);
  EXPECT_FALSE(File_Exists("Save/SaveData01.sav")); // the listing of Save/ is now cached
  ASSERT_TRUE(File_Write_Whole("Save/SaveData01.sav", std::string("save")));
  EXPECT_TRUE(File_Exists("save/savedata01.SAV"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(File_Read_All("Save/SaveData01.sav", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "save");
  // The open file, the archive, its extension and its key are as they were.
  char buffer[8] = {};
  EXPECT_EQ(File_Read(buffer, 8, open), 8);
  EXPECT_EQ(std::string(buffer, 8), "game dat");
  File_Close(open);
  ASSERT_TRUE(File_Read_All("Data/BasicData/Game.dat", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "game dat");
}

TEST_F(Write_Path, Stale_Temporaries_Of_Our_Own_Pattern_Are_Removed) {
  const std::string mark = File_Temporary_Mark;
  Write(game + "Game.ini" + mark + "0123456789abcdef", "stale");
  Write(game + "Save/SaveData01.sav" + mark + "fedcba9876543210", "stale");
  symlink((outside + "victim.txt").c_str(), (game + "x" + mark + "00000000000000aa").c_str());
  Write(outside + "victim.txt", "mine");
  // Not of the pattern: kept.
  Write(game + "notes" + mark + "short", "keep");
  Write(game + "Game.ini.tmp", "keep");
  EXPECT_EQ(File_Remove_Stale_Temporaries(game), 2);
  EXPECT_EQ(File_Remove_Stale_Temporaries(game + "Save"), 1);
  EXPECT_EQ(Read(outside + "victim.txt"), "mine") << "a link is removed, never followed";
  EXPECT_TRUE(fs::exists(game + "notes" + mark + "short"));
  EXPECT_TRUE(fs::exists(game + "Game.ini.tmp"));
}

// Each writer of the player, with links planted at its target, at the
// temporary names writers used to take and at the log names: nothing outside
// the game folder changes.
TEST_F(Write_Path, Planted_Links_Redirect_No_Writer) {
  Log_Set_Output(1);
  Write(game + "source.txt", "copied text");
  struct Case {
    const char* what;
    const char* target; // in the game folder
    bool append;        // an append refuses a linked target; a whole write replaces the link
    std::function<bool()> write;
  } cases[] = {
      {"Game.ini", "Game.ini", false, [] { return Write_Config_File(0, 0); }},
      {"a text file", "DebugLog.txt", false, [] { return Write_Text_File("debug text", "DebugLog.txt"); }},
      {"a CSV export", "Export.csv", false, [] { return Database().Export_Csv("Export.csv", 0, 0, 1); }},
      {"a file copy", "Copy.txt", false,
       [] { return File_Copy("source.txt", "Copy.txt", true) == File_Copy_Done; }},
      {"a whole write", "Save/SaveData01.sav", false,
       [] { return File_Write_Whole("Save/SaveData01.sav", std::string("save")); }},
      {"the error log", "Game_ErrorLog.txt", true, [] { return Append_Error_Log("an error"); }},
      {"the library log", "Log.txt", true, [] { return Log_Append("a line\n") == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = game + c.target;
    const std::string victim = outside + "victim_" + fs::path(c.target).filename().string();
    Write(victim, "the user's file");
    fs::remove(target);
    // The names writers of the past took beside their target.
    for (const char* suffix : {".tmp", ".tmp-copy", "_tmp", ".unzip_tmp"}) {
      fs::remove(target + suffix);
      ASSERT_EQ(symlink(victim.c_str(), (target + suffix).c_str()), 0);
    }
    ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    const bool written = c.write();
    EXPECT_EQ(Read(victim), "the user's file");
    if (c.append) {
      EXPECT_FALSE(written) << "an append does not go through a link";
      EXPECT_TRUE(Is_Link(target));
    } else {
      EXPECT_TRUE(written);
      EXPECT_FALSE(Is_Link(target)) << "the link was replaced by the new file";
      EXPECT_TRUE(fs::is_regular_file(target));
    }
    EXPECT_EQ(File_Remove_Stale_Temporaries(fs::path(target).parent_path().string()), 0);
  }
}

TEST_F(Write_Path, Appends_Add_To_The_End_And_Make_A_Missing_File) {
  EXPECT_TRUE(File_Append("log.txt", "one\n"));
  EXPECT_TRUE(File_Append("log.txt", "two\n"));
  EXPECT_EQ(Read(game + "log.txt"), "one\ntwo\n");
  EXPECT_FALSE(File_Append("missing/log.txt", "x"));
}

// A link under the game folder that leads out of it reads as a missing file;
// a link that stays inside reads as usual.
TEST_F(Write_Path, Reads_Through_A_Link_Out_Of_The_Game_Folder_Find_Nothing) {
  Write(outside + "secret.txt", "the user's secret");
  fs::create_directories(game + "Data/Inside");
  Write(game + "Data/Inside/map.mps", "map");
  fs::create_directories(outside + "Picture");
  Write(outside + "Picture/a.png", "outside picture");
  struct Case {
    const char* link;   // in the game folder
    std::string target; // where it leads
    const char* read;   // the name read
    bool readable;
  } cases[] = {
      {"Data/map.mps", outside + "secret.txt", "Data/map.mps", false},
      {"Data/Picture", outside + "Picture", "Data/Picture/a.png", false},
      {"Data/picture_in", game + "Data/Inside", "Data/PICTURE_IN/map.mps", true},
      {"Data/copy.mps", game + "Data/Inside/map.mps", "Data/copy.mps", true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(symlink(c.target.c_str(), (game + c.link).c_str()), 0) << c.link;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(File_Read_All(c.read, bytes), c.readable) << c.read;
    EXPECT_EQ(File_Open(c.read) != 0, c.readable) << c.read;
  }
  File_Layer_Term(); // the handles of the readable cases
}
