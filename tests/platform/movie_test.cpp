// Movies bound to graphs, in every container and codec the tests can write:
// frames decoded into the graph by the movie's clock, seeking, pausing,
// speed, the end, files that are no movies, the sound track pushed into the
// mixer, and a golden frame of each format.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "platform/downmix.h"
#include "platform/graph.h"
#include "platform/graph_internal.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "support/movie_writer.h"
#include "support/screen_golden.h"

namespace {

constexpr int64_t Frame_Us = 33333; // 30 frames a second

// Within a little of the colour the frame was made with (the codec is lossy).
::testing::AssertionResult Shows(int graph, uint32_t rgb, int tolerance = 24) {
  uint32_t got = Graph_Get_Pixel(graph, 20, 20) & 0xFFFFFF;
  if (Movie_Colour_Near(got, rgb, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << "pixel " << got << ", expected about " << rgb;
}

struct Movie_Test : ::testing::Test {
  std::vector<int> graphs;
  void SetUp() override {
    Sound_Shutdown();
    Sound_Config config;
    config.offline = true;
    ASSERT_EQ(Sound_Init(config), 0);
  }
  void TearDown() override {
    for (int g : graphs) Graph_Delete(g);
    Movie_Advance_All(0);
    Sound_Shutdown();
  }
  int Open(const Movie_Fixture& fixture) {
    std::vector<uint8_t> bytes = Make_Movie_Bytes(fixture);
    EXPECT_FALSE(bytes.empty()) << Movie_Format_Name(fixture.format) << ": the encoder refused the fixture";
    int graph = Movie_Graph_Open(bytes.data(), bytes.size());
    graphs.push_back(graph);
    return graph;
  }
  // The root mean square of what the mixer gives over `frames` game frames
  // of the movie (1,470 sound frames each).
  static double Heard_Level(int frames) {
    std::vector<float> out(2 * 1470);
    double sum = 0;
    for (int i = 0; i < frames; ++i) {
      Movie_Advance_All(Frame_Us);
      Sound_Render_Offline(out.data(), 1470);
      for (float v : out) sum += double(v) * v;
    }
    return std::sqrt(sum / (double(frames) * double(out.size())));
  }
};

// The same cases for every format.
struct Movie_Format_Test : Movie_Test, ::testing::WithParamInterface<Movie_Format> {
  Movie_Fixture Fixture() const {
    Movie_Fixture f;
    f.format = GetParam();
    return f;
  }
};

TEST_P(Movie_Format_Test, FramesFollowTheClockWhilePlaying) {
  int m = Open(Fixture());
  ASSERT_GT(m, 0);
  int w = 0, h = 0;
  Graph_Get_Size(m, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(Movie_Graph_Get_Frame_Count(m), 30);
  EXPECT_EQ(Movie_Graph_Get_Frame_Time(m), Frame_Us);
  // Opened at its first frame, not playing: time does not move it.
  EXPECT_EQ(Movie_Graph_Get_State(m), 0);
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(0)));
  Movie_Advance_All(Frame_Us * 3);
  EXPECT_EQ(Movie_Graph_Tell(m), 0);
  ASSERT_EQ(Movie_Graph_Play(m, 1, 0), 0);
  EXPECT_EQ(Movie_Graph_Get_State(m), 1);
  for (int frame = 1; frame <= 5; ++frame) {
    Movie_Advance_All(Frame_Us);
    EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(frame))) << frame;
  }
  EXPECT_EQ(Movie_Graph_Tell(m), int(5 * Frame_Us / 1000));
  // Paused, the clock and the picture stay.
  Movie_Graph_Pause(m, 0);
  Movie_Advance_All(Frame_Us * 4);
  EXPECT_EQ(Movie_Graph_Get_State(m), 0);
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(5)));
  // Twice the speed: two frames per interval.
  Movie_Graph_Set_Speed(m, 2.0);
  Movie_Graph_Play(m, 1, 0);
  Movie_Advance_All(Frame_Us);
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(7)));
  // A speed of 0 or one that is no number leaves the speed as it was.
  Movie_Graph_Set_Speed(m, 0.0);
  Movie_Graph_Set_Speed(m, std::nan(""));
  Movie_Advance_All(Frame_Us);
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(9)));
}

