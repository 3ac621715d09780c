#include "map/current_map.h"

#include "shell/globals.h"

bool Map_After_Reload_Mark = false;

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

Game_Event* Current_Map::Find_Event(int id) {
  int index = Find_Event_Index(id);
  return index >= 0 ? &events[size_t(index)] : nullptr;
}

int Current_Map::Find_Event_Index(int id) const {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].id == id) return int(i);
  return -1;
}

Game_Event* Current_Map::Event_To_Start() { return nullptr; }

bool Current_Map::Is_Scrolling() const { return false; }

void Current_Map::Refresh() { page_refresh_request = 0; }

void Current_Map::Save_Write() {}

void Current_Map::Save_Read(bool) {}

void Reload_Game_Data() {}
