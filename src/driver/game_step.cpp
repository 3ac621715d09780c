/*
 * Runs one step of the map screen: settle which map is loaded, finish a pending reload, update the
 * map, player, events, windows, pictures and sound, then draw if asked. Game_Step drives the rest,
 * and the parts communicate through flags in The_Runtime_State, The_Screen_State and the screen's
 * frame_loop. An event that starts a load or a reload, or ends the scene, cuts the step short
 * after the interpreters, and the reload is then done at the start of the next step. Updates run
 * whether or not the frame is drawn.
 */
#include "driver/game_step.h"

#include "data/database.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "data/save_manager.h"
#include "driver/frame_meter.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "map/map_screen.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/desktop_open.h"
#include "shell/download.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "sound/sound_manager.h"
#include "variables/variable_store.h"

std::vector<std::string>* Game_Step_Trace = nullptr;

namespace {

// Does nothing while no trace list is set. The name is passed by hand, so a call that is moved
// must take its Trace line along.
inline void Trace(const char* name) {
  if (Game_Step_Trace) Game_Step_Trace->emplace_back(name);
}

// A BGM or BGS played by file name is registered again in a spare row of the
// reloaded system database and played from there.
int Reregister_File_Sound(int kind, int row, const std::string& name, const int (&values)[3]) {
  Runtime_State& rs = The_Runtime_State;
  // Row -3 and the rows from the spare base up stand for sounds played by file name; other rows
  // still exist in the reloaded database and are returned unchanged.
  if (!(row == -3 || row >= rs.spare_sound_row[kind])) return row;
  if (name.empty()) return -1;
  // Ten spare rows are used in turn for each kind: with a base of 40 and a turn of 9 the sound
  // goes to row 49, and the next one to row 40 again.
  int spare = rs.spare_sound_row[kind] + rs.spare_sound_turn[kind];
  int type = kind + 1;
  The_System_Database.Write_String(type, spare, 0, name);
  for (int i = 0; i < 3; i++) The_System_Database.Write_Number(type, spare, i + 1, values[i]);
  The_Sound_Manager.Load_File_Sound(kind, spare, name);
  auto& named = Named_Sound_Map(kind);
  auto found = named.find(The_Game_Paths.data_folder_path + name);
  auto& rows = The_Sound_Manager.row_handles[kind];
  if (size_t(spare) >= rows.size()) rows.resize(size_t(spare) + 1, 0);
  // The handle is looked up by the full path, data folder included; a file that is not in the map
  // leaves 0 in the row.
  rows[size_t(spare)] = found != named.end() ? found->second : 0;
  rs.spare_sound_turn[kind] = (rs.spare_sound_turn[kind] + 1) % 10;
  return spare;
}

// Rebuilds what the screen holds from the data just loaded. The old graphics are released before
// the screen and the choice window load theirs again, and the sounds are registered before they
// are played by row.
void Reload_Step(Map_Screen& screen) {
  Runtime_State& rs = The_Runtime_State;
  Screen_State& ss = The_Screen_State;
  Trace("Reload");
  rs.key_input_flag = 0;
  ss.key_input_mode = -1;
  screen.choice_window.Close();
  Release_All_Graphics();
  screen.Update();
  screen.choice_window.Load_Window_Image();
  screen.message_window.Close();
  screen.message_window.Reset();
  // Both flags are cleared before the interpreters run, since Step_Cut_Short tests them in this
  // same step and would otherwise end it early.
  rs.reload_flag = 0;
  Game_Loaded_Flag = 0;
  // The rows are copied out first, because both fields are overwritten with -100 before the sounds
  // start again.
  int bgm = ss.bgm_number, bgs = ss.bgs_number;
  ss.bgm_number = ss.bgs_number = -100;
  bgm = Reregister_File_Sound(0, bgm, ss.bgm_name, ss.bgm_values);
  bgs = Reregister_File_Sound(1, bgs, ss.bgs_name, ss.bgs_values);
  The_Sound_Manager.Play(0, bgm, 20, 0, -1);
  The_Sound_Manager.Play(1, bgs, 20, 0, -1);
  Link_Databases();
  // The common events stay as the load or the reload left them: a test-play
  // load or reload has just read them again, a load outside test play keeps
  // the events the game inserted from ".common" files. Their commands are
  // compiled for the storage the load made.
  The_Variable_Store.Optimise_Common_Events();
  if (rs.layer_reload_flag) The_Current_Map.Load_Layers(The_Current_Map.map_id);
  ss.main_interpreter.Setup(1);
  // The mark is up for this one map update only, so code reached from it can tell it from an
  // ordinary update.
  Map_After_Reload_Mark = true;
  The_Current_Map.Update();
  Map_After_Reload_Mark = false;
  if (rs.clear_screen_request) {
    Screen_Clear();
    Screen_Flip();
    rs.clear_screen_request = 0;
  }
}

void Run_Interpreters() {
  Trace("Event_Interpreter::Run");
  The_Screen_State.main_interpreter.Run();
  Trace("Common_Event_Runner::Run");
  for (auto& runner : The_Current_Map.runners) runner.Run();
}

// True when the events have just made the rest of the step pointless: the live data was replaced
// or is about to be, or the scene has ended.
bool Step_Cut_Short() {
  return Game_Loaded_Flag || The_Runtime_State.reload_flag || The_Runtime_State.scene_index == -1;
}

// A map change asked for by this step's events is carried out first, so the windows, pictures and
// effects below are updated with the new map in place.
void Late_Updates(Map_Screen& screen) {
  if (The_Runtime_State.map_change_request) Apply_Map_Change(screen);
  Trace("Choice_Window::Update");
  screen.choice_window.Update();
  Trace("Message_Window::Update");
  screen.message_window.Update();
  Trace("Update_Pictures");
  Update_Pictures();
  Trace("Sound_Manager::Update_Fades");
  The_Sound_Manager.Update_Fades();
  Trace("Runtime_State::Update");
  The_Runtime_State.Update();
  Trace("Screen_State::Update_Effects");
  The_Screen_State.Update_Effects();
}

// Draws from back to front: map, tones, lower pictures, windows, upper pictures, flash,
// transition, overlay. The screen filter is applied at three points, numbered 0 to 2: before
// everything, between map and pictures, and after the overlay. With no_draw set, only the
// transition and the overlay are drawn between the filters.
void Draw_Frame(Map_Screen& screen) {
  Runtime_State& rs = The_Runtime_State;
  Screen_State& ss = The_Screen_State;
  screen.frame_loop.drew_last_frame = 1;
  int64_t draw_start = Time_Get_Now_Us();
  Trace("Screen_State::Apply_Screen_Filter(0)");
  ss.Apply_Screen_Filter(0);
  // A map whose ground covers the target draws over all of it: no clear.
  if (rs.no_draw || !ss.map_display_on || !screen.Ground_Covers_Target()) Screen_Clear_Rect();
  screen.frame_loop.draw_accumulator = 0;
  Draw_Set_Filter_Mode(0);
  if (rs.no_draw) {
    Trace("Runtime_State::Draw_Transition");
    rs.Draw_Transition();
  } else {
    Trace("Screen_State::Draw_Tone(0,0,0)");
    ss.Draw_Tone(0, 0, 0);
    if (ss.map_display_on) {
      Trace("Map_Screen::Draw");
      screen.Draw();
    } else {
      Trace("Runtime_State::Draw_Frozen_Screen");
      rs.Draw_Frozen_Screen();
    }
    Trace("Screen_State::Draw_Tone(1,0,0)");
    ss.Draw_Tone(1, 0, 0);
    Trace("Screen_State::Draw_Tone(0,1,0)");
    ss.Draw_Tone(0, 1, 0);
    Draw_Set_Filter_Mode(The_Screen_Metrics.filter_mode);
    // Adding black leaves the pixel's colour as it was; the blend mode is then put back for the
    // drawing that follows.
    Draw_Set_Blend_Mode(Blend_Add, 255);
    Draw_Box(0, 0, 1, 1, Color_From_Rgb(0, 0, 0), 1);
    Draw_Set_Blend_Mode(Blend_None, 255);
    Trace("Screen_State::Apply_Screen_Filter(1)");
    ss.Apply_Screen_Filter(1);
    // The capture is taken before any picture or window is drawn. When it reports 1, the cached
    // copy is dropped so that the older image is not used again.
    if (ss.Capture_Screen(1) == 1) Release_Cached_Image("<MAP_SCREENSHOT>");
    Trace("Draw_Picture_Layer(0)");
    Draw_Picture_Layer(0);
    // Full brightness again, so that nothing set while drawing the lower pictures carries over to
    // the windows.
    Draw_Set_Bright(255, 255, 255);
    Trace("Message_Window::Draw");
    screen.message_window.Draw();
    Trace("Choice_Window::Draw");
    screen.choice_window.Draw();
    Trace("Draw_Picture_Layer(1)");
    Draw_Picture_Layer(1);
    Draw_Set_Filter_Mode(0);
    Trace("Screen_State::Draw_Flash");
    ss.Draw_Flash();
    Trace("Runtime_State::Draw_Transition");
    rs.Draw_Transition();
    Trace("Apply_Input_Colors");
    ss.main_interpreter.Apply_Input_Colors();
    for (auto& event : The_Current_Map.events) event.Apply_Input_Colors();
    for (auto& runner : The_Current_Map.runners) runner.Update();
  }
  Trace("Draw_Status_Overlay");
  Draw_Status_Overlay();
  Trace("Screen_State::Apply_Screen_Filter(2)");
  ss.Apply_Screen_Filter(2);
  if ((Debug_Window_Dirty != 0)) Debug_Window_Refresh();
  // Cleared only here, so the request survives steps that draw nothing, and Game_Step reloads the
  // sprites in each of them until a frame is drawn.
  rs.graphic_reload_request = 0;
  rs.draw_duration_us = Time_Get_Now_Us() - draw_start;
}

} // namespace

