// The demo game saved in the middle of play and loaded again: the player
// mid-step with its followers, the house's guest on its route, a picture on
// its way, a tone changing, the music playing, variables and strings set.
// Every part reads back as it was saved, and saving again gives the same
// bytes. A save made in one run loads in the next, through the load command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/event_command.h"
#include "data/game_state_record.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "map/character_sprite.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_effects.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "support/data_file_writer.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "support/demo_sound.h"
#include "variables/variable_store.h"

namespace {

// Each test gives the number another value after its save, so the old value can come back only
// through the load.
constexpr int32_t Saved_Number = 2000040, Saved_Text = 3000003;

// Builds the save bytes of a record with fixed seeds and drops the first 20 bytes. Two saves
// compared this way cannot differ because of their seeds, and whatever stands in those 20 bytes is
// not compared. The build must give at least 20 bytes.
std::vector<uint8_t> Plain_Parts(Game_State_Record record) {
  const uint8_t seeds[3] = {0, 0, 0};
  std::vector<uint8_t> bytes = Build_Save_Bytes(record, seeds);
  return std::vector<uint8_t>(bytes.begin() + 20, bytes.end());
}

// What a load must bring back, taken when the game was saved.
struct Snapshot {
  int map_id = -1, player_x = 0, player_y = 0, direction = 0;
  std::vector<int> follower_x, event_x, route_index;
  int32_t number = 0;
  std::string text;
  int picture_count = 0;
  double picture_x = 0;
  int32_t picture_countdown = 0;
  std::vector<std::vector<int32_t>> filters;
  bool filtered_copy = false; // the filters were applied to a copy of the image
  int16_t tone_target = 0, tone_remaining = 0;
  int32_t bgm_number = -1;

  // Reads the live globals, so the moment of the call decides what is compared. To match a save,
  // it must run in the same frame callback as the save or the load.
  static Snapshot Take() {
    Snapshot s;
    s.map_id = The_Current_Map.map_id;
    s.player_x = The_Game_Player.x, s.player_y = The_Game_Player.y, s.direction = The_Game_Player.direction;
    for (const Game_Character& f : The_Game_Player.followers) s.follower_x.push_back(f.x);
    for (const Game_Event& e : The_Current_Map.events) {
      s.event_x.push_back(e.x);
      s.route_index.push_back(e.route_index);
    }
    s.number = The_Variable_Store.Get_Number(Saved_Number);
    s.text = The_Variable_Store.Get_String(Saved_Text);
    s.picture_count = int(The_Picture_List.pictures.size());
    // With no picture the fields keep their defaults, so two snapshots without pictures would
    // compare equal. The test therefore checks picture_count on its own.
    if (!The_Picture_List.pictures.empty()) {
      s.picture_x = The_Picture_List.pictures[0].x;
      s.picture_countdown = The_Picture_List.pictures[0].countdown;
      s.filters = The_Picture_List.pictures[0].filters;
      // Kept as a flag and not as the handle, so equality does not demand the same handle number
      // after a load.
      s.filtered_copy = The_Picture_List.pictures[0].filter_graph != -1;
    }
    s.tone_target = The_Screen_State.tone_target[0];
    s.tone_remaining = The_Screen_State.tone_remaining;
    s.bgm_number = The_Screen_State.bgm_number;
    return s;
  }
  // Compares every member, the vectors element by element and picture_x exactly. A field added to
  // the struct joins the comparison by itself, but Take must fill it or it compares default with
  // default.
  bool operator==(const Snapshot&) const = default;
};

} // namespace

