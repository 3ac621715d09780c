// The demo's easel: talked to in the house, it shows the title picture with
// its name, a bird that flies across and a looping movie, and erases them
// when its message is closed.
#include <gtest/gtest.h>

#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "platform/input.h"
#include "platform/movie.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/demo_game.h"
#include "support/demo_run.h"

namespace {

constexpr int Opening_Frames = 150;

TEST(Demo_Picture_Show, TheEaselShowsATitleAMovingBirdAndAMovie) {
  int phase = 0, phase_frame = 0;
  bool title = false, name = false, movie_played = false, erased = false;
  bool bird_seen = false;
  int bird_first_x = 0, bird_later_x = 0;
  int movie_bottom = -1, frame_top = -1; // while the message is shown
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        if (r.frames < Opening_Frames) {
          Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
          return true;
        }
        Runtime_State& rs = The_Runtime_State;
        Picture* bird = The_Picture_List.Find(Demo_Show_First_Picture + 2);
        Picture* movie = The_Picture_List.Find(Demo_Show_First_Picture + 3);
        switch (phase) {
        case 0:
          // Into the house, two tiles below the easel.
          Input_Script_Clear_Keys();
          rs.target_map = 1;
          rs.target_x = 2 * Demo_Easel_X;
          rs.target_y = 2 * (Demo_Easel_Y + 2);
          rs.map_change_request = 1;
          phase = 1;
          break;
        case 1:
          // In the house two tiles below the easel: up until it blocks, then Enter.
          if (The_Current_Map.map_id != 1) break;
          if (phase_frame == 0) phase_frame = r.frames;
          Input_Script_Set_Key(Key_Up, r.frames < phase_frame + 60);
          if (r.frames < phase_frame + 70) break;
          Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
          if (The_Picture_List.Find(Demo_Show_First_Picture) == nullptr) break;
          phase = 2;
          phase_frame = r.frames;
          break;
        case 2:
          Input_Script_Set_Key(Key_Return, false);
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
