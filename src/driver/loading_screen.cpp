// The window title while loading and the loading screen with its gauge.
#include "driver/loading_screen.h"

#include <algorithm>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "driver/game_main.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

namespace {

// Stage -1 gets no software-mode mark, whatever the setting.
std::string Soft_Text(int stage) {
  if (stage == -1) return std::string();
  return The_Config_Settings.SoftModeFlag >= 1 ? Message_Text(u"【ソフトウェアモード】") : std::string();
}

} // namespace

// Takes the game's own template or a built-in text, then fills in its tags. Stage -1 gives the
// title without a gauge step; stages 0 to 4 are the steps of the start-up.
std::string Window_Title_Text(int stage) {
  const Game_Settings& s = The_Game_Settings;
  std::string title;
  if (s.Is_Utf8() == 1) {
    title = s.Text(stage == -1 ? Text_Title_Template_2 : Text_Title_Template_1);
    if (!title.empty()) {
      title = Replace_All(title, "<TITLE>", s.Text(Text_Title));
      title = Replace_All(title, "<TITLE_PLUS>", s.Text(Text_Title_Plus));
      title = Replace_All(title, "<SOFT>", Soft_Text(stage));
      // Remembered globally, because the gauge step below tests this flag and not the text.
      Title_Gauge_Flag = title.find("<GUAGE>") != std::string::npos ? 1 : 0;
    }
  }
  // Reached when the game data is not UTF-8 or its template is empty.
  if (title.empty()) {
    if (stage == -1) {
      title = Message_Text(u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
      title = Replace_All(title, "<TITLE>", s.Text(Text_Title));
      title = Replace_All(title, "<TITLE_PLUS>", s.Text(Text_Title_Plus));
      title = Replace_All(title, "<SOFT>", "");
    } else {
      title = std::string(Message_Text(u"起動中です、初期化処理を行っています")) + " <GUAGE>" + "  <SOFT>";
      Title_Gauge_Flag = 1;
    }
  }
  // Four squares in all: stage 2 gives two filled and two empty, stage 4 four filled.
  if (stage >= 0 && stage <= 4 && Title_Gauge_Flag == 1) {
    std::string gauge;
    for (int i = 0; i < stage; i++) gauge += Message_Text(u"■ ");
    for (int i = stage; i < 4; i++) gauge += Message_Text(u"□ ");
    title = Replace_All(title, "<GUAGE>", gauge);
    // The built-in start-up text still holds its <SOFT> tag here; a template's was already
    // replaced above.
    title = Replace_All(title, "<SOFT>", Soft_Text(stage));
  }
  return title;
}

// Messages are processed during the start-up stages because the main loop is not yet there to do
// it.
void Set_Window_Title(int stage) {
  Window_Set_Text(Window_Title_Text(stage));
  if (stage >= 0 && stage <= 4) Message_Process();
}

// Turns each numbered tag into a number from 1 to n: with r = 7, "<RAND3>" becomes 7 % 3 + 1 = 2.
// The same r serves every tag in the name, so equal tags get equal numbers.
std::string Replace_Rand_Tags(std::string name, int r) {
  size_t at;
  while ((at = name.find("<RAND")) != std::string::npos) {
    size_t end = name.find('>', at);
    if (end == std::string::npos) break;
    std::string digits = name.substr(at + 5, end - at - 5);
    // At most nine digits are accepted, which keeps std::stoi within the range of an int.
    bool numeric = !digits.empty() && digits.size() < 10 &&
                   std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits.empty() && !numeric) break; // not a tag: leave the rest as it stands
    int n = numeric ? std::stoi(digits) : 0;
    if (n <= 0) n = 1; // "<RAND0>" and "<RAND>" count as 1
    // The number put in holds no tag, so every pass leaves one fewer and the loop ends.
    name.replace(at, end - at + 1, std::to_string(r % n + 1));
  }
  return name;
}

// Integer percentage of the full width: stage 55 of a 200-pixel gauge gives 110. The caller passes
// no negative stage.
int Loading_Gauge_Width(int stage, int gauge_width) {
  return std::min(stage, 100) * gauge_width / 100; // the fade-out stages draw the whole gauge
}

// 16 ms, about one frame at 60 Hz, so that the fade steps can be seen.
void Wait_Loading_Step() { Window_Wait_Us(16000); }

// Also handed to the database loading as a callback, so a request to end takes effect during that
// long step too.
void End_If_Asked_While_Loading() {
  if (Process_Termination_Requested()) Game_Exit(0);
}

