/*
 * Builds maps in memory, writes them with the test writer and loads them again to check the stored
 * order, the defaults filled in on load and the handling of bad input. Round_Trip goes from a
 * Map_Data to a file and back, while Load_Bytes takes finished file bytes that a test may have
 * changed. Failures end in three ways: a file that can't be opened keeps the old map, an
 * unreadable body resets it, and a failed damage test throws Exit_Called. Reported failures are
 * counted as recorded message boxes, which a loop has to clear between its cases.
 */
#include <gtest/gtest.h>

#include "catalog/message_catalog.h"
#include "data/map_data.h"
#include "event_test_support.h"
#include "support/map_writer.h"

namespace {

Map_Event_Data Event(int32_t id, const std::string& name, int pages = 1) {
  Map_Event_Data e;
  e.head.id = id;
  e.head.name = name;
  e.pages.assign(size_t(pages), Event_Page());
  return e;
}

class MapDataTest : public Event_Files_Test {
protected:
  // Writes the map and reads it back through the file layer.
  bool Round_Trip(const Map_Data& map, Map_Data& back, const Map_Write_Options& options = {}) {
    // Both helpers write to this same path, so a later call in one test replaces the earlier file.
    // The write is checked with EXPECT because a fatal assertion can't be used in a function that
    // returns a value.
    std::string path = Path("Map001.mps");
    EXPECT_TRUE(Write_Map_File(path, map, options));
    return back.Load_From(path, "Map001.mps");
  }
  bool Load_Bytes(const std::string& bytes, Map_Data& back) {
    std::string path = Path("Map001.mps");
    EXPECT_TRUE(Write_Fixture_File(path, bytes));
    return back.Load_From(path, "Map001.mps");
  }
};

TEST_F(MapDataTest, FreshMapIsTwentyByFifteenEmptyCells) {
  Map_Data map;
  EXPECT_EQ(map.info.width, 20);
  EXPECT_EQ(map.info.height, 15);
  ASSERT_EQ(map.layers.size(), 3u);
  ASSERT_EQ(map.layers[2].size(), 20u);
  EXPECT_EQ(map.layers[2][19].size(), 15u);
  EXPECT_EQ(map.layers[1][5][5], Map_Empty_Cell);
  Event_Page page;
  EXPECT_EQ(page.attributes.size(), 3u);
  EXPECT_EQ(page.commands.back().Code(), -1);
}

TEST_F(MapDataTest, LayersAreStoredLayerThenXThenY) {
  Map_Data map;
  map.info.width = 2, map.info.height = 3;
  map.Init_Layers();
  // Cell values count up as 1 + 6l + 3x + y, so a swapped axis shows at once. Layer 2, x 1, y 2
  // gives 1 + 12 + 3 + 2 = 18, the last of the 18 cells.
  int v = 1;
  for (int l = 0; l < 3; ++l)
    for (int x = 0; x < 2; ++x)
      for (int y = 0; y < 3; ++y) map.layers[l][x][y] = v++;
  Map_Data back;
  ASSERT_TRUE(Round_Trip(map, back));
  EXPECT_EQ(back.layers[0][0][0], 1);
  EXPECT_EQ(back.layers[0][0][1], 2);
  EXPECT_EQ(back.layers[0][0][2], 3);
  EXPECT_EQ(back.layers[0][1][0], 4);
  EXPECT_EQ(back.layers[1][0][0], 7);
  EXPECT_EQ(back.layers[2][1][2], 18);
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(MapDataTest, NoStoredLayersGivesEmptyCellsAndTheEventsFollow) {
  Map_Data map;
  map.info.width = 4, map.info.height = 2;
  map.events.push_back(Event(1, "door"));
  Map_Write_Options options;
  options.store_layers = false;
  Map_Data back;
  ASSERT_TRUE(Round_Trip(map, back, options));
  ASSERT_EQ(back.layers[0].size(), 4u);
  EXPECT_EQ(back.layers[0][3][1], Map_Empty_Cell);
  ASSERT_EQ(back.events.size(), 1u);
  EXPECT_EQ(back.events[0].head.name, "door");
}

TEST_F(MapDataTest, EventsAreSortedByIdKeepingFileOrderForEqualIds) {
  Map_Data map;
  for (auto [id, name] : std::vector<std::pair<int, const char*>>{{5, "a"}, {2, "b"}, {9, "c"}, {2, "d"}})
    map.events.push_back(Event(id, name));
  Map_Data back;
  ASSERT_TRUE(Round_Trip(map, back));
  std::vector<std::string> names;
  for (auto& e : back.events) names.push_back(e.head.name);
  // Id 2 occurs twice. b stands before d in the file and must stay there, so the sort has to be
  // stable; the index lookup then gives the first of the two, and -1 for an id that isn't there.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "a", "c"}));
  EXPECT_EQ(back.Find_Event_Index(2), 0);
  EXPECT_EQ(back.Find_Event_Index(9), 3);
  EXPECT_EQ(back.Find_Event_Index(7), -1);
}

TEST_F(MapDataTest, PagesRoundTripAndEndTheirScripts) {
  Map_Data map;
  Map_Event_Data e = Event(3, "chest", 2);
  e.head.x = 7, e.head.y = 11;
  e.head.head_bytes = {9, 8};
  Event_Page& p = e.pages[1];
  p.graphic.number = -1;
  p.graphic.file = "CharaChip/chest.png";
  p.graphic.direction = 8, p.graphic.pattern = 0, p.graphic.opacity = 128, p.graphic.blend = 1;
  p.conditions.trigger = 1;
  p.conditions.ops[0] = 0x21, p.conditions.left[0] = 2000000, p.conditions.right[0] = 1;
  p.route.move_type = 1;
  p.route.commands = {Move_Command{2, {}, ""}, Move_Command{15, {60}, ""}};
  // The last command goes in with code 0 and is expected back as -1 in a list of still three
  // commands, so the final code is replaced and no fourth command is added.
  p.commands = {Make_Event_Command(101, {}, {"It is locked."}), Make_Event_Command(150, {1}, {}, 1),
                Make_Event_Command(0)};
  p.attributes = {1, 2, 3, 4, 5};
  map.events.push_back(e);
  Map_Data back;
  ASSERT_TRUE(Round_Trip(map, back));
  ASSERT_EQ(back.events.size(), 1u);
  const Map_Event_Data& b = back.events[0];
  EXPECT_EQ(b.head.x, 7);
  EXPECT_EQ(b.head.y, 11);
  EXPECT_EQ(b.head.page_count, 2);
  EXPECT_EQ(b.head.head_bytes, (std::vector<uint8_t>{9, 8}));
  ASSERT_EQ(b.pages.size(), 2u);
  const Event_Page& q = b.pages[1];
  EXPECT_EQ(q.graphic.file, "CharaChip/chest.png");
  EXPECT_EQ(q.graphic.direction, 8);
  EXPECT_EQ(q.graphic.opacity, 128);
  EXPECT_EQ(q.conditions.trigger, 1);
  EXPECT_EQ(q.conditions.ops[0], 0x21);
  EXPECT_EQ(q.route.commands.size(), 2u);
  EXPECT_EQ(q.command_count, 3);
  ASSERT_EQ(q.commands.size(), 3u);
  EXPECT_EQ(q.commands[0].strings, std::vector<std::string>{"It is locked."});
  EXPECT_EQ(q.commands[1].indent, 1);
  EXPECT_EQ(q.commands[2].Code(), -1) << "the last code is the end of the list";
  EXPECT_EQ(q.attributes, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(b.pages[0].commands.back().Code(), -1);
}

TEST_F(MapDataTest, ShortAttributeListsKeepThreeBytes) {
  Map_Data map;
  map.events.push_back(Event(1, "x"));
  // One byte is filled up with zeros to three. The five-byte list in the test above comes back
  // whole, so three is a minimum and not a fixed length.
  map.events[0].pages[0].attributes = {7};
  Map_Data back;
  ASSERT_TRUE(Round_Trip(map, back));
  EXPECT_EQ(back.events[0].pages[0].attributes, (std::vector<uint8_t>{7, 0, 0}));
}

TEST_F(MapDataTest, PagelessEventsAndEmptyScriptsHoldOnlyTheEnd) {
  Map_Data map;
  map.events.push_back(Event(1, "no pages", 0));
  map.events.push_back(Event(2, "no commands"));
  map.events[1].pages[0].commands.clear();
  Map_Data back;
  ASSERT_TRUE(Round_Trip(map, back));
  ASSERT_EQ(back.events.size(), 2u);
  // An event saved with no pages comes back with one default page, so code that uses pages[0] has
  // something to read. at() throws if the page is missing instead of reading past the vector.
  const Event_Page& kept = back.events[0].pages.at(0);
  EXPECT_EQ(back.events[0].pages.size(), 1u);
  EXPECT_EQ(kept.graphic.number, -1);
  EXPECT_EQ(kept.graphic.direction, 2);
  EXPECT_EQ(kept.conditions.ops[0] & 1, 0);
  ASSERT_EQ(kept.commands.size(), 1u);
  EXPECT_EQ(kept.commands[0].Code(), -1);
  ASSERT_EQ(back.events[1].pages[0].commands.size(), 1u);
  EXPECT_EQ(back.events[1].pages[0].commands[0].Code(), -1);
}

TEST_F(MapDataTest, FormatBytesEAndFReadAlikeOthersAreReported) {
  Map_Data map;
  map.info.name = "Field";
  map.info.tileset = 2;
  map.events.push_back(Event(4, "guard"));
  Map_Write_Options e, f, g;
  e.format = 'e', f.format = 'f', g.format = 'g';
  // The first five bytes are a 32-bit value and the format byte at index 4. Cutting them off
  // leaves the part that must be equal for both formats.
  EXPECT_EQ(Map_Body_Bytes(map, e).substr(5), Map_Body_Bytes(map, f).substr(5));
  Map_Data a, b;
  ASSERT_TRUE(Round_Trip(map, a, e));
  ASSERT_TRUE(Round_Trip(map, b, f));
  EXPECT_EQ(a.info.name, "Field");
  EXPECT_EQ(b.info.tileset, 2);
  EXPECT_EQ(Boxes(), 0u);
  Map_Data c;
  // The map holds an event beforehand, so the empty list after the failure shows that the old
  // content was dropped. A file that can't be opened leaves the map untouched instead.
  c.events.push_back(Event(1, "old"));
  EXPECT_FALSE(Round_Trip(map, c, g));
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_NE(Last_Box_Text().find("Map001.mps"), std::string::npos);
  EXPECT_EQ(Message_Box_Recorded()[0].caption, Message_Text(u"マップ移動エラー"));
  EXPECT_TRUE(c.events.empty());
  EXPECT_EQ(c.info.width, 20);
  ASSERT_EQ(c.layers.size(), 3u) << "a reset map keeps layers that match its size";
  EXPECT_EQ(c.layers[0].size(), 20u);
}

TEST_F(MapDataTest, MissingFilesAreReportedAndKeepThePreviousMap) {
  Map_Data map;
  map.events.push_back(Event(1, "kept"));
  EXPECT_FALSE(map.Load(""));
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(Last_Box_Text(),
            Message_Text(u"マップファイル名が設定されていないマップに移動しようとしました。"));
  EXPECT_EQ(Message_Box_Recorded()[0].buttons, Message_Box_Ok_Cancel);
  EXPECT_FALSE(map.Load("MapData/none.mps"));
  ASSERT_EQ(Boxes(), 2u);
  // Named as it lies in the game folder.
  EXPECT_NE(Last_Box_Text().find(" Data/MapData/none.mps "), std::string::npos) << Last_Box_Text();
  EXPECT_EQ(Last_Box_Text().find(Map_File_Path("MapData/none.mps")), std::string::npos) << Last_Box_Text();
  // A name that leaves the game folder is never opened.
  EXPECT_FALSE(map.Load("../../etc/passwd"));
  EXPECT_EQ(Boxes(), 3u);
  ASSERT_EQ(map.events.size(), 1u);
  EXPECT_EQ(map.events[0].head.name, "kept");
}

TEST_F(MapDataTest, ScrambledAndSeededFilesReadAndAreDamageTested) {
  Map_Data map;
  map.info.name = "マップ";
  map.info.width = 3, map.info.height = 3;
  map.Init_Layers();
  map.layers[0][1][1] = 42;
  map.events.push_back(Event(1, "村人"));
  for (bool scramble : {false, true}) {
    Map_Write_Options options;
    options.scramble = scramble;
    options.seeds[0] = 5, options.seeds[1] = 0, options.seeds[2] = 7;
    std::string bytes = Map_File_Bytes(map, options);
    if (scramble) {
      // The body starts after a header of 20 bytes. Its scrambled form must differ from the plain
      // body, or the loop would test the same file twice.
      EXPECT_NE(bytes.substr(20), Map_Body_Bytes(map, options));
    }
    Map_Data back;
    ASSERT_TRUE(Load_Bytes(bytes, back)) << scramble;
    EXPECT_EQ(back.info.name, "マップ");
    EXPECT_EQ(back.layers[0][1][1], 42);
    EXPECT_EQ(back.events[0].head.name, "村人");
    // One changed byte inside the parsed range fails the damage test.
    std::string damaged = bytes;
    // Byte 30 of the file is byte 10 of the body. In the plain file that lies in the map name,
    // after a 4-byte value, the format byte and 4 bytes of name length. XOR with 1 is sure to
    // change the byte.
    damaged[30] ^= 0x01;
    Map_Data broken;
    ASSERT_TRUE(Write_Fixture_File(Path("x.mps"), damaged));
    EXPECT_THROW(broken.Load_From(Path("x.mps"), "x.mps"), Exit_Called) << scramble;
  }
}

TEST_F(MapDataTest, CodePageStringsAreConverted) {
  Map_Data map;
  map.info.name = "あ";
  Map_Write_Options options;
  options.utf8 = false;
  std::string body = Map_Body_Bytes(map, options);
  // In Shift-JIS this letter is the two bytes 82 A0, while UTF-8 needs three. Finding them proves
  // that the file holds code page text before the load converts it.
  EXPECT_NE(body.find(std::string("\x82\xA0", 2)), std::string::npos);
  Map_Data back;
  ASSERT_TRUE(Round_Trip(map, back, options));
  EXPECT_EQ(back.info.name, "あ");
}

// Sizes and counts that cannot be: the map is reported as damaged and reset,
// never read past its bytes.
TEST_F(MapDataTest, MalformedSizesAndCountsAreReportedAsDamaged) {
  // Builds a body up to the event count and then adds one more value: -1 says that no layers are
  // stored, while 0 stands for a single cell, so the sizes promise far more data than follows.
  auto body_with = [](int32_t w, int32_t h, int32_t events, bool store) {
    Script_Byte_Writer out;
    out.I32(0), out.U8('f'), out.String("m"), out.I32(0), out.I32(w), out.I32(h), out.I32(events);
    if (!store)
      out.I32(-1);
    else
      out.I32(0);
    return out.bytes;
  };
  Map_Data one;
  one.info.name = "m";
  one.events.push_back(Event(1, "e"));
  Map_Write_Options plain;
  std::string good = Map_Body_Bytes(one, plain);
  // Offsets in the good body: 5 name (4 + 2), 11 tileset, 15 width, 19 height, 23 event count.
  auto patched = [&](size_t at, int32_t value) {
    std::string b = good;
    // Lowest byte first, as in the file. The cast to unsigned makes -1 come out as four bytes FF.
    for (int i = 0; i < 4; ++i) b[at + i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
    return b;
  };
  // Three layers of 4-byte cells for 20 by 15 take 3600 bytes, so the event begins at 27 + 3600 =
  // 3627. These offsets depend on the default map size and on the one-letter names of the map and
  // the event.
  size_t layers = 27, event = layers + 12 * 20 * 15;
  // Before the page come 1 + 4 + 4 bytes, the name in 4 + 2, then 12 bytes that end with the page
  // count, and the head byte count in 4. That makes 31, so the page starts at 3658 and its command
  // count, 61 bytes on, at 3719.
  size_t page = event + 1 + 4 + 4 + 6 + 12 + 4;
  size_t commands = page + 1 + 4 + 5 + 4 + 37 + 10;
  struct Case {
    const char* name;
    std::string body;
  };
  // 0x10000 times 0x10000 is 2 to the 32nd, which becomes 0 in 32 bits and would pass a size check
  // done that way. The 10000 by 10000 map stores no layers, yet filling 300 million empty cells
  // must be refused as well.
  const Case cases[] = {
      {"negative width", body_with(-1, 10, 0, false)},
      {"width times height overflows", body_with(0x10000, 0x10000, 0, true)},
      {"layers larger than the file", body_with(1000, 1000, 0, true)},
      {"huge map without layers", body_with(10000, 10000, 0, false)},
      {"negative event count", patched(23, -1)},
      {"event count past the end", patched(23, 100000)},
      {"negative head byte count", patched(event + 1 + 4 + 4 + 6 + 12, -2)},
      {"page count past the end", patched(event + 1 + 4 + 4 + 6 + 8, 1000000)},
      {"negative command count", patched(commands, -1)},
      {"command count past the end", patched(commands, 0x7FFFFFFF)},
      {"cut inside an event", good.substr(0, event + 20)},
      {"cut before the trailing byte", good.substr(0, good.size() - 1)},
      {"empty body", std::string()},
  };
  for (const Case& c : cases) {
    Message_Box_Clear_Recorded();
    Map_Data back;
    // The seal gives the bad body a valid header, so it gets through the damage test and the
    // parser itself has to refuse it.
    std::string file = Seal_Map_File(c.body, plain);
    EXPECT_FALSE(Load_Bytes(file, back)) << c.name;
    EXPECT_EQ(Boxes(), 1u) << c.name;
    EXPECT_TRUE(back.events.empty()) << c.name;
    EXPECT_EQ(back.layers[0].size(), size_t(back.info.width)) << c.name;
  }
  Message_Box_Clear_Recorded();
  Map_Data back;
  // The same body without a patch loads, which shows that the failures above come from the changed
  // values.
  EXPECT_TRUE(Load_Bytes(Seal_Map_File(good, plain), back));
  EXPECT_FALSE(Load_Bytes(std::string(12, 'M'), back)) << "shorter than the header";
  EXPECT_EQ(Boxes(), 1u);
}

} // namespace
