// The work graphs, the screen transitions and the frozen screen.
#include <algorithm>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/graphic_cache.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"

namespace {

// System-database type of the transitions' rule images (item 0 the file).
constexpr int Rule_Image_Type = 11;

// Loads a rule image; a file that is missing, unreadable or outside the game
// folder gives -1, so the transition is drawn as a fade. It is reported once
// until the graphics are released, as every image that fails is (the
// graphic cache remembers its name): a game may prepare its transition at
// every transfer. (Graphic_Path gives no path for a name outside the game
// folder; the report names it then.)
int32_t Load_Rule_Image(const std::string& name, const std::string& path) {
  int32_t graph = path.empty() ? -1 : Graph_Load_Blend(path);
  if (graph <= 0 && The_Graphic_Cache.failed_names.emplace(name, Graphic_Cache::Failure{}).second)
    Show_Error_Box(
        true, Message_Text(u"【トランジション】ルール画像を読み込めませんでした。フェードで表示します"),
        Fill_Message(Message_Text(u"%s が見つかりません"), {path.empty() ? name : Game_File_Name(path)}),
        Get_Error_Location_Text());
  return graph;
}

// The share of the frozen copy still shown, 255 at the start to 0 at the end.
int Weight_Left(int32_t remaining, int32_t total) {
  return int(std::clamp<int64_t>(int64_t(remaining) * 255 / std::max(total, 1), 0, 255));
}

} // namespace

void Runtime_State::Create_Work_Graphs() {
  int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  int w = The_Screen_Metrics.width / scale * scale, h = The_Screen_Metrics.height / scale * scale;
  // A start and each return to the title ask for fresh work graphs three
  // times: one still of the screen's size is cleared, as though made again,
  // rather than replaced by a new one.
  for (int32_t* graph : {&frozen_screen, &frozen_map}) {
    if (*graph != -1 && Graph_Clear_Drawable(*graph, w, h) == 0) continue;
    if (*graph != -1) Graph_Delete(*graph);
    *graph = Graph_Make_Drawable(w, h);
  }
  reserved_event = -1;
}

void Runtime_State::Load_Transition_Image(int number, int frames, uint8_t option) {
  if (rule_image != transition_rule_graph && rule_image >= 1) Graph_Delete(rule_image);
  rule_image = 0;
  if (number >= 0) {
    const std::string name = The_System_Database.Read_String(Rule_Image_Type, number, 0);
    rule_image_name = Graphic_Path(name);
    rule_image = Load_Rule_Image(name, rule_image_name);
    rule_image_cleared = 0;
  } else if (number == -2) {
    // After the graphics were restored: the kept image again, nothing else.
    if (!rule_image_name.empty()) rule_image = Graph_Load_Blend(rule_image_name);
    return;
  } else {
    rule_image_name.clear();
    rule_image_cleared = 1;
  }
  prepared_frames = frames;
  transition_option = option;
}

bool Runtime_State::Freeze_Screen() {
  if (window_key_byte || transition_active) return false;
  screen_frozen = 1;
  Draw_Screen_Copy_To_Graph(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, frozen_screen);
  return true;
}

void Runtime_State::Start_Prepared_Transition() {
  screen_frozen = 0;
  transition_active = 1;
  transition_wait_count = prepared_frames;
  if (transition_rule_graph != rule_image) Graph_Delete(transition_rule_graph);
  transition_kind = rule_image_cleared;
  transition_rule_graph = rule_image;
  transition_total = transition_remaining = prepared_frames;
}

void Runtime_State::Draw_Transition() {
  if (!transition_active) return;
  Draw_Set_Bright(255, 255, 255);
  if (transition_remaining >= 0 && transition_total > 0) {
    const int left = Weight_Left(transition_remaining, transition_total);
    // A rule image that is missing or cannot be drawn gives the plain fade.
    bool drawn = false;
    if (transition_kind == 0) {
      Draw_Set_Blend_Mode(Blend_Alpha, 255);
      drawn = Draw_Graph_With_Blend_Graph(0, 0, frozen_screen, 0, transition_rule_graph, 255 - left, 64) == 0;
    }
    if (!drawn) {
      Draw_Set_Blend_Mode(Blend_Alpha, left);
      Draw_Graph(0, 0, frozen_screen, 0);
    }
    Draw_Set_Blend_Mode(Blend_None, 255);
    return;
  }
  if (no_draw) {
    // The frame was not drawn while the old screen faded: the screen now is
    // the start of the second half.
    no_draw = 0;
    Draw_Screen_Copy_To_Graph(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, frozen_screen);
    screen_frozen = 0;
    transition_active = 1;
    transition_wait_count = transition_remaining = transition_total;
    return;
  }
  End_Transition();
}

void Runtime_State::End_Transition() {
  no_draw = 0;
  transition_active = 0;
  transition_kind = -1;
  if (transition_rule_graph != rule_image) {
    Graph_Delete(transition_rule_graph);
    transition_rule_graph = -1;
  }
}

void Runtime_State::Draw_Frozen_Screen() {
  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_Graph(0, 0, frozen_map, 0);
}

bool Runtime_State::Transition_Running() const { return transition_active && (no_draw || transition_option); }
