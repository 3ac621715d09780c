/*
 * Runs the test-play screens as blocking calls, with draw, flip and poll loops of their own, so
 * the caller goes on once they return. The picture side turns the picture list into a vector of
 * indices, cuts it into pages and redraws when the page changes; the variable side builds its
 * whole text as lines first, then flows them into columns 320 pixels wide. Both draw on a darkened
 * copy of the screen. The picture page and the column offset survive between openings. When the
 * window must close, polling sets the scene index to -1 and the viewer returns.
 */
#include "driver/debug_viewers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/database.h"
#include "data/file_utils.h"
#include "driver/system_keys.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "text/text_codes.h"
#include "variables/variable_store.h"

namespace {

const unsigned Heading_Colour = 0xFFFFFF6F; // (255, 255, 111)
const unsigned Entry_Colour = 0xFFFFFFFF;

std::string Num(int v) { return std::to_string(v); }

// Holds the screen as it stood when the object was made and sets the font size back when it goes
// out of scope, so a return from anywhere in a viewer needs no clean-up of its own. A graph of -1
// means the copy could not be made: the later steps skip it and the page is drawn on a cleared
// screen.
struct Snapshot {
  int graph = -1;
  Snapshot() {
    graph = Graph_Make_Drawable(The_Screen_Metrics.width, The_Screen_Metrics.height, 0);
    if (graph != -1)
      Draw_Screen_Copy_To_Graph(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, graph);
  }
  ~Snapshot() {
    if (graph != -1) Graph_Delete(graph);
    Font_Set_Default_Size(The_Screen_State.text_size);
  }
  // Repaints the backdrop for a fresh page. Black at 190 of 255 over the opaque copy leaves about
  // a quarter of its brightness, and the blend mode ends at none so that the text drawn next is
  // not faded.
  void Draw_Darkened() const {
    Screen_Clear_Rect();
    Draw_Set_Blend_Mode(Blend_None, 255);
    if (graph != -1) Draw_Graph(0, 0, graph, 0);
    Draw_Set_Blend_Mode(Blend_Alpha, 190);
    Draw_Box(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, Color_From_Rgb(0, 0, 0), 1);
    Draw_Set_Blend_Mode(Blend_None, 255);
  }
};

// One pass of a viewer's wait; false when the window must close.
bool Viewer_Poll() {
  if (Message_Process() != 0) {
    // Run_Frame_Loop leaves on this value whether it is set during the game step or by the system
    // keys after it, so a viewer that gets false only has to unwind.
    The_Runtime_State.scene_index = -1;
    return false;
  }
  if (System_Keys_Wait_Hook) System_Keys_Wait_Hook();
  // The frame loop's own input update does not run while a viewer waits; without this one the keys
  // would keep their old state.
  The_Input_State.Update_Input();
  return true;
}

// An anchor outside 0 to 6 gets the upper-left label instead of a read past the table.
const char16_t* Anchor_Key(int anchor) {
  static const char16_t* names[] = {u"左上", u"中心", u"左下", u"右上", u"右下", u"中央上", u"中央下"};
  return anchor >= 0 && anchor <= 6 ? names[anchor] : names[0];
}

// Negative map event and common event ids are left out, while map and line are printed whatever
// they hold: {3, 5, -1, 12} gives " Map3 MapEv5 12行 ".
std::string Event_Text(const int32_t (&by)[4]) {
  // map, map event, common event, line
  std::string text = " Map" + Num(by[0]);
  if (by[1] >= 0) text += " MapEv" + Num(by[1]);
  if (by[2] >= 0) text += Message_Text(u" コモン") + Num(by[2]);
  text += " " + Num(by[3]) + Message_Text(u"行 ");
  return text;
}

} // namespace

// A picture takes four line heights, three of text and one of gap, and 28 pixels stay free: a
// height of 480 with lines of 10 gives 452 / 40 = 11. The inner max prevents a division by zero,
// the outer one gives the paging a divisor of at least 1.
int Pictures_Per_Page(int screen_height, int line_height) {
  return std::max(1, (screen_height - 28) / std::max(1, 4 * line_height));
}

