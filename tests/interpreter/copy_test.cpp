/*
 * Checks that an interpreter can be copied, moved, assigned and destroyed without leaving pointers
 * to the old object. A running interpreter is tied to its own address: Commands and
 * Current_Command point into its Own_Commands, and a child's Parent points at the interpreter
 * holding it. The tests build such a chain, transfer it, then compare addresses or run the result.
 */
#include <memory>

#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "variables/variable_store.h"

namespace {

using Interpreter_Copy_Test = Interpreter_Test;

// A main interpreter on its own copy of a script, with a child that waits.
std::unique_ptr<Event_Interpreter> Running_Chain(const std::vector<Event_Command>*& callee_list) {
  // Static because callee_list hands out a pointer into it, which is used after this function
  // returns.
  static Script callee = Script().Wait(1).Set(2000001, 11).End();
  callee_list = &callee.commands;
  auto e = std::make_unique<Event_Interpreter>();
  e->Setup(1);
  e->Own_Commands = Script().Wait(0).Set(2000002, 6).End().commands;
  e->Start(&e->Own_Commands, -1, -1);
  Event_Interpreter* child = e->Start_Child(callee_list, 3, -1, false);
  // A second level makes sure that links are repaired below the direct children too.
  child->Start_Child(callee_list, 4, -1, false);
  // Standing on the second command shows whether a copy keeps its position instead of starting
  // over.
  e->Current_Command = &e->Own_Commands[1];
  return e;
}

} // namespace

TEST_F(Interpreter_Copy_Test, ACopiedCallChainRunsAfterTheOriginalIsGone) {
  const std::vector<Event_Command>* callee = nullptr;
  std::unique_ptr<Event_Interpreter> original = Running_Chain(callee);
  Event_Interpreter copy(*original);
  original.reset();
  ASSERT_EQ(copy.Child.size(), 1u);
  EXPECT_EQ(copy.Child[0].Parent, &copy);
  ASSERT_EQ(copy.Child[0].Child.size(), 1u);
  EXPECT_EQ(copy.Child[0].Child[0].Parent, &copy.Child[0]);
  EXPECT_EQ(copy.Commands, &copy.Own_Commands);
  EXPECT_EQ(copy.Current_Command, &copy.Own_Commands[1]);
  // Ten frames leave room for the waits of both nested callees; 2000001 is variable 1, so each
  // sets it to 11.
  for (int frame = 0; frame < 10; ++frame) {
    The_Current_Map.Update();
    copy.Run();
  }
  EXPECT_TRUE(copy.Child.empty());
  EXPECT_EQ(Var(1), 11);
  EXPECT_EQ(Var(2), 6);
}

TEST_F(Interpreter_Copy_Test, MovesAndAssignmentsKeepTheLinks) {
  const std::vector<Event_Command>* callee = nullptr;
  std::unique_ptr<Event_Interpreter> original = Running_Chain(callee);
  std::vector<Event_Interpreter> list;
  list.push_back(*original);
  for (int i = 0; i < 8; ++i) list.emplace_back(); // reallocations move the first one
  EXPECT_EQ(list[0].Child[0].Parent, &list[0]);
  EXPECT_EQ(list[0].Commands, &list[0].Own_Commands);
  Event_Interpreter assigned;
  assigned = std::move(list[0]);
  EXPECT_EQ(assigned.Child[0].Parent, &assigned);
  EXPECT_EQ(assigned.Commands, &assigned.Own_Commands);
  // The source must stop, or one script would go on in two interpreters.
  EXPECT_FALSE(list[0].Is_Running());
  Event_Interpreter again;
  again = assigned;
  EXPECT_EQ(again.Child[0].Parent, &again);
  EXPECT_EQ(again.Child[0].Child[0].Parent, &again.Child[0]);
}

TEST_F(Interpreter_Copy_Test, ADestroyedInterpreterLeavesNoLinkBehind) {
  auto e = std::make_unique<Event_Interpreter>();
  // These links are raw pointers in shared state, so destroying the interpreter has to clear them.
  The_Runtime_State.Link_Message_Window(1, e.get());
  The_Runtime_State.Link_Choice_Window(3, e.get());
  The_Runtime_State.dispatched_interpreter = e.get();
  e.reset();
  EXPECT_EQ(The_Runtime_State.message_link, nullptr);
  EXPECT_EQ(The_Runtime_State.choice_link, nullptr);
  EXPECT_EQ(The_Runtime_State.dispatched_interpreter, nullptr);
  The_Runtime_State.Reset_Message_Link_Flag(); // harmless now
  The_Runtime_State.Set_Choice_Value(2);
}

TEST_F(Interpreter_Copy_Test, AScreenStateSnapshotRunsItsOwnMainInterpreter) {
  Start_Main(Script().Wait(1).Set(2000000, 8).End());
  // One frame leaves the script unfinished, with its Set still ahead for the snapshot.
  Run_Frames(1);
  Screen_State snapshot = The_Screen_State;
  The_Screen_State = Screen_State(); // the live one is reset
  EXPECT_EQ(snapshot.main_interpreter.Commands, &snapshot.main_interpreter.Own_Commands);
  The_Current_Map.Update();
  snapshot.main_interpreter.Run();
  EXPECT_EQ(Var(0), 8);
}
