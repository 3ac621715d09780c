// Volume and speed of the music and background sound now playing, as event
// scripts set them through system values.
#include "pictures/screen_state.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "sound/sound_internal.h"
#include "sound/sound_manager.h"

void Sound_Manager::Set_Playing_Volume(int kind, int percent) {
  if (kind != 0 && kind != 1) return;
  Screen_State& ss = The_Screen_State;
  const bool bgm = kind == 0;
  int32_t& fade_left = bgm ? bgm_fade_left : bgs_fade_left;
  int32_t& fade_total = bgm ? bgm_fade_total : bgs_fade_total;
  int32_t& volume = bgm ? bgm_volume : bgs_volume;
  if (fade_left < 0) {
    fade_left = fade_total = 3;
    (bgm ? bgm_fade_from : bgs_fade_from) = volume;
  }
  (bgm ? ss.bgm_values : ss.bgs_values)[0] = percent;
  (bgm ? The_Runtime_State.bgm_volume_setting : The_Runtime_State.bgs_volume_setting) = percent;
  volume = int32_t(int64_t(percent) * ss.volume_percent[kind] / 100);
}

void Sound_Manager::Set_Playing_Speed(int kind, int percent) {
  if (kind == 0) {
    bgm_speed = percent;
    if (bgm_is_midi)
      Midi_Set_Tempo(float(percent * 0.01));
    else if (bgm_handle > 0)
      Sound_Set_Frequency(Scaled_Frequency(base_frequency[bgm_handle], percent), bgm_handle);
  } else if (kind == 1) {
    bgs_speed = percent;
    if (bgs_handle > 0)
      Sound_Set_Frequency(Scaled_Frequency(base_frequency[bgs_handle], percent), bgs_handle);
  }
}

// A new master volume takes effect at the next fade update, with no ramp;
// a fade already running reaches the new volume at its end. The row's
// stored volume stays as it is.
void Sound_Manager::Apply_Master_Volume(int kind) {
  if (kind != 0 && kind != 1) return;
  const bool bgm = kind == 0;
  int32_t& fade_left = bgm ? bgm_fade_left : bgs_fade_left;
  if (fade_left < 0) {
    (bgm ? bgm_fade_total : bgs_fade_total) = 1;
    fade_left = 0;
  }
  const Runtime_State& rs = The_Runtime_State;
  int setting = bgm ? rs.bgm_volume_setting : rs.bgs_volume_setting;
  (bgm ? bgm_volume : bgs_volume) = int32_t(int64_t(The_Screen_State.volume_percent[kind]) * setting / 100);
}