// Pages count from 0, and the -1 keeps a full last page from being followed by an empty one: at 11
// per page, 22 pictures end on page 1 and 23 on page 2. `per_page` must not be 0.
int Picture_Viewer_Last_Page(int listed, int per_page) { return listed <= 0 ? 0 : (listed - 1) / per_page; }

namespace {

// A freely transformed picture lists its corners, in the order upper left, upper right, lower
// left, lower right, in place of position, anchor and size; its own label then replaces the kind.
std::string Head_Line(const Picture& p, const std::string& source) {
  std::string kind = Message_Text(p.is_text ? u"文字列:" : p.window_mode ? u"ウィンドウ:" : u"ファイル:");
  if (p.free_transform)
    return Fill_Message(Message_Text(u"■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s"),
                        {Num(p.id), Num(int(p.corner_x[0])), Num(int(p.corner_y[0])), Num(int(p.corner_x[1])),
                         Num(int(p.corner_y[1])), Num(int(p.corner_x[2])), Num(int(p.corner_y[2])),
                         Num(int(p.corner_x[3])), Num(int(p.corner_y[3])), Message_Text(u"自由変形:"),
                         source});
  return Fill_Message(Message_Text(u"■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s"),
                      {Num(p.id), Num(int(p.x)), Num(int(p.y)), Message_Text(Anchor_Key(p.anchor)),
                       Num(p.width), Num(p.height), kind, source});
}

} // namespace

// `index` is a position in the picture list, not on the viewer's page, and must be in range. A
// string picture's text is converted from a prefix that grows until the line is long enough.
std::string Picture_Viewer_Head_Line(int index) {
  const Picture& p = The_Picture_List.pictures[size_t(index)];
  if (!p.is_text) return Head_Line(p, p.file_name);
  // The line is drawn from x = 0; a glyph whose pen stands a little right of
  // the screen still reaches into it.
  const int font = Font_Get_Default_Handle();
  // At width 640 and a line height of 20 the reach is 720 pixels, so the first try below takes 4 *
  // 720 = 2880 bytes.
  const int reach = The_Screen_Metrics.width + 4 * std::max(1, Font_Get_Line_Height(font));
  // A line cut short is longer than the font draws in one piece, as the
  // whole line would be.
  for (size_t bytes = 4 * size_t(std::max(reach, 256));; bytes *= 4) {
    bool whole = false;
    std::string plain = Escaped_To_Plain_Text_Start(p.text_box.source, bytes, &whole);
    std::string line = Head_Line(p, Replace_All(plain, "\n", "\\n"));
    // Done when the text was taken in full or the line already runs past the reach; otherwise the
    // prefix came out too narrow and four times as many bytes are tried.
    if (whole || Font_Get_String_Fit(line, 0, reach, font) < line.size()) return line;
  }
}

std::string Picture_Viewer_Footer(int shown, int listed) {
  return Fill_Message(Message_Text(u"■■■■  %d / %d ■■■■"), {shown, listed});
}

// Maps entry numbers 0 to `total` onto the width less 5 pixels at either side; `last` is one past
// the last entry shown. At width 640, first 60 and last 120 of 240 fill x from 162 to 320. `total`
// is tested first because it is the divisor.
void Draw_Scroll_Bar(int first, int last, int total) {
  if (total <= 0) return;
  Draw_Box(5, The_Screen_Metrics.height - 10, The_Screen_Metrics.width - 5, The_Screen_Metrics.height,
           Color_From_Rgb(225, 225, 255), 0);
  Draw_Box(first * (The_Screen_Metrics.width - 10) / total + 5, The_Screen_Metrics.height - 10,
           last * (The_Screen_Metrics.width - 10) / total + 5, The_Screen_Metrics.height,
           Color_From_Rgb(125, 125, 255), 1);
}

