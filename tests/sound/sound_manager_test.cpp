// The sound manager over the mixer's offline mode: no device, the test pulls
// the mixed output itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "../platform/sound_fixtures.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "interpreter/system_values.h"
#include "pictures/screen_state.h"
#include "platform/decoder.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "sound/map_music.h"
#include "sound/sound_manager.h"
#include "support/database_writer.h"
#include "support/sound_game.h"
#include "variables/variable_store.h"

using namespace sound_fixture;

namespace {

constexpr int RATE = 44100;

// One sound row: file, volume, speed, item 3.
struct Sound_Row {
  std::string file;
  int volume = 100, speed = 100, item3 = 0;
};

class Sound_Manager_Test : public ::testing::Test {
protected:
  void SetUp() override {
    Reset_World();
    Start_Offline_Sound_Game(folder.path, RATE);
    Sound_Set_Volume_Curve(0);
  }
  void TearDown() override {
    Reset_World();
    Midi_Unload_Library();
    Sound_Shutdown();
    File_Set_Game_Folder("");
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(folder / ("Data/" + name)).parent_path());
    Write_File(folder / ("Data/" + name), bytes);
  }
  static std::vector<uint8_t> Tone(int frames, double hz, double amplitude = 0.3) {
    return Wav(Sine(frames, RATE, hz, amplitude), RATE, 1);
  }

  // The system database: maps (BGM, BGS items), then the three sound tables
  // with ten spare rows each; the manager as the reset block leaves it.
  void Make_Tables(const std::vector<std::pair<int, int>>& maps, const std::vector<Sound_Row>& bgm,
                   const std::vector<Sound_Row>& bgs, const std::vector<Sound_Row>& se) {
    Database db;
    db.kind = Db_Kind_System;
    auto number = [](const char* n) { return Db_Item_Spec{n, 1, 0}; };
    auto text = [](const char* n) { return Db_Item_Spec{n, 2, 0}; };
    std::vector<std::string> names;
    std::vector<std::vector<int32_t>> numbers;
    std::vector<std::vector<std::string>> strings;
    for (auto [music, sound] : maps) {
      names.push_back("map");
      numbers.push_back({music, sound, 0, 0});
      strings.push_back({"", "", "", ""});
    }
    Add_Db_Type(db, "Maps",
                {text("File"), number("Music"), number("Sound"), number("Loop"), number("Panorama"),
                 text("Music file"), text("Sound file"), text("Panorama file")},
                names, numbers, strings);
    for (const auto* rows : {&bgm, &bgs, &se}) {
      std::vector<std::string> row_names;
      std::vector<std::vector<int32_t>> row_numbers;
      std::vector<std::vector<std::string>> row_strings;
      for (const Sound_Row& r : *rows) {
        row_names.push_back(r.file);
        row_numbers.push_back({r.volume, r.speed, r.item3});
        row_strings.push_back({r.file});
      }
      for (int i = 0; i < 10; ++i) {
        row_names.push_back("");
        row_numbers.push_back({0, 0, 0});
        row_strings.push_back({""});
      }
      Add_Db_Type(db, "Sounds", {text("File"), number("Volume"), number("Speed"), number("Item 3")},
                  row_names, row_numbers, row_strings);
    }
    The_System_Database = db;
    The_Runtime_State.Init_Spare_Sound_Rows();
    The_Sound_Manager = Sound_Manager();
    The_Sound_Manager.Reset_Slots();
  }

  static std::vector<float> Render(int frames) {
    std::vector<float> out(size_t(frames) * 2);
    EXPECT_EQ(Sound_Render_Offline(out.data(), frames), frames);
    return out;
  }
  static double Rms(const std::vector<float>& out) {
    double sum = 0;
    for (float v : out) sum += double(v) * v;
    return out.empty() ? 0 : std::sqrt(sum / double(out.size()));
  }
  // Power of the left channel at one frequency (Goertzel, Hann window).
  static double Tone_Power(const std::vector<float>& out, double hz) {
    size_t n = out.size() / 2;
    double w = 2 * M_PI * hz / RATE, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
      double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1));
      double s0 = out[i * 2] * hann + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
  }
  static void Updates(int n) {
    for (int i = 0; i < n; ++i) The_Sound_Manager.Update_Fades();
  }
  // Every live handle of the mixer is one the manager holds, and every one it holds is live.
  static void Expect_Handles_Owned(const char* when) {
    std::vector<int> owned = Sound_Manager_Owned_Handles();
    for (int h : owned) EXPECT_GE(Sound_Is_Playing(h), 0) << when << ": handle " << h << " is held but dead";
    EXPECT_EQ(Sound_Count(), int(owned.size())) << when << ": a live handle nothing owns";
  }

  Temp_Folder folder;
};

