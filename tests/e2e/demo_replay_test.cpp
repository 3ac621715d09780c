// The demo game played through with a scripted input, headless on the
// virtual clock: frames at fixed checkpoints must match the golden pictures
// in golden/, and the state at the end (the map, the player, every variable
// and string that is set) must match golden/final_state.txt line for line.
// `scripts/update_e2e` writes both again (PLAYER_UPDATE_GOLDEN=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "sound/sound_manager.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "support/demo_sound.h"
#include "support/screen_golden.h"
#include "variables/variable_store.h"

namespace {

// One change of the scripted input: `key` goes down or up at `frame`.
struct Input_Step {
  int frame;
  int key;
  bool down;
};

// A key held from `frame` for `length` frames.
void Hold(std::vector<Input_Step>& steps, int frame, int key, int length) {
  steps.push_back({frame, key, true});
  steps.push_back({frame + length, key, false});
}

// A tap of `key` at `frame`.
void Tap(std::vector<Input_Step>& steps, int frame, int key) { Hold(steps, frame, key, 2); }

// When the player walks into the guest who passes above him (the first
// villager he meets), and when he walks into the scribe.
constexpr int Guest_Bump_Frame = 622;
constexpr int Scribe_Bump_Frame = 752;

// The play-through: the greeting answered; up the village path and into the
// house through its door; up below the guest's way and a word with him as
// he passes; the scribe, bumped into, writes the journey into a save and,
// talked to again, loads it; out again through the rule transition and back
// towards the path.
std::vector<Input_Step> Play_Through() {
  std::vector<Input_Step> steps;
  Tap(steps, 40, Key_Return);                                                   // the greeting's text is read
  for (int frame = 90; frame <= 150; frame += 6) Tap(steps, frame, Key_Return); // the first choice
  Hold(steps, 160, Key_Up, 44);   // up the path to the house's row
  Hold(steps, 220, Key_Left, 78); // along the house to its door
  Hold(steps, 320, Key_Up, 12);   // into the door
  // The guest: up below his way, three tiles left, face him as he comes; his two messages.
  Hold(steps, 420, Key_Up, 124);
  Hold(steps, 550, Key_Left, 46);
  Hold(steps, Guest_Bump_Frame, Key_Up, 3); // he stands above: a bump turns the player to him
  for (int frame : {634, 654, 674}) Tap(steps, frame, Key_Return);

  // The scribe: down to his row, one tile left, up against him (a bump), then
  // his text, the first choice ("Save") and the answer.
  Hold(steps, 680, Key_Down, 50);
  Hold(steps, 735, Key_Left, 12);
  Hold(steps, Scribe_Bump_Frame, Key_Up, 20);
  for (int frame : {785, 815, 845}) Tap(steps, frame, Key_Return);
  // Again to him: his text, the second choice ("Load"), and the journey as
  // it was written down comes back.
  Tap(steps, 875, Key_Return);
  Tap(steps, 900, Key_Down);
  Tap(steps, 920, Key_Return);
  Hold(steps, 1040, Key_Down, 4);   // back from him
  Hold(steps, 1055, Key_Right, 58); // to the exit's column
  Hold(steps, 1120, Key_Down, 100); // out of the house
  Hold(steps, 1290, Key_Right, 60); // back towards the path
  return steps;
}

struct Checkpoint {
  int frame;
  const char* name;
};
constexpr Checkpoint Checkpoints[] = {
    {8, "e2e_greeting"},   {36, "e2e_greeting_choice"}, {70, "e2e_choice"}, {300, "e2e_village"},
    {400, "e2e_house"},    {645, "e2e_guest"},          {830, "e2e_saved"}, {960, "e2e_loaded"},
    {1240, "e2e_leaving"}, {1370, "e2e_end"},
};
constexpr int Last_Frame = 1380;

struct Captured_Frame {
  std::string name;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

// The state a play-through ends in, one fact per line.
std::string Final_State() {
  std::ostringstream out;
  out << "map " << The_Current_Map.map_id << "\n";
  out << "player " << The_Game_Player.x << " " << The_Game_Player.y << " " << int(The_Game_Player.direction)
      << "\n";
  const Variable_Store& store = The_Variable_Store;
  for (size_t set = 0; set < store.Variable_Sets.size(); ++set)
    for (size_t i = 0; i < store.Variable_Sets[set].size(); ++i)
      if (int32_t value = store.Variable_Sets[set][i])
        out << "variable " << set << " " << i << " " << value << "\n";
  for (size_t i = 0; i < store.String_Variables.size(); ++i)
    if (!store.String_Variables[i].empty()) out << "string " << i << " " << store.String_Variables[i] << "\n";
  for (size_t map = 0; map < store.Map_Self_Variables.size(); ++map)
    for (size_t event = 0; event < store.Map_Self_Variables[map].size(); ++event)
      for (size_t i = 0; i < store.Map_Self_Variables[map][event].size(); ++i)
        if (int32_t value = store.Map_Self_Variables[map][event][i])
          out << "self " << map << " " << event << " " << i << " " << value << "\n";
  // The saves written on the way, by name, with their size and the demo's
  // variables read back from the scribe's slot. (Their bytes differ from run
  // to run: the game's random generator is seeded from the tick count.)
  std::vector<std::string> saves;
  for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
    if (entry.is_regular_file() && entry.path().extension() == ".sav") saves.push_back(entry.path().string());
  std::sort(saves.begin(), saves.end());
  for (const std::string& name : saves) out << "save " << name << " " << Read_File(name).size() << "\n";
  for (int32_t id : {Demo_Greeting_Answer_Variable, Demo_Opening_Loop_Variable, Demo_House_Visited_Variable})
    out << "saved " << id << " " << Read_Save_Number(Demo_Save_Slot, id, "Save/SaveData") << "\n";
  return out.str();
}

// One play-through of the demo whose Game.dat carries `data_version`.
struct Play_Result {
  Demo_Run run;
  std::vector<Captured_Frame> frames;
  std::string state;
  int house_music = -2; // the music row playing in the house, and whether it is MIDI
  bool house_midi = false;
  // The choice's decision sound after the greeting, and when the bump sound first sounded.
  bool choice_sounded = false, guest_spoke = false;
  // The scribe's load ran, and the message frame was still up a second after it.
  bool loaded = false, frame_after_load = false;
  int bump_frame = -1, load_frame = -1;
  // Where the guest was first seen, how far he walked either way, and
  // whether he was back there after walking off.
  int guest_start_x = -1, guest_min_x = -1, guest_max_x = -1;
  bool guest_came_back = false;
};

Play_Result Play_Demo(int data_version, const std::string& tag) {
  const std::vector<Input_Step> steps = Play_Through();
  // PLAYER_E2E_TRACE=1 prints where the player is every ten frames, to write the route.
  const bool trace = std::getenv("PLAYER_E2E_TRACE") != nullptr;
  Play_Result result;
  // The save's scrambling seeds come from the time of day; here they are fixed.
  void (*const time_seeds)(uint8_t[3]) = Save_Seed_Source;
  Save_Seed_Source = [](uint8_t seeds[3]) { seeds[0] = 1, seeds[1] = 2, seeds[2] = 3; };
  result.run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        for (const Input_Step& step : steps)
          if (step.frame == r.frames) Input_Script_Set_Key(step.key, step.down);
        if (trace && r.frames % 10 == 0) {
          const Game_Event* guest =
              The_Current_Map.map_id == 1 ? The_Current_Map.Find_Event(Demo_Guest_Event) : nullptr;
          std::printf(
              "frame %d: map %d player %d %d dir %d frame %d tone %d %d %d guest %d %d script %d\n", r.frames,
              The_Current_Map.map_id, The_Game_Player.x, The_Game_Player.y, int(The_Game_Player.direction),
              The_Picture_List.Find(Demo_Message_Frame_Picture) ? 1 : 0, The_Screen_State.tone_current[0],
              The_Screen_State.tone_current[1], The_Screen_State.tone_current[2], guest ? guest->x : -1,
              guest ? guest->y : -1,
              The_Screen_State.main_interpreter.Is_Running() ? The_Screen_State.main_interpreter.Map_Event_Id
                                                             : -9);
        }
        if (const Game_Event* guest =
                The_Current_Map.map_id == 1 ? The_Current_Map.Find_Event(Demo_Guest_Event) : nullptr) {
          if (result.guest_start_x < 0)
            result.guest_start_x = result.guest_min_x = result.guest_max_x = guest->x;
          result.guest_min_x = std::min(result.guest_min_x, guest->x);
          result.guest_max_x = std::max(result.guest_max_x, guest->x);
          if (guest->x == result.guest_start_x && result.guest_min_x < result.guest_start_x)
            result.guest_came_back = true;
        }
        const Event_Interpreter& main = The_Screen_State.main_interpreter;
        if (The_Current_Map.map_id == 1 && main.Is_Running() && main.Map_Event_Id == Demo_Guest_Event)
          result.guest_spoke = true;
        if (The_Screen_State.load_result == 1 && !result.loaded)
          result.loaded = true, result.load_frame = r.frames;
        if (result.loaded && r.frames == result.load_frame + 60)
          result.frame_after_load = The_Picture_List.Find(Demo_Message_Frame_Picture) != nullptr;
        if (r.frames == 60) result.choice_sounded = The_Sound_Manager.Row_Handle(2, Demo_Decision_Sound) != 0;
        if (result.bump_frame < 0 && The_Sound_Manager.Row_Handle(2, Demo_Bump_Sound) != 0)
          result.bump_frame = r.frames;
        for (const Checkpoint& point : Checkpoints)
          if (point.frame == r.frames) {
            const Presented_Frame& shown = Screen_Get_Presented_Frame();
            result.frames.push_back({point.name, shown.width, shown.height, shown.pixels});
            if (std::string(point.name) == "e2e_house")
              result.house_music = The_Screen_State.bgm_number,
              result.house_midi = The_Sound_Manager.bgm_is_midi;
          }
        if (r.frames < Last_Frame) return true;
        result.state = Final_State();
        return false;
      },
      {.tag = tag, .data_version = data_version});
  Save_Seed_Source = time_seeds;
  return result;
}