void Show_Picture_Viewer() {
  if (!The_Run_Settings.test_play) return;
  Input_State& in = The_Input_State;
  Snapshot snapshot;
  Error_Box_Set_Font();
  std::vector<int> listed;
  // Read once at opening: letting go of Shift or the middle button later does not bring the other
  // pictures back.
  bool mouse_over_only = in.shift || in.mouse_middle;
  for (size_t i = 0; i < The_Picture_List.pictures.size(); i++)
    if (!mouse_over_only || The_Picture_List.pictures[i].Get_Property(8) == 1) listed.push_back(int(i));
  int h = The_Screen_Metrics.chip_size == 16 && The_Screen_Metrics.scale == 1 ? 9 : 10;
  int per_page = Pictures_Per_Page(The_Screen_Metrics.height, h);
  int last_page = Picture_Viewer_Last_Page(int(listed.size()), per_page);
  // The page is left from the last opening, when the list may have been longer.
  Picture_Viewer_Page = std::clamp(Picture_Viewer_Page, 0, last_page);
  // Declared outside the redraw loop so that a held key keeps its count when the page changes.
  int held = 0, held_up = 0;
  while (true) {
    snapshot.Draw_Darkened();
    Draw_String(
        0, 0,
        Message_Text(u"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"),
        Heading_Colour);
    int y = 2 * h;
    int first = Picture_Viewer_Page * per_page;
    int end = std::min(int(listed.size()), first + per_page);
    for (int k = first; k < end && y + 3 * h < The_Screen_Metrics.height - 28; k++) {
      const Picture& p = The_Picture_List.pictures[size_t(listed[size_t(k)])];
      Draw_String(0, y, Picture_Viewer_Head_Line(listed[size_t(k)]), Entry_Colour);
      Draw_String(
          0, y + h,
          Fill_Message(
              Message_Text(u"　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)"),
              {Num(p.opacity), Num(p.angle), Num(int(p.zoom_x)), Num(int(p.zoom_y)), Num(p.countdown),
               Num(p.length)}),
          Entry_Colour);
      Draw_String(0, y + 2 * h,
                  Fill_Message(Message_Text(u"　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】"),
                               {Event_Text(p.shown_by), Event_Text(p.moved_by)}),
                  Entry_Colour);
      // A small map of the screen with the picture's rectangle.
      int map_x = The_Screen_Metrics.width > 800 ? 630 : 500;
      // The small map is 30 pixels high and keeps the screen's proportions: 640 by 480 gives a
      // width of 40, and a picture x of 320 lands 20 pixels in.
      int map_w =
          The_Screen_Metrics.height > 0 ? The_Screen_Metrics.width * 30 / The_Screen_Metrics.height : 0;
      Draw_Box(map_x, y, map_x + map_w, y + 30, Color_From_Rgb(155, 155, 155), 1);
      if (The_Screen_Metrics.width > 0 && The_Screen_Metrics.height > 0) {
        int x0 = map_x + int(p.x) * map_w / The_Screen_Metrics.width,
            y0 = y + int(p.y) * 30 / The_Screen_Metrics.height;
        int x1 = x0 + p.width * map_w / The_Screen_Metrics.width,
            y1 = y0 + p.height * 30 / The_Screen_Metrics.height;
        Draw_Set_Blend_Mode(Blend_Alpha, 128);
        Draw_Box(x0, y0, x1, y1, Color_From_Rgb(205, 105, 105), 1);
        Draw_Set_Blend_Mode(Blend_None, 255);
        Draw_Box(x0, y0, x1, y1, Color_From_Rgb(255, 105, 105), 0);
      }
      y += 4 * h;
    }
    Draw_String(0, The_Screen_Metrics.height - 20, Picture_Viewer_Footer(end, int(listed.size())),
                Heading_Colour);
    // The test for an empty list also keeps `total` from being a zero divisor. Widths from 641 to
    // 799 get no bar.
    if (!listed.empty() && (The_Screen_Metrics.width <= 640 || The_Screen_Metrics.width >= 800)) {
      int bar_x = The_Screen_Metrics.width <= 640 ? 620 : 780;
      int total = int(listed.size());
      Draw_Box(bar_x, 5, bar_x + 16, 475, Color_From_Rgb(225, 225, 255), 0);
      // The track is 470 pixels long from y = 5: the second page of 11 among 44 pictures fills 122
      // to 240.
      Draw_Box(bar_x, 5 + first * 470 / total, bar_x + 16, 5 + end * 470 / total,
               Color_From_Rgb(125, 125, 255), 1);
    }
    Screen_Flip();
    // Nothing is redrawn while waiting: a break returns to the outer loop to draw the new page, a
    // continue polls again.
    while (true) {
      Time_Wait_Ms(16);
      if (!Viewer_Poll()) return;
      held = in.decision || in.mouse_left || in.dir4 == 2 ? held + 1 : 0;
      held_up = in.dir4 == 8 ? held_up + 1 : 0;
      // Repeat starts at the thirteenth poll, after about 0.2 s. The counter is not reset by a
      // page turn, so from then on a held key turns one page per poll.
      bool next = in.decision_new || in.mouse_left_new || in.dir4_new == 2 || in.wheel < 0 || held > 12;
      bool previous = in.dir4_new == 8 || in.wheel > 0 || held_up > 12;
      if (in.ctrl_new || in.cancel || in.mouse_right) return;
      if (next) {
        if (Picture_Viewer_Page >= last_page) {
          // On the last page a fresh press closes the viewer and rewinds it to the first page; the
          // wheel, the down key or a button still held from earlier pages just stays there.
          if (in.decision_new || in.mouse_left_new) {
            Picture_Viewer_Page = 0;
            return;
          }
          continue;
        }
        Picture_Viewer_Page++;
        break;
      }
      if (previous && Picture_Viewer_Page > 0) {
        Picture_Viewer_Page--;
        break;
      }
    }
  }
}