TEST_F(Sound_Manager_Test, Map_Music_Starts_At_Its_Rows_Volume_And_Speed) {
  Write("BGM/field.wav", Tone(RATE * 2, 440));
  Write("BGS/wind.wav", Tone(RATE * 2, 200));
  Make_Tables({{0, 0}}, {{"BGM/field.wav", 60, 150}}, {{"BGS/wind.wav", 40, 0}}, {});
  Play_Map_Music(0);
  Updates(2);
  const Sound_Manager& m = The_Sound_Manager;
  ASSERT_GT(m.bgm_handle, 0);
  ASSERT_GT(m.bgs_handle, 0);
  EXPECT_EQ(The_Screen_State.bgm_number, 0);
  EXPECT_EQ(The_Screen_State.bgm_name, "BGM/field.wav");
  EXPECT_EQ(Sound_Get_Volume(m.bgm_handle), 150); // 60 % x 2.5
  EXPECT_EQ(Sound_Get_Frequency(m.bgm_handle), RATE * 150 / 100);
  EXPECT_EQ(Sound_Get_Volume(m.bgs_handle), 100); // 40 % x 2.5
  EXPECT_EQ(Sound_Get_Frequency(m.bgs_handle), RATE);
  EXPECT_EQ(Sound_Is_Playing(m.bgm_handle), 1);
  EXPECT_GT(Rms(Render(4096)), 0.01);
  // The same map again keeps the music where it is.
  int h = m.bgm_handle;
  Play_Map_Music(0);
  Updates(2);
  EXPECT_EQ(m.bgm_handle, h);
  EXPECT_GT(Sound_Get_Position_Samples(h), 0);
}

