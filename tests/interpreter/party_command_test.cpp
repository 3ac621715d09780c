// The party command's member graphics and party switches, the screen shake
// and the scroll of the map view with its limits, lock and wait.
#include "interpreter_harness.h"

#include <climits>

#include "catalog/message_catalog.h"
#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"

namespace {

// These are operands as a command carries them: 2000001 names normal variable 1, whose value a
// test reads back as Var(1).
constexpr int32_t Var1 = 2000001, Var2 = 2000002;
constexpr int32_t Str1 = 3000001; // a string variable

// The table tests call SetUp and TearDown themselves for each row, inside the pair the test
// framework already runs, so both must stand being run twice in a row.
struct Party_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    The_Game_Settings.byte_settings[Byte_Chip_Size] = 16;
    The_Variable_Store.String_Variables.assign(10, std::string());
    // 20 by 15 tiles of 16 pixels are 320 by 240 pixels, exactly the screen set below, so on this
    // map a view held to the limits has no room to move.
    Use_Blank_Map(1, 20, 15);
    Screen_Metrics& sm = The_Screen_Metrics;
    sm.width = 320, sm.height = 240, sm.scale = 1;
  }
  void TearDown() override {
    Interpreter_Test::TearDown();
    // The settings are global and outlive the fixture, so the chip size is undone here.
    The_Game_Settings = Game_Settings();
  }
  // The command alone, without a map update, so that only its changes show.
  void Run(const Script& script) {
    Start_Main(script);
    Main().Run();
  }
  static Game_Character& Member(int m) {
    // Member 1 is the player and members 2 to 6 are followers 0 to 4. Nothing checks m, so it must
    // stay within 1 to 6.
    return m == 1 ? static_cast<Game_Character&>(The_Game_Player) : The_Game_Player.followers[size_t(m - 2)];
  }
  static void Give(std::vector<std::string> names) {
    // All six members are written: those past the end of the list are emptied, so Give({}) clears
    // the whole party.
    for (size_t i = 0; i < 6; ++i) Member(int(i) + 1).Set_Graphic_File(i < names.size() ? names[i] : "");
  }
  static std::vector<std::string> Graphics() {
    std::vector<std::string> out;
    for (int m = 1; m <= 6; ++m) out.push_back(Member(m).graphic_file);
    return out;
  }
  // Code 270 with operation word and operands.
  static Script Party(int32_t word, int32_t member = 0, int32_t name_operand = 0, std::string name = "") {
    // The low four bits of the word are the operation: 0 clears, 1 inserts, 2 sets, 3 removes by
    // name. Operation 4 acts on the whole party, with its switch in the next four bits, so 4 | 7
    // << 4 is switch 7. Bit 0x100 takes the file name from the variable in the third operand
    // instead of the string.
    return Script().Add(270, 0, {word, member, name_operand}, {std::move(name)});
  }
};

TEST_F(Party_Test, MemberGraphicOperations) {
  struct Case {
    const char* name;
    Script script;
    std::vector<std::string> expected;
  };
  // The gaps at 3 and 6 and the doubled B.png make shifts and removals visible. An insert at 2
  // pushes B.png to 3, the gap to 4, D.png to 5 and the second B.png to 6, and the last entry
  // drops out.
  const std::vector<std::string> start = {"A.png", "B.png", "", "D.png", "B.png", ""};
  const Case cases[] = {
      {"clear member 2", Party(0, 2), {"A.png", "", "", "D.png", "B.png", ""}},
      {"insert at member 2", Party(1, 2, 0, "N.png"), {"A.png", "N.png", "B.png", "", "D.png", "B.png"}},
      {"insert at member 6", Party(1, 6, 0, "N.png"), {"A.png", "B.png", "", "D.png", "B.png", "N.png"}},
      {"set member 3", Party(2, 3, 0, "N.png"), {"A.png", "B.png", "N.png", "D.png", "B.png", ""}},
      {"remove by name", Party(3, 0, 0, "B.png"), {"A.png", "", "", "D.png", "", ""}},
      {"doubled backslashes become one",
       Party(2, 1, 0, "Chara\\\\N.png"),
       {"Chara\\N.png", "B.png", "", "D.png", "B.png", ""}},
      {"close gaps", Party(4 | 0 << 4), {"A.png", "B.png", "D.png", "B.png", "", ""}},
      {"clear all", Party(4 | 1 << 4), {"", "", "", "", "", ""}},
      {"member 0 is refused", Party(2, 0, 0, "N.png"), start},
      {"member 7 is refused", Party(2, 7, 0, "N.png"), start},
      {"a name outside the game folder is refused", Party(2, 3, 0, "../../secret.png"), start},
      {"a name climbing further up is refused", Party(1, 3, 0, "Chara/../../../../etc/passwd"), start},
      {"a name may climb out of the data folder", Party(2, 3, 0, "../Shots/N.png"),
       {"A.png", "B.png", "../Shots/N.png", "D.png", "B.png", ""}},
      {"unknown operation", Party(5, 2, 0, "N.png"), start},
  };
  for (const Case& c : cases) {
    // Each row starts from a fresh state, so nothing a refused row leaves behind reaches the next
    // one.
    SetUp();
    Give(start);
    Run(c.script);
    EXPECT_EQ(Graphics(), c.expected) << c.name;
    TearDown();
  }
}

