/*
 * Runs the path, folder, copy and disk calls against a real folder on disk, so the results come
 * from the file system and not from a mock. The fixture makes a new scratch folder for each test
 * and names it as the game folder; afterwards it ends the file layer before it deletes the folder.
 * Tests put files there with one helper, act on them through the calls under test and read the
 * bytes back with the other helper. Wildcard matching is checked on its own from a table, as it
 * needs no disk, and once more through the folder listing.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "data/file_layer.h"
#include "platform/files.h"

namespace {

// A scratch folder, removed with everything in it afterwards.
class Files_Test : public ::testing::Test {
protected:
  // Ends in a slash, so a file name can be appended directly.
  std::string dir;
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/files_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    File_Set_Game_Folder(dir); // the copies are the game's
  }
  void TearDown() override {
    File_Layer_Term();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  void Write(const std::string& name, const std::string& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are on file before
    // the next call looks at them.
    std::ofstream(dir + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + name, std::ios::binary);
    // A file that cannot be opened also gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

} // namespace

TEST(Files_Wildcard, MatchesLikeTheDesktopShell) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
    bool desktop_rule = true; // the match with the rule; without it "*.*" wants a dot
  } cases[] = {
      {"*", "anything.txt", true},
      {"*", "", true},
      {"*.ttf", "font.ttf", true},
      {"*.ttf", "FONT.TTF", true},
      {"*.ttf", "font.ttc", false},
      {"*.ttf", "font.ttf.bak", false},
      {"*.marl", "Data.marl", true},
      {"Save??.sav", "Save01.sav", true},
      {"Save??.sav", "Save1.sav", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*.*", "noext", true},
      {"*.*", "a.b", true},
      {"a.*", "a", true},
      {"a.*", "ab", false},
      {"*.*", "noext", false, false},
      {"*.*", "a.b", true, false},
      {"a.*", "a", false, false},
      {"", "", true},
      {"", "x", false},
      {"x", "X", true},
      {"**", "abc", true},
      {"*a", "banana", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Wildcard_Match(c.pattern, c.name, c.desktop_rule), c.match) << c.pattern << " / " << c.name;
}

TEST_F(Files_Test, ListsMatchingEntriesSorted) {
  Write("b.ttf", "12345");
  Write("A.TTF", "1");
  Write("c.ttc", "");
  ASSERT_TRUE(Path_Create_Folder(dir + "sub.ttf"));
  std::vector<Folder_Entry> list;
  ASSERT_TRUE(Folder_List(dir, "*.ttf", list));
  ASSERT_EQ(list.size(), 3u);
  // A comes before b with or without regard to case, so this order does not settle which
  // comparison sorts the list.
  EXPECT_EQ(list[0].name, "A.TTF");
  EXPECT_EQ(list[1].name, "b.ttf");
  EXPECT_EQ(list[1].size, 5);
  EXPECT_FALSE(list[1].is_folder);
  EXPECT_EQ(list[2].name, "sub.ttf");
  EXPECT_TRUE(list[2].is_folder);
  // The list still holds the three earlier entries: a count of four shows that a listing replaces
  // them, and the failed listing below empties it.
  ASSERT_TRUE(Folder_List(dir, "*", list));
  EXPECT_EQ(list.size(), 4u) << "no . or ..";
  EXPECT_FALSE(Folder_List(dir + "missing", "*", list));
  EXPECT_TRUE(list.empty());
  // Backslashes are separators.
  Write("sub.ttf/inner.txt", "x");
  ASSERT_TRUE(Folder_List(dir + "sub.ttf\\", "*.txt", list));
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(Files_Test, ExistsDeleteCopyAndFolders) {
  Write("a.txt", "old");
  Write("b.txt", "new");
  EXPECT_TRUE(Path_Exists(dir + "a.txt"));
  EXPECT_TRUE(Path_Is_File(dir + "a.txt"));
  EXPECT_FALSE(Path_Is_Folder(dir + "a.txt"));
  EXPECT_TRUE(Path_Is_Folder(dir));
  EXPECT_FALSE(Path_Exists(dir + "none"));
  EXPECT_FALSE(Path_Exists(""));
  EXPECT_EQ(Path_File_Size(dir + "a.txt"), 3);
  // An empty file has size 0, so a missing one needs a value of its own.
  EXPECT_EQ(Path_File_Size(dir + "none"), -1);

  EXPECT_EQ(File_Copy(dir + "b.txt", dir + "a.txt", false), File_Copy_Failed) << "kept without replace";
  EXPECT_EQ(Read("a.txt"), "old");
  EXPECT_EQ(File_Copy(dir + "b.txt", dir + "a.txt", true), File_Copy_Done);
  EXPECT_EQ(Read("a.txt"), "new");
  EXPECT_EQ(File_Copy(dir + "b.txt", dir + "c.txt", false), File_Copy_Done);
  EXPECT_EQ(Read("c.txt"), "new");
  // A failed copy must not leave an empty or partial target behind.
  EXPECT_EQ(File_Copy(dir + "none", dir + "d.txt", true), File_Copy_Failed);
  EXPECT_FALSE(Path_Exists(dir + "d.txt"));
  EXPECT_EQ(File_Remove_Stale_Temporaries(dir), 0) << "no temporary file left";

  EXPECT_TRUE(Path_Delete_File(dir + "c.txt"));
  EXPECT_FALSE(Path_Exists(dir + "c.txt"));
  EXPECT_TRUE(Path_Delete_File(dir + "c.txt")) << "gone already";

  EXPECT_TRUE(Path_Create_Folder(dir + "f"));
  EXPECT_TRUE(Path_Create_Folder(dir + "f")) << "exists afterwards";
  EXPECT_FALSE(Path_Create_Folder(dir + "x/y")) << "the parent must exist";
  // Deleting a file refuses a folder, even an empty one.
  EXPECT_FALSE(Path_Delete_File(dir + "f"));
  Write("f/inside", "1");
  EXPECT_FALSE(Path_Remove_Folder(dir + "f")) << "not empty";
  EXPECT_TRUE(Path_Delete_File(dir + "f/inside"));
  EXPECT_TRUE(Path_Remove_Folder(dir + "f"));
  EXPECT_FALSE(Path_Exists(dir + "f"));

  EXPECT_TRUE(Path_Rename(dir + "a.txt", dir + "z.txt"));
  EXPECT_EQ(Read("z.txt"), "new");
}

TEST_F(Files_Test, WorkingFolderAndFigures) {
  std::string before = Folder_Get_Current();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back(), '/');
  // The working folder belongs to the whole process, so the one saved above is put back before
  // TearDown deletes this one.
  ASSERT_TRUE(Folder_Set_Current(dir));
  char real[4096];
  // The temporary folder may be reached through a link, while the current folder is reported with
  // links resolved. realpath gives no final slash, so one is added for the comparison.
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(Folder_Get_Current(), std::string(real) + "/");
  EXPECT_FALSE(Folder_Set_Current(dir + "missing"));
  EXPECT_FALSE(Folder_Set_Current(""));
  ASSERT_TRUE(Folder_Set_Current(before));

  EXPECT_GT(Disk_Free_Bytes(dir), 0);
  EXPECT_EQ(Disk_Free_Bytes(dir + "missing/x"), -1);
  EXPECT_GT(Memory_Available_Bytes(), 0u);
  EXPECT_GE(Memory_Total_Bytes(), Memory_Available_Bytes());
}
