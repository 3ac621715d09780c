/*
 * Keeps track of which sound handles are loaded and what still holds them: the row tables, the
 * name maps, the BGM and BGS channels, the effect requests and the list of named effects.
 * Load_Sound fills a row on demand from the database and reports an unreadable file once, through
 * failed_sounds. Release_Handle removes a row and a name entry, then asks Handle_Held whether the
 * handle may be deleted. Delete_Sound_Handle clears the per-handle data but not the tables, so its
 * callers must take the handle out of those themselves.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"

#include "sound/sound_internal.h"

namespace {

int Row_Count(int kind) { return std::max(0, The_System_Database.Data_Count(kind + 1)); }

bool Names_Midi(const std::string& name) {
  return name.find(".mid") != std::string::npos || name.find(".MID") != std::string::npos;
}

} // namespace

bool Sound_Mode_Allows(int kind) {
  int mode = The_Config_Settings.SEandBGM;
  return kind == 2 ? (mode == 1 || mode == 3) : (mode == 2 || mode == 3);
}

bool Read_Sound_File(const std::string& name, std::vector<uint8_t>& bytes) {
  // The name comes from game data: it must stay inside the game folder.
  if (name.empty() || !Is_Safe_Path(The_Game_Paths.data_folder + name)) return false;
  return File_Read_All(The_Game_Paths.data_folder_path + name, bytes);
}

void Sound_Load_Settings(int kind) {
  Sound_Set_Load_Option(kind == 2 ? 1 : 0);
  Sound_Set_Load_Type(kind == 2 ? SOUND_LOAD_DECODE_ALL : SOUND_LOAD_STREAM);
}

int Scaled_Frequency(int base, int percent) {
  // 44100 at 150 percent gives 66150, and 0 percent gives 1. The product is formed in 64 bits
  // because 44100 times 50000 already exceeds a 32-bit int.
  int64_t hz = int64_t(base) * percent / 100;
  return int(std::clamp<int64_t>(hz, 1, INT32_MAX));
}

void Forget_Handle(Sound_Manager& m, int handle) {
  m.base_frequency.erase(handle);
  m.loop_start.erase(handle);
  m.loop_end.erase(handle);
}

void Delete_Sound_Handle(Sound_Manager& m, int handle) {
  if (handle <= 0) return;
  Sound_Stop(handle);
  Sound_Delete(handle);
  Forget_Handle(m, handle);
}

std::string Blank_Sound_Row_Key(int type, int row) {
  return "<row " + std::to_string(type) + "-" + std::to_string(row) + " without a file>";
}

bool First_Sound_Failure(Sound_Manager& m, const std::string& key) {
  return m.failed_sounds.insert(key).second;
}

std::map<std::string, int>& Named_Sound_Map(int kind) { return kind / 2 == 0 ? named_music : named_effects; }

int Sound_Manager::Row_Handle(int kind, int row) const {
  if (kind < 0 || kind > 2 || row < 0 || size_t(row) >= row_handles[kind].size()) return 0;
  return row_handles[kind][size_t(row)];
}

void Sound_Manager::Set_Row_Handle(int kind, int row, int handle) {
  if (kind < 0 || kind > 2 || row < 0) return;
  auto& rows = row_handles[kind];
  if (size_t(row) >= rows.size()) rows.resize(size_t(row) + 1, 0);
  rows[size_t(row)] = handle;
}

int Sound_Manager::Midi_Row(int row) const {
  return row >= 0 && size_t(row) < midi_rows.size() ? midi_rows[size_t(row)] : 0;
}

bool Sound_Manager::Reset_Slots() {
  midi_rows.assign(size_t(Row_Count(0)) + 20, 0);
  // Row tables can only grow here, so handles already loaded keep their rows; midi_rows, in
  // contrast, has just been zeroed, and its songs must be marked again.
  for (int kind = 0; kind < 3; ++kind)
    if (row_handles[kind].size() < size_t(Row_Count(kind)) + 20)
      row_handles[kind].resize(size_t(Row_Count(kind)) + 20, 0);
  // Sounds deleted with every handle (the reset block) leave no name behind,
  // or the next request of that file would find the name and play nothing.
  for (auto* named : {&named_music, &named_effects})
    for (auto it = named->begin(); it != named->end();)
      it = Sound_Is_Playing(it->second) < 0 ? named->erase(it) : std::next(it);
  volume_factor = 2.5;
  return true;
}

bool Sound_Manager::Reset() {
  midi_rows.assign(size_t(Row_Count(0)) + 20, 0);
  // Runs while the channel handles, name maps and lists are still filled; once they are cleared
  // below, much of the record of what to delete would be gone.
  Release_Unused(1);
  bgm_handle = bgm_old_handle = bgs_handle = bgs_old_handle = 0;
  bgm_fade_left = bgm_fade_total = bgs_fade_left = bgs_fade_total = -1;
  bgm_volume = bgs_volume = 100;
  bgm_speed = bgs_speed = 100;
  loaded_se_count = 0;
  midi_preloaded = false;
  bgm_is_midi = false;
  named_music.clear();
  named_effects.clear();
  se_requests.clear();
  named_se_playing.clear();
  se_last_use.clear();
  return true;
}

bool Clear_Sound_Queues() {
  The_Sound_Manager.se_requests.clear();
  return true;
}

bool Sound_Manager::Load_Sound(int kind, int row) {
  if (row == -1) return true;
  if (kind < 0 || kind > 2 || row < 0) return true;
  if (!Sound_Mode_Allows(kind)) return true;
  // A registered MIDI song gets no handle; false here means it is not a sampled sound, and no
  // message is shown.
  if (kind == 0 && Midi_Row(row) == 1) return false;
  // Spare rows are filled by Load_File_Sound under a file name; loading them here as well would
  // give one file two handles.
  if (row >= The_Runtime_State.spare_sound_row[kind]) return true;
  Sound_Load_Settings(kind);
  if (Row_Handle(kind, row) != 0) return true;
  int type = kind + 1;
  std::string name = The_System_Database.Read_String(type, row, 0);
  const std::string path = The_Game_Paths.data_folder_path + name;
  std::vector<uint8_t> bytes;
  if (!Read_Sound_File(name, bytes)) {
    // With an empty name, path is just the data folder, the same for each blank row, so the row's
    // own key is used; otherwise the first report would silence the rest.
    if (!First_Sound_Failure(*this, name.empty() ? Blank_Sound_Row_Key(type, row) : path)) return false;
    std::string line2 =
        name.empty()
            ? Fill_Message(Message_Text(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。"
                                        u"ファイル名を設定してください。"),
                           {type, row})
            : Fill_Message(Message_Text(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"),
                           {type, row, Game_File_Name(path)});
    Show_Error_Box(true, Message_Text(u"音声ファイル読み込みエラー"), line2, Get_Error_Location_Text());
    return false;
  }
  // Tested after the read, so a MIDI file that does not exist is reported as not found rather than
  // as the wrong type.
  if (kind != 0 && Names_Midi(name)) {
    if (!First_Sound_Failure(*this, path)) return false;
    Show_Error_Box(true,
                   Message_Text(kind == 1 ? u"音声ファイル読み込みエラー  BGSにMIDIが設定されています"
                                          : u"音声ファイル読み込みエラー　SEにMIDIが設定されています"),
                   name, Get_Error_Location_Text());
    return false;
  }
  int handle = Sound_Load_From_Memory(bytes.data(), bytes.size(), 3, -1);
  if (handle == -1) return false;
  failed_sounds.erase(path);
  Forget_Handle(*this, handle);
  Set_Row_Handle(kind, row, handle);
  base_frequency[handle] = Sound_Get_Frequency(handle);
  if (kind != 2)
    Read_Loop_Tags(handle, bytes.data(), bytes.size());
  else
    loaded_se_count += 1;
  return true;
}

// The outgoing handles bgm_old_handle and bgs_old_handle do not count as holders, so a sound that
// is only fading out can be deleted. Callers that drop a reference must clear it before asking, or
// they find their own entry.
bool Sound_Manager::Handle_Held(int handle) const {
  if (handle <= 0) return false;
  if (handle == bgm_handle || handle == bgs_handle) return true;
  for (const auto& rows : row_handles)
    if (std::find(rows.begin(), rows.end(), handle) != rows.end()) return true;
  for (const Se_Request& r : se_requests)
    if (r.handle == handle) return true;
  if (std::find(named_se_playing.begin(), named_se_playing.end(), handle) != named_se_playing.end())
    return true;
  for (const auto* named : {&named_music, &named_effects})
    for (const auto& entry : *named)
      if (entry.second == handle) return true;
  return false;
}

void Sound_Manager::Release_Handle(int kind, int handle) {
  if (handle == 0 || kind < 0 || kind > 2) return;
  // A kind guards its own channel here; a handle playing on the other channel passes, loses its
  // row and name, and is kept by the Handle_Held test at the end.
  if (kind == 0 && handle == bgm_handle) return;
  if (kind == 1 && handle == bgs_handle) return;
  if (kind == 2)
    for (const Se_Request& r : se_requests)
      if (r.handle == handle) return;
  auto& rows = row_handles[kind];
  int count = std::min<int>(Row_Count(kind), int(rows.size()));
  for (int r = 0; r < count; ++r)
    if (rows[size_t(r)] == handle) {
      rows[size_t(r)] = 0;
      if (kind == 2) se_last_use.erase(r);
      break;
    }
  auto& named = Named_Sound_Map(kind);
  for (auto it = named.begin(); it != named.end(); ++it)
    if (it->second == handle) {
      named.erase(it);
      break;
    }
  // Deleted once nothing else holds it (a row of another kind, the other
  // channel); a sound no row or name holds any more is deleted too.
  if (!Handle_Held(handle))
    Delete_Sound_Handle(*this, handle);
  else if (handle != bgm_handle && handle != bgs_handle)
    Sound_Stop(handle);
}

bool Sound_Manager::Release_Sound(int kind, int row) {
  int handle = Row_Handle(kind, row);
  // Row_Handle gives 0 for a kind or row out of range, so this test also keeps a bad kind from
  // indexing spare_sound_row below.
  if (row < 0 || handle == 0 || handle == bgm_handle || handle == bgs_handle) return false;
  Delete_Sound_Handle(*this, handle);
  Set_Row_Handle(kind, row, 0);
  if (kind == 2) se_last_use.erase(row);
  // A spare row's file is also in the name map; leaving it there would make the next request find
  // a deleted handle and skip loading.
  if (row >= The_Runtime_State.spare_sound_row[kind]) {
    auto& named = Named_Sound_Map(kind);
    auto it = named.find(The_Game_Paths.data_folder_path + The_System_Database.Read_String(kind + 1, row, 0));
    if (it != named.end()) {
      // A spare row holds the name map's own handle: delete it only once.
      if (it->second != handle) Delete_Sound_Handle(*this, it->second);
      named.erase(it);
    }
  }
  return true;
}

void Sound_Manager::Preload_Midi() {
  if (midi_rows.empty()) Reset_Slots();
  int spare = std::min<int>(The_Runtime_State.spare_sound_row[0], int(midi_rows.size()));
  for (int r = 0; r < spare; ++r) {
    std::string name = The_System_Database.Read_String(1, r, 0);
    std::string tail = name.size() > 5 ? name.substr(name.size() - 5) : name;
    if (!Names_Midi(tail)) continue;
    std::vector<uint8_t> bytes;
    if (!Read_Sound_File(name, bytes)) {
      Show_Error_Box(
          true, Message_Text(u"MIDI読み込みエラー"),
          Fill_Message(Message_Text(u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), {1, r, name}),
          "");
      // -1 differs from the 1 that Load_Sound tests for, so a later load treats the row as an
      // ordinary file and looks for it again.
      midi_rows[size_t(r)] = -1;
      continue;
    }
    if (The_Run_Settings.midi_enabled) Midi_Add_List_From_Memory(bytes.data(), bytes.size(), r + 1);
    // Marked even with MIDI turned off, which keeps Load_Sound from trying to decode the song as a
    // sampled sound.
    midi_rows[size_t(r)] = 1;
  }
  midi_preloaded = true;
}

void Sound_Manager::Stop_Se(int instance) {
  std::vector<Se_Request> kept;
  kept.reserve(se_requests.size());
  for (const Se_Request& r : se_requests) {
    if (instance != -1 && r.instance != instance) {
      kept.push_back(r);
      continue;
    }
    Sound_Stop(r.handle);
    // A nonzero instance is a duplicate owned by its request, so it is deleted with it; instance 0
    // borrows the row's handle, which stays loaded. The sign test skips stop requests, whose
    // handle is -1.
    if (r.instance != 0 && r.handle > 0) Sound_Delete(r.handle);
  }
  se_requests.swap(kept);
  if (instance == 0 || instance == -1) {
    auto& rows = row_handles[2];
    int count = std::min<int>(Row_Count(2), int(rows.size()));
    for (int r = 0; r < count; ++r)
      if (rows[size_t(r)] != 0) Sound_Stop(rows[size_t(r)]);
    // These were pushed out of their rows, so the loop above can miss them. They are stopped but
    // not deleted, as the name map may still hold them.
    for (int h : named_se_playing)
      if (Sound_Is_Playing(h) > 0) Sound_Stop(h);
    named_se_playing.clear();
  }
}

int Count_Loaded_Sounds() {
  int n = 0;
  for (int kind = 0; kind < 3; ++kind) {
    const auto& rows = The_Sound_Manager.row_handles[kind];
    int count = std::min<int>(Row_Count(kind), int(rows.size()));
    // Each nonzero row adds 1, so a handle in two rows counts twice, unlike in
    // Sound_Manager_Owned_Handles.
    for (int r = 0; r < count; ++r) n += rows[size_t(r)] != 0;
  }
  return n;
}

std::vector<int> Sound_Manager_Owned_Handles() {
  const Sound_Manager& m = The_Sound_Manager;
  // The set removes duplicates and gives the handles in ascending order. Outgoing channel handles
  // are included, though Handle_Held ignores them.
  std::set<int> owned;
  for (const auto& rows : m.row_handles)
    for (int h : rows)
      if (h > 0) owned.insert(h);
  for (int h : {m.bgm_handle, m.bgm_old_handle, m.bgs_handle, m.bgs_old_handle})
    if (h > 0) owned.insert(h);
  for (const Se_Request& r : m.se_requests)
    if (r.handle > 0) owned.insert(r.handle);
  for (int h : m.named_se_playing)
    if (h > 0) owned.insert(h);
  for (const auto* named : {&named_music, &named_effects})
    for (const auto& entry : *named)
      if (entry.second > 0) owned.insert(entry.second);
  return std::vector<int>(owned.begin(), owned.end());
}
