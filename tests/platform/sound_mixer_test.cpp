// The mixer pulled offline: loop splices, fades, pan, pitch, volume curves,
// the bus limiter and calls on dead handles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sound.h"
#include "sound_fixtures.h"

using namespace sound_fixture;

namespace {

constexpr int RATE = 48000;

class Sound_Mixer : public ::testing::Test {
protected:
  void SetUp() override {
    Sound_Shutdown();
    Sound_Config config;
    config.offline = true;
    config.rate = RATE;
    ASSERT_EQ(Sound_Init(config), 0);
    Sound_Set_Volume_Curve(0);
    Sound_Set_Load_Type(SOUND_LOAD_DECODE_ALL);
  }
  void TearDown() override {
    Sound_Set_Volume_Curve(0); // a setting of the player, which no shutdown resets
    Sound_Shutdown();
  }

  static int Load(const std::vector<int16_t>& samples, int rate = RATE, int channels = 1) {
    auto wav = Wav(samples, rate, channels);
    return Sound_Load_From_Memory(wav.data(), wav.size(), 3, -1);
  }
  static std::vector<float> Render(int frames) {
    std::vector<float> out(size_t(frames) * 2);
    EXPECT_EQ(Sound_Render_Offline(out.data(), frames), frames);
    return out;
  }
  // The source frame index a ramp output frame came from (-1 for silence).
  static int Index(float v) { return int(std::lrint(v * 32768.0)) - 1; }
};

TEST_F(Sound_Mixer, Loop_Splices_Sample_Exactly) {
  constexpr int N = 10000;
  struct Case {
    const char* what;
    int64_t back, end; // as set; the model below says what they mean
    int64_t play_back, play_end;
  };
  const Case cases[] = {
      {"whole sound", 0, 0, 0, N},
      {"LOOPSTART=1000 LOOPLENGTH=5000", 1000, 6000, 1000, 6000},
      {"loop back 0 with an end", 0, 3000, 0, 3000},
      {"LOOPLENGTH=0: no end", 1000, 0, 1000, N},
      {"end past the data", 1000, 20000, 1000, N},
      {"loop back past the data", 12000, 0, 0, N},
      {"end before the loop back", 5000, 4000, 5000, N},
      {"end one after the loop back", 4000, 4001, 4000, 4001},
  };
  for (const Case& c : cases) {
    int h = Load(Counting_Ramp(N));
    ASSERT_GT(h, 0);
    Sound_Set_Loop_Point_Samples(c.back, h);
    if (c.end) Sound_Set_Loop_Start_Samples(c.end, h);
    Sound_Play(h, SOUND_PLAY_LOOP, 1);
    auto out = Render(3 * N + 123);
    int64_t expect = 0;
    int wrong = 0, first_wrong = -1;
    for (int i = 0; i < 3 * N + 123; ++i) {
      int got = Index(out[size_t(i) * 2]);
      if (got != expect || Index(out[size_t(i) * 2 + 1]) != expect) {
        if (first_wrong < 0) first_wrong = i;
        ++wrong;
      }
      if (++expect >= c.play_end) expect = c.play_back;
    }
    EXPECT_EQ(wrong, 0) << c.what << ": first wrong frame " << first_wrong;
    EXPECT_EQ(Sound_Is_Playing(h), 1) << c.what;
    Sound_Delete(h);
  }
}

TEST_F(Sound_Mixer, Resampled_Loop_Splice_Is_Seamless) {
  // A 441 Hz sine at 44.1 kHz repeats every 100 samples; looping 1,000..5,000
  // feeds the resampler the same stream as a long unlooped sine, so the two
  // outputs agree sample for sample: the splice adds no click.
  int looped = Load(Sine(10000, 44100, 441, 0.5), 44100);
  int straight = Load(Sine(60000, 44100, 441, 0.5), 44100);
  Sound_Set_Loop_Point_Samples(1000, looped);
  Sound_Set_Loop_Start_Samples(5000, looped);
  Sound_Play(looped, SOUND_PLAY_LOOP, 1);
  auto a = Render(40000);
  Sound_Stop(looped);
  Render(2048);
  Sound_Play(straight, SOUND_PLAY_BACK, 1);
  auto b = Render(40000);
  float worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  EXPECT_LT(worst, 1e-4f);
}

TEST_F(Sound_Mixer, One_Shot_Ends_And_Ignores_Loop_Points) {
  int h = Load(Counting_Ramp(5000));
  Sound_Set_Loop_Point_Samples(1000, h);
  Sound_Set_Loop_Start_Samples(2000, h);
  Sound_Play(h, SOUND_PLAY_BACK, 1);
  EXPECT_EQ(Sound_Is_Playing(h), 1);
  auto out = Render(6000);
  EXPECT_EQ(Index(out[4999 * 2]), 4999);
  EXPECT_EQ(out[5000 * 2], 0.0f);
  EXPECT_EQ(Sound_Is_Playing(h), 0);
  // From the current position after a seek.
  Sound_Set_Position_Time(50, h); // 2,400 frames at 48 kHz
  Sound_Play(h, SOUND_PLAY_BACK, 0);
  out = Render(10);
  EXPECT_EQ(Index(out[0]), 2400);
  EXPECT_EQ(Sound_Get_Position_Samples(h), 2410);
}

TEST_F(Sound_Mixer, Fades_Reach_Their_End_Value_Within_One_Block) {
  int h = Load(Constant(RATE, 16000));
  Sound_Play(h, SOUND_PLAY_LOOP, 1);
  const float src = 16000.0f / 32768.0f;
  struct Step {
    int volume;
    int curve;
  };
  const Step steps[] = {{255, 0}, {128, 0}, {0, 0}, {200, 0}, {100, 1}, {40, 1}};
  float before = Render(512)[511 * 2];
  for (const Step& s : steps) {
    Sound_Set_Volume_Curve(s.curve);
    Sound_Set_Volume(s.volume, h);
    auto out = Render(1024);
    float want = src * Sound_Volume_To_Gain(s.volume);
    // A ramp from the old level to the new one, moving one way only, ending exactly.
    for (int i = 1; i < 1024; ++i) {
      float d0 = out[size_t(i - 1) * 2] - before, d1 = out[size_t(i) * 2] - before;
      ASSERT_TRUE(want >= before ? d1 >= d0 - 1e-6f : d1 <= d0 + 1e-6f) << s.volume << " at " << i;
    }
    EXPECT_NEAR(out[1023 * 2], want, 1e-6) << "volume " << s.volume << " curve " << s.curve;
    auto after = Render(256);
    EXPECT_NEAR(after[0], want, 1e-6);
    EXPECT_NEAR(after[255 * 2 + 1], want, 1e-6);
    before = want;
  }
}

TEST_F(Sound_Mixer, Volume_Curves) {
  struct Case {
    int curve, volume;
    float gain;
  };
  const Case cases[] = {
      {0, 0, 0.0f},   {0, -5, 0.0f},   {0, 255, 1.0f},  {0, 128, float(128.0 * 128 / (255.0 * 255))},
      {0, 510, 4.0f}, {0, 2000, 4.0f}, {1, 100, 1.0f},  {1, 50, 0.5f},
      {1, 0, 0.0f},   {1, 255, 2.55f}, {1, 1000, 4.0f},
  };
  for (const Case& c : cases) {
    Sound_Set_Volume_Curve(c.curve);
    EXPECT_NEAR(Sound_Volume_To_Gain(c.volume), c.gain, 1e-6)
        << "curve " << c.curve << " volume " << c.volume;
  }
  // Old and new game data at 100 % sound alike: 100 on curve 1, 255 on curve 0.
  Sound_Set_Volume_Curve(1);
  float old_data = Sound_Volume_To_Gain(100);
  Sound_Set_Volume_Curve(0);
  EXPECT_FLOAT_EQ(old_data, Sound_Volume_To_Gain(255));
  // The square law is even: each halving of the setting is 12 dB.
  EXPECT_NEAR(20 * std::log10(Sound_Volume_To_Gain(100) / Sound_Volume_To_Gain(200)), -12.04, 0.01);
}

TEST_F(Sound_Mixer, Pan_Lowers_The_Far_Channel_Only) {
  int h = Load(Constant(RATE, 16000));
  const float src = 16000.0f / 32768.0f;
  struct Case {
    int pan;
    float left, right;
  };
  const float half = float(std::cos(M_PI / 2 * 128 / 255));
  const Case cases[] = {{0, 1, 1}, {-255, 1, 0}, {255, 0, 1}, {-128, 1, half}, {128, half, 1}, {-999, 1, 0}};
  Sound_Play(h, SOUND_PLAY_LOOP, 1);
  for (const Case& c : cases) {
    Sound_Set_Pan(c.pan, h);
    Render(1024);
    auto out = Render(16);
    EXPECT_NEAR(out[0], src * c.left, 1e-5) << c.pan;
    EXPECT_NEAR(out[1], src * c.right, 1e-5) << c.pan;
  }
  EXPECT_EQ(Sound_Get_Pan(h), -255);
}

TEST_F(Sound_Mixer, Frequency_Sets_The_Playing_Length) {
  struct Case {
    int file_rate;
    int frequency;  // -1 the file's own
    double seconds; // how long one second of samples plays
  };
  const Case cases[] = {
      {RATE, -1, 1.0},  {RATE, 96000, 0.5},  {RATE, 24000, 2.0},
      {44100, -1, 1.0}, {44100, 88200, 0.5}, {22050, 33075, 2.0 / 3.0},
  };
  for (const Case& c : cases) {
    int h = Load(Sine(c.file_rate, c.file_rate, 440, 0.5), c.file_rate);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Sound_Get_Frequency(h), c.file_rate);
    Sound_Set_Frequency(c.frequency, h);
    EXPECT_EQ(Sound_Get_Frequency(h), c.frequency == -1 ? c.file_rate : c.frequency);
    Sound_Play(h, SOUND_PLAY_BACK, 1);
    int frames = 0, last_sound = 0;
    while (Sound_Is_Playing(h) == 1 && frames < RATE * 4) {
      auto out = Render(64);
      for (int i = 0; i < 64; ++i)
        if (std::fabs(out[size_t(i) * 2]) > 0.01f) last_sound = frames + i;
      frames += 64;
    }
    EXPECT_NEAR(last_sound, c.seconds * RATE, 200) << c.file_rate << " at " << c.frequency;
    Sound_Delete(h);
  }
}

