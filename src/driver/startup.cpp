// The start-up sequence: command line, paths, the game's data, the screen
// mode, Game.ini and its start marker, the library, fonts, archive preloads,
// MIDI and the first loading of the databases.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalog/message_catalog.h"
#include "data/archive_keys.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "data/locate_game.h"
#include "driver/full_load.h"
#include "driver/game_main.h"
#include "driver/graphics_restore.h"
#include "driver/main_scene.h"
#include "driver/system_keys.h"
#include "interpreter/system_values.h"
#include "pictures/mask_layer.h"
#include "pictures/screen_state.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"
#include "shell/zip_unpack.h"

namespace {

const size_t Max_Tokens = 50;
const size_t Max_Examined_Tokens = 40;
const size_t Max_Token_Bytes = 255;
const int64_t Preload_Size_Limit = 134217728;      // 128 MiB: larger archives are read from the file
const int64_t Preload_Budget_Limit = 3145728000LL; // at most this much memory is used for preloads

void Log_Test_Play(const char16_t* key) {
  if (The_Run_Settings.test_play) Log_Append(Message_Text(key));
}

std::string Joined_Arguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; i++) {
    if (i > 1) line += ' ';
    line += argv[i] ? argv[i] : "";
  }
  return line;
}

// The archive named after the data folder: "Data/" gives "Data.marl".
std::string Data_Folder_Archive_Name() {
  std::string name = The_Game_Paths.data_folder;
  if (!name.empty()) name.pop_back();
  return name + Archive_Extension;
}

void Register_Private_Fonts(const std::string& folder, const std::string& prefix) {
  for (const char* pattern : {"*.ttf", "*.ttc"}) {
    std::vector<Folder_Entry> entries;
    Folder_List(folder, pattern, entries);
    for (auto& entry : entries) {
      if (entry.is_folder) continue;
      // Only a regular file of the game folder is handed to the font library
      // (a pipe would block it, a link could lead out of the game).
      const std::string disk = File_Find_On_Disk(prefix + entry.name); // relative to the game folder
      if (disk.empty() || !Path_Is_File(disk)) continue;
      End_If_Asked_While_Loading();
      Font_Add_Private_File(prefix + entry.name);
      Private_Fonts.push_back(prefix + entry.name);
    }
  }
}

void Preload_Archives() {
  Preloaded_Archives.clear();
  int64_t budget = std::min<int64_t>(int64_t(double(Memory_Available_Bytes()) * 0.6), Preload_Budget_Limit);
  std::string named = The_Game_Paths.exe_folder + Data_Folder_Archive_Name();
  if (Path_Is_File(named)) {
    int64_t size = File_Get_Size(named);
    End_If_Asked_While_Loading();
    if (size > 0 && size < Preload_Size_Limit && size < budget && Archive_Preload(named, 0) >= 0)
      Preloaded_Archives.push_back(named);
    return;
  }
  std::vector<Folder_Entry> entries;
  Folder_List(The_Game_Paths.data_folder_path, "*" + Archive_Extension, entries);
  for (auto& entry : entries) {
    if (entry.is_folder) continue;
    std::string path = The_Game_Paths.data_folder_path + entry.name;
    int64_t size = File_Get_Size(path);
    if (size <= 0 || size >= Preload_Size_Limit || size >= budget) continue;
    budget -= size;
    End_If_Asked_While_Loading();
    if (Archive_Preload(path, 0) >= 0) Preloaded_Archives.push_back(path);
    Message_Process();
  }
}

// A frame rate above the 60 the player supports is run at 60 and logged.
void Report_Unsupported_Frame_Rate() {
  int rate = The_Game_Settings.Byte(Byte_Frame_Rate);
  if (rate <= 60) return;
  Show_Error_Box(
      false,
      Fill_Message(Message_Text(u"Game.dat のフレームレート %d には対応していません。%d で動かします。"),
                   {Number_Text(rate), Number_Text(60)}));
}

} // namespace

