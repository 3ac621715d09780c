// The live map: its id, scroll position, events and parallel common events.
#pragma once

#include <cstdint>
#include <vector>

#include "data/tile_set.h"
#include "interpreter/common_event_runner.h"
#include "map/game_character.h"

struct Current_Map {
  int map_id = -1;                  // -1: no map loaded
  int display_x = 0, display_y = 0; // scroll position in quarter pixels
  uint8_t page_refresh_request = 0; // the events choose their pages again
  std::vector<Game_Event> events;
  std::vector<Common_Event_Runner> runners;
  Tile_Set_List tile_sets;

  // Loads the map of the system database's map table row and its events.
  void Setup(int id);
  // Reads only the tile layers of the map file.
  void Load_Layers(int id);
  // Starts the map's BGM and BGS.
  void Play_Music();
  void Update();
  void Reset();
  // The live map event with that id, or null; its index in `events`, or -1.
  Game_Event* Find_Event(int id);
  int Find_Event_Index(int id) const;
  // The first map event that asks to start its page, or null.
  Game_Event* Event_To_Start();
  // Whether a scroll of the screen is under way.
  bool Is_Scrolling() const;
  // Re-selects the pages of the events and restarts the runners.
  void Refresh();
  // Part 1 of a save file at the save cursor.
  void Save_Write();
  void Save_Read(bool live);
};

// While set, Current_Map::Update makes the events re-select their pages
// keeping their graphics (after a test-play data reload).
extern bool Map_After_Reload_Mark;

// The test-play reload: common events, databases, tile sets and the current
// map again, keeping the scroll position.
void Reload_Game_Data();
