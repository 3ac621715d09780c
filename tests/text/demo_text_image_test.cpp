// Images named in a text that is drawn every frame (a string picture of the
// running demo game): one whose file cannot be decoded is not read again at
// every frame while the file stays the same, and both it and a missing one
// are shown once a good file comes in their place, each reported once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/graphic_cache.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/demo_game.h"
#include "support/demo_png.h"
#include "support/demo_run.h"
#include "support/event_writer.h"

namespace {

// Bytes this process has read from files so far, as the system counts them.
long long Bytes_Read() {
  std::ifstream in("/proc/self/io");
  std::string key;
  long long value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Runs the commands as the main event, ended by the end command.
void Run_Script(std::vector<Event_Command> commands) {
  commands.push_back(Make_Event_Command(Event_Command_End_Code));
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = std::move(commands);
  main.Start(&main.Own_Commands, -1, -1);
}

// Shows string picture `id` at (0, y) at once.
Event_Command Show_Text(int32_t id, int32_t y, const std::string& text) {
  return Make_Event_Command(150, {2 << 4, id, 0, 1, 1, 1, 255, 0, y, 100, 0, 0, 0x646464, 0}, {text});
}

int Reports_Naming(const std::vector<std::string>& reports, const std::string& name) {
  int n = 0;
  for (const std::string& report : reports)
    if (report.find(name) != std::string::npos) ++n;
  return n;
}

TEST(Demo_Text_Image, AnUndecodableImageIsNotReadEveryFrameAndABadOrMissingOneShowsOnceItsFileIsGood) {
  constexpr size_t Broken_Size = 2 << 20;
  const std::string broken = "Picture/broken.png", late = "Picture/late.png";
  long long read_while_shown = -1;
  bool broken_before = true, late_before = true, broken_after = false, late_after = false;
  std::string folder;
  Demo_Run_Options options;
  options.tag = "text_image";
  options.prepare = [&](const std::string& game) {
    folder = game;
    return Write_Fixture_File(game + "Data/" + broken, std::string(Broken_Size, 'x'));
  };
  long long before = 0;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        if (r.frames <= 170) Input_Script_Set_Key(Key_Return, r.frames % 6 == 0); // the greeting
        if (r.frames == 200)
          Run_Script(
              {Show_Text(9, 0, "A\\img[" + broken + "]B"), Show_Text(10, 40, "C\\img[" + late + "]D")});
        if (r.frames == 210) before = Bytes_Read();
        if (r.frames == 270) {
          read_while_shown = Bytes_Read() - before;
          broken_before = The_Graphic_Cache.Slot_Of(broken) >= 0;
          late_before = The_Graphic_Cache.Slot_Of(late) >= 0;
          // Good files come in place of both while the pictures are shown.
          Demo_Canvas(12, 10, 0xFF3060C0u).Save_Png(folder + "Data/" + broken);
          Demo_Canvas(12, 10, 0xFFC06030u).Save_Png(folder + "Data/" + late);
        }
        if (r.frames == 275) {
          broken_after = The_Graphic_Cache.Slot_Of(broken) >= 0;
          late_after = The_Graphic_Cache.Slot_Of(late) >= 0;
        }
        return r.frames < 275;
      },
      options);
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_GE(read_while_shown, 0);
  EXPECT_LT(read_while_shown, static_cast<long long>(Broken_Size)) << "the undecodable file is read again at every frame";
  EXPECT_FALSE(broken_before);
  EXPECT_FALSE(late_before);
  EXPECT_TRUE(broken_after) << "the file written over the undecodable one is read";
  EXPECT_TRUE(late_after) << "the file that came is read";
  // The loader's report and the text's, once each.
  EXPECT_EQ(Reports_Naming(run.reports, "broken.png"), 2);
  EXPECT_EQ(Reports_Naming(run.reports, "late.png"), 2);
  for (const std::string& report : run.reports)
    if (report.find("broken.png") == std::string::npos && report.find("late.png") == std::string::npos)
      ADD_FAILURE() << report;
}

} // namespace
