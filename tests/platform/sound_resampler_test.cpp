// The sound effects' cubic resampler against speexdsp's best quality on a
// sweep and on a speech-like signal made here, and through the mixer.
#include <gtest/gtest.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/resampler.h"
#include "platform/sound.h"
#include "sound_fixtures.h"

namespace {

// A logarithmic sweep from `from` to `to` Hz at half of full scale.
std::vector<float> Sweep(int rate, double seconds, double from, double to) {
  int n = int(rate * seconds);
  std::vector<float> s(static_cast<size_t>(n));
  double k = std::log(to / from) / seconds;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / rate;
    s[size_t(i)] = float(0.5 * std::sin(2 * M_PI * from * (std::exp(k * t) - 1) / k));
  }
  return s;
}

// A voice-like signal: a glottal buzz (harmonics falling 6 dB an octave,
// pitch gliding 100-170 Hz) through three formant resonators that move
// from vowel to vowel, in syllables of 180 ms with gaps, and hiss bursts
// (white noise, a tenth of the level) where consonants would be.
std::vector<float> Speech_Like(int rate, double seconds) {
  struct Vowel {
    double f1, f2, f3;
  };
  const Vowel vowels[] = {
      {730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}, {570, 840, 2410}};
  int n = int(rate * seconds);
  std::vector<float> s(static_cast<size_t>(n));
  double phase = 0;
  double y[3][2] = {};
  uint32_t noise = 12345;
  int syllable_frames = rate * 180 / 1000, gap_frames = rate * 60 / 1000;
  float peak = 0;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / rate;
    int cycle = i / (syllable_frames + gap_frames), at = i % (syllable_frames + gap_frames);
    double f0 = 135 + 35 * std::sin(2 * M_PI * 0.7 * t);
    phase += f0 / rate;
    double buzz = 0;
    for (int h = 1; h * f0 < 0.45 * rate && h < 60; ++h) buzz += std::sin(2 * M_PI * h * phase) / h;
    const Vowel& v = vowels[cycle % 5];
    double x = buzz;
    double out = 0;
    for (int f = 0; f < 3; ++f) {
      double hz = f == 0 ? v.f1 : f == 1 ? v.f2 : v.f3;
      double r = std::exp(-M_PI * 90.0 / rate), w = 2 * M_PI * hz / rate;
      double o = (1 - r) * x + 2 * r * std::cos(w) * y[f][0] - r * r * y[f][1];
      y[f][1] = y[f][0];
      y[f][0] = o;
      out += o / (f + 1);
    }
    double envelope = at < syllable_frames ? std::pow(std::sin(M_PI * at / syllable_frames), 2) : 0.0;
    noise = noise * 1664525u + 1013904223u;
    double hiss = at >= syllable_frames ? 0.1 * (double(noise >> 8) / 8388608.0 - 1.0) : 0.0;
    s[size_t(i)] = float(out * envelope + hiss);
    peak = std::max(peak, std::fabs(s[size_t(i)]));
  }
  for (float& v : s) v *= 0.5f / peak;
  return s;
}

// speexdsp at quality 10 with its delay removed: the band-limited reference.
std::vector<float> Speex(const std::vector<float>& in, int play_hz, int out_rate, int quality) {
  int err = 0;
  SpeexResamplerState* st =
      speex_resampler_init(1, spx_uint32_t(play_hz), spx_uint32_t(out_rate), quality, &err);
  speex_resampler_skip_zeros(st);
  std::vector<float> padded = in;
  padded.resize(in.size() + size_t(speex_resampler_get_input_latency(st)) + 16, 0.0f);
  std::vector<float> out(size_t(double(padded.size()) * out_rate / play_hz) + 64);
  spx_uint32_t in_len = spx_uint32_t(padded.size()), out_len = spx_uint32_t(out.size());
  speex_resampler_process_float(st, 0, padded.data(), &in_len, out.data(), &out_len);
  speex_resampler_destroy(st);
  out.resize(std::min<size_t>(out_len, size_t(double(in.size()) * out_rate / play_hz)));
  return out;
}

std::vector<float> Cubic(const std::vector<float>& in, int play_hz, int out_rate) {
  std::vector<float> src(size_t(CUBIC_BEFORE), 0.0f);
  src.insert(src.end(), in.begin(), in.end());
  src.resize(src.size() + CUBIC_AFTER + 1, 0.0f);
  std::vector<float> out(size_t(double(in.size()) * out_rate / play_hz) + 8);
  uint64_t at = CUBIC_ONE * CUBIC_BEFORE;
  int got = Cubic_Resample(src.data(), int(src.size()), 1, at, Cubic_Step(play_hz, out_rate), out.data(),
                           int(out.size()));
  out.resize(size_t(got));
  return out;
}

// Signal to difference ratio in dB, away from the first and last 64 frames.
double Snr_Db(const std::vector<float>& ref, const std::vector<float>& got) {
  size_t n = std::min(ref.size(), got.size());
  double signal = 0, noise = 0;
  for (size_t i = 64; i + 64 < n; ++i) {
    signal += double(ref[i]) * ref[i];
    noise += (double(got[i]) - ref[i]) * (double(got[i]) - ref[i]);
  }
  return 10 * std::log10(signal / std::max(noise, 1e-30));
}

