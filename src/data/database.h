// The game's tables: three databases of one kind (user, changeable, system).
// A database holds types; a type holds rows (data numbers from 0); a row holds
// one cell per item of its type, a signed 32-bit number or a UTF-8 string.
// Cells are addressed by (type, data, item).
#pragma once

#include "shell/globals.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Byte_Cursor;

// The limits of the strings a script grows, as the variable store decides
// them, for the database operations that make strings without it (a CSV
// import, a row copy). An empty bound allows everything.
struct Db_String_Bound {
  // True when a string of `bytes` may be made (a file's text read whole).
  bool (*text)(size_t bytes) = nullptr;
  // True when strings of `added` bytes may replace `replaced` bytes of the
  // strings scripts keep.
  bool (*held)(size_t replaced, size_t added) = nullptr;

  bool Text(size_t bytes) const { return !text || text(bytes); }
  bool Held(size_t replaced, size_t added) const { return !held || held(replaced, added); }
};

// A type has at most this many items (item numbers 0..99).
constexpr int Db_Max_Items = 100;
// The row operations keep a type at or below this many rows.
constexpr int Db_Max_Rows = 10000;

enum Db_Kind { Db_Kind_User = 0, Db_Kind_Changeable = 1, Db_Kind_System = 2 };
// Index of the name maps: 0 changeable, 1 system, 2 user.
enum Db_Map_Index { Db_Map_Changeable = 0, Db_Map_System = 1, Db_Map_User = 2 };

// One row: its numbers (one per numeric item) and strings (one per string item).
struct Db_Data_Row {
  std::vector<int32_t> numbers;
  std::vector<std::string> strings = {std::string()};

  bool operator==(const Db_Data_Row&) const = default;
};

// The data of one type.
struct Db_Type_Data {
  // Per item: 1000 + k a number at numbers[k]; 2000 + k a string at strings[k].
  std::vector<int32_t> item_codes = {2000};
  std::vector<Db_Data_Row> rows = {Db_Data_Row()};
  int32_t format_marker = -2; // negative marker last read; written as -2
  int32_t data_name_source =
      0; // 0 own names, 1 first string, 2 earlier type, 10000/20000/30000 + t other database

  int Number_Count() const; // items with codes 1000..1999
  int String_Count() const; // items with codes 2000..2999
  // Brings every row to one number per numeric code and one string per
  // string code (added numbers 0, added strings empty).
  void Fit_Rows();

  // The record as the .dat file and the save file hold it. False when a count
  // does not fit in the bytes left (the cursor is then overrun).
  bool Read(Byte_Cursor& in);
  void Write(Byte_Cursor& out) const;

  bool operator==(const Db_Type_Data&) const = default;
};

// The definition of one type, from the .project file.
struct Db_Type_Definition {
  std::string type_name;
  std::string type_note;
  std::vector<std::string> data_names = {std::string()};
  std::vector<std::string> item_names = {std::string()};
  std::array<int8_t, Db_Max_Items> item_flags{};
  std::vector<std::string> item_texts = {std::string()};
  std::vector<std::vector<std::string>> item_text_lists = {{}};
  std::vector<std::vector<int32_t>> item_value_lists = {{}};
  std::vector<int32_t> item_defaults = {0};

  // Item default j, 0 when there is none.
  int32_t Default_Of(int item) const;

  // `file_version` 0xC0 ends the record after the type note.
  bool Read(Byte_Cursor& in, int32_t file_version);
  void Write(Byte_Cursor& out, int32_t file_version) const;

  bool operator==(const Db_Type_Definition&) const = default;
};

struct Database {
  int32_t kind = Db_Kind_Changeable;
  Database* system_link = nullptr;
  Database* user_link = nullptr;
  Database* changeable_link = nullptr;
  std::vector<Db_Type_Data> types;
  std::vector<Db_Type_Definition> definitions;
  int8_t key_byte = 0;         // key byte of a protected .dat
  bool is_protected = false;   // the .dat had the protected form (its .project is scrambled)
  int32_t file_version = 0xC1; // version byte of the .dat read (0xC1 when none was)
  bool project_utf8 = false;   // the strings of its files are UTF-8

