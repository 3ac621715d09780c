// The standard-MIDI-file reader and the MIDI player through FluidSynth with
// a soundfont of Debian's packages, pulled offline through the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <string>
#include <unistd.h>
#include <vector>

#include "platform/midi.h"
#include "platform/midi_file.h"
#include "platform/sound.h"
#include "support/soundfont_writer.h"

namespace {

// A small writer of standard MIDI files.
struct Track {
  std::vector<uint8_t> bytes;
  // Encodes a variable-length quantity: seven bits a byte, high group first, top bit set on each
  // byte but the last. The groups come out low end first, so they go to buf and are pushed back in
  // reverse. 240 gives 0x70, then 0x81, and is stored as 81 70. buf has room for four groups, so d
  // must stay below 2^28.
  void Delta(uint32_t d) {
    uint8_t buf[4];
    int n = 0;
    buf[n++] = d & 0x7F;
    while (d >>= 7) buf[n++] = uint8_t(0x80 | (d & 0x7F));
    while (n) bytes.push_back(buf[--n]);
  }
  // Appends the bytes just as given, so a caller gets running status by leaving out the status
  // byte, and damaged events by passing damaged bytes. Returning the track lets calls be chained.
  Track& Ev(uint32_t delta, std::initializer_list<uint8_t> b) {
    Delta(delta);
    bytes.insert(bytes.end(), b);
    return *this;
  }
  // The tempo is microseconds a quarter in three bytes, high byte first: 500000 is stored as 07 A1
  // 20. Higher bits are dropped.
  Track& Tempo(uint32_t delta, uint32_t us) {
    return Ev(delta, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
  }
  // The delta counts towards the track's length, so silence after the last note is written here.
  Track& End(uint32_t delta) { return Ev(delta, {0xFF, 0x2F, 0x00}); }
};

// Numbers in a standard MIDI file are big-endian. Format and track count are written as one byte
// under a zero, so they must stay below 256. Nothing is checked here, which lets the tests build
// files with a bad format or division.
std::vector<uint8_t> Smf(int format, int division, const std::vector<Track>& tracks) {
  std::vector<uint8_t> out = {'M',
                              'T',
                              'h',
                              'd',
                              0,
                              0,
                              0,
                              6,
                              0,
                              uint8_t(format),
                              0,
                              uint8_t(tracks.size()),
                              uint8_t(division >> 8),
                              uint8_t(division)};
  for (const Track& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // The length covers the event bytes only, not the eight bytes of the chunk's id and length.
    uint32_t n = uint32_t(t.bytes.size());
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), t.bytes.begin(), t.bytes.end());
  }
  return out;
}

// Format 1 at 480 ticks a quarter: 120 beats a minute for one bar (2,000 ms),
// then 240 (1,000 ms for the second bar); a quarter-note C4 every beat in
// running status, a SysEx at the top, controller 111 at tick 960 (1,000 ms).
std::vector<uint8_t> Test_Song() {
  Track tempo;
  // The deltas put the tempo change at tick 1920 and the end at 3840: four quarters of 500 ms and
  // four of 250 ms make 3,000 ms.
  tempo.Tempo(0, 500000).Tempo(1920, 250000).End(1920);
  Track notes;
  notes.Ev(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}); // GM on, skipped
  notes.Ev(0, {0xC0, 0x00}).Ev(0, {0xB0, 0x07, 100});
  // Holds the tick of the last event written, because the file stores distances and the loop works
  // in absolute ticks.
  uint32_t at = 0;
  for (int beat = 0; beat < 8; ++beat) {
    uint32_t tick = uint32_t(beat) * 480;
    if (tick == 960) {
      // The controller takes up the whole distance from tick 720, so the note after it gets delta
      // 0 and falls on the same tick 960.
      notes.Ev(tick - at, {0xB0, 111, 0});
      at = tick;
    }
    notes.Ev(tick - at, {0x90, 60, 100}); // running status from here on within the beat
    // Velocity 0 makes this a note-off under the note-on status, half a beat after the start.
    notes.Ev(240, {60, 0});
    at = tick + 240;
  }
  // The last note-off is at tick 3600, so 240 more ticks bring this track to 3840, level with the
  // tempo track.
  notes.End(3840 - at);
  return Smf(1, 480, {tempo, notes});
}

