// A game drawn at window scale 2 and 3: its choice list placed, its cursor
// rows drawn, and its choices picked by keys and by the mouse as at scale 1;
// its pictures drawn as the scale-1 frame enlarged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "data/game_settings.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/demo_png.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Done = 2000000; // the start event has begun its one run

std::vector<std::string> Reports;
void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Reports.push_back(line1 + "\n" + line2 + "\n" + line3);
}

// Event 1 of the start map starts by itself once and runs `commands`.
Map_Data Map_With_Start_Event(std::vector<Event_Command> commands) {
  return Map_Of({Start_Once_Event(Done, std::move(commands))});
}

// Replaces type `type` of a database by a type of the given items and rows.
void Replace_Type(Database& db, int type, const std::vector<Db_Item_Spec>& items,
                  const std::vector<std::vector<int32_t>>& numbers,
                  const std::vector<std::vector<std::string>>& strings) {
  Database one;
  Add_Db_Type(one, "type" + std::to_string(type), items, std::vector<std::string>(numbers.size(), "row"),
              numbers, strings);
  db.types[size_t(type)] = one.types[0];
  db.definitions[size_t(type)] = one.definitions[0];
}

// Game.dat of a 320 x 240 game (16-pixel chips) drawn at the window scale,
// sampled by the nearest pixel.
Game_Dat_Fixture Scaled_Game_Dat(int scale) {
  Game_Dat_Fixture game = Default_Game_Dat();
  game.bytes[Byte_Chip_Size] = 0x10;
  game.bytes[Byte_Free_Screen_Size] = 0;
  game.bytes[Byte_Window_Scale] = int8_t(scale);
  game.bytes[Byte_Draw_Filter] = 0;
  return game;
}

const char* const Choice_Frame_File = "SystemFile/choice_frame.png";
const char* const Choice_Cursor_File = "SystemFile/choice_cursor.png";

struct Window_Scale_Test : Game_Folder_Test {
  // The game: Game.dat for the scale, a system database whose window images
  // are the choice frame (blue) and cursor (green) and whose text colour 0 is
  // white, and the start map with its start event.
  void Write_Game(int scale, const Map_Data& map) {
    Database system = Plain_System_Database();
    Replace_Type(system, 10, {{"file", 2, 0}, {"frames", 1, 1}}, {{1}, {1}, {1}},
                 {{""}, {Choice_Frame_File}, {Choice_Cursor_File}});
    Replace_Type(system, 12, {{"red", 1, 0}, {"green", 1, 0}, {"blue", 1, 0}}, {{255, 255, 255}}, {});
    ASSERT_TRUE(Write_Small_Game(folder, {}, Scaled_Game_Dat(scale), system));
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Start.mps", map));
    ASSERT_TRUE(Demo_Canvas(24, 24, 0xFF0000FF).Save_Png(folder + "Data/" + Choice_Frame_File));
    ASSERT_TRUE(Demo_Canvas(24, 24, 0xFF00FF00).Save_Png(folder + "Data/" + Choice_Cursor_File));
  }

  // Plays until `frame` (given the pass, from 1) returns false, at most 900
  // passes, with scripted input on an active window and the presented
  // frames kept.
  static std::function<bool(int)> frame;
  static int passes;
  void Play(std::function<bool(int)> each_frame) {
    Reports.clear();
    frame = std::move(each_frame);
    passes = 0;
    Set_Error_Report_Listener(Record_Report);
    Screen_Keep_Presented_Frame(true);
    Frame_Loop_Test_Hook = [] {
      if (!frame) return;
      if (++passes == 1) {
        Window_Test_Set_Active(true);
        Input_Script_Enable(true);
      }
      if (!frame(passes) || passes >= 900) {
        frame = nullptr;
        Window_Test_Request_Close();
      }
    };
    EXPECT_EQ(Run_Game(), 0);
    Input_Script_Enable(false);
    Screen_Keep_Presented_Frame(false);
    Set_Error_Report_Listener(nullptr);
    frame = nullptr;
  }
};
std::function<bool(int)> Window_Scale_Test::frame;
int Window_Scale_Test::passes = 0;

