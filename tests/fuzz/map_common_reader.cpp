// Fuzzes the map, common-event, single-file common-event and tile-set readers:
// the first byte chooses the reader, the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/fuzz_work_folder.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "support/common_event_writer.h"
#include "support/map_writer.h"
#include "support/tile_set_writer.h"

namespace {

// Writes the input, less its first byte, to one scratch file and loads that file with one of four
// readers. Exit_Called carries an exit request out of a reader: the hook set on the first input
// throws it, and the entry point catches it, so the process lives on for the next input. The seed
// builders make a small map and common-event list that the writers turn into file bytes.
struct Exit_Called {};

std::string Fuzz_File() {
  // In the target's own folder, removed at exit: no file is left behind.
  static const std::string path = Fuzz_Work_Folder("fuzz_map_common") + "/input.bin";
  return path;
}

void Set_Up_Once() {
  static bool done = false;
  if (done) return;
  done = true;
  Message_Box_Record(true);
  // A failed damage test ends the program; here it only ends the input.
  Process_Set_Exit_Hook([](int) { throw Exit_Called{}; });
}

Map_Data Seed_Map() {
  Map_Data map;
  map.info.name = "seed";
  map.info.width = 3, map.info.height = 2;
  map.Init_Layers();
  // Indexes run layer, then x, then y: 2 and 1 are the last cell of a map 3 wide and 2 high.
  map.layers[1][2][1] = 200001;
  Map_Event_Data e;
  e.head.id = 2;
  e.pages.resize(2);
  e.pages[1].conditions.ops[0] = 0x21;
  e.pages[1].route.commands = {Move_Command{3, {1}, "t"}};
  e.pages[1].commands = {Make_Event_Command(101, {}, {"hello"}), Make_Event_Command(0)};
  // The page's route is copied into its first command too, so the map holds a route in both
  // places.
  e.pages[1].commands[0].route.push_back(e.pages[1].route);
  map.events = {e, e};
  // The two copies end up with ids 2 and 1, out of step with their order in the list.
  map.events[1].head.id = 1;
  return map;
}

Common_Event_List Seed_Common_Events() {
  Common_Event_List list;
  list.Resize(2);
  list[1].name = "walk";
  list[1].commands = {Make_Event_Command(150, {1, 2}, {"a"}), Make_Event_Command(0)};
  list[1].note_bytes = {1, 2};
  list[1].note = "n";
  return list;
}

std::vector<Common_Event> Seed_Common_Event_Records() {
  Common_Event_List list = Seed_Common_Events();
  return {list.events.begin(), list.events.end()};
}

} // namespace

std::vector<std::string> Fuzz_Seeds() {
  Map_Write_Options map_options;
  map_options.seeds[0] = 1;
  Common_Event_Write_Options common_options;
  common_options.sections = 3;
  Tile_Set_List tiles;
  tiles.sets.resize(2);
  Tile_Set_Write_Options v1;
  v1.version = 1;
  return {
      "\0" + Map_File_Bytes(Seed_Map()),
      "\0" + Map_File_Bytes(Seed_Map(), map_options),
      "\1" + Common_Event_Dat_Bytes(Seed_Common_Events()),
      "\1" + Common_Event_Dat_Bytes(Seed_Common_Events(), common_options),
      "\2" + Common_Event_File_Bytes(Seed_Common_Event_Records()),
      "\3" + Tile_Set_Data_Bytes(tiles),
      "\3" + Tile_Set_Data_Bytes(tiles, v1),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Set_Up_Once();
  if (size < 1) return 0;
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!Write_Fixture_File(Fuzz_File(), file)) return 0;
  try {
    // The remainder gives every byte value a reader: 6 gives 2, the single-file reader, and 7
    // gives 3, the tile sets.
    switch (data[0] % 4) {
    case 0: {
      Map_Data map;
      map.Load_From(Fuzz_File(), "fuzz.mps");
      break;
    }
    case 1: {
      Common_Event_List list;
      Load_Common_Events_From(list, Fuzz_File());
      break;
    }
    case 2: {
      Common_Event_List list;
      Load_Common_Event_File_Into(list, Fuzz_File(), 1);
      break;
    }
    default: {
      Tile_Set_List list;
      Load_Tile_Sets_From(list, Fuzz_File());
    }
    }
  } catch (const Exit_Called&) {
  }
  // Stands after the catch so that boxes recorded before an exit are dropped too and do not pile
  // up over inputs.
  Message_Box_Clear_Recorded();
  return 0;
}