TEST_P(Movie_Format_Test, SeeksForwardAndBackAndStopsAtTheEnd) {
  Movie_Fixture fixture = Fixture();
  fixture.frame_count = 40;
  int m = Open(fixture);
  ASSERT_GT(m, 0);
  struct Case {
    int ms, frame;
  };
  // Forward over keyframes, back before the one decoded last, to the start.
  for (const Case& c :
       {Case{700, 21}, Case{1000, 30}, Case{400, 12}, Case{34, 1}, Case{0, 0}, Case{-50, 0}, Case{534, 16}}) {
    Movie_Graph_Seek(m, c.ms);
    EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(c.frame))) << c.ms;
    EXPECT_EQ(Movie_Graph_Tell(m), std::max(c.ms, 0));
  }
  // Past the end: held at the length, the last frame shown.
  const int length_ms = int(40 * Frame_Us / 1000);
  Movie_Graph_Seek(m, 99999);
  EXPECT_EQ(Movie_Graph_Tell(m), length_ms);
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(39)));
  // Played to the end, it stops there; play again at the end stops at once.
  Movie_Graph_Seek(m, 1200);
  Movie_Graph_Play(m, 1, 0);
  for (int i = 0; i < 20; ++i) Movie_Advance_All(Frame_Us);
  EXPECT_EQ(Movie_Graph_Get_State(m), 0);
  EXPECT_EQ(Movie_Graph_Tell(m), length_ms);
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(39)));
  EXPECT_EQ(Movie_Sound_Handle(m), -1);
  Movie_Graph_Play(m, 1, 0);
  Movie_Advance_All(Frame_Us);
  EXPECT_EQ(Movie_Graph_Get_State(m), 0);
  // Seeking back to the start and playing runs again.
  Movie_Graph_Seek(m, 0);
  Movie_Graph_Play(m, 1, 0);
  Movie_Advance_All(Frame_Us);
  EXPECT_EQ(Movie_Graph_Get_State(m), 1);
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(1)));
}

TEST_P(Movie_Format_Test, TheSoundTrackPlaysThroughTheMixerAtTheMovieVolume) {
  Movie_Fixture fixture = Fixture();
  fixture.frame_count = 60;
  int m = Open(fixture);
  ASSERT_GT(m, 0);
  EXPECT_EQ(Movie_Sound_Handle(m), -1) << "no sound before play";
  Movie_Graph_Play(m, 1, 0);
  const int sound = Movie_Sound_Handle(m);
  ASSERT_GT(sound, 0);
  EXPECT_EQ(Sound_Is_Playing(sound), 1);
  // The tone (level 0.5, a mean square of 0.125) reaches the mixer's output
  // while the picture runs.
  const double level = Heard_Level(10);
  EXPECT_GT(level, 0.25);
  EXPECT_LT(level, 0.45);
  // Volume 0..10000 in hundredths of a decibel, clamped; 0 is silent.
  struct Case {
    int volume, mixer;
  };
  for (const Case& c : {Case{10000, 255}, Case{20000, 255}, Case{8000, 81}, Case{0, 0}, Case{-7, 0}}) {
    Movie_Graph_Set_Volume(m, c.volume);
    EXPECT_NEAR(Sound_Get_Volume(Movie_Sound_Handle(m)), c.mixer, 1) << c.volume;
  }
  // Paused, the stream goes; seeking while playing starts it again.
  Movie_Graph_Pause(m, 0);
  EXPECT_EQ(Movie_Sound_Handle(m), -1);
  EXPECT_EQ(Sound_Is_Playing(sound), -1);
  Movie_Graph_Play(m, 1, 0);
  const int again = Movie_Sound_Handle(m);
  EXPECT_GT(again, 0);
  Movie_Graph_Seek(m, 1000);
  EXPECT_GT(Movie_Sound_Handle(m), 0);
  EXPECT_NE(Movie_Sound_Handle(m), again);
  // At the end the sound stops with the picture.
  for (int i = 0; i < 40; ++i) Movie_Advance_All(Frame_Us);
  EXPECT_EQ(Movie_Graph_Get_State(m), 0);
  EXPECT_EQ(Movie_Sound_Handle(m), -1);
}

