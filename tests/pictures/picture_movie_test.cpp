// Movie pictures: a movie file shown as a picture plays its frames into the
// picture, a looping one starts again at its end, its sound reaches the
// mixer, and a movie that cannot be decoded is reported once and shows nothing.
#include "picture_fixture.h"

#include <cmath>

#include "data/file_layer.h"
#include "platform/back_buffer.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/movie_writer.h"

namespace {

constexpr int64_t Frame_Us = 33333; // the fixture's 30 frames a second

struct Picture_Movie : Picture_Test {
  void SetUp() override {
    Picture_Test::SetUp();
    Sound_Shutdown();
    Sound_Config config;
    config.offline = true;
    ASSERT_EQ(Sound_Init(config), 0);
  }
  void TearDown() override {
    Picture_Test::TearDown();
    Movie_Advance_All(0);
    Sound_Shutdown();
  }
  void Movie(const std::string& name, int frames = 30, Movie_Format format = Movie_Format::Ogg_Theora) {
    Movie_Fixture fixture;
    fixture.format = format;
    fixture.frame_count = frames;
    ASSERT_TRUE(Write_Movie_File((folder / "Data" / name).string(), fixture));
  }
  // One game frame: the movies move on, the pictures update, layer 0 is drawn.
  static void Frame() {
    Movie_Advance_All(Frame_Us);
    Update_Pictures();
    Screen_Clear();
    Draw_Picture_Layer(0);
  }
  static ::testing::AssertionResult Screen_Shows(int x, int y, uint32_t rgb) {
    Pixel_View v = Back_Buffer_View();
    uint32_t got = v.pixels[size_t(y) * size_t(v.pitch) + size_t(x)] & 0xFFFFFF;
    if (Movie_Colour_Near(got, rgb)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "pixel " << got << ", expected about " << rgb;
  }
};

TEST_F(Picture_Movie, ALoopingMoviePlaysItsFramesIntoThePictureAndStartsAgain) {
  Movie("Picture/clip_loop.ogv");
  const int handles = Graph_Get_Handle_Count();
  Picture& p = Show(1, "Picture/clip_loop.ogv", 100, 60);
  EXPECT_EQ(p.is_movie, 1);
  EXPECT_EQ(p.movie_loop, 1);
  EXPECT_EQ(p.movie_playing, 1);
  EXPECT_EQ(p.movie_position, 0);
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.height, 48);
  EXPECT_EQ(Movie_Graph_Get_State(p.graph), 1);
  EXPECT_EQ(p.Get_Property(22), 999); // 30 frames of 33,333 microseconds
  Screen_Clear();
  Draw_Picture_Layer(0);
  EXPECT_TRUE(Screen_Shows(120, 80, Movie_Fixture_Colour(0)));
  for (int frame = 1; frame <= 6; ++frame) {
    Frame();
    EXPECT_TRUE(Screen_Shows(120, 80, Movie_Fixture_Colour(frame))) << frame;
  }
  EXPECT_EQ(The_Picture_List.Find(1)->movie_position, 199);
  EXPECT_EQ(The_Picture_List.Find(1)->Get_Property(21), 199);
  // On past the end: the update that finds it stopped starts it at 0 again.
  bool restarted = false;
  for (int frame = 7; frame < 40 && !restarted; ++frame) {
    Frame();
    restarted = The_Picture_List.Find(1)->movie_position == 0;
  }
  ASSERT_TRUE(restarted);
  EXPECT_EQ(The_Picture_List.Find(1)->movie_playing, 1);
  Frame();
  EXPECT_TRUE(Screen_Shows(120, 80, Movie_Fixture_Colour(1)));
  // A second picture of the same file shares the graph.
  Picture& q = Show(2, "Picture/clip_loop.ogv", 10, 10);
  EXPECT_EQ(q.graph, The_Picture_List.Find(1)->graph);
  // Cleared, the movie and its graphs are gone.
  const int graph = q.graph;
  The_Picture_List.Clear(true);
  EXPECT_EQ(Graph_Get_Handle_Count(), handles);
  EXPECT_EQ(Movie_Graph_Get_State(graph), -1);
}

TEST_F(Picture_Movie, EveryFormatPlaysAsAPictureAndLoops) {
  // Each under the name games give it. A Windows Media file is known by its
  // contents: its name is no movie name, so the picture does not follow the
  // movie (no position, no loop) and it plays once.
  for (Movie_Format format : All_Movie_Formats) {
    const bool follows = format != Movie_Format::Asf_Wmv2;
    const std::string name = std::string("Picture/clip_loop") + Movie_Format_Extension(format);
    Movie(name, 12, format);
    Picture& p = Show(1, name, 100, 60);
    ASSERT_EQ(p.is_movie, follows ? 1 : 0) << name;
    EXPECT_EQ(p.movie_loop, 1) << name;
    EXPECT_EQ(p.Get_Property(22), 399) << name; // 12 frames of 33,333 microseconds
    EXPECT_GT(Movie_Sound_Handle(p.graph), 0) << name;
    for (int frame = 1; frame <= 4; ++frame) Frame();
    EXPECT_TRUE(Screen_Shows(120, 80, Movie_Fixture_Colour(4))) << name;
    bool restarted = false;
    for (int frame = 5; frame < 20 && !restarted; ++frame) {
      Frame();
      restarted = follows && The_Picture_List.Find(1)->movie_position == 0;
    }
    if (follows) {
      EXPECT_TRUE(restarted) << name;
      Frame();
      EXPECT_TRUE(Screen_Shows(120, 80, Movie_Fixture_Colour(1))) << name;
    } else {
      EXPECT_EQ(Movie_Graph_Get_State(p.graph), 0) << name;
      EXPECT_TRUE(Screen_Shows(120, 80, Movie_Fixture_Colour(11))) << name;
    }
    The_Picture_List.Clear(true);
  }
  EXPECT_EQ(Reports_With("clip"), 0);
}

TEST_F(Picture_Movie, AMovieInAnArchivePlaysFromItsBytes) {
  Movie_Fixture fixture;
  fixture.format = Movie_Format::Mp4_H264;
  Archive_Writer archive;
  archive.Add_File("packed.mp4", Make_Movie_Bytes(fixture), Archive_Coding::Lz);
  ASSERT_TRUE(archive.Write((folder / "Data" / "Picture.marl").string()));
  Archive_Set_Extension("marl");
  Picture& p = Show(1, "Picture/packed.mp4");
  EXPECT_EQ(p.is_movie, 1);
  for (int frame = 1; frame <= 3; ++frame) Frame();
  EXPECT_TRUE(Screen_Shows(20, 20, Movie_Fixture_Colour(3)));
  EXPECT_EQ(Reports_With("packed"), 0);
  Archive_Set_Extension("");
}

TEST_F(Picture_Movie, AMovieThatDoesNotLoopStaysAtItsEndAndASetupStartsItAgain) {
  Movie("Picture/clip.ogv", 10);
  Picture& p = Show(1, "Picture/clip.ogv");
  EXPECT_EQ(p.movie_loop, 0);
  for (int i = 0; i < 15; ++i) Frame();
  EXPECT_EQ(The_Picture_List.Find(1)->movie_playing, 0);
  EXPECT_EQ(The_Picture_List.Find(1)->movie_position, 333);
  // Within 24 ms of its end a stopped movie reports its length as position.
  EXPECT_EQ(The_Picture_List.Find(1)->Get_Property(21), The_Picture_List.Find(1)->Get_Property(22));
  EXPECT_TRUE(Screen_Shows(20, 20, Movie_Fixture_Colour(9)));
  // Shown again (a cache hit), it starts from the beginning.
  Show(1, "Picture/clip.ogv");
  EXPECT_EQ(Movie_Graph_Get_State(The_Picture_List.Find(1)->graph), 1);
  EXPECT_EQ(Movie_Graph_Tell(The_Picture_List.Find(1)->graph), 0);
}

TEST_F(Picture_Movie, AGraphicsReloadKeepsOrReopensTheMovieWhereItWas) {
  Movie("Picture/clip_loop.ogv");
  Show(1, "Picture/clip_loop.ogv");
  for (int i = 0; i < 6; ++i) Frame();
  const int32_t before = The_Picture_List.Find(1)->graph;
  // Mode 0 keeps the graph; the next update puts the movie back at the
  // position the last update read (199 ms after six frames).
  Reload_Picture_Images(0);
  Frame();
  EXPECT_EQ(The_Picture_List.Find(1)->graph, before);
  EXPECT_EQ(Movie_Graph_Tell(before), 199);
  // Mode 1 opens the file again, and the next update seeks it there too.
  Reload_Picture_Images(1);
  const int32_t after = The_Picture_List.Find(1)->graph;
  EXPECT_NE(after, before);
  EXPECT_EQ(Movie_Graph_Get_State(before), -1);
  Update_Pictures();
  EXPECT_EQ(Movie_Graph_Get_State(after), 1);
  EXPECT_EQ(Movie_Graph_Tell(after), 199);
  Frame();
  EXPECT_TRUE(Screen_Shows(20, 20, Movie_Fixture_Colour(6)));
}

TEST_F(Picture_Movie, ItsSoundReachesTheMixerAtThePictureVolume) {
  Movie("Picture/tune.ogv", 60);
  Picture& p = Show(1, "Picture/tune.ogv");
  const int sound = Movie_Sound_Handle(p.graph);
  ASSERT_GT(sound, 0);
  EXPECT_EQ(Sound_Get_Volume(sound), 255); // 100 % of a 100 % music volume
  std::vector<float> out(2 * 1470);
  double sum = 0;
  for (int i = 0; i < 8; ++i) {
    Frame();
    Sound_Render_Offline(out.data(), 1470);
    for (float v : out) sum += double(v) * v;
  }
  EXPECT_GT(std::sqrt(sum / (8.0 * out.size())), 0.2);
  // The picture's volume and the music master volume together, re-applied
  // by the update: 50 % of 100 % is 8,750, 12.5 dB down.
  Picture& q = *The_Picture_List.Find(1);
  q.movie_volume = 50;
  q.movie_reapply = 1;
  Frame();
  EXPECT_EQ(Movie_Volume_Value(50, 100), 8750);
  EXPECT_NEAR(Sound_Get_Volume(Movie_Sound_Handle(q.graph)), 255.0 * std::pow(10.0, -12.5 / 40.0), 1);
}

TEST_F(Picture_Movie, AMovieThatCannotBeDecodedIsReportedOnceAndShowsNothing) {
  std::vector<uint8_t> noise(3000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 131 % 253);
  std::vector<uint8_t> damaged = {'O', 'g', 'g', 'S'};
  damaged.insert(damaged.end(), noise.begin(), noise.end());
  ASSERT_TRUE(Write_Fixture_File((folder / "Data" / "bad.ogv").string(), damaged));
  ASSERT_TRUE(Write_Fixture_File((folder / "Data" / "other.mp4").string(), noise));
  for (int i = 0; i < 3; ++i) {
    Picture& p = Show(1, "bad.ogv");
    EXPECT_TRUE(p.erase_pending);
    Show(2, "other.mp4");
  }
  EXPECT_EQ(Reports_With("bad.ogv"), 1);
  EXPECT_EQ(Reports_With("other.mp4"), 1);
  Screen_Clear();
  Draw_Picture_Layer(0);
  EXPECT_TRUE(Screen_Shows(10, 10, 0x000000));
}

} // namespace
