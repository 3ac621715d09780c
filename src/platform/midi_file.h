// Standard MIDI files read into one time-ordered list of channel events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Midi_Event {
  int64_t time_us = 0; // song time at the song's own tempo
  uint32_t tick = 0;
  uint8_t status = 0; // 0x80..0xEF a channel message
  uint8_t data1 = 0, data2 = 0;
};

struct Midi_Song {
  int format = 0;
  int track_count = 0;
  int time_base = 0; // ticks per quarter note (0 for SMPTE time)
  uint32_t total_ticks = 0;
  int64_t length_us = 0; // song time of the last event or track end
  int loop_index = -1;   // first event at the tick of the first controller 111, -1 none
  int64_t loop_us = 0;
  uint32_t loop_tick = 0;
  int note_count = 0;
  std::vector<Midi_Event> events;
};

// Reads formats 0, 1 and 2 (2 as concurrent tracks like 1). Running status is
// followed; SysEx and meta events other than tempo are skipped; a track that
// runs past its chunk or holds an undefined status ends there. False when
// there is no header or no track.
bool Midi_Song_Read(const uint8_t* data, size_t size, Midi_Song& song);
