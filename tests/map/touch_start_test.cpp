// How touch events start, on a game's map stepped as the frame loop steps it
// with scripted keys: the player bumping into a solid touch event or walking
// onto one, an event-touch event walking into the player by its route, by
// approach or at random, either of them moved by pixels; and every case in
// which nothing starts. Round the edge of a looping map the confirm key
// reaches as far as the touches do.
#include <cmath>
#include <ostream>

#include "../interpreter/scripted_input.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/live_map_screen.h"
#include "support/map_writer.h"

namespace {

constexpr int32_t V = 2000000;       // normal variable 0
constexpr int Runs_Counted = 1;      // normal variable: the runs of the touched event's script
constexpr int32_t Once_Done = V + 2; // the helper that starts by itself once has run
constexpr int Touched_Id = 1;
constexpr int Random_Walk_Seed = 20261218;

Event_Command Count_Run() { return Make_Event_Command(121, {V + Runs_Counted, 1, 0, 0x100}); }
Event_Command Wait(int frames) { return Make_Event_Command(180, {frames}); }
Event_Command Message() { return Make_Event_Command(101, {}, {"Hello"}); }
Event_Command Move_During_Events() { return Make_Event_Command(230); }
// The player's right step switched off (the key itself still reads).
Event_Command Player_Right_Off() { return Make_Event_Command(126, {0x40 | 0x100}); }
// Moves a character by pixels at once (character effect 7).
Event_Command Push(int32_t character, int dx, int dy) {
  return Make_Event_Command(290, {1 | (7 << 4), 0, character, 0, dx, dy, 0});
}
// Gives a character a move route of the given command codes; a blocked step
// is dropped; with `wait` the script waits until the route has ended.
Event_Command Route(int32_t character, std::vector<int> codes, bool wait = false) {
  Move_Route route;
  route.route_flags = uint8_t(2 | (wait ? 4 : 0));
  for (int code : codes) route.commands.push_back(Move_Command{uint8_t(code), {}, ""});
  Event_Command command = Make_Event_Command(201, {character});
  command.route = {route};
  return command;
}

// Move route command codes.
enum Route_Code {
  Step_Down = 0,
  Step_Right = 2,
  Step_Up = 3,
  Step_Down_Right = 5,
  Toward_Player = 17,
  Forward = 19
};

// A parallel event that runs `commands` once, a few frames after the map
// is entered.
Map_Event_Data Parallel_Once(int id, int x, int y, std::vector<Event_Command> commands) {
  Event_Condition always;
  always.trigger = 2;
  commands.insert(commands.begin(), Wait(5));
  commands.push_back(Wait(10000));
  return Event_At(id, x, y, std::move(commands), always);
}
Map_Event_Data Automatic(int id, int x, int y, std::vector<Event_Command> commands) {
  Event_Condition always;
  always.trigger = 1;
  return Event_At(id, x, y, std::move(commands), always);
}

enum class Look {
  Solid,        // a graphic that nobody walks through
  Invisible,    // no graphic: the player walks onto it
  Pass_Through, // a graphic that everybody walks through
  Above,        // the same, drawn above the other characters
};

// Event 1, the one touched: its script counts its runs.
struct Touched {
  int trigger; // 0 confirm key, 3 player touch, 4 event touch
  Look look;
  int tile_x, tile_y;
  int move_type = 0;            // 1 its own route, 2 random, 3 toward the player
  std::vector<int> route = {};  // its own route; a blocked step is dropped
  int range_x = 0, range_y = 0; // contact range, half tiles
  int direction = 2;
  std::vector<Event_Command> script = {Count_Run()};
  bool half_left = false; // it starts half a tile further left
};

enum class Runs { Never, Once, Again };

struct Place {
  int x = -1, y = -1; // -1: not looked at
};

struct Touch_Case {
  const char* name;
  Touched touched;
  Runs runs;
  int keypad = 0;      // the direction held from the first frame
  int hold = 1;        // for so many frames
  int confirm_at = -1; // the frame on which the confirm key is pressed; -1 never
  int frames = 60;     // frames stepped in all
  // Where the player and the touched event are drawn, to the nearest half
  // tile, when the script first runs.
  Place player_at = {}, event_at = {};
  Place start = {5, 5}; // the player's, in tiles
  bool whole_steps = true;
  int loop = 0;                            // 1 the map loops across, 2 up and down
  std::vector<Map_Event_Data> others = {}; // events 2, 3, ...; helpers stand in the bottom row
};

void PrintTo(const Touch_Case& c, std::ostream* out) { *out << c.name; }

constexpr Look Solid = Look::Solid, Invisible = Look::Invisible;
constexpr Runs Never = Runs::Never, Once = Runs::Once, Again = Runs::Again;

// The player starts on tile (5, 5), half tile (10, 10), unless the case says otherwise.
// clang-format off
const std::vector<Touch_Case>& Touch_Cases() {
  static const std::vector<Touch_Case> cases = {
    // The player bumps into a solid touch event: it starts, the step fails.
    {.name = "BumpRight", .touched = {3, Solid, 6, 5}, .runs = Once, .keypad = 6, .player_at = {10, 10}},
    {.name = "BumpLeft",  .touched = {4, Solid, 4, 5}, .runs = Once, .keypad = 4, .player_at = {10, 10}},
    {.name = "BumpDown",  .touched = {3, Solid, 5, 6}, .runs = Once, .keypad = 2, .player_at = {10, 10}},
    {.name = "BumpUp",    .touched = {4, Solid, 5, 4}, .runs = Once, .keypad = 8, .player_at = {10, 10}},
    // Diagonally: the event on the corner starts; the player slides along one axis.
    {.name = "BumpDownRight", .touched = {3, Solid, 6, 6}, .runs = Once, .keypad = 3},
    {.name = "BumpDownLeft",  .touched = {4, Solid, 4, 6}, .runs = Once, .keypad = 1},
    {.name = "BumpUpLeft",    .touched = {3, Solid, 4, 4}, .runs = Once, .keypad = 7},
    {.name = "BumpUpRight",   .touched = {4, Solid, 6, 4}, .runs = Once, .keypad = 9},
    // Half-tile steps: a character is a tile wide, so across it is bumped
    // half a tile early; up and down only from the next half tile.
    {.name = "HalfStepBumpRight", .touched = {3, Solid, 6, 5}, .runs = Once, .keypad = 6,
     .player_at = {10, 10}, .whole_steps = false},
    {.name = "HalfStepBumpLeft", .touched = {4, Solid, 4, 5}, .runs = Once, .keypad = 4,
     .player_at = {10, 10}, .whole_steps = false},
    {.name = "HalfStepBumpDown", .touched = {3, Solid, 5, 6}, .runs = Once, .keypad = 2, .hold = 9,
     .player_at = {10, 11}, .whole_steps = false},
    {.name = "HalfStepBumpUp", .touched = {4, Solid, 5, 4}, .runs = Once, .keypad = 8, .hold = 9,
     .player_at = {10, 9}, .whole_steps = false},
    // A contact range reaches the event from the step before it, and again
    // where the player arrives.
    {.name = "ContactRangeAheadOfThePlayer",
     .touched = {.trigger = 3, .look = Solid, .tile_x = 8, .tile_y = 5, .range_x = 2},
     .runs = Again, .keypad = 6, .hold = 17, .player_at = {12, 10}},
    // Not by a bump: a confirm-key event, a page without a script, keys that
    // a message or a switched-off direction hold, the player's own move route.
    {.name = "BumpConfirmKeyEvent", .touched = {0, Solid, 6, 5}, .runs = Never, .keypad = 6},
    {.name = "BumpPageWithoutScript", .touched = {.trigger = 3, .look = Solid, .tile_x = 6, .tile_y = 5,
     .script = {}}, .runs = Never, .keypad = 6},
    {.name = "BumpDuringMessage", .touched = {3, Solid, 6, 5}, .runs = Never, .keypad = 6, .hold = 30,
     .others = {Automatic(2, 0, 14, {Message()})}},
    {.name = "BumpWithRightStepSwitchedOff", .touched = {3, Solid, 6, 5}, .runs = Never, .keypad = 6,
     .hold = 30, .others = {Start_Once_Event(Once_Done, {Player_Right_Off()}, 2, 0, 14)}},
    {.name = "PlayerRouteIntoSolidEvent", .touched = {3, Solid, 6, 5}, .runs = Never,
     .others = {Parallel_Once(2, 0, 14, {Route(-2, {Step_Right})})}},
    // Walking onto a touch event: a player-touch event starts once the player
    // has arrived, an event-touch event as the step begins and again while
    // the player stands on it.
    {.name = "WalkOntoPlayerTouchEvent", .touched = {3, Invisible, 6, 5}, .runs = Once, .keypad = 6,
     .player_at = {12, 10}},
    {.name = "WalkOntoEventTouchEvent", .touched = {4, Invisible, 6, 5}, .runs = Again, .keypad = 6,
     .player_at = {10, 10}},
    {.name = "WalkOverPassThroughEvent", .touched = {3, Look::Pass_Through, 6, 5}, .runs = Once, .keypad = 6,
     .player_at = {12, 10}},
    {.name = "WalkUnderEventAbove", .touched = {3, Look::Above, 6, 5}, .runs = Once, .keypad = 6,
     .player_at = {12, 10}},
    {.name = "PlayerRouteOntoPlayerTouchEvent", .touched = {3, Invisible, 6, 5}, .runs = Once,
     .player_at = {12, 10}, .others = {Parallel_Once(2, 0, 14, {Route(-2, {Step_Right})})}},
    // Standing on it from the map's entry: only an event-touch event.
    {.name = "EnterOnPlayerTouchEvent", .touched = {3, Invisible, 5, 5}, .runs = Never},
    {.name = "EnterOnEventTouchEvent", .touched = {4, Invisible, 5, 5}, .runs = Again, .player_at = {10, 10}},
    // An event-touch event walks into the player: by its own route, by
    // approach, at random.
    {.name = "OwnRouteIntoPlayer", .touched = {4, Solid, 4, 5, 1, {Step_Right}}, .runs = Once,
     .event_at = {8, 10}},
    {.name = "OwnRouteDiagonallyIntoPlayer", .touched = {4, Solid, 4, 4, 1, {Step_Down_Right}}, .runs = Once,
     .event_at = {8, 8}},
    {.name = "OwnRouteTowardPlayer", .touched = {4, Solid, 3, 5, 1, {Toward_Player, Toward_Player}},
     .runs = Once, .frames = 90, .event_at = {8, 10}},
    {.name = "OwnRouteForwardIntoPlayer", .touched = {.trigger = 4, .look = Solid, .tile_x = 4, .tile_y = 5,
     .move_type = 1, .route = {Forward}, .direction = 6}, .runs = Once, .event_at = {8, 10}},
    {.name = "ApproachIntoPlayer", .touched = {4, Solid, 2, 5, 3}, .runs = Again, .frames = 600},
    // Boxed in by two events, with the player on its right.
    {.name = "RandomWalkIntoPlayer", .touched = {4, Solid, 0, 0, 2}, .runs = Again, .frames = 600,
     .start = {1, 0}, .others = {Event_At(2, 0, 1), Event_At(3, 1, 1)}},
    // A contact range reaches the player a step early, and the player's
    // standing touch then starts the event again and again; it reaches over
    // an event between them that stops the step.
    {.name = "ContactRangeAheadOfTheEvent", .touched = {4, Solid, 2, 5, 1, {Step_Right, Step_Right}, 2},
     .runs = Again, .frames = 90, .event_at = {6, 10}},
    {.name = "ContactRangeOverAnEventBetween", .touched = {4, Solid, 3, 5, 1, {Step_Right}, 2}, .runs = Once,
     .event_at = {6, 10}, .others = {Event_At(2, 4, 5)}},
    // Not by the event's bump: a player-touch event, one without a graphic
    // (it could walk onto the player), one moved by a script's route.
    {.name = "PlayerTouchEventWalksIntoPlayer", .touched = {3, Solid, 4, 5, 1, {Step_Right}}, .runs = Never},
    {.name = "InvisibleEventWalksIntoPlayer", .touched = {4, Invisible, 4, 5, 1, {Step_Right}},
     .runs = Never},
    {.name = "ScriptRouteIntoPlayer", .touched = {4, Solid, 4, 5}, .runs = Never,
     .others = {Parallel_Once(2, 0, 14, {Route(Touched_Id, {Step_Right})})}},
    // A pass-through event walks onto the player: it starts there, and again
    // while it stands on the player.
    {.name = "PassThroughEventWalksOntoPlayer", .touched = {4, Look::Pass_Through, 4, 5, 1, {Step_Right}},
     .runs = Again, .event_at = {8, 10}},
    // While a script runs nothing starts by touch: the event's own (events
    // move during it), one that waits for a move route.
    {.name = "BumpAgainWhileItsScriptRuns",
     .touched = {.trigger = 4, .look = Solid, .tile_x = 4, .tile_y = 5, .move_type = 1,
                 .route = {Step_Right, Step_Right}, .script = {Count_Run(), Move_During_Events(), Wait(60)}},
     .runs = Once, .frames = 150},
    {.name = "BumpWhileAScriptWaitsForARoute", .touched = {4, Solid, 4, 5, 1, {Step_Right}}, .runs = Never,
     .frames = 150,
     .others = {Start_Once_Event(Once_Done,
                                 {Move_During_Events(),
                                  Route(3, {Step_Down, Step_Down, Step_Down, Step_Down}, true)}, 2, 0, 14),
                Event_At(3, 15, 2)}},
    // Pixel moves: the player's touch the half tile ahead, unless a script runs.
    {.name = "PlayerPushedIntoSolidEvent", .touched = {3, Solid, 6, 5}, .runs = Once, .player_at = {10, 10},
     .others = {Parallel_Once(2, 0, 14, {Push(-2, 4, 0)})}},
    {.name = "PlayerPushedWhileAScriptRuns", .touched = {3, Solid, 6, 5}, .runs = Never, .frames = 90,
     .others = {Parallel_Once(2, 0, 14, {Push(-2, 4, 0)}), Automatic(3, 1, 14, {Wait(60)})}},
    // Pushed a tile onto a touch event: it starts there, unless a script runs.
    {.name = "PlayerPushedOntoPlayerTouchEvent", .touched = {3, Invisible, 6, 5}, .runs = Once,
     .player_at = {12, 10}, .others = {Parallel_Once(2, 0, 14, {Push(-2, 32, 0)})}},
    {.name = "PlayerPushedOntoPlayerTouchEventDuringMessage", .touched = {3, Invisible, 6, 5}, .runs = Never,
     .others = {Parallel_Once(2, 0, 14, {Push(-2, 32, 0)}), Automatic(3, 1, 14, {Message()})}},
    {.name = "PlayerPushedOntoEventTouchEventDuringMessage", .touched = {4, Invisible, 6, 5}, .runs = Never,
     .others = {Parallel_Once(2, 0, 14, {Push(-2, 32, 0)}), Automatic(3, 1, 14, {Message()})}},
    // An event pushed into the player touches it only when it moves on both axes.
    {.name = "EventPushedDiagonallyIntoPlayer", .touched = {4, Solid, 4, 4}, .runs = Once, .event_at = {9, 9},
     .others = {Parallel_Once(2, 0, 14, {Push(Touched_Id, 16, 16)})}},
    {.name = "EventPushedStraightIntoPlayer", .touched = {4, Solid, 4, 5}, .runs = Never,
     .others = {Parallel_Once(2, 0, 14, {Push(Touched_Id, 16, 0)})}},
    // Round the edge of a looping map.
    {.name = "BumpAcrossTheLoopingEdge", .touched = {3, Solid, 0, 5}, .runs = Once, .keypad = 6,
     .player_at = {38, 10}, .start = {19, 5}, .loop = 1},
    {.name = "BumpUpAcrossTheLoopingEdge", .touched = {4, Solid, 5, 14}, .runs = Once, .keypad = 8,
     .player_at = {10, 0}, .start = {5, 0}, .loop = 2},
    {.name = "WalkOntoItAcrossTheLoopingEdge", .touched = {3, Invisible, 0, 5}, .runs = Once, .keypad = 6,
     .player_at = {0, 10}, .start = {19, 5}, .loop = 1},
    // Half-tile steps: half a tile short of the edge across, the player's
    // right half stands on the event's left half; a contact range reaches
    // round the edge either way.
    {.name = "HalfStepOntoPlayerTouchEventAcrossTheLoopingEdge",
     .touched = {.trigger = 3, .look = Invisible, .tile_x = 0, .tile_y = 5, .range_x = 1}, .runs = Once,
     .keypad = 6, .player_at = {39, 10}, .start = {19, 5}, .whole_steps = false, .loop = 1},
    {.name = "HalfStepOntoEventTouchEventAcrossTheLoopingEdge", .touched = {4, Invisible, 0, 5},
     .runs = Again, .keypad = 6, .player_at = {38, 10}, .start = {19, 5}, .whole_steps = false, .loop = 1},
    {.name = "HalfStepDownToPlayerTouchEventAcrossTheLoopingEdge",
     .touched = {.trigger = 3, .look = Invisible, .tile_x = 5, .tile_y = 0, .range_y = 1}, .runs = Once,
     .keypad = 2, .player_at = {10, 29}, .start = {5, 14}, .whole_steps = false, .loop = 2},
    {.name = "HalfStepDownToEventTouchEventAcrossTheLoopingEdge",
     .touched = {.trigger = 4, .look = Invisible, .tile_x = 5, .tile_y = 0, .range_y = 1}, .runs = Again,
     .keypad = 2, .player_at = {10, 28}, .start = {5, 14}, .whole_steps = false, .loop = 2},
    {.name = "OwnRouteIntoPlayerAcrossTheLoopingEdge", .touched = {4, Solid, 19, 5, 1, {Step_Right}},
     .runs = Once, .event_at = {38, 10}, .start = {0, 5}, .loop = 1},
    {.name = "OwnRouteUpIntoPlayerAcrossTheLoopingEdge", .touched = {4, Solid, 5, 0, 1, {Step_Up}},
     .runs = Once, .event_at = {10, 0}, .start = {5, 14}, .loop = 2},
    // An event standing across the edge, half on the first tile and half on
    // the last, is reached from the tile beside it by a bump and by the
    // confirm key alike; so is one whose contact range reaches over the edge.
    {.name = "BumpLeftIntoEventAcrossTheLoopingEdge",
     .touched = {.trigger = 3, .look = Solid, .tile_x = 0, .tile_y = 5, .half_left = true}, .runs = Once,
     .keypad = 4, .player_at = {2, 10}, .event_at = {39, 10}, .start = {1, 5}, .loop = 1},
    {.name = "ConfirmKeyOnEventAcrossTheLoopingEdge",
     .touched = {.trigger = 0, .look = Solid, .tile_x = 0, .tile_y = 5, .half_left = true}, .runs = Once,
     .keypad = 4, .confirm_at = 20, .player_at = {2, 10}, .event_at = {39, 10}, .start = {1, 5}, .loop = 1},
    {.name = "ConfirmKeyContactRangeAcrossTheLoopingEdge",
     .touched = {.trigger = 0, .look = Solid, .tile_x = 19, .tile_y = 5, .range_x = 2}, .runs = Once,
     .keypad = 4, .confirm_at = 30, .player_at = {2, 10}, .start = {2, 5}, .loop = 1},
    {.name = "ConfirmKeyContactRangeUpAcrossTheLoopingEdge",
     .touched = {.trigger = 0, .look = Solid, .tile_x = 5, .tile_y = 14, .range_y = 2}, .runs = Once,
     .keypad = 8, .confirm_at = 30, .player_at = {10, 2}, .start = {5, 2}, .loop = 2},
    // From the last tile the confirm key reaches the first one, as a bump
    // does, and not the tile beyond it; from the last row the first one.
    {.name = "ConfirmKeyOnTheFirstTileAcrossTheLoopingEdge", .touched = {0, Solid, 0, 5}, .runs = Once,
     .keypad = 6, .confirm_at = 30, .player_at = {38, 10}, .start = {18, 5}, .loop = 1},
    {.name = "ConfirmKeyNotOnTheSecondTileAcrossTheLoopingEdge", .touched = {0, Solid, 1, 5}, .runs = Never,
     .keypad = 6, .confirm_at = 30, .start = {18, 5}, .loop = 1},
    {.name = "ConfirmKeyDownOnTheFirstRowAcrossTheLoopingEdge", .touched = {0, Solid, 5, 0}, .runs = Once,
     .keypad = 2, .confirm_at = 30, .player_at = {10, 28}, .start = {5, 13}, .loop = 2},
  };
  return cases;
}
// clang-format on

Map_Event_Data Touched_Event(const Touched& t) {
  Event_Condition trigger;
  trigger.trigger = uint8_t(t.trigger);
  Map_Event_Data event = Event_At(Touched_Id, t.tile_x, t.tile_y, t.script, trigger);
  Event_Page& page = event.pages[0];
  if (t.look != Look::Invisible) page.graphic.file = "Touched.png";
  page.graphic.direction = uint8_t(t.direction);
  const bool through = t.look == Look::Pass_Through || t.look == Look::Above;
  page.route.options =
      uint8_t(2 | (through ? 8 : 0) | (t.look == Look::Above ? 16 : 0) | (t.half_left ? 0x80 : 0));
  page.route.move_type = uint8_t(t.move_type);
  page.route.move_frequency = 1; // a move after 20 frames of standing
  for (int code : t.route) page.route.commands.push_back(Move_Command{uint8_t(code), {}, ""});
  page.attributes = {0, uint8_t(t.range_x), uint8_t(t.range_y)};
  return event;
}

// The nearest half tile to a drawn position in quarter pixels.
int Drawn_Half_Tile(int precise) {
  const int half_tile = 2 * Game_Character::Tile_Size();
  return int(std::floor((precise + half_tile / 2) / double(half_tile)));
}

void Hold_Keypad(int keypad, bool down) {
  if (keypad == 0) return;
  Input_Script_Set_Key(Key_Left, down && keypad % 3 == 1);
  Input_Script_Set_Key(Key_Right, down && keypad % 3 == 0);
  Input_Script_Set_Key(Key_Down, down && keypad <= 3);
  Input_Script_Set_Key(Key_Up, down && keypad >= 7);
}

struct Touch_Start_Test : Scripted_Input_Test, Live_Map_Screen, ::testing::WithParamInterface<Touch_Case> {
  void SetUp() override {
    Scripted_Input_Test::SetUp();
    Make_Game_Folder("touch_start");
  }
  void TearDown() override {
    Close();
    Scripted_Input_Test::TearDown();
  }