// The stage selects the work: -1000 loads the images, -999 releases them, -100 to -1 fades in, 0
// to 100 fills the gauge and 101 to 199 fades out. Other values draw nothing.
void Draw_Loading_Screen(int stage) {
  End_If_Asked_While_Loading();
  const Game_Settings& s = The_Game_Settings;
  Loading_Images& loading = The_Loading_Images;
  // Taken on the first call, before a background name can need it.
  if (!loading.r_taken) {
    loading.r = Crt_Rand();
    loading.r_taken = true;
  }
  if (stage == -1000) {
    std::string errors;
    std::string background = s.Text(Text_Loading_Background);
    if (!background.empty()) {
      background = Replace_Rand_Tags(background, loading.r);
      // Names from Game.dat: only files inside the game folder are shown.
      loading.background =
          Is_Safe_Path(background) && File_Is_Inside_Game_Folder(The_Game_Paths.data_folder + background)
              ? Graph_Load(The_Game_Paths.data_folder + background)
              : -1;
      if (loading.background == -1)
        errors += Fill_Message(Message_Text(u"%s が見つかりません"), {background}) + "\r\n\r\n";
      else
        Graph_Get_Size(loading.background, &loading.background_width, &loading.background_height);
    }
    std::string gauge = s.Text(Text_Loading_Gauge);
    if (!gauge.empty()) {
      // The tag is an option, not part of the file name, so it is removed before loading.
      if (gauge.find("<LIGHT>") != std::string::npos) {
        gauge = Replace_All(gauge, "<LIGHT>", "");
        loading.gauge_additive = true;
      }
      loading.gauge = Is_Safe_Path(gauge) && File_Is_Inside_Game_Folder(The_Game_Paths.data_folder + gauge)
                          ? Graph_Load(The_Game_Paths.data_folder + gauge)
                          : -1;
      if (loading.gauge == -1)
        errors += Fill_Message(Message_Text(u"%s が見つかりません"), {gauge}) + "\r\n\r\n";
      else
        Graph_Get_Size(loading.gauge, &loading.gauge_width, &loading.gauge_height);
    }
    // Both images are tried first, so one screen can report two missing files.
    if (!errors.empty()) {
      const int old_size = Font_Get_Default_Size();
      Font_Set_Default_Size(14);
      Draw_String(10, 120, errors, Color_From_Rgb(255, 255, 255));
      Font_Set_Default_Size(old_size);
      Screen_Flip();
      // Read for 1.5 s, unless the player is asked to end or closes the window.
      Window_Wait_Us(1500000);
    }
    return;
  }
  if (stage == -999) {
    Crt_Srand(Tick_Count());
    // A new number for the next load, so a return to the title can show another background.
    loading.r = Crt_Rand();
    if (loading.background != -1) Graph_Delete(loading.background);
    if (loading.gauge != -1) Graph_Delete(loading.gauge);
    // With the handles at -1, a second release deletes nothing; the return to the title does
    // release again after the reset block has.
    loading.background = loading.gauge = -1;
    loading.gauge_width = loading.gauge_height = 0;
    return;
  }
  if (stage < -100 || stage > 199) return;
  // A scale not yet set counts as 1, so the images keep a size.
  int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  Screen_Clear_Rect();
  if (loading.background != -1) {
    Draw_Set_Blend_Mode(Blend_Alpha, 255);
    Draw_Graph_Stretched(0, 0, loading.background_width * scale, loading.background_height * scale,
                         loading.background, 1);
  }
  if (stage >= 0 && loading.gauge != -1) {
    int width = Loading_Gauge_Width(stage, loading.gauge_width);
    int x = s.Word(Word_Gauge_X), y = s.Word(Word_Gauge_Y);
    if (width > 0) {
      // Cuts out the left part of the gauge instead of squeezing the whole image into the width.
      int part = Graph_Derive_Region(0, 0, width, loading.gauge_height, loading.gauge);
      if (part != -1) {
        Draw_Set_Blend_Mode(loading.gauge_additive ? Blend_Add : Blend_Alpha, 255);
        Draw_Graph_Stretched(x * scale, y * scale, (x + width) * scale, (y + loading.gauge_height) * scale,
                             part, 1);
        // The region is made anew for each drawing, so its handle is given back here or they would
        // pile up.
        Graph_Delete(part);
      }
    }
  }
  // Bit 1 enables the fade-in. The black box thins as the stage nears zero: -100 gives 255, -67
  // gives 170, -1 gives 2.
  if (stage < 0 && (s.Byte(Byte_Loading_Fades) & 1)) {
    Draw_Set_Blend_Mode(Blend_Alpha, stage * -255 / 100);
    Draw_Box(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, Color_From_Rgb(0, 0, 0), 1);
  }
  // Bit 2 enables the fade-out: stage 130 gives an opacity of 76 and 190 gives 229.
  if (stage > 100 && (s.Byte(Byte_Loading_Fades) & 2)) {
    Draw_Set_Blend_Mode(Blend_Alpha, std::min(255, (stage - 100) * 255 / 100));
    Draw_Box(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, Color_From_Rgb(0, 0, 0), 1);
  }
  // The blend mode stays set between drawings, so it is put back for whatever draws next.
  Draw_Set_Blend_Mode(Blend_None, 255);
  Screen_Flip();
}
