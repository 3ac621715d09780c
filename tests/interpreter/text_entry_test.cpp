// The text entry of the string command, headless: typed text, editing keys,
// an input-method composition and the cancel key, as the run loop finishes
// the entry.
#include "scripted_input.h"

#include "data/game_settings.h"
#include "interpreter/text_entry.h"
#include "shell/runtime_state.h"
#include "support/game_version.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Target = 3000000; // string variable 0
constexpr int32_t After = 2000001;  // set by the command after the entry

struct Text_Entry_Test : Scripted_Input_Test {
  void SetUp() override {
    Scripted_Input_Test::SetUp();
    The_Variable_Store.String_Variables.assign(4, "");
    // A UTF-8 game of a recent version: the length is in characters as asked,
    // and the cancel key cancels only where cancelling is allowed.
    ASSERT_TRUE(Read_Game_Dat_Version(250));
  }
  // Starts a script that sets `After` once the entry has ended, and opens
  // the entry as the string command does.
  void Open(bool cancel_allowed, int max_length = 20, bool start_with_target = false) {
    Start_Main(Script().Set(After, 1).End());
    Text_Entry_Request request;
    request.target = Target;
    request.max_length = max_length;
    request.cancel_allowed = cancel_allowed;
    request.start_with_target = start_with_target;
    request.restore_text = "before";
    ASSERT_TRUE(Text_Entry_Open(Main(), request));
  }
  std::string Entered() { return The_Variable_Store.Get_String(Target); }
};

// What the player does, one step a frame.
struct Entry_Step {
  enum Kind { Type, Compose, Key } kind;
  std::string text;
  int key_or_cursor;
};

struct Entry_Case {
  const char* name;
  bool cancel_allowed;
  std::vector<Entry_Step> steps;
  std::string stored; // the target's text once the entry has ended
  int result;         // Text_Entry_Result: 0 accepted, -1 cancelled
};

TEST_F(Text_Entry_Test, TypingEditingCompositionAndCancelGiveTheStoredText) {
  using S = Entry_Step;
  const Entry_Case cases[] = {
      {"typed and accepted", true, {{S::Type, "Hero", 0}, {S::Key, "", Key_Return}}, "Hero", 0},
      {"backspace removes the last character",
       true,
       {{S::Type, "Heroo", 0}, {S::Key, "", Key_Back}, {S::Key, "", Key_Return}},
       "Hero",
       0},
      {"editing in the middle",
       true,
       {{S::Type, "Hro", 0},
        {S::Key, "", Key_Left},
        {S::Key, "", Key_Left},
        {S::Type, "e", 0},
        {S::Key, "", Key_End},
        {S::Type, "!", 0},
        {S::Key, "", Key_Numpad_Enter}},
       "Hero!",
       0},
      {"a composition is not text until committed",
       true,
       {{S::Type, "A", 0},
        {S::Compose, "\xE3\x81\x8B", 1},             // か
        {S::Key, "", Key_Back},                      // the input method's key: the line keeps "A"
        {S::Compose, "\xE3\x81\x8B\xE3\x81\xAA", 2}, // かな
        {S::Key, "", Key_Return},                    // confirms the composition, not the line
        {S::Type, "\xE4\xBB\xAE\xE5\x90\x8D", 0},    // 仮名 committed
        {S::Key, "", Key_Return}},
       "A\xE4\xBB\xAE\xE5\x90\x8D",
       0},
      {"a backslash is stored in its escape form",
       true,
       {{S::Type, "a\\b", 0}, {S::Key, "", Key_Return}},
       "a\x01\x02\x01"
       "b",
       0},
      {"cancel key restores the starting text",
       true,
       {{S::Type, "xyz", 0}, {S::Key, "", Key_Escape}},
       "before",
       -1},
      {"without cancelling the cancel key is ignored",
       false,
       {{S::Type, "xy", 0}, {S::Key, "", Key_Escape}, {S::Type, "z", 0}, {S::Key, "", Key_Return}},
       "xyz",
       0},
      {"typing stops at the maximum length",
       true,
       {{S::Type, "abcdefghijklmnopqrstuvwxyz", 0}, {S::Key, "", Key_Return}},
       "abcdefghijklmnopqrst",
       0},
  };
  for (const Entry_Case& c : cases) {
    SCOPED_TRACE(c.name);
    The_Variable_Store.Set_String(Target, 0, "");
    The_Variable_Store.Set_Number(After, 0);
    Open(c.cancel_allowed);
    EXPECT_EQ(The_Runtime_State.key_input_flag, 1);
    EXPECT_EQ(The_Screen_State.Text_Entry_Result, 1);
    for (const Entry_Step& s : c.steps) {
      switch (s.kind) {
      case S::Type: Text_Input_Script_Text(s.text); break;
      case S::Compose: Text_Input_Script_Composition(s.text, s.key_or_cursor); break;
      case S::Key: Input_Script_Set_Key(s.key_or_cursor, true); break;
      }
      Frame();
      if (s.kind == S::Key) {
        Input_Script_Set_Key(s.key_or_cursor, false);
        if (Main().Text_Entry_Handle != 0) Frame();
      }
    }
    Frames(2);
    EXPECT_EQ(Main().Text_Entry_Handle, 0) << "the entry has ended";
    EXPECT_EQ(Entered(), c.stored);
    EXPECT_EQ(The_Screen_State.Text_Entry_Result, c.result);
    EXPECT_EQ(The_Runtime_State.key_input_flag, 0);
    EXPECT_EQ(Var(1), 1) << "the script went on";
  }
}

