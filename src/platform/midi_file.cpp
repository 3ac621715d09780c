/*
 * Turns the bytes of a MIDI file into one list of channel events stamped with song time. A RIFF
 * wrapper is peeled off first, the header then fixes how ticks are timed, and each track chunk is
 * parsed through a bounded cursor into a shared raw list. That list is sorted by tick and walked
 * once, turning ticks into microseconds as tempo changes come up and finding the loop point on the
 * way. Damage inside a track ends that track but keeps what it gave so far.
 */
#include "platform/midi_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads past the end give 0 and set bad, which stays set, so callers can do several reads and
// check once.
struct Reader {
  const uint8_t* p;
  size_t size, pos = 0;
  bool bad = false;
  size_t Left() const { return pos < size ? size - pos : 0; }
  uint8_t U8() {
    if (pos >= size) {
      bad = true;
      return 0;
    }
    return p[pos++];
  }
  uint32_t Be(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | U8();
    return v;
  }
  // A variable-length quantity: at most four bytes (28 bits).
  uint32_t Vlq() {
    // Seven bits a byte, high bit meaning more follow: 0x81 0x48 gives (1 << 7) | 0x48 = 200.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = U8();
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    bad = true;
    return v;
  }
  void Skip(uint32_t n) {
    if (n > Left()) {
      bad = true;
      pos = size;
    } else {
      pos += n;
    }
  }
};

struct Raw_Event {
  uint32_t tick;
  int track;
  int order;
  uint8_t status, d1, d2;
  uint32_t tempo; // status 0xFF: microseconds per quarter note
};

constexpr uint8_t TEMPO = 0xFF;
constexpr uint32_t DEFAULT_TEMPO = 500000; // 120 beats a minute

void Read_Track(Reader& r, int track, std::vector<Raw_Event>& out, uint32_t& end_tick) {
  uint32_t tick = 0;
  uint8_t running = 0;
  int order = 0;
  while (r.Left() > 0 && !r.bad) {
    uint32_t delta = r.Vlq();
    if (r.bad) break;
    // Added in 64 bits and capped, so ticks within a track never wrap backwards; the time walk
    // subtracts them unsigned.
    tick = uint32_t(std::min<uint64_t>(uint64_t(tick) + delta, 0x7FFFFFFF));
    uint8_t b = r.U8();
    if (r.bad) break;
    if (b == 0xFF) {
      uint8_t type = r.U8();
      uint32_t len = r.Vlq();
      if (r.bad || len > r.Left()) break;
      if (type == 0x2F) {
        end_tick = std::max(end_tick, tick);
        return;
      }
      if (type == 0x51 && len == 3) {
        uint32_t tempo = r.Be(3);
        // A zero tempo is dropped, as it would give the ticks after it no duration.
        if (tempo > 0) out.push_back({tick, track, order++, TEMPO, 0, 0, tempo});
      } else {
        r.Skip(len);
      }
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      r.Skip(r.Vlq()); // SysEx: skipped
      running = 0;
      continue;
    }
    if (b > 0xF0) break; // no other system message belongs in a file
    uint8_t status, d1;
    if (b & 0x80) {
      status = b;
      running = b;
      d1 = r.U8();
    } else {
      if (!running) break; // data with no status to run on
      status = running;
      // Running status: this byte is already the first data byte. After 90 3C 40, a delta and then
      // 3E 40 reads as 90 3E 40.
      d1 = b;
    }
    uint8_t kind = status & 0xF0;
    // Program change and channel pressure have one data byte; reading a second would swallow the
    // next delta time.
    uint8_t d2 = (kind == 0xC0 || kind == 0xD0) ? 0 : r.U8();
    if (r.bad) break;
    out.push_back({tick, track, order++, status, uint8_t(d1 & 0x7F), uint8_t(d2 & 0x7F), 0});
  }
  end_tick = std::max(end_tick, tick);
}

// The standard MIDI file inside a RIFF MIDI file ("RIFF", size, "RMID", then
// chunks of which "data" holds it), bounded by the bytes there are.
bool Find_Rmid_Data(const uint8_t* data, size_t size, const uint8_t** inner, size_t* inner_size) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "RMID", 4) != 0) return false;
  size_t at = 12;
  while (size - at >= 8) {
    const uint8_t* chunk = data + at;
    size_t length =
        size_t(chunk[4]) | size_t(chunk[5]) << 8 | size_t(chunk[6]) << 16 | size_t(chunk[7]) << 24;
    size_t left = size - at - 8;
    if (std::memcmp(chunk, "data", 4) == 0) {
      *inner = chunk + 8;
      *inner_size = std::min(length, left);
      return true;
    }
    // Going on only when length < left keeps at within size even with the padding byte, so size -
    // at cannot wrap.
    if (length >= left) break;
    at += 8 + length + (length & 1); // chunks are padded to an even length
  }
  return false;
}

} // namespace

