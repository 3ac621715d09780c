// The variables of the running game and the decoding of variable IDs.
//
// Every value a script reads or writes is addressed by one signed 32-bit ID:
//   below 1,000,000                  the number itself
//   1,000,000 + e*10 + n             self variable n of map event e (1,100,000 + n: of the running event)
//   1,500,000 .. 1,599,999           retired, an error
//   1,600,000 + n                    slot n of the running common event
//   2,000,000 + 100,000*s + i        variable i of set s (0 normal, 1..9 reserve)
//   3,000,000 + i                    string variable i
//   8,000,000 + m                    a random number 0..m
//   9,000,000 + i                    system value i
//   9,100,000 + e*10 + n             attribute n of map event e (9,190,000 + n: of the running event)
//   9,180,000 + k*10 + n             attribute n of party member k (0 the player)
//   9,900,000 + i                    system string i
//   15,000,000 + c*100 + n           slot n of common event c (5..9 strings)
//   1,000,000,000 / 1,100,000,000 / 1,300,000,000 + t*1,000,000 + d*100 + i
//                                    cell (type t, data d, item i) of the user,
//                                    changeable and system database
#pragma once

#include "data/string_bytes.h"
#include "shell/globals.h"
#include "variables/system_value_state.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Screen_State;
struct Database;
struct Game_State_Record;

// The text a string read of an ID that holds no string gives.
extern const char* const Variable_Error_Text; // "<<ERROR>>"

// The longest string a save holds for a string variable or a common event's
// string slot, in bytes before the NUL.
constexpr size_t Saved_String_Limit = 32000;

// The longest string a script can make or keep in memory, in bytes (16 MiB):
// far above what a game holds (a whole text file read, a long CSV line), low
// enough that a script doubling a string cannot take the machine's memory.
// Every string a script grows is held to it: string variables, common-event
// string slots, database and system strings, the string command's results,
// expanded text and file reads.
constexpr size_t String_Value_Limit = size_t(16) << 20;
// The most bytes that the strings scripts keep may take together (256 MiB):
// string variables (with the slots up to the last one written) and
// common-event string slots, database cells, system strings, characters'
// graphic names and the pictures' texts and names, of the running game and
// of the saves read into memory. Far
// above what a game keeps, low enough that a script filling variable after
// variable cannot take the machine's memory. Held_Strings_Within_Limit
// decides it.
constexpr size_t Held_Strings_Limit = size_t(256) << 20;
// True when a string of `bytes` may be made; a longer one is refused, and the
// first refusal since the variables were reset is reported.
bool String_Within_Limit(size_t bytes);
// True when strings of `added` bytes may replace `replaced` bytes of the
// strings scripts keep without their total passing Held_Strings_Limit;
// refused otherwise, with the report of the first refusal (one flag with
// String_Within_Limit's).
bool Held_Strings_Within_Limit(size_t replaced, size_t added);
// Bytes of the strings a save's record keeps, as the total counts them.
size_t Save_Record_String_Bytes(const Game_State_Record& record);
// True when the save cache may keep a record of `bytes` in place of one of
// `replaced`: the strings' total has room for it. Nothing is reported; a
// record without room serves its one read or write and is let go.
bool Save_Record_Fits(size_t replaced, size_t bytes);
// The strings kept were replaced wholesale (the databases read again): they
// are counted again at the next check.
void Recount_Held_Strings();

// The live store's vectors are what compiled commands hold addresses into:
// an assignment over the live store raises the operand storage generation,
// one over any other store (a save's record) touches nothing outside it.
struct Live_Store_Mark {
  Live_Store_Mark() = default;
  Live_Store_Mark(const Live_Store_Mark&) = default;
  Live_Store_Mark& operator=(const Live_Store_Mark&);
  bool operator==(const Live_Store_Mark&) const = default;
};

struct Variable_Store {
  Screen_State* screen_state = nullptr; // whose fields the system values serve
  int32_t Self_Map_Id = -1; // map the self variables address (Self_Map_Selection); -1 the current map
  std::vector<std::vector<std::vector<int32_t>>> Map_Self_Variables; // [map][event][0..9]
  std::vector<std::vector<int32_t>> Variable_Sets;                   // 10 sets; set 0 the normal variables
  std::vector<std::string> String_Variables;
  std::vector<std::vector<int32_t>> Common_Self_Numbers;     // 100 slots per common event (5..9 unused)
  std::vector<std::vector<std::string>> Common_Self_Strings; // slots 5..9 per common event
  uint8_t string_limit_reported = 0;                         // a string over a limit was refused and reported
  // The live store's tally of the strings scripts keep (Held_Strings_Within_Limit):
  // the bytes found when they were last counted, and those stored since, an
  // upper bound as long as `held_bytes_known`.
  size_t held_bytes_counted = 0, held_bytes_grown = 0;
  uint8_t held_bytes_known = 0;
  Live_Store_Mark live_mark; // last: assigned after the vectors

