/*
 * Turns the key flags of The_Input_State into window, graphics and run-state changes.
 * Handle_System_Keys tests the keys in a fixed order, with the screenshot last because its wait
 * reads the input again. Window changes go through the shared WindowModeFlag and Window_Maximized,
 * which together tell full screen, window and maximised window apart. Reloads and the return to
 * the title do part of their work here and leave the rest as flags in The_Runtime_State.
 */
#include "driver/system_keys.h"

#include <cstdio>

#include "catalog/message_catalog.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "data/image_files.h"
#include "driver/debug_viewers.h"
#include "driver/frame_meter.h"
#include "driver/graphics_restore.h"
#include "map/current_map.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/download.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "text/font_tables.h"
#include "text/text_codes.h"

void (*System_Keys_Wait_Hook)() = nullptr;

namespace {

// localtime_r fills the caller's own struct, so no static buffer is shared with other code.
std::tm Local_Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

} // namespace

// Take_Screenshot calls this without a null test, so a replacement must be a real function.
std::tm (*Screenshot_Time_Source)() = Local_Now;

namespace {

// The first scale is 0.001 off, so the second call is a change of value even when the window
// already had the wanted scale: for 2 it sets 2.001, then 2.0.
void Set_Scale_Twice(double scale) {
  Window_Set_Style_Mode(7);
  Window_Set_Size_Scale(scale + 0.001, -1.0);
  Window_Set_Style_Mode(7);
  Window_Set_Size_Scale(scale, -1.0);
}

// Only a negative y is corrected, to 0; x stays as it is.
void Top_Edge_On_Screen() {
  int x = 0, y = 0;
  Window_Get_Position(&x, &y);
  if (y < 0) Window_Set_Position(x, 0);
}

void Show_Cursor_By_Setting() { Mouse_Set_Visible(The_Screen_State.cursor_visible); }

// In window mode each press goes one scale up while the next one fits the desktop, then to
// maximised, then back to scale 1. In full screen it only sets the scale to 1.0 again.
void Change_Window_Size() {
  if (The_Config_Settings.WindowModeFlag != 1) {
    Window_Set_Size_Scale(1.0, -1.0);
    Top_Edge_On_Screen();
    return;
  }
  int cx = 0, cy = 0;
  Screen_Get_Desktop_Size(&cx, &cy);
  // The 0.01 guards the truncation: a scale read back as 1.999 counts as 2, not 1.
  int n = int(Window_Get_Size_Scale() + 0.01);
  // Tested before the next scale is worked out, so a maximised window returns to scale 1 whatever
  // n is.
  if (Window_Maximized == 1) {
    Window_Restore();
    Window_Maximized = 0;
    Set_Scale_Twice(1.0);
    Window_Set_Icon_Id(100);
    Top_Edge_On_Screen();
  } else if (int next = Next_Window_Scale(n, The_Screen_Metrics.width, The_Screen_Metrics.height, cx, cy);
             next > 0) {
    Window_Restore();
    Set_Scale_Twice(next);
    Window_Set_Icon_Id(100);
    Top_Edge_On_Screen();
  } else {
    Window_Set_Style_Mode(2);
    Window_Maximize();
    Window_Maximized = 1;
  }
  Show_Cursor_By_Setting();
}

// Full screen goes to a window at scale 1; after that the key switches between that window and the
// maximised one. WindowModeFlag is 1 after every branch, so this key does not lead back to the
// full screen of flag 0.
void Switch_Full_Screen() {
  if (The_Config_Settings.WindowModeFlag <= 0) {
    ChangeWindowMode(true);
    Draw_Set_Screen(Back_Buffer_Screen);
    Reload_All_Graphics();
    Show_Cursor_By_Setting();
    Set_Scale_Twice(1.0);
    The_Config_Settings.WindowModeFlag = 1;
    Window_Set_Icon_Id(100);
  } else if (Window_Maximized == 1) {
    Window_Restore();
    Window_Maximized = 0;
    Set_Scale_Twice(1.0);
    The_Config_Settings.WindowModeFlag = 1;
    Window_Set_Icon_Id(100);
  } else {
    Window_Set_Style_Mode(2);
    Window_Maximize();
    Window_Maximized = 1;
    The_Config_Settings.WindowModeFlag = 1;
  }
}

// Dividing by s and multiplying again rounds the box down to whole scaled pixels. The blend mode
// is put back to none, so later drawing is not affected by alpha.
void Black_Screen_Box(int alpha) {
  int s = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  Draw_Set_Blend_Mode(alpha >= 255 ? Blend_None : Blend_Alpha, alpha);
  Draw_Box(0, 0, The_Screen_Metrics.width / s * s, The_Screen_Metrics.height / s * s, Color_From_Rgb(0, 0, 0),
           1);
  Draw_Set_Blend_Mode(Blend_None, 255);
}

// The notice is drawn and flipped before Reload_Game_Data, so it is on the screen while the files
// are read. Unlike Reset_To_Title, this leaves scene_index alone.
void Test_Play_Reload() {
  Black_Screen_Box(180);
  Font_Set_Default_Size(10);
  const unsigned colour = Color_From_Rgb(200, 200, 255);
  struct Line {
    int y;
    const char16_t* key;
  } lines[] = {
      {150, u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だ"
            u"けで全画面"
            u"化です！）"},
      {168, u"・マップファイル"},
      {186, u"・タイルセット設定"},
      {204, u"・ユーザデータベース・システムデータベース"},
      {222, u"・コモンイベント"},
      {249, u"以上のファイルを最新版に更新しています。"},
      {294, u"※可変データベースは更新されませんのでご注意下さい。"},
  };
  for (auto& line : lines) Draw_String(50, line.y, Message_Text(line.key), colour);
  Screen_Flip();
  Reload_Game_Data();
  // The default size is shared, so the 10 used for the notice must not outlast it.
  Font_Set_Default_Size(The_Screen_State.text_size);
  The_Runtime_State.reload_flag = 1;
  The_Runtime_State.clear_screen_request = 1;
}

// A black frame is shown before the graphics are released. The icon images are loaded after the
// release, since they are needed again at once. The scene change itself is only requested, through
// scene_index and reload_flag.
void Reset_To_Title() {
  Title_Return_Reason = 1;
  Black_Screen_Box(255);
  Screen_Flip();
  Stop_Download();
  Release_All_Graphics();
  Clear_Glyph_Caches();
  The_Picture_List.Clear(1);
  Load_Icon_Images();
  The_Runtime_State.scene_index = 0;
  The_Runtime_State.reload_flag = 1;
}

// Places are worked out in unscaled pixels and then multiplied by s. At 640x480 and scale 1 the
// band runs from y 192 to 288, with the two lines at 228 and 252, less 10 when the chip size is
// 16.
void Show_Screenshot_Notice(const std::string& name) {
  int font = Font_Create("", 12);
  std::string t1 = Message_Text(u"スクリーンショットを撮影しました");
  int w1 = Font_Get_String_Width(t1, font), w2 = Font_Get_String_Width(name, font);
  int s = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  int hs = The_Screen_Metrics.height / s, ws = The_Screen_Metrics.width / s;
  Draw_Set_Blend_Mode(Blend_Alpha, 180);
  Draw_Box(0, int(hs * 0.4) * s, ws * s, int(hs * 0.6) * s, Color_From_Rgb(0, 90, 0), 1);
  Draw_Set_Blend_Mode(Blend_None, 255);
  int d = The_Screen_Metrics.chip_size == 16 ? (s == 1 ? -10 : s == 2 ? -20 : 0) : 0;
  unsigned white = Color_From_Rgb(255, 255, 255);
  Font_Draw_String(ws / 2 * s - w1 / 2, d + int(hs / 2.1) * s, t1, white, font);
  Font_Draw_String(ws / 2 * s - w2 / 2, d + int(hs / 1.9) * s, name, white, font);
  // The font is made anew for each notice, so it has to be deleted here or every screenshot would
  // leave one behind.
  Font_Delete(font);
  Screen_Flip();
}

// Waits until the player dismisses the notice; true when F11 or F12 ended
// the wait, for the caller to carry out.
bool Screenshot_Wait() {
  Input_State& in = The_Input_State;
  while (true) {
    // A non-zero result leaves the loop without any key; the counter and scene index are set
    // first, and false keeps the caller from acting on F11 or F12.
    if (Message_Process() != 0) {
      The_Runtime_State.Command_Counter = 5000000;
      The_Runtime_State.scene_index = -1;
      return false;
    }
    if (System_Keys_Wait_Hook) System_Keys_Wait_Hook();
    in.Update_Input();
    // These are the held states, tested before the dismissing keys, so F11 or F12 wins when both
    // come in the same pass.
    if (in.f12 || in.f11) return true;
    if (in.decision_new || in.escape_new || in.mouse_left_new || in.mouse_right_new) {
      The_Runtime_State.status_overlay_mode = The_Run_Settings.test_play ? -11 : -10;
      return false;
    }
    // Keeps the loop from spinning; it makes about 60 passes a second.
    Time_Wait_Ms(16);
  }
}

// True when F11 or F12 was pressed while the notice waited.
bool Screenshot_Key() {
  const Input_State& in = The_Input_State;
  if (!Window_Is_Active() || The_Config_Settings.ScreenShotFlag == 0 ||
      The_Game_Settings.Byte(Byte_Key_Screenshot) == 0)
    return false;
  // Print Screen counts only while its allow_keys entry is set; capture_key is taken without that
  // test.
  if (!in.capture_key && !(Key_Is_Print_Screen_Down() && in.allow_keys[0xB7])) return false;
  Window_Set_Text(Message_Text(u"スクリーンショット撮影中です、しばらくお待ち下さい"));
  std::string name = Take_Screenshot();
  if (name.empty()) {
    // Nothing was written: no notice of success.
    The_Runtime_State.status_overlay_mode = The_Run_Settings.test_play ? -11 : -10;
    return false;
  }
  Show_Screenshot_Notice(name);
  return Screenshot_Wait();
}

// F11: full screen (in test play: the reload, or full screen with Shift);
// F12: back to the title.
void Full_Screen_And_Reset_Keys(bool f11, bool f12) {
  const Game_Settings& s = The_Game_Settings;
  // Byte_Key_F11 is asked only outside test play; in test play F11 acts whatever the game's
  // setting is.
  if (!The_Run_Settings.test_play) {
    if (f11 && s.Byte(Byte_Key_F11) != 0) Switch_Full_Screen();
  } else if (f11) {
    if (The_Input_State.shift)
      Switch_Full_Screen();
    else
      Test_Play_Reload();
  }
  // The reset needs the consent of both the player's configuration and the game's settings.
  if (f12 && The_Config_Settings.F12_Reset != 0 && s.Byte(Byte_Key_F12) != 0) Reset_To_Title();
}

} // namespace