TEST_F(Party_Test, MemberNumberErrorsReportBothTexts) {
  for (int32_t m : {0, 7, -3, INT_MAX}) {
    SetUp();
    // The number goes through a variable, so the range check is tested on the resolved value and
    // not on the operand 2000001.
    The_Variable_Store.Set_Number(Var1, m);
    Run(Party(2, Var1, 0, "N.png"));
    // This stops the test when there is no report, since the checks below read the first one.
    ASSERT_EQ(errors.reports.size(), 1u) << m;
    // 0 and -3 fall below the first member, 7 and INT_MAX above the sixth. The first line of the
    // report names the side that was passed, the second the bound that holds.
    const bool low = m < 1;
    EXPECT_EQ(errors.reports[0].line1,
              Message_Text(low ? u"キャラ操作エラー：「0」人目以下の値が指定されました"
                               : u"キャラ操作エラー：「7」人目以上の値が指定されました"))
        << m;
    EXPECT_EQ(errors.reports[0].line2, Message_Text(low ? u"この指定は「1」人目以上でなければなりません"
                                                        : u"この指定は「6」人目以下でなければなりません"))
        << m;
    TearDown();
  }
}

TEST_F(Party_Test, CloseGapsMovesMembersTwoAndFiveUp) {
  Give({"", "B.png", "", "", "E.png", ""});
  Run(Party(4 | 0 << 4));
  EXPECT_EQ(Graphics(), (std::vector<std::string>{"B.png", "E.png", "", "", "", ""}));
  // With no graphics at all there is nothing to move up, and the command must still end and leave
  // six empty names.
  Give({});
  Run(Party(4 | 0 << 4));
  EXPECT_EQ(Graphics(), std::vector<std::string>(6));
}

TEST_F(Party_Test, FileNameFromAStringVariableDirectlyOrThroughANumber) {
  The_Variable_Store.Set_String(Str1, 0, "CharaChip/From_Var.png");
  // The operand is the string variable's own number, so its text is the file name at once.
  Run(Party(2 | 0x100, 2, Str1));
  EXPECT_EQ(Member(2).graphic_file, "CharaChip/From_Var.png");
  The_Variable_Store.Set_Number(Var1, Str1); // a number variable that names the string variable
  The_Variable_Store.Set_String(Str1, 0, "CharaChip/Other.png");
  // Here the operand is a number variable holding 3000001, so one more step leads to the string.
  // The changed text shows that it is read when the command runs.
  Run(Party(2 | 0x100, 4, Var1));
  EXPECT_EQ(Member(4).graphic_file, "CharaChip/Other.png");
  // Backslashes climb out of the folder just as slashes do: the name is refused, member 5 stays
  // empty and the only report of this test is made.
  The_Variable_Store.Set_String(Str1, 0, "..\\..\\x.png");
  Run(Party(2 | 0x100, 5, Str1));
  EXPECT_EQ(Member(5).graphic_file, "");
  EXPECT_EQ(errors.reports.size(), 1u);
}

TEST_F(Party_Test, FollowersApplyThePlayerShadowAgain) {
  The_Screen_State.player_shadow = 0x103;
  // Both fields start at values the command must replace. The shadow 0x103 does not fit a byte,
  // and its low byte 3 is what arrives in page_bytes.
  for (Game_Character& f : The_Game_Player.followers) f.applied_shadow = 9, f.page_bytes = {0};
  Run(Party(4 | 9 << 4));
  for (const Game_Character& f : The_Game_Player.followers) {
    EXPECT_EQ(f.applied_shadow, -1);
    EXPECT_EQ(f.page_bytes[0], 3);
  }
}

