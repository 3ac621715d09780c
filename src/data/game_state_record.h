// The saved part of a running game in one record: the seven objects of the
// subsystems, in the order a save file holds them.
#pragma once

#include <string>
#include <vector>

#include "data/database.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "shell/replay_record.h"
#include "variables/variable_store.h"

struct Game_State_Record {
  Current_Map current_map;
  Screen_State screen_state; // with the main interpreter
  Variable_Store variable_store;
  Game_Player player; // with its followers
  Picture_List pictures;
  Database changeable_database;
  Replay_Record replay_record;
  // The save-exists mark lives in the screen state (`load_result`): 1 once the
  // record was written to its file or read from it, 0 when the file is gone.

  // Members built in order; the variable store linked to this screen state.
  Game_State_Record();
  Game_State_Record(const Game_State_Record& other);
  Game_State_Record& operator=(const Game_State_Record& other);
  Game_State_Record(Game_State_Record&& other);
  Game_State_Record& operator=(Game_State_Record&& other);

  // Points the variable store at this record's own screen state.
  void Link() { variable_store.screen_state = &screen_state; }

  // The seven parts at the save cursor (measuring pass too); true.
  bool Write_Save();
  // Reads the seven parts at the save cursor into this record (a cache read
  // or a replay load); failures show in the save cursor's overrun flag.
  bool Read_Save_Into_Record();

  bool operator==(const Game_State_Record&) const = default;
};

// Copies the live game into a record and writes its file. The save cache
// takes the record once the file holds it, while the strings' total has room
// for it; a failed save leaves the cache as it was.
bool Save_Game(int slot, std::string prefix_or_name);
