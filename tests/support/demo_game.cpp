#include "support/demo_game.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "data/database_files.h"
#include "data/game_settings.h"
#include "support/common_event_writer.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/demo_png.h"
#include "support/demo_sound.h"
#include "support/map_writer.h"
#include "support/movie_writer.h"
#include "support/tile_set_writer.h"

namespace {

// Map chip size in pixels (Game.dat's default).
constexpr int Chip = 32;

// Variable 0 of group 0: 0 until the opening has run.
constexpr int32_t Opening_Seen_Variable = 2000000;
// System values the scripts read and write: 1 while a message is shown; the
// choice window's decision, cursor and cancel sound rows; the text entry's
// result (-1 cancelled); 1 while the main script runs.
constexpr int32_t Message_Shown_Value = 9000012, Choice_Sound_Values = 9000017;
constexpr int32_t Demo_Text_Entry_Result_Value = 9000039;
constexpr int32_t Main_Script_Running_Value = 9000013;

// Base tiles of the demo tile image (8 per row); the furniture stands on an
// upper layer over the floor.
enum Demo_Tile {
  Tile_Grass = 0,
  Tile_Flowers = 1,
  Tile_Path = 2,
  Tile_Floor = 3,
  Tile_Rug = 5,
  Tile_Shelf = 6,
  Tile_Table = 7,
  Tile_Wall = 8,
  Tile_Roof = 9,
  Tile_Door = 10,
  Tile_Tree = 11,
  Tile_Bed_Head = 12,
  Tile_Bed_Foot = 13,
  Tile_Plant = 14,
  Tile_Window = 15,
  Tile_Counter = 16,
  Tile_Chair = 17,
  Tile_Hearth = 18,
  Tile_Barrel = 19,
};
constexpr int Base_Tile_Count = 24; // three rows of eight
// Autotile numbers (the cell is number x 100000 + shape); number n draws file n - 1.
constexpr int Autotile_Water = 2;

const char* const Base_Tile_File = "MapChip/demo_tiles.png";
const char* const Water_File = "MapChip/water.png";
const char* const Hero_File = "CharaChip/hero.png";
const char* const Elder_File = "CharaChip/elder.png";
const char* const Cat_File = "CharaChip/cat.png";
const char* const Drummer_File = "CharaChip/drummer.png";
const char* const Window_File = "SystemFile/window.png";
const char* const Title_File = "Picture/title.png";

// ---- Message and choice windows -----------------------------------------------
const char* const Key_Cursor_File = "SystemFile/key_cursor.png";
const char* const Choice_Cursor_File = "SystemFile/choice_cursor.png";
constexpr int Key_Cursor_Frames = 4;

// A small down-pointing arrow that bobs over four frames (16 x 12 each).
Demo_Canvas Draw_Key_Cursor() {
  Demo_Canvas c(16, 12 * Key_Cursor_Frames);
  for (int f = 0; f < Key_Cursor_Frames; ++f) {
    const int top = f * 12 + (f == 1 || f == 2 ? 3 : 1);
    for (int row = 0; row < 7; ++row) c.Fill_Rect(1 + row, top + row, 14 - 2 * row, 1, 0xFFF0F0F0);
  }
  return c;
}

// The choice cursor: a pale highlight with a light rim, nine 6 x 6 cells.
Demo_Canvas Draw_Choice_Cursor() {
  Demo_Canvas c(18, 18, 0x70A0C0FF);
  c.Frame_Rect(0, 0, 18, 18, 0xFFE0F0FF);
  return c;
}

// The greeting when the game starts, in the message language that Game.dat
// sets (system value 141: 0 Japanese, 1 English): a message with a choice,
// and the answer kept in a variable.
std::vector<Event_Command> Greeting_In(const std::string& text, const std::string& yes, const std::string& no,
                                       int indent) {
  const int32_t packed = 2 | (0 << 4); // two choices, no cancelling
  return {Make_Event_Command(101, {}, {text}, indent),
          Make_Event_Command(102, {packed}, {yes, no}, indent),
          Make_Event_Command(401, {2}, {}, indent),
          Make_Event_Command(121, {Demo_Greeting_Answer_Variable, 1, 0, 0}, {}, indent + 1),
          Make_Event_Command(401, {3}, {}, indent),
          Make_Event_Command(121, {Demo_Greeting_Answer_Variable, 2, 0, 0}, {}, indent + 1),
          Make_Event_Command(499, {}, {}, indent)};
}

// The message language of Game.dat (a game in the Japanese code page).
void Set_Demo_Language(Game_Dat_Fixture& game, int language) {
  if (game.bytes.size() > size_t(Byte_Language)) game.bytes[Byte_Language] = int8_t(language);
}

std::vector<Event_Command> Greeting_Commands() {
  const int32_t language_value = 9000141, equal_to_number = 2 | 16;
  std::vector<Event_Command> commands = {Make_Event_Command(111, {1, language_value, 0, equal_to_number}),
                                         Make_Event_Command(401, {1})};
  for (const Event_Command& c :
       Greeting_In("デモ村へようこそ！\n村を案内しましょうか？", "お願いします", "自分で見て回ります", 1))
    commands.push_back(c);
  commands.push_back(Make_Event_Command(420, {0}));
  for (const Event_Command& c : Greeting_In("Welcome to the demo village!\nShall I show you around?",
                                            "Yes, please", "I will look myself", 1))
    commands.push_back(c);
  commands.push_back(Make_Event_Command(499, {}));
  return commands;
}
// -------------------------------------------------------------------------------

// ---- Panorama and fog: hills behind the village, mist drifting over it -------
const char* const Panorama_File = "Picture/panorama_hills.png";
const char* const Fog_File = "Picture/fog_mist.png";
constexpr int Tile_Sky = 4; // a clear base tile: the panorama shows through it
constexpr int32_t Panorama_Row = 0, Fog_Row = 1;
constexpr int Screen_Width = 640, Screen_Height = 480;

// A sky that pales toward the horizon over two ranges of hills.
Demo_Canvas Draw_Panorama() {
  Demo_Canvas c(Screen_Width, Screen_Height);
  for (int y = 0; y < Screen_Height; ++y)
    c.Fill_Rect(0, y, Screen_Width, 1, Demo_Mix(0xFF3070C0, 0xFFC0E0F8, std::min(256, y * 256 / 80)));
  for (int x = 0; x < Screen_Width; ++x) {
    const double a = 2 * 3.14159265358979 * x / Screen_Width;
    const int far = 18 + int(8 * std::sin(3 * a) + 4 * std::sin(7 * a));
    const int near = 26 + int(6 * std::sin(2 * a + 1) + 3 * std::sin(9 * a));
    c.Fill_Rect(x, far, 1, Screen_Height - far, 0xFF7090A8);
    c.Fill_Rect(x, near, 1, Screen_Height - near, 0xFF4A7A58);
  }
  return c;
}

// Soft white patches of mist on a clear ground; the image repeats, so each
// patch also wraps around the edges.
Demo_Canvas Draw_Fog() {
  Demo_Canvas c(Screen_Width, Screen_Height);
  const int patches[][3] = {{90, 80, 70}, {330, 200, 90}, {540, 60, 60}, {200, 380, 80}, {520, 400, 70}};
  for (int y = 0; y < Screen_Height; ++y)
    for (int x = 0; x < Screen_Width; ++x) {
      double alpha = 0;
      for (const auto& [px, py, r] : patches) {
        const double dx = std::min(std::abs(x - px), Screen_Width - std::abs(x - px));
        const double dy = std::min(std::abs(y - py), Screen_Height - std::abs(y - py));
        alpha += std::max(0.0, 1.0 - (dx * dx + dy * dy) / double(r * r));
      }
      c.Set(x, y, uint32_t(std::min(110.0, alpha * 110)) << 24 | 0xF0F4F8);
    }
  return c;
}

// System-database type 13: the panorama and fog images (file, speed x and y
// in eighth pixels a frame, parallax divisor).
void Add_Panorama_Images(Database& db) {
  Add_Db_Type(db, "Panoramas and fogs",
              {Db_Item_Spec{"File", 2, 0}, Db_Item_Spec{"Speed X", 1, 0}, Db_Item_Spec{"Speed Y", 1, 0},
               Db_Item_Spec{"Parallax", 1, 0}},
              {"Hills", "Mist"}, {{0, 0, 2}, {3, 1, 0}}, {{Panorama_File}, {Fog_File}});
}

// The hills come with the village's map settings (the house has none); the
// mist through system values 61 (fog) and 65 (fog opacity), shown or taken
// away (inside the house).
std::vector<Event_Command> Village_Sky_Commands(bool shown) {
  const int32_t fog_value = 9000061, fog_opacity_value = 9000065;
  auto set = [](int32_t id, int32_t value) { return Make_Event_Command(121, {id, value, 0, 0}); };
  return {set(fog_opacity_value, 255), set(fog_value, shown ? Fog_Row : -1)};
}

// The village's top row of trees stands against the sky.
void Open_Village_Sky(Map_Data& map) {
  for (int x = 0; x < map.info.width; ++x) map.layers[0][x][0] = Tile_Sky;
}
// -------------------------------------------------------------------------------

// ---- Screen effects: the doors' rule transition and the house's tint ----------
const char* const Rule_File = "SystemFile/rule_iris.png";
constexpr int32_t Door_Transition_Frames = 30;

// Before a door's transfer: the transition through the rule image (row 0 of
// the rule images), and a tone: warm lamplight inside the house, daylight
// outside, changing while the transition runs.
std::vector<Event_Command> Door_Screen_Effects(int map) {
  const int32_t percent = map == 1 ? (110 | 95 << 8 | 75 << 16) : (100 | 100 << 8 | 100 << 16);
  return {Make_Event_Command(160, {0, Door_Transition_Frames}), Make_Event_Command(151, {percent, 40})};
}

// System-database type 11: the transitions' rule images.
void Add_Rule_Images(Database& db) {
  Add_Db_Type(db, "Transitions", {Db_Item_Spec{"File", 2, 0}}, {"Iris"}, {}, {{Rule_File}});
}
// -------------------------------------------------------------------------------

Event_Command Message(const std::string& text) { return Make_Event_Command(101, {}, {text}); }
// Plays a sound effect row of the system database.
Event_Command Play_Sound_Effect(int32_t row, int indent = 0) {
  return Make_Event_Command(140, {(2 << 4) | (row << 8), 0}, {}, indent);
}
Event_Command Set_Variable(int32_t id, int32_t value) { return Make_Event_Command(121, {id, value, 0, 0}); }
// A door: its transition and tone, its sound effect, then the player's transfer to (x, y) of the map
// with the door option word (bits 4..7: 1 runs the prepared transition).
std::vector<Event_Command> Door_Commands(int map, int x, int y) {
  std::vector<Event_Command> commands = Door_Screen_Effects(map);
  commands.push_back(Play_Sound_Effect(Demo_Cursor_Sound));
  for (const Event_Command& c : Village_Sky_Commands(map == 0)) commands.push_back(c);
  commands.push_back(Make_Event_Command(130, {-1, x, y, map, Demo_Door_Transfer_Option}));
  return commands;
}
Event_Command End() { return Make_Event_Command(0); }
Event_Command Add_Variable(int32_t id, int32_t value, int indent) {
  return Make_Event_Command(121, {id, value, 0, 0x100}, {}, indent); // kind 1: +=
}
Event_Command Wait(int32_t frames, int indent) { return Make_Event_Command(180, {frames}, {}, indent); }
Event_Command Loop_Start(int indent) { return Make_Event_Command(170, {}, {}, indent); }
Event_Command Loop_Count(int32_t count, int indent) { return Make_Event_Command(179, {count}, {}, indent); }
Event_Command Loop_End(int indent) { return Make_Event_Command(498, {}, {}, indent); }

// ---- The message window's frame --------------------------------------------
// The message window draws only its text and cursor: like a game's own
// system, a parallel common event frames every message with a window
// picture of the frame image that the system database names (type 10,
// row 3), under the text and over the map.
const char* const Message_Frame_File = "SystemFile/message_window.png";
constexpr int32_t Message_Frame_Row = 3;
constexpr int32_t Message_Frame_Cell = 1300000000 + 10 * 1000000 + Message_Frame_Row * 100; // item 0
constexpr int32_t Message_Frame_X = 8, Message_Frame_Y = 296, Message_Frame_Width = 624;
constexpr int32_t Message_Frame_Height = 176;

// A dark blue panel with a light rim: a 3 x 3 frame image of 16-pixel cells.
Demo_Canvas Draw_Message_Frame() {
  Demo_Canvas c(48, 48);
  for (int y = 0; y < 48; ++y) c.Fill_Rect(1, y, 46, 1, Demo_Mix(0xD8203060, 0xD8101830, y * 5));
  c.Frame_Rect(1, 1, 46, 46, 0xFFE8ECF8);
  c.Frame_Rect(3, 3, 42, 42, 0xFF7080B0);
  return c;
}

// The common event: waits for a message, shows the frame, waits until no
// message has been shown for two frames in a row (one message closing and
// the next opening leave one frame between them) and takes the frame away.
// A load starts the parallel events from their first line again while the
// pictures come back as they were saved, with the frame of the message that
// was up then: so the event first takes away a frame that no message holds.
void Add_Message_Frame_Event(Common_Event_List& list) {
  list.Resize(list.Count() + 1);
  Common_Event& frame = list[list.Count() - 1];
  frame.name = "Message frame";
  frame.start = 0x03; // parallel, always
  const int32_t equal_to = 2 | 16, window_kind = 4 << 4, no_wait = 0;
  auto branch = [&](int32_t value, int indent) {
    return Make_Event_Command(111, {1, Message_Shown_Value, value, equal_to}, {}, indent);
  };
  frame.commands = {Make_Event_Command(150, {2, Demo_Message_Frame_Picture, 0}),
                    Loop_Start(0),
                    branch(1, 1),
                    Make_Event_Command(401, {1}, {}, 1),
                    Make_Event_Command(171, {}, {}, 2),
                    Make_Event_Command(499, {}, {}, 1),
                    Wait(1, 1),
                    Loop_End(0),
                    Make_Event_Command(150, {window_kind, Demo_Message_Frame_Picture, no_wait,
                                             Message_Frame_Width, Message_Frame_Height, 1, 255,
                                             Message_Frame_X, Message_Frame_Y, 100, 0, Message_Frame_Cell}),
                    Loop_Start(0),
                    Wait(1, 1),
                    branch(0, 1),
                    Make_Event_Command(401, {1}, {}, 1),
                    Wait(1, 2),
                    branch(0, 2),
                    Make_Event_Command(401, {1}, {}, 2),
                    Make_Event_Command(171, {}, {}, 3),
                    Make_Event_Command(499, {}, {}, 2),
                    Make_Event_Command(499, {}, {}, 1),
                    Loop_End(0),
                    Make_Event_Command(150, {2, Demo_Message_Frame_Picture, 0}),
                    End()};
}
// -------------------------------------------------------------------------------

// ---- A bump: the player walking into a villager -----------------------------
// A parallel common event: while the player pushes a direction and, a frame
// later, has still not moved (and no script runs), and the tile ahead holds
// an event with a graphic, the bump sound plays (then a short pause,
// so that pushing on thumps slowly).
constexpr int32_t Bump_Direction_Variable = 2000050, Bump_Moving_Variable = 2000051;
constexpr int32_t Bump_X_Variable = 2000052, Bump_Y_Variable = 2000053, Bump_Event_Variable = 2000054;
constexpr int32_t Bump_Width_Variable = 2000055;

void Add_Bump_Event(Common_Event_List& list) {
  list.Resize(list.Count() + 1);
  Common_Event& bump = list[list.Count() - 1];
  bump.name = "Bump";
  bump.start = 0x03; // parallel, always
  const int32_t player = -2, equal_to = 2 | 16, above = 0 | 16, assign = 0, add = 1 << 8;
  const int32_t character = 1 << 12, position = 2 << 12, event_at = 1 << 16, half_tiles = 1 << 5;
  const int32_t half_x = 2, half_y = 3, moving = 17, cell_width = 21; // character properties
  auto read = [](int32_t target, int32_t flags, int32_t a, int32_t b, int indent) {
    return Make_Event_Command(124, {target, flags, a, b}, {}, indent);
  };
  auto when = [&](int32_t variable, int32_t value, int32_t comparison, int indent) {
    return Make_Event_Command(111, {1, variable, value, comparison}, {}, indent);
  };
  std::vector<Event_Command>& c = bump.commands;
  // Busy: the player moves or a script runs.
  auto read_busy = [&](int indent) {
    return std::vector<Event_Command>{
        read(Bump_Moving_Variable, character | assign, player, moving, indent),
        Make_Event_Command(121, {Bump_Moving_Variable, Main_Script_Running_Value, 0, add}, {}, indent)};
  };
  c = {Make_Event_Command(123, {Bump_Direction_Variable, 1})}; // the four-way direction, no wait
  for (const Event_Command& command : read_busy(0)) c.push_back(command);
  for (const Event_Command& command :
       {when(Bump_Direction_Variable, 0, above, 0), Make_Event_Command(401, {1}),
        when(Bump_Moving_Variable, 0, equal_to, 1), Make_Event_Command(401, {1}, {}, 1), Wait(1, 2)})
    c.push_back(command);
  for (const Event_Command& command : read_busy(2)) c.push_back(command);
  for (const Event_Command& command :
       {when(Bump_Moving_Variable, 0, equal_to, 2), Make_Event_Command(401, {1}, {}, 2),
        read(Bump_X_Variable, character | assign, player, half_x, 3),
        read(Bump_Y_Variable, character | assign, player, half_y, 3)})
    c.push_back(command);
  // The tile ahead in the pushed direction, where a villager who blocks the
  // step stands (steps are whole tiles: two half tiles).
  const std::pair<int32_t, std::pair<int32_t, int32_t>> steps[] = {
      {2, {0, 2}}, {4, {-2, 0}}, {6, {2, 0}}, {8, {0, -2}}};
  for (const auto& [direction, delta] : steps) {
    c.push_back(when(Bump_Direction_Variable, direction, equal_to, 3));
    c.push_back(Make_Event_Command(401, {1}, {}, 3));
    c.push_back(Make_Event_Command(121, {Bump_X_Variable, delta.first, 0, add}, {}, 4));
    c.push_back(Make_Event_Command(121, {Bump_Y_Variable, delta.second, 0, add}, {}, 4));
    c.push_back(Make_Event_Command(499, {}, {}, 3));
  }
  for (const Event_Command& command :
       {read(Bump_Event_Variable, position | event_at | half_tiles | assign, Bump_X_Variable, Bump_Y_Variable,
             3),
        when(Bump_Event_Variable, 0, above, 3), Make_Event_Command(401, {1}, {}, 3),
        read(Bump_Width_Variable, character | assign, Bump_Event_Variable, cell_width, 4),
        when(Bump_Width_Variable, 0, above, 4), Make_Event_Command(401, {1}, {}, 4),
        Play_Sound_Effect(Demo_Bump_Sound, 5), Wait(20, 5), Make_Event_Command(499, {}, {}, 4),
        Make_Event_Command(499, {}, {}, 3), Make_Event_Command(499, {}, {}, 2),
        Make_Event_Command(499, {}, {}, 1), Make_Event_Command(499, {}), End()})
    c.push_back(command);
}
// -------------------------------------------------------------------------------

// The shape digit of one autotile corner: V and H and D 4; V and H 3; V 1; H 2; none 0.
int Corner(bool v, bool h, bool d) { return v && h && d ? 4 : v && h ? 3 : v ? 1 : h ? 2 : 0; }

// Gives every autotile cell of a layer the shape of its neighbourhood (outside the map counts as the same).
void Shape_Autotiles(Map_Data& map, int layer) {
  int w = map.info.width, h = map.info.height;
  auto& cells = map.layers[layer];
  auto same = [&](int x, int y, int n) {
    if (x < 0 || y < 0 || x >= w || y >= h) return true;
    return cells[x][y] >= 100000 && cells[x][y] / 100000 == n;
  };
  std::vector<std::vector<int32_t>> shaped = cells;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      int v = cells[x][y];
      if (v < 200000) continue;
      int n = v / 100000;
      int tl = Corner(same(x, y - 1, n), same(x - 1, y, n), same(x - 1, y - 1, n));
      int tr = Corner(same(x, y - 1, n), same(x + 1, y, n), same(x + 1, y - 1, n));
      int bl = Corner(same(x, y + 1, n), same(x - 1, y, n), same(x - 1, y + 1, n));
      int br = Corner(same(x, y + 1, n), same(x + 1, y, n), same(x + 1, y + 1, n));
      shaped[x][y] = n * 100000 + tl * 1000 + tr * 100 + bl * 10 + br;
    }
  cells = shaped;
}

