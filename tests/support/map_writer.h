// Fixture writer for map files (".mps").
#pragma once

#include <string>
#include <vector>

#include "data/map_data.h"
#include "support/event_file_sealing.h"
#include "support/event_writer.h"

struct Map_Write_Options {
  char format = 'f';            // format byte: 'e' or 'f' (others for damaged fixtures)
  bool store_layers = true;     // false: the -1 marker in place of the layers
  bool utf8 = true;             // strings in UTF-8 ('U' at byte 16) or the game's code page
  bool scramble = false;        // scrambled body (the signature is left out)
  uint8_t seeds[3] = {0, 0, 0}; // nonzero seeds turn the damage test on, also when plain
  uint8_t trailer = 0;          // the trailing byte
};

// The page, head and event forms.
void Write_Event_Condition(Script_Byte_Writer& out, const Event_Condition& conditions);
void Write_Event_Page(Script_Byte_Writer& out, const Event_Page& page);
// Writes `pages.size()` as the page count (not head.page_count).
void Write_Map_Event(Script_Byte_Writer& out, const Map_Event_Data& event);
// The body after the 20-byte header; `info.event_count` is written as the
// number of events held. Layers are written from `map.layers` at info's size.
std::string Map_Body_Bytes(const Map_Data& map, const Map_Write_Options& options = {});
// The whole file: header and body (scrambled when asked).
std::string Map_File_Bytes(const Map_Data& map, const Map_Write_Options& options = {});
// Seals a body into a map file: the 20-byte header, the check byte, scrambling.
std::string Seal_Map_File(const std::string& body, const Map_Write_Options& options);
bool Write_Map_File(const std::string& path, const Map_Data& map, const Map_Write_Options& options = {});

// Event `id` at (x, y) in tiles: one page on `conditions` that runs `commands`.
Map_Event_Data Event_At(int id, int x, int y, std::vector<Event_Command> commands = {},
                        Event_Condition conditions = {});
// A map of the default size holding `events`.
Map_Data Map_Of(std::vector<Map_Event_Data> events);
// Event `id` at (x, y) in tiles starts by itself once, while variable `done`
// is 0: it sets `done` to 1 and runs `commands`.
Map_Event_Data Start_Once_Event(int32_t done, std::vector<Event_Command> commands, int id = 1, int x = 1,
                                int y = 1);
