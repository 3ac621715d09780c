// The map editing commands: movement during events, the tile flags, the
// tile set of the current map and tiles written into its layers.
// Each handler returns true when its command is done.
#include <optional>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/file_utils.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "map/map_tiles.h"
#include "pictures/screen_state.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"

namespace {

// Argument 1 of the tile-setting command that restores the tile set's flags.
constexpr int32_t Restore_Tile_Flags = -1000000;

// A tile index written outside the list it names writes nothing; test play
// reports it to the game's author.
void Report_Tile_Index(int64_t index, size_t count) {
  if (The_Run_Settings.test_play == 0) return;
  Show_Error_Box(
      false,
      Fill_Message(Message_Text(u"[タイル設定] タイル番号 %d はタイルの一覧にありません（%d 個）。"),
                   {index, count}),
      "", Get_Error_Location_Text());
}

// The tile index a script names: a literal in the editor's chip numbering, or
// a variable holding an index in the numbering of the game data's version;
// none after a chip number that does not convert (the conversion reports it).
std::optional<int64_t> Script_Tile_Index(Event_Interpreter& in, int32_t written) {
  const int32_t value = in.Read_Number(written);
  if (written >= 1000000) return Map_Layer_From_Parameter(value, 1);
  const bool converts = value >= 0 || (value >= -34 && value <= -11);
  const int32_t index = Convert_Chip_Number(value);
  if (!converts) return std::nullopt;
  return index;
}

} // namespace

bool Event_Interpreter::Command_Move_During_Events_On() {
  The_Screen_State.move_during_events = 1;
  return true;
}

bool Event_Interpreter::Command_Move_During_Events_Off() {
  The_Screen_State.move_during_events = 0;
  return true;
}

bool Event_Interpreter::Command_Change_Tile_Setting() {
  Current_Map& map = The_Current_Map;
  The_Runtime_State.tile_refresh_request = 1;
  if (Argument(1) == Restore_Tile_Flags) {
    map.tile_flags = map.initial_tile_flags;
    return true;
  }
  const std::optional<int64_t> converted = Script_Tile_Index(*this, Argument(1));
  if (!converted) return true;
  int64_t index = *converted;
  if (The_Screen_State.tile_mode == 1) index += 1;
  if (index < 0 || index >= int64_t(map.tile_flags.size())) {
    Report_Tile_Index(index, map.tile_flags.size());
    return true;
  }
  map.tile_flags[size_t(index)] = Argument(2);
  return true;
}

bool Event_Interpreter::Command_Change_Tile_Set() {
  Current_Map& map = The_Current_Map;
  const int32_t number = Read_Number(Argument(1));
  if (number < 0 || number >= map.tile_sets.Count()) {
    // Nothing changes; test play reports it to the game's author.
    if (The_Run_Settings.test_play == 0) return true;
    Show_Error_Box(
        false,
        Fill_Message(
            Message_Text(
                u"[タイルセット変更] タイルセット番号 %d はタイルセットの一覧にありません（%d 個）。"),
            {number, map.tile_sets.Count()}),
        "", Get_Error_Location_Text());
    return true;
  }
  map.Use_Tile_Set(map.tile_sets[number]);
  The_Screen_State.map_shot_stale = 1; // the map screenshot is taken again
  Runtime_State& rs = The_Runtime_State;
  rs.graphic_reload_request = 1;
  rs.tile_refresh_request = 1;
  if (The_Screen_State.tile_mode == 1) rs.span_table_dirty = 1;
  return true;
}

bool Event_Interpreter::Command_Set_Map_Tile() {
  Current_Map& map = The_Current_Map;
  const int64_t layer = int64_t(Read_Number(Argument(1))) - 1;
  const int32_t x = Read_Number(Argument(2)), y = Read_Number(Argument(3));
  const int32_t w = Read_Number(Argument(4)), h = Read_Number(Argument(5));
  const std::optional<int64_t> index = Script_Tile_Index(*this, Argument(6));
  if (layer < 0 || layer > 2 || size_t(layer) >= map.map_data.layers.size() || !index) return true;
  if (*index < 0 || *index >= int64_t(map.tile_flags.size())) {
    Report_Tile_Index(*index, map.tile_flags.size());
    return true;
  }
  Fill_Map_Tiles(map.map_data.layers[size_t(layer)], map.Width(), map.Height(), x, y, w, h, int(*index));
  The_Screen_State.map_shot_stale = 1; // the map screenshot is taken again
  if (The_Screen_State.tile_mode == 1) The_Runtime_State.span_table_dirty = 1;
  return true;
}