Event_Page Page(const char* graphic, int direction, std::vector<Event_Command> commands, int trigger = 0) {
  Event_Page page;
  page.graphic.file = graphic ? graphic : "";
  page.graphic.direction = uint8_t(direction);
  page.conditions.trigger = uint8_t(trigger);
  page.commands = std::move(commands);
  page.commands.push_back(End());
  return page;
}

Map_Event_Data Map_Event(int id, const std::string& name, int x, int y, std::vector<Event_Page> pages) {
  Map_Event_Data e;
  e.head.id = id;
  e.head.name = name;
  e.head.x = x, e.head.y = y;
  e.head.page_count = int32_t(pages.size());
  e.pages = std::move(pages);
  return e;
}

// ---- Movement: walls that block and a guard on a route ---------------------

// Trees, walls, roofs, water and the furniture block the way in both
// passability modes.
void Add_Movement_Flags(Tile_Set& set) {
  for (int tile : {Tile_Wall, Tile_Roof, Tile_Tree, Tile_Shelf, Tile_Table, Tile_Bed_Head, Tile_Bed_Foot,
                   Tile_Plant, Tile_Window, Tile_Counter, Tile_Chair, Tile_Hearth, Tile_Barrel})
    set.flags[size_t(32 + tile)] = 0xF;
  set.flags[size_t(Autotile_Water - 1)] = 0xF;
}