TEST_F(Party_Test, PartySwitches) {
  Game_Player& p = The_Game_Player;
  Screen_State& ss = The_Screen_State;
  // The precise position is set to match at 32 per step, 256 and 192 here. The followers have to
  // gather on this spot, and the trail is zeroed.
  p.x = 8, p.y = 6, p.precise_x = 8 * 32, p.precise_y = 6 * 32;
  Run(Party(4 | 2 << 4));
  for (const Game_Character& f : p.followers) EXPECT_EQ(std::make_pair(f.x, f.y), std::make_pair(8, 6));
  EXPECT_EQ(p.trail, std::vector<int32_t>(100, 0));
  // A step count other than 0 is put in before each switch, because turning the followers' step on
  // and turning it off must both reset it.
  p.last_leader_step = 6;
  Run(Party(4 | 3 << 4));
  EXPECT_EQ(p.followers_in_step, 1);
  EXPECT_EQ(p.last_leader_step, 0);
  p.last_leader_step = 6;
  Run(Party(4 | 4 << 4));
  EXPECT_EQ(p.followers_in_step, 0);
  EXPECT_EQ(p.last_leader_step, 0);
  Run(Party(4 | 5 << 4));
  for (int m = 1; m <= 6; ++m) EXPECT_EQ(Member(m).opacity, 0) << m;
  Run(Party(4 | 6 << 4));
  for (int m = 1; m <= 6; ++m) EXPECT_EQ(Member(m).opacity, 255) << m;
  Run(Party(4 | 10 << 4));
  EXPECT_EQ(ss.followers_active, 0);
  Run(Party(4 | 9 << 4));
  EXPECT_EQ(ss.followers_active, 1);
}

TEST_F(Party_Test, RememberAndRecallGraphics) {
  const std::vector<std::string> saved = {"A.png", "", "C.png", "", "", "F.png"};
  Give(saved);
  Run(Party(4 | 7 << 4));
  EXPECT_EQ(The_Screen_State.saved_party_graphics, saved);
  // Every member gets a graphic first, so the recall has to write the empty names of the saved
  // list too.
  Give({"X.png", "X.png", "X.png", "X.png", "X.png", "X.png"});
  Run(Party(4 | 8 << 4));
  EXPECT_EQ(Graphics(), saved);
  // A shorter list (an older save) empties the members beyond it.
  The_Screen_State.saved_party_graphics = {"Q.png"};
  Run(Party(4 | 8 << 4));
  EXPECT_EQ(Graphics(), (std::vector<std::string>{"Q.png", "", "", "", "", ""}));
  // A list from a save file may name anything: a name outside the game folder is refused.
  The_Screen_State.saved_party_graphics = {"../../Q.png", "R.png"};
  Run(Party(4 | 8 << 4));
  // The refused entry leaves member 1 with the Q.png it had, and the entry after it is still
  // applied.
  EXPECT_EQ(Graphics(), (std::vector<std::string>{"Q.png", "R.png", "", "", "", ""}));
  EXPECT_EQ(errors.reports.size(), 1u);
}

TEST_F(Party_Test, ShakeStartsAChannelAndStops) {
  Current_Map& m = The_Current_Map;
  // The low two groups of four bits are stored squared, 5 as 25 and 3 as 9, and the duration as
  // one more, 60 as 61. The bits from 8 up choose the channel: 0 fills entries 2, 3 and 5, while 1
  // fills 0, 1 and 4.
  Run(Script().Add(280, 0, {5 | 3 << 4 | 0 << 8, 60}));
  EXPECT_EQ(m.shake[2], 25);
  EXPECT_EQ(m.shake[3], 9);
  EXPECT_EQ(m.shake[5], 61);
  Run(Script().Add(280, 0, {2 | 7 << 4 | 1 << 8, 30}));
  EXPECT_EQ(m.shake[0], 4);
  EXPECT_EQ(m.shake[1], 49);
  EXPECT_EQ(m.shake[4], 31);
  Run(Script().Add(280, 0, {0 | 3 << 8, 30})); // no such channel
  EXPECT_EQ(m.shake[4], 31);
  // Value 2 stops both channels by zeroing their durations and needs no duration operand.
  Run(Script().Add(280, 0, {2 << 8}));
  EXPECT_EQ(m.shake[4], 0);
  EXPECT_EQ(m.shake[5], 0);
  // A duration from a variable at the top of the range never overflows.
  The_Variable_Store.Set_Number(Var1, INT_MAX);
  Run(Script().Add(280, 0, {9 | 9 << 4, Var1}));
  EXPECT_EQ(m.shake[5], INT_MAX);
}