TEST(Midi_File, Reads_Formats_Tempo_Running_Status_And_Loop_Point) {
  Midi_Song song;
  auto bytes = Test_Song();
  ASSERT_TRUE(Midi_Song_Read(bytes.data(), bytes.size(), song));
  EXPECT_EQ(song.format, 1);
  EXPECT_EQ(song.track_count, 2);
  EXPECT_EQ(song.time_base, 480);
  // The track holds sixteen note events, but the eight with velocity 0 end notes and must not be
  // counted.
  EXPECT_EQ(song.note_count, 8);
  EXPECT_EQ(song.length_us, 3000000);
  EXPECT_EQ(song.loop_us, 1000000);
  EXPECT_EQ(song.loop_tick, 960u);
  // The loop index must be the first event at tick 960. The one before it is the note-off at 720,
  // so nothing played at 960 is left out when the song jumps back.
  EXPECT_EQ(song.events[size_t(song.loop_index)].tick, 960u);
  EXPECT_EQ(song.events[size_t(song.loop_index) - 1].tick, 720u);
  // Beats 5..8 are at double tempo: the note of beat 6 starts at 2,250 ms.
  int64_t beat6 = -1;
  // Tick 2400 lies one quarter past the tempo change: 2,000 ms plus 250 ms. Should no event match,
  // beat6 stays -1 and the check fails.
  for (const Midi_Event& e : song.events)
    if (e.tick == 5 * 480 && (e.status & 0xF0) == 0x90 && e.data2) beat6 = e.time_us;
  EXPECT_EQ(beat6, 2250000);

  // The loop point takes in what earlier tracks play at the same tick.
  Track first, second;
  first.Ev(96, {0x91, 64, 90}).Ev(96, {0x81, 64, 0}).End(0);
  second.Ev(96, {0xB0, 111, 0}).End(96);
  auto two = Smf(1, 96, {first, second});
  ASSERT_TRUE(Midi_Song_Read(two.data(), two.size(), song));
  // The controller stands in the second track, yet the loop starts at index 0, the first track's
  // note-on at tick 96. Starting at the controller itself would lose that note on each return.
  ASSERT_EQ(song.loop_index, 0);
  EXPECT_EQ(song.events[0].status, 0x91);

  // Format 0 with a note-off in running status and no tempo: 120 a minute.
  Track one;
  one.Ev(0, {0x90, 64, 90}).Ev(960, {64, 0}).End(0);
  auto zero = Smf(0, 96, {one});
  ASSERT_TRUE(Midi_Song_Read(zero.data(), zero.size(), song));
  EXPECT_EQ(song.length_us, 5000000); // 960 ticks at 96 a quarter, 500 ms a quarter
  EXPECT_EQ(song.loop_index, -1);
  // Two events only: the end of the track is not kept as one. The same song object is read into
  // for the third time, so this also shows that earlier events are gone.
  ASSERT_EQ(song.events.size(), 2u);
  // The event read in running status carries the full status byte, so the player need not remember
  // the one before.
  EXPECT_EQ(song.events[1].status, 0x90);
  EXPECT_EQ(song.events[1].data2, 0);
}

// A bad header, format or division, or a file without tracks, is refused. Once a track has begun,
// damage only ends the reading early and the file still counts as read.
TEST(Midi_File, Damaged_Files_Are_Refused_Or_Cut_Safely) {
  auto good = Test_Song();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool reads;
  };
  std::vector<uint8_t> huge_track = good;
  // Offset 18 is the high byte of the first track's length: 14 bytes of file header, then four of
  // the chunk's id.
  huge_track[14 + 4] = 0x7F; // the first track claims 2 GB
  // The length bytes FF FF FF 7F decode to 268,435,455, far more than the track holds.
  std::vector<uint8_t> long_sysex = Smf(0, 96, {Track().Ev(0, {0xF0, 0xFF, 0xFF, 0xFF, 0x7F})});
  std::vector<uint8_t> bad_vlq =
      Smf(0, 96, {Track().Ev(0, {0x90, 60, 1}).Ev(0, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F})});
  // With no status byte before them, 60 and 1 have no running status to fall back on.
  std::vector<uint8_t> orphan_data = Smf(0, 96, {Track().Ev(0, {60, 1})});
  // The cut at 60 bytes falls inside the second track: its events start at offset 50, the SysEx
  // takes eight bytes, and the last two kept are the delta and status of the program change,
  // without its data byte.
  const Case cases[] = {
      {"empty", {}, false},
      {"no header", {'M', 'T', 'r', 'k', 0, 0, 0, 0}, false},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 14), false},
      {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + 60), true},
      {"track longer than the file", huge_track, true},
      {"SysEx longer than the track", long_sysex, true},
      {"endless length", bad_vlq, true},
      {"data byte with no status", orphan_data, true},
      {"format 3", Smf(3, 96, {Track().End(0)}), false},
      {"division 0", Smf(0, 0, {Track().End(0)}), false},
  };
  for (const Case& c : cases) {
    Midi_Song song;
    EXPECT_EQ(Midi_Song_Read(c.bytes.data(), c.bytes.size(), song), c.reads) << c.what;
    // Every event takes at least one byte of the file, so more events than bytes would mean that a
    // false length had been believed.
    EXPECT_LE(song.events.size(), c.bytes.size()) << c.what;
  }
}