TEST(Demo_Save_Test, AGameSavedMidPlayLoadsBackEqualAndSavesTheSameBytes) {
  Snapshot saved, loaded;
  std::vector<uint8_t> first, second;
  bool mid_step = false, load_ok = false;
  std::string file;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    // The key goes down on every sixth frame and up on the next, so each press is a new one: down
    // at 162, up at 163. The last press is at 168, and the key is left up from 169 on.
    if (r.frames <= 170) Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
    if (r.frames == 130) {
      Runtime_State& rs = The_Runtime_State;
      // This only asks for the move to map 1. The 70 frames up to frame 200 leave the game time to
      // carry it out, and the check on saved.map_id confirms that it did.
      rs.target_map = 1, rs.target_x = 6, rs.target_y = 6;
      rs.map_change_request = 1;
    }
    // Everything started here must still be under way at frame 212, when the game is saved. The
    // picture is shown before it is moved and filtered, since both calls work on picture 1.
    if (r.frames == 200) {
      The_Variable_Store.Set_Number(Saved_Number, 1234);
      The_Variable_Store.Set_String(Saved_Text, 0, "a journey");
      Show_Pictures(1, 1, "Picture/title.png", 1, 1, 10, 20, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, 0, 0);
      Move_Pictures(1, 1, 300, 200, 1, 128, 0, 120, 150, 150, 0, 0x646464, 0, 0);
      Apply_Picture_Effect(1, 1, Effect_Filter_Invert, 0, 0, 0, 0);
      Set_Tone_Target(120, -60, 0, 180);
      The_Sound_Manager.Play(0, Demo_Music_Row, 0, 0, -1);
      Input_Script_Set_Key(Key_Left, true);
    }
    if (r.frames == 212) {
      const Game_Player& p = The_Game_Player;
      // Off its rest position on either axis, the player is between two tiles. If the walking
      // speed changed so that the player stood still at frame 212, this would fail the test
      // instead of letting it pass without the mid-step case.
      mid_step = p.precise_x != p.Rest_Precise_X() || p.precise_y != p.Rest_Precise_Y();
      saved = Snapshot::Take();
      EXPECT_TRUE(Save_Game(Demo_Save_Slot, "Save/SaveData"));
      const std::string name = Save_File_Name(Demo_Save_Slot, "Save/SaveData");
      first = Plain_Parts(The_Save_Manager.Entry(Save_Key(Save_Full_Path(name))));
      // The file's contents are kept in memory so that the second run can write the file again for
      // itself.
      file = Read_Fixture_File(name);
      Input_Script_Set_Key(Key_Left, false);
      // The game goes on and changes.
      The_Variable_Store.Set_Number(Saved_Number, 5);
      The_Variable_Store.Set_String(Saved_Text, 0, "changed");
      The_Game_Player.Set_Position(2, 2);
      Erase_Pictures(1, 1, 0, 0, 0);
      Set_Tone_Target(0, 0, 0, 0);
      // The load must undo the changes above: the number goes from 5 back to 1234, the text from
      // "changed" to "a journey", and the erased picture returns.
      load_ok = Load_Save_Slot(The_Save_Manager, Demo_Save_Slot, true, false, "Save/SaveData");
      loaded = Snapshot::Take();
      // Saved in the same callback as the load. Were a frame to pass between them, the picture,
      // the tone and the characters would move on and the bytes would differ.
      EXPECT_TRUE(Save_Game(2, "Save/SaveData"));
      second =
          Plain_Parts(The_Save_Manager.Entry(Save_Key(Save_Full_Path(Save_File_Name(2, "Save/SaveData")))));
    }
    return r.frames < 230;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(mid_step) << "the player was to be saved in the middle of a step";
  EXPECT_TRUE(load_ok);
  // These checks prove that the snapshot caught a game in motion. Without them, two equal
  // snapshots of a game with no picture, tone or music would satisfy the comparison below.
  EXPECT_EQ(saved.map_id, 1);
  EXPECT_EQ(saved.picture_count, 1);
  EXPECT_GT(saved.picture_countdown, 0);
  EXPECT_EQ(saved.filters.size(), 1u);
  EXPECT_TRUE(saved.filtered_copy);
  EXPECT_GT(saved.tone_remaining, 0);
  EXPECT_EQ(saved.bgm_number, Demo_Music_Row);
  EXPECT_EQ(loaded, saved);
  // Two empty vectors would be equal too, so the first must hold something before the comparison
  // means anything.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second) << "saving again gives the same bytes";

  // A new run of the game loads that save through the load command.
  Snapshot restarted;
  Demo_Run again = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames == 5) {
      Write_Fixture_File(Save_File_Name(Demo_Save_Slot, "Save/SaveData"), file);
      Event_Interpreter& main = The_Screen_State.main_interpreter;
      Event_Command load;
      load.args = {220, 1, Demo_Save_Slot};
      Event_Command end;
      end.args = {Event_Command_End_Code};
      main.Own_Commands = {load, end};
      // Start gets the address of the interpreter's own list, so the list is filled first and
      // outlives this callback, unlike the local commands copied into it.
      main.Start(&main.Own_Commands, -1, -1);
    }
    if (r.frames == 30) restarted = Snapshot::Take();
    return r.frames < 30;
  });
  ASSERT_TRUE(again.made);
  EXPECT_EQ(again.exit_code, 0);
  for (const std::string& report : again.reports) ADD_FAILURE() << report;
  // The snapshot comes 25 frames after the command was started, so only values that stay put are
  // compared. Positions and countdowns have moved on by then.
  EXPECT_EQ(restarted.map_id, saved.map_id);
  EXPECT_EQ(restarted.number, 1234);
  EXPECT_EQ(restarted.text, "a journey");
  EXPECT_EQ(restarted.picture_count, 1);
}

