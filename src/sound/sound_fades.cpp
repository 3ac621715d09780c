#include <algorithm>
#include <cmath>

#include "data/game_settings.h"
#include "pictures/screen_state.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "sound/sound_internal.h"
#include "sound/sound_manager.h"

namespace {

bool Old_Data() { return The_Game_Settings.Word(Word_Data_Version) <= 210; }

int Trunc(double v) { return int(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); }

// The outgoing sound's volume R / T of the way from silence to `old`.
int Fade_Out_Volume(int R, int T, int old, double F) { return Trunc(Trunc(double(R) / T * old) * F); }

// The incoming sound's volume: (T - R) / T of V plus R / T of `from`.
int Fade_In_Volume(int R, int T, int V, int from, double F) {
  return Trunc((Trunc(double(T - R) / T * V) + int(int64_t(R) * from / T)) * F);
}

int Midi_Fade_Out(int R, int T, int old) {
  return Midi_Volume_Curve(Trunc((old - 110) * 1.27 - (T - R) * 127.0 / T));
}

int Count_Down(int R) {
  return R <= 0 ? -1 : std::max(R - std::max(1, The_Screen_Metrics.frame_interval), 0);
}

} // namespace

int Midi_Volume_Curve(int v) {
  if (Old_Data()) return v <= 0 ? v / 2 : v;
  return v < -110 ? v - (v + 110) / 2 : v;
}

void Sound_Manager::Update_Fades() {
  Screen_State& ss = The_Screen_State;
  Runtime_State& rs = The_Runtime_State;
  volume_factor = Old_Data() ? 1.0 : 2.5;
  const double F = volume_factor;

  if (bgm_fade_left != -1) {
    // A fade of 0 frames or less is immediate.
    int T = std::max(1, bgm_fade_total);
    int R = std::clamp(bgm_fade_left, 0, T);
    int old = bgm_old_volume, V = bgm_volume, from = bgm_fade_from;
    bool stopping = ss.bgm_number == -1;
    if (stopping) {
      if (bgm_old_is_midi) {
        Midi_Set_Volume(Midi_Fade_Out(R, T, old));
        if (R == 0) Midi_Stop();
      } else if (bgm_old_handle != 0) {
        Sound_Set_Volume(Fade_Out_Volume(R, T, old, F), bgm_old_handle);
        if (R == 0) Sound_Stop(bgm_old_handle);
      }
    } else {
      if (bgm_old_is_midi && bgm_is_midi) {
      } else if (bgm_old_is_midi) {
        Midi_Set_Volume(Midi_Fade_Out(R, T, old));
        if (R == 0) Midi_Stop();
      } else if (bgm_old_handle == bgm_handle) {
        bgm_old_handle = 0;
      } else if (bgm_old_handle != 0) {
        Sound_Set_Volume(Fade_Out_Volume(R, T, old, F), bgm_old_handle);
      }
      if (bgm_is_midi) {
        if ((V == 0 || ss.volume_percent[0] == 0) && R == 0) {
          if (!rs.midi_paused) Midi_Pause();
          rs.midi_paused = true;
        } else {
          if (rs.midi_paused && V != 0) {
            rs.midi_paused = false;
            Midi_Restart();
          }
          Midi_Set_Volume(
              Midi_Volume_Curve(Trunc((double(T - R) / T * V + int(int64_t(R) * from / T) - 110) * 1.27)));
        }
      } else if (bgm_handle != 0) {
        Sound_Set_Volume(Fade_In_Volume(R, T, V, from, F), bgm_handle);
      }
    }
    if (bgm_old_handle != 0 && R == 0) {
      Release_Handle(0, bgm_old_handle);
      bgm_old_handle = 0;
    }
    bgm_fade_left = Count_Down(R);
  }

  if (bgs_fade_left != -1) {
    int T = std::max(1, bgs_fade_total);
    int R = std::clamp(bgs_fade_left, 0, T);
    if (bgs_old_handle == bgs_handle)
      bgs_old_handle = 0;
    else if (bgs_old_handle != 0)
      Sound_Set_Volume(Fade_Out_Volume(R, T, bgs_old_volume, F), bgs_old_handle);
    if (bgs_handle != 0) Sound_Set_Volume(Fade_In_Volume(R, T, bgs_volume, bgs_fade_from, F), bgs_handle);
    if (R == 0 && bgs_old_handle != 0) {
      Sound_Stop(bgs_old_handle);
      Release_Handle(1, bgs_old_handle);
      bgs_old_handle = 0;
    }
    bgs_fade_left = Count_Down(R);
  }

  // Effects, first pass: start what is due. A stop request that falls due
  // ends the pass (it changes the list); requests due behind it are dropped.
  for (size_t i = 0; i < se_requests.size(); ++i) {
    Se_Request r = se_requests[i];
    if (Sound_Is_Playing(r.handle) <= 0) Sound_Stop(r.handle);
    if (r.delay != 0) continue;
    if (r.handle == -1) {
      Stop_Se(r.instance);
      break;
    }
    Sound_Play(r.handle, SOUND_PLAY_BACK, 1);
  }
  // Second pass: finished requests go, the rest count down.
  std::vector<int> finished_own;
  size_t kept = 0;
  for (size_t i = 0; i < se_requests.size(); ++i) {
    Se_Request r = se_requests[i];
    if (r.delay < 0 && Sound_Is_Playing(r.handle) <= 0) {
      if (r.instance != 0 && r.handle > 0) {
        Sound_Stop(r.handle);
        Sound_Delete(r.handle);
      } else if (r.handle > 0) {
        finished_own.push_back(r.handle);
      }
      continue;
    }
    r.delay = r.delay <= 0 ? -1 : std::max(r.delay - std::max(1, The_Screen_Metrics.frame_interval), 0);
    se_requests[kept++] = r;
  }
  se_requests.resize(kept);
  // A row's own sound stays loaded for its next play (up to Se_Cache_Rows
  // rows); a sound given by name is released when its play ends.
  for (int h : finished_own) {
    bool row_sound = false;
    const auto& rows = row_handles[2];
    int spare = std::min<int>(rs.spare_sound_row[2], int(rows.size()));
    for (int r = 0; r < spare && !row_sound; ++r) row_sound = rows[size_t(r)] == h;
    if (!row_sound) Release_Handle(2, h);
  }
  Trim_Se_Cache();
}