// A guard who walks three tiles right and back again, for ever.
void Add_Route_Walker(Map_Data& map) {
  Event_Page guard = Page(Elder_File, 6, {Message("I keep watch over the village.")});
  guard.route.move_type = 1;
  guard.route.move_frequency = 1;
  guard.route.route_flags = 1; // repeat; a blocked step waits
  for (uint8_t code : {2, 2, 2, 1, 1, 1}) guard.route.commands.push_back(Move_Command{code, {}, ""});
  map.events.push_back(Map_Event(5, "Guard", 12, 3, {guard}));
}

// ---- The shop: a database cell read and written, a name typed -------------

// Flag word of the database command: assignment, database (0 changeable,
// 2 user), direction (0 write, 1 read), operand kind (0 value).
int32_t Db_Flags(int assignment, int database, int direction) {
  return (assignment << 4) | (database << 8) | (direction << 12);
}

// The changeable database's stock of the shop: one row, the lanterns left
// and the name of the last buyer.
void Add_Shop_Type(Database& db) {
  Add_Db_Type(db, "Shop",
              {Db_Item_Spec{"Lanterns", 1, Demo_Shop_Start_Stock}, Db_Item_Spec{"Last buyer", 2, 0}},
              {"Lantern stall"}, {{Demo_Shop_Start_Stock}}, {{"nobody"}});
}

void Add_Shop_Scene(Map_Data& map) {
  constexpr int32_t read = 1, write = 0;
  const int32_t name_entry = 3 | 0x1000;             // text entry, cancel allowed, starts empty
  const int32_t at_most = 3 | 16, equal_to = 2 | 16; // comparisons with a number
  // While the name is typed, the message window is closed: a frame of the
  // message window's image and the question stand where it was, and the
  // typed name appears in the frame (at the input text position).
  const int32_t window_kind = 4 << 4, text_kind = 2 << 4, erase = 2, neutral = 0x646464;
  const Event_Command entry_frame = Make_Event_Command(
      150,
      {window_kind, Demo_Name_Entry_Frame_Picture, 0, Message_Frame_Width, Message_Frame_Height, 1, 255,
       Message_Frame_X, Message_Frame_Y, 100, 0, Message_Frame_Cell},
      {}, 1);
  const Event_Command entry_question = Make_Event_Command(
      150, {text_kind, Demo_Name_Entry_Question_Picture, 0, 1, 1, 1, 255, 40, 330, 100, 0, 0, neutral, 0},
      {"Your name, please? (Enter buys, Escape leaves)"}, 1);
  std::vector<Event_Command> talk = {
      // Price from the user database's items (row 1, item 1), stock from the shop row.
      Make_Event_Command(250, {0, 1, 1, Db_Flags(0, 2, read), Demo_Shop_Price_Variable}),
      Make_Event_Command(250, {Demo_Shop_Type, 0, 0, Db_Flags(0, 0, read), Demo_Shop_Stock_Variable}),
      // An empty stall sells nothing: the stock never goes below 0.
      Make_Event_Command(111, {1, Demo_Shop_Stock_Variable, 0, at_most}),
      Make_Event_Command(401, {1}),
      Make_Event_Command(101, {}, {"Sold out! Come back another day."}, 1),
      Make_Event_Command(420, {0}),
      Make_Event_Command(101, {}, {"Lanterns! \\v[30] gold each, \\v[31] left.\nLast sold to \\cdb[1:0:1]."},
                         1),
      entry_frame,
      entry_question,
      Make_Event_Command(122, {Demo_Shop_Name_String, name_entry, 8}, {}, 1),
      Make_Event_Command(150, {erase, Demo_Name_Entry_Question_Picture, 0}, {}, 1),
      Make_Event_Command(150, {erase, Demo_Name_Entry_Frame_Picture, 0}, {}, 1),
      // A cancelled entry buys nothing.
      Make_Event_Command(111, {1, Demo_Text_Entry_Result_Value, -1, equal_to}, {}, 1),
      Make_Event_Command(401, {1}, {}, 1),
      Play_Sound_Effect(Demo_Cancel_Sound, 2),
      Make_Event_Command(101, {}, {"Come back when you have decided."}, 2),
      Make_Event_Command(420, {0}, {}, 1),
      Play_Sound_Effect(Demo_Decision_Sound, 2),
      // The name into the stock row, one lantern off the stock.
      Make_Event_Command(250, {Demo_Shop_Type, 0, 1, Db_Flags(0, 0, write), Demo_Shop_Name_String}, {}, 2),
      Make_Event_Command(250, {Demo_Shop_Type, 0, 0, Db_Flags(2, 0, write), 1}, {}, 2),
      Make_Event_Command(250, {Demo_Shop_Type, 0, 0, Db_Flags(0, 0, read), Demo_Shop_Stock_Variable}, {}, 2),
      Make_Event_Command(111, {1, Demo_Shop_Stock_Variable, 1, equal_to}, {}, 2),
      Make_Event_Command(401, {1}, {}, 2),
      Make_Event_Command(101, {}, {"Thank you, \\s[1]! 1 lantern left."}, 3),
      Make_Event_Command(420, {0}, {}, 2),
      Make_Event_Command(101, {}, {"Thank you, \\s[1]! \\v[31] lanterns left."}, 3),
      Make_Event_Command(499, {}, {}, 2),
      Make_Event_Command(499, {}, {}, 1),
      Make_Event_Command(499, {}),
  };
  map.events.push_back(Map_Event(Demo_Shop_Event, "Shopkeeper", 8, 2, {Page(Elder_File, 2, talk)}));
}

// ---- Saving: a scribe who keeps the journey -----------------------------------

// Talking to the scribe in the house offers to save the game into slot 1, to
// load it back, or nothing.
void Add_Save_Scribe(Map_Data& map) {
  const int32_t packed = 3 | (0 << 4); // three choices, no cancelling
  Event_Page scribe =
      Page(Elder_File, 2,
           {Make_Event_Command(101, {}, {"I keep the journal of your journey."}),
            Make_Event_Command(102, {packed}, {"Save the journey", "Load the last save", "Nothing today"}),
            Make_Event_Command(401, {2}, {}, 0), Make_Event_Command(220, {0, Demo_Save_Slot}, {}, 1),
            Make_Event_Command(101, {}, {"Written down."}, 1), Make_Event_Command(401, {3}, {}, 0),
            Make_Event_Command(220, {1, Demo_Save_Slot}, {}, 1), Make_Event_Command(499, {}, {}, 0)});
  map.events.push_back(
      Map_Event(int32_t(map.events.size()) + 1, "Scribe", Demo_Scribe_X, Demo_Scribe_Y, {scribe}));
}