TEST(Cubic_Resampler, Stays_Close_To_Speexdsp_On_A_Sweep_And_On_Speech) {
  // The thresholds sit 2-3 dB under what the cubic gives (42 dB on speech,
  // 37 dB on a sweep through the lower half of the band, 23 dB on one that
  // goes on to 0.4 of the source rate). 40 dB on speech puts the difference
  // under the masking of the voice itself, within 1.5 dB of speexdsp's
  // quality 1 that the effects used before; on the sweep the difference
  // sits in the top octave, where a 4-tap kernel rolls off.
  struct Case {
    const char* what;
    bool speech;
    double top; // the sweep's end, as a share of the source rate
    int source_rate, play_hz, out_rate;
    double min_snr_db;
  };
  const Case cases[] = {
      {"speech 22,050 Hz into 44,100", true, 0, 22050, 22050, 44100, 40},
      {"speech 22,050 Hz into 48,000", true, 0, 22050, 22050, 48000, 40},
      {"speech at pitch 70 %", true, 0, 22050, 15435, 44100, 40},
      {"speech at pitch 150 %", true, 0, 22050, 33075, 44100, 40},
      {"speech 44,100 Hz into 48,000", true, 0, 44100, 44100, 48000, 45},
      {"sweep to 0.25 of 22,050 Hz into 44,100", false, 0.25, 22050, 22050, 44100, 35},
      {"sweep to 0.4 of 22,050 Hz into 44,100", false, 0.4, 22050, 22050, 44100, 21},
      {"sweep to 0.4 of 44,100 Hz at pitch 80 %", false, 0.4, 44100, 35280, 48000, 21},
      {"sweep to 0.4 of 22,050 Hz at pitch 150 %", false, 0.4, 22050, 33075, 44100, 21},
      {"sweep to 0.25 of 44,100 Hz at pitch 150 %", false, 0.25, 44100, 66150, 44100, 35},
  };
  for (const Case& c : cases) {
    std::vector<float> in =
        c.speech ? Speech_Like(c.source_rate, 3.0) : Sweep(c.source_rate, 3.0, 50, c.top * c.source_rate);
    std::vector<float> ref = Speex(in, c.play_hz, c.out_rate, 10);
    double cubic = Snr_Db(ref, Cubic(in, c.play_hz, c.out_rate));
    double old = Snr_Db(ref, Speex(in, c.play_hz, c.out_rate, 1));
    EXPECT_GE(cubic, c.min_snr_db) << c.what << " (speexdsp quality 1 gives " << old << " dB)";
    RecordProperty(c.what, std::to_string(cubic) + " dB, speexdsp quality 1 " + std::to_string(old) + " dB");
    std::printf("%-45s cubic %5.1f dB   speexdsp q1 %5.1f dB\n", c.what, cubic, old);
  }
}

TEST(Cubic_Resampler, Whole_Positions_Give_The_Source_Frames_And_Stop_Before_The_Edge) {
  // Stereo, step 1: the output is the source itself, each channel apart.
  std::vector<float> src;
  for (int i = 0; i < 10; ++i) src.insert(src.end(), {float(i), float(-i)});
  std::vector<float> out(20, 99.0f);
  uint64_t at = CUBIC_ONE;
  int got = Cubic_Resample(src.data(), 10, 2, at, CUBIC_ONE, out.data(), 10);
  // Positions 1 .. 7 have two frames after them.
  ASSERT_EQ(got, 7);
  for (int i = 0; i < got; ++i) {
    EXPECT_EQ(out[size_t(i) * 2], float(i + 1));
    EXPECT_EQ(out[size_t(i) * 2 + 1], -float(i + 1));
  }
  EXPECT_EQ(at, 8 * CUBIC_ONE);
  // A straight line stays straight at any fraction; the four-lane path
  // and the one-at-a-time tail agree.
  std::vector<float> line(40);
  for (int i = 0; i < 40; ++i) line[size_t(i)] = 0.25f * float(i);
  std::vector<float> mono(64);
  at = CUBIC_ONE + CUBIC_ONE / 3;
  got = Cubic_Resample(line.data(), 40, 1, at, CUBIC_ONE * 5 / 7, mono.data(), 64);
  EXPECT_EQ(got, 52); // positions 1 1/3 + i 5/7 below 38
  for (int i = 0; i < got; ++i) {
    double t = (1.0 + 1.0 / 3) + i * 5.0 / 7;
    EXPECT_NEAR(mono[size_t(i)], 0.25 * t, 1e-5) << i;
  }
}

TEST(Cubic_Resampler, Mixer_Effects_Keep_The_Position_Across_Rate_Changes) {
  // A counting ramp played at 1.5 × then at its own rate (copied through)
  // then 0.5 ×: the position always names the next source frame, and at
  // whole positions the output is the ramp itself.
  Sound_Shutdown();
  Sound_Config config;
  config.offline = true;
  config.rate = 48000;
  ASSERT_EQ(Sound_Init(config), 0);
  Sound_Set_Load_Type(SOUND_LOAD_DECODE_ALL);
  auto wav = sound_fixture::Wav(sound_fixture::Counting_Ramp(20000), 48000, 1);
  int h = Sound_Load_From_Memory(wav.data(), wav.size());
  ASSERT_GT(h, 0);
  std::vector<float> out(2 * 1000);
  Sound_Set_Frequency(72000, h);
  Sound_Play(h, SOUND_PLAY_BACK, 1);
  Sound_Render_Offline(out.data(), 1000);
  EXPECT_NEAR(Sound_Get_Position_Samples(h), 1500, 3);
  EXPECT_NEAR(out[2 * 998] * 32768.0, 1 + 1497, 0.01); // frame 998 plays source 1,497
  Sound_Set_Frequency(48000, h);
  Sound_Render_Offline(out.data(), 1000);
  EXPECT_NEAR(Sound_Get_Position_Samples(h), 2500, 3);
  EXPECT_NEAR(out[0] * 32768.0, 1 + 1500, 3);
  Sound_Set_Frequency(24000, h);
  Sound_Render_Offline(out.data(), 1000);
  EXPECT_NEAR(Sound_Get_Position_Samples(h), 3000, 3);
  Sound_Shutdown();
}

} // namespace
