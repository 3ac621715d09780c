// Decoding of the picture command: operations, show kinds, zoom modes,
// colours, delays and ranges, and commands shorter than their forms.
#include "picture_fixture.h"

#include "catalog/message_catalog.h"
#include "data/game_settings.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "shell/game_random.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "support/event_writer.h"
#include "support/game_version.h"
#include "variables/variable_store.h"

namespace {

using Picture_Command = Picture_Test;

// Runs command 150 with the given arguments after the code.
void Run_150(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  Event_Command command;
  command.args = {150};
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.strings = std::move(strings);
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Current_Command = &command;
  EXPECT_TRUE(main.Command_Picture());
  main.Current_Command = nullptr;
}

// A full show command: flags, id, frames, divisions, pattern, opacity, x, y,
// zoom, angle, string variable, colour, delay, range end.
std::vector<int32_t> Show_Args(int32_t flags, int32_t id, int32_t end = 0, int32_t colour = 0x646464,
                               int32_t zoom = 150) {
  return {flags, id, 0, 1, 1, 1, 255, 12, 34, zoom, 0, 0, colour, 0, end, 0, 0, 0, 77};
}

TEST_F(Picture_Command, ShowsMovesAndErases) {
  Image("a.png", 10, 10, 0xFFFF0000);
  Run_150(Show_Args(1 << 24, 5, 1), {"a.png"});
  std::vector<int32_t> ids;
  for (const Picture& p : The_Picture_List.pictures) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  Picture& p = *The_Picture_List.Find(3);
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 34);
  EXPECT_EQ(p.zoom_x, 150);
  // Move 3 to (50, 60), erase it with only four arguments: no delay, colour kept.
  Run_150({1, 3, 0, 0, 0, Picture_Unchanged, Picture_Unchanged, 50, 60, 100, 0});
  EXPECT_EQ(The_Picture_List.Find(3)->x, 50);
  const int32_t tint = The_Picture_List.Find(3)->tint[0];
  Run_150({2, 3, 0});
  EXPECT_TRUE(The_Picture_List.Find(3)->erase_pending);
  EXPECT_EQ(The_Picture_List.Find(3)->tint[0], tint);
  Update_Pictures();
  EXPECT_EQ(The_Picture_List.Find(3), nullptr);
  // Delay reset over a range.
  Run_150({0, 8, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 30}, {"a.png"});
  ASSERT_EQ(The_Picture_List.Find(8)->delay_queue.size(), 1u);
  Run_150({3 | 1 << 24, 9, 6});
  EXPECT_TRUE(The_Picture_List.Find(8)->delay_queue.empty());
}

// Every operand is read once, where its form uses it: a delay reset reads
// argument 3 as its range end, and only with the range bit (it has no
// frames); a four-corner show or move takes corner 1 from the X and Y it
// reads. A random number as the operand draws one number from the game's
// generator per read, as the number the script draws next shows.
TEST_F(Picture_Command, EveryOperandIsReadOnce) {
  Image("a.png", 10, 10, 0xFFFF0000);
  The_Runtime_State.scene_index = 1; // the map scene, which runs the scripts
  The_Variable_Store.Variable_Sets[0].assign(10, 0);
  constexpr int32_t Random = 8000099;                                           // a random number 0..99
  const Event_Command draw = Make_Event_Command(121, {2000001, 8999999, 0, 0}); // V1 := random 0..999,999
  auto drawn_after = [&](std::vector<Event_Command> commands) {
    commands.push_back(draw);
    commands.push_back(Make_Event_Command(Event_Command_End_Code));
    Game_Random(2, 20260101);
    Event_Interpreter& main = The_Screen_State.main_interpreter;
    main.Start(&commands, -1, -1);
    for (int frame = 0; frame < 3 && main.Is_Running(); ++frame) main.Run();
    EXPECT_FALSE(main.Is_Running());
    main.Clear();
    return The_Variable_Store.Get_Number(2000001);
  };
  // A four-corner show or move of picture 1 with corner 1 at (x, y) and the
  // other corners literal.
  auto four_corner = [](int32_t operation, int32_t x, int32_t y) {
    std::vector<int32_t> args = {operation | 1 << 26, 1, 0, 1, 1, 0, 255, x, y, 100, 0, 0, 0x646464, 0, 0};
    args.insert(args.end(), {0, 0, 0, 0, 60, 10, 10, 60, 60, 60});
    return Make_Event_Command(150, args, {"a.png"});
  };
  struct Case {
    const char* name;
    Event_Command command;
    int draws; // of the random operands
  } cases[] = {
      {"a delay reset of a range", Make_Event_Command(150, {3 | 1 << 24, 1, Random}), 1},
      {"a delay reset of one picture", Make_Event_Command(150, {3, 1, Random}), 0},
      {"a four-corner show", four_corner(0, Random, 5), 1},
      {"a four-corner move", four_corner(1, Random, Random), 2},
  };
  for (const Case& c : cases) {
    The_Picture_List.Clear(true);
    const Event_Command shown = four_corner(0, 5, 5);
    std::vector<Event_Command> earlier_draws = {shown};
    for (int k = 0; k < c.draws; ++k)
      earlier_draws.push_back(Make_Event_Command(121, {2000002, Random, 0, 0}));
    const int32_t expected = drawn_after(earlier_draws);
    The_Picture_List.Clear(true);
    EXPECT_EQ(drawn_after({shown, c.command}), expected) << c.name;
  }
  EXPECT_TRUE(Picture_Reports().empty());
}