void Switch_Screen_Mode(int mode) {
  if (mode == 2) {
    The_Config_Settings.WindowModeFlag = 0;
    ChangeWindowMode(false);
  } else {
    The_Config_Settings.WindowModeFlag = 1;
    ChangeWindowMode(true);
    // The Window_Maximized tests skip needless window changes: mode 0 leaves a window the player
    // enlarged to scale 2 at that scale.
    if (mode == 1 && Window_Maximized != 1) {
      Window_Set_Style_Mode(2);
      Window_Maximize();
      Window_Maximized = 1;
    } else if (mode == 0 && Window_Maximized == 1) {
      Window_Restore();
      Window_Maximized = 0;
      Set_Scale_Twice(1.0);
      Window_Set_Icon_Id(100);
      Top_Edge_On_Screen();
    }
  }
  Draw_Set_Screen(Back_Buffer_Screen);
  Reload_All_Graphics();
  Show_Cursor_By_Setting();
}

// The extra 0.01 asks for a margin of 1% of the base size. For 640x480 on a 1920x1080 desktop,
// scale 2 needs 1286.4 by 964.8 and fits; scale 3 needs a width of 1926.4, so the result is 0.
int Next_Window_Scale(int n, int w, int h, int cx, int cy) {
  if (cx >= w * (n + 1.01) && cy >= h * (n + 1.01)) return n + 1;
  return 0;
}