// ---- Party and shake: a stray cat that joins the party, a drummer who shakes the ground

// The cat becomes party member 2 (the first follower) and leaves the map; the
// drummer shakes the screen on both channels, waits for the rumble and speaks.
void Add_Party_And_Shake(Map_Data& map) {
  Event_Page stray = Page(Cat_File, 8,
                          {Message("A stray cat looks up at you.\nIt wants to come along!"),
                           Make_Event_Command(270, {2, 2, 0}, {Cat_File}), // member 2 := the cat
                           Set_Variable(Demo_Cat_Joined_Variable, 1)});
  Event_Page joined = Page(nullptr, 2, {});
  joined.conditions.ops[0] = 0x21; // once the cat has joined
  joined.conditions.left[0] = Demo_Cat_Joined_Variable;
  joined.conditions.right[0] = 1;
  const int32_t horizontal = 5 | 4 << 4 | 1 << 8, vertical = 3 | 3 << 4 | 0 << 8; // strength, speed, channel
  Event_Page drummer =
      Page(Drummer_File, 2,
           {Message("Listen to my drum!"), Make_Event_Command(280, {horizontal, Demo_Shake_Frames}),
            Make_Event_Command(280, {vertical, Demo_Shake_Frames}), Wait(Demo_Shake_Frames, 0),
            Message("What a rumble!")});
  map.events.push_back(
      Map_Event(Demo_Stray_Cat_Event, "Stray cat", Demo_Stray_Cat_X, Demo_Stray_Cat_Y, {stray, joined}));
  map.events.push_back(Map_Event(Demo_Drummer_Event, "Drummer", Demo_Drummer_X, Demo_Drummer_Y, {drummer}));
}

// ---- Images ----------------------------------------------------------------

// ---- The camera: a screen capture shown as a picture -----------------

// In the house, a camera on the floor at (9, 3) (no graphic: press the
// action key there) saves the screen as "Photo.png" in the game folder,
// shows it small in a corner for two seconds (the picture's name climbs out
// of the data folder) and notes it in the debug log. The message frame's
// event takes the frame away once no message has been shown for two frames:
// the camera waits a little longer before it takes the photo, so the photo
// shows the room and not the frame of the message that just closed.
void Add_Camera(Map_Data& map) {
  const int32_t show_file = 0; // picture command: show, from a file
  const int32_t erase = 2;     // picture command: erase
  const int32_t shutter_delay = 6;
  Event_Page page =
      Page(nullptr, 2,
           {Message("A camera. Smile!"), Wait(shutter_delay, 0), Make_Event_Command(1000, {4}, {"Photo.png"}),
            Make_Event_Command(150, {show_file, 1, 20, 1, 1, 1, 255, 400, 20, 35, 0, 0}, {"../Photo.png"}),
            Make_Event_Command(106, {}, {"The camera saved Photo.png"}), Wait(120, 0),
            Make_Event_Command(150, {erase, 1, 20})});
  map.events.push_back(Map_Event(int32_t(map.events.size()) + 1, "Camera", 9, 3, {page}));
}

// The house's floor rug, its window and hearth in the wall, and the
// furniture, drawn on clear ground to stand on the floor.
void Draw_Furniture_Tiles(Demo_Canvas& c) {
  auto at = [](int tile) { return std::pair<int, int>((tile % 8) * Chip, (tile / 8) * Chip); };
  // The rug's lattice of gold diamonds runs on across neighbouring tiles.
  auto [ux, uy] = at(Tile_Rug);
  c.Fill_Rect(ux, uy, Chip, Chip, 0xFF9A3030);
  for (int i = 0; i < Chip; ++i) {
    const int half = Chip / 2, d = i < half ? i : Chip - 1 - i;
    c.Set(ux + i, uy + half - 1 - d, 0xFFE0B040), c.Set(ux + i, uy + half + d, 0xFFE0B040);
  }
  c.Fill_Circle(ux + Chip / 2, uy + Chip / 2, 3, 0xFFE0B040);
  auto [sx, sy] = at(Tile_Shelf);
  c.Fill_Rect(sx + 1, sy, Chip - 2, Chip, 0xFF6A4424);
  for (int shelf = 0; shelf < 3; ++shelf) {
    const int top = sy + 2 + shelf * 10;
    c.Fill_Rect(sx + 3, top, Chip - 6, 8, 0xFF3A2410);
    for (int book = 0; book < 6; ++book)
      c.Fill_Rect(sx + 4 + book * 4, top + 1 + (book % 3 == 1), 3, 7 - (book % 3 == 1),
                  book % 3 == 0   ? 0xFFB03030
                  : book % 3 == 1 ? 0xFF3060B0
                                  : 0xFF30A050);
  }
  auto [tx, ty] = at(Tile_Table);
  c.Fill_Rect(tx + 2, ty + 6, Chip - 4, 16, 0xFFA8744A);
  c.Frame_Rect(tx + 2, ty + 6, Chip - 4, 16, 0xFF7A4E2A);
  c.Fill_Rect(tx + 4, ty + 22, 3, 8, 0xFF7A4E2A), c.Fill_Rect(tx + Chip - 7, ty + 22, 3, 8, 0xFF7A4E2A);
  c.Fill_Circle(tx + 12, ty + 12, 3, 0xFFF0F0F0);
  auto [hx, hy] = at(Tile_Bed_Head);
  c.Fill_Rect(hx + 3, hy + 2, Chip - 6, Chip - 2, 0xFF7A4E2A);
  c.Fill_Rect(hx + 5, hy + 8, Chip - 10, Chip - 8, 0xFFF4F0E8);
  c.Fill_Rect(hx + 8, hy + 10, Chip - 16, 7, 0xFFFFFFFF);
  auto [fx, fy] = at(Tile_Bed_Foot);
  c.Fill_Rect(fx + 3, fy, Chip - 6, Chip - 3, 0xFF7A4E2A);
  c.Fill_Rect(fx + 5, fy, Chip - 10, Chip - 6, 0xFF4060A8);
  for (int j = 4; j < Chip - 6; j += 6) c.Fill_Rect(fx + 5, fy + j, Chip - 10, 1, 0xFF5070B8);
  auto [px, py] = at(Tile_Plant);
  c.Fill_Rect(px + 10, py + 20, 12, 10, 0xFFB0683A);
  c.Fill_Circle(px + 16, py + 13, 9, 0xFF3A8A3A);
  c.Fill_Circle(px + 11, py + 10, 5, 0xFF4CA64C), c.Fill_Circle(px + 21, py + 11, 5, 0xFF4CA64C);
  auto [wx, wy] = at(Tile_Window);
  c.Fill_Rect(wx, wy, Chip, Chip, 0xFF8C8C96);
  c.Fill_Rect(wx + 6, wy + 5, Chip - 12, Chip - 10, 0xFF6A4020);
  c.Fill_Rect(wx + 8, wy + 7, Chip - 16, Chip - 14, 0xFFB8E0F8);
  c.Fill_Rect(wx + Chip / 2 - 1, wy + 7, 2, Chip - 14, 0xFF6A4020);
  c.Fill_Rect(wx + 8, wy + Chip / 2 - 1, Chip - 16, 2, 0xFF6A4020);
  auto [kx, ky] = at(Tile_Counter);
  c.Fill_Rect(kx, ky + 8, Chip, Chip - 8, 0xFF8A5A30);
  c.Fill_Rect(kx, ky + 6, Chip, 5, 0xFFC89A60);
  c.Fill_Rect(kx, ky + 18, Chip, 1, 0xFF6A4020);
  auto [cx, cy] = at(Tile_Chair);
  c.Fill_Rect(cx + 9, cy + 4, 14, 12, 0xFF8A5A30);
  c.Fill_Rect(cx + 8, cy + 16, 16, 6, 0xFFA8744A);
  c.Fill_Rect(cx + 9, cy + 22, 3, 8, 0xFF6A4020), c.Fill_Rect(cx + 20, cy + 22, 3, 8, 0xFF6A4020);
  auto [ex, ey] = at(Tile_Hearth);
  c.Fill_Rect(ex, ey, Chip, Chip, 0xFF8C8C96);
  c.Fill_Rect(ex + 3, ey + 6, Chip - 6, Chip - 6, 0xFF60606A);
  c.Fill_Rect(ex + 7, ey + 12, Chip - 14, Chip - 12, 0xFF201810);
  c.Fill_Circle(ex + 16, ey + 26, 5, 0xFFF08020), c.Fill_Circle(ex + 16, ey + 27, 3, 0xFFFFD040);
  auto [bx, by] = at(Tile_Barrel);
  c.Fill_Rect(bx + 8, by + 4, 16, 26, 0xFF8A5A30);
  for (int band : {8, 17, 26}) c.Fill_Rect(bx + 7, by + band, 18, 2, 0xFF505058);
}