  // Sets Db_File_Version to 0xC1 and the cursor selector to the data-file cursor.
  Database();
  Database(const Database&) = default;
  Database& operator=(const Database&) = default;

  int Type_Count() const { return int(types.size()); }
  bool Type_Exists(int type) const { return type >= 0 && type < Type_Count(); }
  int Data_Count(int type) const;          // -1 for a missing type
  int Item_Count(int type) const;          // 0 for a missing type
  int Item_Kind(int type, int item) const; // 1 number, 2 string, -1 missing
  const Db_Type_Definition* Definition(int type) const;

  void Set_Type_Count(int n);
  void Set_Data_Count(int type, int n);
  // Gives a type `count` items whose kinds the bytes name (1 number, 2
  // string); existing cells are kept where their kind stays.
  void Set_Item_Kinds(int type, const uint8_t* kind_bytes, int count, const std::vector<int32_t>& defaults);

  // Cell access: every index is checked; a bad one is reported with the
  // database's name and sets Db_Read_Error_Flag.
  int32_t Read_Number(int type, int data, int item) const;
  std::string Read_String(int type, int data, int item, std::string* second_destination = nullptr) const;
  // False for a cell of the other kind or outside the type, its rows or items.
  bool Write_Number(int type, int data, int item, int32_t value);
  bool Write_String(int type, int data, int item, const std::string& value);
  int32_t* Number_Cell(int type, int data, int item);
  // The string a string cell holds, or null (nothing reported).
  const std::string* String_Cell(int type, int data, int item) const;

  std::string Type_Name(int type) const;
  std::string Item_Name(int type, int item) const;
  std::string Data_Name(int type, int data, int depth = 0) const;

  // Reads the .dat and .project pair "BasicData/DataBase" (name without
  // folder or extension) below the game's data folder. False when the .dat
  // has a bad trailer byte; a missing, bad-version or damaged file is
  // reported and ends the program.
  bool Load_Files(const std::string& name);
  // The same over bytes in memory (tools, tests, fuzzing): never ends the
  // program; false for any fault, with `fault` saying which.
  bool Load_From_Memory(const std::vector<uint8_t>& dat, const std::vector<uint8_t>* project,
                        std::string* fault);

  // The changeable database's save part at the save cursor. Read_Save takes
  // the definitions again from the game's CDataBase.project and widens types
  // and items the save lacks; false when the bound came before the type count.
  bool Write_Save();
  bool Read_Save();

  // CSV export and import of one type's rows. The import reads the file and
  // stores each string only as far as `bound` allows.
  bool Export_Csv(const std::string& path, int type, int first_row, int count) const;
  int Import_Csv(const std::string& path, int type, int first_row, int count, bool store,
                 const Db_String_Bound& bound = {});

  // The database's name in reports ("User DB", ...).
  std::string Display_Name() const;

  bool operator==(const Database&) const = default;
};

// The three databases.

// Set to 1 by a cell read with a bad index; the interpreter clears it.

// Name maps, indexed 0 changeable, 1 system, 2 user.

// Sets the links of the three databases to each other.
void Link_Databases();
// Sets the links and rebuilds every name map.
void Build_Database_Name_Maps();
// Moves the data numbers of one type's data-name map after rows were
// inserted (count > 0) or removed (count < 0) at position.
void Shift_Data_Name_Map(int database_index, int type, int position, int count);
// The number that `name` has in one type's entry of a data or item name map
// (Db_Data_Name_Maps[i], Db_Item_Name_Maps[i]); -1 when the type has no
// entry or the name is not in it.
int Find_Db_Name(const std::vector<Name_Index>& maps, int type, const std::string& name);

// Row operations on the changeable database.
void Init_Variable_Db_Data(int type, int data);
bool Insert_Variable_Db_Data(int type, int position, int n);
bool Remove_Variable_Db_Data(int type, int position, int n);
// A copy whose strings `bound` refuses copies nothing (the bound reports it)
// and counts as done.
bool Copy_Variable_Db_Data(int type, int target, int source, const Db_String_Bound& bound = {});