bool Midi_Song_Read(const uint8_t* data, size_t size, Midi_Song& song) {
  song = Midi_Song{};
  const uint8_t* inner = nullptr;
  size_t inner_size = 0;
  if (data && Find_Rmid_Data(data, size, &inner, &inner_size)) data = inner, size = inner_size;
  if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
  Reader r{data, size};
  r.Skip(4);
  uint32_t header_len = r.Be(4);
  // The lower bound keeps header_len - 6 from wrapping; a longer header is skipped to its end.
  if (header_len < 6 || header_len > r.Left()) return false;
  song.format = int(r.Be(2));
  int declared_tracks = int(r.Be(2));
  uint16_t division = uint16_t(r.Be(2));
  r.Skip(header_len - 6);
  if (division == 0 || song.format > 2) return false;
  double us_per_tick_fixed = 0; // SMPTE time: a fixed tick length
  if (division & 0x8000) {
    // The high byte is the negated frame rate: 0xE728 gives 256 - 231 = 25 frames of 40 ticks,
    // 1000 microseconds a tick.
    int fps = 256 - (division >> 8);
    int per_frame = division & 0xFF;
    if (fps <= 0 || per_frame == 0) return false;
    us_per_tick_fixed = 1e6 / (double(fps == 29 ? 29.97 : fps) * per_frame);
  } else {
    song.time_base = division;
  }
  std::vector<Raw_Event> raw;
  uint32_t end_tick = 0;
  int tracks = 0;
  while (r.Left() >= 8 && tracks < std::max(declared_tracks, 1) + 64) {
    char id[4];
    for (char& c : id) c = char(r.U8());
    uint32_t len = r.Be(4);
    if (r.bad) break;
    size_t avail = std::min<size_t>(len, r.Left());
    if (std::memcmp(id, "MTrk", 4) == 0) {
      // A separate cursor, so a track that stops early or goes bad does not disturb r, which still
      // skips to the next chunk.
      Reader t{data + r.pos, avail};
      Read_Track(t, tracks++, raw, end_tick);
    }
    r.Skip(uint32_t(avail));
  }
  if (tracks == 0) return false;
  song.track_count = tracks;
  // Stable, so events of one track at one tick keep their file order.
  std::stable_sort(raw.begin(), raw.end(), [](const Raw_Event& a, const Raw_Event& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.track < b.track;
  });
  // Song time of every event, following the tempo changes.
  double now_us = 0;
  uint32_t last_tick = 0;
  uint32_t tempo = DEFAULT_TEMPO;
  // Charges the ticks since the last event at the tempo in force until now, so it must run before
  // a new tempo is taken. With 480 ticks a quarter, 480 ticks at 500000 add 500000 microseconds.
  auto advance = [&](uint32_t tick) {
    double per_tick = us_per_tick_fixed > 0 ? us_per_tick_fixed : double(tempo) / song.time_base;
    now_us += double(tick - last_tick) * per_tick;
    last_tick = tick;
  };
  song.events.reserve(raw.size());
  for (const Raw_Event& e : raw) {
    advance(e.tick);
    if (e.status == TEMPO) {
      tempo = e.tempo;
      continue;
    }
    Midi_Event m;
    m.time_us = int64_t(now_us);
    m.tick = e.tick;
    m.status = e.status;
    m.data1 = e.d1;
    m.data2 = e.d2;
    // A note-on with velocity 0 is a note-off and is not counted.
    if ((e.status & 0xF0) == 0x90 && e.d2 > 0) ++song.note_count;
    if ((e.status & 0xF0) == 0xB0 && e.d1 == 111 && song.loop_index < 0) {
      song.loop_index = int(song.events.size());
      song.loop_us = m.time_us;
      song.loop_tick = e.tick;
    }
    song.events.push_back(m);
  }
  // Playback returns to the first event at the loop tick, so that events of
  // earlier tracks at that tick are played again too.
  if (song.loop_index >= 0) {
    // Events at one tick share one time, so loop_us stays right as the index moves back.
    while (song.loop_index > 0 && song.events[size_t(song.loop_index) - 1].tick == song.loop_tick)
      --song.loop_index;
  }
  // Counts the silence up to the latest track end into the length.
  advance(std::max(end_tick, last_tick));
  song.total_ticks = last_tick;
  song.length_us = int64_t(now_us);
  return true;
}