  // Sized from the common events and the system database's types 14..23.
  Variable_Store();
  // Empties and sizes the store again; on the live store the compiled
  // commands' addresses go with the old vectors.
  void Reset();

  // `database`, when not null, replaces the changeable database.
  int32_t Get_Number(int32_t id, int flag = 0, Database* database = nullptr);
  std::string Get_String(int32_t id, int flag = 0, Database* database = nullptr);
  void Set_Number(int32_t id, int32_t value, Database* database = nullptr);
  void Set_String(int32_t id, int option, const std::string& text, Database* database = nullptr);
  // True when the ID addresses a number, false when it addresses a string.
  bool Classify_Id(int32_t id) const;
  // The text of a string variable or a common event's string slot made so
  // far, where the store keeps it (what Get_String gives, without a copy);
  // null for any other ID.
  const std::string* Kept_String(int32_t id) const;
  // Appends `text` (which may be the ID's own kept text) to the string an
  // ID holds, within the string limit and the strings' total (a refusal is
  // reported as a store's is). A string variable or a common event's string
  // slot made so far takes it where it keeps its text, one copy of what it
  // adds, in pieces with `go_on` asked before it starts and before each piece
  // (a no leaves the text as it was); any other string ID is stored whole,
  // its text and `text`, by Set_String.
  void Append_String(int32_t id, const std::string& text, bool (*go_on)());
  // Address of the number storage of an ID, or null.
  int32_t* Pointer_To(int32_t id, int common_event_id = -1);
  // The variable store's part of a save file at the save cursor, with the
  // seed of Game_Random (variable_store_save_part.cpp). Write_Save cuts
  // string variables longer than Saved_String_Limit in the store itself.
  // Read_Save takes the seed into Game_Random when `restore_seed`; false
  // (the cursor overrun) when the part is damaged.
  void Write_Save();
  bool Read_Save(bool restore_seed);
  // Rewrites every common event's commands into their compiled forms.
  void Optimise_Common_Events();

  bool operator==(const Variable_Store&) const = default;
};

// The map whose self variables (1,000,000 + e*10 + n) the live store's
// reads and stores address while it lives: a script's for one read or store,
// a map's while its pages are looked at, a text's while it reads a value.
// The selection ends with it, so no read or store of any kind leaves its map
// to the next one another script makes; and each read or store takes it for
// itself, so what that access sets off in turn (an event's pages looked at
// again) addresses the current map. `map` -1 is the current map.
class Self_Map_Selection {
public:
  explicit Self_Map_Selection(int32_t map);
  ~Self_Map_Selection();
  Self_Map_Selection(const Self_Map_Selection&) = delete;
  Self_Map_Selection& operator=(const Self_Map_Selection&) = delete;

private:
  int32_t before_; // the selection it stands inside of
};

// The last ID of the kind of IDs (one range of the table above, or the
// unused IDs between two of them) that `id` belongs to: the end of a run of
// IDs that a range starting at `id` can name.
int32_t Variable_Id_Kind_End(int32_t id);

// Bases of the database cell IDs.
constexpr int32_t Cell_Base_User = 1000000000;
constexpr int32_t Cell_Base_Changeable = 1100000000;
constexpr int32_t Cell_Base_System = 1300000000;

// The ID of cell (type, data, item) of the database whose cell IDs start at
// `base`, composed in 64 bits as scripts compose it: a data number of 10,000
// names the next type, an item of 100 the next row, and a negative number an
// earlier cell (or an ID of another range). False, with `id` untouched, when
// the ID does not fit 32 bits: such a cell names nothing.
bool Database_Cell_Id(int32_t base, int64_t type, int64_t data, int64_t item, int32_t& id);
// Database::Item_Kind of the cell a database cell ID addresses; -1 when the
// ID addresses no item of the three databases.
int Database_Cell_Item_Kind(int32_t id);
