// Text entry lines: handles, the editing rules, and the composition drawn in
// place while the input method edits it.
#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "platform/font.h"
#include "platform/input.h"
#include "platform/text_input.h"

namespace {

TEST(Text_Input, HandlesFollowTheHandleRules) {
  // A length of 0 is refused with -1, so no handle is handed out for it.
  EXPECT_EQ(Key_Input_Create(0, 1), -1);
  int a = Key_Input_Create(5, 1);
  int b = Key_Input_Create(5, 0);
  ASSERT_GT(a, 0);
  EXPECT_GT(b, a);
  // After this, calls on the dead handle fail softly: the ones that return a number give -1, and
  // the string getter gives an empty string.
  EXPECT_EQ(Key_Input_Delete(a), 0);
  EXPECT_EQ(Key_Input_Delete(a), -1);
  EXPECT_EQ(Key_Input_Get_State(a), -1);
  EXPECT_EQ(Key_Input_Get_String(a), "");
  EXPECT_EQ(Key_Input_Activate(a), -1);
  EXPECT_EQ(Key_Input_Set_String(a, "x"), -1);
  EXPECT_EQ(Key_Input_Draw(0, 0, a, 1), -1);
  int c = Key_Input_Create(5, 0);
  EXPECT_GT(c, b) << "never reused";
  // Line b is still live here, so the -1 below shows that the sweep reached it.
  Key_Input_Delete_All();
  EXPECT_EQ(Key_Input_Get_State(b), -1);
}

TEST(Text_Input, OnlyTheActiveTypingLineTakesInput) {
  int a = Key_Input_Create(10, 1);
  int b = Key_Input_Create(10, 1);
  Text_Input_Script_Text("lost"); // nothing active yet
  ASSERT_EQ(Key_Input_Activate(a), 0);
  Text_Input_Script_Text("to a");
  // Activating b takes the typing away from a without ending a: its state stays 0, while Return
  // moves b to 1 and the text after it is dropped.
  ASSERT_EQ(Key_Input_Activate(b), 0);
  Text_Input_Script_Text("to b");
  Text_Input_Script_Key(Key_Return);
  Text_Input_Script_Text("after the end");
  EXPECT_EQ(Key_Input_Get_String(a), "to a");
  EXPECT_EQ(Key_Input_Get_String(b), "to b");
  EXPECT_EQ(Key_Input_Get_State(a), 0);
  EXPECT_EQ(Key_Input_Get_State(b), 1);
  Key_Input_Delete_All();
}

TEST(Text_Input, LengthCountsCharactersAndControlCharactersAreNotText) {
  int a = Key_Input_Create(3, 0);
  Key_Input_Activate(a);
  // Six characters arrive: the tab and DEL are skipped without using up room, three kana fill the
  // limit of 3, and the fourth is dropped. The cursor then stands at 3, though the text is 9 bytes
  // long.
  Text_Input_Script_Text("\xE3\x81\x82\t\xE3\x81\x84\x7F\xE3\x81\x86\xE3\x81\x88"); // あ tab い DEL う え
  EXPECT_EQ(Key_Input_Get_String(a), "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86");
  EXPECT_EQ(Key_Input_Get_Cursor(a), 3);
  Text_Input_Script_Key(Key_Escape);
  EXPECT_EQ(Key_Input_Get_State(a), 0) << "this line may not be cancelled";
  // Setting a string obeys the same limit as typing, so "abcdef" is cut to "abc"; Home and Delete
  // then take the "a".
  Key_Input_Set_String(a, "abcdef");
  EXPECT_EQ(Key_Input_Get_String(a), "abc");
  Text_Input_Script_Key(Key_Home);
  Text_Input_Script_Key(Key_Delete);
  EXPECT_EQ(Key_Input_Get_String(a), "bc");
  Key_Input_Delete_All();
}

TEST(Text_Input, TheCompositionIsDrawnInPlaceUntilItIsCommitted) {
  Fresh_Drawing(240, 40);
  Font_Set_Default_Name("");
  Font_Set_Default_Size(16);
  Font_Set_Default_Type(0);
  int a = Key_Input_Create(20, 1);
  Key_Input_Activate(a);
  // Text, underline and composition background get different colours, so counting exact matches
  // tells which of them was drawn.
  const int back = 0x0000FF;
  Key_Input_Set_Colors(0xFFFFFF, 0xFFFFFF, back, 0xFFFFFF, 0xFF0000, -1, -1);
  auto count = [](uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 240; ++x)
        if ((Graph_Get_Pixel(Back_Buffer_Screen, x, y) & 0xFFFFFF) == rgb) ++n;
    return n;
  };
  // Clearing to black first keeps pixels of the previous draw out of the counts. A failed ASSERT
  // leaves only this lambda, not the test.
  auto draw = [&] {
    Draw_Box(0, 0, 240, 40, 0, 1);
    ASSERT_EQ(Key_Input_Draw(4, 4, a, 1), 0);
  };
  Text_Input_Script_Text("ab");
  draw();
  EXPECT_EQ(count(back), 0);
  int typed_white = count(0xFFFFFF);
  EXPECT_GT(typed_white, 0) << "the text and the cursor";
  Text_Input_Script_Composition("xy", 2);
  int cursor = 0;
  EXPECT_EQ(Key_Input_Get_Composition(a, &cursor), "xy");
  EXPECT_EQ(cursor, 2);
  draw();
  EXPECT_GT(count(back), 20) << "the composition's background";
  EXPECT_GT(count(0xFF0000), 5) << "its underline";
  // The committed "ab" must not lose its "b" here.
  Text_Input_Script_Key(Key_Back); // the input method's key while it composes
  EXPECT_EQ(Key_Input_Get_String(a), "ab");
  Text_Input_Script_Text("XY");
  EXPECT_EQ(Key_Input_Get_Composition(a), "");
  draw();
  EXPECT_EQ(count(back), 0);
  EXPECT_GT(count(0xFFFFFF), typed_white) << "the committed text";
  EXPECT_EQ(Key_Input_Get_String(a), "abXY");
  Key_Input_Delete_All();
}

} // namespace
