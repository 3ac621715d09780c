#include "map/map_screen.h"

#include "map/current_map.h"
#include "shell/globals.h"

void Character_Sprite::Load_Graphic() {}

void Tile_Layer_Renderer::Load_Tile_Flags() {}

void Tile_Layer_Renderer::Check_Tileset_Images() {}

Map_Screen::Map_Screen() {
  Window_Links.message = &message_window;
  Window_Links.choice = &choice_window;
}

Map_Screen::~Map_Screen() {
  if (Window_Links.message == &message_window) Window_Links.message = nullptr;
  if (Window_Links.choice == &choice_window) Window_Links.choice = nullptr;
}

void Map_Screen::Update() {
  event_sprites.resize(The_Current_Map.events.size());
  for (size_t i = 0; i < event_sprites.size(); i++)
    event_sprites[i].file_name = The_Current_Map.events[i].graphic_file;
}

void Map_Screen::Update_Members() {}

void Map_Screen::Draw() {}

void Map_Screen::Release() {
  message_window.Reset();
  choice_window.Load_Window_Image();
}