  // Writes the case's map and enters it with the player on its start.
  void Enter(const Touch_Case& c) {
    // A random walk takes the same steps in every run (the game seeds its
    // generator from the clock).
    Game_Random(2, Random_Walk_Seed);
    Map_Data map = Map_Of({Touched_Event(c.touched)});
    map.events.insert(map.events.end(), c.others.begin(), c.others.end());
    map.info.event_count = int32_t(map.events.size());
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Touch.mps", map));
    The_System_Database = Map_Files_Database({"Touch"}, {"MapData/Touch.mps"});
    The_System_Database.Write_Number(0, 0, 3, c.loop);
    The_Game_Settings.byte_settings[Byte_Whole_Tile_Steps] = int8_t(c.whole_steps ? 1 : 0);
    The_Game_Player = Game_Player(); // the step size as the game's start gives it
    The_Game_Player.Set_Graphic_File("Hero.png");
    Runtime_State& rs = The_Runtime_State;
    rs.target_map = 0, rs.target_x = 2 * c.start.x, rs.target_y = 2 * c.start.y; // half tiles
    Open_Screen(0);
    Step();
    ASSERT_EQ(The_Current_Map.map_id, 0);
    ASSERT_EQ(The_Game_Player.x, 2 * c.start.x);
    ASSERT_EQ(The_Game_Player.y, 2 * c.start.y);
  }
};

} // namespace