// A RIFF MIDI file around `smf`, with `before` (id and bytes) ahead of its data chunk.
std::vector<uint8_t> Rmid(const std::vector<uint8_t>& smf, const std::string& before_id = "",
                          const std::vector<uint8_t>& before = {}, uint32_t data_length = 0) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'};
  // RIFF lengths are little-endian, unlike those in the MIDI data. The length is passed apart from
  // the body so that a test can claim a false one.
  auto chunk = [&](const std::string& id, const std::vector<uint8_t>& body, uint32_t length) {
    out.insert(out.end(), id.begin(), id.end());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    // Chunks start on even offsets. The pad byte is not counted in the length: a body of five
    // bytes says 5 and takes up 6.
    if (body.size() % 2) out.push_back(0);
  };
  if (!before_id.empty()) chunk(before_id, before, uint32_t(before.size()));
  chunk("data", smf, data_length ? data_length : uint32_t(smf.size()));
  // The outer length leaves out its own eight bytes, and can be filled in only when all chunks are
  // written.
  uint32_t riff = uint32_t(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = uint8_t(riff >> (8 * i));
  return out;
}

TEST(Midi_File, Reads_The_Song_Inside_A_Riff_Midi_File) {
  auto smf = Test_Song();
  Midi_Song plain;
  ASSERT_TRUE(Midi_Song_Read(smf.data(), smf.size(), plain));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool reads;
  };
  auto cut = Rmid(smf);
  // The song has 145 bytes and one of padding, so ten bytes less takes the last note-off and the
  // end of the second track.
  cut.resize(cut.size() - 10);
  const Case cases[] = {
      {"data chunk first", Rmid(smf), true},
      {"after an odd-length chunk (padded)", Rmid(smf, "LIST", {'I', 'N', 'F', 'O', 'x'}), true},
      {"data chunk claiming more than the file", Rmid(smf, "", {}, 0x7FFFFFFF), true},
      {"cut short", cut, true},
      {"RIFF header alone", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'}, false},
  };
  for (const Case& c : cases) {
    Midi_Song song;
    EXPECT_EQ(Midi_Song_Read(c.bytes.data(), c.bytes.size(), song), c.reads) << c.what;
    // The shortened file has to be read, but its length and note count are not held to those of
    // the whole song.
    if (c.reads && std::string(c.what) != "cut short") {
      EXPECT_EQ(song.length_us, plain.length_us) << c.what;
      EXPECT_EQ(song.note_count, plain.note_count) << c.what;
    }
  }
  // A chunk before the data whose length runs past the end hides it.
  auto hidden = Rmid(smf, "LIST", {});
  // Offsets 16 to 19 are the length of the LIST chunk, after the 12-byte RIFF header and the
  // chunk's id. It now claims 0x0FFFFFFF bytes, so skipping it leads past the data chunk.
  hidden[16] = 0xFF, hidden[17] = 0xFF, hidden[18] = 0xFF, hidden[19] = 0x0F;
  Midi_Song song;
  EXPECT_FALSE(Midi_Song_Read(hidden.data(), hidden.size(), song));
}

