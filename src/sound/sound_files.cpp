/*
 * Turns a request for a sound by file name into a spare row of the system database that can be
 * played like an ordinary row. Play_By_Name splits the request text, has Load_File_Sound put the
 * file's handle into the name map of its kind (or register a MIDI song under row + 1), then copies
 * the handle and settings into the row. Name-map keys are the data folder path plus the name, and
 * Release_File_Sound takes the same key. Read_Loop_Tags works on the raw file image, so it runs
 * while the bytes are still in memory.
 */
#include <algorithm>
#include <cstring>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "pictures/screen_state.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "sound/sound_internal.h"
#include "sound/sound_manager.h"

namespace {

bool Tail_Names_Midi(const std::string& key) {
  std::string tail = key.size() > 5 ? key.substr(key.size() - 5) : key;
  return tail.find(".mid") != std::string::npos || tail.find(".MID") != std::string::npos;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The decimal text-to-integer rule: blanks, a sign, digits up to the first other character.
int Read_Int(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int64_t v = 0;
  // Capping inside the loop keeps v * 10 + 9 within 64 bits however long the digits run. " -12x"
  // gives -12, and a text without digits gives 0.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    v = std::min<int64_t>(v * 10 + (s[i] - '0'), INT32_MAX);
  return int(negative ? -v : v);
}

// Digits at `at` as a sample count, saturating at INT32_MAX.
int64_t Read_Count(const uint8_t* p, size_t at, size_t end) {
  int64_t v = 0;
  for (; at < end && p[at] >= '0' && p[at] <= '9'; ++at)
    v = std::min<int64_t>(v * 10 + (p[at] - '0'), INT32_MAX);
  return v;
}

} // namespace

void Sound_Manager::Read_Loop_Tags(int handle, const uint8_t* image, size_t size) {
  // Old points go first, so a handle number used before keeps nothing from its earlier sound when
  // the new image has no tags.
  loop_start.erase(handle);
  loop_end.erase(handle);
  if (!image) return;
  static const char start_tag[] = "LOOPSTART=", length_tag[] = "LOOPLENGTH=";
  const size_t start_len = sizeof start_tag - 1, length_len = sizeof length_tag - 1;
  // A tag starts in the first 1,000 bytes; the tag and its digits may run
  // on up to the end of the image.
  size_t search_end = std::min<size_t>(size, 1000);
  int64_t start = 0, length = 0;
  for (size_t i = 0; i < search_end; ++i) {
    if (image[i] != 'L') continue;
    if (i + start_len <= size && std::memcmp(image + i, start_tag, start_len) == 0)
      start = Read_Count(image, i + start_len, size);
    else if (i + length_len <= size && std::memcmp(image + i, length_tag, length_len) == 0)
      length = Read_Count(image, i + length_len, size);
  }
  // The points never lie past the end of the sound.
  int64_t total = Sound_Get_Total_Samples(handle);
  int64_t limit = total > 0 ? std::min<int64_t>(total, INT32_MAX) : INT32_MAX;
  if (start != 0) loop_start[handle] = int(std::min(start, limit));
  // The tag holds a length but the map holds an end: start 1000 and length 5000 give 6000, or 4000
  // when the sound has 4000 samples.
  if (length != 0) loop_end[handle] = int(std::min(start + length, limit));
}

void Release_File_Sound(const std::string& key) {
  for (auto* named : {&named_music, &named_effects}) {
    auto it = named->find(key);
    if (it == named->end()) continue;
    int h = it->second;
    // The name goes before Handle_Held is asked, since that also searches the name maps and would
    // otherwise find this very entry.
    named->erase(it);
    Sound_Manager& m = The_Sound_Manager;
    // A row or the playing channel may still hold it: it goes when they let go.
    if (!m.Handle_Held(h)) Delete_Sound_Handle(m, h);
  }
}

void Sound_Manager::Load_File_Sound(int kind, int row, const std::string& name) {
  if (kind < 0 || kind > 2 || row < 0) return;
  std::string key = The_Game_Paths.data_folder_path + name;
  bool midi = false;
  if (kind == 0) {
    midi = Tail_Names_Midi(key);
    if (midi_rows.size() <= size_t(row)) midi_rows.resize(size_t(row) + 1, 0);
    // Set before the early return below, so a spare row that last held a MIDI song is marked
    // correctly even when the new file is already loaded.
    midi_rows[size_t(row)] = midi ? 1 : 0;
  }
  auto& named = Named_Sound_Map(kind);
  // A MIDI song has no handle or name-map entry; it is registered per row, so its file is read
  // again for each request.
  if (!midi && named.count(key)) return;
  // A file that failed is looked for again at every request, but neither
  // warned of nor reported again until the sounds are released.
  const bool reported = failed_sounds.count(key) != 0;
  if (!reported &&
      (Contains(key, ".png") || Contains(key, ".PNG") || Contains(key, ".jpg") || Contains(key, ".JPG")))
    Show_Error_Box(true, Message_Text(u"音声ファイル読み込みエラー　強制終了の可能性があります"),
                   Fill_Message(Message_Text(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"),
                                {Game_File_Name(key)}),
                   Get_Error_Location_Text());
  std::vector<uint8_t> bytes;
  if (!Read_Sound_File(name, bytes)) {
    if (!First_Sound_Failure(*this, key)) return;
    Show_Error_Box(true, Message_Text(u"音声ファイル読み込みエラー"),
                   Fill_Message(Message_Text(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), {Game_File_Name(key)}),
                   "");
    return;
  }
  Sound_Load_Settings(kind);
  if (midi) {
    Midi_Add_List_From_Memory(bytes.data(), bytes.size(), row + 1);
    failed_sounds.erase(key);
    return;
  }
  if (kind == 0) Midi_Delete_List_Item(row + 1);
  int handle = Sound_Load_From_Memory(bytes.data(), bytes.size(), 3, -1);
  // Not decoded (no report of its own): its warning is not given again.
  if (handle == -1) {
    failed_sounds.insert(key);
    return;
  }
  failed_sounds.erase(key);
  Forget_Handle(*this, handle);
  named[key] = handle;
  base_frequency[handle] = Sound_Get_Frequency(handle);
  if (kind == 0) Read_Loop_Tags(handle, bytes.data(), bytes.size());
}

int Sound_Manager::Play_By_Name(int kind, int frames, int item3, int volume, int speed, int position,
                                const std::string& request) {
  Runtime_State& rs = The_Runtime_State;
  Screen_State& ss = The_Screen_State;
  if (kind < 0 || kind > 2) return -1;
  if (request == "INITIALIZE") {
    Play(0, -1, 0, 0, -1);
    Play(1, -1, 0, 0, -1);
    // At once: the reset clears the fades that would stop a MIDI song, and
    // releases every other sound.
    if (bgm_is_midi || bgm_old_is_midi) Midi_Stop();
    bgm_old_is_midi = false;
    rs.midi_paused = false;
    // Stop_Se works from the request and named-effect lists, which Reset empties, so it has to
    // come first.
    Stop_Se(-1);
    Reset();
    return -10;
  }
  rs.named_volume = volume;
  int type = kind + 1;
  // The turn cycles through ten rows and moves on at the end of the function, so a request that
  // returns -1 or -10 leaves the same row for the next one.
  int R = rs.spare_sound_row[kind] + rs.spare_sound_turn[kind];
  if (The_System_Database.Data_Count(type) <= R) The_System_Database.Set_Data_Count(type, R + 1);
  std::string text = request;
  std::erase(text, '\r');
  size_t first_break = text.find('\n');
  if (text.empty() || first_break == 0 || first_break == 1) return -1;
  // The name, then the volume, the speed and the third value: lines past
  // these are not read.
  std::string lines[4];
  size_t count = 0;
  // "a.ogg\n80\n120" fills three lines, so item3 keeps the caller's value. A line that is present
  // but empty still counts, and reads as 0 rather than leaving the argument in place.
  for (size_t at = 0; count < 4;) {
    size_t next = text.find('\n', at);
    lines[count++] = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  std::string name = std::move(lines[0]);
  if (count > 1) volume = Read_Int(lines[1]);
  if (count > 2) speed = Read_Int(lines[2]);
  if (count > 3) item3 = Read_Int(lines[3]);
  rs.named_volume = volume;
  std::string key = The_Game_Paths.data_folder_path + name;
  // Without this, the load below would return early on a known name; dropping the name makes a
  // request with a start position load the file afresh.
  if (position != 0) Release_File_Sound(key);
  Load_File_Sound(kind, R, name);
  auto& named = Named_Sound_Map(kind);
  auto found = named.find(key);
  // 0 stands for a failed load and for a MIDI song alike; the h != 0 tests below stop it from
  // matching an idle channel, whose handle is also 0.
  int h = found != named.end() ? found->second : 0;
  int fade = std::max(frames + 1, 1);
  if (kind == 0) {
    if ((bgm_is_midi && ss.bgm_name == name) || (!bgm_is_midi && h != 0 && h == bgm_handle)) {
      // The current volume is saved before it is overwritten, since the fade starts from it. The
      // new one is scaled by the master volume: 80 percent with a master of 50 gives 40.
      bgm_fade_from = bgm_old_volume = bgm_volume;
      bgm_fade_left = bgm_fade_total = fade;
      bgm_speed = speed;
      bgm_volume = volume * ss.volume_percent[0] / 100;
      if (bgm_is_midi) {
        Midi_Set_Tempo(float(speed * 0.01));
        if (position != 0) {
          // A song restarted at a position plays in its own key.
          Midi_Stop();
          midi_key = 0;
          Midi_Play(midi_song, position, midi_key);
        }
      } else {
        if (position != 0) {
          Sound_Stop(h);
          Sound_Set_Position_Time(position, h);
          Sound_Play(h, SOUND_PLAY_LOOP, 0);
        }
        Sound_Set_Frequency(Scaled_Frequency(base_frequency[h], speed), h);
      }
      ss.bgm_values[0] = bgm_volume;
      ss.bgm_values[1] = bgm_speed;
      return -10;
    }
    Set_Row_Handle(0, R, h);
  } else if (kind == 1) {
    if (h != 0 && h == bgs_handle) {
      bgs_fade_from = bgs_old_volume = bgs_volume;
      bgs_fade_left = bgs_fade_total = fade;
      bgs_speed = speed;
      bgs_volume = volume * ss.volume_percent[1] / 100;
      Sound_Set_Frequency(Scaled_Frequency(base_frequency[h], speed), h);
      ss.bgs_values[0] = bgs_volume;
      ss.bgs_values[1] = bgs_speed;
      return -10;
    }
    Set_Row_Handle(1, R, h);
  } else {
    // Overwriting the row would lose track of an effect still sounding from the row's last use, so
    // its handle is put on the list that Stop_Se walks.
    int previous = Row_Handle(2, R);
    if (previous > 0 && previous != h && Sound_Is_Playing(previous) > 0 &&
        std::find(named_se_playing.begin(), named_se_playing.end(), previous) == named_se_playing.end())
      named_se_playing.push_back(previous);
    Set_Row_Handle(2, R, h);
  }
  The_System_Database.Write_String(type, R, 0, name);
  The_System_Database.Write_Number(type, R, 1, volume);
  The_System_Database.Write_Number(type, R, 2, speed);
  if (kind != 2) The_System_Database.Write_Number(type, R, 3, item3);
  // Adding 9 modulo 10 steps one turn back: turn 0 gives 9, turn 3 gives 2. The row filled last
  // time loses its name but keeps its handle in the row table.
  int before = (rs.spare_sound_turn[kind] + 9) % 10 + rs.spare_sound_row[kind];
  if (before != R) The_System_Database.Write_String(type, before, 0, "");
  rs.spare_sound_turn[kind] = (rs.spare_sound_turn[kind] + 1) % 10;
  return R;
}
