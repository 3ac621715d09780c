// The host system: the executable, its version, the user's language, and
// the library log of test play.
#pragma once

#include <string>

// Absolute path of the running executable ("" when unknown).
std::string System_Get_Exe_Path();
// The executable this process runs, whatever became of its file since it
// started (a new build replaced or removed it): what a restart starts.
inline constexpr const char* System_Running_Exe_Path = "/proc/self/exe";
// Version of the player (major, minor). true when known.
bool System_Get_Exe_Version(int* major, int* minor);
// English name of the user's language from the locale settings (LC_ALL,
// LC_MESSAGES, LANG): "Japanese", "English", "Chinese", ... "English" when
// none is set or the language is unknown.
std::string System_Get_Language_Name();
// The same for a locale text such as "ja_JP.UTF-8".
std::string System_Language_Name_Of(const std::string& locale);
// Platform identifier of the OS version record (2, the NT family).
int System_Get_Platform_Id();
// Writes a report to standard error as a terminal shows it: each line ends
// in "\n" (the "\r\n" of the Windows texts the reports are made of, and a
// lone "\r", become "\n"), and the report ends in one "\n", however many
// line ends its text ended with.
void Console_Write_Report(const std::string& text);

// True when windows and boxes can be seen: a video driver other than SDL's
// dummy or offscreen one, and a desktop session to show them on.
bool System_Has_Display();

// Opens a file with the desktop's default program (xdg-open), which runs
// on by itself: the call returns once it has started; false when headless
// or when it cannot be started. The path is passed as one argument, never
// through a shell.
bool System_Open_With_Default_Program(const std::string& path);
// Opens an http:// or https:// address in the desktop's browser (xdg-open
// with the address as its one argument, its tabs, line ends, control bytes
// and backslashes in the form a browser reads them, so that no part of it
// is taken for a file); false for any other address, when headless, or
// when it cannot be started.
bool System_Open_Url(const std::string& url);
// The page or file the first opener that started but did not open it was
// handed (xdg-open that found no browser: an end with a status other than
// 0, or killed, soon after its start), since the last take; false when no
// opener failed. One load while none did.
bool System_Take_Failed_Open(std::string& handed);

// The library log ("Log.txt" in the working folder): written only while on
// (Log_Append of the file utilities writes it).
int Log_Set_Output(int on);
bool Log_Get_Output();
// Character code of text passed to the library (65001 = UTF-8, the only one used).
int Text_Set_Char_Code(int code);