TEST_P(Movie_Format_Test, AMovieWithoutSoundPlaysSilently) {
  Movie_Fixture fixture = Fixture();
  fixture.sound_channels = 0;
  fixture.width = 30, fixture.height = 22; // not a multiple of 16
  int m = Open(fixture);
  ASSERT_GT(m, 0);
  int w = 0, h = 0;
  Graph_Get_Size(m, &w, &h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 22);
  Movie_Graph_Play(m, 1, 0);
  EXPECT_EQ(Movie_Sound_Handle(m), -1);
  Movie_Advance_All(Frame_Us * 2);
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(2)));
}

INSTANTIATE_TEST_SUITE_P(Every_Format, Movie_Format_Test, ::testing::ValuesIn(All_Movie_Formats),
                         [](const ::testing::TestParamInfo<Movie_Format>& info) {
                           std::string name = Movie_Format_Name(info.param);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A picture whose parts tell a frame's place, the colour in its middle and
// the edges of its shapes: a gradient, a square that moves with the frame
// and a bar of the frame's solid colour.
uint32_t Telling_Pixel(int frame, int x, int y) {
  if (y >= 52) return Movie_Fixture_Colour(frame);
  const int sx = 8 + frame * 3;
  if (x >= sx && x < sx + 20 && y >= 14 && y < 34) return 0xF0D020;
  return uint32_t(40 + x * 2) << 16 | uint32_t(30 + y * 3) << 8 | uint32_t(160 - x);
}

TEST_F(Movie_Test, EachFormatGivesItsGoldenFrameAfterASeek) {
  // Frame 13 of each format, reached by a seek past a keyframe and back,
  // one tile per format: Theora, H.264, MPEG-1, MPEG-2, MPEG-4, WMV2.
  constexpr int W = 96, H = 64;
  const int formats = int(std::size(All_Movie_Formats));
  std::vector<uint32_t> pixels(size_t(W) * formats * H);
  for (int i = 0; i < formats; ++i) {
    Movie_Fixture fixture;
    fixture.format = All_Movie_Formats[i];
    fixture.width = W, fixture.height = H;
    fixture.frame_count = 20;
    fixture.sound_channels = 0;
    fixture.pixel = Telling_Pixel;
    int m = Open(fixture);
    ASSERT_GT(m, 0) << Movie_Format_Name(fixture.format);
    Movie_Graph_Seek(m, 600);
    Movie_Graph_Seek(m, 13 * 1000 / 30 + 1);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        pixels[size_t(y) * W * formats + size_t(i) * W + x] = Graph_Get_Pixel(m, x, y);
    EXPECT_TRUE(Movie_Colour_Near(Graph_Get_Pixel(m, 56, 24) & 0xFFFFFF, 0xF0D020))
        << Movie_Format_Name(fixture.format);
  }
  EXPECT_TRUE(Matches_Shell_Golden("movie_frames", pixels, W * formats, H));
}

TEST_F(Movie_Test, FramesStayInsideTheirGraph) {
  // The scaler's vector code writes past the end of a row for many widths;
  // a graph's pixels end with its last row. Each movie's graph is given a
  // canary after its last row, which must stay whole through the frames
  // decoded after it (the writes come from assembly, unseen by the
  // address checks).
  struct Case {
    Movie_Format format;
    int width, height;
  };
  for (const Case& c : {Case{Movie_Format::Mp4_H264, 360, 240}, Case{Movie_Format::Mp4_H264, 426, 240},
                        Case{Movie_Format::Mp4_H264, 40, 28}, Case{Movie_Format::Mp4_H264, 30, 22},
                        Case{Movie_Format::Mp4_H264, 8, 8}, Case{Movie_Format::Mp4_H264, 4, 4},
                        Case{Movie_Format::Avi_Mjpeg, 8, 1000}, Case{Movie_Format::Ogg_Theora, 30, 22}}) {
    Movie_Fixture fixture;
    fixture.format = c.format;
    fixture.width = c.width, fixture.height = c.height;
    fixture.frame_count = 6;
    fixture.sound_channels = 0;
    const int m = Open(fixture);
    ASSERT_GT(m, 0) << Movie_Format_Name(c.format) << " " << c.width << "x" << c.height;
    Graph_Entry* g = Find_Graph(m);
    ASSERT_NE(g, nullptr);
    constexpr uint32_t Canary = 0x5A0FF1CEu;
    constexpr size_t Canary_Words = 64;
    auto store = std::make_shared<Pixel_Store>(*g->store);
    store->pixels.resize(store->pixels.size() + Canary_Words, Canary);
    g->Drop_Views();
    g->store = store;
    Movie_Graph_Seek(m, 100);
    Movie_Graph_Play(m, 1, 0);
    for (int i = 0; i < 3; ++i) Movie_Advance_All(Frame_Us);
    Movie_Graph_Seek(m, 0);
    size_t broken = 0;
    for (size_t i = store->pixels.size() - Canary_Words; i < store->pixels.size(); ++i)
      broken += store->pixels[i] != Canary;
    EXPECT_EQ(broken, 0u) << Movie_Format_Name(c.format) << " " << c.width << "x" << c.height;
    EXPECT_TRUE(Movie_Colour_Near(Graph_Get_Pixel(m, c.width / 2, c.height / 2) & 0xFFFFFF,
                                  Movie_Fixture_Colour(0), 40))
        << Movie_Format_Name(c.format) << " " << c.width << "x" << c.height;
  }
}

TEST_F(Movie_Test, ATrimmedMp4StartsWhereItsEditListStarts) {
  // 96 frames at 24 a second, stream-copied from 1.3 s on: the copy holds
  // the frames from the keyframe at 0 s, and its edit list starts at frame
  // 32. The sound is silent before 1.3 s, a tone after it.
  Movie_Fixture fixture;
  fixture.format = Movie_Format::Mp4_H264;
  fixture.frames_per_second = 24;
  fixture.frame_count = 96;
  fixture.keyframe_every = 48;
  fixture.sound = [](int64_t i) {
    return i < 57330 ? 0.0f : 0.5f * float(std::sin(double(i) * 2 * M_PI * 440 / 44100));
  };
  std::vector<uint8_t> trimmed = Trim_Movie_Bytes(Make_Movie_Bytes(fixture), 1.3);
  ASSERT_FALSE(trimmed.empty());
  const int m = Movie_Graph_Open(trimmed.data(), trimmed.size());
  graphs.push_back(m);
  ASSERT_GT(m, 0);
  constexpr int64_t Frame_24_Us = 41667;
  EXPECT_EQ(Movie_Graph_Get_Frame_Count(m), 64);
  EXPECT_EQ(Movie_Graph_Get_Frame_Time(m), Frame_24_Us);
  // Opened at the edit's first frame; each frame in its time.
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(32)));
  Movie_Graph_Play(m, 1, 0);
  for (int frame = 1; frame <= 5; ++frame) {
    Movie_Advance_All(Frame_24_Us);
    EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(32 + frame))) << frame;
  }
  Movie_Graph_Pause(m, 0);
  // Seeks by the edit's time, back to its start among them.
  for (int ms : {1000, 2500, 0, 42, 2000}) {
    Movie_Graph_Seek(m, ms);
    EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(32 + int(int64_t(ms) * 1000 / Frame_24_Us)))) << ms;
  }
  // It ends after its 64 frames.
  Movie_Graph_Seek(m, 99999);
  EXPECT_EQ(Movie_Graph_Tell(m), int(64 * Frame_24_Us / 1000));
  EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(95)));
  // The sound starts with the edit too: the tone from the first frame on.
  Movie_Graph_Seek(m, 0);
  Movie_Graph_Play(m, 1, 0);
  Heard_Level(1);
  EXPECT_GT(Heard_Level(5), 0.25);
}