TEST_F(Party_Test, ScrollByTilesOrPixels) {
  struct Case {
    const char* name;
    int32_t word, x, y;
    int left_x, left_y, dir_x, dir_y;
  };
  // Distances are in quarter pixels without a sign: two tiles are 2 * 16 * 4 = 128, and with bit
  // 0x200 three pixels are 12. The sign becomes the direction: 4 left, 6 right, 2 down, 8 up.
  const Case cases[] = {
      {"two tiles right", 0, 2, 0, 128, 0, 6, 8},
      {"two pixels right, three up", 0x200, 2, -3, 8, 12, 6, 8},
      {"one tile left and down", 0, -1, 1, 64, 64, 4, 2},
      {"variables at the top of the range stay in range", 0, Var1, Var2, INT_MAX, INT_MAX, 6, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    The_Variable_Store.Set_Number(Var1, INT_MAX);
    The_Variable_Store.Set_Number(Var2, INT_MAX);
    Start_Main(Script().Add(281, 0, {c.word, c.x, c.y}));
    // The interpreter runs without a map update, which would already use up part of the distance.
    The_Screen_State.main_interpreter.Run();
    const Current_Map& m = The_Current_Map;
    EXPECT_EQ(m.scroll_left_x, c.left_x) << c.name;
    EXPECT_EQ(m.scroll_left_y, c.left_y) << c.name;
    // An axis with no distance has no direction worth checking, so the 8 in the first row is not
    // compared.
    if (c.left_x) {
      EXPECT_EQ(m.scroll_dir_x, c.dir_x) << c.name;
    }
    if (c.left_y) {
      EXPECT_EQ(m.scroll_dir_y, c.dir_y) << c.name;
    }
    TearDown();
  }
}

TEST_F(Party_Test, ScrollBackToThePlayerWithinTheMapLimits) {
  struct Case {
    const char* name;
    int width, height, loop;
    int player_x, player_y; // half tiles
    int display_x;          // before
    int target_x, target_y; // quarter pixels
  };
  // The target puts the middle of the player's tile at the middle of the screen. At half tile 40
  // that middle is 41 * 8 = 328 pixels, less half of 320 gives 168, or 672 quarter pixels. At 78
  // it would be 1888, so the limit (640 - 320) * 4 = 1280 holds. A looping map keeps even the
  // negative -544.
  const Case cases[] = {
      {"20 wide: the target is 0", 20, 15, 0, 30, 20, 200, 0, 0},
      {"40 wide, inside the limit", 40, 30, 0, 40, 30, 0, ((41 * 16) - 320) * 2, ((31 * 16) - 240) * 2},
      {"40 wide, beyond the limit", 40, 30, 0, 78, 58, 0, 20 * 16 * 4, 15 * 16 * 4},
      {"looping: no limit", 20, 15, 1, 2, 2, 0, ((3 * 16) - 320) * 2, ((3 * 16) - 240) * 2},
  };
  for (const Case& c : cases) {
    SetUp();
    Current_Map& m = The_Current_Map;
    m.map_data.info.width = c.width;
    m.map_data.info.height = c.height;
    m.map_data.Init_Layers();
    m.loop_x = m.loop_y = uint8_t(c.loop);
    m.display_x = c.display_x;
    The_Game_Player.x = c.player_x, The_Game_Player.y = c.player_y;
    Start_Main(Script().Add(281, 0, {1}));
    The_Screen_State.main_interpreter.Run();
    // The scroll covers the way from the old display position to the target: from 200 to 0 it is
    // 200 to the left. The vertical position starts at 0.
    const int dx = c.target_x - c.display_x, dy = c.target_y;
    EXPECT_EQ(m.scroll_left_x, std::abs(dx)) << c.name;
    EXPECT_EQ(m.scroll_left_y, std::abs(dy)) << c.name;
    if (dx) {
      EXPECT_EQ(m.scroll_dir_x, dx < 0 ? 4 : 6) << c.name;
    }
    TearDown();
  }
}

TEST_F(Party_Test, ScrollWaitHoldsTheScriptUntilTheScrollEnds) {
  // The first scroll has speed 4 in bits 4 to 7 and the wait bit 0x100, and the second has
  // neither.
  Start_Main(
      Script().Add(281, 0, {0 | 4 << 4 | 0x100, 0, 2}).Set(Var1, 1).Add(281, 0, {0, 0, -2}).Set(Var2, 1));
  Run_Frames(1);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(The_Screen_State.main_interpreter.Waiting_Scroll, 1);
  int frames = 1;
  // The bound of 200 ends the test if the script is never let go.
  for (; frames < 200 && Var(1) == 0; ++frames) Run_Frames(1);
  EXPECT_EQ(frames, 5) << "128 quarter pixels at 32 a frame, then the next frame goes on";
  // The second scroll lets the script run on in the same frame, so its variable is set while the
  // map still moves.
  EXPECT_EQ(Var(2), 1) << "no wait without the bit";
  EXPECT_TRUE(The_Current_Map.Is_Scrolling());
}

TEST_F(Party_Test, ScrollLockAndUnlock) {
  Run(Script().Add(281, 0, {2}));
  EXPECT_EQ(The_Screen_State.scroll_locked, 1);
  Run(Script().Add(281, 0, {3}));
  EXPECT_EQ(The_Screen_State.scroll_locked, 0);
  // Operation 7 does not exist, so its distances of 5 start no scroll.
  Run(Script().Add(281, 0, {7, 5, 5}));
  EXPECT_FALSE(The_Current_Map.Is_Scrolling());
}

} // namespace