TEST_F(Picture_Command, ZoomModesAndColours) {
  Image("a.png", 10, 10, 0xFFFF0000);
  struct Case {
    int mode;
    double zoom_x, zoom_y;
  };
  for (const Case& c : {Case{0, 150, 150}, Case{1, 100, 150}, Case{2, 150, 100}, Case{3, 150, 77},
                        Case{4, 120, 120}, Case{7, 100, 100}}) {
    The_Picture_List.Clear(true);
    Show(1, "a.png");
    The_Picture_List.Find(1)->zoom_x = The_Picture_List.Find(1)->zoom_y = 120;
    Run_150(Show_Args(c.mode << 20, 1), {"a.png"});
    EXPECT_EQ(The_Picture_List.Find(1)->zoom_x, c.zoom_x) << c.mode;
    EXPECT_EQ(The_Picture_List.Find(1)->zoom_y, c.zoom_y) << c.mode;
  }
  // Red, green and blue from arguments 16-18, each clamped to 0..200.
  std::vector<int32_t> args = Show_Args(0, 2, 0, 0x2000000);
  args[15] = 250, args[16] = -5, args[17] = 120;
  Run_150(args, {"a.png"});
  const Picture& p = *The_Picture_List.Find(2);
  EXPECT_EQ(p.tint[0], Tint_Of_Percent(200));
  EXPECT_EQ(p.tint[1], Tint_Of_Percent(0));
  EXPECT_EQ(p.tint[2], Tint_Of_Percent(120));
}

TEST_F(Picture_Command, ShortCommandsReadMissingArgumentsAsZero) {
  Image("a.png", 10, 10, 0xFFFF0000);
  // A range bit without its end, a four-corner show and a zoom mode 3 with
  // only the first arguments: nothing is read past the command.
  Run_150({1 << 24, 4, 0, 1, 1, 1, 255}, {"a.png"});
  EXPECT_EQ(The_Picture_List.pictures.size(), 1u);
  Run_150({1 << 26 | 3 << 20, 6, 0, 1, 1, 1, 255, 5, 5}, {"a.png"});
  ASSERT_NE(The_Picture_List.Find(6), nullptr);
  EXPECT_EQ(The_Picture_List.Find(6)->corner_x[1], 0);
  Run_150({0});
  Run_150({9, 1});
  EXPECT_EQ(The_Picture_List.pictures.size(), 3u); // the bare show made picture 0 (no name, nothing drawn)
}

TEST_F(Picture_Command, TextAndWindowKinds) {
  Run_150(Show_Args(2 << 4, 1), {"hello"});
  ASSERT_NE(The_Picture_List.Find(1), nullptr);
  EXPECT_TRUE(The_Picture_List.Find(1)->is_text);
  EXPECT_EQ(Get_Picture_Name(1), "hello");
  std::vector<int32_t> args = Show_Args(3 << 4, 2);
  args[3] = 80, args[4] = 40; // window and shape size
  Run_150(args, {"<SQUARE>"});
  EXPECT_EQ(The_Picture_List.Find(2)->shape, 0);
  EXPECT_EQ(The_Picture_List.Find(2)->Get_Property(2), 120); // 80 at zoom 150
}

