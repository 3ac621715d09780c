/*
 * Starts a map's BGM and BGS from its system-database row, then cuts both fades short. Volumes
 * come last because the loop may change the settings they read.
 */
#include "sound/map_music.h"

#include "data/database.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"

void Play_Map_Music(int map_id) {
  if (map_id < 0) return;
  Sound_Manager& m = The_Sound_Manager;
  Runtime_State& rs = The_Runtime_State;
  Screen_State& ss = The_Screen_State;
  for (int kind = 0; kind < 2; ++kind) {
    int value = The_System_Database.Read_Number(0, map_id, 1 + kind);
    if (value == -3) {
      int item = 5 + kind;
      // Without the file-name item this channel is left as it is.
      if (The_System_Database.Item_Count(0) <= item) continue;
      std::string text = The_System_Database.Read_String(0, map_id, item);
      int row = m.Play_By_Name(kind, 5, 0, 100, 100, 0, text);
      if (row == -1) continue;
      if (row >= 0) m.Play(kind, row, 5, 0, -1);
      (kind == 0 ? rs.bgm_volume_setting : rs.bgs_volume_setting) = rs.named_volume;
    } else if (value >= -1) {
      m.Play(kind, value, 5, 0, -1);
    }
  }
  // 0 left, not -1, so Update_Fades still runs once and sets the whole volume.
  m.bgm_fade_total = 1;
  m.bgm_fade_left = 0;
  ss.bgm_values[0] = rs.bgm_volume_setting;
  // A setting of 80 at 50 percent gives 40; fractions are dropped.
  m.bgm_volume = rs.bgm_volume_setting * ss.volume_percent[0] / 100;
  m.bgs_fade_total = 1;
  m.bgs_fade_left = 0;
  ss.bgs_values[0] = rs.bgs_volume_setting;
  m.bgs_volume = rs.bgs_volume_setting * ss.volume_percent[1] / 100;
}