std::vector<std::string> Split_Command_Line(const std::string& command_line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < command_line.size() && tokens.size() < Max_Tokens) {
    while (i < command_line.size() && (command_line[i] == ' ' || command_line[i] == '\t')) i++;
    size_t from = i;
    while (i < command_line.size() && command_line[i] != ' ' && command_line[i] != '\t') i++;
    if (i > from) tokens.push_back(command_line.substr(from, i - from));
  }
  return tokens;
}

bool Apply_Command_Line(const std::vector<std::string>& tokens) {
  bool debug_window = false;
  size_t count = std::min(tokens.size(), Max_Examined_Tokens);
  for (size_t i = 0; i < count; i++) {
    const std::string& token = tokens[i];
    if (token.empty()) break;
    if (token.size() > Max_Token_Bytes) continue; // an over-long token names nothing
    if (token == "Test_Of_Main")
      The_Run_Settings.test_play = 1;
    else if (token == "Use_Debug_Window")
      debug_window = true;
    else if (token == "-f") {
      std::string folder = i + 1 < tokens.size() ? tokens[i + 1] : std::string();
      if (folder.size() > Max_Token_Bytes) folder.clear();
      The_Game_Paths.data_folder = folder + "/";
      i++;
    } else if (token == "-key") {
      i++; // its NAME=VALUE is applied with the archive keys
    }
  }
  return debug_window;
}

int Apply_Archive_Key_Options(const std::vector<std::string>& tokens) {
  int applied = 0;
  size_t count = std::min(tokens.size(), Max_Examined_Tokens);
  for (size_t i = 0; i + 1 < count; i++) {
    if (tokens[i] != "-key") continue;
    const std::string& setting = tokens[++i];
    size_t equals = setting.find('=');
    if (equals != std::string::npos && Archive_Key_Set(setting.substr(0, equals), setting.substr(equals + 1)))
      applied++;
    else
      std::fprintf(stderr,
                   "-key %s: not NAME=VALUE with NAME one of DefaultKey, Kind10Key, Kind11Key, Kind12Key\n",
                   setting.c_str());
  }
  return applied;
}

void Apply_Screen_Settings() {
  const Game_Settings& s = The_Game_Settings;
  The_Screen_Metrics.scale = 1;
  switch (uint8_t(s.Byte(Byte_Chip_Size))) {
  case 0x30: The_Screen_Metrics.chip_size = 48; break;
  case 0x28: The_Screen_Metrics.chip_size = 40; break;
  case 0x20: The_Screen_Metrics.chip_size = 32; break;
  case 0x10: The_Screen_Metrics.chip_size = 16; break;
  default: break;
  }
  int base_width = s.Word(Word_Screen_Width), base_height = s.Word(Word_Screen_Height);
  if (s.Byte(Byte_Free_Screen_Size) == 1 && base_width == 320 && base_height == 240)
    The_Screen_Metrics.scale = 2;
  else
    The_Screen_Metrics.scale = s.Byte(Byte_Window_Scale);
  if (The_Screen_Metrics.scale <= 0)
    The_Screen_Metrics.scale = 1; // a scale byte of 0 or less draws at the base size
  The_Screen_Metrics.width = base_width * The_Screen_Metrics.scale;
  The_Screen_Metrics.height = base_height * The_Screen_Metrics.scale;
  // Rates above 60 would give a frame interval of 0 and stop every countdown:
  // the game runs at 60 (reported once the error log is fresh).
  The_Screen_Metrics.frame_interval = 60 / std::clamp(s.Byte(Byte_Frame_Rate), 1, 60);
}