TEST_F(Sound_Mixer, Resampled_Sine_Keeps_Its_Pitch_Ratio) {
  // 1,000 Hz played at twice its rate sounds at 2,000 Hz: count zero crossings.
  int h = Load(Sine(44100, 44100, 1000, 0.5), 44100);
  Sound_Set_Frequency(88200, h);
  Sound_Play(h, SOUND_PLAY_LOOP, 1);
  Render(2048);
  auto out = Render(RATE / 4);
  int crossings = 0;
  for (int i = 1; i < RATE / 4; ++i)
    if ((out[size_t(i - 1) * 2] < 0) != (out[size_t(i) * 2] < 0)) ++crossings;
  EXPECT_NEAR(crossings, 2 * 2000 / 4, 4);
}

TEST_F(Sound_Mixer, Overlapping_Effects_Never_Clip) {
  int first = Load(Sine(RATE, RATE, 300, 0.99));
  std::vector<int> handles{first};
  for (int i = 0; i < 63; ++i) handles.push_back(Sound_Duplicate(first, 1));
  for (size_t i = 0; i < handles.size(); ++i) {
    ASSERT_GT(handles[i], 0);
    Sound_Set_Volume(510, handles[i]);
    Sound_Set_Frequency(RATE + int(i) * 37, handles[i]);
    Sound_Play(handles[i], SOUND_PLAY_LOOP, 1);
  }
  float peak = 0;
  for (int block = 0; block < 40; ++block) {
    auto out = Render(1024);
    for (float v : out) peak = std::max(peak, std::fabs(v));
  }
  EXPECT_LT(peak, 1.0f);
  EXPECT_GT(peak, 0.5f);
  // One quiet sound alone again passes unchanged once the limiter has recovered.
  Sound_Delete_All(0);
  int h = Load(Constant(RATE, 8000));
  Sound_Play(h, SOUND_PLAY_LOOP, 1);
  Render(RATE);
  EXPECT_NEAR(Render(4)[0], 8000.0f / 32768.0f, 1e-3);
}