Demo_Canvas Draw_Base_Tiles() {
  Demo_Canvas c(8 * Chip, (Base_Tile_Count / 8) * Chip);
  auto cell = [&](int tile, uint32_t fill) {
    int x = (tile % 8) * Chip, y = (tile / 8) * Chip;
    c.Fill_Rect(x, y, Chip, Chip, fill);
    return std::pair<int, int>(x, y);
  };
  auto [gx, gy] = cell(Tile_Grass, 0xFF4CA64C);
  for (int i = 0; i < 12; ++i) c.Set(gx + (i * 11) % Chip, gy + (i * 7) % Chip, 0xFF3A8A3A);
  auto [fx, fy] = cell(Tile_Flowers, 0xFF4CA64C);
  for (int i = 0; i < 4; ++i)
    c.Fill_Circle(fx + 6 + (i % 2) * 18, fy + 7 + (i / 2) * 16, 3, i % 2 ? 0xFFFFE040 : 0xFFF06090);
  auto [px, py] = cell(Tile_Path, 0xFFC8A870);
  c.Frame_Rect(px, py, Chip, Chip, 0xFFB09058);
  auto [lx, ly] = cell(Tile_Floor, 0xFFA07040);
  for (int j = 0; j < Chip; j += 8) c.Fill_Rect(lx, ly + j, Chip, 1, 0xFF805030);
  auto [wx, wy] = cell(Tile_Wall, 0xFF8C8C96);
  for (int j = 0; j < Chip; j += 8)
    for (int i = (j / 8) % 2 * 8; i < Chip; i += 16) c.Frame_Rect(wx + i, wy + j, 16, 8, 0xFF60606A);
  auto [rx, ry] = cell(Tile_Roof, 0xFFB04030);
  for (int j = 0; j < Chip; j += 6) c.Fill_Rect(rx, ry + j, Chip, 2, 0xFF802818);
  auto [dx, dy] = cell(Tile_Door, 0xFF8C8C96);
  c.Fill_Rect(dx + 6, dy + 4, Chip - 12, Chip - 4, 0xFF6A4020);
  c.Fill_Circle(dx + Chip - 11, dy + Chip / 2 + 2, 2, 0xFFE0C040);
  auto [tx, ty] = cell(Tile_Tree, 0x00000000);
  c.Fill_Rect(tx + Chip / 2 - 3, ty + Chip / 2, 6, Chip / 2, 0xFF704820);
  c.Fill_Circle(tx + Chip / 2, ty + Chip / 2 - 2, Chip / 2 - 3, 0xFF2E7A2E);
  Draw_Furniture_Tiles(c);
  return c;
}

// Five chips high (one row per shape digit), three animation frames wide.
Demo_Canvas Draw_Water() {
  const int frames = 3, half = Chip / 2;
  Demo_Canvas c(frames * Chip, 5 * Chip);
  for (int f = 0; f < frames; ++f)
    for (int d = 0; d < 5; ++d) {
      int x0 = f * Chip, y0 = d * Chip;
      c.Fill_Rect(x0, y0, Chip, Chip, 0xFF3060D0);
      for (int i = 0; i < Chip; i += 8)
        c.Fill_Rect(x0 + (i + f * 3) % Chip, y0 + i / 2 + 4, 5, 1, 0xFF80A8F0);
      // Digits without a neighbour on a side get a shore on that side of each quarter.
      bool no_vertical = d == 0 || d == 2, no_horizontal = d == 0 || d == 1;
      if (no_vertical)
        c.Fill_Rect(x0, y0, Chip, 2, 0xFFE0D090), c.Fill_Rect(x0, y0 + Chip - 2, Chip, 2, 0xFFE0D090);
      if (no_horizontal)
        c.Fill_Rect(x0, y0, 2, Chip, 0xFFE0D090), c.Fill_Rect(x0 + Chip - 2, y0, 2, Chip, 0xFFE0D090);
      if (d == 3) c.Fill_Rect(x0 + half - 1, y0 + half - 1, 2, 2, 0xFFE0D090);
    }
  return c;
}

// Three walking patterns by four directions (down, left, right, up), 32 x 48 cells.
Demo_Canvas Draw_Character(uint32_t body, uint32_t hair, bool animal) {
  const int w = 32, h = 48;
  Demo_Canvas c(3 * w, 4 * h);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) {
      int x0 = col * w, y0 = row * h, step = col == 1 ? 0 : (col == 0 ? -2 : 2);
      if (animal) {
        c.Fill_Circle(x0 + 16, y0 + 34, 9, body);
        c.Fill_Circle(x0 + 16 + (row == 1 ? -6 : row == 2 ? 6 : 0), y0 + 24, 7, body);
        c.Fill_Rect(x0 + 10 + step, y0 + 42, 3, 5, hair);
        c.Fill_Rect(x0 + 19 - step, y0 + 42, 3, 5, hair);
        continue;
      }
      c.Fill_Rect(x0 + 10, y0 + 22, 12, 16, body);
      c.Fill_Rect(x0 + 11 + step, y0 + 38, 4, 8, 0xFF303040);
      c.Fill_Rect(x0 + 17 - step, y0 + 38, 4, 8, 0xFF303040);
      c.Fill_Circle(x0 + 16, y0 + 14, 8, 0xFFF0C8A0);
      c.Fill_Rect(x0 + 8, y0 + 5, 16, row == 3 ? 14 : 5, hair);
      if (row == 0) c.Set(x0 + 13, y0 + 15, 0xFF202020), c.Set(x0 + 19, y0 + 15, 0xFF202020);
      if (row == 1) c.Set(x0 + 11, y0 + 15, 0xFF202020);
      if (row == 2) c.Set(x0 + 21, y0 + 15, 0xFF202020);
    }
  return c;
}

Demo_Canvas Draw_Window() {
  Demo_Canvas c(64, 64);
  for (int y = 0; y < 64; ++y) c.Fill_Rect(0, y, 64, 1, Demo_Mix(0xE0203070, 0xE0101838, y * 4));
  c.Frame_Rect(0, 0, 64, 64, 0xFFF0F0F0);
  c.Frame_Rect(2, 2, 60, 60, 0xFF8090C0);
  return c;
}

Demo_Canvas Draw_Title() {
  Demo_Canvas c(640, 480);
  for (int y = 0; y < 480; ++y) c.Fill_Rect(0, y, 640, 1, Demo_Mix(0xFF182850, 0xFFE08040, y * 256 / 480));
  c.Fill_Circle(480, 300, 60, 0xFFFFE0A0);
  for (int x = 0; x < 640; ++x) {
    int top = 380 + int(20 * ((x * 37) % 97) / 97);
    c.Fill_Rect(x, top, 1, 480 - top, 0xFF203020);
  }
  return c;
}

// The counting event: a counter, a loop with a break and a branch; the
// parity of each pass goes into its own variable.
constexpr int32_t Counting_Parity_Variable = 2000024;
void Add_Counting_Event(Common_Event_List& list) {
  list.Resize(list.Count() + 1);
  Common_Event& counting = list[list.Count() - 1];
  counting.name = "Counting";
  counting.start = 0x21; // starts by itself while the done variable equals 0
  counting.condition_variable = Demo_Counting_Done_Variable;
  counting.condition_value = 0;
  const int32_t parity = Counting_Parity_Variable;
  counting.commands = {
      Set_Variable(Demo_Counter_Variable, 0),
      Loop_Start(0),
      Add_Variable(Demo_Counter_Variable, 1, 1),
      Make_Event_Command(121, {parity, Demo_Counter_Variable, 2, 8 | (4 << 12)}, {}, 1), // counter mod 2
      Make_Event_Command(111, {1, parity, 0, 2 | 16}, {}, 1),                            // even?
      Make_Event_Command(401, {1}, {}, 1),
      Add_Variable(Demo_Even_Count_Variable, 1, 2),
      Make_Event_Command(420, {0}, {}, 1),
      Add_Variable(Demo_Odd_Count_Variable, 1, 2),
      Make_Event_Command(499, {}, {}, 1),
      Make_Event_Command(111, {1, Demo_Counter_Variable, 5, 1 | 16}, {}, 1), // counter >= 5?
      Make_Event_Command(401, {1}, {}, 1),
      Make_Event_Command(171, {}, {}, 2),
      Make_Event_Command(499, {}, {}, 1),
      Loop_End(0),
      Set_Variable(Demo_Counting_Done_Variable, 1),
      End()};
}

// ---- Picture effects: a lantern post whose pictures blink and turn blue -----

const char* const Lantern_Post_File = "CharaChip/lantern_post.png";
const char* const Lantern_Picture_File = "Picture/lantern_glow.png";

// A post with a lantern on top, the same in every direction and pattern.
Demo_Canvas Draw_Lantern_Post() {
  const int w = 32, h = 48;
  Demo_Canvas c(3 * w, 4 * h);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) {
      const int x0 = col * w, y0 = row * h;
      c.Fill_Rect(x0 + 14, y0 + 18, 4, 28, 0xFF5A3A1A);
      c.Fill_Rect(x0 + 9, y0 + 6, 14, 14, 0xFF303030);
      c.Fill_Rect(x0 + 11, y0 + 8, 10, 10, 0xFFFFD070);
    }
  return c;
}

// A lantern's glow: a warm disc with a bright core and a dark frame.
Demo_Canvas Draw_Lantern_Glow() {
  Demo_Canvas c(96, 96, 0x00000000);
  c.Fill_Circle(48, 48, 46, 0x80FF9030);
  c.Fill_Circle(48, 48, 30, 0xD0FFC060);
  c.Fill_Circle(48, 48, 14, 0xFFFFF0C0);
  c.Fill_Rect(40, 4, 16, 8, 0xFF303030);
  return c;
}

