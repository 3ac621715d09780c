/*
 * Records the eight logical keys frame by frame as run-length entries, plays them back, and saves
 * and loads them. Record_Input extends a pending run held in current_input and run_length, and the
 * run moves into the two parallel vectors when the input changes, the run is full or a seed marker
 * is added. Play_Input walks the entries from play_index and counts each run down in place, so
 * playing uses the record up. The save form includes the pending run without closing it.
 */
#include "shell/replay_record.h"

#include <algorithm>
#include <cstdio>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/cursor.h"
#include "shell/error_display.h"
#include "shell/game_random.h"

namespace {

// Stays below the marker values, so a run length can never be read as a seed entry.
constexpr uint8_t Longest_Run = 240;
constexpr uint8_t Seed_Marker = 250;
constexpr uint8_t Seed_Check = 251;
// Seed checks among the first entries are not compared.
constexpr int First_Checked_Entry = 10;

int Current_Seed() { return Game_Random(1); } // any mode but 0 and 2 reads without advancing

} // namespace

uint8_t Replay_Input_Byte(bool up, bool down, bool left, bool right, bool decision, bool cancel, bool sub,
                          bool extra) {
  // Up and decision together give 1 + 16 = 17.
  return uint8_t(up << 0 | down << 1 | left << 2 | right << 3 | decision << 4 | cancel << 5 | sub << 6 |
                 extra << 7);
}

// Takes the first entry whatever its control byte is. A newly built record has its seed marker
// there.
int Replay_First_Seed() {
  if (The_Replay_Record.values.empty()) return Current_Seed();
  return The_Replay_Record.values[0];
}

Replay_Record::Replay_Record() { Add_Seed_Marker(Current_Seed()); }

// The pending run is closed first, so frames recorded before the marker also stand before it in
// the entries.
void Replay_Record::Add_Seed_Marker(int seed) {
  Flush_Run();
  runs.push_back(Seed_Marker);
  values.push_back(seed);
}

void Replay_Record::Flush_Run() {
  if (run_length != 0) {
    runs.push_back(uint8_t(run_length));
    values.push_back(int32_t(current_input));
  }
  // Back to no input and no frames: a following frame without keys extends this empty run, and any
  // other starts its own.
  run_length = 0;
  current_input = 0;
}

void Replay_Record::Record_Input(bool up, bool down, bool left, bool right, bool decision, bool cancel,
                                 bool sub, bool extra) {
  uint32_t b = Replay_Input_Byte(up, down, left, right, decision, cancel, sub, extra);
  if (b == current_input) {
    // A full run is stored while current_input stays, so the same input goes on counting from 0.
    // 500 equal frames give two entries of 240 and a pending run of 20.
    if (++run_length >= Longest_Run) {
      runs.push_back(Longest_Run);
      values.push_back(int32_t(current_input));
      run_length = 0;
    }
    return;
  }
  // The length is 0 right after a full run was stored. Skipping it avoids an entry of 0, which
  // playback takes for a used-up run.
  if (run_length != 0) {
    runs.push_back(uint8_t(run_length));
    values.push_back(int32_t(current_input));
  }
  current_input = b;
  run_length = 1;
}