TEST_F(Sound_Mixer, Duplicates_Sound_Together_And_Share_Loop_Points) {
  int h = Load(Constant(RATE, 4000));
  Sound_Set_Loop_Point_Samples(100, h);
  int d = Sound_Duplicate(h, 1);
  ASSERT_GT(d, h);
  EXPECT_EQ(Sound_Get_Loop_Back_Samples(d), 100);
  Sound_Play(h, SOUND_PLAY_BACK, 1);
  Sound_Play(d, SOUND_PLAY_BACK, 1);
  EXPECT_NEAR(Render(8)[0], 8000.0f / 32768.0f, 1e-6);
  // Deleting the original leaves the duplicate playing its shared samples.
  Sound_Delete(h);
  EXPECT_NEAR(Render(8)[0], 4000.0f / 32768.0f, 1e-6);
  EXPECT_EQ(Sound_Is_Playing(d), 1);
}

TEST_F(Sound_Mixer, Dead_Handles_Are_Harmless_And_Never_Reused) {
  int h = Load(Constant(1000, 1000));
  ASSERT_GT(h, 0);
  Sound_Play(h, SOUND_PLAY_LOOP, 1);
  Render(100);
  ASSERT_EQ(Sound_Delete(h), 0);
  for (int dead : {-1, 0, h, h + 1000}) {
    EXPECT_EQ(Sound_Stop(dead), -1) << dead;
    EXPECT_EQ(Sound_Play(dead, SOUND_PLAY_BACK, 1), -1) << dead;
    EXPECT_EQ(Sound_Is_Playing(dead), -1) << dead;
    EXPECT_EQ(Sound_Set_Volume(100, dead), -1) << dead;
    EXPECT_EQ(Sound_Set_Frequency(-1, dead), -1) << dead;
    EXPECT_EQ(Sound_Get_Frequency(dead), -1) << dead;
    EXPECT_EQ(Sound_Set_Position_Time(10, dead), -1) << dead;
    EXPECT_EQ(Sound_Get_Total_Time(dead), -1) << dead;
    EXPECT_EQ(Sound_Duplicate(dead, 1), -1) << dead;
    EXPECT_EQ(Sound_Delete(dead), -1) << dead;
  }
  EXPECT_EQ(Render(100)[0], 0.0f);
  int next = Load(Constant(1000, 1000));
  EXPECT_GT(next, h);
  Sound_Delete_All(0);
  EXPECT_EQ(Sound_Count(), 0);
  EXPECT_GT(Load(Constant(1000, 1000)), next);
}