// Headings are added without being counted, so `total` agrees with the entry numbers given to the
// scroll bar and not with the number of lines.
std::vector<Variable_Line> Variable_Viewer_Lines(int* total) {
  std::vector<Variable_Line> lines;
  *total = 0;
  auto heading = [&](const char16_t* key) { lines.push_back({true, Message_Text(key)}); };
  heading(u"■通常変数-----");
  // Ten groups of normal variables, types 14 to 23; a group without rows
  // lists nothing.
  for (int g = 0; g < Variable_Viewer_Groups; g++) {
    int rows = std::max(0, The_System_Database.Data_Count(14 + g));
    for (int i = 0; i < rows; i++) {
      // Group and row are packed into one variable number: row 7 of group 3 is 2300007 and is
      // listed as V3-07.
      int value = The_Variable_Store.Get_Number(2000000 + 100000 * g + i);
      lines.push_back({false, Fill_Message(Message_Text(u"■V%d-%.2i:%5d(%s)"),
                                           {g, i, value, The_System_Database.Read_String(14 + g, i, 0)})});
      (*total)++;
    }
  }
  heading(u"■文字列変数---");
  for (int i = 0, rows = std::max(0, The_System_Database.Data_Count(4)); i < rows; i++, (*total)++)
    lines.push_back(
        {false, Fill_Message(Message_Text(u"●S%.2i:%s(%s)"), {i, The_Variable_Store.Get_String(3000000 + i),
                                                              The_System_Database.Read_String(4, i, 0)})});
  heading(u"■ｼｽﾃﾑ変数-----");
  for (int i = 0, rows = std::max(0, The_System_Database.Data_Count(6)); i < rows; i++, (*total)++)
    lines.push_back({false, Fill_Message(Message_Text(u"★Sys%.2i:%5d(%s)"),
                                         {i, The_Variable_Store.Get_Number(9000000 + i),
                                          The_System_Database.Read_String(6, i, 0)})});
  heading(u"■ｼｽﾃﾑ文字列(読み取り専用)---");
  for (int i = 0, rows = std::max(0, The_System_Database.Data_Count(5)); i < rows; i++, (*total)++)
    lines.push_back({false, Fill_Message(Message_Text(u"※SysS%.2i:%s(%s)"),
                                         {i, The_Variable_Store.Get_String(9900000 + i).substr(0, 32),
                                          The_System_Database.Read_String(5, i, 0)})});
  return lines;
}

