/*
 * Checks how keys and pad buttons are assigned to the three configurable slots, how they are
 * named, and how a pressed one is found. A keyboard code is 100 plus the key table index and a pad
 * code is 300 plus the button number, but a pad slot stores a bit mask, so pad values are
 * converted on the way in and out. The assignment tests work on a Screen_State of their own. The
 * scan tests script the devices, call Frame() to take the input in, and then ask, passing the same
 * variable from call to call as the memory of a wait.
 */
#include <unistd.h>

#include <fstream>

#include "catalog/message_catalog.h"
#include "input_fixture.h"
#include "platform/files.h"
#include "shell/key_config.h"
#include "shell/run_settings.h"

namespace {
using Input_Key_Config_Test = Input_Fixture;

// The contents of the three slots, either key codes or pad masks, so that one table serves both
// devices.
struct Slots {
  int a, b, c;
};
Slots Keyboard_Slots(const Screen_State& s) { return {s.key_codes[0], s.key_codes[1], s.key_codes[2]}; }
Slots Pad_Slots(const Screen_State& s) { return {s.pad_masks[0], s.pad_masks[1], s.pad_masks[2]}; }
} // namespace

// A code already held by another slot is swapped: that slot receives what the target slot held
// before. A code or slot out of range changes nothing.
TEST(Input_Key_Config, SwapRule) {
  struct Case {
    bool keyboard;
    Slots before;
    int code, slot;
    Slots after;
  } cases[] = {
      {true, {144, 145, 146}, 145, 0, {145, 144, 146}}, // decision takes X: cancel gets Z
      {true, {144, 145, 146}, 144, 2, {146, 145, 144}},
      {true, {144, 145, 146}, 146, 1, {144, 146, 145}},
      {true, {144, 145, 146}, 130, 1, {144, 130, 146}}, // a free key swaps nothing
      {true, {144, 145, 146}, 144, 0, {144, 145, 146}},
      {true, {144, 144, 146}, 146, 0, {146, 144, 144}},
      {true, {144, 145, 146}, 99, 0, {144, 145, 146}}, // out of range
      {true, {144, 145, 146}, 356, 1, {144, 145, 146}},
      {true, {144, 145, 146}, 0, 2, {144, 145, 146}},
      {true, {144, 145, 146}, 100, 2, {144, 145, 100}},
      {true, {144, 145, 146}, 355, 0, {355, 145, 146}},
      {true, {144, 145, 146}, 150, 3, {144, 145, 146}}, // no such slot
      {false, {0x10, 0x20, 0x40}, 301, 2, {0x40, 0x20, 0x10}},
      {false, {0x10, 0x20, 0x40}, 302, 0, {0x20, 0x10, 0x40}},
      {false, {0x10, 0x20, 0x40}, 315, 1, {0x10, 0x40000, 0x40}},
      {false, {0x10, 0x20, 0x40}, 316, 0, {0x80000, 0x20, 0x40}},
      {false, {0x10, 0x20, 0x40}, 317, 0, {0x100000, 0x20, 0x40}},
      {false, {0x10, 0x20, 0x40}, 318, 0, {0x400, 0x20, 0x40}},
      {false, {0x10, 0x20, 0x40}, 319, 0, {0x2000, 0x20, 0x40}},
      {false, {0x10, 0x20, 0x40}, 320, 0, {0x400000, 0x20, 0x40}},
      {false, {0x10, 0x20, 0x40}, 300, 0, {0x10, 0x20, 0x40}},
      {false, {0x10, 0x20, 0x40}, 321, 0, {0x10, 0x20, 0x40}},
      {false, {0x10, 0x20, 0x40}, 144, 0, {0x10, 0x20, 0x40}},
  };
  // The table pins the accepted ranges, 100 to 355 for keys and 301 to 320 for the pad. With 144
  // held twice, putting 146 into slot 0 gives 146, 144, 144: only the slot that held 146 takes the
  // old value. Pad codes 301 to 317 follow the bits upward from 0x10, as 315 gives 0x40000, but
  // 318, 319 and 320 give 0x400, 0x2000 and 0x400000.
  for (const auto& c : cases) {
    Screen_State s;
    int32_t* slots = c.keyboard ? s.key_codes : s.pad_masks;
    slots[0] = c.before.a, slots[1] = c.before.b, slots[2] = c.before.c;
    Set_Key_Config(c.code, c.slot, c.keyboard, &s);
    Slots got = c.keyboard ? Keyboard_Slots(s) : Pad_Slots(s);
    EXPECT_EQ(got.a, c.after.a) << c.code << " into " << c.slot;
    EXPECT_EQ(got.b, c.after.b) << c.code << " into " << c.slot;
    EXPECT_EQ(got.c, c.after.c) << c.code << " into " << c.slot;
  }
}

