/*
 * Builds map files in memory from the inside out: conditions and pages go into events, events
 * follow the map's size and layer cells in a body, and sealing puts a 20-byte header before it.
 * The counts written come from the vectors held, so they agree with what follows them. The last
 * helpers make small events and maps to feed into that path.
 */
#include "support/map_writer.h"

#include "support/event_file_sealing.h"

void Write_Event_Condition(Script_Byte_Writer& out, const Event_Condition& c) {
  out.U8(c.trigger);
  for (int k = 0; k < 4; ++k) out.U8(c.ops[k]);
  for (int k = 0; k < 4; ++k) out.I32(c.left[k]);
  for (int k = 0; k < 4; ++k) out.I32(c.right[k]);
}

void Write_Event_Page(Script_Byte_Writer& out, const Event_Page& page) {
  out.U8(0x6A);
  out.I32(page.graphic.number);
  out.String(page.graphic.file);
  out.U8(page.graphic.direction);
  out.U8(page.graphic.pattern);
  out.U8(page.graphic.opacity);
  out.U8(page.graphic.blend);
  Write_Event_Condition(out, page.conditions);
  Write_Move_Route(out, page.route);
  Write_Event_Command_List(out, page.commands);
  out.I32(int64_t(page.attributes.size()));
  out.Raw(page.attributes);
  out.U8(0x7A);
}

void Write_Map_Event(Script_Byte_Writer& out, const Map_Event_Data& event) {
  out.U8(0x6F);
  out.I32(0x00003039);
  out.I32(event.head.id);
  out.String(event.head.name);
  out.I32(event.head.x);
  out.I32(event.head.y);
  // Both counts come before the head bytes and the pages they measure, so a reader knows both
  // sizes before it meets either.
  out.I32(int64_t(event.pages.size()));
  out.I32(int64_t(event.head.head_bytes.size()));
  out.Raw(event.head.head_bytes);
  for (const Event_Page& page : event.pages) Write_Event_Page(out, page);
  out.U8(0x70);
}

std::string Map_Body_Bytes(const Map_Data& map, const Map_Write_Options& options) {
  Script_Byte_Writer out;
  out.utf8 = options.utf8;
  out.I32(0);
  out.U8(options.format);
  out.String(map.info.name);
  out.I32(map.info.tileset);
  out.I32(map.info.width);
  out.I32(map.info.height);
  out.I32(int64_t(map.events.size()));
  if (!options.store_layers) {
    out.I32(-1);
  } else {
    // Cells go out layer by layer, then column by column. A cell that the vectors do not hold is
    // written as empty, so the count depends on the map's size alone: 20 by 15 gives 3 * 20 * 15 =
    // 900 numbers.
    for (int layer = 0; layer < 3; ++layer)
      for (int x = 0; x < map.info.width; ++x)
        for (int y = 0; y < map.info.height; ++y) {
          int32_t v = Map_Empty_Cell;
          if (size_t(layer) < map.layers.size() && size_t(x) < map.layers[layer].size() &&
              size_t(y) < map.layers[layer][x].size())
            v = map.layers[layer][x][y];
          out.I32(v);
        }
  }
  for (const Map_Event_Data& event : map.events) Write_Map_Event(out, event);
  out.U8(options.trailer);
  return out.bytes;
}

std::string Seal_Map_File(const std::string& body, const Map_Write_Options& options) {
  Data_File_Seal seal;
  seal.header_size = 20;
  seal.form = options.scramble ? Fixture_Scrambled : Fixture_Plain;
  for (int i = 0; i < 3; ++i) seal.seeds[i] = options.seeds[i];
  std::string header(20, '\0');
  if (!options.scramble) {
    header[10] = 'M', header[11] = 'A', header[12] = 'R', header[13] = 'L', header[14] = 'M';
  }
  header[16] = options.utf8 ? 'U' : 0;
  return Seal_Data_File(header, body, seal);
}

std::string Map_File_Bytes(const Map_Data& map, const Map_Write_Options& options) {
  return Seal_Map_File(Map_Body_Bytes(map, options), options);
}

bool Write_Map_File(const std::string& path, const Map_Data& map, const Map_Write_Options& options) {
  return Write_Fixture_File(path, Map_File_Bytes(map, options));
}

Map_Event_Data Event_At(int id, int x, int y, std::vector<Event_Command> commands,
                        Event_Condition conditions) {
  Map_Event_Data e;
  e.head.id = id;
  e.head.x = x, e.head.y = y;
  Event_Page page;
  page.conditions = conditions;
  page.commands = std::move(commands);
  // The list is closed here, so callers pass their commands without an end command.
  page.commands.push_back(Make_Event_Command(Event_Command_End_Code));
  e.pages = {page};
  e.head.page_count = 1;
  return e;
}

Map_Data Map_Of(std::vector<Map_Event_Data> events) {
  Map_Data map;
  map.Init_Layers();
  map.events = std::move(events);
  map.info.event_count = int32_t(map.events.size());
  return map;
}

Map_Event_Data Start_Once_Event(int32_t done, std::vector<Event_Command> commands, int id, int x, int y) {
  Event_Condition once;
  once.trigger = 1; // automatic
  // This gives 0x21, a 1 in the low four bits and a 2 in the high four, for the first of the four
  // condition slots.
  once.ops[0] = uint8_t(0x01 | (2 << 4));
  once.left[0] = done;
  once.right[0] = 0;
  // Setting the variable comes first in the list: were it last, commands that ended the event
  // early would leave the variable at 0 and the event would start again.
  commands.insert(commands.begin(), Make_Event_Command(121, {done, 1, 0, 0}));
  return Event_At(id, x, y, std::move(commands), once);
}