TEST_F(Movie_Test, PicturesOfContainersWithoutPresentationStampsComeOnTime) {
  // AVI keeps decoding stamps only (H.264 with B-frames comes out of the
  // decoder later than its stamp says; MPEG-4 with B-frames has its stamps
  // worked out); a raw MPEG-1 stream has no stamps at all, and with
  // B-frames its keyframes open groups whose first pictures come before
  // them. Every frame is shown at its time, and the count is what the
  // decoder gives.
  struct Case {
    Movie_Format format;
    int b_frames;
    int tolerance; // MPEG-1's B-frames of these sudden colours come out coarser
  };
  for (const Case& k : {Case{Movie_Format::Avi_H264, -1, 24}, Case{Movie_Format::Mpeg1_Raw, -1, 24},
                        Case{Movie_Format::Mpeg1_Raw, 2, 48}, Case{Movie_Format::Avi_Mpeg4, 2, 24},
                        Case{Movie_Format::Avi_Mjpeg, -1, 24}}) {
    const Movie_Format format = k.format;
    Movie_Fixture fixture;
    fixture.format = format;
    fixture.b_frames = k.b_frames;
    fixture.frame_count = 40;
    fixture.sound_channels = 0;
    const int m = Open(fixture);
    ASSERT_GT(m, 0) << Movie_Format_Name(format);
    EXPECT_EQ(Movie_Graph_Get_Frame_Count(m), 40) << Movie_Format_Name(format);
    EXPECT_EQ(Movie_Graph_Get_Frame_Time(m), Frame_Us) << Movie_Format_Name(format);
    EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(0), k.tolerance)) << Movie_Format_Name(format);
    Movie_Graph_Play(m, 1, 0);
    for (int frame = 1; frame <= 6; ++frame) {
      Movie_Advance_All(Frame_Us);
      EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(frame), k.tolerance))
          << Movie_Format_Name(format) << " frame " << frame;
    }
    Movie_Graph_Pause(m, 0);
    struct Seek {
      int ms, frame;
    };
    for (const Seek& c : {Seek{700, 21}, Seek{1000, 30}, Seek{400, 12}, Seek{34, 1}, Seek{534, 16},
                          Seek{0, 0}, Seek{1300, 39}}) {
      Movie_Graph_Seek(m, c.ms);
      EXPECT_TRUE(Shows(m, Movie_Fixture_Colour(c.frame), k.tolerance))
          << Movie_Format_Name(format) << " " << c.ms << " ms";
    }
    Movie_Graph_Seek(m, 99999);
    EXPECT_EQ(Movie_Graph_Tell(m), int(40 * Frame_Us / 1000)) << Movie_Format_Name(format);
  }
}

