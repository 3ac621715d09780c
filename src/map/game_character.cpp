#include "map/game_character.h"

#include "shell/globals.h"

void Game_Character::Set_Graphic_File(const std::string& file_name) {
  graphic_file = file_name;
  The_Runtime_State.sprite_rebuild = 1;
}

void Game_Character::Refresh_Settings() {}

void Game_Character::Move_To_Centered(int new_x, int new_y) {
  x = new_x;
  y = new_y;
}

void Game_Character::Reset_Step_State() {}

void Game_Character::Restore_Facing() {}

void Game_Character::Move_Pixels(int dx, int dy) {
  sub_x += dx;
  sub_y += dy;
}

void Game_Event::Refresh() {}

void Game_Event::Apply_Input_Colors() { interpreter.Apply_Input_Colors(); }

void Game_Player::Update_Input(int, int) {}

void Game_Player::Gather_Followers() {}

Game_Character* Game_Player::Follower(int) { return nullptr; }

int Game_Player::Follower_Count() const { return 0; }

void Game_Player::Save_Write() {}

void Game_Player::Save_Read() {}
