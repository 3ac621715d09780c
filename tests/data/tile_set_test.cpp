/*
 * Writes tile set data with the fixture writer, loads it back and checks the tables, the return
 * value and the recorded message boxes. Load serves the round trips from a Tile_Set_List, while
 * Load_Body seals hand-made bytes so that counts can be broken in place. Versions below 4 store
 * fewer slots ahead of the base tiles, and the tests pin how those tables grow to 32 slots. Boxes
 * add up within a test, so the record is cleared where reports are counted one by one.
 */
#include <gtest/gtest.h>

#include "catalog/message_catalog.h"
#include "data/tile_set.h"
#include "event_test_support.h"
#include "support/tile_set_writer.h"

namespace {

// The 32 file names all differ, so a lost or shifted slot shows up. The tables keep the length the
// caller gives, which lets tests store short ones.
Tile_Set Set_With(std::vector<uint8_t> tags, std::vector<int32_t> flags) {
  Tile_Set s;
  s.name = "field";
  for (int i = 0; i < 32; ++i) s.files[i] = "Tile/" + std::to_string(i) + ".png";
  s.tags = std::move(tags);
  s.flags = std::move(flags);
  return s;
}

class TileSetTest : public Event_Files_Test {
protected:
  int Load(const Tile_Set_List& source, const Tile_Set_Write_Options& options, Tile_Set_List& into) {
    std::string path = Path("TileSetData.dat");
    EXPECT_TRUE(Write_Tile_Set_Data(path, source, options));
    return Load_Tile_Sets_From(into, path);
  }
  // Wraps raw bytes in a plain header and seal, so the body alone decides the result.
  int Load_Body(const std::string& body, Tile_Set_List& into) {
    std::string path = Path("TileSetData.dat");
    EXPECT_TRUE(
        Write_Fixture_File(path, Seal_Data_File(Dat_Header_Bytes(Fixture_Plain, 'M', true), body, {})));
    return Load_Tile_Sets_From(into, path);
  }
  std::string Failure_Text() const { return Message_Text(u"タイルセットデータの読み込みに失敗しました"); }
};

// A new list already holds one set, so a test that writes a default list stores one record, not
// none.
TEST_F(TileSetTest, FreshTileSetHasIdentityTagsAndClearFlags) {
  Tile_Set s;
  ASSERT_EQ(s.tags.size(), 32u);
  EXPECT_EQ(s.tags[0], 0);
  EXPECT_EQ(s.tags[31], 31);
  EXPECT_EQ(s.flags, std::vector<int32_t>(32, 0));
  EXPECT_EQ(s.files.size(), 32u);
  EXPECT_EQ(Tile_Set_List().Count(), 1);
}

TEST_F(TileSetTest, VersionFourKeepsItsTablesAndRoundTripsInEveryForm) {
  std::vector<uint8_t> tags(40);
  std::vector<int32_t> flags(40);
  for (int i = 0; i < 40; ++i) tags[i] = uint8_t(i * 3), flags[i] = i * 0x111;
  for (Fixture_File_Form form : {Fixture_Plain, Fixture_Scrambled, Fixture_Protected}) {
    Tile_Set_List source;
    source.sets = {Set_With(tags, flags), Set_With({1}, {2})};
    Tile_Set_Write_Options options;
    options.form = form;
    options.seeds[0] = 3, options.seeds[1] = 4;
    // Declared inside the loop, so a load that stores nothing cannot pass on the sets of the
    // previous form.
    Tile_Set_List list;
    ASSERT_EQ(Load(source, options, list), 1) << form;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].name, "field");
    EXPECT_EQ(list[0].files[31], "Tile/31.png");
    EXPECT_EQ(list[0].tags, tags);
    EXPECT_EQ(list[0].flags, flags);
    // Version 4 tables keep their stored length: a single tag is not padded to 32.
    EXPECT_EQ(list[1].tags, std::vector<uint8_t>{1});
    EXPECT_EQ(Boxes(), 0u);
  }
}

