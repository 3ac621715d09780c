// The live objects: a fresh world after Reset_World, whatever state the game
// left in every one of them.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/archive_keys.h"
#include "data/common_event.h"
#include "data/cursor.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "data/save_manager.h"
#include "driver/frame_meter.h"
#include "driver/loading_screen.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/mask_layer.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/back_buffer.h"
#include "platform/font_internal.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/download.h"
#include "shell/error_display.h"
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
#include "support/data_file_writer.h"
#include "support/game_fixture.h"
#include "text/font_tables.h"
#include "text/message_window.h"
#include "variables/variable_store.h"

namespace {

// One change to every live object, as a game in play would leave it.
void Dirty_Every_Live_Object() {
  static Message_Window window;
  The_Game_Paths.exe_folder = "/games/one/";
  The_Screen_Metrics.width = 1280;
  The_Run_Settings.test_play = 1;
  Private_Fonts.push_back("own.ttf");
  System_Language_Name = "English";
  Startup_Clipboard_Text = "clip";
  The_Config_Settings.SEandBGM = 0;
  Config_File_Was_Read = true;
  Preloaded_Archives.push_back("Data.marl");
  The_Archive_Keys.default_key = "ZZZZZZZZ";
  Common_Event_Name_Index["start"] = 3;
  Inserted_Common_Files["extra.common"] = 200;
  Db_Type_Name_Maps[0]["Hero"] = 0;
  Db_Data_Name_Maps[1].resize(2);
  Db_Item_Name_Maps[2].resize(3);
  Changeable_Db_Item_Kinds.resize(1);
  Changeable_Db_Item_Defaults.resize(1);
  Changeable_Db_Initial_Counts.push_back(5);
  Changeable_Db_Project_Protected = true;
  Changeable_Db_Project_Key = 7;
  Changeable_Db_File_Version = 0xC4;
  Changeable_Db_Project_Utf8 = true;
  Db_File_Version = 0xC4;
  Project_Key_Byte = 9;
  Db_Read_Error_Flag = 1;
  Debug_Log = "log";
  The_Replay_Record.run_length = 4;
  Replay_Playing = 1;
  Replay_Ended = 1;
  The_Variable_Store.String_Variables.push_back("x");
  Archive_Extension = ".other";
  Game_Code_Page_Index = 3;
  Ansi_Code_Page = 1252;
  Message_Language = 0;
  Game_Dat_Code_Page_Byte = 4;
  Game_Dat_Language_Byte = 1;
  The_Graphic_Cache.name_map["a.png"] = 1;
  The_Game_Settings.byte_settings.clear();
  Game_Settings_Player_Version = 210;
  The_Input_State.history.hold_counter = 8;
  Pad_Dead_Zone_Set = true;
  The_System_Database.types.resize(1);
  The_User_Database.types.resize(2);
  The_Changeable_Database.types.resize(3);
  Common_Events.events.resize(4);
  Tile_Set_Data_Version = 2;
  The_Current_Map.map_id = 12;
  The_Game_Player.x = 6;
  The_Screen_State.draw_rate = 0.5f;
  The_Runtime_State.transition_wait_count = -10;
  named_music["Data/BGM/a.ogg"] = 4;
  named_effects["Data/SE/b.ogg"] = 5;
  The_Sound_Manager.row_handles[0].push_back(3);
  The_Font_Tables.created_count = 9;
  The_Picture_Image_Cache.names.push_back("p.png");
  The_Mask_Layer.created = 1;
  The_Picture_List.indexed_count = 2;
  Download_Published.status = 1;
  The_Save_Manager.loaded.insert("save01.sav");
  Window_Links.message = &window;
  Data_File_Cursor.position = 10;
  Save_Cursor.bound = 10;
  Use_Save_Cursor = 1;
  Current_Map_Event_Id = 5;
  Current_Common_Event_Id = 6;
  Current_Line = 7;
  The_Error_Band.shown_at_flip = 12;
  Abort_Request = 1;
  Value_Watch_Ids.insert(5);
  Picture_Watch_Ids.insert(5);
  Map_After_Reload_Mark = true;
  Debug_Window_Visible = 1;
  Debug_Window_Dirty = 1;
  Window_Maximized = 1;
  Debug_View.scroll_x = 3;
  The_Frame_Meter.frames_drawn = 30;
  Draw_Fps = 30;
  The_Game_Random = {12345, true};
  Fullscreen_Restore_Pending = 1;
  Picture_Viewer_Page = 2;
  Main_Window_Handle = &window;
  Title_Gauge_Flag = 1;
  The_Loading_Images.r_taken = true;
  Title_Return_Reason = 2;
  Game_Loaded_Flag = 1;
  Interpreters_Kept_Through_Load.resize(1);
  The_System_Value_State.clock_offset_seconds = 60;
  Desktop_Opener_Failure_Reported = true;
  Crt_Srand(4321);
}

TEST(Live_Objects, ResetWorldMakesEveryObjectFresh) {
  Reset_World();
  EXPECT_EQ(Live_Objects_Not_Fresh(), std::vector<std::string>());
  Dirty_Every_Live_Object();
  // Every object took its change: a new live object must be dirtied here too.
  std::vector<std::string> dirty = Live_Objects_Not_Fresh(), untouched;
  for (const std::string& name : Live_Object_Names())
    if (std::find(dirty.begin(), dirty.end(), name) == dirty.end()) untouched.push_back(name);
  EXPECT_EQ(untouched, std::vector<std::string>());
  Reset_World();
  EXPECT_EQ(Live_Objects_Not_Fresh(), std::vector<std::string>());
  // The old seed is forgotten: the fresh replay record seeded the generator
  // again and holds its seed.
  EXPECT_EQ(The_Replay_Record, Replay_Record());
  EXPECT_NE(Game_Random(1), 12345);
  // The C run-time generator gives the first number of a fresh process.
  EXPECT_EQ(Crt_Rand(), 41);
}

TEST(Live_Objects, ConstructorsSeeTheFreshRecordsTheyRead) {
  // The screen state sizes its text by the screen width, and the runtime
  // record picks its text layout by the game-data version.
  Dirty_Every_Live_Object();
  The_Screen_Metrics.width = 320;
  The_Game_Settings = Game_Settings();
  The_Game_Settings.word_settings[Word_Data_Version] = 150;
  Reset_World();
  EXPECT_EQ(The_Screen_State, Screen_State());
  EXPECT_EQ(The_Runtime_State, Runtime_State());
  EXPECT_EQ(The_Runtime_State.old_text_pair[0], 0);
}

// A game that played took its screenshots into images its screen record
// owns and drew its screen; the reset leaves the fresh record without them,
// and no screen: the next game starts from none, as the first one did.
TEST_F(Game_Folder_Test, AGameThatPlayedLeavesAFreshWorldAfterTheReset) {
  Write_Minimal_Game();
  Frame_Loop_Test_Hook = [] {
    Draw_Set_Blend_Mode(Blend_Add, 128);
    Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game(), 0);
  ASSERT_NE(Back_Buffer_View().pixels, nullptr);
  if (Library_Is_Initialised()) Library_End();
  Reset_World();
  EXPECT_EQ(Live_Objects_Not_Fresh(), std::vector<std::string>());
  EXPECT_EQ(Back_Buffer_View().pixels, nullptr);
  int mode = -1, param = -1;
  Draw_Get_Blend_Mode(&mode, &param);
  EXPECT_EQ(mode, Blend_None);
  EXPECT_EQ(param, 255);
}

// What a start set up for its run goes with the reset: the key strings its
// -key option gave, and the pad's dead zone, which the next game's first
// input update sets again (a test that reads the raw stick sets it to none
// in between).
TEST_F(Game_Folder_Test, WhatAStartSetUpForItsRunGoesWithTheReset) {
  Write_Minimal_Game();
  static double dead_zone;
  static std::string default_key;
  Frame_Loop_Test_Hook = [] {
    dead_zone = Joypad_Get_Dead_Zone(1);
    default_key = Archive_Keys().default_key;
    Window_Test_Request_Close();
  };
  struct Start_Case {
    const char* name;
    std::vector<std::string> args;
    const char* key; // the default key string while the game runs
  };
  const Start_Case starts[] = {
      {"a start with a key option", {"-key", "DefaultKey=ZZZZZZZZ"}, "ZZZZZZZZ"},
      {"the next start, without one", {}, Archive_Default_Key_String_Default},
  };
  for (const Start_Case& start : starts) {
    dead_zone = -1;
    default_key.clear();
    EXPECT_EQ(Run_Game(start.args), 0) << start.name;
    EXPECT_EQ(default_key, start.key) << start.name;
    EXPECT_DOUBLE_EQ(dead_zone, 0.15) << start.name;
    if (Library_Is_Initialised()) Library_End();
    Reset_World();
    EXPECT_EQ(Archive_Keys().default_key, Archive_Default_Key_String_Default) << start.name;
    ASSERT_EQ(Joypad_Set_Dead_Zone(1, 0.0), 0);
  }
}

// A game of data version 210 or below starts the mixer on the linear volume
// curve; the next game, or a test that starts none, hears the square curve
// again.
TEST_F(Game_Folder_Test, AnOldGamesVolumeCurveGoesWithTheReset) {
  Game_Dat_Fixture game = Default_Game_Dat();
  game.words.resize(std::max(game.words.size(), size_t(Word_Data_Version) + 1));
  game.words[size_t(Word_Data_Version)] = 200;
  Write_Minimal_Game(game);
  static int curve;
  curve = -1;
  Frame_Loop_Test_Hook = [] {
    curve = Sound_Get_Volume_Curve();
    Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game(), 0);
  EXPECT_EQ(curve, 1);
  if (Library_Is_Initialised()) Library_End();
  Reset_World();
  EXPECT_EQ(Sound_Get_Volume_Curve(), 0);
}

// The face language a game's text language chose goes with the reset: a
// later game of a language without faces of its own (8 and above keep the
// default face) resolves faces as in a fresh process, not in the language
// of the game before it.
TEST_F(Game_Folder_Test, AGamesFaceLanguageGoesWithTheReset) {
  static int language;
  const int fresh = 0; // a fresh process's: Japanese
  struct Game_Case {
    const char* name;
    int8_t text_language; // Game.dat's code-page byte
    int faces;            // the face language while the game runs
  };
  const Game_Case games[] = {
      {"a Korean game", 2, 4},
      {"then a game of language 8", 8, fresh},
      {"a simplified Chinese game", 4, 2},
      {"then a game of language 99", 99, fresh},
  };
  for (const Game_Case& game : games) {
    if (&game != games) {
      TearDown();
      SetUp();
    }
    Game_Dat_Fixture dat = Default_Game_Dat();
    dat.bytes.resize(std::max(dat.bytes.size(), size_t(Byte_Code_Page) + 1));
    dat.bytes[size_t(Byte_Code_Page)] = game.text_language;
    Write_Minimal_Game(dat);
    language = -1;
    Frame_Loop_Test_Hook = [] {
      language = Font_Language_Now();
      Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), 0) << game.name;
    EXPECT_EQ(language, game.faces) << game.name;
    if (Library_Is_Initialised()) Library_End();
    Reset_World();
    EXPECT_EQ(Font_Language_Now(), fresh) << game.name;
  }
}

// While the window is open the reset leaves its screen as the window's
// start made it: black, at the screen mode's size, whatever was drawn.
TEST_F(Game_Folder_Test, TheResetLeavesAnOpenWindowABlackScreenOfItsSize) {
  ASSERT_EQ(Screen_Set_Mode(64, 48, 32, 60), 0);
  ASSERT_EQ(Library_Init(), 0);
  ASSERT_TRUE(Back_Buffer_Resize(8, 8));
  Draw_Box(0, 0, 8, 8, Color_From_Rgb(0, 255, 0), 1);
  Reset_World();
  const Pixel_View screen = Back_Buffer_View();
  EXPECT_EQ(screen.width, 64);
  EXPECT_EQ(screen.height, 48);
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 1, 1), 0xFF000000u);
  Library_End();
  ASSERT_EQ(Screen_Set_Mode(640, 480, 32, 60), 0);
}

} // namespace