// A rectangle of frame pixels, edges included; empty when right < left.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

// The box around the pixels of the presented frame that `take` accepts.
Box Box_Of(const std::function<bool(uint32_t)>& take) {
  const Presented_Frame& f = Screen_Get_Presented_Frame();
  Box b{f.width, f.height, -1, -1};
  for (int y = 0; y < f.height; y++)
    for (int x = 0; x < f.width; x++)
      if (take(f.pixels[size_t(y) * size_t(f.width) + size_t(x)])) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
  return b.right < 0 ? Box{} : b;
}
// The choice frame with everything on it: whatever is not black.
Box Frame_Box() {
  return Box_Of([](uint32_t p) { return (p & 0xFFFFFF) != 0; });
}
// The cursor: green over the blue frame, no red (the white text has red).
Box Cursor_Box() {
  return Box_Of([](uint32_t p) { return ((p >> 8) & 0xFF) != 0 && ((p >> 16) & 0xFF) == 0; });
}
// The text: white, the only colour with red in it.
Box Text_Pixels_Box() {
  return Box_Of([](uint32_t p) { return ((p >> 16) & 0xFF) != 0; });
}

// Command 102 with three choices and no cancel, each choice setting the
// variable to its number (1 to 3).
std::vector<Event_Command> Choose_Into(int32_t variable) {
  std::vector<Event_Command> c = {Make_Event_Command(102, {3}, {"Alpha", "Beta", "Gamma"})};
  for (int i = 0; i < 3; i++) {
    c.push_back(Make_Event_Command(401, {i + 2}));
    c.push_back(Make_Event_Command(121, {variable, i + 1, 0, 0}, {}, 1));
  }
  c.push_back(Make_Event_Command(499));
  return c;
}

constexpr int32_t By_Default_Place = 2000001, By_Keys = 2000002, By_Mouse = 2000003;
constexpr int32_t Place_X = 100, Place_Y = 30; // the place a script gives the later lists, in game pixels

// What one run at a window scale saw of its three choice lists.
struct Choices_Seen {
  Box default_frame;               // the first list's frame, at the default place
  Box frame;                       // the second list's frame, at the place the script gave
  Box text;                        // its text
  std::vector<Box> rows;           // its cursor on choice 0, 1, 2, moved there by keys
  std::vector<int32_t> key_values; // the choice value after each move
  std::vector<int32_t> hovered;    // the third list: the choice value with the mouse over row 0, 1, 2
  int32_t default_place = 0, keys = 0, mouse = 0;
};

} // namespace