class Midi_Player : public ::testing::Test {
protected:
  void SetUp() override {
    // Player and mixer are shared by the whole process, so whatever an earlier test left is taken
    // down before a fresh start.
    Midi_Unload_Library();
    Sound_Shutdown();
    Sound_Config config;
    // Offline, sound is made only when a test renders it. Song time therefore follows the frames
    // asked for, 48 to a millisecond, and not the clock.
    config.offline = true;
    config.rate = 48000;
    ASSERT_EQ(Sound_Init(config), 0);
    unsetenv("PLAYER_SOUNDFONT");
    Midi_Set_Soundfont_Setting("");
    saved = Midi_Default_Soundfont_Paths();
  }
  void TearDown() override {
    // A failed ASSERT can leave a test while loading is still held back. Releasing it here keeps
    // the hold from reaching the next test.
    Midi_Test_Hold_Loading(false);
    Midi_Unload_Library();
    Midi_Set_Default_Soundfont_Paths(saved);
    Sound_Shutdown();
  }
  // Debian's small soundfont (timgm6mb-soundfont), else any default one.
  bool Load_Small_Soundfont() {
    Midi_Set_Default_Soundfont_Paths({"/usr/share/sounds/sf2/TimGM6mb.sf2",
                                      "/usr/share/sounds/sf2/FluidR3_GS.sf2",
                                      "/usr/share/sounds/sf2/default-GM.sf2"});
    if (Midi_Load_Library() != 0) return false;
    EXPECT_TRUE(Midi_Wait_Ready(20000));
    EXPECT_EQ(Midi_Open_Device(-1100), 0);
    auto song = Test_Song();
    EXPECT_EQ(Midi_Add_List_From_Memory(song.data(), song.size(), 1), 0);
    return true;
  }
  // Renders the next frames and returns their loudness over both channels. Each call also moves
  // the song on, so many tests call it only to let time pass: 24,000 frames are 500 ms. frames
  // must be above 0, or the mean divides zero by zero.
  static double Rms(int frames) {
    std::vector<float> out(size_t(frames) * 2);
    Sound_Render_Offline(out.data(), frames);
    double sum = 0;
    for (float v : out) sum += double(v) * v;
    return std::sqrt(sum / double(out.size()));
  }
  static Midi_Status Status() {
    Midi_Status s;
    Midi_Get_Status(&s);
    return s;
  }
  std::vector<std::string> saved;
};

TEST_F(Midi_Player, Plays_A_Song_Through_The_Synthesiser) {
  if (!Load_Small_Soundfont()) GTEST_SKIP() << "no Debian soundfont installed (timgm6mb-soundfont)";
  Midi_Set_Volume(-127);
  ASSERT_EQ(Midi_Play(1, 0, 0), 0);
  // The quiet half second counts as song time too, which is why the position below is 1,000 ms
  // after two renders.
  double quiet = Rms(24000);
  Midi_Set_Volume(0);
  double loud = Rms(24000);
  EXPECT_GT(loud, 0.001);
  EXPECT_GT(loud, quiet * 10);
  Midi_Status s = Status();
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(s.song, 1);
  EXPECT_NEAR(s.position_ms, 1000, 2);
  Midi_Set_Volume(-141); // below 0 %: silence
  // Rendered and thrown away, so that sound from before the volume change is not measured by the
  // exact check for zero.
  Rms(1024);
  EXPECT_EQ(Rms(4800), 0.0);
  // The record layout the callers read.
  static_assert(offsetof(Midi_Status, position_ms) == 8);
  static_assert(offsetof(Midi_Smf_Information, length_ms) == 4);
  Midi_Smf_Information info;
  ASSERT_EQ(Midi_Get_Smf_Information(&info, 1), 0);
  EXPECT_EQ(info.length_ms, 3000);
  EXPECT_EQ(info.loop_ms, 1000);
  // Only song 1 was added, so number 2 reports 1, the result for a song not in the list.
  EXPECT_EQ(Midi_Get_Smf_Information(&info, 2), 1);
}

