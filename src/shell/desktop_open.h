// Handing a page or a file to the desktop's opener (the browser for a page,
// the program of its kind for a file), which runs on by itself while the
// game goes on.
#pragma once

#include <string>

// Opens an http:// or https:// address in the desktop's browser; false for
// any other address (the caller refuses it) and when nothing was opened.
// When no program can be started for it (no desktop, or no opener on the
// search path, or one that cannot run), that is reported once in the run,
// naming the address and `location` (the command that asked); later pages
// and files that cannot be opened are not reported again.
bool Open_Page_On_Desktop(const std::string& address, const std::string& location);
// The same for a file (the saved debug log), named in the report as it lies
// in the game folder.
bool Open_File_On_Desktop(const std::string& path);
// Once a frame: an opener that started but ended without opening what it
// was handed (xdg-open that found no browser) is reported as one that could
// not be started is, once in the run for both, naming what was not opened.
void Report_Failed_Desktop_Opener();
