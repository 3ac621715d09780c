// String pictures laid out again in a running game: a picture that a script
// shows with another text, or moves after the text size changed, measures
// and answers the mouse as a picture shown afresh with what it shows now.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pictures/picture_list.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/small_game.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Done = 2000000;        // the start event has begun its one run
constexpr int32_t Finished = 2000001;    // the start event ran to its end
constexpr int32_t Text_Size = 9000008;   // the size text starts in
constexpr int32_t Reference_Offset = 50; // picture id + 50: the same text shown afresh

std::vector<std::string> Reports;
std::function<bool()> Each_Frame; // false ends the game
int Passes = 0;
void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Reports.push_back(line1 + "\n" + line2 + "\n" + line3);
}

// Event 1 of the start map starts by itself once and runs `commands`.
Map_Data Map_With_Start_Event(std::vector<Event_Command> commands) {
  Event_Condition once;
  once.trigger = 1; // automatic
  once.ops[0] = uint8_t(0x01 | (2 << 4));
  once.left[0] = Done;
  once.right[0] = 0;
  commands.insert(commands.begin(), Make_Event_Command(121, {Done, 1, 0, 0}));
  commands.push_back(Make_Event_Command(121, {Finished, 1, 0, 0}));
  commands.push_back(Make_Event_Command(Event_Command_End_Code));
  Map_Event_Data e;
  e.head.id = 1;
  e.head.x = 1, e.head.y = 1;
  Event_Page page;
  page.conditions = once;
  page.commands = std::move(commands);
  e.pages = {page};
  e.head.page_count = 1;
  Map_Data map;
  map.Init_Layers();
  map.events = {e};
  map.info.event_count = 1;
  return map;
}

// Command 150: string picture `id` at (x, y), top-left anchor, at once.
Event_Command Show_Text(int32_t id, int32_t x, int32_t y, const std::string& text) {
  return Make_Event_Command(150, {2 << 4, id, 0, 1, 1, 1, 255, x, y, 100, 0, 0, 0x646464, 0}, {text});
}
// Command 150: picture `id` moved to (x, y) at once.
Event_Command Move_To(int32_t id, int32_t x, int32_t y) {
  return Make_Event_Command(150, {1, id, 0, 0, 0, 255, 255, x, y, 100, 0, 0, 0x646464, 0});
}
Event_Command Set_Text_Size(int32_t size) { return Make_Event_Command(121, {Text_Size, size, 0, 0}); }

// What a picture measures and where it answers the mouse, from its place.
struct Extent {
  int32_t width = 0, height = 0;
  double drawn_width = 0, drawn_height = 0; // the mouse-over rectangle
  bool operator==(const Extent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Extent& e) {
  return out << e.width << " x " << e.height << ", drawn " << e.drawn_width << " x " << e.drawn_height;
}
Extent Extent_Of(int32_t id) {
  const Picture* p = The_Picture_List.Find(id);
  if (!p) return {};
  return {p->width, p->height, p->drawn_right - p->drawn_left, p->drawn_bottom - p->drawn_top};
}

struct Layout_Case {
  const char* name;
  int32_t first_size, later_size; // text size at the show, then before the change
  const char* text;               // shown first
  const char* later_text;         // shown again in its place; nullptr: moved instead
};

} // namespace

// Each picture is shown, the script changes what its layout reads (its text,
// the text size) and shows it again or moves it three frames later; a
// reference picture shows the same text afresh. The picture measures what the
// reference measures, and its mouse-over rectangle is the reference's: no
// earlier, wider layout is kept, and a move while the text waits at a "\."
// measures the whole text.
TEST_F(Game_Folder_Test, AStringPictureShownAgainOrMovedMeasuresWhatItShowsNow) {
  const Layout_Case cases[] = {
      {"a narrower text shown in its place", 30, 30, "A wide text to begin with", "Narrow"},
      {"moved once the text size shrank", 30, 12, "Shrinking text", nullptr},
      {"moved once the text size grew", 12, 30, "Growing text", nullptr},
      {"moved at a smaller size, lines centred", 30, 12, "<C>Centred\nand a longer line", nullptr},
      {"moved while its text waits", 20, 20, "Wait\\.ing text", nullptr},
  };
  const int count = int(std::size(cases));
  std::vector<Event_Command> script;
  for (int i = 0; i < count; i++) {
    const Layout_Case& c = cases[i];
    const int32_t id = i + 1, y = 10 + 60 * i;
    script.push_back(Set_Text_Size(c.first_size));
    script.push_back(Show_Text(id, 10, y, c.text));
    script.push_back(Make_Event_Command(180, {3}));
    script.push_back(Set_Text_Size(c.later_size));
    script.push_back(c.later_text ? Show_Text(id, 10, y, c.later_text) : Move_To(id, 10, y));
    script.push_back(Show_Text(id + Reference_Offset, 330, y, c.later_text ? c.later_text : c.text));
  }
  ASSERT_TRUE(Write_Small_Game(folder, {}, Default_Game_Dat(), Plain_System_Database()));
  ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Start.mps", Map_With_Start_Event(script)));

  // The extents a few frames after the script's end: every picture drawn.
  std::vector<Extent> moved(static_cast<size_t>(count)), reference(static_cast<size_t>(count));
  int since = 0;
  Each_Frame = [&] {
    if (The_Variable_Store.Get_Number(Finished) != 1 || ++since < 3) return true;
    for (int i = 0; i < count; i++) {
      moved[size_t(i)] = Extent_Of(i + 1);
      reference[size_t(i)] = Extent_Of(i + 1 + Reference_Offset);
    }
    return false;
  };
  Reports.clear();
  Set_Error_Report_Listener(Record_Report);
  Passes = 0;
  Frame_Loop_Test_Hook = [] {
    if (Each_Frame && (!Each_Frame() || ++Passes >= 600)) {
      Each_Frame = nullptr;
      Window_Test_Request_Close();
    }
  };
  EXPECT_EQ(Run_Game(), 0);
  Set_Error_Report_Listener(nullptr);
  Each_Frame = nullptr;

  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_GT(reference[size_t(i)].width, 0) << "the reference was shown";
    EXPECT_EQ(moved[size_t(i)], reference[size_t(i)]);
  }
  for (const std::string& report : Reports) ADD_FAILURE() << report;
}