TEST_F(Midi_Player, Position_Follows_Tempo_Seeks_And_Pauses) {
  if (!Load_Small_Soundfont()) GTEST_SKIP() << "no Debian soundfont installed (timgm6mb-soundfont)";
  Midi_Play(1, 0, 0);
  Rms(48000 / 2);
  EXPECT_NEAR(Status().position_ms, 500, 2);
  Midi_Set_Tempo(2.0f);
  Rms(48000 / 4); // a quarter second at double speed: half a second of song
  EXPECT_NEAR(Status().position_ms, 1000, 3);
  EXPECT_EQ(Status().tempo_percent, 200);
  Midi_Set_Tempo(1.0f);
  Midi_Pause();
  // 100 ms pass in the mixer while paused, and the position must stay where it was.
  Rms(4800);
  EXPECT_EQ(Status().state, 2);
  EXPECT_NEAR(Status().position_ms, 1000, 3);
  Midi_Restart();
  Rms(4800);
  EXPECT_NEAR(Status().position_ms, 1100, 3);
  // A start position and a key shift.
  ASSERT_EQ(Midi_Play(1, 1500, 30), 0);
  Rms(480);
  EXPECT_NEAR(Status().position_ms, 1510, 2);
  Midi_Stop();
  Rms(480);
  EXPECT_EQ(Status().state, 0);
  EXPECT_EQ(Status().position_ms, 0);
}

TEST_F(Midi_Player, Key_Shift_Moves_Every_Note) {
  if (!Load_Small_Soundfont()) GTEST_SKIP() << "no Debian soundfont installed (timgm6mb-soundfont)";
  // An ocarina (program 79) holding A4 (440 Hz): nearly a sine, so zero
  // crossings count the pitch.
  Track t;
  // 960 ticks at 96 a quarter hold the note for five seconds, well beyond the 350 ms rendered for
  // each case.
  t.Ev(0, {0xC0, 79}).Ev(0, {0x90, 69, 100}).Ev(960, {0x80, 69, 0}).End(0);
  auto held = Smf(0, 96, {t});
  ASSERT_EQ(Midi_Add_List_From_Memory(held.data(), held.size(), 5), 0);
  struct Case {
    int key;
    double hz;
  };
  // Twelve semitones double the frequency, and seven multiply it by 2^(7/12), about 1.4983. Shifts
  // of 30 and -30 are expected to sound as 24 and -24: 440 Hz times 4 and divided by 4.
  const Case cases[] = {{0, 440}, {12, 880}, {-12, 220}, {7, 440 * 1.4983}, {30, 1760}, {-30, 110}};
  for (const Case& c : cases) {
    Midi_Play(5, 0, c.key);
    // Passes over the first 100 ms, so the start of the note is not counted.
    Rms(4800);
    std::vector<float> out(12000 * 2);
    Sound_Render_Offline(out.data(), 12000);
    int crossings = 0;
    // Compares the signs of neighbouring samples in the left channel only, since the two channels
    // are interleaved. A sine crosses zero twice a cycle: 440 Hz gives 220 in a quarter second.
    // The 3 % allowed is less than a semitone, about 6 %.
    for (size_t i = 1; i < 12000; ++i)
      if ((out[(i - 1) * 2] < 0) != (out[i * 2] < 0)) ++crossings;
    EXPECT_NEAR(crossings, c.hz / 2, c.hz / 2 * 0.03)
        << "key " << c.key; // a quarter second: hz / 2 crossings
  }
}

TEST_F(Midi_Player, Returns_To_Controller_111_At_The_End) {
  if (!Load_Small_Soundfont()) GTEST_SKIP() << "no Debian soundfont installed (timgm6mb-soundfont)";
  Midi_Play(1, 2500, 0);
  // The 250 ms beyond the end are played from the loop point at 1,000 ms, hence the position of
  // 1,250.
  Rms(48000 * 3 / 4); // 750 ms: past the end at 3,000 ms by 250
  Midi_Status s = Status();
  EXPECT_EQ(s.loop_count, 1);
  EXPECT_NEAR(s.position_ms, 1250, 3);
  EXPECT_EQ(s.state, 1);
  EXPECT_GT(Rms(24000), 0.001); // and it sounds after the jump

  // Without controller 111 the song starts again from the top.
  Track t;
  // One quarter at the default tempo, so the song is 500 ms long, and 600 ms of rendering end 100
  // ms into its second round.
  t.Ev(0, {0x90, 60, 100}).Ev(96, {0x80, 60, 0}).End(0);
  auto plain = Smf(0, 96, {t});
  ASSERT_EQ(Midi_Add_List_From_Memory(plain.data(), plain.size(), 7), 0);
  Midi_Play(7, 0, 0);
  Rms(48000 * 6 / 10); // 600 ms of a 500 ms song
  EXPECT_NEAR(Status().position_ms, 100, 3);
  EXPECT_EQ(Status().loop_count, 1);
}