// Talking to the post shows two glows: the left one blinks warmly, the right
// one is hue-turned to blue and pulses; after the message the left fades out
// at once and the right one after a short delay.
std::vector<Event_Command> Lantern_Commands() {
  auto show = [](int32_t id, int32_t x) {
    const int32_t flags = 1 << 12; // show an image file, anchored at its centre
    return Make_Event_Command(150, {flags, id, 20, 1, 1, 1, 255, x, 200, 100, 0, 0, 0x646464, 0},
                              {Lantern_Picture_File});
  };
  auto effect = [](int32_t code, int32_t id, int32_t frames, int32_t x, int32_t y, int32_t z) {
    return Make_Event_Command(290, {code << 4, frames, id, id, x, y, z});
  };
  return {show(Demo_Lantern_Warm_Picture, 240),
          show(Demo_Lantern_Blue_Picture, 400),
          effect(6, Demo_Lantern_Warm_Picture, 40, 100, 60, -100), // blink over one period of 40 frames
          effect(21, Demo_Lantern_Blue_Picture, 0, 180, 0, 0),     // the hue turned half a circle
          effect(7, Demo_Lantern_Blue_Picture, 15, 10, 10, 20),    // a zoom pulse every 50 frames
          Message("The lanterns glow: one warm and blinking, one blue."),
          Make_Event_Command(150, {2, Demo_Lantern_Warm_Picture, 30, 0}),
          Make_Event_Command(150, {2, Demo_Lantern_Blue_Picture, 30, 20})};
}

void Add_Lantern_Post(Map_Data& map) {
  map.events.push_back(Map_Event(6, "Lantern post", Demo_Lantern_Post_X, Demo_Lantern_Post_Y,
                                 {Page(Lantern_Post_File, 2, Lantern_Commands())}));
}

// ---- The picture show: the easel in the house shows the title picture, a
// bird that flies across it and a short movie with its chime -------------------

const char* const Easel_File = "CharaChip/easel.png";
const char* const Bird_File = "Picture/bird.png";
const char* const Show_Movie_File = "Picture/lantern_loop.mp4";

// An easel with a small painting, the same in every pattern and direction.
Demo_Canvas Draw_Easel() {
  Demo_Canvas c(3 * 32, 4 * 48);
  for (int r = 0; r < 4; ++r)
    for (int p = 0; p < 3; ++p) {
      const int x0 = p * 32, y0 = r * 48;
      c.Fill_Rect(x0 + 7, y0 + 30, 3, 18, 0xFF6A4010);
      c.Fill_Rect(x0 + 22, y0 + 30, 3, 18, 0xFF6A4010);
      c.Fill_Rect(x0 + 15, y0 + 4, 2, 40, 0xFF6A4010);
      c.Fill_Rect(x0 + 4, y0 + 10, 24, 20, 0xFFF0E8D0);
      c.Frame_Rect(x0 + 4, y0 + 10, 24, 20, 0xFF8A5A20);
      for (int y = 0; y < 10; ++y)
        c.Fill_Rect(x0 + 6, y0 + 12 + y, 20, 1, Demo_Mix(0xFF182850, 0xFFE08040, y * 25));
      c.Fill_Circle(x0 + 20, y0 + 18, 3, 0xFFFFE0A0);
      c.Fill_Rect(x0 + 6, y0 + 22, 20, 6, 0xFF203020);
    }
  return c;
}

// A dark bird with raised wings, 48 x 32.
Demo_Canvas Draw_Bird() {
  Demo_Canvas c(48, 32);
  for (int i = 0; i < 18; ++i) {
    c.Fill_Rect(6 + i, 6 + i / 2, 3, 3, 0xFF202830);
    c.Fill_Rect(39 - i, 6 + i / 2, 3, 3, 0xFF202830);
  }
  c.Fill_Circle(24, 17, 5, 0xFF202830);
  c.Fill_Rect(28, 16, 5, 2, 0xFFE0A020);
  return c;
}

// Two seconds of a lantern flame that flickers on a night sky, looping, with
// a soft chime at the start of each loop: H.264 with AAC in MP4.
Movie_Fixture Demo_Movie() {
  Movie_Fixture m;
  m.format = Movie_Format::Mp4_H264;
  m.width = 160, m.height = 120;
  m.frame_count = 60;
  m.keyframe_every = 30;
  m.pixel = [](int frame, int x, int y) -> uint32_t {
    const double t = frame / 60.0 * 2 * 3.14159265358979;
    const double fx = 80 + 6 * std::sin(t * 3), fy = 62 - 4 * std::cos(t * 2);
    const double dx = (x - fx) / 14.0, dy = (y - fy) / 22.0, d = dx * dx + dy * dy;
    if (x >= 64 && x < 96 && y >= 84 && y < 92) return 0x604020; // the lantern's base
    if (d < 1.0) {
      const int heat = int(255 * (1.0 - d));
      return uint32_t(255) << 16 | uint32_t(120 + heat / 2) << 8 | uint32_t(heat / 3);
    }
    const int glow = std::max(0, 80 - int(std::hypot(x - fx, y - fy)));
    return uint32_t(20 + glow) << 16 | uint32_t(24 + glow / 2) << 8 | uint32_t(60 + glow / 4);
  };
  m.sound = [](int64_t sample) {
    const double t = double(sample) / 44100.0;
    return float(0.2 * std::exp(-t * 5) * std::sin(2 * 3.14159265358979 * 880 * t));
  };
  return m;
}

Event_Command Picture_Command(std::vector<int32_t> args, const std::string& text = "") {
  return Make_Event_Command(150, std::move(args), {text});
}

std::vector<Event_Command> Picture_Show_Commands() {
  const int32_t neutral = 0x646464;
  const int32_t text_kind = 2 << 4, centred = 1 << 12, range = 1 << 24;
  const int32_t title = Demo_Show_First_Picture, name = title + 1, bird = title + 2, movie = title + 3;
  return {
      // The title fades in over half a second, its name on it: centred in
      // the part of the screen left of the movie, so that both are whole.
      Picture_Command({0, title, 30, 1, 1, 1, 255, 0, 0, 100, 0, 0, neutral, 0}, Title_File),
      Picture_Command(
          {text_kind | centred, name, 30, 1, 1, 1, 255, Demo_Show_Movie_X / 2, 100, 250, 0, 0, neutral, 0},
          "Demo Village"),
      // The bird enters at the left and flies to the upper right in four seconds.
      Picture_Command({0, bird, 0, 1, 1, 1, 255, -60, 260, 100, 0, 0, neutral, 0}, Bird_File),
      Picture_Command({1, bird, 240, 0, 0, 1, 255, 700, 90, 100, 0, 0, neutral, 0}),
      // The movie in the upper right corner, above the message window.
      Picture_Command(
          {0, movie, 0, 1, 1, 1, 255, Demo_Show_Movie_X, Demo_Show_Movie_Y, 100, 0, 0, neutral, 0},
          Show_Movie_File),
      Wait(40, 0),
      Message("A title picture, a bird in flight and a little movie."),
      Picture_Command({2 | range, title, 20, 0, 0, movie}),
  };
}

void Add_Picture_Show(Map_Data& house) {
  house.events.push_back(Map_Event(int32_t(house.events.size()) + 1, "Easel", Demo_Easel_X, Demo_Easel_Y,
                                   {Page(Easel_File, 2, Picture_Show_Commands())}));
}

bool Write_Picture_Show_Files(const std::filesystem::path& data, std::string* error) {
  for (const auto& [name, canvas] : {std::pair<const char*, Demo_Canvas>{Easel_File, Draw_Easel()},
                                     std::pair<const char*, Demo_Canvas>{Bird_File, Draw_Bird()}})
    if (!canvas.Save_Png((data / name).string())) {
      if (error) *error = (data / name).string();
      return false;
    }
  if (!Write_Movie_File((data / Show_Movie_File).string(), Demo_Movie())) {
    if (error) *error = (data / Show_Movie_File).string();
    return false;
  }
  return true;
}

// ---- The house: a room as large as the screen, walled, furnished ------------

// Walls round a wooden floor with a door in the bottom wall, windows and a
// hearth in the top one, a rug; on the layer above: the shop's counter, book
// shelves, the scribe's desk, a dining table with chairs, a bed, barrels and
// plants. The ways to the shopkeeper, the guest, the scribe, the camera and
// the easel stay free.
void Furnish_House(Map_Data& map) {
  const int w = map.info.width, h = map.info.height;
  auto& floor = map.layers[0];
  auto& above = map.layers[1];
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      floor[x][y] = x == 0 || y == 0 || x == w - 1 || y == h - 1 ? Tile_Wall : Tile_Floor;
  floor[Demo_House_Entry_X][h - 1] = Tile_Door;
  for (int x : {3, 12, 15}) floor[x][0] = Tile_Window;
  floor[17][0] = Tile_Hearth;
  for (int x = 8; x <= 12; ++x)
    for (int y = 9; y <= 11; ++y) floor[x][y] = Tile_Rug;
  const std::pair<int, int> counter[] = {{7, 1}, {8, 1}, {9, 1}};
  const std::pair<int, int> shelves[] = {{4, 1}, {5, 1}, {1, 5}, {1, 6}};
  const std::pair<int, int> barrels[] = {{10, 1}, {11, 1}, {1, 10}};
  const std::pair<int, int> plants[] = {{18, 1}, {1, 13}, {18, 13}, {13, 13}, {18, 8}};
  const std::pair<int, int> chairs[] = {{14, 4}, {15, 4}, {16, 2}, {5, 12}};
  const std::pair<int, int> tables[] = {{1, 7}, {14, 5}, {15, 5}, {4, 12}};
  for (auto [x, y] : counter) above[x][y] = Tile_Counter;
  for (auto [x, y] : shelves) above[x][y] = Tile_Shelf;
  for (auto [x, y] : barrels) above[x][y] = Tile_Barrel;
  for (auto [x, y] : plants) above[x][y] = Tile_Plant;
  for (auto [x, y] : chairs) above[x][y] = Tile_Chair;
  for (auto [x, y] : tables) above[x][y] = Tile_Table;
  above[17][8] = Tile_Bed_Head, above[17][9] = Tile_Bed_Foot;
  above[16][8] = Tile_Bed_Head, above[16][9] = Tile_Bed_Foot;
}