void Game_Step(Map_Screen& screen) {
  Runtime_State& rs = The_Runtime_State;
  Screen_State& ss = The_Screen_State;
  if (The_Current_Map.map_id == -1) Apply_Map_Change(screen);
  // Entering the map can itself end the scene, so this is tested after the change.
  if (rs.scene_index == -1) return;
  if (rs.reload_flag) Reload_Step(screen);
  // Counts steps from 0 to 9999999, then starts again at 0.
  ss.text_option = (ss.text_option + 1) % 10000000;
  if (rs.tile_refresh_request) {
    rs.tile_refresh_request = 0;
    screen.tiles.Load_Tile_Flags();
    if (ss.tile_mode == 1) screen.tiles.Check_Tileset_Images();
  }
  // From data version 231 on, the player's input is handled in two halves around the interpreters,
  // and the members are updated before the events run. Older data has the events run first, then
  // both halves at once, with the members after the late updates. Games can depend on either
  // order.
  if (The_Game_Settings.Word(Word_Data_Version) >= 231) {
    Trace("Current_Map::Update");
    The_Current_Map.Update();
    Trace("Game_Player::Update_Input(0,1)");
    The_Game_Player.Update_Input(0, 1);
    Trace("Map_Screen::Update_Members");
    screen.Update_Members();
    Trace("Poll_Download");
    Poll_Download();
    Run_Interpreters();
    if (Step_Cut_Short()) return;
    Trace("Game_Player::Update_Input(1,0)");
    The_Game_Player.Update_Input(1, 0);
    Late_Updates(screen);
  } else {
    Trace("Current_Map::Update");
    The_Current_Map.Update();
    Run_Interpreters();
    if (Step_Cut_Short()) return;
    Trace("Game_Player::Update_Input(1,1)");
    The_Game_Player.Update_Input(1, 1);
    Late_Updates(screen);
    Trace("Map_Screen::Update_Members");
    screen.Update_Members();
    Trace("Poll_Download");
    Poll_Download();
  }
  Report_Failed_Desktop_Opener();
  Flush_Save_Slots();
  // The stamp goes in as a start time and comes out as a duration, drawing excluded: 5000 at the
  // start and 12000 now leave 7000.
  rs.step_stamps_us[0] = Time_Get_Now_Us() - rs.step_stamps_us[0];
  screen.tiles.scroll_x = The_Current_Map.display_x / 4;
  screen.tiles.scroll_y = The_Current_Map.display_y / 4;
  if (rs.graphic_reload_request) {
    // Only sprites that exist: the event list may have grown since the sprites were built.
    size_t count = std::min(screen.event_sprites.size(), The_Current_Map.events.size());
    for (size_t i = 0; i < count; i++) screen.event_sprites[i].Load_Graphic();
  }
  screen.frame_loop.drew_last_frame = 0;
  // Leaving here skips only the drawing; drew_last_frame stays 0, and Draw_Frame sets it to 1.
  if (screen.frame_loop.draw_flag == 0 || rs.screen_frozen) return;
  Draw_Frame(screen);
}

// A target on the map already loaded only moves the player; map setup, music and the release of
// graphics are for a different map. The followers are gathered last, once the player stands at the
// new place.
void Apply_Map_Change(Map_Screen& screen) {
  Runtime_State& rs = The_Runtime_State;
  Trace("Apply_Map_Change");
  rs.map_change_request = 0;
  bool changed = false;
  if (The_Current_Map.map_id != rs.target_map) {
    The_Sound_Manager.Release_Unused(0);
    The_Current_Map.Setup(rs.target_map);
    // Setup can end the scene; the player is then left where he was.
    if (rs.scene_index == -1) return;
    The_Current_Map.Play_Music();
    changed = true;
  }
  The_Game_Player.Move_To_Centered(rs.target_x, rs.target_y);
  The_Game_Player.Reset_Step_State();
  // Must be set before the map update below, so that the update finds the request.
  The_Current_Map.page_refresh_request = 1;
  The_Game_Player.last_input = -1;
  The_Current_Map.Update();
  if (changed) {
    Release_All_Graphics();
    screen.Update();
  }
  The_Game_Player.Gather_Followers();
}
