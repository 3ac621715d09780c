/*
 * Writes zip archives with chosen entries and checks what Unzip_To_Folder and
 * Apply_Downloaded_Files leave on the disk. The game folder lies inside a root folder made for the
 * test, so that files escaping from it would show up beside it or in a folder that a link leads
 * to. Downloaded files can also wait in Data/_NetDownloadData, from where Apply_Downloaded_Files
 * merges them into Data/. The game folder has to be set in the file layer before any of this runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "data/text_convert.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/zip_unpack.h"

namespace fs = std::filesystem;

namespace {

// Filled in order from braces, so {"link", root, false, true} is a symbolic link with the root
// folder as its target.
struct Zip_Item {
  std::string name;
  std::string data;
  bool utf8 = false;
  bool symlink = false; // stored as a Unix symbolic link whose target is `data`
};

void Write_Zip(const std::string& path, const std::vector<Zip_Item>& items) {
  zipFile zip = zipOpen64(path.c_str(), 0);
  ASSERT_NE(zip, nullptr);
  for (const Zip_Item& item : items) {
    zip_fileinfo info{};
    uLong made_by = 20;
    if (item.symlink) {
      // The high byte names the system the archive was made on. A reader takes the upper half of
      // the external attributes as a Unix file mode, with the link type in it, just when this says
      // Unix.
      made_by = (3u << 8) | 20; // made on Unix
      info.external_fa = uLong(S_IFLNK | 0777) << 16;
    }
    // Bit 11 of the flags marks the name as UTF-8; without it the reader has to choose a code page
    // for the name.
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, 6, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                      nullptr, 0, made_by, item.utf8 ? (1u << 11) : 0, 0),
              ZIP_OK);
    zipWriteInFileInZip(zip, item.data.data(), unsigned(item.data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write_File(const std::string& path, const std::string& text) {
  // Makes the folders on the way, so a test can name a deep path directly.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct Unzip_Test : ::testing::Test {
  std::string root; // holds the game folder and what lies beside it
  std::string game; // the destination, root + "game/"
  std::string zip;

  void SetUp() override {
    // The process number and the test's name keep tests that run at the same time apart.
    root = (fs::temp_directory_path() / ("unzip_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string() +
           "/";
    // Clears what a run that ended early under the same name may have left.
    fs::remove_all(root);
    game = root + "game/";
    fs::create_directories(game);
    zip = root + "pack.zip";
    File_Set_Game_Folder(game); // the files are written into the game
  }
  void TearDown() override {
    // The file layer is ended while the folder it was set to still exists.
    File_Layer_Term();
    fs::remove_all(root);
  }
};

} // namespace

TEST_F(Unzip_Test, Nested_Folders_Are_Unpacked_And_A_Second_Run_Replaces) {
  Write_Zip(zip, {{"pics/", ""},
                  {"pics/a.png", "PNG"},
                  {"a/b/c/d.txt", "deep"},
                  {"top.txt", "top"},
                  {"win\\style.txt", "back"},
                  {"empty/", ""}});
  ASSERT_TRUE(Unzip_To_Folder(zip, game));
  EXPECT_TRUE(fs::is_directory(game + "pics"));
  EXPECT_TRUE(fs::is_directory(game + "empty"));
  EXPECT_EQ(Read_File(game + "pics/a.png"), "PNG");
  EXPECT_EQ(Read_File(game + "a/b/c/d.txt"), "deep");
  EXPECT_EQ(Read_File(game + "top.txt"), "top");
  // A backslash in an entry's name separates folders as "/" does.
  EXPECT_EQ(Read_File(game + "win/style.txt"), "back");
  Write_Zip(zip, {{"top.txt", "new"}});
  ASSERT_TRUE(Unzip_To_Folder(zip, game));
  // The second archive holds just this file, which replaces the one from the first run.
  EXPECT_EQ(Read_File(game + "top.txt"), "new");
  for (auto& e : fs::recursive_directory_iterator(game))
    EXPECT_EQ(e.path().string().find("unzip_tmp"), std::string::npos) << e.path();
}

TEST_F(Unzip_Test, Hostile_Entries_Write_Nothing_Outside) {
  Write_Zip(zip, {
                     {"../x.txt", "up"},
                     {"a/../../y.txt", "up"},
                     {"..\\w.txt", "up"},
                     {"/tmp/unzip_absolute_" + std::to_string(getpid()), "abs"},
                     {"\\z.txt", "abs"},
                     {"C:x.txt", "drive"},
                     {"link", root, false, true},
                     {"link/evil.txt", "through the link"},
                     {"ok.txt", "fine"},
                 });
  // Entries that would lead outside are skipped one by one and the rest is unpacked, so the result
  // is still true. Had the link to the root been made, "link/evil.txt" would have been written
  // beside the game folder.
  ASSERT_TRUE(Unzip_To_Folder(zip, game));
  EXPECT_EQ(Read_File(game + "ok.txt"), "fine");
  std::vector<std::string> beside;
  for (auto& e : fs::directory_iterator(root)) beside.push_back(e.path().filename().string());
  std::sort(beside.begin(), beside.end());
  // Comparing the whole list also catches a file that escaped under a name not thought of here.
  EXPECT_EQ(beside, (std::vector<std::string>{"game", "pack.zip"}));
  EXPECT_FALSE(fs::exists("/tmp/unzip_absolute_" + std::to_string(getpid())));
  EXPECT_FALSE(fs::is_symlink(game + "link")); // the link entry is skipped; its name became a plain folder
  EXPECT_FALSE(fs::exists(game + "x.txt"));
  std::vector<std::string> inside;
  for (auto& e : fs::recursive_directory_iterator(game))
    inside.push_back(e.path().lexically_relative(game).string());
  std::sort(inside.begin(), inside.end());
  // The entry behind the link is unpacked like any other, into a plain folder called "link".
  EXPECT_EQ(inside, (std::vector<std::string>{"link", "link/evil.txt", "ok.txt"}));
}

TEST_F(Unzip_Test, A_Link_Already_In_The_Folder_Is_Not_Followed) {
  fs::create_directories(root + "outside");
  fs::create_directory_symlink(root + "outside", game + "out");
  Write_Zip(zip, {{"out/a.txt", "x"}, {"out/sub/", ""}});
  ASSERT_TRUE(Unzip_To_Folder(zip, game));
  // Covers a file and a folder entry: neither may be made behind the link, although the game
  // folder held it before the archive came.
  EXPECT_TRUE(fs::is_empty(root + "outside"));
}

TEST_F(Unzip_Test, Entry_Names_In_The_Games_Code_Page_Or_Utf8) {
  int saved = Game_Code_Page_Index;
  // Names without the UTF-8 mark are read in this code page, while the third entry carries the
  // mark and is read as UTF-8.
  Game_Code_Page_Index = 1;
  // "ソ" in CP932 ends in 0x5C, which is not a folder separator there.
  Write_Zip(zip, {{"\x83\x5C", "so"}, {"\x83\x5C\x83\x5C/\x82\xA0.txt", "a"}, {"é.txt", "utf8", true}});
  ASSERT_TRUE(Unzip_To_Folder(zip, game));
  EXPECT_EQ(Read_File(game + "ソ"), "so");
  // The bytes 0x83 0x5C twice and then a real "/" make one folder level. Splitting at 0x5C would
  // give broken names in three.
  EXPECT_EQ(Read_File(game + "ソソ/あ.txt"), "a");
  EXPECT_EQ(Read_File(game + "é.txt"), "utf8");
  Game_Code_Page_Index = saved;
}

TEST_F(Unzip_Test, Not_An_Archive) {
  Write_File(zip, "not a zip at all");
  EXPECT_FALSE(Unzip_To_Folder(zip, game));
  // A missing archive gives the same answer as an unreadable one.
  EXPECT_FALSE(Unzip_To_Folder(root + "missing.zip", game));
}

TEST_F(Unzip_Test, Staging_Folder_Is_Merged_At_Start) {
  std::string saved_exe = The_Game_Paths.exe_folder, saved_data = The_Game_Paths.data_folder;
  The_Game_Paths.exe_folder = game;
  The_Game_Paths.data_folder = "Data/";
  Write_File(game + "Data/Map/a.mps", "old map");
  Write_File(game + "Data/b.png", "old png");
  Write_File(game + "Data/_NetDownloadData/Map/a.mps", "new map");
  Write_File(game + "Data/_NetDownloadData/b.png", "new png");
  Write_File(game + "Data/_NetDownloadData/Deep/er/c.txt", "c");
  // Replaces files that exist, makes folders that don't, and removes the staging folder once it is
  // empty.
  Apply_Downloaded_Files();
  EXPECT_EQ(Read_File(game + "Data/Map/a.mps"), "new map");
  EXPECT_EQ(Read_File(game + "Data/b.png"), "new png");
  EXPECT_EQ(Read_File(game + "Data/Deep/er/c.txt"), "c");
  EXPECT_FALSE(fs::exists(game + "Data/_NetDownloadData"));

  // A name beginning with "." is neither moved nor deleted; the folder stays.
  Write_File(game + "Data/_NetDownloadData/.hidden", "h");
  Write_File(game + "Data/_NetDownloadData/d.txt", "d");
  Apply_Downloaded_Files();
  EXPECT_EQ(Read_File(game + "Data/d.txt"), "d");
  EXPECT_EQ(Read_File(game + "Data/_NetDownloadData/.hidden"), "h");
  EXPECT_FALSE(fs::exists(game + "Data/.hidden"));
  The_Game_Paths.exe_folder = saved_exe;
  The_Game_Paths.data_folder = saved_data;
}

TEST_F(Unzip_Test, Move_Folder_Tree_Refuses_Itself_And_Missing_Sources) {
  fs::create_directories(game + "A");
  // "A" and "a/" count as the same folder: case and the final slash make no difference, also where
  // the file system tells the names apart.
  EXPECT_FALSE(Move_Folder_Tree(game + "A", game + "a/"));
  EXPECT_FALSE(Move_Folder_Tree(game + "missing", game + "B"));
  EXPECT_FALSE(Move_Folder_Tree("", game + "B"));
  // Makes the folders up to the last separator and takes what follows as a file name, so "file" is
  // not created.
  EXPECT_TRUE(Create_Directory_Path(game + "x/y\\z/file"));
  EXPECT_TRUE(fs::is_directory(game + "x/y/z"));
  EXPECT_FALSE(fs::exists(game + "x/y/z/file"));
}

// The merge of downloaded files never writes through a link of the game:
// neither a linked folder nor a linked file is a destination.
TEST_F(Unzip_Test, Merge_Skips_Destinations_That_Are_Links) {
  std::string saved_exe = The_Game_Paths.exe_folder, saved_data = The_Game_Paths.data_folder;
  The_Game_Paths.exe_folder = game;
  The_Game_Paths.data_folder = "Data/";
  std::string outside = root + "outside/";
  Write_File(outside + "Picture/a.png", "the user's picture");
  Write_File(outside + "b.png", "the user's file");
  fs::create_directories(game + "Data");
  fs::create_directory_symlink(outside + "Picture", game + "Data/Picture");
  fs::create_symlink(outside + "b.png", game + "Data/b.png");
  // One file lies behind a linked folder, one has the name of a linked file and one has a free
  // name; just the last may be merged.
  Write_File(game + "Data/_NetDownloadData/Picture/a.png", "downloaded");
  Write_File(game + "Data/_NetDownloadData/b.png", "downloaded");
  Write_File(game + "Data/_NetDownloadData/c.png", "downloaded");
  Apply_Downloaded_Files();
  EXPECT_EQ(Read_File(outside + "Picture/a.png"), "the user's picture");
  EXPECT_EQ(Read_File(outside + "b.png"), "the user's file");
  EXPECT_TRUE(fs::is_symlink(game + "Data/b.png"));
  EXPECT_EQ(Read_File(game + "Data/c.png"), "downloaded") << "other files are merged";
  EXPECT_TRUE(fs::exists(game + "Data/_NetDownloadData/b.png")) << "a skipped file stays staged";

  // A data folder that is itself a link out of the game receives nothing.
  fs::remove_all(game + "Data");
  // Removing Data took away its links without touching what they lead to. The staged file written
  // next lies outside but is seen as Data/_NetDownloadData/d.png through the new link.
  fs::create_directory_symlink(outside, game + "Data");
  Write_File(outside + "_NetDownloadData/d.png", "downloaded");
  Apply_Downloaded_Files();
  EXPECT_FALSE(fs::exists(outside + "d.png"));
  The_Game_Paths.exe_folder = saved_exe;
  The_Game_Paths.data_folder = saved_data;
}

// A staging folder that is a link out of the game, or to a place in it, is
// never merged: the folder it leads to keeps its files.
TEST_F(Unzip_Test, A_Staging_Folder_That_Is_A_Link_Is_Not_Merged) {
  std::string saved_exe = The_Game_Paths.exe_folder, saved_data = The_Game_Paths.data_folder;
  The_Game_Paths.exe_folder = game;
  The_Game_Paths.data_folder = "Data/";
  const std::string outside = root + "outside/";
  Write_File(outside + "a.png", "the user's file");
  Write_File(outside + "sub/b.png", "the user's file");
  // Also makes the Data folder, which has to be there before a link can be put in it.
  Write_File(game + "Data/Kept/c.png", "the game's file");
  struct Case {
    const char* name;
    std::string target;
    std::string kept; // a file the merge must leave where it is
  };
  const Case cases[] = {
      {"a link out of the game", outside, outside + "a.png"},
      {"a link into the game", game + "Data/Kept", game + "Data/Kept/c.png"},
  };
  for (const Case& c : cases) {
    // Removes the link of the pass before and not its target; in the first pass there is nothing
    // to remove, which is no error.
    fs::remove(game + "Data/_NetDownloadData");
    fs::create_directory_symlink(c.target, game + "Data/_NetDownloadData");
    Apply_Downloaded_Files();
    EXPECT_TRUE(fs::exists(c.kept)) << c.name;
    // This name would come from the first target and the next one from the second.
    EXPECT_FALSE(fs::exists(game + "Data/a.png")) << c.name;
    EXPECT_FALSE(fs::exists(game + "Data/c.png")) << c.name;
    EXPECT_TRUE(fs::is_symlink(game + "Data/_NetDownloadData")) << c.name;
  }
  EXPECT_EQ(Read_File(outside + "sub/b.png"), "the user's file");
  The_Game_Paths.exe_folder = saved_exe;
  The_Game_Paths.data_folder = saved_data;
}