TEST_F(TileSetTest, VersionOneFlagsAreBytesWidenedToThirtyTwoSlots) {
  Tile_Set_List source;
  // Version 1 has 8 slots ahead of the base tiles, so ten entries are 8 slots and 2 base tiles.
  // They load as 32 + 2 = 34: 24 zeros are inserted after the first 8, and the last two move to
  // indexes 32 and 33.
  source.sets = {Set_With(std::vector<uint8_t>(10, 5), {1, 2, 0x10, 0, 0, 0, 0, 0, 0x0F, 0x40})};
  Tile_Set_Write_Options options;
  options.version = 1;
  Tile_Set_List list;
  ASSERT_EQ(Load(source, options, list), 1);
  std::vector<int32_t> expected = {1, 2, 0x210, 0, 0, 0, 0, 0};
  expected.resize(32, 0);
  expected.push_back(0x0F);
  expected.push_back(0x40);
  EXPECT_EQ(list[0].flags, expected);
  EXPECT_EQ(list[0].tags.size(), 34u);
  EXPECT_EQ(list[0].tags[7], 5);
  EXPECT_EQ(list[0].tags[8], 0);
  EXPECT_EQ(list[0].tags[32], 5);
  EXPECT_EQ(list[0].files[7], "Tile/7.png");
  for (int i = 8; i < 32; ++i) EXPECT_EQ(list[0].files[i], "") << i;
}

TEST_F(TileSetTest, WideningByVersion) {
  struct Case {
    int version;
    int32_t stored, read; // the flag word of base tile 0
    bool files_8_to_15;
  };
  // Version 2 adds 0x200 to a word of 0x10 or 0x100, so 0x100 becomes 0x300. Versions 3 and 4 read
  // 0x100 unchanged.
  const Case cases[] = {
      {2, 0x100, 0x300, false},
      {2, 0x10, 0x210, false},
      {3, 0x100, 0x100, true},
      {4, 0x100, 0x100, true},
  };
  for (const Case& c : cases) {
    // The entry after the slots is base tile 0. In version 3 the tables have 16 + 1 = 17 entries,
    // and the last must land on index 32 once 16 empty slots are inserted.
    int slots = c.version >= 4 ? 32 : c.version == 3 ? 16 : 8;
    std::vector<int32_t> flags(size_t(slots), 0);
    flags.push_back(c.stored);
    Tile_Set_List source;
    source.sets = {Set_With(std::vector<uint8_t>(size_t(slots) + 1, 9), flags)};
    Tile_Set_Write_Options options;
    options.version = c.version;
    Tile_Set_List list;
    ASSERT_EQ(Load(source, options, list), 1) << c.version;
    ASSERT_EQ(list[0].flags.size(), 33u) << c.version;
    EXPECT_EQ(list[0].flags[32], c.read) << c.version;
    ASSERT_EQ(list[0].tags.size(), 33u);
    EXPECT_EQ(list[0].tags[32], 9);
    EXPECT_EQ(list[0].tags[16], c.version >= 4 ? 9 : 0);
    EXPECT_EQ(list[0].files[15].empty(), !c.files_8_to_15) << c.version;
    EXPECT_EQ(list[0].files[16].empty(), c.version < 4) << c.version;
  }
}

TEST_F(TileSetTest, ShortTablesArePaddedBeforeTheyAreWidened) {
  Tile_Set_List source;
  // Three tags are fewer than the 8 slots of version 1. Filled up to 8 and widened by 24 they make
  // 32; widening alone would give 27.
  source.sets = {Set_With({1, 2, 3}, {})};
  Tile_Set_Write_Options options;
  options.version = 1;
  Tile_Set_List list;
  ASSERT_EQ(Load(source, options, list), 1);
  ASSERT_EQ(list[0].tags.size(), 32u);
  EXPECT_EQ(list[0].tags[2], 3);
  EXPECT_EQ(list[0].tags[3], 0);
  EXPECT_EQ(list[0].flags, std::vector<int32_t>(32, 0));
}

