/*
 * Checks operating-system helpers by calling them and looking at their results: the language name
 * taken from a locale, the executable's path and version, the log file and the clipboard. The
 * locale and log tests change process-wide state, so they save the environment variables or the
 * current folder first and put them back at the end. Checks made between the change and the
 * restoring are EXPECT ones, which let the test run on to the restoring lines.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "data/file_utils.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"

TEST(Core_System, LanguageNameFromTheLocale) {
  struct Case {
    const char* locale;
    const char* name;
  } cases[] = {
      {"ja_JP.UTF-8", "Japanese"},
      {"ja", "Japanese"},
      {"JA_jp", "Japanese"},
      {"en_US.UTF-8", "English"},
      {"zh_CN.GB2312", "Chinese"},
      {"ko_KR.UTF-8", "Korean"},
      {"de_DE@euro", "German"},
      {"C", "English"},
      {"", "English"},
      {"xx_YY", "English"},
  };
  for (const auto& c : cases) EXPECT_EQ(System_Language_Name_Of(c.locale), c.name) << c.locale;

  // Copies are taken because later setenv and unsetenv calls may invalidate the pointers getenv
  // gives.
  std::string saved_all = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  std::string saved_lang = std::getenv("LANG") ? std::getenv("LANG") : "";
  std::string saved_messages = std::getenv("LC_MESSAGES") ? std::getenv("LC_MESSAGES") : "";
  // Both would outrank LANG, so a value from the outer environment would hide the one under test.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(System_Get_Language_Name(), "Japanese");
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  EXPECT_EQ(System_Get_Language_Name(), "French") << "LC_ALL comes first";
  unsetenv("LC_ALL");
  unsetenv("LANG");
  EXPECT_EQ(System_Get_Language_Name(), "English");
  if (!saved_all.empty()) setenv("LC_ALL", saved_all.c_str(), 1);
  if (!saved_lang.empty()) setenv("LANG", saved_lang.c_str(), 1);
  if (!saved_messages.empty()) setenv("LC_MESSAGES", saved_messages.c_str(), 1);
}

TEST(Core_System, ExecutableAndVersion) {
  std::string exe = System_Get_Exe_Path();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  EXPECT_TRUE(Path_Is_File(exe));
  int major = -1, minor = -1;
  EXPECT_TRUE(System_Get_Exe_Version(&major, &minor));
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(System_Get_Platform_Id(), 2);
  EXPECT_FALSE(System_Open_With_Default_Program(""));
}

TEST(Core_System, LibraryLogOnlyWhileOn) {
  char tmpl[] = "/tmp/core_log_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string before = Folder_Get_Current();
  ASSERT_TRUE(Folder_Set_Current(tmpl));
  Log_Set_Output(0);
  EXPECT_EQ(Log_Append("hidden\n"), -1);
  EXPECT_FALSE(Path_Exists("Log.txt"));
  Log_Set_Output(1);
  EXPECT_EQ(Log_Append("Main 初期化開始\n"), 0);
  EXPECT_EQ(Log_Append("second\n"), 0);
  // Logging is still on here, so each line must have reached the file by the time its Log_Append
  // returned.
  std::ifstream in("Log.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "Main 初期化開始\nsecond\n");
  Log_Set_Output(0);
  // The file goes first, and the process leaves the folder before the folder itself is removed.
  Path_Delete_File("Log.txt");
  Folder_Set_Current(before);
  Path_Remove_Folder(tmpl);
  EXPECT_EQ(Text_Set_Char_Code(65001), 0);
}

TEST(Core_Clipboard, TextRoundTripsHeadless) {
  // Without a display (and with one) the text comes back as it was set.
  for (bool with_window : {false, true}) {
    // The first pass runs before this test calls Library_Init, the second after it.
    if (with_window) {
      ASSERT_EQ(Library_Init(), 0);
    }
    EXPECT_TRUE(Clipboard_Set_Text("コピー text"));
    EXPECT_EQ(Clipboard_Get_Text(), "コピー text");
    EXPECT_TRUE(Clipboard_Set_Text(""));
    EXPECT_EQ(Clipboard_Get_Text(), "");
  }
  Library_End();
}
