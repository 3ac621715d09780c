/*
 * Starts, replaces and stops three kinds of sound: music (0), background sound (1) and sound
 * effects (2). Music and background sound each have a current and an outgoing slot: Play moves the
 * current handle to the outgoing slot, installs the new one and sets the target volume and fade
 * counters, without waiting for the fade. Sound effects become entries in se_requests instead. The
 * screen state mirrors the row, name and values of the first two kinds, and the row stored there
 * is how a repeated request is recognised.
 */
#include <algorithm>

#include "data/database.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "sound/sound_internal.h"
#include "sound/sound_manager.h"

namespace {

// Kinds 0, 1 and 2 read database types 1, 2 and 3.
int Item(int kind, int row, int item) { return The_System_Database.Read_Number(kind + 1, row, item); }

// A cell left at 0 means 100 percent; other values pass unchanged, so 1 stays 1 percent.
int Percent_Or_100(int value) { return value == 0 ? 100 : value; }

void Set_Values(int32_t (&values)[3], int a, int b, int c) {
  values[0] = a;
  values[1] = b;
  values[2] = c;
}

} // namespace

// A negative row or an empty name plays nothing. Instance -1 is not 0, so Play sounds a duplicate
// and leaves the row's own handle alone.
void Play_Se_If_Set(int row) {
  if (row < 0 || The_System_Database.Read_String(3, row, 0).empty()) return;
  The_Sound_Manager.Play(2, row, 0, 0, -1);
}