TEST_F(Sound_Mixer, Stop_Keeps_The_Position_And_Is_Playing_Follows_Requests) {
  int h = Load(Counting_Ramp(20000));
  Sound_Play(h, SOUND_PLAY_LOOP, 1);
  EXPECT_EQ(Sound_Is_Playing(h), 1); // before the callback has seen it
  Render(1000);
  Sound_Stop(h);
  EXPECT_EQ(Sound_Is_Playing(h), 0);
  auto out = Render(2048);
  EXPECT_EQ(out[2000 * 2], 0.0f);
  int64_t at = Sound_Get_Position_Samples(h);
  Sound_Play(h, SOUND_PLAY_LOOP, 0);
  out = Render(4);
  EXPECT_EQ(Index(out[0]), at);
}

TEST_F(Sound_Mixer, A_Volume_Set_With_The_Start_Applies_At_Once) {
  // Background sound is started and then set to 0 to fade in from silence.
  int h = Load(Constant(RATE, 16000));
  Sound_Set_Volume(255, h);
  Sound_Play(h, SOUND_PLAY_LOOP, 1);
  Sound_Set_Volume(0, h);
  auto out = Render(1024);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
  // Once it sounds, volume changes ramp again.
  Sound_Set_Volume(255, h);
  out = Render(1024);
  EXPECT_LT(out[0], out[1023 * 2]);
}