namespace {

// How far the columns are shifted left, in pixels; kept between openings unless the caller asks
// for a reset.
int variable_offset = 0;

// Shows a page and waits; false when the window must close.
bool Variable_Page_Wait(int first, int last, int total) {
  Draw_Set_Blend_Mode(Blend_Alpha, 190);
  Draw_Scroll_Bar(first, last, total);
  Draw_Set_Blend_Mode(Blend_None, 255);
  Screen_Flip();
  Input_State& in = The_Input_State;
  int held = 0;
  while (true) {
    Time_Wait_Ms(16);
    if (!Viewer_Poll()) return false;
    if (in.decision_new || in.mouse_left_new) return true;
    held = in.decision || in.mouse_left ? held + 1 : 0;
    // Holding for about half a second (31 polls of 16 ms) counts as a press. The count starts from
    // 0 on the next page.
    if (held > 30) return true;
  }
}

} // namespace

void Show_Variable_Viewer(int reset_offset) {
  if (!The_Run_Settings.test_play) return;
  if (reset_offset) variable_offset = 0;
  while (true) {
    Snapshot snapshot;
    Error_Box_Set_Font();
    int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
    // The page width in whole columns, at least one. The 20 lets a screen slightly too narrow
    // still count its last column: 950 gives 960, while 800 gives 640.
    int c = std::max(320, (The_Screen_Metrics.width / scale * scale + 20) / 320 * 320);
    snapshot.Draw_Darkened();
    const Event_Interpreter& main = The_Screen_State.main_interpreter;
    Draw_String(0, 0,
                Fill_Message(Message_Text(u"Ev%d CommonEv%d %d行"),
                             {Num(main.Map_Event_Id), Num(main.Common_Event_Id), Num(main.Line)}),
                Heading_Colour);
    int total = 0;
    std::vector<Variable_Line> lines = Variable_Viewer_Lines(&total);
    int x = 0, y = 10, entry = 0, page_first = 0, last_column_x = 0;
    for (auto& line : lines) {
      // A heading also needs room for one line below it, so that it does not stand alone at the
      // foot of a column. At height 480 the limit is 452: an entry at y = 440 stays, a heading
      // there moves on.
      bool full = y + 10 >= The_Screen_Metrics.height - 28 ||
                  (line.heading && y + 20 >= The_Screen_Metrics.height - 28);
      if (full) {
        x += 320;
        y = 10;
        // The columns are used up: show the page, then carry on with the same line at the top of a
        // clean one. `entry` is one past the last entry drawn and so the first of the next page.
        if (x >= c) {
          if (!Variable_Page_Wait(page_first, entry, total)) return;
          page_first = entry;
          snapshot.Draw_Darkened();
          x = 0;
        }
        last_column_x = std::max(last_column_x, x);
      }
      Draw_String(x - variable_offset, y, line.text, line.heading ? Heading_Colour : Entry_Colour);
      y += 10;
      if (!line.heading) entry++;
    }
    // The loop shows a page when a further line needs room, so the last page is still waiting to
    // be shown here.
    if (!Variable_Page_Wait(page_first, entry, total)) return;
    if (variable_offset <= last_column_x - The_Screen_Metrics.height && last_column_x > 0) {
      variable_offset =
          std::min(last_column_x + 6 * The_Screen_Metrics.chip_size * scale, variable_offset + c);
      continue;
    }
    return;
  }
}
