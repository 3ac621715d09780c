// What the variable store reaches above it: the current map, the attributes
// of the characters on it (map events and the party), the system values,
// the old escape forms of saved strings and the compiled forms of the common
// events. The driver installs the readers over the map, the interpreter and
// the text codes; without them the store reads 0 (or the error text for a
// string), writes nothing there and keeps saved strings as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Variable_Store;
struct Game_Player;
struct Current_Map;
struct Picture_List;

struct Variable_Readers {
  // The map whose self variables an ID addresses when no map is named.
  int32_t (*current_map_id)() = nullptr;
  // IDs 9,100,000 .. 9,189,999: attribute n of a map event or a party member.
  int32_t (*character_number)(int32_t id) = nullptr;
  void (*set_character_number)(int32_t id, int32_t value) = nullptr;
  // Attribute 9 of the same IDs: the character's graphic file.
  std::string (*character_string)(int32_t id) = nullptr;
  void (*set_character_string)(int32_t id, const std::string& text) = nullptr;
  // System value n / system string n of a store.
  int32_t (*system_number)(int n, const Variable_Store& store) = nullptr;
  void (*set_system_number)(int n, int32_t value, const Variable_Store& store) = nullptr;
  std::string (*system_string)(int n, const Variable_Store& store) = nullptr;
  void (*set_system_string)(int n, const std::string& text, const Variable_Store& store) = nullptr;
  // A saved string of an older save in today's escape form.
  std::string (*upgrade_escape_form)(std::string text) = nullptr;
  // Rewrites every common event's commands into their compiled forms.
  void (*compile_common_events)() = nullptr;
  // Bytes of the strings a store's system strings keep outside it (its
  // screen state's texts; for the live store also the settings the system
  // strings set).
  size_t (*held_string_bytes)(const Variable_Store& store) = nullptr;
  // Bytes of the graphic names (with their overlays) of a party and the
  // events of a map: the live game's or a save's.
  size_t (*character_string_bytes)(const Game_Player& player, const Current_Map& map) = nullptr;
  // Bytes of the strings the pictures keep (texts, image names, the texts of
  // delayed operations): the live game's or a save's.
  size_t (*picture_string_bytes)(const Picture_List& pictures) = nullptr;
};

void Set_Variable_Readers(const Variable_Readers& readers);
const Variable_Readers& The_Variable_Readers();
