// Writers of the saved parts in the layouts of older save versions, for the
// readers' tests: each writes the fields a save of version `version` holds,
// in its order, from the values of a record. Written apart from the game's
// own writers, field by field from the layout tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture.h"
#include "pictures/screen_state.h"
#include "variables/variable_store.h"

// Little-endian bytes built item by item.
struct Save_Bytes {
  std::vector<uint8_t> bytes;

  Save_Bytes& U8(uint32_t v);
  Save_Bytes& I16(int32_t v);
  Save_Bytes& I32(int32_t v);
  Save_Bytes& Raw(const std::string& text); // the bytes, no length, no NUL
  // Length (with the NUL), the text and a NUL.
  Save_Bytes& Str16(const std::string& text);
  Save_Bytes& Str32(const std::string& text);
  Save_Bytes& Append(const Save_Bytes& other);
};

Save_Bytes Old_Character_Record(const Game_Character& c, int version);
// The player part with the given followers (any number of them).
Save_Bytes Old_Player_Part(const Game_Player& p, const std::vector<Game_Character>& followers, int version);
// The current-map part; `layers` false writes the -1 sentinel.
Save_Bytes Old_Map_Part(const Current_Map& m, int version, bool layers);
Save_Bytes Old_Screen_State_Part(const Screen_State& s, int version);
Save_Bytes Old_Variable_Store_Part(const Variable_Store& v, int32_t seed, int version);
Save_Bytes Old_Picture_Part(const std::vector<Picture>& pictures, int version);

// A whole save file in the layout of `version`, stored plain (all three
// seeds 0, check byte 0): the header, the title block with the version, the
// seven parts and the end marker. The changeable database's part is given as
// its bytes (its layout is the same in every version); the replay part is
// the single byte 0 (no replay kept).
struct Old_Save_Parts {
  const Current_Map* map = nullptr;
  const Screen_State* screen = nullptr;
  const Variable_Store* store = nullptr;
  int32_t seed = 0;
  const Game_Player* player = nullptr;
  std::vector<Game_Character> followers;
  std::vector<Picture> pictures;
  std::vector<uint8_t> changeable_database;
};
std::vector<uint8_t> Old_Save_File(int version, const std::string& title, const Old_Save_Parts& parts);
