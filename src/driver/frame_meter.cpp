/*
 * Measures the game's and the screen's frame rates and shows them in the window title, with a page
 * of debug data while F8 is held in test play. Two counts run apart: a counting call per game
 * frame feeds half-second slots and the play time, and an overlay call per drawn frame counts the
 * draws. The overlay call also acts on the status mode, where 0 stands for the game title, 1 for
 * the rate title, and -10 and -11 ask for a switch to them. The meter state keeps the counts and
 * the last title's values between calls.
 */
#include "driver/frame_meter.h"

#include <algorithm>
#include <cstdio>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/database.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/replay_record.h"
#include "shell/screen_metrics.h"
#include "shell/run_settings.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"

namespace {

std::string Num(int64_t v) { return std::to_string(v); }

void Set_Game_Title() {
  // An empty template setting falls back to the built-in one. The placeholders are replaced one
  // after another in the whole string, so a title that itself contains <SOFT> has it replaced too.
  std::string title = The_Game_Settings.Text(Text_Title_Template_2);
  if (title.empty()) title = Message_Text(u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
  title = Replace_All(title, "<TITLE>", The_Game_Settings.Text(Text_Title));
  title = Replace_All(title, "<TITLE_PLUS>", The_Game_Settings.Text(Text_Title_Plus));
  title = Replace_All(title, "<SOFT>", The_Config_Settings.SoftModeFlag >= 1 ? Message_Text(u"【ソフトウェアモード】") : "");
  // A window title held in the screen state takes the place of the finished template altogether.
  if (!The_Screen_State.window_title.empty()) title = The_Screen_State.window_title;
  Window_Set_Text(title);
  // The rate title is written again the next time it is asked for, even
  // with the same rates as the last one shown.
  Frame_Meter_State fresh;
  The_Frame_Meter.last_title_mode = fresh.last_title_mode;
  The_Frame_Meter.last_title_draw_fps = fresh.last_title_draw_fps;
  The_Frame_Meter.last_title_fps = fresh.last_title_fps;
  The_Frame_Meter.last_title_level = fresh.last_title_level;
}

const char* Test_Play_Level_Text(int level) {
  return level == 0 ? "NoSkip" : level == 1 ? "Skipx2" : "Skipx3";
}

const char16_t* Info_Level_Key(int level) {
  return level == 0   ? u"高スペック用/なめらか"
         : level == 1 ? u"中スペック用/ノーマル"
                      : u"低スペック用/ガクガク";
}

void Set_Test_Play_Rate_Title() {
  Runtime_State& rs = The_Runtime_State;
  // The largest stored value is shown, not the newest: refreshes come several drawn frames apart,
  // and a short peak between them would otherwise go unseen.
  int64_t d = 0;
  for (int64_t v : rs.step_stamps_us) d = std::max(d, v);
  std::string step = Step_Duration_Text(d);
  // A ring of the last five samples of the command counter, of which the largest is shown. It
  // moves on once per title refresh, not once per frame.
  The_Frame_Meter.command_ring[The_Frame_Meter.command_index % 5] = rs.Command_Counter;
  The_Frame_Meter.command_index = (The_Frame_Meter.command_index + 1) % 5;
  int c = 0;
  for (int v : The_Frame_Meter.command_ring) c = std::max(c, v);
  int mx = 0, my = 0;
  Mouse_Get_Position(&mx, &my);
  if (The_Screen_Metrics.scale >= 2) {
    mx /= The_Screen_Metrics.scale;
    my /= The_Screen_Metrics.scale;
  }
  // Tenths are cut, not rounded: a draw of 16651 µs reads 16.6ms and a count of 12345 reads 12.3k.
  std::string title =
      Fill_Message(Message_Text(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"),
           {Num(Draw_Fps), Num(rs.draw_duration_us / 1000), Num(rs.draw_duration_us % 1000 / 100),
            Test_Play_Level_Text(The_Screen_State.frame_skip), Num(Update_Fps_Counter(0)), Num(mx), Num(my),
            Num(Graph_Get_Handle_Count()), Num(c / 1000), Num(c % 1000 / 100), step});
  Window_Set_Text(title);
}

void Set_Rate_Title(int mode) {
  int r = Update_Fps_Counter(0);
  int level = The_Screen_State.frame_skip;
  // Skips the write when nothing it compares has changed. The mode is compared too, so a request
  // with -11 after a title written with 1 goes through even at equal rates.
  if (mode == The_Frame_Meter.last_title_mode && Draw_Fps == The_Frame_Meter.last_title_draw_fps && r == The_Frame_Meter.last_title_fps &&
      level == The_Frame_Meter.last_title_level)
    return;
  std::string change = The_Game_Settings.Byte(Byte_Key_F5) >= 1 ? Message_Text(u"(F5で変更)") : "";
  std::string title;
  if (The_Runtime_State.mouse_confine_enable == 1)
    title = Fill_Message(Message_Text(u"[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更 / F9:カーソルロック[%s]"),
                 {Num(Draw_Fps), Num(r), Message_Text(Info_Level_Key(level)), change,
                  The_Runtime_State.mouse_confine_switch == 1 ? "ON" : "OFF"});
  else
    title = Fill_Message(Message_Text(u"[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更"),
                 {Num(Draw_Fps), Num(r), Message_Text(Info_Level_Key(level)), change});
  Window_Set_Text(title);
  The_Frame_Meter.last_title_mode = mode;
  The_Frame_Meter.last_title_draw_fps = Draw_Fps;
  The_Frame_Meter.last_title_fps = r;
  The_Frame_Meter.last_title_level = level;
}

// The audio output's rate, buffers and latency, for the debug-data page.
std::string Audio_Output_Line() {
  // An output that runs without a device still reports its figures, with a note at the end; "off"
  // means that none is running.
  Sound_Output_Info o = Sound_Get_Output_Info();
  if (!o.running) return "[Audio] off";
  char text[128];
  std::snprintf(text, sizeof text, "[Audio] %d Hz  buffer %d + block %d frames = %.1f ms%s", o.rate,
                o.device_frames, o.block_frames, o.latency_ms, o.on_device ? "" : "  (no device)");
  return text;
}

// The debug-data page of test play, shown while F8 is held.
void Draw_Debug_Page() {
  const unsigned white = Color_From_Rgb(255, 255, 255), heading = Color_From_Rgb(255, 120, 120);
  Draw_Set_Bright(255, 255, 255);
  Draw_Set_Blend_Mode(Blend_Alpha, 180);
  Draw_Box(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, Color_From_Rgb(0, 0, 0), 1);
  Draw_Set_Blend_Mode(Blend_None, 255);
  Error_Box_Set_Font();
  Draw_String(
      0, 0,
      Fill_Message(Message_Text(
               u"[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]/ 現在マップ %d"),
           {Num(The_Picture_List.indexed_count), Num(int64_t(The_Picture_Image_Cache.names.size())),
            Num(Graph_Get_Handle_Count()), Num(Count_Loaded_Sounds()), Num(The_Current_Map.map_id)}),
      white);
  int y = 22, x = 120;
  Draw_String(0, y, Message_Text(u"[実行中並列コモン]"), heading);
  for (const auto& runner : The_Current_Map.runners) {
    if (!runner.running) continue;
    Draw_String(x, y, Num(runner.common_event_id) + "(" + Num(runner.Line()) + "),", white);
    x += 60;
    // Steps of 60 pixels, wrapping near the right edge: at width 640 the first row, which starts
    // beside its heading, holds eight entries (x = 120 to 540) and later rows ten.
    if (x > The_Screen_Metrics.width - 50) {
      y += 12;
      x = 0;
    }
  }
  y += 15;
  Draw_String(0, y, Message_Text(u"[実行中イベント]"), heading);
  const Event_Interpreter* interpreter = &The_Screen_State.main_interpreter;
  if (interpreter->Commands) {
    std::string text;
    int pieces = 0, line_x = 120;
    // Follows the first child from the main interpreter down to the innermost one, joined by
    // arrows. An interpreter with a child shows Line - 1, the innermost its Line as it stands.
    for (; interpreter; interpreter = interpreter->Child.empty() ? nullptr : &interpreter->Child[0]) {
      bool child = !interpreter->Child.empty();
      text += Fill_Message(Message_Text(u"<%s%s%s%s %d行>"),
                   {interpreter->Map_Event_Id != -1 ? "Ev" : "",
                    interpreter->Map_Event_Id != -1 ? Num(interpreter->Map_Event_Id) : "",
                    interpreter->Common_Event_Id != -1 ? Message_Text(u" ｺﾓﾝ") : "",
                    interpreter->Common_Event_Id != -1 ? Num(interpreter->Common_Event_Id) : "",
                    Num(child ? interpreter->Line - 1 : interpreter->Line)});
      if (child) text += " -> ";
      // Four interpreters fill a row; the following rows start at x = 10 since no heading stands
      // beside them.
      if (++pieces % 4 == 0) {
        Draw_String(line_x, y, text, white);
        line_x = 10;
        y += 12;
        text.clear();
      }
    }
    if (!text.empty()) Draw_String(line_x, y, text, white);
  }
  y += 22;
  Draw_String(0, y, Message_Text(u"[読込ピクチャ]"), heading);
  y += 12;
  for (const std::string& name : The_Picture_Image_Cache.names) {
    Draw_String(0, y, name, white);
    y += 12;
  }
  y += 12;
  Draw_String(0, y, Message_Text(u"[読込サウンド]"), heading);
  y += 12;
  for (int kind = 0; kind < 3; kind++) {
    const auto& rows = The_Sound_Manager.row_handles[kind];
    // Bounded by both the row count in use and the size of the handle list, as the two are kept
    // apart. A handle of 0 marks a row with nothing loaded, and the name is read from
    // system-database type `kind` + 1.
    for (int j = 0; j < The_Runtime_State.spare_sound_row[kind] && size_t(j) < rows.size(); j++) {
      if (rows[size_t(j)] == 0) continue;
      Draw_String(0, y, The_System_Database.Read_String(kind + 1, j, 0), white);
      y += 12;
    }
  }
  for (const auto* named : {&named_music, &named_effects})
    for (const auto& entry : *named) {
      Draw_String(0, y, entry.first, white);
      y += 12;
    }
  Draw_String(320, 62, Message_Text(u"[読込スプライト]"), heading);
  y = 76;
  for (const auto& entry : The_Graphic_Cache.name_map) {
    Draw_String(320, y, entry.first, white);
    y += 12;
  }
  Draw_Set_Blend_Mode(Blend_Alpha, 120);
  // The lists above have no lower limit and may run past y = 300. This second layer dims what they
  // left there, so it must come after them and before the audio line and picture numbers.
  Draw_Box(0, 300, The_Screen_Metrics.width, The_Screen_Metrics.height, Color_From_Rgb(0, 0, 0), 1);
  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_String(0, 304, Audio_Output_Line(), white);
  int px = 0, py = 322;
  const auto& pictures = The_Picture_List.pictures;
  for (size_t i = 0; i < pictures.size(); i++) {
    Draw_String(px, py, Num(pictures[i].id) + ",", white);
    px += 60;
    if (i >= 1 && i % 10 == 0) {
      px = 0;
      py += 12;
    }
  }
}

} // namespace

// A fresh state also clears the started flags, so both clocks begin at their next call instead of
// measuring from an old start. Draw_Fps lives outside the state and is cleared by itself.
void Reset_Frame_Meter() {
  The_Frame_Meter = Frame_Meter_State();
  Draw_Fps = 0;
}

// With `count` 1 a game frame is counted; with another value the call reads the rate, yet still
// brings the play time up to date.
int Update_Fps_Counter(int count) {
  int now = Time_Get_Now_Ms();
  if (!The_Frame_Meter.started) {
    The_Frame_Meter.started = true;
    The_Frame_Meter.slot_start = now;
    The_Frame_Meter.second_start = now;
  }
  if (count == 1) {
    The_Frame_Meter.slot_frames++;
    // The rate is the sum of two half-second slots, such as 30 + 29 = 59. After a reset it reads
    // low until both have been filled, which keeps Run_Frame_Loop on its millisecond path until 54
    // is reached.
    if (now - The_Frame_Meter.slot_start >= 500) {
      The_Frame_Meter.ring[The_Frame_Meter.ring_index] = The_Frame_Meter.slot_frames;
      The_Frame_Meter.ring_index = (The_Frame_Meter.ring_index + 1) % 2;
      The_Frame_Meter.slot_frames = 0;
      The_Frame_Meter.slot_start = now;
    }
  }
  if (now - The_Frame_Meter.second_start >= 1000) {
    // The start moves by whole seconds and not to `now`, so the remainder is not lost: after 2350
    // ms, 2 seconds are added and play_milliseconds becomes 350.
    int n = (now - The_Frame_Meter.second_start) / 1000;
    The_Screen_State.play_seconds += n;
    The_Frame_Meter.second_start += n * 1000;
  }
  // This field receives the start of the current second in milliseconds, not a rate.
  The_Runtime_State.fps_value = The_Frame_Meter.second_start;
  The_Screen_State.play_milliseconds = now - The_Frame_Meter.second_start;
  The_Screen_State.measured_fps = The_Frame_Meter.ring[0] + The_Frame_Meter.ring[1];
  return The_Screen_State.measured_fps;
}

// Writes a duration in microseconds as milliseconds with a bar of marks: one per millisecond for
// the first ten, then one at multiples of 3 up to 25, then one at multiples of 5. 16500 gives
// "16.5ms", ten strokes and two squares (for 12 and 15).
std::string Step_Duration_Text(int64_t d) {
  char head[64];
  std::snprintf(head, sizeof head, "%lld.%lldms", (long long)(d / 1000), (long long)(d % 1000 / 100));
  std::string text = head;
  int marks = 0;
  // The limit of 21 marks is reached at i = 55 and ends the loop there, however long the step
  // took.
  for (int64_t i = 0; i < d / 1000 && marks < 21; i++) {
    if (i < 10) {
      text += "|";
      marks++;
    } else if (i <= 25) {
      if (i % 3 == 0) {
        text += Message_Text(u"■");
        marks++;
      }
    } else if (i % 5 == 0) {
      text += Message_Text(u"★");
      marks++;
    }
  }
  return text;
}

// Counts 60 frames to the second, whatever the real pace: 225000 frames give 01:02:30.
std::string Replay_Clock_Text(int f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2i:%.2i:%.2i", f / 216000, f % 216000 / 3600, f % 3600 / 60);
  return text;
}

void Draw_Status_Overlay() {
  int now = Time_Get_Now_Ms();
  if (!The_Frame_Meter.overlay_started) {
    The_Frame_Meter.overlay_started = true;
    The_Frame_Meter.draw_second_start = now;
  }
  The_Frame_Meter.frames_drawn++;
  // Draw_Fps changes about once a second and holds the draws of the second just ended.
  if (now - The_Frame_Meter.draw_second_start >= 1000) {
    Draw_Fps = The_Frame_Meter.frames_drawn;
    The_Frame_Meter.frames_drawn = 0;
    The_Frame_Meter.draw_second_start = now;
  }
  if (Replay_Playing)
    Draw_String(530, 460, Replay_Clock_Text(The_Replay_Record.frames_played), Color_From_Rgb(235, 235, 255));
  int& mode = The_Runtime_State.status_overlay_mode;
  // Returning to 0 from another mode writes the game title once; -10 does so even when the mode
  // was 0 already. `mode` is a reference, so the request is cleared in the runtime state.
  if ((mode == 0 && The_Frame_Meter.previous_mode != 0) || mode == -10) {
    Set_Game_Title();
    mode = 0;
  } else if (mode == 1 || mode == -11) {
    if (The_Run_Settings.test_play) {
      mode = 1;
      // The title is rebuilt on each fifth drawn frame and when the count has just gone back to 0;
      // a request with -11 may therefore wait a few frames in test play.
      if (The_Frame_Meter.frames_drawn % 5 == 0) Set_Test_Play_Rate_Title();
    } else {
      // Called before the mode becomes 1, so that a request with -11 differs from the mode
      // remembered and is written at once.
      Set_Rate_Title(mode);
      mode = 1;
    }
  }
  if (The_Run_Settings.test_play && The_Input_State.f8) Draw_Debug_Page();
  The_Screen_State.drawn_fps = Draw_Fps;
  The_Frame_Meter.previous_mode = mode;
}