// Three choice lists: the first at the place a game starts with (centred on
// 10 chips across, its top 170 screen pixels down) decided at once, the second placed by
// the script at (100, 30) and chosen by the down key twice and the decision
// key, the third at the same place chosen by a click on its second choice.
// The frame and the cursor rows are drawn at the window scale where the
// list's place in game pixels puts them, the layout in game pixels is the one
// of scale 1, and the mouse picks the row it is over.
TEST_F(Window_Scale_Test, ChoicesArePlacedDrawnAndChosenAtEveryWindowScale) {
  std::vector<Event_Command> script = {Make_Event_Command(121, {9000073, 1, 0, 0})}; // the mouse chooses too
  auto add = [&script](const std::vector<Event_Command>& commands) {
    script.insert(script.end(), commands.begin(), commands.end());
  };
  add(Choose_Into(By_Default_Place));
  add({Make_Event_Command(121, {9000003, Place_X, 0, 0}), Make_Event_Command(121, {9000004, Place_Y, 0, 0})});
  add(Choose_Into(By_Keys));
  add(Choose_Into(By_Mouse));

  std::vector<Choices_Seen> seen;
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE("window scale " + std::to_string(scale));
    Write_Game(scale, Map_With_Start_Event(script));
    if (HasFatalFailure()) return;
    Choices_Seen s;
    // Each step waits for the list to stand still: open, fully shown, faded in.
    int list = 0, since = 0, step = 0, closed = 0;
    int pressed = 0; // a key held down since the last pass
    Play([&](int) {
      const Runtime_State& rs = The_Runtime_State;
      if (pressed) Input_Script_Set_Key(pressed, false), pressed = 0;
      if (rs.window_active == 0 || rs.choice_value < 0) {
        since = 0;
        return list < 3 || ++closed < 10; // the script takes the last choice
      }
      if (++since < 12) return true;
      since = 0;
      auto press = [&pressed](int key) {
        pressed = key;
        Input_Script_Set_Key(key, true);
      };
      auto point_at = [](const Box& row, int buttons) {
        Input_Script_Set_Mouse((row.left + row.right) / 2, (row.top + row.bottom) / 2, buttons);
      };
      if (list == 0) {
        s.default_frame = Frame_Box();
        press(Key_Return);
        list = 1;
      } else if (list == 1) {
        // Cursor rows by keys: down, down, then the decision.
        s.key_values.push_back(rs.choice_value);
        if (step == 0) s.frame = Frame_Box(), s.text = Text_Pixels_Box();
        s.rows.push_back(Cursor_Box());
        press(step < 2 ? Key_Down : Key_Return);
        if (++step == 3) list = 2, step = 0;
      } else if (list == 2) {
        // The mouse over each row in turn, then a click on the second.
        if (step > 0) s.hovered.push_back(rs.choice_value);
        if (step < 3) {
          point_at(s.rows[size_t(step)], 0);
        } else {
          point_at(s.rows[1], 1);
          list = 3;
        }
        step++;
      }
      return true;
    });
    s.default_place = The_Variable_Store.Get_Number(By_Default_Place);
    s.keys = The_Variable_Store.Get_Number(By_Keys);
    s.mouse = The_Variable_Store.Get_Number(By_Mouse);
    for (const std::string& report : Reports) ADD_FAILURE() << report;
    seen.push_back(s);
  }

  // Game pixels of the lists at scale 1: the text's width, the rows' pitch
  // and the cursor's height.
  int width_1 = 0, pitch_1 = 0, cursor_1 = 0;
  for (size_t k = 0; k < seen.size(); k++) {
    const Choices_Seen& s = seen[k];
    const int S = int(k) + 1;
    SCOPED_TRACE("window scale " + std::to_string(S));
    EXPECT_EQ(s.default_place, 1) << "the first list was decided at once";
    EXPECT_EQ(s.key_values, (std::vector<int32_t>{0, 1, 2})) << "down, down";
    EXPECT_EQ(s.keys, 3) << "the decision key took the third choice";
    EXPECT_EQ(s.hovered, (std::vector<int32_t>{0, 1, 2})) << "the mouse over each row";
    EXPECT_EQ(s.mouse, 2) << "the click took the second choice";
    ASSERT_EQ(s.rows.size(), 3u);
    ASSERT_FALSE(s.frame.Empty());
    ASSERT_FALSE(s.default_frame.Empty());
    // The frame: the text's width and height with the margins (14 / S game
    // pixels), every edge on a game pixel.
    const int margin = 14 / S, cursor_margin = std::min(margin, 4) / S;
    for (const Box& f : {s.frame, s.default_frame}) {
      EXPECT_EQ(f.left % S, 0) << f;
      EXPECT_EQ(f.top % S, 0) << f;
      EXPECT_EQ(f.Width() % S, 0) << f;
      EXPECT_EQ(f.Height() % S, 0) << f;
    }
    EXPECT_EQ(s.default_frame.Width(), s.frame.Width());
    EXPECT_EQ(s.default_frame.Height(), s.frame.Height());
    const int w = s.frame.Width() / S - 2 * margin, h = s.frame.Height() / S - 2 * margin;
    EXPECT_EQ(s.default_frame.left, (16 * 10 - w / 2 - margin) * S) << s.default_frame;
    EXPECT_EQ(s.default_frame.top, 170 / S * S) << s.default_frame;
    const int x = Place_X - w / 2;
    EXPECT_EQ(s.frame.left, (x - margin) * S) << s.frame;
    EXPECT_EQ(s.frame.top, Place_Y * S) << s.frame;
    // The cursor rows: across the text and a few pixels beyond, one line
    // pitch apart, the first beginning at the text's top less 3 screen pixels.
    for (size_t i = 0; i < s.rows.size(); i++) {
      const Box& row = s.rows[i];
      EXPECT_EQ(row.left, (x - cursor_margin) * S) << "row " << i << " " << row;
      EXPECT_EQ(row.right, (x + w + cursor_margin) * S - 1) << "row " << i << " " << row;
      EXPECT_EQ(row.Height(), s.rows[0].Height()) << "row " << i << " " << row;
      EXPECT_EQ(row.Height() % S, 0) << "row " << i << " " << row;
      EXPECT_TRUE(row.top >= s.frame.top && row.bottom <= s.frame.bottom) << "row " << i << " " << row;
    }
    EXPECT_EQ(s.rows[0].top, (Place_Y + margin - 3 / S) * S) << s.rows[0];
    // The text inside the rows of its choices.
    EXPECT_FALSE(s.text.Empty());
    EXPECT_TRUE(s.text.left >= s.rows[0].left && s.text.right <= s.rows[0].right &&
                s.text.top >= s.rows[0].top && s.text.bottom <= s.rows[2].bottom)
        << s.text;
    const int pitch = s.rows[1].top - s.rows[0].top;
    EXPECT_EQ(s.rows[2].top - s.rows[1].top, pitch);
    EXPECT_EQ(pitch % S, 0);
    EXPECT_EQ(h, (s.rows[2].bottom + 1 - s.rows[0].top) / S - 2 * (3 / S))
        << "the text ends with the last row";
    // In game pixels the layout is the one of scale 1.
    const int cursor = s.rows[0].Height() / S - 2 * (3 / S);
    if (S == 1) width_1 = w, pitch_1 = pitch, cursor_1 = cursor;
    EXPECT_EQ(w, width_1);
    EXPECT_EQ(pitch / S, pitch_1);
    EXPECT_EQ(cursor, cursor_1);
  }
}