// The touched event's script runs as often as the case says, with the player
// and the event where the case says when it first runs; where it never runs,
// it never even asks to.
TEST_P(Touch_Start_Test, StartsByTouchOnlyWhereItShould) {
  const Touch_Case& c = GetParam();
  Enter(c);
  if (HasFatalFailure()) return;
  bool asked = false;
  Place player_at, event_at;
  for (int frame = 0; frame < c.frames; ++frame) {
    Hold_Keypad(c.keypad, frame < c.hold);
    Input_Script_Set_Key(Key_Return, frame == c.confirm_at);
    Step();
    const Game_Event& touched = *The_Current_Map.Find_Event(Touched_Id);
    asked = asked || touched.start_requested;
    if (Var(Runs_Counted) > 0 && player_at.x == -1) {
      const Game_Player& p = The_Game_Player;
      player_at = {Drawn_Half_Tile(p.precise_x), Drawn_Half_Tile(p.precise_y)};
      event_at = {Drawn_Half_Tile(touched.precise_x), Drawn_Half_Tile(touched.precise_y)};
    }
  }
  switch (c.runs) {
  case Runs::Never:
    EXPECT_EQ(Var(Runs_Counted), 0);
    EXPECT_FALSE(asked) << "asked to start";
    return;
  case Runs::Once: EXPECT_EQ(Var(Runs_Counted), 1); break;
  case Runs::Again: EXPECT_GE(Var(Runs_Counted), 2); break;
  }
  if (c.player_at.x != -1) {
    EXPECT_EQ(player_at.x, c.player_at.x) << "the player, across";
    EXPECT_EQ(player_at.y, c.player_at.y) << "the player, down";
  }
  if (c.event_at.x != -1) {
    EXPECT_EQ(event_at.x, c.event_at.x) << "the event, across";
    EXPECT_EQ(event_at.y, c.event_at.y) << "the event, down";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Touch_Start_Test, ::testing::ValuesIn(Touch_Cases()),
                         [](const ::testing::TestParamInfo<Touch_Case>& info) { return info.param.name; });
