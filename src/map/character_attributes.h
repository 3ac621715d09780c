// The attributes of the characters on the current map as variable IDs
// address them: 9,100,000 + e*10 + n for map event e, 9,180,000 + k*10 + n for
// party member k (0 the player, 1..5 the followers). Attributes 0..8 are
// numbers (tile and half-tile place, height, shadow, direction, pixel
// offsets), 9 the graphic file. The variable store reaches them through its
// readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

int32_t Current_Map_Id();
// The number attribute of an ID: 0 for a map event that does not exist,
// -1 for a party member beyond the party.
int32_t Character_Number(int32_t id);
void Set_Character_Number(int32_t id, int32_t value);
// The graphic file; the error text for a character that does not exist.
std::string Character_String(int32_t id);
void Set_Character_String(int32_t id, const std::string& text);
struct Game_Player;
struct Current_Map;

// Bytes of the graphic files (with the overlays) of a party, its followers
// all counted, and a map's events.
size_t Character_String_Bytes(const Game_Player& player, const Current_Map& map);