TEST(Input_Key_Config, OutOfRangeIsReportedInTestPlayOnly) {
  char tmpl[] = "/tmp/key_config_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string before = Folder_Get_Current();
  // The log is opened by a relative name, so a temporary current folder keeps it apart from other
  // files.
  ASSERT_TRUE(Folder_Set_Current(tmpl));
  int saved_language = Message_Language;
  // Selects the Japanese messages searched for below.
  Message_Language = 0;
  Screen_State s;
  The_Run_Settings.test_play = 0;
  Set_Key_Config(99, 0, true, &s);
  EXPECT_FALSE(Path_Exists("Game_ErrorLog.txt"));
  The_Run_Settings.test_play = 1;
  // One code just past the keyboard range and one past the pad range, as each device has its own
  // message.
  Set_Key_Config(356, 0, true, &s);
  Set_Key_Config(400, 0, false, &s);
  The_Run_Settings.test_play = 0;
  std::ifstream log("Game_ErrorLog.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("キー設定(キーボード)で範囲外"), std::string::npos) << text;
  EXPECT_NE(text.find("キー設定(パッド)で範囲外"), std::string::npos) << text;
  EXPECT_EQ(s.key_codes[0], 144);
  Message_Language = saved_language;
  // Deleted before the folder changes back, since the name is relative to the temporary folder.
  Path_Delete_File("Game_ErrorLog.txt");
  Folder_Set_Current(before);
  Path_Remove_Folder(tmpl);
}

// Reading back gives the code and not the stored mask, so the default 0x20 in pad slot 1 is 302. A
// slot that does not exist, or a mask with no code, gives 0.
TEST(Input_Key_Config, ReadBackCodesAndNames) {
  Screen_State s;
  EXPECT_EQ(Get_Key_Config(0, true, &s), 144);
  EXPECT_EQ(Get_Key_Config(2, true, &s), 146);
  EXPECT_EQ(Get_Key_Config(1, false, &s), 302);
  EXPECT_EQ(Get_Key_Config(3, true, &s), 0);
  EXPECT_EQ(Get_Key_Config(-1, false, &s), 0);
  Set_Key_Config(316, 0, false, &s);
  EXPECT_EQ(Get_Key_Config(0, false, &s), 0) << "button 16 has no code to read back";
  s.pad_masks[1] = 0x30; // two bits: no single button
  EXPECT_EQ(Get_Key_Config(1, false, &s), 0);

  // Get_Key_Config_Name takes no state argument and reads the global one, so that is saved here
  // and put back at the end.
  Screen_State saved = The_Screen_State;
  int saved_language = Message_Language;
  Message_Language = 0;
  The_Screen_State.key_codes[0] = 144;
  The_Screen_State.key_codes[1] = 9999; // damaged
  The_Screen_State.pad_masks[0] = 0x40;
  The_Screen_State.pad_masks[1] = 0x80000;
  EXPECT_EQ(Get_Key_Config_Name(0, true), "Z");
  EXPECT_EQ(Get_Key_Config_Name(1, true), "???");
  EXPECT_EQ(Get_Key_Config_Name(0, false), "ボタン3");
  EXPECT_EQ(Get_Key_Config_Name(1, false), "");
  EXPECT_EQ(Get_Key_Config_Name(5, false), "");
  Message_Language = saved_language;
  The_Screen_State = saved;
}

TEST(Input_Key_Config, KeyNames) {
  int saved_language = Message_Language;
  Message_Language = 0;
  struct Case {
    int index;
    const char* name;
  } cases[] = {
      {0x01, "ESC"},   {0x02, "1"},     {0x0A, "9"},      {0x0B, "0"},     {0x0E, "BS"},  {0x10, "Q"},
      {0x19, "P"},     {0x1C, "Enter"}, {0x1D, "左Ctrl"}, {0x1E, "A"},     {0x26, "L"},   {0x29, "???"},
      {0x2B, "\\"},    {0x2C, "Z"},     {0x32, "M"},      {0x39, "SPACE"}, {0x3B, "F1"},  {0x44, "F10"},
      {0x4D, "Num 6"}, {0x57, "F11"},   {0x58, "F12"},    {0x7D, "\\"},    {0x90, "^"},   {0x9C, "Num Enter"},
      {0xC8, "↑"},     {0xCB, "←"},     {0xD3, "DEL"},    {0xFF, "???"},   {0x00, "???"}, {-1, "???"},
      {256, "???"},
  };
  for (const auto& c : cases) EXPECT_EQ(Key_Code_Name(c.index), c.name) << c.index;
  // The bound counts bytes, not characters; a Japanese character takes three of them in UTF-8.
  for (int i = 0; i < 256; ++i) EXPECT_LE(Key_Code_Name(i).size(), 31u) << i;
  Message_Language = saved_language;
}

TEST_F(Input_Key_Config_Test, AnyKeyScan) {
  int last = 0;
  // Enter and A held: A, never Enter.
  Key(Key_Return, true);
  Key(Key_A, true);
  Frame();
  // With both flags false a held key answers at once, and -1 asks for any key. A is index 30,
  // hence 130; Enter would have been 128.
  EXPECT_EQ(Is_Key_Code_Pressed(false, false, last, -1), 130);
  // Only keys above 0x92 (the up arrow): nothing.
  Release_All();
  Key(Key_Up, true);
  Frame();
  EXPECT_EQ(Is_Key_Code_Pressed(false, false, last, -1), 0);
  // A specific key answers for any key table index.
  EXPECT_EQ(Is_Key_Code_Pressed(false, false, last, 100 + Key_Up), 100 + Key_Up);
  EXPECT_EQ(Is_Key_Code_Pressed(false, false, last, 100 + Key_Down), 0);
  // Each of these is held alone, so a 0 can only mean that the scan passes over it.
  for (int skipped : {0x0E, 0x1C, 0x2A, 0x36, 0x39, 0x3A, 0x70}) {
    Release_All();
    Key(skipped, true);
    Frame();
    EXPECT_EQ(Is_Key_Code_Pressed(false, false, last, -1), 0) << skipped;
  }
}

// The first flag is set on the call that begins a wait and the second on the calls after it. Keys
// already held when the wait begins must not be taken as the answer.
TEST_F(Input_Key_Config_Test, WaitingReportsOnlyKeysThatGoDownLater) {
  int last = 0;
  Key(Key_S, true); // held when the wait begins
  Frame();
  // The second update makes S a key held since before, not one that has just gone down.
  Frame();
  EXPECT_EQ(Is_Key_Code_Pressed(true, false, last, -1), 0) << "held since the previous update";
  Frame();
  EXPECT_EQ(Is_Key_Code_Pressed(false, true, last, -1), 0);
  Key(Key_D, true);
  Frame();
  // S is still held too, but only D is new since the previous update.
  EXPECT_EQ(Is_Key_Code_Pressed(false, true, last, -1), 100 + Key_D);
  Frame();
  EXPECT_EQ(Is_Key_Code_Pressed(false, true, last, -1), 0) << "D is now held since before";

  // A key that went down on the frame the wait began is remembered.
  Release_All();
  Frame();
  Key(Key_F, true);
  Frame();
  EXPECT_EQ(Is_Key_Code_Pressed(true, false, last, -1), 100 + Key_F);
  // The keyboard scan remembers the table index, without the 100; the pad scan below remembers the
  // full code.
  EXPECT_EQ(last, Key_F);
}

TEST_F(Input_Key_Config_Test, PadCodes) {
  int last = 0;
  Pad(0, 0, -1, {Pad_X, Pad_Left_Shoulder}); // buttons 3 and 5
  Frame();
  // With buttons 3 and 5 both down, the lower number is the answer.
  EXPECT_EQ(Is_Pad_Code_Pressed(false, false, last, -1), 303);
  EXPECT_EQ(Is_Pad_Code_Pressed(false, false, last, 305), 305);
  EXPECT_EQ(Is_Pad_Code_Pressed(false, false, last, 301), 0);
  for (int code : {300, 316, 320}) {
    // Starts from a value other than 0 to show that asking for a code the scan does not cover also
    // clears the memory.
    last = 7;
    EXPECT_EQ(Is_Pad_Code_Pressed(false, true, last, code), 0);
    EXPECT_EQ(last, 0);
  }
  // Waiting: the remembered button does not answer while it stays held.
  EXPECT_EQ(Is_Pad_Code_Pressed(true, false, last, -1), 303);
  EXPECT_EQ(last, 303);
  // Button 5 is held as well, yet it is not reported while the remembered button 3 stays down.
  EXPECT_EQ(Is_Pad_Code_Pressed(false, true, last, -1), 0);
  // Asking for one code answers even during a wait, and it clears the remembered button.
  EXPECT_EQ(Is_Pad_Code_Pressed(false, true, last, 305), 305);
  EXPECT_EQ(last, 0);
  Pad(0, 0, -1);
  Frame();
  EXPECT_EQ(Is_Pad_Code_Pressed(false, true, last, -1), 0);
}
