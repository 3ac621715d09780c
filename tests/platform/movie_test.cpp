// Movies bound to graphs: frames decoded into the graph by the movie's
// clock, seeking, pausing, speed, the end, files that are no movies, and the
// sound track pushed into the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/graph.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "support/movie_writer.h"

namespace {

constexpr int64_t Frame_Us = 33333; // 30 frames a second

// Within a little of the colour the frame was made with (the codec is lossy).
::testing::AssertionResult Shows(int graph, uint32_t rgb) {
  uint32_t got = Graph_Get_Pixel(graph, 20, 20) & 0xFFFFFF;
  if (Movie_Colour_Near(got, rgb)) return ::testing::AssertionSuccess();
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
    int graph = Movie_Graph_Open(bytes.data(), bytes.size());
    graphs.push_back(graph);
    return graph;
  }
};

TEST_F(Movie_Test, FramesFollowTheClockWhilePlaying) {
  Movie_Fixture fixture;
  int m = Open(fixture);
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

TEST_F(Movie_Test, SeeksForwardAndBackAndStopsAtTheEnd) {
  Movie_Fixture fixture;
  fixture.frame_count = 40;
  int m = Open(fixture);
  ASSERT_GT(m, 0);
  struct Case {
    int ms, frame;
  };
  // Forward over keyframes, back before the one decoded last, to the start.
  for (const Case& c :
       {Case{700, 21}, Case{1000, 30}, Case{400, 12}, Case{34, 1}, Case{0, 0}, Case{-50, 0}}) {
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
  for (const std::vector<uint8_t>* b : {&ogg_sound, &cut, &noise})
    EXPECT_EQ(Movie_Graph_Open(b->data(), b->size()), -1);
  EXPECT_EQ(Movie_Graph_Open(nullptr, 0), -1);
  // A file cut after some frames plays the frames it has (noise makes the
  // frames large enough to fill pages of their own).
  Movie_Fixture noisy = fixture;
  noisy.pixel = [](int frame, int x, int y) {
    return uint32_t((x * 31 + y * 17 + frame * 59) * 2654435761u) & 0xFFFFFF;
  };
  std::vector<uint8_t> whole = Make_Movie_Bytes(noisy);
  std::vector<uint8_t> half(whole.begin(), whole.begin() + long(whole.size() / 2));
  int m = Movie_Graph_Open(half.data(), half.size());
  graphs.push_back(m);
  ASSERT_GT(m, 0);
  EXPECT_GT(Movie_Graph_Get_Frame_Count(m), 0);
  EXPECT_LT(Movie_Graph_Get_Frame_Count(m), 30);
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
  m = Open(fixture);
  Movie_Graph_Play(m, 1, 0);
  EXPECT_GT(Movie_Sound_Handle(m), 0);
  const int sound = Movie_Sound_Handle(m);
  Graph_Delete(m);
  EXPECT_EQ(Movie_Graph_Get_State(m), -1);
  EXPECT_EQ(Sound_Is_Playing(sound), -1);
}

TEST_F(Movie_Test, TheSoundTrackPlaysThroughTheMixerAtTheMovieVolume) {
  Movie_Fixture fixture;
  fixture.frame_count = 60;
  int m = Open(fixture);
  ASSERT_GT(m, 0);
  EXPECT_EQ(Movie_Sound_Handle(m), -1) << "no sound before play";
  Movie_Graph_Play(m, 1, 0);
  const int sound = Movie_Sound_Handle(m);
  ASSERT_GT(sound, 0);
  EXPECT_EQ(Sound_Is_Playing(sound), 1);
  // The tone (level 0.5) reaches the mixer's output while the picture runs.
  std::vector<float> out(2 * 1470);
  double sum = 0;
  for (int i = 0; i < 10; ++i) {
    Movie_Advance_All(Frame_Us);
    Sound_Render_Offline(out.data(), 1470);
    for (float v : out) sum += double(v) * v;
  }
  const double rms = std::sqrt(sum / (10.0 * out.size()));
  EXPECT_GT(rms, 0.2);
  EXPECT_LT(rms, 0.45);
  // Volume 0..10000 in hundredths of a decibel, clamped; 0 is silent.
  struct Case {
    int volume, mixer;
  };
  for (const Case& c : {Case{10000, 255}, Case{20000, 255}, Case{8000, 81}, Case{0, 0}, Case{-7, 0}}) {
    Movie_Graph_Set_Volume(m, c.volume);
    EXPECT_NEAR(Sound_Get_Volume(sound), c.mixer, 1) << c.volume;
  }
  // The speed plays the sound faster too.
  Movie_Graph_Set_Speed(m, 1.5);
  EXPECT_EQ(Sound_Get_Frequency(sound), 66150);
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

TEST_F(Movie_Test, AMovieWithoutSoundPlaysSilently) {
  Movie_Fixture fixture;
  fixture.sound_channels = 0;
  fixture.width = 30, fixture.height = 22; // not a multiple of 16: the picture region is cut out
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

TEST_F(Movie_Test, EveryChromaLayoutGivesTheColoursOfItsQuarters) {
  const uint32_t quarters[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  for (int chroma : {420, 422, 444}) {
    Movie_Fixture fixture;
    fixture.chroma = chroma;
    fixture.width = 40, fixture.height = 28;
    fixture.frame_count = 2;
    fixture.sound_channels = 0;
    fixture.pixel = [&](int, int x, int y) { return quarters[(x >= 20 ? 1 : 0) + (y >= 14 ? 2 : 0)]; };
    int m = Open(fixture);
    ASSERT_GT(m, 0) << chroma;
    for (int q = 0; q < 4; ++q) {
      const int x = q % 2 ? 30 : 10, y = q / 2 ? 21 : 7;
      EXPECT_TRUE(Movie_Colour_Near(Graph_Get_Pixel(m, x, y) & 0xFFFFFF, quarters[q]))
          << chroma << " quarter " << q << std::hex << " " << Graph_Get_Pixel(m, x, y);
    }
  }
}

} // namespace
