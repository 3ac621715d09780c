// Reading the databases' .dat and .project pairs, and the values that the
// load leaves for the save reader of the changeable database.
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <string>
#include <vector>

// Version byte of the .dat read (or the database built) last: 0xC0, 0xC1 or
// 0xC2. Each database also keeps its own (Database::file_version), which is
// what its .project is read by.
// The user database's key byte, copied by Load_Databases.

// Load-time tables of the changeable database ("BasicData/CDataBase"),
// rebuilt by each Load_Databases that reads it.
// How the changeable database's .project was stored: protected (scrambled
// with the key byte) or not, its key byte and the version of its .dat. The
// save reader reads the .project again the same way.

// The file names below the data folder.
extern const char* const User_Database_Name;       // "BasicData/DataBase"
extern const char* const Changeable_Database_Name; // "BasicData/CDataBase"
extern const char* const System_Database_Name;     // "BasicData/SysDataBase"

// Replaces and reads the system and user databases and, unless skipped, the
// changeable one (with its load-time tables). `between`, when given, is
// called before each database is read: the loading screen's look for a
// request to end, which goes straight to the shutdown.
void Load_Databases(bool skip_changeable, void (*between)() = nullptr);

// The changeable database replaced by a fresh one and read from its files
// (the reset block's reload).
bool Reload_Changeable_Database();

// Scrambles or unscrambles a .project's bytes with a key byte (its own inverse).
void Scramble_Project_Bytes(uint8_t* bytes, size_t size, int8_t key_byte);

// Full path of a database file: the game folder, the data folder, the name
// and the extension (".dat" or ".project").
std::string Database_File_Path(const std::string& name, const char* extension);

// A database file that cannot be read (`error` as the file layer's read gave
// it): the box naming it and why, then the end of the program with exit code 1.
[[noreturn]] void Report_Missing_Database_File(const std::string& path, int error);
