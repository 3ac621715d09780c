// Sound fixtures the sound tests write themselves: 16-bit PCM WAV images of
// sines, ramps and constants, and files made from them by Debian encoders.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace sound_fixture {

// Interleaved 16-bit samples as a WAV file image; with a `speaker_mask` (the
// channel mask of the extensible format: 1 front left, 2 front right, 4
// centre, 8 LFE, 0x10 back left, ...) in the extensible format.
inline std::vector<uint8_t> Wav(const std::vector<int16_t>& samples, int rate, int channels,
                                uint32_t speaker_mask = 0) {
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
  u32((speaker_mask ? 60 : 36) + bytes);
  tag("WAVE");
  tag("fmt ");
  u32(speaker_mask ? 40 : 16);
  u16(speaker_mask ? 0xFFFE : 1);
  u16(uint16_t(channels));
  u32(uint32_t(rate));
  u32(uint32_t(rate * channels * 2));
  u16(uint16_t(channels * 2));
  u16(16);
  if (speaker_mask) {
    u16(22); // the extension's size
    u16(16); // valid bits
    u32(speaker_mask);
    const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    out.insert(out.end(), pcm, pcm + 16);
  }
  tag("data");
  u32(bytes);
  for (int16_t s : samples) u16(uint16_t(s));
  return out;
}

// A sine of `hz` at `amplitude` (of full scale), `frames` long, in every channel.
inline std::vector<int16_t> Sine(int frames, int rate, double hz, double amplitude, int channels = 1) {
  std::vector<int16_t> s(size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[size_t(i) * channels + c] =
          int16_t(std::lrint(std::sin(2 * M_PI * hz * i / rate) * amplitude * 32767));
  return s;
}

// Sample i holds i + 1: the output tells which source frame was played.
inline std::vector<int16_t> Counting_Ramp(int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(i + 1);
  return s;
}

inline std::vector<int16_t> Constant(int frames, int16_t value) {
  return std::vector<int16_t>(size_t(frames), value);
}

inline bool Have_Tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::vector<uint8_t> Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void Write_File(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A scratch folder for one test, removed at the end.
struct Temp_Folder {
  std::string path;
  Temp_Folder() {
    char name[] = "/tmp/sound_test_XXXXXX";
    path = mkdtemp(name) ? name : "/tmp";
  }
  ~Temp_Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& file) const { return path + "/" + file; }
};

} // namespace sound_fixture