TEST_F(Text_Entry_Test, TheScriptWaitsWhileTheEntryIsOpen) {
  Open(true);
  Text_Input_Script_Text("abc");
  Frames(5);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(Entered(), "");
  EXPECT_NE(Main().Text_Entry_Handle, 0);
  EXPECT_EQ(Key_Input_Get_String(Main().Text_Entry_Handle), "abc");
}

TEST_F(Text_Entry_Test, ASecondEntryCannotOpenWhileOneIsOpen) {
  Open(true);
  Event_Interpreter other;
  Text_Entry_Request request;
  request.target = Target + 1;
  request.max_length = 8;
  EXPECT_FALSE(Text_Entry_Open(other, request));
  EXPECT_EQ(other.Text_Entry_Handle, 0);
  Tap(Key_Return);
  EXPECT_TRUE(Text_Entry_Open(other, request));
  other.Close_Text_Entry(true);
}

TEST_F(Text_Entry_Test, TheEntryStartsWithTheTargetsTextWhenAsked) {
  The_Variable_Store.Set_String(Target, 0,
                                "C:\x01\x02\x01"
                                "x");
  Open(true, 20, true);
  EXPECT_EQ(Key_Input_Get_String(Main().Text_Entry_Handle), "C:\\x");
  Text_Input_Script_Text("y");
  Tap(Key_Return);
  EXPECT_EQ(Entered(), "C:\x01\x02\x01"
                       "xy");
}

TEST_F(Text_Entry_Test, LengthRuleOfTheGame) {
  EXPECT_EQ(Text_Entry_Length(10), 10);
  EXPECT_EQ(Text_Entry_Length(1), 4);
  EXPECT_EQ(Text_Entry_Length(99999), 5000);
}

// Games of older versions: the asked length is in bytes of a code page
// (one and a half times as many) before 230 or without UTF-8, and up to
// 202 the cancel key ends every entry, also one that may not be cancelled.
TEST_F(Text_Entry_Test, OlderGamesLengthAndCancelKey) {
  struct Case {
    int version;
    bool utf8;
    int32_t length;   // the entry's maximum for an asked 11
    bool escape_ends; // the cancel key ends an entry that may not be cancelled
  };
  const Case cases[] = {{202, true, 16, true},
                        {203, true, 16, false},
                        {229, true, 16, false},
                        {230, true, 11, false},
                        {230, false, 16, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + (c.utf8 ? " UTF-8" : " code page"));
    ASSERT_TRUE(Read_Game_Dat_Version(c.version, c.utf8));
    The_Variable_Store.Set_String(Target, 0, "before");
    The_Variable_Store.Set_Number(After, 0);
    // The string command's text entry (source 3) adding to the target (code
    // 1, so that a cancel restores its text); no cancelling allowed.
    Start_Main(Script().Add(122, 0, {Target, 3 | 1 << 8, 11}).Set(After, 1).End());
    Frame();
    ASSERT_NE(Main().Text_Entry_Handle, 0);
    EXPECT_EQ(Main().Text_Entry_Max_Length, c.length);
    Text_Input_Script_Text("ab");
    Tap(Key_Escape);
    if (!c.escape_ends) {
      EXPECT_NE(Main().Text_Entry_Handle, 0) << "the cancel key is ignored";
      Tap(Key_Return);
    }
    Frames(2);
    EXPECT_EQ(Main().Text_Entry_Handle, 0);
    EXPECT_EQ(Entered(), c.escape_ends ? "before" : "ab");
    EXPECT_EQ(The_Screen_State.Text_Entry_Result, c.escape_ends ? -1 : 0);
    EXPECT_EQ(Var(1), 1) << "the script went on";
  }
}

TEST_F(Text_Entry_Test, TheSimulatedEnterKeyAcceptsTheEntry) {
  Open(false);
  Text_Input_Script_Text("ok");
  The_Input_State.sim_enter = 1;
  Run_Frames(1);
  EXPECT_EQ(Entered(), "ok");
  EXPECT_EQ(The_Screen_State.Text_Entry_Result, 0);
}

} // namespace
