// Map files (".mps"): a map's name, tile set, size, three tile layers and its
// events with their pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "data/page_conditions.h"

// The value of an empty layer cell; values of 100000 and more are autotiles.
constexpr int32_t Map_Empty_Cell = 100000;
// The largest map side the reader accepts, in tiles.
constexpr int32_t Map_Max_Side = 10000;

struct Map_Info {
  std::string name;    // the map's name (the catalogue's "No" until read)
  int32_t tileset = 0; // index in the tile-set list
  int32_t width = 20;  // tiles
  int32_t height = 15; // tiles
  int32_t event_count = 0;

  Map_Info();
  bool Read();

  bool operator==(const Map_Info&) const = default;
};

// How an event looks while a page is active.
struct Event_Graphic {
  int32_t number = -1;   // graphic by number; -1 = the image named by `file`
  std::string file;      // character image, relative to the data folder
  uint8_t direction = 2; // numeric-keypad code: 2 down, 4 left, 6 right, 8 up
  uint8_t pattern = 1;   // starting animation pattern
  uint8_t opacity = 255; // 0 to 255
  uint8_t blend = 0;     // blend mode of the sprite

  bool Read();

  bool operator==(const Event_Graphic&) const = default;
};

struct Event_Page {
  Event_Graphic graphic;
  Event_Condition conditions;
  Move_Route route;
  int32_t command_count = 0;
  std::vector<Event_Command> commands = Event_Command_End_List(); // ends with code -1
  std::vector<uint8_t> attributes = std::vector<uint8_t>(3, 0);   // at least three bytes

  bool Read();

  bool operator==(const Event_Page&) const = default;
};

struct Map_Event_Head {
  int32_t id = -1; // the event's number on the map
  std::string name;
  int32_t x = 0, y = 0; // starting position in tiles
  int32_t page_count = 1;
  std::vector<uint8_t> head_bytes; // kept, not interpreted

  bool Read();

  bool operator==(const Map_Event_Head&) const = default;
};

struct Map_Event_Data {
  Map_Event_Head head;
  std::vector<Event_Page> pages = std::vector<Event_Page>(1); // at least one

  bool Read();

  bool operator==(const Map_Event_Data&) const = default;
};

struct Map_Data {
  Map_Info info;
  std::vector<std::vector<std::vector<int32_t>>> layers; // [layer][x][y] tile values
  std::vector<Map_Event_Data> events;                    // ascending id

  Map_Data();
  // Reads the map file `name` (relative to the data folder). False after a
  // reported failure; a missing file keeps the previous content.
  bool Load(const std::string& name);
  // The same from a path as the file layer takes it; `name` is the map's
  // file name for the messages.
  bool Load_From(const std::string& path, const std::string& name);
  // Resizes the layers to 3 x width x height, every cell empty.
  void Init_Layers();
  // Index in `events` of the first event with this id, -1 when none has it.
  int Find_Event_Index(int32_t id) const;

  bool operator==(const Map_Data&) const = default;
};

// The file name of map `map_number` as the system database names it (type 0,
// the map's row, item 0), relative to the data folder.
std::string Map_File_Name(int map_number);

// The path of a map file: the data folder's full path followed by the name.
std::string Map_File_Path(const std::string& name);

// Reads a map body (the bytes after the 20-byte header, already plain) at the
// data-file cursor into `map`. False when it is damaged; `format_ok` tells
// whether the format byte was one the reader knows.
bool Map_Data_Read_Body(Map_Data& map, bool& format_ok);
