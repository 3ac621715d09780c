/*
 * Drives the main interpreter from a test: a script's commands are copied into the interpreter,
 * and each frame then stamps the time, updates the map and runs it once. The world is global
 * state, so it is reset both before and after a test. Error reports travel through one file-level
 * pointer to the sink that was created last. Start_Main must come before Run_Frames for a script
 * to run.
 */
#include "interpreter_harness.h"

#include "data/file_layer.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"

Script& Script::Add(int32_t code, int indent, std::vector<int32_t> args, std::vector<std::string> strings) {
  Event_Command c;
  // The code itself is args[0], so the first argument passed in lands at args[1]: Set(t, v) gives
  // {121, t, v, 0, 0}.
  c.args = {code};
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.indent = uint8_t(indent);
  c.strings = std::move(strings);
  commands.push_back(std::move(c));
  return *this;
}

Script& Script::Set(int32_t target, int32_t value, int indent) {
  return Add(121, indent, {target, value, 0, 0});
}

Script& Script::Add_To(int32_t target, int32_t value, int indent) {
  return Add(121, indent, {target, value, 0, 0x100});
}

namespace {

// The listener is a plain function without an object, so it finds its sink through this pointer.
Error_Sink* active_sink = nullptr;

void Record(const std::string& line1, const std::string& line2, const std::string& line3) {
  if (active_sink) active_sink->reports.push_back({line1, line2, line3});
}

} // namespace

Error_Sink::Error_Sink() {
  active_sink = this;
  Set_Error_Report_Listener(Record);
}

Error_Sink::~Error_Sink() {
  // A sink replaced by a newer one must not remove that one's listener when it dies.
  if (active_sink == this) {
    active_sink = nullptr;
    Set_Error_Report_Listener(nullptr);
  }
}

int Error_Sink::Count(const std::string& part) const {
  // Counts reports, not occurrences; a part found twice in one report adds one.
  int n = 0;
  for (const Error_Report& r : reports)
    if (r.All().find(part) != std::string::npos) ++n;
  return n;
}

void Interpreter_Test::SetUp() {
  Reset_World();
  File_Layer_Term(); // the game folder is the working folder until a test sets it
  Virtual_Clock_Enable(true, 1000000);
  The_Runtime_State.scene_index = 1;
  The_Screen_Metrics.frame_interval = 1;
  // Var(i) is backed for i from 0 to 99.
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  // Cleared last, so that reports raised by the setup itself are not counted.
  errors.reports.clear();
}

void Interpreter_Test::TearDown() {
  Virtual_Clock_Enable(false);
  Reset_World();
  File_Layer_Term();
}

Event_Interpreter& Interpreter_Test::Main() { return The_Screen_State.main_interpreter; }

void Interpreter_Test::Start_Main(const Script& script, int map_event_id, int common_event_id) {
  Event_Interpreter& main = Main();
  // Start receives a pointer to this list, so the copy comes first; the caller's script may be a
  // temporary.
  main.Own_Commands = script.commands;
  main.Start(&main.Own_Commands, map_event_id, common_event_id);
}

void Interpreter_Test::Run_Frames(int frames) {
  for (int i = 0; i < frames; ++i) {
    The_Runtime_State.step_stamps_us[0] = Time_Get_Now_Us(); // the frame's start, as the frame loop takes it
    The_Current_Map.Update();
    Main().Run();
  }
}

int32_t Interpreter_Test::Var(int i) { return The_Variable_Store.Get_Number(2000000 + i); }

void Interpreter_Test::Use_Blank_Map(int id, int width, int height) {
  Current_Map& m = The_Current_Map;
  m.map_id = id;
  m.map_data.info.width = width;
  m.map_data.info.height = height;
  // Init_Layers takes no size, so width and height must be set before it.
  m.map_data.Init_Layers();
  m.map_data.events.clear();
  m.events.clear();
}
