// Common events: the game's shared scripts, from "BasicData/CommonEvent.dat"
// and from single ".common" files.
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "data/page_conditions.h"

// Magic numbers of a single ".common" file.
constexpr int32_t Common_File_Magic_Code_Page = 0x030C386C;
constexpr int32_t Common_File_Magic_Utf8 = 0x030C386D;

struct Common_Event {
  int32_t id = 0;   // always its index in the list
  std::string name; // callable by name when not empty
  uint8_t start =
      0x20; // low nibble start type (0 called, 1 auto, 2 parallel while, 3 parallel); high nibble comparison
  int32_t condition_variable = 2000000;                           // variable ID read for the start condition
  int32_t condition_value = 0;                                    // a plain number
  uint8_t flag_a = 0, flag_b = 0;                                 // kept, not interpreted
  std::vector<Event_Command> commands = Event_Command_End_List(); // ends with code -1
  std::vector<uint8_t> note_bytes = std::vector<uint8_t>(1, 0);
  std::string note;
  std::vector<std::string> string_table = std::vector<std::string>(11);
  std::vector<uint8_t> byte_table = std::vector<uint8_t>(10, 0);
  std::vector<std::vector<std::string>> string_lists = std::vector<std::vector<std::string>>(10);
  std::vector<std::vector<int32_t>> int_lists = std::vector<std::vector<int32_t>>(10);
  std::vector<int32_t> int_table = std::vector<int32_t>(5, 0);
  int32_t extra_value = 0;
  std::vector<std::string> slot_names = std::vector<std::string>(100);
  std::string extra_text;
  int32_t return_slot = -1; // self variable handed back to the caller; -1 none
  std::string return_text;

  int Start_Type() const { return start & 0x0F; }
  // Reads one record at the data-file cursor. False when it is damaged.
  bool Read();
  // True when the start condition holds now (reads the variable store).
  bool Test_Start_Condition() const;
  bool Test_Start_Condition(const Variable_Number_Reader& get_number) const;

  bool operator==(const Common_Event&) const = default;
};

// Entries never move once made: runners' interpreters run an entry's own
// list while later files append to the list.
struct Common_Event_List {
  std::deque<Common_Event> events = std::deque<Common_Event>(1);

  // Gives an empty list one entry of id 0.
  void Ensure_One();
  // Resizes to n entries (new ones default) and numbers every entry by its index.
  void Resize(int n);
  int Count() const { return int(events.size()); }
  Common_Event& operator[](int i) { return events[i]; }
  const Common_Event& operator[](int i) const { return events[i]; }

  bool operator==(const Common_Event_List&) const = default;
};

// The list the game uses.

// Reads the data folder's file of that name ("BasicData/CommonEvent.dat")
// into the global list, over the entries it holds: 1 when read, 0 after a
// failure, which is shown in a box. Every reading of the game's common
// events goes through here, so the list, the record of inserted ".common"
// files and the name index change together: the events the files inserted
// go with their record, and the index is built again from the list (the
// later of two events with one name wins). A file refused before its events
// (missing, or no common-event file) leaves the list as the caller handed it
// over, with the record of the entries it holds. The caller compiles the
// commands.
// `ends_player`: the caller ends the player after a failure (a start or a
// return to the title), so the report goes to the error log as well; after
// a test-play load or reload the game goes on.
int Load_Common_Events(const std::string& file_name, bool ends_player = false);
// The same into a given list from a path as the file layer takes it.
int Load_Common_Events_From(Common_Event_List& list, const std::string& path, bool ends_player = false);
// Reads a single ".common" file into the global list from `first_index` on.
// Returns the number of events read, -1 when the file cannot be opened or has
// no valid magic (or leaves the game folder). A damaged record stops the read
// and is reported; the number of whole records before it is returned.
int Load_Common_Event_File(const std::string& path, int first_index);
// The same into a given list, from a path the caller trusts.
int Load_Common_Event_File_Into(Common_Event_List& list, const std::string& path, int first_index);