TEST(Sound_Output, Reports_The_Rate_Buffers_And_Latency_As_Opened) {
  Sound_Shutdown();
  EXPECT_FALSE(Sound_Get_Output_Info().running);
  EXPECT_EQ(Sound_Get_Output_Info().latency_ms, 0.0);
  Sound_Config config;
  config.offline = true;
  config.rate = 48000;
  config.device_frames = 256;
  ASSERT_EQ(Sound_Init(config), 0);
  Sound_Output_Info o = Sound_Get_Output_Info();
  EXPECT_TRUE(o.running);
  EXPECT_FALSE(o.on_device);
  EXPECT_EQ(o.rate, 48000);
  EXPECT_EQ(o.device_frames, 256);
  EXPECT_EQ(o.block_frames, 256);
  EXPECT_NEAR(o.latency_ms, 512.0 / 48.0, 1e-9);
  Sound_Shutdown();
  // On a device (SDL's dummy driver in tests) the figures are the granted ones.
  ASSERT_EQ(Sound_Init(), 0);
  o = Sound_Get_Output_Info();
  EXPECT_TRUE(o.running);
  EXPECT_EQ(Sound_Mixer_Rate(), o.rate);
  EXPECT_GT(o.device_frames, 0);
  EXPECT_EQ(o.block_frames, std::min(o.device_frames, 1024));
  EXPECT_NEAR(o.latency_ms, 1000.0 * (o.device_frames + o.block_frames) / o.rate, 1e-9);
  Sound_Shutdown();
}

TEST(Sound_Headless, Runs_With_The_Dummy_Driver_Or_No_Device) {
  Sound_Shutdown();
  ASSERT_EQ(Sound_Init(), 0); // a device if SDL gives one, else our own pulling thread
  auto wav = Wav(Constant(480, 1000), RATE, 1);
  int h = Sound_Load_From_Memory(wav.data(), wav.size(), 3, -1);
  ASSERT_GT(h, 0);
  Sound_Play(h, SOUND_PLAY_BACK, 1);
  // The mixer runs on its own: a 10 ms sound ends within two seconds.
  for (int i = 0; i < 200 && Sound_Is_Playing(h) == 1; ++i) usleep(10000);
  EXPECT_EQ(Sound_Is_Playing(h), 0);
  EXPECT_EQ(Sound_Render_Offline(nullptr, 10), 0);
  Sound_Shutdown();
  EXPECT_FALSE(Sound_Is_Initialised());
  EXPECT_EQ(Sound_Stop(h), -1);
}

} // namespace

TEST(Sound_Output, Without_A_Device_One_Line_Says_The_Game_Plays_Silent) {
  // "alsa" on a machine without a sound card (ALSA then complains line by
  // line), and a driver that does not exist: one line of our own at most,
  // none of the sound library's. A program that has started no game has not
  // said it yet, whatever ran before it.
  Sound_Shutdown();
  Sound_Reset_Settings();
  const char* kept = std::getenv("SDL_AUDIODRIVER");
  const std::string driver_before = kept ? kept : "";
  std::string said;
  bool any_device_missing = false;
  for (const char* driver : {"alsa", "no_such_driver"}) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    std::fflush(stderr);
    char path[] = "/tmp/sound_notice_XXXXXX";
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    const int saved = dup(2);
    dup2(capture, 2);
    ASSERT_EQ(Sound_Init(), 0) << driver;
    const bool on_device = Sound_Get_Output_Info().on_device;
    Sound_Shutdown();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(capture);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << driver << ":\n" << text;
    if (!on_device) any_device_missing = true;
    said += text;
  }
  if (driver_before.empty())
    unsetenv("SDL_AUDIODRIVER");
  else
    setenv("SDL_AUDIODRIVER", driver_before.c_str(), 1);
  ASSERT_TRUE(any_device_missing) << "a driver that does not exist opens no device";
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("without sound"), std::string::npos) << said;
}
