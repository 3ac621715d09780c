// The abort command in a running game: a parallel event abandons the main
// script while its message window waits for the closing key.
#include <gtest/gtest.h>

#include "pictures/screen_state.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "text/message_window.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t After_Message_Variable = 2000000; // the main script sets it after its message
constexpr int32_t Aborted_Variable = 2000001;       // the parallel event sets it as it aborts

// The minimal game with normal variables (system-database type 14) and a
// start map with two events: an automatic one, while nothing was aborted,
// shows a message and then sets a variable; a parallel one waits a second,
// marks the abort and runs the abort command.
void Write_Game_With_An_Abort(Game_Folder_Test& test) {
  test.Write_Minimal_Game();
  Database system = Plain_System_Database();
  ASSERT_TRUE(Write_Database_Pair(test.folder, "BasicData/SysDataBase", system));

  Map_Data map;
  map.Init_Layers();
  Event_Page message;
  message.conditions.trigger = 1; // automatic while nothing was aborted
  message.conditions.ops[0] = 0x21;
  message.conditions.left[0] = Aborted_Variable;
  message.conditions.right[0] = 0;
  message.commands = {Make_Event_Command(101, {}, {"Press a key"}),
                      Make_Event_Command(121, {After_Message_Variable, 7, 0, 0}), Make_Event_Command(0)};
  Event_Page aborter;
  aborter.conditions.trigger = 2; // parallel
  aborter.commands = {Make_Event_Command(180, {60}), Make_Event_Command(121, {Aborted_Variable, 1, 0, 0}),
                      Make_Event_Command(1002), Make_Event_Command(0)};
  int id = 1;
  for (const Event_Page& page : {message, aborter}) {
    Map_Event_Data e;
    e.head.id = id;
    e.head.x = 2 + 2 * id, e.head.y = 4;
    e.pages = {page};
    e.head.page_count = 1;
    map.events.push_back(e);
    id++;
  }
  map.info.event_count = int32_t(map.events.size());
  ASSERT_TRUE(Write_Map_File(test.folder + "Data/MapData/Start.mps", map));
}

struct Abort_Run {
  static int frames, request_frame, after_message;
  static bool waited_before, last_waited, open_after, waiting_after, running_after;
};
int Abort_Run::frames = 0, Abort_Run::request_frame = 0, Abort_Run::after_message = 0;
bool Abort_Run::waited_before = false, Abort_Run::last_waited = false, Abort_Run::open_after = true,
     Abort_Run::waiting_after = true, Abort_Run::running_after = true;

bool Message_Waits() {
  return (The_Runtime_State.window_key_byte & Message_Key_Bit) != 0 && Window_Links.message &&
         Window_Links.message->open;
}

} // namespace

TEST_F(Game_Folder_Test, AbortWhileTheMessageWindowWaitsClosesItAndAbandonsTheScript) {
  Write_Game_With_An_Abort(*this);
  if (HasFatalFailure()) return;
  Abort_Run::frames = Abort_Run::request_frame = Abort_Run::after_message = 0;
  Abort_Run::waited_before = Abort_Run::last_waited = false;
  Abort_Run::open_after = Abort_Run::waiting_after = Abort_Run::running_after = true;
  // The parallel event asks in the frame's map update; the main interpreter
  // abandons its script in the same frame.
  Frame_Loop_Test_Hook = [] {
    const int frame = ++Abort_Run::frames;
    if (Abort_Run::request_frame == 0 && The_Variable_Store.Get_Number(Aborted_Variable) == 1) {
      Abort_Run::request_frame = frame;
      Abort_Run::waited_before = Abort_Run::last_waited;
    }
    Abort_Run::last_waited = Message_Waits();
    if (Abort_Run::request_frame != 0 && frame == Abort_Run::request_frame + 2) {
      Abort_Run::open_after = Window_Links.message && Window_Links.message->open;
      Abort_Run::waiting_after = (The_Runtime_State.window_key_byte & Message_Key_Bit) != 0;
      Abort_Run::running_after = The_Screen_State.main_interpreter.Is_Running();
    }
    if (frame == 150) {
      Abort_Run::after_message = The_Variable_Store.Get_Number(After_Message_Variable);
      Window_Test_Request_Close();
    }
  };
  EXPECT_EQ(Run_Game(), 0);
  ASSERT_NE(Abort_Run::request_frame, 0) << "the parallel event asked for the abort";
  EXPECT_TRUE(Abort_Run::waited_before) << "the message window waited for its key";
  EXPECT_FALSE(Abort_Run::open_after);
  EXPECT_FALSE(Abort_Run::waiting_after) << "the window no longer takes the closing key";
  EXPECT_FALSE(Abort_Run::running_after);
  EXPECT_EQ(Abort_Request, 0);
  EXPECT_EQ(Abort_Run::after_message, 0) << "the script was abandoned";
  EXPECT_EQ(Abort_Run::frames, 150) << "the game went on";
}
