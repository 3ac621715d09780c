// Decoding sound files that the test writes (WAV) or makes with Debian's
// encoders at test time, compared with the source samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/decoder.h"
#include "platform/sound.h"
#include "sound_fixtures.h"

using namespace sound_fixture;

namespace {

constexpr int RATE = 48000;

// Left 440 Hz at half scale, right 660 Hz at 0.4: a swapped or folded pair shows.
std::vector<int16_t> Source(int frames) {
  auto l = Sine(frames, RATE, 440, 0.5), r = Sine(frames, RATE, 660, 0.4);
  std::vector<int16_t> s(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    s[size_t(i) * 2] = l[size_t(i)];
    s[size_t(i) * 2 + 1] = r[size_t(i)];
  }
  return s;
}

std::vector<int16_t> Decode_All(Sound_Decoder& d) {
  std::vector<int16_t> all, buf(4096 * 2);
  for (;;) {
    int got = d.Read(buf.data(), 4096);
    if (got <= 0) break;
    all.insert(all.end(), buf.begin(), buf.begin() + got * d.channels);
  }
  return all;
}

// Signal-to-error ratio in dB over the frames both hold, per channel pair.
double Snr_Db(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  size_t n = std::min(a.size(), b.size());
  double sig = 0, err = 0;
  for (size_t i = 0; i < n; ++i) {
    sig += double(a[i]) * a[i];
    double e = double(a[i]) - b[i];
    err += e * e;
  }
  return err == 0 ? 200.0 : 10 * std::log10(sig / err);
}

// A first Ogg page header followed by `packet` (not a valid page: enough
// for finding the format from the first bytes).
std::vector<uint8_t> Ogg_Page_With(const std::string& packet) {
  std::vector<uint8_t> v = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                            1,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 1};
  v.push_back(uint8_t(packet.size()));
  v.insert(v.end(), packet.begin(), packet.end());
  return v;
}

// One channel of interleaved samples.
std::vector<int16_t> Channel(const std::vector<int16_t>& s, int channels, int c) {
  std::vector<int16_t> out;
  for (size_t i = size_t(c); i < s.size(); i += size_t(channels)) out.push_back(s[i]);
  return out;
}