// The demo's scribe saves the journey when asked, and loads it back when
// asked the next time.
TEST(Demo_Save_Test, TheScribeSavesAndLoadsTheJourney) {
  bool saved_file = false;
  int32_t after_load = -1;
  int phase = 0; // 0 arriving, 1 saving, 2 loading, 3 done
  // Set to 0 at a phase change and raised before use, so the first callback of a new phase sees 1.
  int frame_of_phase = 0;
  // Runs the scribe's commands on the main interpreter under the event's id, so the player need
  // not walk there. Gives false when the map has no event of that name.
  auto start_scribe = [] {
    for (Game_Event& e : The_Current_Map.events)
      if (e.record.head.name == "Scribe") {
        Event_Interpreter& main = The_Screen_State.main_interpreter;
        main.Own_Commands = e.commands;
        main.Start(&main.Own_Commands, e.id, -1);
        return true;
      }
    return false;
  };
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    const Runtime_State& rs = The_Runtime_State;
    // Both keys are let go first and the phase then presses what it needs, so a key that a phase
    // does not set stays up.
    Input_Script_Set_Key(Key_Down, false);
    Input_Script_Set_Key(Key_Return, false);
    ++frame_of_phase;
    if (phase == 0) {
      Input_Script_Set_Key(Key_Return, r.frames <= 170 && r.frames % 6 == 0);
      if (r.frames == 130) {
        Runtime_State& change = The_Runtime_State;
        change.target_map = 1, change.target_x = 6, change.target_y = 6;
        change.map_change_request = 1;
      }
      // Tried on this one frame only. If a script is still running then, the phase stays 0 until
      // the limit of 800 frames and the checks at the end fail.
      if (r.frames == 200 && !The_Screen_State.main_interpreter.Is_Running()) {
        The_Variable_Store.Set_Number(Saved_Number, 1234);
        EXPECT_TRUE(start_scribe());
        phase = 1, frame_of_phase = 0;
      }
    } else if (phase == 1) {
      // The first choice is the highlighted one: Enter through it all.
      Input_Script_Set_Key(Key_Return, frame_of_phase % 6 == 0);
      // An idle interpreter counts as a finished script only from the 21st frame of the phase, so
      // a look taken too early does not pass for a completed save.
      if (frame_of_phase > 20 && !The_Screen_State.main_interpreter.Is_Running()) {
        saved_file = !Read_Fixture_File(Save_File_Name(Demo_Save_Slot, "Save/SaveData")).empty();
        The_Variable_Store.Set_Number(Saved_Number, 5);
        EXPECT_TRUE(start_scribe());
        phase = 2, frame_of_phase = 0;
      }
    } else if (phase == 2) {
      // While the choice stands on its first entry, Down moves off it. On another entry, or with
      // no choice open, Enter goes on.
      if (rs.choice_link && rs.choice_value == 0)
        Input_Script_Set_Key(Key_Down, frame_of_phase % 4 == 0);
      else
        Input_Script_Set_Key(Key_Return, frame_of_phase % 6 == 0);
      // Seeing 1234 again means that the load ran. After 200 frames without it the phase ends
      // anyway, and after_load then holds 5 and fails the check.
      if (The_Variable_Store.Get_Number(Saved_Number) == 1234 || frame_of_phase > 200) {
        after_load = The_Variable_Store.Get_Number(Saved_Number);
        phase = 3;
      }
    }
    return phase < 3 && r.frames < 800;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(saved_file);
  EXPECT_EQ(after_load, 1234);
}

// An event erased before a save stays erased after the save is loaded into
// the running game: its graphic is gone, and so is its sprite's sheet.
TEST(Demo_Save_Test, AnEventErasedBeforeASaveStaysEmptyAfterTheLoad) {
  constexpr int Guard = 5;
  // The starting values differ from the expected ones, and -1 from -2, so the test fails if the
  // frames that fill them in are never reached.
  std::string graphic_before, graphic_after = "?", sprite_after = "?";
  int erased_after = -1, sprite_slot_after = 0;
  int32_t number_saved = -1, number_after = -2;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames <= 170) Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
    // Looked up again on each frame, so no pointer to the event is held across the load.
    Game_Event* guard = The_Current_Map.Find_Event(Guard);
    if (r.frames == 200 && guard) {
      graphic_before = guard->graphic_file;
      number_saved = The_Variable_Store.Get_Number(Saved_Number);
      // The script: erase the guard at once, save, load that save.
      Event_Interpreter& main = The_Screen_State.main_interpreter;
      auto command = [](std::vector<int32_t> args) {
        Event_Command c;
        c.args = std::move(args);
        return c;
      };
      // A number changed after the save shows that the load ran.
      main.Own_Commands = {command({173, Guard, 0}),          command({180, 2}),
                           command({220, 0, Demo_Save_Slot}), command({121, Saved_Number, 99, 0, 0}),
                           command({220, 1, Demo_Save_Slot}), command({Event_Command_End_Code})};
      main.Start(&main.Own_Commands, -1, -1);
    }
    if (r.frames == 260 && guard) {
      graphic_after = guard->graphic_file;
      erased_after = guard->erased;
      number_after = The_Variable_Store.Get_Number(Saved_Number);
      // A missing sprite gives "no sprite" and -2, which fail the checks, so it cannot pass for a
      // sprite whose sheet is gone.
      sprite_after = guard->sprite ? guard->sprite->file_name : "no sprite";
      sprite_slot_after = guard->sprite ? guard->sprite->image_slot : -2;
    }
    return r.frames < 262;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  // If the load had not run, the number would still be the 99 set after the save.
  EXPECT_EQ(number_after, number_saved) << "the save was loaded";
  // Had the guard been without a graphic from the start, an empty one after the load would prove
  // nothing.
  EXPECT_FALSE(graphic_before.empty()) << "the guard had a graphic";
  EXPECT_EQ(erased_after, 1);
  EXPECT_EQ(graphic_after, "");
  EXPECT_EQ(sprite_after, "");
  EXPECT_EQ(sprite_slot_after, -1);
}
