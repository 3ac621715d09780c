// The demo's shop in the running game: while the buyer types a name, the
// message window is closed, so a frame and the question stand in its place;
// they go when the name is given, and the thanks count the lanterns left.
#include <gtest/gtest.h>

#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "platform/text_input.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "text/message_window.h"

#include <string>
#include <vector>

namespace {

constexpr int Opening_Frames = 150;

// Shown and not being erased.
bool Shown(int32_t id) {
  Picture* p = The_Picture_List.Find(id);
  return p && p->Get_Property(9) == 1;
}

} // namespace

TEST(Demo_Name_Entry, TheNameIsTypedInAFrameUnderItsQuestion) {
  int phase = 0, phase_frame = 0;
  bool frame_while_typing = false, question_while_typing = false, gone_after = false;
  int bought = 0;
  std::vector<std::string> thanks; // the shopkeeper's thanks after each sale
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        if (r.frames < Opening_Frames) {
          Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
          return true;
        }
        Runtime_State& rs = The_Runtime_State;
        const Event_Interpreter& main = The_Screen_State.main_interpreter;
        switch (phase) {
        case 0:
          // Into the house, two tiles below the shopkeeper.
          Input_Script_Clear_Keys();
          rs.target_map = 1;
          rs.target_x = 2 * 8;
          rs.target_y = 2 * 4;
          rs.map_change_request = 1;
          phase = 1;
          break;
        case 1:
          // A step up to him, then Enter through his message until the name is asked.
          if (The_Current_Map.map_id != 1) break;
          if (phase_frame == 0) phase_frame = r.frames;
          if (bought == 0) Input_Script_Set_Key(Key_Up, r.frames < phase_frame + 3);
          if (r.frames < phase_frame + 40) break;
          if (main.Text_Entry_Handle != 0) {
            Input_Script_Set_Key(Key_Return, false);
            phase = 2;
            phase_frame = r.frames;
            break;
          }
          Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
          break;
        case 2:
          if (r.frames == phase_frame + 10) {
            frame_while_typing = Shown(Demo_Name_Entry_Frame_Picture);
            question_while_typing = Shown(Demo_Name_Entry_Question_Picture);
            Text_Input_Script_Text(bought == 0 ? "Ann" : "Bo");
          }
          if (r.frames == phase_frame + 20) Input_Script_Set_Key(Key_Return, true);
          if (r.frames == phase_frame + 22) Input_Script_Set_Key(Key_Return, false);
          if (r.frames == phase_frame + 40) {
            gone_after = !Shown(Demo_Name_Entry_Frame_Picture) && !Shown(Demo_Name_Entry_Question_Picture);
            phase = 3;
            phase_frame = r.frames;
          }
          break;
        case 3:
          // The thanks, with the lanterns left; then Enter until the talk ends.
          if (Window_Links.message && Window_Links.message->open && thanks.size() < size_t(bought + 1))
            thanks.push_back(Window_Links.message->text_box.source);
          Input_Script_Set_Key(Key_Return, r.frames % 6 == 0 && main.Is_Running());
          if (r.frames > phase_frame + 20 && !main.Is_Running()) {
            if (++bought == 2) return false;
            phase = 1; // and once more, to the last lantern but one
            phase_frame = r.frames - 40;
          }
          break;
        }
        return r.frames < 2000;
      },
      {"demo_name_entry"});
  ASSERT_TRUE(run.made);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  ASSERT_GE(phase, 2) << "the shopkeeper asked for a name";
  EXPECT_TRUE(frame_while_typing) << "the name entry has a frame";
  EXPECT_TRUE(question_while_typing) << "the name entry shows its question";
  EXPECT_TRUE(gone_after) << "the frame and the question go with the entry";
  // Three lanterns in stock: two left after the first sale, one after the second.
  ASSERT_EQ(thanks.size(), 2u);
  EXPECT_NE(thanks[0].find("2 lanterns left"), std::string::npos) << thanks[0];
  EXPECT_NE(thanks[1].find("1 lantern left"), std::string::npos) << thanks[1];
  EXPECT_EQ(thanks[1].find("lanterns"), std::string::npos) << thanks[1];
}