void Replay_Record::Play_Input(uint8_t* up, uint8_t* down, uint8_t* left, uint8_t* right, uint8_t* decision,
                               uint8_t* cancel, uint8_t* sub, uint8_t* extra) {
  uint8_t* flags[8] = {up, down, left, right, decision, cancel, sub, extra};
  // Cleared before anything else, so an early return, an empty input byte or the end of the record
  // all read as no keys. Null flags are allowed.
  for (uint8_t* f : flags)
    if (f) *f = 0;
  // A report's wait reads input again; while it is up, replay input is none
  // and the record does not move.
  static bool reporting = false;
  if (reporting) return;
  auto report = [](const char* text) {
    reporting = true;
    Show_Error_Box(false, text);
    reporting = false;
  };
  size_t count = std::min(runs.size(), values.size());
  // Passes over seed entries and used-up runs until a run supplies this frame, so one call may
  // move several entries but plays one frame.
  while (play_index >= 0 && size_t(play_index) < count) {
    uint8_t c = runs[size_t(play_index)];
    if (c >= Seed_Marker) {
      if (c == Seed_Check && play_index >= First_Checked_Entry) {
        int saved = values[size_t(play_index)];
        int now = Current_Seed();
        // A difference is only reported; the generator keeps its seed and playback goes on.
        if (saved != now) {
          report(Fill_Message(Message_Text(u"乱数シードが違います 保存=%d 現在=%d"), {saved, now}).c_str());
        }
      }
      ++play_index;
      continue;
    }
    if (c == 0) {
      ++play_index;
      continue;
    }
    int32_t v = values[size_t(play_index)];
    if (v != 0)
      for (int bit = 0; bit < 8; ++bit)
        if (flags[bit]) *flags[bit] = (v >> bit) & 1;
    // The index stays on the run until its count reaches 0, and a later call steps over it. A run
    // of 3 serves three calls, as 3, 2 and 1.
    runs[size_t(play_index)] = uint8_t(c - 1);
    ++frames_played;
    return;
  }
  // Set before the report, whose wait may read input again.
  Replay_Ended = 1;
  report(Message_Text(u"リプレイデータが終了しました"));
  ++frames_played;
}

void Replay_Record::Write_Save(Byte_Cursor& out) const {
  // The whole record: its entries, then the run being recorded as one more
  // entry, so that the save can be played back to the frame it was made on.
  const bool pending = run_length > 0;
  const size_t count = std::min(runs.size(), values.size());
  out.Write_UInt8(1);
  // The count must include the pending run, since Read_Save reads exactly this many entries.
  out.Write_Int32(int32_t(count + (pending ? 1 : 0)));
  for (size_t i = 0; i < count; ++i) {
    out.Write_UInt8(runs[i]);
    // Runs take two bytes and seed entries five. Read_Save picks the value's width by the same
    // comparison, so both must change together.
    if (runs[i] < Seed_Marker)
      out.Write_UInt8(uint8_t(values[i]));
    else
      out.Write_Int32(values[i]);
  }
  if (pending) {
    out.Write_UInt8(uint8_t(run_length));
    out.Write_UInt8(uint8_t(current_input));
  }
}

void Replay_Record::Write_Save() const { Write_Save(Save_Cursor); }

bool Replay_Record::Read_Save(Byte_Cursor& in) {
  uint8_t present = in.Read_UInt8();
  if (in.Overrun()) return false;
  // No record was saved: this counts as success, and the current record is kept.
  if (present != 1) return true;
  int32_t n = in.Read_Int32();
  if (in.Overrun()) return false;
  if (n < 0) {
    in.Fail();
    return false;
  }
  runs.clear();
  values.clear();
  current_input = 0;
  run_length = 0;
  play_index = 0;
  frames_played = 0;
  // Every entry takes at least two bytes: room is made only for what the
  // bytes left can hold, however many entries the count announces.
  size_t room = size_t(std::min<int64_t>(n, in.Remaining() / 2));
  runs.reserve(room);
  values.reserve(room);
  for (int32_t i = 0; i < n; ++i) {
    uint8_t c = in.Read_UInt8();
    // Checked after the control byte and again after the value, so a half-read entry is never
    // added. Entries read before the failure stay in the record.
    if (in.Overrun()) return false;
    int32_t v = c < Seed_Marker ? int32_t(in.Read_UInt8()) : in.Read_Int32();
    if (in.Overrun()) return false;
    runs.push_back(c);
    values.push_back(v);
  }
  return true;
}

bool Replay_Record::Read_Save() { return Read_Save(Save_Cursor); }

int Replay_Record::First_Seed() const {
  for (size_t i = 0; i < runs.size() && i < values.size(); i++)
    if (runs[i] == Seed_Marker) return values[i];
  return 0;
}
