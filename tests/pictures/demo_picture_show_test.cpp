// The demo's easel: talked to in the house, it shows the title picture with
// its name, a bird that flies across and a looping movie, and erases them
// when its message is closed. The camera beside it takes a photo of the room.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/movie.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "support/reference_image.h"

namespace {

constexpr int Opening_Frames = 150;

// Drives the keys of a demo run into the house: through the opening, a
// transfer to the tile (x, y) of the house, `walk_up` frames up, then the
// action key every sixth frame until `Stop_Talking`.
struct House_Talk {
  int x, y, walk_up;
  bool requested = false, talking = true;
  int arrived = 0; // the frame of the arrival in the house

  // The frames since the arrival in the house, -1 before.
  int Step(const Demo_Run& r) {
    if (r.frames < Opening_Frames) {
      Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
      return -1;
    }
    if (!requested) {
      Input_Script_Clear_Keys();
      Runtime_State& rs = The_Runtime_State;
      rs.target_map = 1;
      rs.target_x = 2 * x;
      rs.target_y = 2 * y;
      rs.map_change_request = 1;
      requested = true;
      return -1;
    }
    if (The_Current_Map.map_id != 1) return -1;
    if (arrived == 0) arrived = r.frames;
    const int since = r.frames - arrived;
    Input_Script_Set_Key(Key_Up, since < walk_up);
    Input_Script_Set_Key(Key_Return, talking && since >= walk_up + 10 && r.frames % 6 == 0);
    return since;
  }
  void Stop_Talking() {
    talking = false;
    Input_Script_Set_Key(Key_Return, false);
  }
};

struct Rect {
  double left = 0, right = 0, top = 0, bottom = 0;
};
Rect Drawn_Rect(const Picture* p) {
  return p ? Rect{p->drawn_left, p->drawn_right, p->drawn_top, p->drawn_bottom} : Rect{};
}
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool On_Screen(const Rect& a, int width, int height) {
  return a.left >= 0 && a.top >= 0 && a.right <= width && a.bottom <= height && a.left < a.right &&
         a.top < a.bottom;
}

// The easel's title and its movie are both whole while the show's message is
// up, at the newest data version and at 200: the movie stands clear of the
// title's box, and the title's letters are seen up to the box's right end.
TEST(Demo_Picture_Show, TheTitleAndTheMovieAreBothWholeAtEitherVersion) {
  for (int version : {Demo_Newest_Data_Version, 200}) {
    House_Talk walk{Demo_Easel_X, Demo_Easel_Y + 2, 60};
    int shown = -1; // the frame the title appeared
    Rect name, movie;
    int width = 0, height = 0, rightmost_letter = -1;
    Demo_Run run = Run_Demo_Game(
        [&](const Demo_Run& r) {
          if (walk.Step(r) < 0) return true;
          if (shown < 0 && The_Picture_List.Find(Demo_Show_First_Picture)) {
            shown = r.frames;
            walk.Stop_Talking();
          }
          if (shown < 0 || r.frames < shown + 60) return r.frames < 2000;
          // The title has faded in; the message is up.
          name = Drawn_Rect(The_Picture_List.Find(Demo_Show_First_Picture + 1));
          movie = Drawn_Rect(The_Picture_List.Find(Demo_Show_First_Picture + 3));
          const Presented_Frame& frame = Screen_Get_Presented_Frame();
          width = frame.width, height = frame.height;
          // The title's letters are near white on the evening sky.
          for (int y = std::max(int(name.top), 0); y < std::min(int(name.bottom), height); ++y)
            for (int x = std::max(int(name.left), 0); x < width; ++x) {
              const uint32_t p = frame.pixels[size_t(y) * size_t(width) + size_t(x)];
              if ((p >> 16 & 0xFF) >= 224 && (p >> 8 & 0xFF) >= 224 && (p & 0xFF) >= 224)
                rightmost_letter = std::max(rightmost_letter, x);
            }
          return false;
        },
        {.tag = "demo_show_layout", .data_version = version});
    ASSERT_TRUE(run.made);
    for (const std::string& report : run.reports) ADD_FAILURE() << report;
    ASSERT_GE(shown, 0) << "the easel was talked to, version " << version;
    EXPECT_TRUE(On_Screen(name, width, height)) << "the title's box, version " << version;
    EXPECT_TRUE(On_Screen(movie, width, height)) << "the movie, version " << version;
    EXPECT_FALSE(Overlap(name, movie))
        << "title " << name.left << ".." << name.right << " x " << name.top << ".." << name.bottom
        << ", movie " << movie.left << ".." << movie.right << " x " << movie.top << ".." << movie.bottom
        << ", version " << version;
    // The last letter ends within a few pixels of the box.
    EXPECT_GT(rightmost_letter, name.right - 16) << "version " << version;
    EXPECT_LT(rightmost_letter, name.right) << "version " << version;
  }
}

// The camera's photo shows the room: the message frame of its "Smile!" has
// gone when the photo is taken.
TEST(Demo_Picture_Show, TheCamerasPhotoShowsTheRoomWithoutTheMessageFrame) {
  House_Talk walk{9, 3, 0};  // on the camera
  std::vector<uint32_t> rim; // the frame's top rim while the message is up
  Rect frame_rect;
  int matching = -1, compared = 0, framed_at = -1, photo_at = -1;
  bool photo_is_picture = false;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        if (walk.Step(r) < 0) return true;
        const Presented_Frame& shown = Screen_Get_Presented_Frame();
        if (rim.empty()) {
          const Picture* frame = The_Picture_List.Find(Demo_Message_Frame_Picture);
          if (framed_at < 0 && frame) {
            framed_at = r.frames;
            walk.Stop_Talking();
          }
          // Half a second later the message is up in its frame.
          if (framed_at < 0 || r.frames < framed_at + 30) return r.frames < 3000;
          frame_rect = Drawn_Rect(frame);
          const int y = int(frame_rect.top) + 1;
          for (int x = int(frame_rect.left) + 16; x < int(frame_rect.right) - 16; ++x)
            rim.push_back(shown.pixels[size_t(y) * size_t(shown.width) + size_t(x)]);
          return true;
        }
        // The message closed, the photo is taken and shown in the corner.
        if (photo_at < 0 && std::filesystem::exists("Photo.png")) photo_at = r.frames;
        Input_Script_Set_Key(Key_Return, photo_at < 0 && r.frames % 6 == 0);
        if (photo_at < 0 || r.frames < photo_at + 10) return r.frames < 3000;
        photo_is_picture = The_Picture_List.Find(1) != nullptr; // picture 1, in the corner
        const int photo = Load_Reference_Graph("Photo.png");
        if (photo > 0) {
          matching = 0;
          const int y = int(frame_rect.top) + 1;
          for (size_t i = 0; i < rim.size(); ++i, ++compared)
            if ((Graph_Get_Pixel(photo, int(frame_rect.left) + 16 + int(i), y) & 0xFFFFFF) ==
                (rim[i] & 0xFFFFFF))
              ++matching;
          Graph_Delete(photo);
        }
        return false;
      },
      {"demo_camera"});
  ASSERT_TRUE(run.made);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  ASSERT_FALSE(rim.empty()) << "the camera's message was framed";
  ASSERT_GE(matching, 0) << "the photo was taken and can be read";
  EXPECT_TRUE(photo_is_picture) << "the photo is shown";
  EXPECT_LT(matching, compared / 10) << matching << " of " << compared
                                     << " pixels of the photo show the message frame's rim";
}