// Games of version 210 or below compute library volumes as percent x 1.0
// (they play through the linear curve set at start-up, where 100 is full),
// later ones as percent x 2.5; the MIDI volume curve halves every negative
// value up to 210 and only the part below -110 after.
TEST_F(Sound_Manager_Test, Old_Games_Scale_Volumes_By_Their_Version) {
  Write("BGM/field.wav", Tone(RATE * 2, 440));
  struct Case {
    int version;
    int volume;  // of a row at 60 %
    int midi[3]; // the curve at -20, -200 and 40
  };
  const Case cases[] = {{210, 60, {-10, -100, 40}}, {211, 150, {-20, -155, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    Make_Tables({{0, -1}}, {{"BGM/field.wav", 60, 100}}, {}, {});
    Play_Map_Music(0);
    Updates(2);
    ASSERT_GT(The_Sound_Manager.bgm_handle, 0);
    EXPECT_EQ(Sound_Get_Volume(The_Sound_Manager.bgm_handle), c.volume);
    EXPECT_EQ(Midi_Volume_Curve(-20), c.midi[0]);
    EXPECT_EQ(Midi_Volume_Curve(-200), c.midi[1]);
    EXPECT_EQ(Midi_Volume_Curve(40), c.midi[2]);
    The_Sound_Manager.Play(0, -1, 0, 0, -1);
    Updates(2);
  }
}

// System values 95-98 and 100-101 change the music and sound now playing.
TEST_F(Sound_Manager_Test, Scripts_Change_The_Volume_And_Speed_Of_What_Plays) {
  Write("BGM/field.wav", Tone(RATE * 2, 440));
  Write("BGS/wind.wav", Tone(RATE * 2, 200));
  Make_Tables({{0, 0}}, {{"BGM/field.wav", 60, 150}}, {{"BGS/wind.wav", 40, 0}}, {});
  Play_Map_Music(0);
  Updates(2);
  const Sound_Manager& m = The_Sound_Manager;
  ASSERT_GT(m.bgm_handle, 0);
  ASSERT_GT(m.bgs_handle, 0);

  Set_System_Variable(95, 80);
  EXPECT_EQ(m.bgm_fade_left, 3); // reached over three frames
  EXPECT_EQ(The_Screen_State.bgm_values[0], 80);
  Updates(4);
  EXPECT_EQ(Sound_Get_Volume(m.bgm_handle), 200); // 80 % x 2.5
  Set_System_Variable(97, 20);
  Updates(4);
  EXPECT_EQ(Sound_Get_Volume(m.bgs_handle), 50);

  Set_System_Variable(96, 50);
  EXPECT_EQ(Sound_Get_Frequency(m.bgm_handle), RATE / 2);
  EXPECT_EQ(Get_System_Variable(96), 50);
  Set_System_Variable(98, 200);
  EXPECT_EQ(Sound_Get_Frequency(m.bgs_handle), RATE * 2);

  // A master volume applies at the next update, with no ramp, and leaves the
  // record's volume as it is.
  The_Screen_State.bgm_values[0] = 7;
  The_Screen_State.bgs_values[0] = 9;
  Set_System_Variable(100, 50);
  Set_System_Variable(101, 50);
  Updates(1);
  EXPECT_EQ(Sound_Get_Volume(m.bgm_handle), 100); // 80 % x 50 % x 2.5
  EXPECT_EQ(Sound_Get_Volume(m.bgs_handle), 25);  // 20 % x 50 % x 2.5
  EXPECT_EQ(m.bgm_fade_left, -1);
  EXPECT_EQ(The_Screen_State.bgm_values[0], 7);
  EXPECT_EQ(The_Screen_State.bgs_values[0], 9);
  // During a fade the new volume is reached at the fade's end.
  Set_System_Variable(95, 40);
  Set_System_Variable(100, 100);
  EXPECT_EQ(m.bgm_fade_left, 3);
  Updates(4);
  EXPECT_EQ(Sound_Get_Volume(m.bgm_handle), 100); // 40 % x 100 % x 2.5
  Set_System_Variable(95, 80);
  Set_System_Variable(100, 50);
  Updates(4);

  // A save slot's record only stores the values.
  Screen_State slot;
  Variable_Store slot_store;
  slot_store.screen_state = &slot;
  Set_System_Variable(95, 10, slot_store);
  Set_System_Variable(96, 300, slot_store);
  EXPECT_EQ(slot.bgm_values[0], 10);
  Updates(4);
  EXPECT_EQ(Sound_Get_Volume(m.bgm_handle), 100);
  EXPECT_EQ(Sound_Get_Frequency(m.bgm_handle), RATE / 2);
}

TEST_F(Sound_Manager_Test, Cross_Fade_Lasts_The_Given_Frames_And_Releases_The_Old_Sound) {
  Write("BGM/a.wav", Tone(RATE, 440));
  Write("BGM/b.wav", Tone(RATE, 660));
  Make_Tables({}, {{"BGM/a.wav"}, {"BGM/b.wav"}}, {}, {});
  Sound_Manager& m = The_Sound_Manager;
  m.Play(0, 0, 0, 0, -1);
  Updates(3);
  int a = m.bgm_handle;
  ASSERT_EQ(Sound_Get_Volume(a), 250);
  m.Play(0, 1, 30, 0, -1); // 31 frames of fade: the target on the 32nd update
  int b = m.bgm_handle;
  ASSERT_NE(a, b);
  int last_in = -1, last_out = 256;
  for (int update = 1; update <= 31; ++update) {
    m.Update_Fades();
    int in = Sound_Get_Volume(b), out = Sound_Get_Volume(a);
    EXPECT_GE(in, last_in) << update;
    EXPECT_LE(out, last_out) << update;
    EXPECT_LT(in, 250) << update;
    EXPECT_GT(out, 0) << update;
    last_in = in;
    last_out = out;
  }
  EXPECT_EQ(Sound_Count(), 2);
  m.Update_Fades();
  EXPECT_EQ(Sound_Get_Volume(b), 250);
  EXPECT_EQ(Sound_Is_Playing(a), -1) << "the outgoing sound is released at the end of the fade";
  EXPECT_EQ(m.bgm_old_handle, 0);
  EXPECT_EQ(m.bgm_fade_left, -1);
  Expect_Handles_Owned("after the fade");
}

TEST_F(Sound_Manager_Test, Loop_Tags_Of_An_Ogg_File_Loop_Sample_Exactly) {
  if (!Have_Tool("oggenc")) GTEST_SKIP() << "oggenc is not installed (vorbis-tools)";
  constexpr int N = 20000, START = 5000, LENGTH = 8000;
  Write_File(folder / "in.wav", Wav(Sine(N, RATE, 330, 0.3), RATE, 1));
  ASSERT_EQ(std::system(("cd '" + folder.path + "' && oggenc -Q -c LOOPSTART=" + std::to_string(START) +
                         " -c LOOPLENGTH=" + std::to_string(LENGTH) + " in.wav -o loop.ogg")
                            .c_str()),
            0);
  auto ogg = Read_File(folder / "loop.ogg");
  Write("BGM/loop.ogg", ogg);
  Make_Tables({}, {{"BGM/loop.ogg"}}, {}, {});
  // What the decoder gives for the file, to compare the mix with.
  auto decoder = Sound_Decoder_Open(std::make_shared<const std::vector<uint8_t>>(ogg));
  ASSERT_TRUE(decoder);
  std::vector<int16_t> decoded(N + 4096);
  int got = 0;
  while (got < N) {
    int n = decoder->Read(decoded.data() + got, N - got);
    if (n <= 0) break;
    got += n;
  }
  ASSERT_EQ(got, N);

  Sound_Manager& m = The_Sound_Manager;
  m.Play(0, 0, 0, 0, -1);
  int h = m.bgm_handle;
  ASSERT_GT(h, 0);
  EXPECT_EQ(m.loop_start.at(h), START);
  EXPECT_EQ(m.loop_end.at(h), START + LENGTH);
  Sound_Wait_Decoded(h, 10000);
  Updates(2);
  auto out = Render(START + LENGTH + 4000);
  float gain = Sound_Volume_To_Gain(250);
  // Past the volume ramp of the start, up to the loop end, and after the jump back.
  for (int i = 2048; i < START + LENGTH; i += 7)
    ASSERT_NEAR(out[size_t(i) * 2], decoded[size_t(i)] / 32768.0f * gain, 2e-4) << "frame " << i;
  for (int k = 0; k < 4000; ++k)
    ASSERT_NEAR(out[size_t(START + LENGTH + k) * 2], decoded[size_t(START + k)] / 32768.0f * gain, 2e-4)
        << k << " frames after the jump back";
}

TEST_F(Sound_Manager_Test, Loop_Tags_Table) {
  Write("BGM/long.wav", Tone(50000, 440));
  Make_Tables({}, {{"BGM/long.wav"}}, {}, {});
  Sound_Manager& m = The_Sound_Manager;
  ASSERT_TRUE(m.Load_Sound(0, 0));
  int h = m.Row_Handle(0, 0);
  ASSERT_GT(h, 0);
  struct Case {
    const char* name;
    std::string image;
    int start, end; // -1: no entry
  };
  std::string far(1000, ' ');
  const Case cases[] = {
      {"both tags", "..LOOPSTART=1000..LOOPLENGTH=5000", 1000, 6000},
      {"length only", "LOOPLENGTH=700", -1, 700},
      {"later tag wins", "LOOPSTART=10 LOOPSTART=20", 20, -1},
      {"beyond byte 1000", far + "LOOPSTART=10", -1, -1},
      // Only the tag's first byte has to lie in the first 1,000.
      {"tag across byte 1000", std::string(995, ' ') + "LOOPSTART=10", 10, -1},
      {"digits across byte 1000", std::string(990, ' ') + "LOOPSTART=12345", 12345, -1},
      {"last byte searched", std::string(999, ' ') + "LOOPLENGTH=300", -1, 300},
      {"lower case", "loopstart=10", -1, -1},
      {"digits that overflow", "LOOPSTART=99999999999999999999", 50000, -1},
      {"end past the sound", "LOOPSTART=40000 LOOPLENGTH=2147483647", 40000, 50000},
      {"cut off at the end", "LOOPSTART=", -1, -1},
  };
  for (const Case& c : cases) {
    m.loop_start[h] = 1; // points of an earlier sound never survive
    m.loop_end[h] = 2;
    m.Read_Loop_Tags(h, reinterpret_cast<const uint8_t*>(c.image.data()), c.image.size());
    auto start = m.loop_start.find(h), end = m.loop_end.find(h);
    EXPECT_EQ(start == m.loop_start.end() ? -1 : start->second, c.start) << c.name;
    EXPECT_EQ(end == m.loop_end.end() ? -1 : end->second, c.end) << c.name;
  }
}

TEST_F(Sound_Manager_Test, Sound_Effect_Plays_Over_Music_And_Stops_On_Request) {
  Write("BGM/music.wav", Tone(RATE * 4, 220, 0.1));
  Write("SE/bell.wav", Tone(RATE * 3, 1000, 0.3));
  Make_Tables({}, {{"BGM/music.wav"}}, {}, {{"SE/bell.wav", 80}});
  Sound_Manager& m = The_Sound_Manager;
  m.Play(0, 0, 0, 0, -1);
  Updates(2);
  double music = Rms(Render(4096));
  m.Play(2, 0, 3, 0, 0); // delay 3: starts on the fourth update
  int se = m.Row_Handle(2, 0);
  ASSERT_GT(se, 0);
  EXPECT_EQ(Sound_Get_Volume(se), 200); // 80 % x 2.5
  Updates(3);
  EXPECT_EQ(Sound_Is_Playing(se), 0);
  Updates(1);
  EXPECT_EQ(Sound_Is_Playing(se), 1);
  double both = Rms(Render(4096));
  EXPECT_GT(both, music * 2);
  m.Play(2, -1, 2, 0, 0); // a stop request, due after two updates
  Updates(2);
  EXPECT_EQ(Sound_Is_Playing(se), 1);
  Updates(1);
  EXPECT_EQ(Sound_Is_Playing(se), 0);
  EXPECT_TRUE(m.se_requests.empty());
  EXPECT_EQ(Sound_Is_Playing(m.bgm_handle), 1);
  Render(2048);
  EXPECT_NEAR(Rms(Render(4096)), music, music * 0.2);
  // The row stays loaded for its next play.
  Updates(2);
  EXPECT_EQ(m.Row_Handle(2, 0), se);
}

TEST_F(Sound_Manager_Test, Instances_Duplicate_And_Stop_Apart) {
  Write("SE/step.wav", Tone(RATE * 3, 800));
  Make_Tables({}, {}, {}, {{"SE/step.wav"}});
  Sound_Manager& m = The_Sound_Manager;
  m.Play(2, 0, 0, 0, 0);
  m.Play(2, 0, 0, 0, 7);
  m.Play(2, 0, 0, 0, 7);
  Updates(1);
  ASSERT_EQ(m.se_requests.size(), 3u);
  int own = m.se_requests[0].handle, dup1 = m.se_requests[1].handle, dup2 = m.se_requests[2].handle;
  EXPECT_NE(dup1, own);
  EXPECT_NE(dup1, dup2);
  m.Stop_Se(0); // the row's own sound, not the duplicates of instance 7
  EXPECT_EQ(Sound_Is_Playing(own), 0);
  EXPECT_EQ(Sound_Is_Playing(dup1), 1);
  m.Stop_Se(7);
  EXPECT_EQ(Sound_Is_Playing(dup1), -1);
  EXPECT_EQ(Sound_Is_Playing(dup2), -1);
  EXPECT_TRUE(m.se_requests.empty());
  // A stop request falling due while others are behind it: the pass ends safely.
  m.Play(2, 0, 0, 0, 3);
  m.Play(2, -1, 1, 0, -1);
  m.Play(2, 0, 1, 0, 3);
  Updates(4);
  EXPECT_TRUE(m.se_requests.empty());
  Expect_Handles_Owned("after the stop request");
  // With the effects' master volume at 0 no request is made at all.
  The_Screen_State.volume_percent[2] = 0;
  m.Play(2, 0, 0, 0, 0);
  EXPECT_TRUE(m.se_requests.empty());
}

TEST_F(Sound_Manager_Test, Midi_Row_Plays_With_Its_Key_Shift) {
  Midi_Set_Default_Soundfont_Paths(
      {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"});
  if (Midi_Load_Library() != 0) GTEST_SKIP() << "no Debian soundfont installed (timgm6mb-soundfont)";
  ASSERT_TRUE(Midi_Wait_Ready(20000));
  Midi_Open_Device(-1100);
  The_Run_Settings.midi_enabled = 1;
  // One track, format 0, 480 ticks a quarter: a piano C4 for half a second,
  // then struck again at 0.5 s and held for a second.
  std::vector<uint8_t> smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0};
  std::vector<uint8_t> track = {0x00, 0xC0, 0x00, 0x00, 0x90, 60,   100, 0x83, 0x60, 0x80, 60,   0,   0x00,
                                0x90, 60,   100,  0x87, 0x40, 0x80, 60,  0,    0x00, 0xFF, 0x2F, 0x00};
  smf.insert(smf.end(), {'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())});
  smf.insert(smf.end(), track.begin(), track.end());
  Write("BGM/tune.mid", smf);
  Make_Tables({}, {{"BGM/none.ogg"}, {"BGM/tune.mid", 100, 100, 30}, {"BGM/tune.mid", 100, 100, -30}}, {},
              {});
  Sound_Manager& m = The_Sound_Manager;
  m.Play(0, 1, 0, 0, -1);
  EXPECT_EQ(m.midi_rows[1], 1);
  EXPECT_TRUE(m.bgm_is_midi);
  EXPECT_EQ(m.midi_key, 24);
  EXPECT_EQ(m.midi_song, 2);
  Updates(2);
  Render(4096);
  Midi_Status status;
  Midi_Get_Status(&status);
  EXPECT_EQ(status.state, 1);
  EXPECT_EQ(status.song, 2);
  EXPECT_GT(Rms(Render(8192)), 0.001);
  // A restart at a position, of the row or by file name, plays the song in
  // its own key: the second C4 sounds as C4 (261.6 Hz), not as C2 (65.4 Hz).
  // The low share is the power at the first three harmonics of C2, which a
  // C4 does not have.
  auto low_share = [](const std::vector<float>& out) {
    double low = Tone_Power(out, 65.41) + Tone_Power(out, 130.81) + Tone_Power(out, 196.22);
    return low / (low + Tone_Power(out, 261.63));
  };
  for (bool by_name : {false, true}) {
    SCOPED_TRACE(by_name ? "by file name" : "same row");
    m.Play(0, 1, 0, 0, -1);
    m.Play(0, 2, 0, 0, -1);
    EXPECT_EQ(m.midi_key, -24);
    Updates(2);
    Render(8192);
    EXPECT_GT(low_share(Render(8192)), 0.5) << "the row's key shift";
    if (by_name)
      EXPECT_EQ(m.Play_By_Name(0, 0, 0, 100, 100, 250, "BGM/tune.mid"), -10);
    else
      m.Play(0, 2, 0, 250, -1);
    Updates(2);
    Render(16384); // past the second note's onset, 0.25 s after the restart
    EXPECT_LT(low_share(Render(8192)), 0.1) << "key shift 0";
  }
  // Volume 0 leaves the player paused.
  The_Screen_State.volume_percent[0] = 0;
  m.Play(0, 1, 0, 0, -1);
  EXPECT_TRUE(The_Runtime_State.midi_paused);
}

// "INITIALIZE" stops everything at once: the MIDI song, the background
// sound and a sound effect, with no fade left to run.
TEST_F(Sound_Manager_Test, Initialize_Stops_A_Midi_Song_And_Every_Sound_At_Once) {
  Midi_Set_Default_Soundfont_Paths(
      {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"});
  if (Midi_Load_Library() != 0) GTEST_SKIP() << "no Debian soundfont installed (timgm6mb-soundfont)";
  ASSERT_TRUE(Midi_Wait_Ready(20000));
  Midi_Open_Device(-1100);
  The_Run_Settings.midi_enabled = 1;
  // A piano C4 held for four seconds.
  std::vector<uint8_t> smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0};
  std::vector<uint8_t> track = {0x00, 0xC0, 0x00, 0x00, 0x90, 60,   100,  0xBC,
                                0x00, 0x80, 60,   0,    0x00, 0xFF, 0x2F, 0x00};
  smf.insert(smf.end(), {'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())});
  smf.insert(smf.end(), track.begin(), track.end());
  Write("BGM/tune.mid", smf);
  Write("BGS/rain.wav", Tone(RATE * 4, 300, 0.2));
  Write("SE/bell.wav", Tone(RATE * 3, 1000, 0.3));
  Make_Tables({}, {{"BGM/tune.mid"}}, {{"BGS/rain.wav"}}, {{"SE/bell.wav"}});
  Sound_Manager& m = The_Sound_Manager;
  m.Play(0, 0, 0, 0, -1);
  m.Play(1, 0, 0, 0, -1);
  m.Play(2, 0, 0, 0, 0);
  Updates(2);
  Render(4096);
  Midi_Status status;
  Midi_Get_Status(&status);
  ASSERT_EQ(status.state, 1);
  ASSERT_GT(Rms(Render(4096)), 0.01);
  EXPECT_EQ(m.Play_By_Name(0, 0, 0, 100, 100, 0, "INITIALIZE"), -10);
  Updates(1);
  Render(2048);
  Midi_Get_Status(&status);
  EXPECT_EQ(status.state, 0) << "the song stopped";
  EXPECT_LT(Rms(Render(4096)), 0.0005) << "nothing sounds any more";
  EXPECT_EQ(The_Screen_State.bgm_number, -1);
  EXPECT_EQ(The_Screen_State.bgs_number, -1);
  Expect_Handles_Owned("after INITIALIZE");
}

TEST_F(Sound_Manager_Test, No_Handle_Is_Left_Unowned_After_A_Map_Change_Or_A_Reset) {
  Write("BGM/a.wav", Tone(RATE, 440));
  Write("BGM/b.wav", Tone(RATE, 550));
  Write("BGS/rain.wav", Tone(RATE, 150));
  Write("SE/a.wav", Tone(2000, 900));
  Write("BGM/named.wav", Tone(RATE, 300));
  Make_Tables({{0, 0}, {1, -1}}, {{"BGM/a.wav"}, {"BGM/b.wav"}}, {{"BGS/rain.wav"}}, {{"SE/a.wav"}});
  Sound_Manager& m = The_Sound_Manager;
  Play_Map_Music(0);
  for (int i = 0; i < 5; ++i) m.Play(2, 0, i, 0, i % 2);
  int row = m.Play_By_Name(0, 0, 0, 100, 100, 0, "BGM/named.wav\n70");
  ASSERT_GE(row, 0);
  EXPECT_EQ(The_Runtime_State.named_volume, 70);
  m.Play(0, row, 10, 0, -1);
  Updates(3);
  // A second request for the playing file only changes its volume.
  EXPECT_EQ(m.Play_By_Name(0, 5, 0, 100, 100, 0, "BGM/named.wav\n90"), -10);
  Updates(20);
  Expect_Handles_Owned("while playing");
  // The map change: release what no longer plays, then the new map's music.
  m.Release_Unused(0);
  Play_Map_Music(1);
  Updates(40);
  EXPECT_EQ(The_Screen_State.bgm_number, 1);
  EXPECT_EQ(m.bgs_handle, 0);
  Expect_Handles_Owned("after the map change");
  // Stops with no fade delete the sound at once and leave nothing to fade.
  m.Play(0, -1, 0, 0, -1);
  EXPECT_EQ(m.bgm_old_handle, 0);
  Updates(3);
  Expect_Handles_Owned("after a stop");
  // The reset block.
  m.Play(0, 0, 0, 0, -1);
  row = m.Play_By_Name(2, 0, 0, 100, 100, 0, "SE/a.wav");
  m.Play(2, row, 0, 0, 0);
  for (int kind = 0; kind < 3; kind++) m.Play(kind, -1, 0, 0, -1);
  Updates(3);
  Sound_Delete_All(0);
  The_Sound_Manager = Sound_Manager();
  The_Sound_Manager.Reset_Slots();
  The_Sound_Manager.Update_Fades();
  EXPECT_EQ(Sound_Count(), 0);
  EXPECT_TRUE(named_music.empty());
  EXPECT_TRUE(named_effects.empty());
  // A file given by name loads again after the reset.
  row = The_Sound_Manager.Play_By_Name(0, 0, 0, 100, 100, 0, "BGM/named.wav");
  The_Sound_Manager.Play(0, row, 0, 0, -1);
  EXPECT_GT(The_Sound_Manager.bgm_handle, 0);
  Expect_Handles_Owned("after the reset");
}

TEST_F(Sound_Manager_Test, Releases_And_Bad_Rows_Are_Safe) {
  Write("BGM/a.wav", Tone(RATE, 440));
  Write("SE/a.wav", Tone(2000, 900));
  Make_Tables({}, {{"BGM/a.wav"}}, {}, {{"SE/a.wav"}});
  Sound_Manager& m = The_Sound_Manager;
  // Rows far out of range from scripts, maps or saves.
  for (int row : {-5, 100000, INT32_MAX}) {
    m.Play(0, row, 0, 0, -1);
    m.Play(1, row, 0, 0, -1);
    m.Play(2, row, 0, 0, 5);
    EXPECT_FALSE(m.Release_Sound(2, row));
  }
  EXPECT_EQ(m.Midi_Row(100000), 0);
  // A negative fade is immediate.
  m.Play(0, 0, -5, 0, -1);
  EXPECT_EQ(m.bgm_fade_total, 1);
  Updates(2);
  EXPECT_EQ(Sound_Get_Volume(m.bgm_handle), 250);
  // A spare row's file sound is deleted once when its row is released.
  int row = m.Play_By_Name(2, 0, 0, 100, 100, 0, "SE/a.wav");
  ASSERT_GE(row, The_Runtime_State.spare_sound_row[2]);
  int h = m.Row_Handle(2, row);
  ASSERT_GT(h, 0);
  EXPECT_TRUE(m.Release_Sound(2, row));
  EXPECT_EQ(Sound_Is_Playing(h), -1);
  EXPECT_TRUE(named_effects.empty());
  // A stale loop point never reaches a later handle.
  EXPECT_EQ(m.loop_start.count(h) + m.loop_end.count(h) + m.base_frequency.count(h), 0u);
  // Frequencies of huge speeds stay in range.
  The_System_Database.Write_Number(1, 0, 2, INT32_MAX);
  m.Play(0, -1, 0, 0, -1);
  m.Play(0, 0, 0, 0, -1);
  EXPECT_GT(Sound_Get_Frequency(m.bgm_handle), 0);
  // A manager that goes out of scope leaves the live sounds alone.
  { Sound_Manager scratch; }
  EXPECT_EQ(Sound_Is_Playing(m.bgm_handle), 1);
  // A missing file: the request plays nothing and the game goes on.
  The_System_Database.Write_String(1, 0, 0, "BGM/missing.wav");
  m.Play(0, -1, 0, 0, -1);
  m.Play(0, 0, 0, 0, -1);
  EXPECT_EQ(m.bgm_handle, 0);
  // A name that leaves the game folder is not read.
  The_System_Database.Write_String(3, 0, 0, "../../etc/passwd");
  EXPECT_FALSE(m.Load_Sound(2, 0));
}

TEST_F(Sound_Manager_Test, Sound_Mode_Gates_And_Remembers_The_Rows) {
  Write("BGM/a.wav", Tone(RATE, 440));
  Make_Tables({}, {{"BGM/a.wav"}}, {}, {});
  The_Config_Settings.SEandBGM = 1;
  Sound_Manager& m = The_Sound_Manager;
  m.Play(0, 5, 0, 0, -1);
  EXPECT_EQ(The_Screen_State.bgm_number, 5);
  m.Play(0, -3, 0, 0, -1);
  EXPECT_EQ(The_Screen_State.bgm_number, 5);
  EXPECT_EQ(Sound_Count(), 0);
}

} // namespace

// A request by name is the file's name, then the volume, the speed and item 3
// on lines of their own; carriage returns are dropped, lines past the fourth
// are not read, and a first line of less than two bytes plays nothing.
TEST_F(Sound_Manager_Test, A_Named_Request_Reads_Its_First_Four_Lines) {
  Write("BGS/rain.wav", Tone(RATE, 150));
  struct Case {
    const char* request;
    bool refused;
    int volume, speed, item3;
  } cases[] = {
      {"BGS/rain.wav", false, 100, 100, 0},
      {"BGS/rain.wav\r\n70", false, 70, 100, 0},
      {"BGS/rain.wav\r\n70\r\n120\r\n5", false, 70, 120, 5},
      {"BGS/rain.wav\n70\n120\n5\n9\n8", false, 70, 120, 5},
      {"BGS/rain.wav\n\n\n", false, 0, 0, 0},
      {"BGS/r\rain.wav\n7\r0", false, 70, 100, 0},
      {"\nBGS/rain.wav", true, 0, 0, 0},
      {"B\nGS/rain.wav", true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Make_Tables({{0, 0}}, {}, {}, {});
    const int row = The_Sound_Manager.Play_By_Name(1, 0, 0, 100, 100, 0, c.request);
    if (c.refused) {
      EXPECT_EQ(row, -1) << c.request;
      continue;
    }
    ASSERT_GE(row, 0) << c.request;
    EXPECT_EQ(The_System_Database.Read_String(2, row, 0), "BGS/rain.wav") << c.request;
    EXPECT_EQ(The_System_Database.Read_Number(2, row, 1), c.volume) << c.request;
    EXPECT_EQ(The_System_Database.Read_Number(2, row, 2), c.speed) << c.request;
    EXPECT_EQ(The_System_Database.Read_Number(2, row, 3), c.item3) << c.request;
  }
}