TEST_F(Midi_Player, Song_List_Replaces_Deletes_And_Clears) {
  if (!Load_Small_Soundfont()) GTEST_SKIP() << "no Debian soundfont installed (timgm6mb-soundfont)";
  EXPECT_EQ(Midi_Load_Library(), 0); // a second load looks up nothing again
  Track t;
  // Four quarters at the default tempo, 2,000 ms. The length tells this song from the 3,000 ms of
  // the one it replaces.
  t.Ev(0, {0x90, 60, 100}).End(96 * 4);
  auto other = Smf(0, 96, {t});
  Midi_Play(1, 0, 0);
  ASSERT_EQ(Midi_Add_List_From_Memory(other.data(), other.size(), 1), 0); // replaced while playing
  Rms(4800);
  EXPECT_EQ(Status().song, 1); // the old copy plays on
  Midi_Smf_Information info;
  // The list already describes the new song while the player still runs the old one.
  Midi_Get_Smf_Information(&info, 1);
  EXPECT_EQ(info.length_ms, 2000);
  Midi_Delete_List_Item(1);
  EXPECT_EQ(Midi_Get_Smf_Information(&info, 1), 1);
  EXPECT_EQ(Midi_Play(1, 0, 0), 1);
  // Data that is no MIDI file gives 1, while 15 is the result when no library is loaded.
  EXPECT_EQ(Midi_Add_List_From_Memory("junk", 4, 3), 1);
  ASSERT_EQ(Midi_Add_List_From_Memory(other.data(), other.size(), 4), 0);
  Midi_Clear_List();
  EXPECT_EQ(Midi_Play(4, 0, 0), 1);
  // Renders once more with the list empty, so that playing on from a song freed with the list
  // would show.
  Rms(480);
}

TEST_F(Midi_Player, Without_A_Soundfont_The_Game_Goes_On_Without_Midi) {
  Midi_Set_Default_Soundfont_Paths({"/nonexistent/a.sf2"});
  Midi_Set_Soundfont_Setting("/nonexistent/b.sf2");
  EXPECT_EQ(Midi_Load_Library(), 1);
  EXPECT_FALSE(Midi_Library_Loaded());
  // With no library loaded, the calls that open, add and play all answer 15. The ones below return
  // nothing that is checked; they must simply do no harm.
  EXPECT_EQ(Midi_Open_Device(-1), 15);
  auto song = Test_Song();
  EXPECT_EQ(Midi_Add_List_From_Memory(song.data(), song.size(), 1), 15);
  EXPECT_EQ(Midi_Play(1, 0, 0), 15);
  Midi_Set_Volume(0);
  Midi_Set_Tempo(1.0f);
  Midi_Pause();
  Midi_Restart();
  Midi_Stop();
  Midi_Delete_List_Item(1);
  Midi_Clear_List();
  EXPECT_EQ(Status().state, 0);
  EXPECT_EQ(Rms(480), 0.0);
  std::u16string text = Midi_Missing_Soundfont_Message();
  EXPECT_NE(text.find(u"サウンドフォント"), std::u16string::npos);
}

TEST_F(Midi_Player, A_Song_Asked_For_While_The_Soundfont_Loads_Starts_When_It_Is_There) {
  const char* small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::ifstream(small)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  Midi_Set_Soundfont_Setting(small);
  // Attached to the mixer (as at start-up) and not attached (commands kept
  // by the game thread until a device is opened).
  for (bool attach_first : {true, false}) {
    // Keeps the load from finishing, so the checks of the loading state cannot lose a race against
    // a fast disk.
    Midi_Test_Hold_Loading(true);
    ASSERT_EQ(Midi_Load_Library(), 0); // at once: the load goes on behind
    EXPECT_TRUE(Midi_Library_Loaded());
    EXPECT_FALSE(Midi_Ready());
    if (attach_first) {
      ASSERT_EQ(Midi_Open_Device(-1100), 0);
    }
    auto song = Test_Song();
    ASSERT_EQ(Midi_Add_List_From_Memory(song.data(), song.size(), 1), 0);
    Midi_Set_Volume(0);
    ASSERT_EQ(Midi_Play(1, 500, 0), 0);
    Midi_Set_Tempo(2.0f);
    EXPECT_EQ(Status().state, 1) << "what was asked for shows while loading";
    EXPECT_EQ(Status().song, 1);
    EXPECT_EQ(Status().tempo_percent, 200);
    // These 100 ms must not count as song time. At double tempo they would put the position
    // checked at the end at 1,700 ms, not 1,500.
    EXPECT_EQ(Rms(4800), 0.0) << "nothing sounds before the soundfont is there";
    // In the second round the device is opened only after the song, volume, start and tempo were
    // asked for, so all of them have to be kept until now.
    if (!attach_first) {
      ASSERT_EQ(Midi_Open_Device(-1100), 0);
    }
    Midi_Test_Hold_Loading(false);
    ASSERT_TRUE(Midi_Wait_Ready(20000));
    // The song starts from its start position, at the tempo asked for after.
    EXPECT_GT(Rms(24000), 0.001);
    EXPECT_EQ(Status().state, 1);
    // Starts at 500 ms, then 24,000 frames at double tempo add 1,000 ms.
    EXPECT_NEAR(Status().position_ms, 500 + 1000, 3) << "attached first: " << attach_first;
    // Unloads so that the next round goes through loading again.
    Midi_Unload_Library();
  }
}