TEST(Demo_Picture_Show, TheEaselShowsATitleAMovingBirdAndAMovie) {
  House_Talk walk{Demo_Easel_X, Demo_Easel_Y + 2, 60};
  int phase = 1, phase_frame = 0;
  bool title = false, name = false, movie_played = false, erased = false;
  bool bird_seen = false;
  int bird_first_x = 0, bird_later_x = 0;
  int movie_bottom = -1, frame_top = -1; // while the message is shown
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        // Into the house two tiles below the easel, up until it blocks, then Enter.
        if (walk.Step(r) < 0) return true;
        Picture* bird = The_Picture_List.Find(Demo_Show_First_Picture + 2);
        Picture* movie = The_Picture_List.Find(Demo_Show_First_Picture + 3);
        switch (phase) {
        case 1:
          if (The_Picture_List.Find(Demo_Show_First_Picture) == nullptr) break;
          walk.Stop_Talking();
          phase = 2;
          phase_frame = r.frames;
          break;
        case 2:
          if (bird && !bird_seen) {
            bird_seen = true;
            bird_first_x = bird->Get_Property(0);
          }
          if (r.frames == phase_frame + 30) {
            Picture* t = The_Picture_List.Find(Demo_Show_First_Picture);
            Picture* n = The_Picture_List.Find(Demo_Show_First_Picture + 1);
            title = t && t->file_name == "Picture/title.png" && t->Get_Property(5) > 0;
            name = n && n->is_text;
            bird_later_x = bird ? bird->Get_Property(0) : 0;
            movie_played = movie && movie->is_movie && movie->movie_loop == 1 &&
                           Movie_Graph_Get_State(movie->graph) == 1 && movie->movie_position > 0;
          }
          if (r.frames == phase_frame + 60) {
            // With the message up, the movie plays where it is seen: above the
            // message window's frame, not behind it.
            Picture* frame = The_Picture_List.Find(Demo_Message_Frame_Picture);
            movie_bottom = movie ? movie->Get_Property(1) + movie->Get_Property(3) : -1;
            frame_top = frame ? frame->Get_Property(1) : -1;
          }
          if (r.frames == phase_frame + 80) {
            Input_Script_Set_Key(Key_Return, true); // closes the message
            phase = 3;
            phase_frame = r.frames;
          }
          break;
        case 3:
          Input_Script_Set_Key(Key_Return, false);
          if (r.frames > phase_frame + 60) {
            erased = The_Picture_List.Find(Demo_Show_First_Picture) == nullptr && movie == nullptr;
            return false;
          }
          break;
        }
        return r.frames < 2000;
      },
      {"demo_pictures"});
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_EQ(phase, 3) << "the easel was talked to and its message closed";
  EXPECT_TRUE(title);
  EXPECT_TRUE(name);
  EXPECT_TRUE(bird_seen);
  EXPECT_GT(bird_later_x, bird_first_x) << "the bird flies to the right";
  EXPECT_TRUE(movie_played);
  EXPECT_GT(frame_top, 0) << "the message is framed";
  EXPECT_GT(movie_bottom, 0);
  EXPECT_LE(movie_bottom, frame_top) << "the movie plays behind the message window";
  EXPECT_TRUE(erased);
}

} // namespace
