// Small file and text operations shared by several subsystems: folders along
// a path, the error log, Base64, URL encoding, decimal text, replace-all, the
// executable's folder, clipboard text, text files and tile chip numbers.
#pragma once

#include <cstddef>
#include <string>

// Name of the error log, in the current folder (the game folder).
extern const char* const Error_Log_File_Name; // "Game_ErrorLog.txt"

// Line feeds as CR LF; a CR LF already there stays one.
std::string Text_With_Crlf(const std::string& text);

// Creates the folders along a relative path below `base` (every piece but the
// last; "\" counts as "/") and returns the last piece. The current folder is
// left as it was.
std::string Create_Folders(std::string path, std::string base);

// Removes the error log (a missing log is no error); true.
bool Delete_Error_Log();
// Appends the text and a line break to the error log, with CR LF line ends;
// true when the first attempt worked. The existing log is never lost.
bool Append_Error_Log(const std::string& text);

// Standard Base64 in one line, "=" padded.
std::string Bytes_To_Base64(const void* bytes, size_t count);
// Letters, digits and * . - _ & = stay; a blank becomes "+"; other bytes %XX.
std::string Url_Encode(const std::string& text);
// Upper-case hexadecimal text of bytes, two digits per byte.
std::string Text_To_Hex(const void* bytes, size_t count);
std::string Text_To_Hex(const std::string& bytes);

// Decimal text of a value in a ring of ten buffers (per thread).
const char* Int_To_Text(int value);

// Every occurrence replaced, the inserted text not searched again; an empty
// search text leaves the text as it is.
std::string Replace_All(std::string text, const std::string& search, const std::string& replacement);

// The game folder (the working folder at start), ending in "/".
std::u16string Get_Exe_Folder_Wide();
std::string Get_Exe_Folder();

// Clipboard text; an empty text is not placed and gives false.
bool Set_Clipboard_Text(const std::string& text);
std::u16string Get_Clipboard_Text();

// Writes a text file with CR LF line ends (replacing an old one); on failure
// shows the write-error box and gives false.
bool Write_Text_File(const std::string& text, const std::string& file_name);

// Appends to the library log ("Log.txt" in the working folder) while its
// output is on (Log_Set_Output); 0, or -1 when off or not written.
int Log_Append(const std::string& text);

// Tile value of a chip number given by an event command; 0 after a report.
int Convert_Chip_Number(int chip_number);

// The leading decimal number of a text by atoi rules: leading blanks, an
// optional sign, then the digits up to the first other byte; 0 when nothing
// converts. A number beyond 32 bits gives the nearest 32-bit bound.
int32_t Leading_Number(const std::string& text);