// The demo's normal variables by ID, with the names the variable viewer shows.
std::vector<std::pair<int32_t, std::string>> Demo_Variable_Names() {
  return {{Opening_Seen_Variable, "Opening seen"},
          {Demo_Well_Started_Variable, "Well started"},
          {Demo_Well_Count_Variable, "Well count"},
          {Demo_Opening_Loop_Variable, "Opening loop"},
          {Demo_House_Visited_Variable, "House visited"},
          {Demo_Greeting_Answer_Variable, "Greeting answer"},
          {Demo_Counter_Variable, "Counter"},
          {Demo_Even_Count_Variable, "Even count"},
          {Demo_Odd_Count_Variable, "Odd count"},
          {Demo_Counting_Done_Variable, "Counting done"},
          {Counting_Parity_Variable, "Parity"},
          {Demo_Shop_Price_Variable, "Lantern price"},
          {Demo_Shop_Stock_Variable, "Lanterns left"},
          {Demo_Cat_Joined_Variable, "Cat joined"},
          {Bump_Direction_Variable, "Bump: direction"},
          {Bump_Moving_Variable, "Bump: busy"},
          {Bump_X_Variable, "Bump: X ahead"},
          {Bump_Y_Variable, "Bump: Y ahead"},
          {Bump_Event_Variable, "Bump: event ahead"},
          {Bump_Width_Variable, "Bump: its width"}};
}

} // namespace

// An iris with eight petals: dark in the middle, light at the corners, so
// the new screen opens from the centre outwards.
Demo_Canvas Demo_Rule_Image(int width, int height) {
  Demo_Canvas c(width, height, 0xFF000000);
  const double cx = width / 2.0, cy = height / 2.0, far = std::sqrt(cx * cx + cy * cy);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      double petals = (1 + std::sin(8 * std::atan2(dy, dx))) / 2;
      int grey = std::clamp(int(std::sqrt(dx * dx + dy * dy) / far * 215 + petals * 40), 0, 255);
      c.Set(x, y, 0xFF000000u | uint32_t(grey) * 0x010101u);
    }
  return c;
}

int Demo_Counting_Event() {
  Common_Event_List list = Demo_Common_Events();
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].name == "Counting") return i;
  return -1;
}

std::vector<std::string> Demo_Map_Files() { return {"MapData/Village.mps", "MapData/House.mps"}; }

std::vector<std::string> Demo_Image_Files() {
  // clang-format off
  return {
      Base_Tile_File, Water_File, Hero_File, Elder_File, Cat_File, Window_File, Title_File, Key_Cursor_File,
      Choice_Cursor_File, Message_Frame_File,
      Rule_File,
      Lantern_Post_File,
      Lantern_Picture_File,
      Easel_File, Bird_File,
      Drummer_File,
      Panorama_File, Fog_File,
  };
  // clang-format on
}

Common_Event_List Demo_Common_Events() {
  Common_Event_List list;
  list.Resize(3);
  Common_Event& opening = list[0];
  opening.name = "Opening";
  opening.start = 0x21; // starts by itself while the variable equals 0
  opening.condition_variable = Opening_Seen_Variable;
  opening.condition_value = 0;
  opening.commands = Village_Sky_Commands(true);
  // The choice window's decision, cursor and cancel sounds: rows of the system database.
  for (int32_t row : {Demo_Decision_Sound, Demo_Cursor_Sound, Demo_Cancel_Sound})
    opening.commands.push_back(Set_Variable(Choice_Sound_Values + row, row));
  for (const Event_Command& c : Greeting_Commands()) opening.commands.push_back(c);
  for (Event_Command c :
       {Message("Walk around and talk to the elder."), Set_Variable(Opening_Seen_Variable, 1),
        Loop_Count(3, 0), Wait(10, 1), Add_Variable(Demo_Opening_Loop_Variable, 1, 1), Loop_End(0), End()})
    opening.commands.push_back(c);
  Common_Event& greeting = list[1];
  greeting.name = "Greeting";
  greeting.start = 0x20; // called only
  greeting.commands = {Message("Good day, traveller."), End()};
  greeting.return_slot = -1;
  Common_Event& empty = list[2];
  empty.name = "Spare";
  empty.commands = {End()};
  Add_Counting_Event(list);
  Add_Message_Frame_Event(list);
  Add_Bump_Event(list);
  return list;
}

Tile_Set_List Demo_Tile_Sets() {
  Tile_Set set;
  set.name = "Village";
  set.files[0] = Base_Tile_File;
  set.files[1] = Water_File;
  // Entries 0..31 belong to the autotiles, 32 on to the base tiles.
  set.tags = Tile_Set::Default_Tags();
  set.flags.assign(32, 0);
  for (int tile = 0; tile < Base_Tile_Count; ++tile) {
    set.tags.push_back(0);
    set.flags.push_back(0);
  }
  Add_Movement_Flags(set);
  Tile_Set_List list;
  list.sets = {set};
  return list;
}

Map_Data Demo_Map(int number) {
  Map_Data map;
  if (number == 0) {
    map.info.name = "Village";
    map.info.width = 20, map.info.height = 15;
    map.Init_Layers();
    for (int x = 0; x < 20; ++x)
      for (int y = 0; y < 15; ++y) {
        map.layers[0][x][y] = (x * 7 + y * 3) % 11 == 0 ? Tile_Flowers : Tile_Grass;
        if (y == 9 || x == 10) map.layers[0][x][y] = Tile_Path;
        if (x == 0 || y == 0 || x == 19 || y == 14) map.layers[1][x][y] = Tile_Tree;
      }
    for (int x = 13; x < 18; ++x)
      for (int y = 10; y < 13; ++y) map.layers[0][x][y] = Autotile_Water * 100000;
    Shape_Autotiles(map, 0);
    Open_Village_Sky(map);
    // A small house: walls, roof and a door at (5, 6).
    for (int x = 3; x < 8; ++x) {
      map.layers[1][x][4] = Tile_Roof;
      map.layers[1][x][5] = Tile_Wall;
      map.layers[1][x][6] = Tile_Wall;
    }
    map.layers[1][5][6] = Tile_Door;
    Event_Page talk = Page(Elder_File, 2, {Message("I am the village elder.")});
    Event_Page after = Page(Elder_File, 2, {Message("Did you see the water by the path?")});
    after.conditions.ops[0] = 0x21; // holds once the opening has been seen
    after.conditions.left[0] = Opening_Seen_Variable;
    after.conditions.right[0] = 1;
    Event_Page cat = Page(Cat_File, 2, {Message("Meow.")});
    cat.route.move_type = 2; // random steps
    cat.route.move_frequency = 4;
    Event_Page door = Page(nullptr, 2, Door_Commands(1, Demo_House_Entry_X, Demo_House_Entry_Y), 3);
    // A well that counts the time: a parallel page with a variable set and a wait loop.
    Event_Page well = Page(nullptr, 2,
                           {Set_Variable(Demo_Well_Started_Variable, 1), Loop_Start(0), Wait(30, 1),
                            Add_Variable(Demo_Well_Count_Variable, 1, 1), Loop_End(0)},
                           2);
    map.events = {Map_Event(1, "Elder", 8, 8, {talk, after}), Map_Event(2, "Cat", 12, 6, {cat}),
                  Map_Event(3, "House door", 5, 6, {door}), Map_Event(4, "Well", 15, 9, {well})};
    Add_Party_And_Shake(map);
    Add_Route_Walker(map);
    Add_Lantern_Post(map);
  } else {
    map.info.name = "House";
    map.info.width = Demo_House_Width, map.info.height = Demo_House_Height;
    map.Init_Layers();
    Furnish_House(map);
    Event_Page out = Page(nullptr, 2, Door_Commands(0, Demo_Village_Door_X, Demo_Village_Door_Y + 1), 3);
    Event_Page guest = Page(Hero_File, 2, {Message("This house is cosy."), Message("Come back any time.")});
    guest.route.move_type = 1; // walks its own route: two steps left and back again
    guest.route.move_frequency = 2;
    guest.route.route_flags = 3; // repeat; a blocked step is skipped
    const uint8_t left = 1, right = 2;
    for (uint8_t code : {left, left, right, right})
      guest.route.commands.push_back(Move_Command{code, {}, ""});
    // A greeting that starts by itself on the first visit and then turns to an empty page.
    Event_Page welcome = Page(nullptr, 2, {Set_Variable(Demo_House_Visited_Variable, 1)}, 1);
    welcome.conditions.ops[0] = 0x21; // while the variable equals 0
    welcome.conditions.left[0] = Demo_House_Visited_Variable;
    welcome.conditions.right[0] = 0;
    Event_Page visited = Page(nullptr, 2, {});
    visited.conditions.ops[0] = 0x21;
    visited.conditions.left[0] = Demo_House_Visited_Variable;
    visited.conditions.right[0] = 1;
    map.events = {Map_Event(1, "Exit", Demo_House_Entry_X, Demo_House_Height - 1, {out}),
                  Map_Event(Demo_Guest_Event, "Guest", Demo_Guest_X, Demo_Guest_Y, {guest}),
                  Map_Event(3, "Welcome", 1, 1, {welcome, visited})};
    Add_Shop_Scene(map);  // event 4
    Add_Camera(map);      // the next free number
    Add_Save_Scribe(map); // the next free number
    Add_Picture_Show(map);
  }
  map.info.event_count = int32_t(map.events.size());
  return map;
}

