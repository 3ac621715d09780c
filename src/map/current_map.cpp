#include "map/current_map.h"

#include "shell/globals.h"
#include "shell/runtime_state.h"

void Current_Map::Setup(int id) {
  map_id = id;
  events.clear();
  runners.clear();
}

void Current_Map::Load_Layers(int) {}

void Current_Map::Play_Music() {}

void Current_Map::Update() {
  page_refresh_request = 0;
  The_Runtime_State.Command_Counter = 0;
}

void Current_Map::Reset() {
  map_id = -1;
  display_x = display_y = 0;
  events.clear();
  runners.clear();
}

void Current_Map::Save_Write() {}

void Current_Map::Save_Read(bool) {}

void Reload_Game_Data() {}