void Sound_Manager::Play(int kind, int row, int frames, int position, int instance) {
  Screen_State& ss = The_Screen_State;
  Runtime_State& rs = The_Runtime_State;
  if (kind < 0 || kind > 2) return;
  // With the kind switched off, the requested row is still recorded, -1 (stop) included, but no
  // sound is touched.
  if (!Sound_Mode_Allows(kind)) {
    if (kind == 0 && row > -2) ss.bgm_number = row;
    if (kind == 1 && row > -2) ss.bgs_number = row;
    return;
  }
  // 65535 is -1 as an unsigned 16-bit number, so it means stop as well.
  if (row == 65535) row = -1;
  if (!midi_preloaded) Preload_Midi();
  // A fade of fewer than 0 frames is taken as 0 (the fade formulas divide by its length).
  if (kind != 2) frames = std::max(frames, 0);

  if (kind == 0) {
    // Asking for the music already playing does not restart it unless a position is given. Only
    // the volume setting is read again; bgm_volume keeps its value until something recomputes it.
    if (row == ss.bgm_number) {
      if (row < 0) return;
      if (position != 0) {
        if (bgm_is_midi) {
          // A song restarted at a position plays in its own key.
          Midi_Stop();
          midi_key = 0;
          Midi_Play(midi_song, position, midi_key);
        } else {
          Sound_Stop(bgm_handle);
          Sound_Set_Position_Time(position, bgm_handle);
          Sound_Play(bgm_handle, SOUND_PLAY_LOOP, 0);
        }
      }
      rs.bgm_volume_setting = Percent_Or_100(Item(0, row, 1));
      return;
    }
    // There is only one outgoing slot. If A is fading out under B and C is requested, A is cut
    // here so that B can take the slot. If A itself is requested again, its handle is kept for
    // reuse.
    if (bgm_old_handle != 0 && bgm_old_handle != Row_Handle(0, row)) {
      Sound_Set_Volume(0, bgm_old_handle);
      Release_Handle(0, bgm_old_handle);
    }
    // This test needs the old flag, which is overwritten just below. When the current music is
    // also MIDI, stopping here would cut that song.
    if (bgm_old_is_midi && !bgm_is_midi) {
      Midi_Stop();
      Time_Wait_Ms(1);
    }
    bgm_old_is_midi = bgm_is_midi;
    bgm_old_handle = bgm_handle;
    if (row == -1) {
      bgm_old_volume = bgm_volume;
      bgm_is_midi = false;
      bgm_volume = 0;
      // With no fade, a row below spare_sound_row[0] gives up its sound at once. The row's handle
      // is zeroed first if it is the one deleted, so the row does not keep a dead handle.
      if (frames == 0 && ss.bgm_number >= 0 && ss.bgm_number < rs.spare_sound_row[0] && bgm_handle != 0) {
        // Deleted at once: nothing may fade it out afterwards.
        if (Row_Handle(0, ss.bgm_number) == bgm_handle) Set_Row_Handle(0, ss.bgm_number, 0);
        Delete_Sound_Handle(*this, bgm_handle);
        bgm_old_handle = 0;
      }
      ss.bgm_number = -1;
      bgm_handle = 0;
      // One more than the requested frames: 0 gives a length of 1 and 30 gives 31, so the total is
      // never 0.
      bgm_fade_left = bgm_fade_total = frames + 1;
      bgm_fade_from = 0;
      ss.bgm_name.clear();
      return;
    }
    ss.bgm_number = row;
    if (row < -1) return;
    // Midi_Row answers 1 for a song played as MIDI and -1 for a row that starts nothing; other
    // answers go on to the sampled sound below.
    if (Midi_Row(row) == 1) {
      if (!The_Run_Settings.midi_enabled) return;
      bgm_is_midi = true;
      bgm_handle = 0;
      bgm_old_volume = bgm_volume;
      Midi_Set_Volume(-127);
      bgm_speed = Percent_Or_100(Item(0, row, 2));
      Midi_Set_Tempo(float(bgm_speed * 0.01));
      int v = Percent_Or_100(Item(0, row, 1));
      // A row volume of 80 under a master volume of 50 gives a target of 40.
      bgm_volume = v * ss.volume_percent[0] / 100;
      rs.bgm_volume_setting = v;
      bgm_fade_from = 0;
      bgm_fade_left = bgm_fade_total = frames + 1;
      // For a MIDI row, item 3 is the key shift; for sampled music the same cell is the loop
      // point.
      midi_key = std::clamp(Item(0, row, 3), -24, 24);
      midi_song = row + 1;
      Midi_Play(midi_song, position, midi_key);
      if (bgm_volume == 0) {
        Midi_Pause();
        rs.midi_paused = true;
      } else {
        rs.midi_paused = false;
      }
      ss.bgm_name = The_System_Database.Read_String(1, row, 0);
      Set_Values(ss.bgm_values, v, bgm_speed, 0);
      return;
    }
    if (Midi_Row(row) == -1) return;
    bgm_is_midi = false;
    // The outgoing sound loses its entry in named_music. The loop must stop after the erase,
    // because the iterator is no longer valid.
    if (bgm_old_handle != 0)
      for (auto it = named_music.begin(); it != named_music.end(); ++it)
        if (it->second == bgm_old_handle) {
          named_music.erase(it);
          break;
        }
    if (!Load_Sound(0, row)) {
      bgm_fade_left = bgm_fade_total = frames + 1;
      bgm_volume = Item(0, row, 1);
      Set_Values(ss.bgm_values, Item(0, row, 1), bgm_speed, Item(0, row, 3));
      return;
    }
    int h = Row_Handle(0, row);
    if (h == 0) {
      // Nothing to play: the channel stops, and the outgoing sound fades out.
      ss.bgm_number = -1;
      bgm_old_volume = bgm_volume;
      bgm_volume = 0;
      bgm_handle = 0;
      bgm_fade_from = 0;
      bgm_fade_left = bgm_fade_total = frames + 1;
      rs.bgm_volume_setting = 0;
      ss.bgm_name.clear();
      return;
    }
    bgm_handle = h;
    bgm_old_volume = bgm_volume;
    int v = Percent_Or_100(Item(0, row, 1));
    bgm_volume = v * ss.volume_percent[0] / 100;
    rs.bgm_volume_setting = v;
    bgm_fade_from = 0;
    bgm_fade_left = bgm_fade_total = frames + 1;
    int item3 = Item(0, row, 3);
    // A loop point in the row wins over the sample positions stored for the handle; with neither,
    // the loop point is time 0.
    if (item3 != 0) {
      Sound_Set_Loop_Point_Time(item3, h);
    } else {
      auto start = loop_start.find(h);
      if (start != loop_start.end())
        Sound_Set_Loop_Point_Samples(start->second, h);
      else
        Sound_Set_Loop_Point_Time(0, h);
      auto end = loop_end.find(h);
      if (end != loop_end.end()) Sound_Set_Loop_Start_Samples(end->second, h);
    }
    int speed = Item(0, row, 2);
    if (speed > 0) {
      Sound_Set_Frequency(Scaled_Frequency(base_frequency[h], speed), h);
      bgm_speed = speed;
    } else {
      Sound_Set_Frequency(-1, h);
      bgm_speed = 100;
    }
    // If the new row resolves to the handle already playing, it is neither muted nor restarted,
    // unless a position is given.
    if (bgm_old_handle != h) Sound_Set_Volume(0, h);
    if (position >= 1) {
      Sound_Set_Position_Time(position, h);
      Sound_Play(h, SOUND_PLAY_LOOP, 0);
    } else if (bgm_old_handle != h) {
      Sound_Play(h, SOUND_PLAY_LOOP, 1);
    }
    ss.bgm_name = The_System_Database.Read_String(1, row, 0);
    Set_Values(ss.bgm_values, v, bgm_speed, item3);
    return;
  }

  if (kind == 1) {
    if (row == ss.bgs_number) return;
    if (bgs_old_handle != 0 &&
        (row == -1 || (row >= 0 && Row_Handle(1, row) != 0 && Row_Handle(1, row) != bgs_old_handle))) {
      Sound_Set_Volume(0, bgs_old_handle);
      Release_Handle(1, bgs_old_handle);
    }
    bgs_old_handle = bgs_handle;
    if (row == -1) {
      bgs_old_volume = bgs_volume;
      bgs_volume = 0;
      if (frames == 0 && ss.bgs_number >= 0 && ss.bgs_number < rs.spare_sound_row[1] && bgs_handle != 0) {
        if (Row_Handle(1, ss.bgs_number) == bgs_handle) Set_Row_Handle(1, ss.bgs_number, 0);
        Delete_Sound_Handle(*this, bgs_handle);
        bgs_old_handle = 0;
      }
      ss.bgs_number = -1;
      bgs_handle = 0;
      bgs_fade_left = bgs_fade_total = frames + 1;
      bgs_fade_from = 0;
      ss.bgs_name.clear();
      return;
    }
    // bgs_number is still the old row here, so a later request for this row is not mistaken for
    // one already playing.
    if (row >= 0 && !Load_Sound(1, row)) {
      bgs_fade_left = bgs_fade_total = frames + 1;
      bgs_volume = Item(1, row, 1);
      Set_Values(ss.bgs_values, Item(1, row, 1), bgs_speed, Item(1, row, 3));
      return;
    }
    // Rows below -1 count as having no sound, so they stop the channel just as a row with handle 0
    // does.
    int h = row < -1 ? 0 : Row_Handle(1, row);
    if (h == 0) {
      ss.bgs_number = -1;
      bgs_old_volume = bgs_volume;
      bgs_volume = 0;
      bgs_handle = 0;
      bgs_fade_left = bgs_fade_total = frames + 1;
      bgs_fade_from = 0;
      rs.bgs_volume_setting = ss.bgs_values[0];
      ss.bgs_name.clear();
      return;
    }
    ss.bgs_number = row;
    bgs_handle = h;
    bgs_old_volume = bgs_volume;
    int v = Percent_Or_100(Item(1, row, 1));
    bgs_fade_from = 0;
    // The target never falls below 1: a row volume of 5 under a master of 10 gives 0 by integer
    // division and is raised to 1.
    bgs_volume = std::max(1, v * ss.volume_percent[1] / 100);
    bgs_fade_left = bgs_fade_total = frames + 1;
    rs.bgs_volume_setting = v;
    int item3 = Item(1, row, 3);
    if (item3 != 0) {
      Sound_Set_Loop_Point_Time(item3, h);
    } else {
      auto start = loop_start.find(h);
      if (start != loop_start.end())
        Sound_Set_Loop_Point_Samples(start->second, h);
      else
        Sound_Set_Loop_Point_Time(0, h);
    }
    int speed = Item(1, row, 2);
    if (speed != 0) {
      bgs_speed = speed;
      Sound_Set_Frequency(Scaled_Frequency(base_frequency[h], speed), h);
    } else {
      bgs_speed = 100;
      Sound_Set_Frequency(-1, h);
    }
    // Silent before it starts, so the first buffer is not heard at full volume.
    Sound_Set_Volume(0, h);
    if (position >= 1) {
      Sound_Set_Position_Time(position, h);
      Sound_Play(h, SOUND_PLAY_LOOP, 0);
    } else {
      Sound_Play(h, SOUND_PLAY_LOOP, 1);
    }
    ss.bgs_name = The_System_Database.Read_String(2, row, 0);
    Set_Values(ss.bgs_values, Item(1, row, 1), bgs_speed, item3);
    return;
  }

  // A master volume of 0 or less ends the call here, before loading or queueing; this applies to
  // stop requests too.
  int master = ss.volume_percent[2];
  if (master <= 0) return;
  if (row >= 0) Load_Sound(2, row);
  if (row == -1) {
    if (frames == 0)
      Stop_Se(instance);
    else
      se_requests.push_back({-1, frames, instance});
    return;
  }
  if (row < 0) return;
  int own = Row_Handle(2, row);
  // Nothing loaded: no request (a failed duplicate would read as a stop request).
  if (own <= 0) return;
  // A nonzero instance plays on a duplicate, so it can overlap the row's own handle; instance 0
  // uses that handle directly.
  int h = instance != 0 ? Sound_Duplicate(own, 1) : own;
  if (h <= 0) return;
  // Nothing is started here. The request carries the handle, and the volume and frequency set
  // below act on that same handle.
  se_requests.push_back({h, frames, instance});
  // The play counter serves as a time stamp: a larger number means a more recent use of the row.
  se_last_use[row] = ++se_play_count;
  int item1 = Item(2, row, 1);
  // Item 1 at 0 gives the plain master volume. Otherwise 50 under a master of 80 gives 40, and a
  // result of 0 is raised to 1.
  int v = item1 != 0 ? std::max(1, item1 * master / 100) : master;
  Sound_Set_Volume(int(v * volume_factor), h);
  int speed = Item(2, row, 2);
  // The base frequency is recorded under the row's own handle, not the duplicate's. Using find
  // avoids adding an empty entry when none is recorded.
  auto base = base_frequency.find(own);
  if (speed != 0)
    Sound_Set_Frequency(
        Scaled_Frequency(base != base_frequency.end() ? base->second : Sound_Get_Frequency(own), speed), h);
  else
    Sound_Set_Frequency(-1, h);
}