TEST_F(Midi_Player, A_Soundfont_That_Does_Not_Load_Leaves_The_Game_Without_Midi) {
  std::string folder = ::testing::TempDir();
  std::string not_one = folder + "midi_not_a_soundfont.sf2", damaged = folder + "midi_damaged.sf2";
  std::ofstream(not_one, std::ios::binary) << "MThd this is no soundfont";
  // The length of 16 is given because the text holds zero bytes, at which a plain C string would
  // end. The header passes for a soundfont, but no usable content follows.
  std::ofstream(damaged, std::ios::binary) << std::string("RIFF\x10\0\0\0sfbkLIST", 16) << "junk";
  Midi_Set_Default_Soundfont_Paths({"/nonexistent/a.sf2"});
  Midi_Set_Soundfont_Setting(not_one);
  EXPECT_EQ(Midi_Load_Library(), 1); // refused at once
  EXPECT_FALSE(Midi_Library_Loaded());
  Midi_Set_Soundfont_Setting(damaged);
  ASSERT_EQ(Midi_Load_Library(), 0); // looks like one: loads behind
  auto song = Test_Song();
  Midi_Add_List_From_Memory(song.data(), song.size(), 1);
  // Asked for while the load is still open. When the load fails, the request must be dropped, and
  // the state below goes back to 0.
  Midi_Play(1, 0, 0);
  EXPECT_FALSE(Midi_Wait_Ready(20000));
  EXPECT_FALSE(Midi_Library_Loaded());
  EXPECT_EQ(Midi_Play(1, 0, 0), 15);
  EXPECT_EQ(Status().state, 0);
  EXPECT_EQ(Rms(480), 0.0);
  std::remove(not_one.c_str());
  std::remove(damaged.c_str());
}

// The fixtures' silent soundfont (the fuzzer's, which starts the player in
// every input) is one the synthesiser takes: a song plays on it, silently.
TEST_F(Midi_Player, The_Silent_Fixture_Soundfont_Loads_And_Plays) {
  const std::string path = ::testing::TempDir() + "midi_silent.sf2";
  std::ofstream(path, std::ios::binary) << Silent_Soundfont_Bytes();
  Midi_Set_Default_Soundfont_Paths({"/nonexistent/a.sf2"});
  Midi_Set_Soundfont_Setting(path);
  ASSERT_EQ(Midi_Load_Library(), 0);
  EXPECT_TRUE(Midi_Wait_Ready(20000));
  EXPECT_TRUE(Midi_Library_Loaded());
  ASSERT_EQ(Midi_Open_Device(-1100), 0);
  auto song = Test_Song();
  ASSERT_EQ(Midi_Add_List_From_Memory(song.data(), song.size(), 1), 0);
  Midi_Set_Volume(0);
  ASSERT_EQ(Midi_Play(1, 0, 0), 0);
  // A small limit and not exactly zero, as the synthesiser is running here. The volume is 0, as in
  // the loud half of the first player test, so the silence comes from the soundfont.
  EXPECT_LT(Rms(24000), 1e-6) << "silence, but for the synthesiser's rounding";
  EXPECT_EQ(Status().state, 1);
  EXPECT_NEAR(Status().position_ms, 500, 3);
  std::remove(path.c_str());
}