namespace {

// Command 150: picture `id` of `kind` (0 an image, 3 a window frame or a
// shape) at (x, y) at once; `flags` carries blend (bits 8-11) and anchor
// (bits 12-15); `across` and `down` are the cells or the frame's size.
Event_Command Show_Picture(int32_t id, int kind, int flags, const std::string& name, int x, int y,
                           int across = 1, int down = 1, int pattern = 1, int opacity = 255, int zoom = 100,
                           int32_t colour = 0x646464) {
  return Make_Event_Command(
      150, {(kind << 4) | flags, id, 0, across, down, pattern, opacity, x, y, zoom, 0, 0, colour, 0}, {name});
}

// A 16 x 16 image: four coloured quarters, a white diagonal and a
// half-transparent band.
Demo_Canvas Quarters_Image() {
  Demo_Canvas c(16, 16);
  c.Fill_Rect(0, 0, 8, 8, 0xFFE03020);
  c.Fill_Rect(8, 0, 8, 8, 0xFF20C040);
  c.Fill_Rect(0, 8, 8, 8, 0xFF3050E0);
  c.Fill_Rect(8, 8, 8, 8, 0xFFE0D020);
  for (int i = 0; i < 16; i++) c.Set(i, i, 0xFFFFFFFF);
  c.Fill_Rect(0, 12, 16, 2, 0x80FFFFFF);
  return c;
}

// Four 16 x 16 cells, each its own colour with a dot of another.
Demo_Canvas Cells_Image() {
  Demo_Canvas c(32, 32);
  const uint32_t colours[4] = {0xFF802020, 0xFF208020, 0xFF202080, 0xFF808020};
  for (int i = 0; i < 4; i++) {
    c.Fill_Rect(i % 2 * 16, i / 2 * 16, 16, 16, colours[i]);
    c.Fill_Rect(i % 2 * 16 + 3 + i, i / 2 * 16 + 5, 2, 3, 0xFFF0F0F0);
  }
  return c;
}

// A 24 x 24 window frame image: a light border, darker corners, a blue middle
// (even along each stretched edge: a stretch samples a detail of a cell at
// the window scale, not as the enlarged frame has it).
Demo_Canvas Frame_Image() {
  Demo_Canvas c(24, 24, 0xFF203070);
  c.Frame_Rect(0, 0, 24, 24, 0xFFC0C0C0);
  for (int x : {0, 16})
    for (int y : {0, 16}) c.Fill_Rect(x, y, 8, 8, 0xFF606060);
  return c;
}

} // namespace

