/*
 * Checks the helpers for folders, logs, text encoding, the clipboard and chip numbers by their
 * results and by the files they leave behind. Several of them write to relative paths, so those
 * tests first create a Temp_Folder, which makes a new folder the working one until the test ends.
 * Read and Is_Folder then look at the disk directly.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "catalog/message_catalog.h"
#include "data/file_utils.h"
#include "platform/message_box.h"

namespace {

// The working folder belongs to the whole process, so use one object at a time. The destructor
// goes back to the old folder before it deletes this one. The path in folder ends in a slash,
// ready for a name to be added.
struct Temp_Folder {
  char old_folder[4096];
  std::string folder;
  Temp_Folder() {
    getcwd(old_folder, sizeof old_folder);
    char name[] = "/tmp/file_utils_XXXXXX";
    folder = mkdtemp(name);
    folder += "/";
    chdir(folder.c_str());
  }
  ~Temp_Folder() {
    chdir(old_folder);
    std::string command = "rm -rf '" + folder + "'";
    (void)system(command.c_str());
  }
};

// Opened as binary so that the CR LF pairs the tests look for arrive unchanged. A missing file
// reads as empty text.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Is_Folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Current_Folder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

} // namespace

TEST(File_Utils, Create_Folders_Makes_All_But_The_Last_Piece) {
  Temp_Folder temp; // the game folder
  std::string base = temp.folder + "base/";
  mkdir(base.c_str(), 0777);
  std::string before = Current_Folder();
  EXPECT_EQ(Create_Folders("save\\data\\a.sav", base), "a.sav");
  EXPECT_TRUE(Is_Folder(base + "save"));
  EXPECT_TRUE(Is_Folder(base + "save/data"));
  EXPECT_FALSE(Is_Folder(base + "save/data/a.sav"));
  EXPECT_EQ(Create_Folders("a", base), "a");
  EXPECT_FALSE(Is_Folder(base + "a"));
  // What follows the last separator is returned and not created, so a trailing slash gives an
  // empty name and y becomes a folder too.
  EXPECT_EQ(Create_Folders("x/y/", base), "");
  EXPECT_TRUE(Is_Folder(base + "x/y"));
  EXPECT_EQ(Current_Folder(), before); // the working folder is left alone
  std::string command = "rm -rf '" + base + "'";
  (void)system(command.c_str());
}

TEST(File_Utils, Error_Log_Appends_With_Crlf_And_Keeps_Old_Entries) {
  Temp_Folder temp;
  { std::ofstream("Game_ErrorLog.txt", std::ios::binary) << "old entry\r\n"; }
  EXPECT_TRUE(Append_Error_Log("one\ntwo"));
  EXPECT_TRUE(Append_Error_Log("three\r\nfour"));
  // A lone LF becomes CR LF, an existing CR LF is not doubled, and each entry gets a line end.
  EXPECT_EQ(Read("Game_ErrorLog.txt"), "old entry\r\none\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_TRUE(Delete_Error_Log());
  // Deleting a log that is already gone also counts as success.
  EXPECT_TRUE(Delete_Error_Log());
  EXPECT_EQ(access("Game_ErrorLog.txt", F_OK), -1);
}

TEST(File_Utils, Base64_Known_Vectors) {
  struct Case {
    const char* bytes;
    const char* base64;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"},
                        {"abc", "YWJj"}};
  for (const Case& c : cases) EXPECT_EQ(Bytes_To_Base64(c.bytes, strlen(c.bytes)), c.base64) << c.bytes;
  // The length is passed explicitly, so the zero byte is encoded too: 24 bits split into 63, 63,
  // 56 and 0, which are "/", "/", "4" and "A".
  const unsigned char high[] = {0xFF, 0xFE, 0x00};
  EXPECT_EQ(Bytes_To_Base64(high, 3), "//4A");
}

TEST(File_Utils, Url_Encode_And_Hex) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  // "&" and "=" pass unchanged, so a whole query can be encoded at once. Other characters are
  // escaped byte by byte in UTF-8, which gives é two escapes.
  const Case cases[] = {
      {"a b&c=é", "a+b&c=%C3%A9"}, {"*.-_", "*.-_"}, {"a/b?c", "a%2Fb%3Fc"}, {"%", "%25"}, {"\n", "%0A"}};
  for (const Case& c : cases) EXPECT_EQ(Url_Encode(c.text), c.encoded) << c.text;
  EXPECT_EQ(Text_To_Hex(std::string("a\xC3\xA9\x01")), "61C3A901");
  EXPECT_EQ(Text_To_Hex(std::string()), "");
}

TEST(File_Utils, Int_To_Text_Ring_And_Replace_All) {
  const char* first = Int_To_Text(-12);
  EXPECT_STREQ(first, "-12");
  // The returned pointers share a ring of ten buffers. Nine more calls leave the first text alone
  // and the tenth overwrites it, so copy a result that has to last longer.
  for (int i = 0; i < 9; ++i) Int_To_Text(i);
  EXPECT_STREQ(first, "-12");
  Int_To_Text(2147483647);
  EXPECT_STREQ(first, "2147483647");
  EXPECT_EQ(Replace_All("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(Replace_All("x\r\ny\r\n", "\r\n", ""), "xy");
  EXPECT_EQ(Replace_All("abc", "", "z"), "abc");
  // Left to right, a replacement never searched again.
  EXPECT_EQ(Replace_All("aaa", "aa", "a"), "aa");
  // Five backslashes hold two pairs and one left over: each pair shrinks to one, which makes
  // three.
  EXPECT_EQ(Replace_All("\\\\\\\\\\", "\\\\", "\\"), "\\\\\\");
  EXPECT_EQ(Replace_All("abab", "ab", "ba"), "baba");
}

TEST(File_Utils, Exe_Folder_Ends_In_Slash) {
  std::string folder = Get_Exe_Folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder[0], '/');
}

TEST(File_Utils, Clipboard_Text) {
  EXPECT_TRUE(Set_Clipboard_Text("クリップ"));
  EXPECT_FALSE(Set_Clipboard_Text(""));
  // The refused empty text must leave the earlier contents in place. Text goes in as UTF-8 and
  // comes back as UTF-16.
  EXPECT_EQ(Get_Clipboard_Text(), u"クリップ");
}

TEST(File_Utils, Write_Text_File_Replaces_Or_Reports) {
  Temp_Folder temp;
  // The language is global and decides the wording of the error box, so it is fixed for the
  // comparison and restored for later tests.
  int saved_language = Message_Language;
  Message_Language = 1;
  { std::ofstream("DebugLog.txt") << "old"; }
  EXPECT_TRUE(Write_Text_File("a\nb", "DebugLog.txt"));
  // Line ends become CR LF, but none is added at the end, unlike in the error log.
  EXPECT_EQ(Read("DebugLog.txt"), "a\r\nb");
  Message_Box_Record(true);
  Message_Box_Clear_Recorded();
  EXPECT_FALSE(Write_Text_File("x", "no/such/folder/x.txt"));
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  EXPECT_EQ(Message_Box_Recorded()[0].text,
            "Unable to write to no/such/folder/x.txt\r\nPlease check access permissions.");
  EXPECT_EQ(Message_Box_Recorded()[0].caption, "Write error");
  Message_Box_Record(false);
  Message_Language = saved_language;
}

TEST(File_Utils, Chip_Numbers) {
  Temp_Folder temp; // a failed conversion writes its report to the error log here
  struct Case {
    int chip, tile;
  };
  // From 8 up, 24 is added: 100 gives 124. From -11 down to -34 the tile is -chip - 3, so -11
  // gives 8 and -34 gives 31. The negative numbers tried outside that range give 0.
  const Case cases[] = {{0, 0},    {7, 7},    {8, 32}, {100, 124}, {-11, 8}, {-18, 15},
                        {-19, 16}, {-34, 31}, {-5, 0}, {-1, 0},    {-10, 0}, {-35, 0}};
  for (const Case& c : cases) EXPECT_EQ(Convert_Chip_Number(c.chip), c.tile) << c.chip;
}