std::string Screenshot_File_Name(const std::tm& t) {
  char name[96];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  std::snprintf(name, sizeof name, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

std::string Free_Screenshot_Name(const std::tm& time) {
  std::string name = Screenshot_File_Name(time);
  // Drops the four characters of ".png", so the number goes before the extension.
  std::string stem = name.substr(0, name.size() - 4);
  for (int n = 2; Path_Exists(name) && n < 10000; n++) name = stem + "_" + std::to_string(n) + ".png";
  return name;
}

std::string Take_Screenshot() {
  std::string name = Free_Screenshot_Name(Screenshot_Time_Source());
  int graph = Graph_Make_Drawable(The_Screen_Metrics.width, The_Screen_Metrics.height, 0);
  if (graph == -1) return std::string();
  Draw_Screen_Copy_To_Graph(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, graph);
  int saved = Graph_Save_Png(graph, 0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, name, 6);
  // Deleted whether or not the save succeeded; the early return above has no graph to free.
  Graph_Delete(graph);
  return saved == 0 ? name : std::string();
}

void Copy_Selection_To_Clipboard() {
  if (The_Config_Settings.ClipBoard_Use < 1 || The_Config_Settings.SelectedText_to_ClipBoard_F2 < 1) return;
  std::string text;
  int choice = The_Runtime_State.choice_value;
  // A choice of 0 to 9 indexes the text slots; with any other value the pictures are searched
  // instead.
  if (choice >= 0 && choice <= 9) {
    text = The_Runtime_State.choice_text_slots[choice];
  } else {
    bool found = false;
    auto& pictures = The_Picture_List.pictures;
    // Runs from the last picture to the first, so the last match in the list wins. Testing before
    // the decrement keeps the unsigned index from wrapping on an empty list.
    for (size_t i = pictures.size(); i-- > 0;) {
      Picture& p = pictures[i];
      if (p.Get_Property(8) >= 1 && p.is_text && p.drawn_opacity >= 1) {
        text = p.text_box.source;
        found = true;
        break;
      }
    }
    // Without a match the clipboard keeps what it holds.
    if (!found) return;
  }
  // The second pass resolves escapes that the first one uncovers.
  Set_Clipboard_Text(Escaped_To_Plain_Text(Escaped_To_Plain_Text(text)));
}

int Handle_System_Keys(int mode) {
  const Input_State& in = The_Input_State;
  const Game_Settings& s = The_Game_Settings;
  // These copies keep the state at entry, while in refers to the live input: after the screenshot
  // wait, in.f11 and in.f12 hold the newer state.
  bool f11 = in.f11_new || (mode == 1 && in.f11);
  bool f12 = in.f12_new || (mode == 1 && in.f12);
  if (in.f2_new && The_Config_Settings.SelectedText_to_ClipBoard_F2 == 1) Copy_Selection_To_Clipboard();
  if (in.f3_new && The_Run_Settings.test_play) {
    if (Debug_Window_Visible)
      Debug_Window_Close();
    else
      Debug_Window_Open();
  }
  if (in.f4_new && s.Byte(Byte_Key_F4) != 0) {
    Change_Window_Size();
    The_Runtime_State.Confine_Mouse(-1);
  }
  // Steps the frame skip through 0, 1, 2 and back to 0.
  if (in.f5_new && s.Byte(Byte_Key_F5) != 0) Set_Frame_Skip((The_Screen_State.frame_skip + 1) % 3);
  if (in.f8_new && s.Byte(Byte_Key_F8) != 0)
    The_Runtime_State.status_overlay_mode = (The_Runtime_State.status_overlay_mode + 1) % 2;
  if (in.f7_new && The_Run_Settings.test_play) Show_Picture_Viewer();
  // F9 has two uses, and in test play with confinement enabled one press does both.
  if (in.f9_new && The_Runtime_State.mouse_confine_enable != 0) {
    The_Runtime_State.Confine_Mouse(1 - The_Runtime_State.mouse_confine_switch);
    The_Runtime_State.status_overlay_mode = -10;
  }
  if (in.f9_new && The_Run_Settings.test_play) Show_Variable_Viewer(1);
  Full_Screen_And_Reset_Keys(f11, f12);
  // The request waits until the window is active and in full screen, and is cleared after one
  // reload.
  if (Fullscreen_Restore_Pending == 1 && Window_Is_Active() && The_Config_Settings.WindowModeFlag == 0) {
    Window_Set_Size_Scale(1.0, -1.0);
    Reload_All_Graphics();
    Show_Cursor_By_Setting();
    Fullscreen_Restore_Pending = 0;
  }
  // Set after the test above, so the recovery starts in a later call at the earliest.
  if (in.windows_key_new) Fullscreen_Restore_Pending = 1;
  // F11 or F12 that ended the screenshot notice's wait are carried out now.
  if (Screenshot_Key()) Full_Screen_And_Reset_Keys(in.f11, in.f12);
  return -1;
}
