// Transfer, sound and the retired speech command.
// Each handler returns true when its command is done.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"

namespace {

// Argument 1 of the transfer names the player by these literals.
constexpr int32_t Transfer_Player = -1;
constexpr int32_t Transfer_This_Event = -2;
constexpr int32_t Transfer_Registered_Position = -10001;
// A read target of this value or less names nothing.
constexpr int32_t Transfer_No_Target = -1000;

// A position times the half tiles of its unit, held to 32 bits: the player
// is then brought onto the map where the transfer is applied.
int32_t Half_Tiles(int32_t value, int per_unit) {
  return int32_t(std::clamp<int64_t>(int64_t(value) * per_unit, INT32_MIN, INT32_MAX));
}

} // namespace

bool Event_Interpreter::Command_Transfer() {
  Runtime_State& rs = The_Runtime_State;
  const int32_t literal = Argument(1);
  const bool has_options = Argument_Count() >= 6;
  const int32_t options = has_options ? Argument(5) : 0;
  const bool half_tiles = (options & 1) != 0;

  bool player = false, registered = false, named_by_value = false;
  Game_Character* character = nullptr;
  if (literal == Transfer_Player) {
    player = true;
  } else if (literal == Transfer_Registered_Position) {
    player = registered = true;
  } else if (literal == Transfer_This_Event) {
    character = Target_Character(-1);
    if (!character) return true;
  } else {
    int32_t value = Read_Number(literal);
    if (value <= Transfer_No_Target) return true;
    if (value == -2) {
      player = named_by_value = true;
    } else {
      character = Character_Of(value);
      if (!character) return true;
    }
  }

  if (player) {
    // One transfer at a time: the next one waits until the game step has
    // applied this one and its transition has ended.
    if (rs.map_change_request || rs.transition_active) return false;
    rs.map_change_request = 1;
    rs.transfer_byte = 1; // holds the player's keys until the transfer and its transition are over
    if (registered) {
      const Database& db = The_System_Database;
      int32_t row = Read_Number(Argument(2));
      rs.target_map = Read_Number(db.Read_Number(7, row, 0));
      rs.target_x = Half_Tiles(Read_Number(db.Read_Number(7, row, 1)), 2);
      rs.target_y = Half_Tiles(Read_Number(db.Read_Number(7, row, 2)), 2);
    } else {
      int32_t k = half_tiles ? 1 : 2;
      rs.target_map = Argument(4) == -1 || named_by_value ? The_Current_Map.map_id : Read_Number(Argument(4));
      rs.target_x = Half_Tiles(Read_Number(Argument(2)), k);
      rs.target_y = Half_Tiles(Read_Number(Argument(3)), k);
    }
    Wait_Counter = 1;
  } else {
    character->Set_Position(Read_Number(Argument(2)), Read_Number(Argument(3)), half_tiles);
  }

  if (has_options) {
    int transition = (options >> 4) & 15;
    if (transition == 2) {
      rs.no_draw = 1;
      transition = 1;
    }
    // From a copy of the screen as it is now, unless a window holds its
    // closing key or a transition already runs. A frame left undrawn with
    // no transition to end it would stay blank: no_draw goes with the refusal.
    if (transition == 1) {
      if (rs.Freeze_Screen())
        rs.Start_Prepared_Transition();
      else if (!rs.transition_active)
        rs.no_draw = 0;
    }
  }
  return true;
}

bool Event_Interpreter::Command_Sound() {
  Sound_Manager& sound = The_Sound_Manager;
  const int32_t flags = Argument(1);
  const int operation = flags & 15;
  const int kind = (flags >> 4) & 15;
  const int source = (flags >> 24) & 15;
  int32_t row = -1;
  int32_t position = 0;
  if (source == 0) row = (flags >> 8) & 0xFFFF;
  if (Argument_Count() >= 5) position = Read_Number(Argument(4));
  if (source == 1) {
    row = Read_Number(Argument(3));
    if (operation == 2 && row == -1) return true;
  }
  if (source == 2) {
    // The name reads the self variables of the map the player stands on
    // now, which after a transfer is not the map the script started on. A
    // name refused as too long plays nothing and stops nothing.
    std::string name;
    if (!Expand_Script_File_Name(*this, String_Argument(0), name, The_Current_Map.map_id)) return true;
    int32_t fade = Read_Number(Argument(2));
    int32_t volume = Read_Number(Argument(5));
    if (volume == 0) volume = 100;
    int32_t frequency = Read_Number(Argument(6));
    if (frequency == 0) frequency = 100;
    int32_t loop_start = kind < 2 ? Read_Number(Argument(7)) : 0;
    row = sound.Play_By_Name(kind, fade, loop_start, volume, frequency, position, name);
    if (row == -10) return true;
  }
  switch (operation) {
  case 0:
    if (row != -2) {
      int32_t extra = Argument_Count() >= 8 && kind == 2 ? Read_Number(Argument(7)) : 0;
      sound.Play(kind, row, Read_Number(Argument(2)), position, extra);
    }
    break;
  case 1:
    if (row != -2) sound.Load_Sound(kind, row);
    break;
  case 2: sound.Release_Sound(kind, row); break;
  case 3: sound.Release_Unused(0); break;
  default: break;
  }
  return true;
}

bool Event_Interpreter::Command_Speech_Retired() {
  Show_Error_Box(
      true,
      Message_Text(
          u"【合成音声】＜エラー＞ MARL VODaviruVer2.00より、合成音声機能は使用できなくなりました。"),
      Message_Text(u"この処理は実行されません。"), Get_Error_Location_Text());
  return true;
}