TEST_F(Movie_Test, FilesThatAreNoMoviesAndGraphsWithoutOne) {
  Movie_Fixture fixture;
  std::vector<uint8_t> bytes = Make_Movie_Bytes(fixture);
  ASSERT_FALSE(bytes.empty());
  // A sound-only Ogg file, a header cut short, noise and nothing.
  std::vector<uint8_t> ogg_sound;
  {
    // The first page of the movie is the picture track's: without it only the sound is left.
    size_t second_page = 4;
    while (second_page + 4 <= bytes.size() &&
           std::string(bytes.begin() + long(second_page), bytes.begin() + long(second_page) + 4) != "OggS")
      ++second_page;
    ogg_sound.assign(bytes.begin() + long(second_page), bytes.end());
  }
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 200);
  std::vector<uint8_t> noise(4000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 7919 % 251);
  // An MP4 cut before its index (written at its end).
  fixture.format = Movie_Format::Mp4_H264;
  std::vector<uint8_t> mp4 = Make_Movie_Bytes(fixture);
  std::vector<uint8_t> mp4_cut(mp4.begin(), mp4.begin() + long(mp4.size() / 2));
  for (const std::vector<uint8_t>* b : {&ogg_sound, &cut, &noise, &mp4_cut})
    EXPECT_EQ(Movie_Graph_Open(b->data(), b->size()), -1);
  EXPECT_EQ(Movie_Graph_Open(nullptr, 0), -1);
  // A file cut after some frames plays the frames it has (noise makes the
  // frames large enough to fill pages of their own).
  Movie_Fixture noisy;
  noisy.pixel = [](int frame, int x, int y) {
    return uint32_t((x * 31 + y * 17 + frame * 59) * 2654435761u) & 0xFFFFFF;
  };
  for (Movie_Format format : {Movie_Format::Ogg_Theora, Movie_Format::Mpeg2}) {
    noisy.format = format;
    std::vector<uint8_t> whole = Make_Movie_Bytes(noisy);
    std::vector<uint8_t> half(whole.begin(), whole.begin() + long(whole.size() / 2));
    int m = Movie_Graph_Open(half.data(), half.size());
    graphs.push_back(m);
    ASSERT_GT(m, 0) << Movie_Format_Name(format);
    EXPECT_GT(Movie_Graph_Get_Frame_Count(m), 0);
    EXPECT_LT(Movie_Graph_Get_Frame_Count(m), 30);
    Movie_Graph_Play(m, 1, 0);
    for (int i = 0; i < 40; ++i) Movie_Advance_All(Frame_Us);
    EXPECT_EQ(Movie_Graph_Get_State(m), 0) << "played to its cut end";
  }
  // A plain graph, -1 and 0 hold no movie.
  int plain = Graph_Make(8, 8);
  graphs.push_back(plain);
  for (int g : {plain, -1, 0}) {
    EXPECT_EQ(Movie_Graph_Play(g, 1, 0), -1);
    EXPECT_EQ(Movie_Graph_Seek(g, 0), -1);
    EXPECT_EQ(Movie_Graph_Tell(g), -1);
    EXPECT_EQ(Movie_Graph_Get_State(g), -1);
    EXPECT_EQ(Movie_Graph_Set_Volume(g, 100), -1);
    EXPECT_EQ(Movie_Graph_Get_Frame_Count(g), -1);
    EXPECT_EQ(Movie_Graph_Get_Frame_Time(g), -1);
  }
  // A deleted movie graph is forgotten, its sound with it.
  int m = Open(Movie_Fixture{});
  Movie_Graph_Play(m, 1, 0);
  EXPECT_GT(Movie_Sound_Handle(m), 0);
  const int sound = Movie_Sound_Handle(m);
  Graph_Delete(m);
  EXPECT_EQ(Movie_Graph_Get_State(m), -1);
  EXPECT_EQ(Sound_Is_Playing(sound), -1);
}