int Game_Main(int argc, char** argv) {
  Set_Game_Ending();
  Install_Full_Load();
  The_System_Value_Services().set_screen_mode = Switch_Screen_Mode;
  // 1-3: the command line.
  The_Game_Paths.command_line = Joined_Arguments(argc, argv);
  The_Game_Paths.arguments.assign(argv, argv + (argc > 0 ? argc : 0));
  The_Run_Settings.test_play = 0;
  int major = 0, minor = 0;
  if (System_Get_Exe_Version(&major, &minor)) The_Run_Settings.version_code = major * 100 + minor / 10;
  Game_Settings_Player_Version = The_Run_Settings.version_code;
  std::vector<std::string> tokens = Split_Command_Line(The_Game_Paths.command_line);
  bool use_debug_window = Apply_Command_Line(tokens);

  // 4-7: library log, text code, message language, desktop depth.
  Log_Set_Output(The_Run_Settings.test_play);
  Text_Set_Char_Code(65001);
  Message_Language_At_Start_Up();
  int desktop_depth = Screen_Get_Desktop_Depth();
  Log_Test_Play(u"Main 初期化開始\n");
  Input_Set_Option(1);
  Window_Set_Icon_Id(100);
  Screen_Set_Use_Hardware(1);

  // 8-10: paths.
  The_Game_Paths.exe_folder = Folder_Get_Current();
  if (The_Game_Paths.exe_folder.empty() || The_Game_Paths.exe_folder.back() != '/')
    The_Game_Paths.exe_folder += '/';
  The_Game_Paths.data_folder_path = The_Game_Paths.exe_folder + The_Game_Paths.data_folder;
  File_Set_Game_Folder(The_Game_Paths.exe_folder);
  // Temporary files of writes that a killed player never finished, in
  // every folder its writes reach (a script names any folder of the game;
  // the staging merge writes all over the data folder).
  File_Remove_Stale_Temporaries(The_Game_Paths.exe_folder, true);
  if (The_Run_Settings.test_play && Path_Exists(The_Game_Paths.exe_folder + "Game_PosErrorStop.txt"))
    The_Run_Settings.debug_options |= 1;
  std::string game_dat_path = The_Game_Paths.exe_folder + The_Game_Paths.data_folder + "BasicData/Game.dat";

  // 11-15: the file layer, the staging folder, the archives and their key.
  // The key strings: our defaults, then Game.ini's, then the command line's.
  Archive_Keys_Reset();
  Apply_Config_Archive_Keys();
  Apply_Archive_Key_Options(tokens);
  Archive_Set_Use(1);
  Apply_Downloaded_Files();
  End_If_Asked_While_Loading();
  if (!Locate_Game(The_Game_Paths.exe_folder, The_Game_Paths.data_folder, Archive_Extension)) return -1;

  // 16-18: Game.dat.
  if (!Load_Game_Settings(game_dat_path, true)) return -1;
  Graph_Set_Create_Option_A(0);
  Sound_Set_Volume_Curve(The_Game_Settings.Word(Word_Data_Version) <= 210 ? 1 : 0);
  Message_Language_Read_System_Name();
  Window_Set_Run_In_Background(1);
  The_Run_Settings.midi_enabled = 1;
  for (int n : {15, 16})
    if (size_t(n) < The_Game_Settings.byte_settings.size() && The_Game_Settings.byte_settings[size_t(n)] < 4)
      The_Game_Settings.byte_settings[size_t(n)] = 4;
  Log_Test_Play(u"ゲーム基本情報ファイル読み込み完了\n");

  // 19-22: screen mode and frame interval.
  int depth = desktop_depth == 16 ? 16 : 32;
  Apply_Screen_Settings();
  Screen_Set_Mode(The_Screen_Metrics.width, The_Screen_Metrics.height, depth, 60);
  Window_Set_Size_Change_Enable(1, 1);
  Screen_Set_Fullscreen_Scaling(The_Game_Settings.Byte(Byte_Draw_Filter) == 1 ? 0 : 1, 0);
  The_Screen_State.Init();

  // 23-28: Game.ini and the start marker.
  int start_marker = 0;
  Read_Config_File(start_marker, The_Config_Settings.SoftModeFlag, The_Config_Settings.WindowModeFlag,
                   The_Config_Settings.SEandBGM, The_Config_Settings.FrameSkip);
  if (desktop_depth == 24 && The_Config_Settings.WindowModeFlag == 1) {
    The_Config_Settings.WindowModeFlag = 0;
    Message_Box(
        Message_Text(
            u"24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全"
            u"画面で起動します。"),
        Message_Text(u"画面モード調整"));
  }
  Screen_Get_Display_Count();
  Screen_Select_Display(The_Config_Settings.Display_Number > 0 ? The_Config_Settings.Display_Number - 1 : -1);
  ChangeWindowMode(The_Config_Settings.WindowModeFlag == 1);
  if (The_Config_Settings.Old_DirectX_Use == 1) Screen_Set_Device_Kind(1);
  if (start_marker == 1) {
    The_Config_Settings.WindowModeFlag = 1;
    ChangeWindowMode(true);
    Message_Box(
        Message_Text(
            u"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下"
            u"のどちらかをお試しください。\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソ"
            u"フトウェアモード」にする。\r\n\r\n- または「Game.ini」を開き「SoftModeFlag」の行を「So"
            u"ftModeFlag=1」に書き替える。"),
        Message_Text(u"起動中です、初期化処理を行っています"));
  }
  if (The_Config_Settings.SoftModeFlag == 1) {
    Screen_Set_Use_Hardware(0);
    Screen_Set_Device_Option(0);
    Graph_Set_Create_Option_B(0);
  } else {
    // The file keeps the frame-skip level it holds: the reset block applies it.
    Write_Config_File(1, The_Config_Settings.FrameSkip);
  }

  // 29-31: the library and the loading screen.
  Window_Set_Style_Mode(7);
  Set_Window_Title(-1);
  Window_Set_Size_Scale(1.0, -1.0);
  if (Library_Init() == -1) {
    Show_Fatal_Error_Box(
        Message_Text(u"起動に失敗しました。\r\nすでにGame.exeが実行されている可能性があります。\r\n\r\n※タス"
                     u"クバー上にもGameを確認できない場合は、\r\n　Ctrl+Alt+Delの「タスクマネージャ」からGame"
                     u"プロセスを切ってください。"),
        Message_Text(u"エラー"));
    Write_Config_File(0, The_Config_Settings.FrameSkip);
    return -1;
  }
  Set_Window_Title(0);
  Draw_Loading_Screen(-1000);
  for (int stage = -100; stage <= 0; stage += 10) {
    Draw_Loading_Screen(stage);
    Wait_Loading_Step();
  }

  // 32-33: the game's private fonts.
  Folder_Set_Current(The_Game_Paths.exe_folder);
  Register_Private_Fonts(The_Game_Paths.exe_folder, "");
  Register_Private_Fonts(The_Game_Paths.data_folder_path, The_Game_Paths.data_folder);

  // 34-36: archives held in memory.
  Preload_Archives();
  Folder_Set_Current(The_Game_Paths.exe_folder);

  // 37-41.
  Draw_Loading_Screen(7);
  Main_Window_Handle = Window_Get_Main_Handle();
  Window_Set_Message_Hook(Main_Window_Hook);
  Graph_Set_Create_Option_C(0);
  Delete_Error_Log();
  Report_Unsupported_Frame_Rate();
  Screen_Get_Refresh_Rate();
  Window_Hook_Set_Handled(0);
  Set_Window_Title(1);
  if (use_debug_window && The_Config_Settings.WindowModeFlag != 0) Debug_Window_Open();
  if (The_Game_Settings.Byte(Byte_Use_Midi) == 1) {
    if (Midi_Load_Library() != 0) {
      Message_Box(Message_Text(Midi_Missing_Soundfont_Message()), Message_Text(u"初期化失敗"),
                  Message_Box_Ok_Cancel);
      The_Run_Settings.midi_enabled = 0;
    } else {
      Midi_Open_Device(The_Game_Settings.Byte(Byte_Midi_Output) == 0 ? -1 : -1100);
    }
  }
  Write_Config_File(0, The_Config_Settings.FrameSkip);
  Startup_Clipboard_Text = Clipboard_Get_Text();

  // 42: databases and the scene.
  Draw_Loading_Screen(12);
  Load_Databases(false, End_If_Asked_While_Loading);
  Build_Database_Name_Maps();
  std::optional<Main_Scene> scene;
  scene.emplace();
  Screen_Set_Restore_Callback(Set_Mode_Restore_Graphics);
  Draw_Loading_Screen(17);
  Log_Test_Play(u"タイトル処理開始\n");

  // 43: a clean slate for the first reset block.
  Draw_Set_Screen(Back_Buffer_Screen);
  Release_All_Graphics();
  Graph_Delete_All(0);
  Soft_Image_Delete_All();
  Clear_Mask_Layer();
  Draw_Loading_Screen(-1000);
  return Run_Main_Loop(scene);
}