void Sound_Manager::Trim_Se_Cache() {
  const auto& rows = row_handles[2];
  auto in_use = [&](int h) {
    for (const Se_Request& r : se_requests)
      if (r.handle == h) return true;
    return Sound_Is_Playing(h) > 0;
  };
  for (;;) {
    int loaded = 0, oldest_row = -1;
    int64_t oldest = INT64_MAX;
    int spare = std::min<int>(The_Runtime_State.spare_sound_row[2], int(rows.size()));
    for (int r = 0; r < spare; ++r) {
      int h = rows[size_t(r)];
      if (h == 0) continue;
      ++loaded;
      if (in_use(h)) continue;
      auto use = se_last_use.find(r);
      int64_t when = use != se_last_use.end() ? use->second : 0;
      if (when < oldest) {
        oldest = when;
        oldest_row = r;
      }
    }
    if (loaded <= Se_Cache_Rows || oldest_row < 0) return;
    Release_Sound(2, oldest_row);
  }
}

bool Sound_Manager::Release_Unused(int forced) {
  for (int kind = 0; kind < 3; ++kind) {
    auto& rows = row_handles[kind];
    for (size_t r = 0; r < rows.size(); ++r) {
      int h = rows[r];
      if (h == 0) continue;
      if (!forced) {
        if (Sound_Is_Playing(h) > 0 || h == bgm_handle || h == bgs_handle) continue;
        bool requested = false;
        if (kind == 2)
          for (const Se_Request& q : se_requests) requested = requested || q.handle == h;
        if (requested) continue;
      }
      rows[r] = 0;
      if (kind == 2) se_last_use.erase(int(r));
      // Another row or channel may share the handle (a file given by name
      // for both BGM and BGS): it is deleted once nothing holds it.
      auto& named = Named_Sound_Map(kind);
      for (auto it = named.begin(); it != named.end();)
        it = it->second == h ? named.erase(it) : std::next(it);
      if (forced || !Handle_Held(h)) Delete_Sound_Handle(*this, h);
    }
  }
  // The sounds that failed are reported again when they fail next.
  failed_sounds.clear();
  if (forced) {
    Sound_Delete_All(0);
    named_music.clear();
    named_effects.clear();
    base_frequency.clear();
    loop_start.clear();
    loop_end.clear();
  }
  return true;
}