TEST_F(Movie_Test, HostileSizesAndRatesAndFilesThatNameOtherFiles) {
  // Frames wider than 4,096 pixels are refused; frame rates above 1,000 a
  // second play at 1,000.
  Movie_Fixture wide;
  wide.format = Movie_Format::Mp4_H264;
  wide.width = 4112, wide.height = 16;
  wide.frame_count = 2;
  wide.sound_channels = 0;
  std::vector<uint8_t> bytes = Make_Movie_Bytes(wide);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(Movie_Graph_Open(bytes.data(), bytes.size()), -1);
  Movie_Fixture fast;
  fast.format = Movie_Format::Mp4_H264;
  fast.frames_per_second = 2000;
  fast.sound_channels = 0;
  int m = Open(fast);
  ASSERT_GT(m, 0);
  EXPECT_EQ(Movie_Graph_Get_Frame_Time(m), 1000);
  // A list of parts or a playlist that names a movie file on the disk
  // (beside the program, or by its full path) opens nothing: a movie is only
  // its own bytes.
  const std::string name = "outside_movie_" + std::to_string(::getpid()) + ".mp4";
  const std::string full = (std::filesystem::current_path() / name).string();
  Movie_Fixture mp4;
  mp4.format = Movie_Format::Mp4_H264;
  std::vector<uint8_t> real = Make_Movie_Bytes(mp4);
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(real.data()), long(real.size()));
  for (const std::string& text :
       {"ffconcat version 1.0\nfile '" + name + "'\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + name + "\n#EXT-X-ENDLIST\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile://" + full + "\n#EXT-X-ENDLIST\n"})
    EXPECT_EQ(Movie_Graph_Open(text.data(), text.size()), -1) << text;
  std::filesystem::remove(name);
}

// Zero crossings a second of one channel of interleaved stereo samples.
double Crossings_Per_Second(const std::vector<float>& stereo, int channel, int rate) {
  int crossings = 0;
  for (size_t i = 2 + size_t(channel); i < stereo.size(); i += 2)
    if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++crossings;
  return crossings * double(rate) / double(stereo.size() / 2);
}

TEST_F(Movie_Test, AFasterMovieKeepsThePitchOfItsSoundAndItsPace) {
  // A second of silence, then the tone: at twice the speed the tone comes
  // after half a second, still at 440 Hz.
  Movie_Fixture fixture;
  fixture.format = Movie_Format::Mp4_H264;
  fixture.frame_count = 90;
  fixture.sound = [](int64_t i) {
    return i < 44100 ? 0.0f : 0.5f * float(std::sin(i * 2 * M_PI * 440 / 44100));
  };
  int m = Open(fixture);
  ASSERT_GT(m, 0);
  Movie_Graph_Set_Speed(m, 2.0);
  Movie_Graph_Play(m, 1, 0);
  ASSERT_GT(Movie_Sound_Handle(m), 0);
  EXPECT_EQ(Sound_Get_Frequency(Movie_Sound_Handle(m)), 44100) << "the stream plays at its own rate";
  EXPECT_LT(Heard_Level(12), 0.02) << "0.4 s heard: the movie's first 0.8 s";
  Heard_Level(6);
  std::vector<float> out(2 * 1470), heard;
  for (int i = 0; i < 9; ++i) {
    Movie_Advance_All(Frame_Us);
    Sound_Render_Offline(out.data(), 1470);
    heard.insert(heard.end(), out.begin(), out.end());
  }
  double sum = 0;
  for (float v : heard) sum += double(v) * v;
  EXPECT_GT(std::sqrt(sum / double(heard.size())), 0.25) << "0.6 to 0.9 s heard: the movie's 1.2 to 1.8 s";
  EXPECT_NEAR(Crossings_Per_Second(heard, 0, 44100), 880, 30);
  // A speed change while playing goes on at the new speed from the picture's time.
  const int before = Movie_Sound_Handle(m);
  Movie_Graph_Set_Speed(m, 0.5);
  EXPECT_NE(Movie_Sound_Handle(m), before);
  heard.clear();
  for (int i = 0; i < 9; ++i) {
    Movie_Advance_All(Frame_Us);
    Sound_Render_Offline(out.data(), 1470);
    heard.insert(heard.end(), out.begin(), out.end());
  }
  EXPECT_NEAR(Crossings_Per_Second(heard, 0, 44100), 880, 30);
}

TEST_F(Movie_Test, SoundTracksOfSixChannelsAreMixedDownToStereo) {
  // 5.1 from AAC: a tone on one speaker only, heard at that speaker's gains
  // on the two sides. (Debian's Vorbis encoder leaks memory on more than two
  // channels, so the tests write no such Ogg file.)
  const Speaker five_one[6] = {Speaker::Front_Left,    Speaker::Front_Right, Speaker::Front_Centre,
                               Speaker::Low_Frequency, Speaker::Back_Left,   Speaker::Back_Right};
  float left[6], right[6];
  Downmix_Gains(five_one, 6, left, right);
  struct Case {
    Movie_Format format;
    Speaker speaker;
    int channel; // written in the libraries' order of 5.1: FL FR FC LFE, then the two behind
  };
  for (const Case& c : {Case{Movie_Format::Mp4_H264, Speaker::Front_Centre, 2},
                        Case{Movie_Format::Mp4_H264, Speaker::Front_Left, 0},
                        Case{Movie_Format::Mp4_H264, Speaker::Low_Frequency, 3},
                        Case{Movie_Format::Mp4_H264, Speaker::Back_Right, 5}}) {
    Movie_Fixture fixture;
    fixture.format = c.format;
    fixture.frame_count = 30;
    fixture.sound_channels = 6;
    fixture.channel_levels.assign(6, 0.0f);
    fixture.channel_levels[size_t(c.channel)] = 1.0f;
    int m = Open(fixture);
    ASSERT_GT(m, 0) << Movie_Format_Name(c.format);
    Movie_Graph_Play(m, 1, 0);
    std::vector<float> out(2 * 1470);
    double sums[2] = {0, 0};
    Heard_Level(2);
    for (int i = 0; i < 10; ++i) {
      Movie_Advance_All(Frame_Us);
      Sound_Render_Offline(out.data(), 1470);
      for (size_t k = 0; k < out.size(); ++k) sums[k % 2] += double(out[k]) * out[k];
    }
    const int at = int(std::find(five_one, five_one + 6, c.speaker) - five_one);
    const double tone_rms = 0.5 / std::sqrt(2.0);
    for (int side = 0; side < 2; ++side) {
      const double expected = tone_rms * (side == 0 ? left[at] : right[at]);
      EXPECT_NEAR(std::sqrt(sums[side] / (10.0 * 1470)), expected, 0.02 + expected * 0.1)
          << Movie_Format_Name(c.format) << " speaker " << at << " side " << side;
    }
    Graph_Delete(m);
  }
}

TEST_F(Movie_Test, EveryChromaLayoutGivesTheColoursOfItsQuarters) {
  const uint32_t quarters[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  struct Case {
    Movie_Format format;
    int chroma;
  };
  for (const Case& c : {Case{Movie_Format::Ogg_Theora, 420}, Case{Movie_Format::Ogg_Theora, 422},
                        Case{Movie_Format::Ogg_Theora, 444}, Case{Movie_Format::Mp4_H264, 422},
                        Case{Movie_Format::Mp4_H264, 444}, Case{Movie_Format::Mpeg2, 422}}) {
    Movie_Fixture fixture;
    fixture.format = c.format;
    fixture.chroma = c.chroma;
    fixture.width = 40, fixture.height = 28;
    fixture.frame_count = 2;
    fixture.sound_channels = 0;
    fixture.pixel = [&](int, int x, int y) { return quarters[(x >= 20 ? 1 : 0) + (y >= 14 ? 2 : 0)]; };
    int m = Open(fixture);
    ASSERT_GT(m, 0) << Movie_Format_Name(c.format) << " " << c.chroma;
    for (int q = 0; q < 4; ++q) {
      const int x = q % 2 ? 30 : 10, y = q / 2 ? 21 : 7;
      EXPECT_TRUE(Movie_Colour_Near(Graph_Get_Pixel(m, x, y) & 0xFFFFFF, quarters[q]))
          << Movie_Format_Name(c.format) << " " << c.chroma << " quarter " << q << std::hex << " "
          << Graph_Get_Pixel(m, x, y);
    }
  }
}

} // namespace