// A four-corner show keeps the zoom and angle of the picture it shows
// again in game data before 312; from 312 on it sets them to 100 and 0.
TEST_F(Picture_Command, FourCornerShowsResetZoomAndAngleFromVersion312) {
  Image("a.png", 10, 10, 0xFFFF0000);
  for (int version : {311, 312}) {
    ASSERT_TRUE(Read_Game_Dat_Version(version));
    The_Picture_List.Clear(true);
    std::vector<int32_t> plain = Show_Args(0, 1, 0, 0x646464, 150);
    plain[10] = 450; // the angle
    Run_150(plain, {"a.png"});
    ASSERT_EQ(Get_Picture_Property(1, 11), 150);
    std::vector<int32_t> corners = Show_Args(1 << 26, 1);
    corners.resize(25);
    const int32_t more[6] = {60, 10, 10, 60, 60, 60}; // corners 2, 3 and 4 after (12, 34)
    std::copy(std::begin(more), std::end(more), corners.begin() + 19);
    Run_150(corners, {"a.png"});
    const Picture& p = *The_Picture_List.Find(1);
    EXPECT_TRUE(p.free_transform) << version;
    EXPECT_EQ(Get_Picture_Property(1, 11), version < 312 ? 150 : 100) << version;
    EXPECT_EQ(Get_Picture_Property(1, 12), version < 312 ? 150 : 100) << version;
    EXPECT_EQ(Get_Picture_Property(1, 6), version < 312 ? 450 : 0) << version;
    EXPECT_EQ(Get_Picture_Property(1, 15), 60) << version; // corner 2's x
  }
  The_Game_Settings = Game_Settings();
}

} // namespace

namespace {

// Test play with the debug window open: the command writes one line for every
// watched number of its range before it runs, and a delayed operation writes
// the line it kept when it runs.
TEST_F(Picture_Command, WatchedPicturesAreTracedByTheCommandAndTheirDelayedOperations) {
  Image("a.png", 10, 10, 0xFFFF0000);
  The_Run_Settings.test_play = 1;
  Picture_Watch_Ids = {3, 7};
  Current_Map_Event_Id = 4, Current_Line = 9;
  Run_150(Show_Args(1 << 24, 1, 5), {"a.png"});
  EXPECT_TRUE(Debug_Log.empty()) << "the debug window is closed";
  Debug_Window_Visible = 1;
  auto line = [](int id, const std::string& word) {
    return "# PictureWatch=> " + std::to_string(id) + " <" + word + ">\r\n     -->[MapEv4/";
  };
  const std::string New = Message_Text(u"New"), Move = Message_Text(u"Move"),
                    Delete = Message_Text(u"Delete");
  Run_150(Show_Args(1 << 24, 1, 5), {"a.png"});
  EXPECT_NE(Debug_Log.find(line(3, New)), std::string::npos) << Debug_Log;
  EXPECT_EQ(Debug_Log.find("=> 7 "), std::string::npos) << "outside the range";
  EXPECT_EQ(Debug_Window_Dirty, 1);
  // A delayed move: the command's line names the delay; the queued one runs later.
  Debug_Log.clear();
  Run_150({1, 3, 0, 0, 0, Picture_Unchanged, Picture_Unchanged, 50, 60, 100, 0, 0, 0x646464, 2});
  EXPECT_NE(Debug_Log.find(line(3, Move + "(D2)")), std::string::npos) << Debug_Log;
  Debug_Log.clear();
  for (int frame = 0; frame < 3; ++frame) Update_Pictures();
  EXPECT_EQ(The_Picture_List.Find(3)->x, 50);
  EXPECT_NE(Debug_Log.find(line(3, Move + "/D")), std::string::npos) << Debug_Log;
  // Erase and delay reset, and a watched number that shows no picture.
  Debug_Log.clear();
  Run_150({2 | 1 << 24, 3, 0, 5, 0, 8});
  Run_150({3 | 1 << 24, 6, 7});
  EXPECT_NE(Debug_Log.find(line(3, Delete + "(D5)")), std::string::npos) << Debug_Log;
  EXPECT_NE(Debug_Log.find(line(7, Message_Text(u"Delay Reset"))), std::string::npos) << Debug_Log;
  // Unwatched: nothing is kept with the queued operation.
  Picture_Watch_Ids = {9};
  Run_150({1, 2, 0, 0, 0, Picture_Unchanged, Picture_Unchanged, 1, 1, 100, 0, 0, 0x646464, 4});
  ASSERT_EQ(The_Picture_List.Find(2)->delay_texts.size(), 1u);
  EXPECT_EQ(The_Picture_List.Find(2)->delay_texts[0], (std::vector<std::string>{"", ""}));
}

} // namespace