// A wrong trailer returns 0 with one box, a wrong marker returns 1 with one box, and an unknown
// format or a missing file returns 0 with none.
TEST_F(TileSetTest, TrailerMarkerAndFormatFailures) {
  Tile_Set_List source;
  Tile_Set_List list;
  Tile_Set_Write_Options trailer;
  trailer.trailer = 0xD2;
  EXPECT_EQ(Load(source, trailer, list), 0);
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(Last_Box_Text(), Failure_Text());
  EXPECT_EQ(Message_Box_Recorded()[0].caption, Message_Text(u"ファイル読み込みエラー"));
  Message_Box_Clear_Recorded();
  Tile_Set_Write_Options marker;
  marker.marker = 0x12;
  EXPECT_EQ(Load(source, marker, list), 1) << "a wrong marker is reported and reading goes on";
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(Last_Box_Text(),
            Message_Text(u"タイルセットのロードに失敗しました、ファイル破損の可能性があります"));
  Message_Box_Clear_Recorded();
  Tile_Set_Write_Options format;
  format.version = 5;
  EXPECT_EQ(Load(source, format, list), 0);
  EXPECT_EQ(Load_Tile_Sets_From(list, Path("none.dat")), 0);
  EXPECT_EQ(Boxes(), 0u) << "missing files and unknown formats are silent";
}

TEST_F(TileSetTest, DamagedSeededFileEndsTheProgram) {
  Tile_Set_List source;
  Tile_Set_Write_Options options;
  options.seeds[2] = 8;
  std::string bytes = Tile_Set_Data_Bytes(source, options);
  // The index holds for an empty name: one format byte, four of set count and four of name length
  // precede the NUL in the body. Anything added ahead of the name moves it.
  bytes[19] ^= 0x40; // the NUL of the name: still readable, but the sum differs
  ASSERT_TRUE(Write_Fixture_File(Path("TileSetData.dat"), bytes));
  Tile_Set_List list;
  EXPECT_THROW(Load_Tile_Sets_From(list, Path("TileSetData.dat")), Exit_Called);
}

TEST_F(TileSetTest, MalformedCountsAreReported) {
  Tile_Set_List one;
  Script_Byte_Writer good;
  // One default set, whose strings are all empty and take five bytes each. That fixes the offsets
  // below: t is 171 and f is 208.
  good.U8(0xD2), good.I32(1);
  Write_Tile_Set(good, Tile_Set(), {});
  good.U8(0xCF);
  // Offsets: 0 format, 1 n, 5 name (5 bytes), 32 files of 5 bytes, marker, t.
  const size_t t = 5 + 5 + 32 * 5 + 1, f = t + 4 + 32 + 1;
  // Overwrites four bytes, low byte first, and keeps the length: -8 becomes F8 FF FF FF.
  auto patched = [&](size_t at, int32_t value) {
    std::string b = good.bytes;
    for (int i = 0; i < 4; ++i) b[at + i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
    return b;
  };
  struct Case {
    const char* name;
    std::string body;
  };
  // 0x40000000 flags of four bytes make 2^32 bytes, which wraps to 0 in 32-bit arithmetic. The cut
  // at 60 falls among the file names, which fill bytes 10 to 169.
  const Case cases[] = {
      {"negative set count", patched(1, -1)},
      {"set count past the end", patched(1, 1 << 28)},
      {"negative tag count", patched(t, -8)},
      {"tag count past the end", patched(t, 100000)},
      {"negative flag count", patched(f, -1)},
      {"flag count past the end", patched(f, 0x40000000)},
      {"cut inside a record", good.bytes.substr(0, 60)},
  };
  Tile_Set_List list;
  // The unpatched body must load first, or the cases could fail through a mistake in the hand-made
  // bytes.
  ASSERT_EQ(Load_Body(good.bytes, list), 1);
  for (const Case& c : cases) {
    Message_Box_Clear_Recorded();
    EXPECT_EQ(Load_Body(c.body, list), 0) << c.name;
    EXPECT_EQ(Boxes(), 1u) << c.name;
  }
}

TEST_F(TileSetTest, AMapNamingAMissingTileSetGetsAnEmptyOne) {
  Tile_Set_List list;
  list.sets = {Set_With({7}, {7}), Set_With({8}, {8})};
  EXPECT_EQ(list.Take_For_Map(1).tags, std::vector<uint8_t>{8});
  EXPECT_EQ(Boxes(), 0u);
  // One past the end, negative and far too large: each gives a default set and one box.
  for (int index : {2, -1, 1 << 30}) {
    Tile_Set empty = list.Take_For_Map(index);
    EXPECT_EQ(empty.tags.size(), 32u) << index;
    EXPECT_EQ(empty.files[0], "") << index;
  }
  EXPECT_EQ(Boxes(), 3u);
  list.sets.clear();
  EXPECT_EQ(list.Take_For_Map(0).flags.size(), 32u);
}

} // namespace