TEST_F(Midi_Player, The_Setting_Comes_Before_The_Default_Paths) {
  const char* small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::ifstream(small)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  // The only default path does not exist, so a successful load can come from the setting alone.
  Midi_Set_Default_Soundfont_Paths({"/nonexistent/a.sf2"});
  Midi_Set_Soundfont_Setting(small);
  ASSERT_EQ(Midi_Load_Library(), 0);
  EXPECT_EQ(Midi_Soundfont_Path(), small);
}

} // namespace

namespace {

// Uses no fixture, because that one sets the mixer offline. So it saves the default paths itself
// and puts them back on the skip path as well as at the end.
TEST(Midi_Device, Plays_On_The_Audio_Thread_With_The_Dummy_Driver) {
  Midi_Unload_Library();
  Sound_Shutdown();
  ASSERT_EQ(Sound_Init(), 0); // SDL's device (the dummy driver in tests) or our own pulling thread
  auto saved = Midi_Default_Soundfont_Paths();
  Midi_Set_Default_Soundfont_Paths(
      {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"});
  if (Midi_Load_Library() != 0) {
    Midi_Set_Default_Soundfont_Paths(saved);
    Sound_Shutdown();
    GTEST_SKIP() << "no Debian soundfont installed (timgm6mb-soundfont)";
  }
  ASSERT_TRUE(Midi_Wait_Ready(20000));
  ASSERT_EQ(Midi_Open_Device(-1), 0);
  auto song = Test_Song();
  ASSERT_EQ(Midi_Add_List_From_Memory(song.data(), song.size(), 2), 0);
  ASSERT_EQ(Midi_Play(2, 0, 0), 0);
  Midi_Status s;
  // Sound is pulled by another thread in real time, so the test polls every 10 ms, for about three
  // seconds at most, and leaves as soon as 100 ms have played.
  for (int i = 0; i < 300; ++i) {
    Midi_Get_Status(&s);
    if (s.position_ms >= 100) break;
    usleep(10000);
  }
  EXPECT_GE(s.position_ms, 100);
  EXPECT_EQ(s.song, 2);
  Midi_Stop();
  Midi_Unload_Library();
  Midi_Set_Default_Soundfont_Paths(saved);
  Sound_Shutdown();
}

} // namespace

TEST_F(Midi_Player, A_Stopped_Song_Leaves_No_Echo_In_The_Next) {
  if (!Load_Small_Soundfont()) GTEST_SKIP() << "no Debian soundfont installed (timgm6mb-soundfont)";
  // A loud chord with full reverb and chorus sends, held for two seconds.
  Track loud;
  loud.Ev(0, {0xC0, 48}).Ev(0, {0xB0, 91, 127}).Ev(0, {0xB0, 93, 127}).Ev(0, {0xB0, 7, 127});
  // Only note 60 gets a note-off. The song is stopped after 500 ms in any case, with the whole
  // chord sounding.
  for (uint8_t note : {48, 55, 60, 64, 67}) loud.Ev(0, {0x90, note, 127});
  loud.Ev(1920, {0x80, 60, 0}).End(0);
  auto first = Smf(0, 480, {loud});
  // Two seconds of silence before its first note.
  Track late;
  late.Ev(1920, {0x90, 60, 100}).Ev(480, {0x80, 60, 0}).End(0);
  auto second = Smf(0, 480, {late});
  ASSERT_EQ(Midi_Add_List_From_Memory(first.data(), first.size(), 2), 0);
  ASSERT_EQ(Midi_Add_List_From_Memory(second.data(), second.size(), 3), 0);
  struct Case {
    const char* what;
    int silence_frames; // between the stop and the next song
  };
  // The second case catches effects that stand still while no song plays: their tail would outlast
  // any pause and come back with the next song.
  const Case cases[] = {{"at once", 0}, {"after five seconds", 48000 * 5}};
  for (const Case& c : cases) {
    ASSERT_EQ(Midi_Play(2, 0, 0), 0);
    EXPECT_GT(Rms(24000), 0.01) << c.what;
    Midi_Stop();
    if (c.silence_frames) Rms(c.silence_frames);
    ASSERT_EQ(Midi_Play(3, 0, 0), 0);
    // One second lies wholly within the two seconds before the first note, so anything louder is
    // left over from the first song.
    EXPECT_LT(Rms(48000), 1e-5) << c.what << ": the lead-in carries the last song's reverb or chorus";
    Midi_Stop();
  }
}
