/*
 * Makes the demo's sounds and music from arithmetic, and adds the database rows that name them.
 * Effects and the village music are mixed as floats by Note, turned into 16-bit samples by To_Pcm
 * and wrapped by Wav; the house music is built directly as MIDI bytes. Write_Demo_Sounds puts the
 * results under the data folder and hands the village music to the external oggenc when the shell
 * finds it. Rows and files share the same path constants, so a renamed file stays in step with its
 * row.
 */
#include "support/demo_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "support/database_writer.h"

namespace {

// Samples a second, for the mixing and the wave header alike. The music's loop constants count
// samples at this rate, so they must change with it.
constexpr int Rate = 44100;
const char* const Music_File = "BGM/village.ogg";
const char* const House_Music_File = "BGM/house.mid";
// The index is passed to Effect as its sound number and also picks the row in
// Add_Demo_Sound_Types, so the order here, the sound constants and the row names must agree.
const char* const Sound_Files[] = {"SE/decision.wav", "SE/cursor.wav", "SE/cancel.wav", "SE/bump.wav"};

std::vector<uint8_t> Wav(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  uint32_t bytes = uint32_t(samples.size() * 2);
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field: four samples are 8 data bytes, so 44 is
  // written and the file is 52 bytes long.
  u32(36 + bytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  // Uncompressed PCM, then one channel. The rate of bytes and the block size below follow from one
  // 16-bit sample a frame.
  u16(1);
  u16(1);
  u32(Rate);
  u32(Rate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(bytes);
  for (int16_t s : samples) u16(uint16_t(s));
  return out;
}

// Adds a soft note (a sine with two overtones, quick attack, gentle decay).
void Note(std::vector<float>& mix, double start_s, double length_s, double hz, double level) {
  // Notes add to what is already in the mix, so they can overlap; a note that runs past the end of
  // the mix is cut there.
  size_t from = size_t(start_s * Rate), n = size_t(length_s * Rate);
  for (size_t i = 0; i < n && from + i < mix.size(); ++i) {
    double t = double(i) / Rate;
    // Rises over the first 10 ms. The decay is scaled to the note's length, so long and short
    // notes alike are down to about 5% when they stop.
    double envelope = std::min(1.0, t / 0.01) * std::exp(-3.0 * t / length_s);
    double w = 2 * M_PI * hz * t;
    mix[from + i] += float(level * envelope * (std::sin(w) + 0.3 * std::sin(2 * w) + 0.1 * std::sin(3 * w)));
  }
}

// Equal temperament from key 69 at 440 Hz: twelve keys up doubles the pitch, so key 81 gives 880.
double Midi_Hz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// Overlapping notes can add up beyond 1, so the mix is clamped before scaling; otherwise the value
// would not fit 16 bits.
std::vector<int16_t> To_Pcm(const std::vector<float>& mix) {
  std::vector<int16_t> pcm(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    pcm[i] = int16_t(std::lrint(std::clamp(mix[i], -1.0f, 1.0f) * 32767));
  return pcm;
}

// Two seconds of opening chords, then a six-second tune over a bass line
// whose end leads back into its own start.
std::vector<int16_t> Village_Music() {
  const double beat = 0.5; // 120 beats a minute
  std::vector<float> mix(size_t(Demo_Music_Loop_Start + Demo_Music_Loop_Length), 0.0f);
  // Every second chord is two semitones higher: 60, 64, 67, then 62, 66, 69. Each lasts 0.75 s but
  // the next starts after 0.5 s, so they overlap.
  for (int i = 0; i < 4; ++i)
    for (int key : {60, 64, 67}) Note(mix, i * beat, beat * 1.5, Midi_Hz(key + (i % 2) * 2), 0.08);
  const int tune[] = {72, 74, 76, 79, 76, 74, 72, 69, 67, 69, 72, 74, 76, 74, 72, 67};
  const int bass[] = {48, 45, 41, 43};
  double loop_at = double(Demo_Music_Loop_Start) / Rate;
  // Twelve beats fill the six seconds, so only the first twelve notes of the tune are heard. The
  // last is 74, a step above the 72 that opens the loop.
  for (int i = 0; i < 12; ++i) Note(mix, loop_at + i * beat, beat * 0.9, Midi_Hz(tune[i % 16]), 0.12);
  for (int bar = 0; bar < 3; ++bar)
    Note(mix, loop_at + bar * 4 * beat, 4 * beat, Midi_Hz(bass[bar % 4]), 0.1);
  return To_Pcm(mix);
}

// The buffer lasts 0.25 s, enough for the longest effect, which ends at 0.22 s. A number that
// matches none of the named sounds gets the falling pair of the last branch.
std::vector<int16_t> Effect(int which) {
  std::vector<float> mix(size_t(Rate * 0.25), 0.0f);
  if (which == Demo_Decision_Sound) {
    Note(mix, 0, 0.08, 880, 0.25);
    Note(mix, 0.07, 0.15, 1320, 0.25);
  } else if (which == Demo_Cursor_Sound) {
    Note(mix, 0, 0.05, 1200, 0.2);
  } else if (which == Demo_Bump_Sound) {
    Note(mix, 0, 0.12, 110, 0.35); // a low, short thump
    Note(mix, 0, 0.06, 165, 0.2);
  } else {
    Note(mix, 0, 0.08, 660, 0.25);
    Note(mix, 0.07, 0.15, 440, 0.25);
  }
  return To_Pcm(mix);
}

// ---- The house's music: a Standard MIDI File written by code ------------------

// A format 0 file of one track: a soft piano tune of eight notes over two
// held chords, 96 ticks a beat at 100 beats a minute, then the track's end.
std::vector<uint8_t> House_Music_Midi() {
  std::vector<uint8_t> track;
  // Seven bits a byte, highest group first, with the top bit set on all but the last: 96 is 60,
  // and 200 is 81 48 in hex. The buffer holds four groups, so ticks must stay below 2^28.
  auto delta = [&](uint32_t ticks) { // variable-length quantity
    uint8_t bytes[4];
    int n = 0;
    do bytes[n++] = uint8_t(ticks & 0x7F), ticks >>= 7;
    while (ticks);
    while (n--) track.push_back(uint8_t(bytes[n] | (n ? 0x80 : 0)));
  };
  auto event = [&](uint32_t ticks, std::initializer_list<uint8_t> bytes) {
    delta(ticks);
    track.insert(track.end(), bytes);
  };
  event(0, {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}); // 600,000 microseconds a beat
  event(0, {0xC0, 0x00});                         // channel 1: piano
  const uint8_t tune[] = {64, 67, 72, 71, 69, 67, 65, 64};
  for (int i = 0; i < 8; ++i) {
    // The chord starts on notes 0 and 4, as 48 and 55, then as 53 and 60. The note-offs at 3 and 7
    // must work out the same keys, or the chord would go on sounding.
    if (i % 4 == 0)
      for (uint8_t key : {48, 55}) event(0, {0x90, uint8_t(key + (i ? 5 : 0)), 50});
    event(0, {0x90, tune[i], 80});
    // Only this event moves time on, by one beat, so the eight notes take 768 ticks, or 4.8
    // seconds.
    event(96, {0x80, tune[i], 0});
    if (i % 4 == 3)
      for (uint8_t key : {48, 55}) event(0, {0x80, uint8_t(key + (i > 3 ? 5 : 0)), 0});
  }
  event(0, {0xFF, 0x2F, 0x00});
  // Format 0, one track, 96 ticks a beat. The track's length follows in big-endian order, which is
  // why the track is built first.
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(track.size() >> shift));
  out.insert(out.end(), track.begin(), track.end());
  return out;
}
// -------------------------------------------------------------------------------

bool Write_Bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

} // namespace

void Add_Demo_Sound_Types(Database& db) {
  auto number = [](const char* name, int32_t value = 0) { return Db_Item_Spec{name, 1, value}; };
  auto text = [](const char* name) { return Db_Item_Spec{name, 2, 0}; };
  const std::vector<Db_Item_Spec> items = {text("File"), number("Volume", 100), number("Speed", 100),
                                           number("Loop point")};
  // Each row gives its numbers (volume, speed, loop point) in one list and its file name in
  // another. The village's loop is not in its row but in the tags given to oggenc.
  Add_Db_Type(db, "Music", items, {"Village", "House"}, {{80, 100, 0}, {90, 100, 0}},
              {{Music_File}, {House_Music_File}});
  Add_Db_Type(db, "Background sound", items, {}, {}, {});
  Add_Db_Type(db, "Sound effect", items, {"Decision", "Cursor", "Cancel", "Bump"},
              {{90, 100, 0}, {70, 100, 0}, {90, 100, 0}, {80, 100, 0}},
              {{Sound_Files[0]}, {Sound_Files[1]}, {Sound_Files[2]}, {Sound_Files[3]}});
}

bool Write_Demo_Sounds(const std::string& data_folder, std::string* failed) {
  std::filesystem::path data(data_folder);
  auto fail = [&](const std::filesystem::path& path) {
    if (failed) *failed = path.string();
    return false;
  };
  for (int i = 0; i < int(std::size(Sound_Files)); ++i)
    if (!Write_Bytes(data / Sound_Files[i], Wav(Effect(i)))) return fail(data / Sound_Files[i]);
  if (!Write_Bytes(data / House_Music_File, House_Music_Midi())) return fail(data / House_Music_File);
  std::filesystem::path music = data / Music_File;
  std::filesystem::path source = music;
  source.replace_extension(".source.wav");
  if (!Write_Bytes(source, Wav(Village_Music()))) return fail(source);
  // The encoder is started only if the shell finds it. The fixed serial number keeps the stream's
  // identity the same from run to run, where oggenc would otherwise pick one at random.
  bool encoded =
      std::system("command -v oggenc >/dev/null 2>&1") == 0 &&
      std::system(("oggenc -Q --serial 1 -q 3 -c LOOPSTART=" + std::to_string(Demo_Music_Loop_Start) +
                   " -c LOOPLENGTH=" + std::to_string(Demo_Music_Loop_Length) + " '" + source.string() +
                   "' -o '" + music.string() + "'")
                      .c_str()) == 0;
  std::error_code ignored;
  // Without an encoded file the wave data itself takes the .ogg name, so a reader has to tell the
  // format by content. The removal below then finds nothing, which is fine.
  if (!encoded) std::filesystem::rename(source, music, ignored);
  std::filesystem::remove(source, ignored);
  return std::filesystem::exists(music) ? true : fail(music);
}
