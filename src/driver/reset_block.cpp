// The reset block, the scene dispatch and the return to the title.
#include <string>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "data/save_manager.h"
#include "data/tile_set.h"
#include "driver/frame_meter.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "interpreter/system_values.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/mask_layer.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/replay_record.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "sound/sound_manager.h"
#include "text/font_tables.h"
#include "variables/variable_store.h"

void (*Frame_Loop_Test_Hook)() = nullptr;

void Empty_Function(Map_Screen&) {}

void Run_Game_Scene(Map_Screen& screen) { screen.Run_Frame_Loop(); }

Main_Scene::Main_Scene() {
  Scene_Table[0] = Empty_Function;
  Scene_Table[1] = Run_Game_Scene;
}

void Main_Scene::Dispatch() {
  int scene = The_Runtime_State.scene_index;
  if (scene == 0 || scene == 1) Scene_Table[scene](map_screen);
}

void Run_Reset_Block(Main_Scene& scene, bool first_pass) {
  // 1
  Draw_Loading_Screen(20);
  The_Runtime_State.Create_Work_Graphs();
  The_Picture_List.Clear(1);
  scene.Release();
  // 2-4: Game.dat again, the language, sampling and background running.
  if (!Load_Game_Settings(The_Game_Paths.exe_folder + The_Game_Paths.data_folder + "BasicData/Game.dat",
                          false))
    Load_Game_Settings(The_Game_Paths.exe_folder + "Game.dat", true);
  Message_Language_At_Reset();
  The_Screen_Metrics.filter_mode = The_Game_Settings.Byte(Byte_Draw_Filter);
  Draw_Loading_Screen(30);
  Window_Set_Run_In_Background(The_Game_Settings.Byte(Byte_Run_In_Background));
  The_Run_Settings.run_in_background = The_Game_Settings.Byte(Byte_Run_In_Background);
  Mouse_Set_Visible(The_Screen_State.cursor_visible);
  // 5-6: common events, with the record of inserted files and the name index.
  Common_Events = Common_Event_List();
  Draw_Loading_Screen(33);
  if (!Load_Common_Events("BasicData/CommonEvent.dat", true)) Game_Exit(1);
  Draw_Loading_Screen(37);
  // 7-8: the title, the sounds.
  Draw_Loading_Screen(40);
  Set_Window_Title(2);
  for (int kind = 0; kind < 3; kind++) The_Sound_Manager.Play(kind, -1, 0, 0, -1);
  for (int i = 0; i < 3; i++) The_Sound_Manager.Update_Fades();
  Draw_Loading_Screen(45);
  Sound_Delete_All(0);
  The_Sound_Manager = Sound_Manager();
  The_Sound_Manager.Reset_Slots();
  The_Sound_Manager.Update_Fades();
  // 9: the replay record or its seed.
  Draw_Loading_Screen(50);
  Game_Loaded_Flag = 0;
  if (!(Replay_Playing != 0))
    The_Replay_Record = Replay_Record();
  else
    Game_Random(2, The_Replay_Record.First_Seed());
  // 10: the databases (read just before on the first pass outside test play).
  if (!(first_pass && !The_Run_Settings.test_play)) Load_Databases(false, End_If_Asked_While_Loading);
  Draw_Loading_Screen(55);
  // 11-12: fonts, icons, work graphs, a fresh runtime state.
  The_Font_Tables.Setup_Fonts();
  Draw_Loading_Screen(63);
  Load_Icon_Images();
  The_Runtime_State.Create_Work_Graphs();
  Draw_Loading_Screen(67);
  {
    Runtime_State fresh;
    fresh.frozen_screen = The_Runtime_State.frozen_screen;
    fresh.frozen_map = The_Runtime_State.frozen_map;
    The_Runtime_State = fresh;
  }
  The_Runtime_State.Init_Spare_Sound_Rows();
  Draw_Loading_Screen(71);
  // 13-14: the changeable database, variables, screen state, player, map, pictures.
  Reload_Changeable_Database();
  The_Variable_Store = Variable_Store();
  The_Screen_State = Screen_State();
  The_Game_Player = Game_Player();
  The_Game_Player.Set_Graphic_File(The_Game_Settings.Text(Text_Player_Graphic));
  The_Current_Map = Current_Map();
  The_Picture_List = Picture_List();
  The_Input_State.Reset_Input();
  The_Variable_Store.screen_state = &The_Screen_State;
  Draw_Loading_Screen(77);
  // 15-16.
  for (int n = 1; n <= 4; n++) Set_System_Variable(n, -1);
  The_Game_Player.Refresh_Settings();
  Set_Frame_Skip(The_Config_Settings.FrameSkip);
  Draw_Loading_Screen(80);
  // A fresh save cache; a value not yet in its file (one whose write failed
  // and waits for its retry) is written first.
  The_Save_Manager.Reset();
  // 17: the scene runs; the first map is the system database's start position.
  The_Runtime_State.scene_index = 1;
  The_Current_Map.map_id = -1;
  The_Runtime_State.map_change_request = 0;
  The_Runtime_State.target_map = The_System_Database.Read_Number(7, 0, 0);
  The_Runtime_State.target_x = The_System_Database.Read_Number(7, 0, 1) * 2;
  The_Runtime_State.target_y = The_System_Database.Read_Number(7, 0, 2) * 2;
  The_Runtime_State.Create_Work_Graphs();
  Load_Tile_Sets(The_Current_Map.tile_sets);
  Draw_Loading_Screen(85);
  // 18-19.
  if (The_Run_Settings.test_play) {
    Build_Database_Name_Maps();
    The_Runtime_State.status_overlay_mode = 1;
  } else {
    The_Runtime_State.status_overlay_mode = -10;
  }
  Set_Window_Title(3);
  Draw_Loading_Screen(90);
  The_Variable_Store.Optimise_Common_Events();
  Draw_Loading_Screen(100);
  Set_Window_Title(4);
  The_Screen_State.main_interpreter.Setup(1);
  // 20-21.
  Link_Databases();
  for (int stage : {100, 130, 160, 190}) {
    Draw_Loading_Screen(stage);
    Wait_Loading_Step();
  }
  Draw_Loading_Screen(-999);
}

namespace {

void Return_To_Title() {
  The_Runtime_State.reload_flag = 1;
  Draw_Set_Screen(Back_Buffer_Screen);
  Draw_Loading_Screen(-999);
  Release_All_Graphics();
  Graph_Delete_All(0);
  Soft_Image_Delete_All();
  Clear_Mask_Layer();
  Draw_Loading_Screen(-1000);
  for (int stage : {-100, -67, -34, -1}) {
    Draw_Loading_Screen(stage);
    Wait_Loading_Step();
  }
}

} // namespace

int Run_Main_Loop(std::optional<Main_Scene>& scene) {
  Run_Reset_Block(*scene, true);
  while (true) {
    if (Message_Process() != 0) break;
    scene->Dispatch();
    int index = The_Runtime_State.scene_index;
    if (index == -1) break;
    if (index == 0) {
      Return_To_Title();
      Run_Reset_Block(*scene, false);
    }
  }
  // The player ends from here: the saves' values and Game.ini are written
  // in full, whatever request comes meanwhile.
  Process_Begin_Ending();
  scene.reset();
  Flush_Save_Slots();
  if (The_Runtime_State.ended_by_failure) return -1;
  if (Window_Check_Close_Request(0)) Game_Exit();
  return 0;
}