Database Demo_Database(int kind) {
  Database db;
  db.kind = kind;
  auto number = [](const char* name, int32_t value = 0) { return Db_Item_Spec{name, 1, value}; };
  auto text = [](const char* name) { return Db_Item_Spec{name, 2, 0}; };
  if (kind == Db_Kind_System) {
    std::vector<std::string> map_names;
    std::vector<std::vector<std::string>> map_strings;
    std::vector<std::vector<int32_t>> map_numbers;
    for (const std::string& file : Demo_Map_Files()) {
      map_names.push_back(file.substr(file.rfind('/') + 1, file.rfind('.') - file.rfind('/') - 1));
      map_strings.push_back({file, "", "", ""});
      const bool village = map_names.size() == 1;
      map_numbers.push_back(
          {village ? Demo_Music_Row : Demo_House_Music_Row, 0, 0, village ? Panorama_Row : -1});
    }
    // Type 0: the maps (item 0 the file, then music, sounds, looping, panorama).
    Add_Db_Type(db, "Map settings",
                {text("Map file"), number("Music"), number("Sound"), number("Loop"), number("Panorama"),
                 text("Music file"), text("Sound file"), text("Panorama file")},
                map_names, map_numbers, map_strings);
    Add_Demo_Sound_Types(db);
    for (int type = 4; type < 24; ++type) {
      switch (type) {
      case 7:
        Add_Db_Type(db, "Positions", {number("Map"), number("X"), number("Y")}, {"Start"}, {{0, 10, 10}}, {});
        break;
      case 14: {
        // The normal variables, one row each: item 0 their name, as the
        // variable viewer shows it.
        std::vector<std::string> names(100);
        for (const auto& [id, name] : Demo_Variable_Names()) names[size_t(id - 2000000)] = name;
        std::vector<std::vector<std::string>> texts;
        for (const std::string& name : names) texts.push_back({name});
        Add_Db_Type(db, "Variables", {text("Name")}, names, {}, texts);
        break;
      }
      case 12: {
        // The text colours: 0 white, 1 gold, 2 sky blue, 3 pale red, 4 black.
        std::vector<std::vector<int32_t>> colours = {
            {255, 255, 255}, {255, 220, 120}, {140, 200, 255}, {255, 150, 150}, {0, 0, 0}};
        Add_Db_Type(db, "Text colours", {number("R"), number("G"), number("B")},
                    std::vector<std::string>(colours.size(), "Colour"), colours, {});
        break;
      }
      case 8: Add_Db_Type(db, "Character graphics", {text("File")}, {"Hero"}, {}, {{Hero_File}}); break;
      case 11: Add_Rule_Images(db); break;
      case 13: Add_Panorama_Images(db); break;
      case 10:
        Add_Db_Type(db, "Window images", {text("File"), number("Frames", 1)},
                    {"Cursor", "Choice", "Choice cursor", "Message window"},
                    {{Key_Cursor_Frames}, {1}, {1}, {1}},
                    {{Key_Cursor_File}, {Window_File}, {Choice_Cursor_File}, {Message_Frame_File}});
        break;
      default: Add_Db_Type(db, "System " + std::to_string(type), {number("Value")}, {}, {}, {});
      }
    }
  } else if (kind == Db_Kind_User) {
    Add_Db_Type(db, "Items", {text("Name"), number("Price")}, {"Herb", "Lantern"}, {{10}, {40}},
                {{"Herb"}, {"Lantern"}});
  } else {
    Add_Db_Type(db, "Party", {text("Name"), number("Level", 1)}, {"Hero"}, {{1}}, {{"Hero"}});
    Add_Shop_Type(db);
  }
  return db;
}

bool Make_Demo_Game(const std::string& folder, std::string* error, int language, int data_version) {
  std::filesystem::path data = std::filesystem::path(folder) / "Data";
  auto fail = [&](const std::filesystem::path& path) {
    if (error) *error = path.string();
    return false;
  };
  Game_Dat_Fixture game = Default_Game_Dat();
  if (!game.texts.empty()) game.texts[Text_Title] = "Demo Village";
  // Map drawing: the sheets have four directions, and the player shows the hero.
  if (game.bytes.size() > size_t(Byte_Character_Layout)) game.bytes[Byte_Character_Layout] = 4;
  if (game.texts.size() > size_t(Text_Player_Graphic)) game.texts[Text_Player_Graphic] = Hero_File;
  // Every step moves a whole tile, so that a player who taps a key stands
  // next to a villager, a door or the post, never half a tile beside them.
  if (game.bytes.size() > size_t(Byte_Whole_Tile_Steps)) game.bytes[Byte_Whole_Tile_Steps] = 1;
  Set_Demo_Language(game, language);
  if (game.words.size() > size_t(Word_Data_Version)) game.words[Word_Data_Version] = int16_t(data_version);
  std::filesystem::path game_dat = data / "BasicData" / "Game.dat";
  if (!Write_Fixture_File(game_dat.string(), Game_Dat_Bytes(game))) return fail(game_dat);
  std::filesystem::path common = data / "BasicData" / "CommonEvent.dat";
  if (!Write_Common_Event_Dat(common.string(), Demo_Common_Events())) return fail(common);
  std::filesystem::path tiles = data / "BasicData" / "TileSetData.dat";
  if (!Write_Tile_Set_Data(tiles.string(), Demo_Tile_Sets())) return fail(tiles);
  const std::pair<const char*, int> databases[] = {{User_Database_Name, Db_Kind_User},
                                                   {Changeable_Database_Name, Db_Kind_Changeable},
                                                   {System_Database_Name, Db_Kind_System}};
  for (const auto& [name, kind] : databases)
    if (!Write_Database_Pair(folder, name, Demo_Database(kind))) return fail(data / name);
  std::vector<std::string> maps = Demo_Map_Files();
  for (size_t i = 0; i < maps.size(); ++i) {
    std::filesystem::path path = data / maps[i];
    if (!Write_Map_File(path.string(), Demo_Map(int(i)))) return fail(path);
  }
  const std::pair<const char*, Demo_Canvas> images[] = {
      {Base_Tile_File, Draw_Base_Tiles()},
      {Water_File, Draw_Water()},
      {Hero_File, Draw_Character(0xFF3050C0, 0xFF503010, false)},
      {Elder_File, Draw_Character(0xFF804080, 0xFFE0E0E0, false)},
      {Cat_File, Draw_Character(0xFFE09030, 0xFFA06020, true)},
      {Window_File, Draw_Window()},
      {Title_File, Draw_Title()},
      {Key_Cursor_File, Draw_Key_Cursor()},
      {Choice_Cursor_File, Draw_Choice_Cursor()},
      {Message_Frame_File, Draw_Message_Frame()},
      {Rule_File, Demo_Rule_Image(320, 240)},
      {Lantern_Post_File, Draw_Lantern_Post()},
      {Lantern_Picture_File, Draw_Lantern_Glow()},
      {Drummer_File, Draw_Character(0xFFC03030, 0xFF202020, false)},
      {Panorama_File, Draw_Panorama()},
      {Fog_File, Draw_Fog()},
  };
  for (const auto& [name, canvas] : images) {
    std::filesystem::path path = data / name;
    if (!canvas.Save_Png(path.string())) return fail(path);
  }
  if (!Write_Demo_Sounds(data.string(), error)) return false;
  if (!Write_Picture_Show_Files(data, error)) return false;
  return true;
}

Demo_Game_Arguments Read_Demo_Game_Arguments(const std::vector<std::string>& arguments) {
  Demo_Game_Arguments out;
  if (arguments.empty()) return out;
  for (const std::string& arg : arguments)
    if (arg == "--help" || arg == "-h") {
      out.outcome = Demo_Game_Arguments::Usage;
      return out;
    }
  if (arguments[0].empty() || arguments[0][0] == '-') return out;
  out.folder = arguments[0];
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--japanese") {
      out.language = Demo_Japanese;
    } else if (arg == "--data-version" && i + 1 < arguments.size()) {
      const std::string& number = arguments[++i];
      char* end = nullptr;
      const long value = std::strtol(number.c_str(), &end, 10);
      if (number.empty() || *end != '\0' || value < 0 || value > 32767) return out;
      out.data_version = int(value);
    } else {
      return out;
    }
  }
  out.outcome = Demo_Game_Arguments::Build;
  return out;
}

std::string Demo_Game_Usage(const std::string& name) {
  return "usage: " + name +
         " OUTPUT_FOLDER [--japanese] [--data-version N]\n"
         "Writes the demo game into OUTPUT_FOLDER (created when missing).\n"
         "  --japanese        the game's message language is Japanese\n"
         "  --data-version N  Game.dat carries game-data version N (0..32767) instead of the newest\n"
         "  -h, --help        print this text\n";
}