// The run went through without a report or a message box, to the end.
void Expect_Played_Through(const Play_Result& result) {
  ASSERT_TRUE(result.run.made);
  EXPECT_EQ(result.run.exit_code, 0);
  for (const std::string& report : result.run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(result.run.boxes.empty());
  ASSERT_EQ(result.frames.size(), std::size(Checkpoints));
  EXPECT_EQ(result.house_music, Demo_House_Music_Row);
  EXPECT_TRUE(result.house_midi);
  EXPECT_TRUE(result.choice_sounded);
  EXPECT_TRUE(result.guest_spoke) << "the walking guest can be talked to";
  // He walks left from where he stands and back again, never further.
  EXPECT_LT(result.guest_min_x, result.guest_start_x);
  EXPECT_EQ(result.guest_max_x, result.guest_start_x);
  EXPECT_TRUE(result.guest_came_back);
  // Only walking into a villager thumps: not the walls, trees and doors on the way.
  EXPECT_GE(result.bump_frame, Guest_Bump_Frame) << "bumped at frame " << result.bump_frame;
  EXPECT_LT(result.bump_frame, Guest_Bump_Frame + 20) << "bumped at frame " << result.bump_frame;
  // After the load the message frame is gone with the message it framed.
  EXPECT_TRUE(result.loaded) << "the scribe's load";
  EXPECT_FALSE(result.frame_after_load) << "the message frame stays over the map after the load";
}

std::string Golden_Path(const std::string& name) { return std::string(TEST_SOURCE_DIR) + "/golden/" + name; }

// The player writes pictures only into its game folder: while the goldens
// are written again, the golden folder is the game folder.
struct Golden_Folder_Writable {
  Golden_Folder_Writable() {
    if (Updating_Golden_Pictures()) File_Set_Game_Folder(Golden_Path(""));
  }
  ~Golden_Folder_Writable() {
    if (Updating_Golden_Pictures()) File_Layer_Term();
  }
};

TEST(Demo_Replay_Test, ThePlayThroughMatchesItsGoldenFramesAndFinalState) {
  const Play_Result result = Play_Demo(Demo_Newest_Data_Version, "demo_replay");
  Expect_Played_Through(result);
  const Golden_Folder_Writable writable;
  for (const Captured_Frame& frame : result.frames)
    EXPECT_TRUE(Matches_Shell_Golden(frame.name, frame.pixels, frame.width, frame.height)) << frame.name;

  const std::string path = Golden_Path("final_state.txt");
  if (Updating_Golden_Pictures()) {
    std::ofstream(path, std::ios::binary) << result.state;
    return;
  }
  EXPECT_EQ(result.state, Read_File(path));
}

// The same play-through as a game made with an older editor: Game.dat says
// version 200, so the text layout, the choices, the update order and the
// move routes all take their old rules. Where a frame or the final state
// comes out as the newest game's, the newest golden serves; the others have
// goldens of their own, named "v200_" and the newest's name. Updating writes
// an own golden only where this run differs from the newest golden on disk
// (written just before by the test above) and removes it where it no longer
// differs.
TEST(Demo_Replay_Test, AnOldGameOfVersion200PlaysThroughAsWell) {
  constexpr int Old_Version = 200;
  const std::string prefix = "v" + std::to_string(Old_Version) + "_";
  const Play_Result result = Play_Demo(Old_Version, "demo_replay_old");
  Expect_Played_Through(result);
  const Golden_Folder_Writable writable;
  for (const Captured_Frame& frame : result.frames) {
    const std::string own = prefix + frame.name;
    const ::testing::AssertionResult same =
        Equals_Shell_Golden(frame.name, frame.pixels, frame.width, frame.height);
    if (Updating_Golden_Pictures()) {
      if (same)
        std::filesystem::remove(Shell_Golden_Path(own));
      else
        EXPECT_TRUE(Matches_Shell_Golden(own, frame.pixels, frame.width, frame.height)) << own;
    } else if (std::filesystem::exists(Shell_Golden_Path(own))) {
      EXPECT_TRUE(Equals_Shell_Golden(own, frame.pixels, frame.width, frame.height)) << own;
    } else {
      EXPECT_TRUE(same) << frame.name << " (no golden of its own)";
    }
  }

  const std::string newest_state = Golden_Path("final_state.txt"),
                    own_state = Golden_Path(prefix + "final_state.txt");
  if (Updating_Golden_Pictures()) {
    if (result.state == Read_File(newest_state))
      std::filesystem::remove(own_state);
    else
      std::ofstream(own_state, std::ios::binary) << result.state;
    return;
  }
  EXPECT_EQ(result.state, Read_File(std::filesystem::exists(own_state) ? own_state : newest_state));
}

// A player who walks up to a villager from any side meets him: one tap
// steps a whole tile to stand beside him, the next walks into him (and the
// bump sounds), and the action key starts the talk. The elder on the
// village map, from below, from the left, from the right and from above.
TEST(Demo_Replay_Test, APlayerBesideTheElderOnAnySideBumpsIntoHimAndTalks) {
  constexpr int Elder_Event = 1, Elder_X = 8, Elder_Y = 8; // tiles
  struct Side {
    const char* name;
    int key;
    int dx, dy; // from the elder to where the player starts, two tiles away
  };
  const Side sides[] = {{"below", Key_Up, 0, 2},
                        {"left", Key_Right, -2, 0},
                        {"right", Key_Left, 2, 0},
                        {"above", Key_Down, 0, -2}};
  struct Seen {
    int stood_x = -1, stood_y = -1; // where the first tap left the player, in half tiles
    bool bumped = false, talked = false;
  };
  Seen seen[std::size(sides)];
  constexpr int Opening_Frames = 150, Side_Frames = 150;
  size_t side = 0;
  int64_t bumps_before = 0;
  const Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    // The greeting's message and choice: a tap every sixth frame.
    if (r.frames < Opening_Frames) {
      Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
      return true;
    }
    if (side >= std::size(sides)) return false;
    const Side& s = sides[side];
    const int t = (r.frames - Opening_Frames) % Side_Frames;
    auto bump_plays = [] {
      const auto at = The_Sound_Manager.se_last_use.find(Demo_Bump_Sound);
      return at == The_Sound_Manager.se_last_use.end() ? int64_t(-1) : at->second;
    };
    switch (t) {
    case 0: // as a transfer puts him there
      The_Game_Player.Move_To_Centered((Elder_X + s.dx) * 2, (Elder_Y + s.dy) * 2);
      break;
    case 10: Input_Script_Set_Key(s.key, true); break;
    case 12: Input_Script_Set_Key(s.key, false); break;
    case 50:
      seen[side].stood_x = The_Game_Player.x, seen[side].stood_y = The_Game_Player.y;
      bumps_before = bump_plays();
      Input_Script_Set_Key(s.key, true);
      break;
    case 53: Input_Script_Set_Key(s.key, false); break;
    case 80:
      seen[side].bumped = bump_plays() != bumps_before;
      Input_Script_Set_Key(Key_Return, true);
      break;
    case 82: Input_Script_Set_Key(Key_Return, false); break;
    case 90: {
      const Event_Interpreter& main = The_Screen_State.main_interpreter;
      seen[side].talked = main.Is_Running() && main.Map_Event_Id == Elder_Event;
      break;
    }
    case Side_Frames - 1: ++side; break;
    default: break;
    }
    // Then Enter until the talk has ended.
    if (t > 90 && t < Side_Frames - 10)
      Input_Script_Set_Key(Key_Return, t % 6 == 0 && The_Screen_State.main_interpreter.Is_Running());
    return true;
  });
  ASSERT_TRUE(run.made);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(run.boxes.empty());
  for (size_t i = 0; i < std::size(sides); ++i) {
    const Side& s = sides[i];
    // One tap: one whole tile, to stand right beside him.
    EXPECT_EQ(seen[i].stood_x, (Elder_X + s.dx / 2) * 2) << s.name;
    EXPECT_EQ(seen[i].stood_y, (Elder_Y + s.dy / 2) * 2) << s.name;
    EXPECT_TRUE(seen[i].bumped) << s.name << ": walking into the elder thumps";
    EXPECT_TRUE(seen[i].talked) << s.name << ": the action key starts the elder's talk";
  }
}

} // namespace