// Ogg's page checksum (polynomial 0x04C11DB7, not reflected, no final xor).
uint32_t Ogg_Crc(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t(p[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Rewrites the last page of an Ogg file: its granule position and, without
// `end_of_stream`, its end-of-stream flag cleared; the checksum is redone.
void Patch_Last_Ogg_Page(std::vector<uint8_t>& ogg, int64_t granule, bool end_of_stream) {
  size_t at = ogg.size() - 4;
  while (at > 0 && std::memcmp(ogg.data() + at, "OggS", 4) != 0) --at;
  uint8_t* page = ogg.data() + at;
  if (!end_of_stream) page[5] = uint8_t(page[5] & ~4);
  for (int i = 0; i < 8; ++i) page[6 + i] = uint8_t(uint64_t(granule) >> (8 * i));
  std::memset(page + 22, 0, 4);
  uint32_t crc = Ogg_Crc(page, ogg.size() - at);
  for (int i = 0; i < 4; ++i) page[22 + i] = uint8_t(crc >> (8 * i));
}

// The frequency of a sine from its rising zero crossings.
double Frequency(const std::vector<int16_t>& s, int rate) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (!crossings) first = i;
      last = i;
      ++crossings;
    }
  return crossings < 2 ? 0 : double(crossings - 1) * rate / double(last - first);
}

class Sound_Decoding : public ::testing::Test {
protected:
  void SetUp() override {
    Sound_Shutdown();
    Sound_Config config;
    config.offline = true;
    config.rate = RATE;
    ASSERT_EQ(Sound_Init(config), 0);
    Sound_Set_Volume_Curve(0);
  }
  void TearDown() override {
    Sound_Set_Load_Type(SOUND_LOAD_DECODE_ALL);
    Sound_Shutdown();
  }
  Temp_Folder folder;
};

TEST_F(Sound_Decoding, Every_Format_Matches_Its_Source) {
  const int frames = RATE; // one second
  auto source = Source(frames);
  Write_File(folder / "in.wav", Wav(source, RATE, 2));
  struct Case {
    const char* format;
    const char* tool;    // empty: the WAV the test wrote
    const char* command; // in.wav → out.<ext>
    const char* out;
    double min_snr_db;
    int length_slack; // frames the decoded length may differ by
  };
  const Case cases[] = {
      {"WAV", "", "", "in.wav", 200, 0},
      {"Ogg Vorbis", "oggenc", "oggenc -Q -q 6 in.wav -o out.ogg", "out.ogg", 20, 0},
      {"Opus", "opusenc", "opusenc --quiet --bitrate 160 in.wav out.opus", "out.opus", 20, 0},
      {"MP3", "lame", "lame --quiet -b 192 in.wav out.mp3", "out.mp3", 20, 0},
      {"FLAC", "sox", "sox in.wav out.flac", "out.flac", 200, 0},
      {"AIFF", "sox", "sox in.wav out.aiff", "out.aiff", 200, 0},
      {"32-bit float WAV", "sox", "sox in.wav -e floating-point -b 32 out.wav", "out.wav", 80, 0},
      {"64-bit float WAV", "sox", "sox in.wav -e floating-point -b 64 out.wav", "out.wav", 80, 0},
      {"float AIFF-C", "sox", "sox in.wav -e floating-point -b 32 -t aifc out.aifc", "out.aifc", 80, 0},
      {"Ogg FLAC", "flac", "flac --ogg --silent in.wav -o out.oga", "out.oga", 200, 0},
  };
  std::string missing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    if (*c.tool && !Have_Tool(c.tool)) {
      missing += std::string(" ") + c.format + " (no " + c.tool + ")";
      continue;
    }
    if (*c.command) {
      ASSERT_EQ(std::system(("cd '" + folder.path + "' && " + c.command).c_str()), 0);
    }
    auto image = Read_File(folder / c.out);
    ASSERT_FALSE(image.empty());
    auto bytes = std::make_shared<const std::vector<uint8_t>>(image);
    auto d = Sound_Decoder_Open(bytes);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rate, RATE);
    EXPECT_EQ(d->channels, 2);
    auto decoded = Decode_All(*d);
    EXPECT_NEAR(double(decoded.size()) / 2, frames, c.length_slack);
    EXPECT_GE(Snr_Db(source, decoded), c.min_snr_db);

    // And as a sound handle, in both load types.
    for (int type : {SOUND_LOAD_DECODE_ALL, SOUND_LOAD_STREAM}) {
      Sound_Set_Load_Type(type);
      int h = Sound_Load_From_Memory(image.data(), image.size(), 3, -1);
      ASSERT_GT(h, 0);
      EXPECT_EQ(Sound_Get_Frequency(h), RATE);
      EXPECT_NEAR(Sound_Get_Total_Time(h), 1000, 1);
      Sound_Delete(h);
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "cases skipped:" << missing;
}

TEST_F(Sound_Decoding, Formats_Are_Found_From_The_Content) {
  auto wav = Wav(Constant(100, 1), 8000, 1);
  std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> sync = {0xFF, 0xFB, 0x90, 0x00};
  struct Case {
    const char* what;
    std::vector<uint8_t> head;
    Sound_Format format;
  };
  const Case cases[] = {
      {"RIFF WAV", wav, Sound_Format::Pcm},
      {"ID3 tag", id3, Sound_Format::Mp3},
      {"MPEG frame sync", sync, Sound_Format::Mp3},
      {"bad MPEG sample rate", {0xFF, 0xFB, 0x9C, 0x00}, Sound_Format::Unknown},
      {"standard MIDI file", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, Sound_Format::Unknown},
      {"RIFF-wrapped MIDI file", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'}, Sound_Format::Unknown},
      {"Ogg FLAC",
       Ogg_Page_With("\x7F"
                     "FLAC\x01\x00"),
       Sound_Format::Ogg_Flac},
      {"Ogg Theora only", Ogg_Page_With("\x80theora"), Sound_Format::Unknown},
      {"Ogg page of garbage", Ogg_Page_With("\x03\x55\x55\x55\x55\x55\x55\x55"), Sound_Format::Unknown},
      {"PNG image", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, Sound_Format::Unknown},
      {"short", {'R', 'I'}, Sound_Format::Unknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sound_Detect_Format(c.head.data(), c.head.size()), c.format) << c.what;
}

TEST_F(Sound_Decoding, Damaged_Images_Give_No_Handle_And_No_Crash) {
  auto wav = Wav(Sine(4800, RATE, 440, 0.5), RATE, 1);
  std::vector<uint8_t> huge = wav;
  huge[40] = huge[41] = huge[42] = 0xFF; // the data chunk claims far more than is there
  huge[43] = 0x7F;
  std::vector<uint8_t> cut(wav.begin(), wav.begin() + 30);
  std::vector<uint8_t> zero_rate = wav;
  zero_rate[24] = zero_rate[25] = zero_rate[26] = zero_rate[27] = 0;
  std::vector<uint8_t> ogg_head = {'O', 'g', 'g', 'S', 0,   2,   0,   0,   0,   0,  0,
                                   0,   0,   0,   1,   'v', 'o', 'r', 'b', 'i', 's'};
  std::vector<uint8_t> id3_only = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
  };
  const Case cases[] = {
      {"garbage", std::vector<uint8_t>(1000, 0x55), false},
      {"cut header", cut, false},
      {"zero rate", zero_rate, false},
      {"data longer than the file", huge, true}, // the samples that are there
      {"Ogg page with no stream", ogg_head, false},
      {"ID3 tag and nothing", id3_only, false},
  };
  for (const Case& c : cases)
    for (int type : {SOUND_LOAD_DECODE_ALL, SOUND_LOAD_STREAM}) {
      Sound_Set_Load_Type(type);
      int h = Sound_Load_From_Memory(c.bytes.data(), c.bytes.size(), 3, -1);
      EXPECT_EQ(h > 0, c.loads) << c.what;
      if (h > 0) Sound_Wait_Decoded(h, 5000);
      if (h > 0) {
        EXPECT_LE(Sound_Get_Total_Samples(h), 4800) << c.what; // never more than the bytes hold
        Sound_Play(h, SOUND_PLAY_BACK, 1);
        std::vector<float> out(9600 * 2);
        Sound_Render_Offline(out.data(), 9600);
        EXPECT_EQ(Sound_Is_Playing(h), 0) << c.what;
      }
    }
  EXPECT_EQ(Sound_Load_From_Memory(nullptr, 10, 3, -1), -1);
  EXPECT_EQ(Sound_Load_From_Memory(wav.data(), 0, 3, -1), -1);
}

// A WAV file (RIFF, or RIFX big-endian, or RF64) of 8 kHz mono 16-bit
// samples: the format chunk, the chunks given, and `frames` frames of data,
// the data chunk after the others unless `data_first`.
std::vector<uint8_t> Wave_With(const char* form, const std::vector<std::vector<uint8_t>>& chunks, int frames,
                               bool data_first = false) {
  const bool big = std::string(form) == "RIFX", rf64 = std::string(form) == "RF64";
  std::vector<uint8_t> out(form, form + 4);
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * (big ? bytes - 1 - i : i))));
  };
  put(0, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  if (rf64) {
    out.insert(out.end(), {'d', 's', '6', '4'});
    put(28, 4);
    put(0, 4), put(0, 4);                    // the form's size: not read
    put(uint32_t(frames * 2), 4), put(0, 4); // the data's size
    put(uint32_t(frames), 4), put(0, 4);     // the frames
    put(0, 4);                               // no table
  }
  out.insert(out.end(), {'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
  auto data = [&] {
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(rf64 ? 0xFFFFFFFF : uint32_t(frames * 2), 4);
    for (int i = 0; i < frames; ++i) put(uint32_t(1000 + i), 2);
  };
  if (data_first) data();
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  if (!data_first) data();
  uint32_t size = rf64 ? 0xFFFFFFFF : uint32_t(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = uint8_t(size >> (8 * (big ? 3 - i : i)));
  return out;
}

// A LIST chunk of the size given holding an INFO list whose one entry
// claims -8 bytes, so that skipping it leads back to the entry itself.
std::vector<uint8_t> List_Pointing_Back(uint32_t list_size, bool big) {
  std::vector<uint8_t> c = {'L', 'I', 'S', 'T'};
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) c.push_back(uint8_t(v >> (8 * (big ? 3 - i : i))));
  };
  put(list_size);
  c.insert(c.end(), {'I', 'N', 'F', 'O', 'z', 'z', 'z', 'z'});
  put(0xFFFFFFF8);
  c.insert(c.end(), 12, 0);
  return c;
}

TEST_F(Sound_Decoding, Wav_Chunks_Whose_Sizes_Point_Back_Open_Or_Fail_At_Once) {
  // libsndfile, left to read such a list itself, reads its entry for ever.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int frames; // heard; 0: refused
  };
  std::vector<uint8_t> unclosed = Wave_With("RIFF", {}, 23);
  std::fill(unclosed.begin() + 4, unclosed.begin() + 8, 0); // sizes left as a writer starts them
  std::fill(unclosed.begin() + 40, unclosed.begin() + 44, 0);
  unclosed[4] = 8;
  const Case cases[] = {
      {"122 bytes: a list claiming 0xFFFFFF5A bytes, before the data",
       Wave_With("RIFF", {List_Pointing_Back(0xFFFFFF5A, false)}, 23), 0},
      {"a list of its own size, before the data", Wave_With("RIFF", {List_Pointing_Back(24, false)}, 23), 23},
      {"a list claiming 0xFFFFFF5A bytes, after the data",
       Wave_With("RIFF", {List_Pointing_Back(0xFFFFFF5A, false)}, 23, true), 23},
      {"big-endian", Wave_With("RIFX", {List_Pointing_Back(24, true)}, 23), 23},
      {"64-bit sizes", Wave_With("RF64", {List_Pointing_Back(24, false)}, 23), 23},
      {"never closed: the form 8 bytes, the data none", unclosed, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = Sound_Decoder_Open(std::make_shared<const std::vector<uint8_t>>(c.file));
    ASSERT_EQ(d != nullptr, c.frames > 0);
    if (!d) continue;
    auto decoded = Decode_All(*d);
    ASSERT_EQ(decoded.size(), size_t(c.frames));
    EXPECT_EQ(decoded[0], 1000);
    EXPECT_EQ(decoded.back(), 1000 + c.frames - 1);
  }
}

TEST_F(Sound_Decoding, Streamed_Music_Plays_The_Same_Samples_As_A_Full_Decode) {
  if (!Have_Tool("oggenc")) GTEST_SKIP() << "oggenc is not installed (vorbis-tools)";
  auto source = Source(RATE * 4);
  for (auto& s : source) s = int16_t(s / 2); // stay under the soft clipper's knee
  Write_File(folder / "in.wav", Wav(source, RATE, 2));
  ASSERT_EQ(std::system(("cd '" + folder.path + "' && oggenc -Q -q 4 in.wav -o music.ogg").c_str()), 0);
  auto image = Read_File(folder / "music.ogg");
  auto d = Sound_Decoder_Open(std::make_shared<const std::vector<uint8_t>>(image));
  ASSERT_NE(d, nullptr);
  auto full = Decode_All(*d);
  Sound_Set_Load_Type(SOUND_LOAD_STREAM);
  int h = Sound_Load_From_Memory(image.data(), image.size(), 3, -1);
  ASSERT_GT(h, 0);
  ASSERT_EQ(Sound_Wait_Decoded(h, 10000), 1);
  Sound_Set_Loop_Point_Samples(RATE, h);
  Sound_Play(h, SOUND_PLAY_LOOP, 1);
  std::vector<float> out(size_t(RATE) * 5 * 2);
  Sound_Render_Offline(out.data(), RATE * 5);
  int wrong = 0;
  for (int i = 0; i < RATE * 5; ++i) {
    int src = i < RATE * 4 ? i : RATE + (i - RATE * 4); // after the end, back to one second in
    for (int c = 0; c < 2; ++c)
      if (std::lrint(out[size_t(i) * 2 + c] * 32768) != full[size_t(src) * 2 + c]) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Sound_Decoding, A_Pushed_Stream_Plays_What_Was_Pushed) {
  int h = Sound_Stream_Create(RATE, 1);
  ASSERT_GT(h, 0);
  std::vector<float> in(1000);
  for (int i = 0; i < 1000; ++i) in[size_t(i)] = float(i) / 4000.0f;
  EXPECT_EQ(Sound_Stream_Push(h, in.data(), 1000), 1000);
  EXPECT_EQ(Sound_Stream_Queued_Frames(h), 1000);
  Sound_Play(h, SOUND_PLAY_BACK, 1);
  std::vector<float> out(2000 * 2);
  Sound_Render_Offline(out.data(), 2000);
  EXPECT_FLOAT_EQ(out[999 * 2], in[999]);
  EXPECT_FLOAT_EQ(out[999 * 2 + 1], in[999]);
  EXPECT_EQ(out[1000 * 2], 0.0f); // starved: silence, still playing
  EXPECT_EQ(Sound_Is_Playing(h), 1);
  EXPECT_EQ(Sound_Stream_Queued_Frames(h), 0);
  std::vector<float> lots(size_t(RATE) * 3);
  EXPECT_EQ(Sound_Stream_Push(h, lots.data(), RATE * 3), RATE * 2); // the ring holds two seconds
}

TEST_F(Sound_Decoding, A_Loose_File_Opens_For_Its_Length) {
  Write_File(folder / "long.wav", Wav(Constant(RATE * 3 / 2, 100), RATE, 1));
  int h = Sound_Open_Streamed(folder / "long.wav");
  ASSERT_GT(h, 0);
  EXPECT_EQ(Sound_Get_Total_Time(h), 1500);
  Sound_Delete(h);
  EXPECT_EQ(Sound_Open_Streamed(folder / "missing.wav"), -1);
}

// The amplitude (of full scale) of the tone of `hz` in one channel of
// interleaved samples, over `count` frames from `first`.
double Tone_Level(const std::vector<int16_t>& s, int channels, int channel, double hz, int first, int count) {
  double re = 0, im = 0;
  for (int i = 0; i < count; ++i) {
    double v = s[size_t(first + i) * channels + channel] / 32768.0, a = 2 * M_PI * hz * (first + i) / RATE;
    re += v * std::cos(a), im += v * std::sin(a);
  }
  return 2 * std::hypot(re, im) / count;
}

TEST_F(Sound_Decoding, Wide_Files_Are_Mixed_Down_With_Every_Speaker_Heard) {
  // Each channel its own tone at 0.3 of full scale; every tone must be heard
  // on its side at its level: the front pair on its own side, centres and
  // surrounds at -3 dB beside them, the low-frequency channel not at all, all
  // of it scaled so that the gains of a side add up to 1.
  struct Layout {
    const char* name;
    int channels;
    uint32_t mask;            // a WAV channel mask; 0: the plain WAV order
    double left[8], right[8]; // each channel's gain into each side
  };
  const Layout layouts[] = {
      {"3 channels (FL FR FC)", 3, 0, {0.586, 0, 0.414}, {0, 0.586, 0.414}},
      {"4 channels (FL FR BL BR)", 4, 0, {0.586, 0, 0.414, 0}, {0, 0.586, 0, 0.414}},
      {"6 channels (FL FR FC LFE BL BR)",
       6,
       0,
       {0.414, 0, 0.293, 0, 0.293, 0},
       {0, 0.414, 0.293, 0, 0, 0.293}},
      {"8 channels (FL FR FC LFE BL BR SL SR)",
       8,
       0,
       {0.320, 0, 0.227, 0, 0.227, 0, 0.227, 0},
       {0, 0.320, 0.227, 0, 0, 0.227, 0, 0.227}},
      {"4 channels masked FL FR FC LFE", 4, 0x0F, {0.586, 0, 0.414, 0}, {0, 0.586, 0.414, 0}},
  };
  struct Format {
    const char* name;
    const char* tool;
    const char* command; // in.wav → out
    const char* out;
    double tolerance; // of full scale
  };
  const Format formats[] = {
      {"WAV", "", "", "in.wav", 0.002},
      {"FLAC", "flac", "flac -s -f --channel-map=none -o out.flac in.wav", "out.flac", 0.002},
      {"FLAC in Ogg", "flac", "flac -s -f --ogg --channel-map=none -o out.oga in.wav", "out.oga", 0.002},
      {"Ogg Vorbis", "oggenc", "oggenc -Q -q 8 in.wav -o out.ogg", "out.ogg", 0.008},
      {"Opus", "opusenc", "opusenc --quiet --bitrate 500 in.wav out.opus", "out.opus", 0.008},
  };
  const int frames = RATE / 2;
  const double tones[8] = {300, 500, 700, 900, 1100, 1300, 1500, 1700};
  std::string missing;
  for (const Format& f : formats) {
    if (*f.tool && !Have_Tool(f.tool)) {
      missing += std::string(" ") + f.name;
      continue;
    }
    for (const Layout& l : layouts) {
      if (l.mask && *f.tool) continue; // the encoders keep a mask their own way
      SCOPED_TRACE(std::string(f.name) + ", " + l.name);
      std::vector<int16_t> wide(size_t(frames) * l.channels);
      for (int ch = 0; ch < l.channels; ++ch) {
        auto tone = Sine(frames, RATE, tones[ch], 0.3);
        for (int i = 0; i < frames; ++i) wide[size_t(i) * l.channels + ch] = tone[size_t(i)];
      }
      Write_File(folder / "in.wav", Wav(wide, RATE, l.channels, l.mask));
      if (*f.command) ASSERT_EQ(std::system(("cd '" + folder.path + "' && " + f.command).c_str()), 0);
      auto d = Sound_Decoder_Open(std::make_shared<const std::vector<uint8_t>>(Read_File(folder / f.out)));
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(d->channels, 2);
      auto decoded = Decode_All(*d);
      ASSERT_GE(decoded.size(), size_t(frames) * 2 * 9 / 10);
      for (int ch = 0; ch < l.channels; ++ch) {
        // A fifth of a second from a tenth in: past the codecs' start-up.
        double left = Tone_Level(decoded, 2, 0, tones[ch], RATE / 10, RATE / 5);
        double right = Tone_Level(decoded, 2, 1, tones[ch], RATE / 10, RATE / 5);
        EXPECT_NEAR(left, 0.3 * l.left[ch], f.tolerance) << "channel " << ch << " on the left";
        EXPECT_NEAR(right, 0.3 * l.right[ch], f.tolerance) << "channel " << ch << " on the right";
      }
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "formats skipped:" << missing;
}

TEST_F(Sound_Decoding, A_Wide_File_At_Full_Scale_Does_Not_Clip_When_Mixed_Down) {
  // Every channel the same tone at 0.9 of full scale: each side hears it at
  // 0.9, as a stereo file would, and nowhere past full scale.
  for (int channels : {3, 6, 8}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    auto image = Wav(Sine(RATE / 4, RATE, 1000, 0.9, channels), RATE, channels);
    auto d = Sound_Decoder_Open(std::make_shared<const std::vector<uint8_t>>(image));
    ASSERT_NE(d, nullptr);
    auto decoded = Decode_All(*d);
    int peak = 0;
    for (int16_t v : decoded) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LT(peak, 32767);
    // The low-frequency channel of 6 and 8 is not heard: the rest add up to 1.
    EXPECT_NEAR(Tone_Level(decoded, 2, 0, 1000, 0, RATE / 5), 0.9, 0.003);
    EXPECT_NEAR(Tone_Level(decoded, 2, 1, 1000, 0, RATE / 5), 0.9, 0.003);
  }
}

TEST_F(Sound_Decoding, Chained_Ogg_Links_Play_At_Their_Own_Rate_And_Channels) {
  if (!Have_Tool("oggenc") || !Have_Tool("opusenc")) GTEST_SKIP() << "oggenc or opusenc is not installed";
  struct Link {
    int rate, channels;
  };
  struct Case {
    const char* what;
    bool opus;
    Link first, second;
  };
  const Case cases[] = {
      {"Vorbis 44,100 stereo, then 22,050 mono", false, {44100, 2}, {22050, 1}},
      {"Vorbis 22,050 mono, then 48,000 stereo", false, {22050, 1}, {48000, 2}},
      {"Vorbis 32,000 stereo, then 32,000 mono", false, {32000, 2}, {32000, 1}},
      {"Opus mono, then stereo", true, {48000, 1}, {48000, 2}},
      {"Opus stereo, then mono", true, {48000, 2}, {48000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Half a second of 440 Hz, then half a second of 660 Hz.
    std::vector<uint8_t> chained;
    int index = 0;
    for (const Link& link : {c.first, c.second}) {
      double hz = index == 0 ? 440 : 660;
      Write_File(folder / "link.wav",
                 Wav(Sine(link.rate / 2, link.rate, hz, 0.4, link.channels), link.rate, link.channels));
      std::string command =
          c.opus ? "opusenc --quiet --serial " + std::to_string(10 + index) + " link.wav link.out"
                 : "oggenc -Q -s " + std::to_string(10 + index) + " link.wav -o link.out";
      ASSERT_EQ(std::system(("cd '" + folder.path + "' && " + command).c_str()), 0);
      auto bytes = Read_File(folder / "link.out");
      chained.insert(chained.end(), bytes.begin(), bytes.end());
      ++index;
    }
    auto d = Sound_Decoder_Open(std::make_shared<const std::vector<uint8_t>>(chained));
    ASSERT_NE(d, nullptr);
    int rate = c.first.rate;
    EXPECT_EQ(d->rate, rate);
    EXPECT_EQ(d->channels, c.first.channels);
    EXPECT_NEAR(double(d->total_frames), rate, rate / 100.0);
    auto decoded = Decode_All(*d);
    int ch = d->channels;
    ASSERT_NEAR(double(decoded.size()) / ch, rate, rate / 100.0);
    // Each half at its own pitch, in every output channel.
    for (int out = 0; out < ch; ++out) {
      auto channel = Channel(decoded, ch, out);
      std::vector<int16_t> first(channel.begin() + rate / 20, channel.begin() + rate * 9 / 20);
      std::vector<int16_t> second(channel.begin() + rate * 11 / 20, channel.begin() + rate * 19 / 20);
      EXPECT_NEAR(Frequency(first, rate), 440, 5) << "channel " << out;
      EXPECT_NEAR(Frequency(second, rate), 660, 5) << "channel " << out;
    }
  }
}

TEST_F(Sound_Decoding, Streamed_Length_Is_What_The_Decoder_Gives) {
  if (!Have_Tool("oggenc")) GTEST_SKIP() << "oggenc is not installed (vorbis-tools)";
  // Two seconds of noise: many pages, so that only the last one is rewritten.
  std::vector<int16_t> noise(size_t(RATE) * 2);
  unsigned seed = 1;
  for (auto& v : noise) v = int16_t(int((seed = seed * 1103515245u + 12345u) >> 16) % 20000 - 10000);
  Write_File(folder / "in.wav", Wav(noise, RATE, 1));
  ASSERT_EQ(std::system(("cd '" + folder.path + "' && oggenc -Q in.wav -o in.ogg").c_str()), 0);
  auto good = Read_File(folder / "in.ogg");
  struct Case {
    const char* what;
    int64_t granule; // of the last page
    bool end_of_stream;
  };
  const Case cases[] = {
      {"header longer than the samples", RATE * 3, true},
      {"header shorter than the samples, no end-of-stream flag", RATE * 2 - 500, false},
      {"header a quarter of the samples, no end-of-stream flag", RATE / 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = good;
    Patch_Last_Ogg_Page(image, c.granule, c.end_of_stream);
    auto d = Sound_Decoder_Open(std::make_shared<const std::vector<uint8_t>>(image));
    ASSERT_NE(d, nullptr);
    int64_t decoded = int64_t(Decode_All(*d).size());
    ASSERT_NE(decoded, d->total_frames); // the header is wrong
    for (int type : {SOUND_LOAD_DECODE_ALL, SOUND_LOAD_STREAM}) {
      Sound_Set_Load_Type(type);
      int h = Sound_Load_From_Memory(image.data(), image.size(), 3, -1);
      ASSERT_GT(h, 0);
      ASSERT_EQ(Sound_Wait_Decoded(h, 10000), 1);
      EXPECT_EQ(Sound_Get_Total_Samples(h), decoded) << "load type " << type;
      // Looping goes back at the decoded end, not at the header's.
      Sound_Set_Loop_Point_Samples(0, h);
      Sound_Play(h, SOUND_PLAY_LOOP, 1);
      std::vector<float> out(size_t(decoded + 4800) * 2);
      Sound_Render_Offline(out.data(), int(decoded + 4800));
      float late = 0;
      for (int64_t i = decoded + 100; i < decoded + 4800; ++i)
        late = std::max(late, std::fabs(out[size_t(i) * 2]));
      EXPECT_GT(late, 0.1f) << "load type " << type << ": silence after the decoded end";
      Sound_Delete(h);
    }
  }
}

} // namespace