// Pictures of every kind that a window scale enlarges without new detail
// (images, zoomed to 200 %, a cell, half opacity, added, tinted, anchored at
// their centre, a window frame, shapes) are drawn at window scale 2 and 3
// as the frame of scale 1 enlarged, pixel for pixel.
TEST_F(Window_Scale_Test, PicturesAtAWindowScaleAreTheScaleOneFrameEnlarged) {
  const int blend_add = 1 << 8, anchor_centre = 1 << 12;
  const std::vector<Event_Command> script = {
      Show_Picture(1, 0, 0, "Picture/quarters.png", 8, 8),
      Show_Picture(2, 0, 0, "Picture/quarters.png", 32, 8, 1, 1, 1, 255, 200),
      Show_Picture(3, 0, 0, "Picture/cells.png", 72, 8, 2, 2, 3),
      Show_Picture(4, 0, 0, "Picture/quarters.png", 8, 60, 1, 1, 1, 128),
      Show_Picture(5, 0, blend_add, "Picture/quarters.png", 16, 64),
      Show_Picture(6, 0, 0, "Picture/quarters.png", 40, 60, 1, 1, 1, 255, 100, 0x32C864),
      Show_Picture(7, 0, anchor_centre, "Picture/cells.png", 120, 70, 1, 1, 1, 255, 200),
      Show_Picture(8, 3, 0, "Picture/frame.png", 160, 8, 70, 44),
      Show_Picture(9, 3, 0, "<SQUARE>", 250, 10, 30, 20, 1, 255, 100, 0x649632),
      Show_Picture(10, 3, 0, "<GRADX-900-009>", 160, 120, 90, 16),
      Show_Picture(11, 3, 0, "<GRADY-090-909>", 260, 120, 20, 60),
      Make_Event_Command(180, {600}),
  };
  std::vector<std::vector<uint32_t>> frames;
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE("window scale " + std::to_string(scale));
    Write_Game(scale, Map_With_Start_Event(script));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Quarters_Image().Save_Png(folder + "Data/Picture/quarters.png"));
    ASSERT_TRUE(Cells_Image().Save_Png(folder + "Data/Picture/cells.png"));
    ASSERT_TRUE(Frame_Image().Save_Png(folder + "Data/Picture/frame.png"));
    std::vector<uint32_t> frame;
    Play([&](int pass) {
      if (pass < 30) return true;
      frame = Screen_Get_Presented_Frame().pixels;
      return false;
    });
    for (const std::string& report : Reports) ADD_FAILURE() << report;
    ASSERT_EQ(frame.size(), size_t(320 * scale) * size_t(240 * scale));
    frames.push_back(frame);
  }
  const std::vector<uint32_t>& one = frames[0];
  EXPECT_GT(std::count_if(one.begin(), one.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }), 10000)
      << "the pictures are drawn";
  for (size_t k = 1; k < frames.size(); k++) {
    const int S = int(k) + 1, width = 320 * S;
    int differing = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < 240 * S; y++)
      for (int x = 0; x < width; x++)
        if ((frames[k][size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF) !=
            (one[size_t(y / S) * 320 + size_t(x / S)] & 0xFFFFFF)) {
          if (differing++ == 0) first_x = x, first_y = y;
        }
    EXPECT_EQ(differing, 0) << "window scale " << S << ": first at " << first_x << "," << first_y;
  }
}
