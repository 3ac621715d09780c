// The saved parts of the running game, one by one: exact round trips, the
// layouts of older save versions (written by the test writers), damaged and
// cut-short parts, and values too large for their fields.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/cursor.h"
#include "data/database_files.h"
#include "data/game_state_record.h"
#include "data/save_file.h"
#include "data/save_part_fields.h"
#include "database_fixture.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/replay_record.h"
#include "shell/runtime_state.h"
#include "support/save_part_writer.h"
#include "text/text_codes.h"
#include "variables/variable_store.h"

namespace {

// The save cursor of one test, put back afterwards.
struct Cursor_Scope {
  Byte_Cursor saved;
  // The former cursor is moved aside and a fresh one put in its place. The destructor moves it
  // back, also when a failed ASSERT leaves the test early.
  Cursor_Scope() : saved(std::move(Save_Cursor)) { Save_Cursor = Byte_Cursor(); }
  ~Cursor_Scope() { Save_Cursor = std::move(saved); }
};

// What a writer produces at the current version; the measuring pass must
// advance by exactly as many bytes.
std::vector<uint8_t> Written(const std::function<void()>& write) {
  Cursor_Scope scope;
  // The first pass counts: with size_only set, the position after the writer has run is the
  // length. A writer therefore runs twice here and must give the same length both times, even if
  // it changes its object, as Variable_Store does when it cuts strings.
  Save_Cursor.size_only = 1;
  Save_Cursor.version = 140;
  write();
  const int32_t measured = Save_Cursor.position;
  // The measured length is taken before this line because the cursor is replaced. The version goes
  // with the old cursor and has to be set once more below.
  Save_Cursor = Byte_Cursor();
  Save_Cursor.Begin_Write();
  Save_Cursor.version = 140;
  write();
  std::vector<uint8_t> bytes = Save_Cursor.Written();
  EXPECT_EQ(size_t(measured), bytes.size());
  return bytes;
}

// Runs a reader over bytes of a version (texts as UTF-8); true when it read
// them whole without running out.
bool Read(const std::vector<uint8_t>& bytes, int version, const std::function<bool()>& read,
          bool expect_end = true) {
  Cursor_Scope scope;
  Save_Cursor.Attach(std::vector<uint8_t>(bytes));
  Save_Cursor.version = int16_t(version);
  Save_Cursor.utf8 = 1;
  // The reader's own result isn't taken alone: the overrun flag must be clear too. Tests with
  // damaged bytes turn expect_end off, as they need the result and not an exact end.
  const bool ok = read() && !Save_Cursor.Overrun();
  if (ok && expect_end) EXPECT_EQ(Save_Cursor.position, Save_Cursor.bound) << "bytes left over";
  return ok;
}

// Gives the character many distinct values, so a field that is dropped or read in the wrong order
// shows up. precise_x and precise_y are left unset here: the reader has to work them out from the
// cell and from sub_x and sub_y.
Game_Character Busy_Character(int id) {
  Game_Character c;
  c.id = id;
  c.x = 7, c.y = 9;
  c.height_offset = 4;
  c.graphic_number = -1;
  c.Set_Graphic_File("CharaChip/hero.png");
  c.opacity = 200, c.blend = 1, c.direction = 6, c.pattern = 2;
  c.forced_route = 1;
  c.route.commands = {Move_Command{2, {1, 2}, "go"}, Move_Command{6, {}, ""}};
  c.route.route_flags = 3;
  c.saved_route.commands = {Move_Command{4, {}, ""}};
  c.move_type = 1, c.move_speed = 4, c.move_frequency = 2, c.anim_speed = 3;
  c.route_index = 1, c.saved_route_index = 0;
  c.direction_fix = 1, c.on_top = 1, c.faced_player = 0;
  c.values = {5, -6, 7};
  c.walk_anim = 0, c.step_anim = 1;
  c.cycle_color = 0x112233, c.cycle_period = 30, c.cycle_phase = 4, c.cycle_mode = 1;
  c.step = 2;
  c.opacity_target = 100, c.opacity_total = 40, c.opacity_left = 12;
  c.overlays = {"a.png", "", "c.png"};
  c.fixed_cell = 3, c.use_mask = 1, c.sub_x = 5, c.sub_y = -3;
  c.keep_animating = 1, c.rest_pattern = 2;
  return c;
}

} // namespace

TEST(Save_Parts_Test, CharacterRecordRoundTripIsExact) {
  Game_Character c = Busy_Character(3);
  const auto bytes = Written([&] { c.Write_Save(); });
  Game_Character back;
  ASSERT_TRUE(Read(bytes, 140, [&] { return back.Read_Save(); }));
  EXPECT_EQ(Written([&] { back.Write_Save(); }), bytes);
  // A cell is 64 units wide and sub_x counts in steps of 4: 7 * 64 + 4 * 5 = 468, and for y 9 * 64
  // - 4 * 3 = 564.
  EXPECT_EQ(back.precise_x, 7 * 64 + 4 * 5);
  EXPECT_EQ(back.precise_y, 9 * 64 - 4 * 3);
  EXPECT_EQ(back.chip_kind, c.chip_kind);
  EXPECT_EQ(back.route, c.route);
  EXPECT_EQ(back.overlays, c.overlays);
  // The test writer agrees with the game's writer at the current version.
  EXPECT_EQ(Old_Character_Record(c, 140).bytes, bytes);
}

TEST(Save_Parts_Test, OlderCharacterRecordsStopAfterTheirLastField) {
  const Game_Character saved = Busy_Character(2);
  struct Case {
    int version;
    bool walk, cycle, step, opacity, overlays, keep, rest;
  };
  // Each flag says whether a group of fields is in a record of that version. Walk comes with 112,
  // cycle is there by 119, step comes with 120, opacity is there by 137, and overlays, keep and
  // rest come with 138, 139 and 140. A group once present stays present.
  const Case cases[] = {{111, 0, 0, 0, 0, 0, 0, 0}, {112, 1, 0, 0, 0, 0, 0, 0}, {119, 1, 1, 0, 0, 0, 0, 0},
                        {120, 1, 1, 1, 0, 0, 0, 0}, {137, 1, 1, 1, 1, 0, 0, 0}, {138, 1, 1, 1, 1, 1, 0, 0},
                        {139, 1, 1, 1, 1, 1, 1, 0}, {140, 1, 1, 1, 1, 1, 1, 1}};
  for (const Case& k : cases) {
    Game_Character back;
    back.step = 7; // the value the map's page set
    // None of these equals the saved value of its field, so one still there after the read proves
    // that the field was left alone and not reset to a default.
    back.walk_anim = 9, back.cycle_period = 99, back.opacity_total = 99, back.sub_x = 1;
    back.keep_animating = 9, back.rest_pattern = 9;
    ASSERT_TRUE(Read(Old_Character_Record(saved, k.version).bytes, k.version, [&] {
      return back.Read_Save();
    })) << k.version;
    EXPECT_EQ(back.values, saved.values) << k.version;
    EXPECT_EQ(back.walk_anim, k.walk ? saved.walk_anim : 9) << k.version;
    EXPECT_EQ(back.cycle_period, k.cycle ? saved.cycle_period : 99) << k.version;
    EXPECT_EQ(back.step, k.step ? saved.step : 7) << k.version;
    EXPECT_EQ(back.opacity_total, k.opacity ? saved.opacity_total : 99) << k.version;
    EXPECT_EQ(back.sub_x, k.overlays ? saved.sub_x : 1) << k.version;
    EXPECT_EQ(back.overlays.size(), k.overlays ? saved.overlays.size() : 0u) << k.version;
    EXPECT_EQ(back.keep_animating, k.keep ? saved.keep_animating : 9) << k.version;
    EXPECT_EQ(back.rest_pattern, k.rest ? saved.rest_pattern : 9) << k.version;
    // Before 138 sub_x still has its preset 1, yet it must not enter the sum: 7 * 64 = 448, not
    // 452. From 138 on the saved 5 gives 468.
    EXPECT_EQ(back.precise_x, 7 * 64 + (k.overlays ? 4 * saved.sub_x : 0)) << k.version;
  }
}

TEST(Save_Parts_Test, PlayerAlwaysKeepsFiveFollowers) {
  Game_Player player;
  player.x = 3;
  player.trail = {2, 4, 6};
  player.followers_in_step = 1;
  player.stepped = 1;
  player.pixel_steps_x = {1, 2};
  player.pixel_steps_y = {3, 4};
  // Three stored followers are too few, five fit and seven are too many. The surplus must still be
  // read through, since Read checks that no bytes are left over.
  for (size_t stored : {size_t(3), size_t(5), size_t(7)}) {
    std::vector<Game_Character> followers;
    for (size_t k = 0; k < stored; ++k) followers.push_back(Busy_Character(-3 - int(k)));
    Game_Player back;
    ASSERT_TRUE(Read(Old_Player_Part(player, followers, 140).bytes, 140, [&] { return back.Save_Read(); }))
        << stored;
    ASSERT_EQ(back.followers.size(), 5u) << stored;
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(back.followers[k].id, -3 - int(k)) << stored;
    EXPECT_EQ(back.followers[0].x, 7) << stored;
    // With three stored, the fifth keeps the position of a new player's follower. Its id is set
    // all the same: -3 - 4 = -7.
    EXPECT_EQ(back.followers[4].x, stored >= 5 ? 7 : Game_Player().followers[4].x) << stored;
    EXPECT_EQ(back.trail, player.trail) << stored;
    EXPECT_EQ(back.pixel_steps_y, player.pixel_steps_y) << stored;
  }
  // The game writes five, whatever the list holds.
  const auto bytes = Written([&] { player.Save_Write(); });
  Game_Player back;
  ASSERT_TRUE(Read(bytes, 140, [&] { return back.Save_Read(); }));
  EXPECT_EQ(Written([&] { back.Save_Write(); }), bytes);
  // Before version 138 there is no pixel trail.
  Game_Player old;
  ASSERT_TRUE(Read(Old_Player_Part(player, {}, 137).bytes, 137, [&] { return old.Save_Read(); }));
  EXPECT_TRUE(old.pixel_steps_x.empty());
}

namespace {

Current_Map Small_Map() {
  Current_Map m;
  m.map_id = 4;
  m.display_x = 640, m.display_y = 320;
  m.map_data.info.width = 4, m.map_data.info.height = 3;
  m.map_data.Init_Layers();
  // The value tells its own place: layer 2, x 3, y 1 holds 231, so mixed-up axes can't pass.
  for (int l = 0; l < 3; ++l)
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 3; ++y) m.map_data.layers[l][x][y] = l * 100 + x * 10 + y;
  m.base_tile_file = "MapChip/base.png";
  for (int i = 0; i < 31; ++i) m.autotile_files[size_t(i)] = "auto" + std::to_string(i) + ".png";
  m.tile_flags.assign(20, 0);
  for (int i = 0; i < 20; ++i) m.tile_flags[size_t(i)] = i + 1;
  m.events.resize(3);
  for (int i = 0; i < 3; ++i) {
    // Assigns just the Game_Character part of the event and leaves the members that the event adds
    // as they were.
    static_cast<Game_Character&>(m.events[size_t(i)]) = Busy_Character(i + 1);
    m.events[size_t(i)].sub_x = i + 1;
  }
  for (int k = 0; k < 11; ++k) m.zoom[k] = 100 + k;
  m.kept_values = {9, 8};
  return m;
}

} // namespace

TEST(Save_Parts_Test, MapPartRoundTripsWithLayersEventsAndSubOffsets) {
  Current_Map m = Small_Map();
  // The two flags run opposite ways: false for Save_Write and true for Old_Map_Part both mean that
  // the layers are stored.
  const auto bytes = Written([&] { m.Save_Write(false); });
  EXPECT_EQ(Old_Map_Part(m, 140, true).bytes, bytes);
  Current_Map back;
  ASSERT_TRUE(Read(bytes, 140, [&] { return back.Save_Read(false); }));
  EXPECT_EQ(back.map_data.layers, m.map_data.layers);
  ASSERT_EQ(back.events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.events[size_t(i)].sub_x, i + 1);
    EXPECT_EQ(back.events[size_t(i)].precise_x, 7 * 64 + 4 * (i + 1));
  }
  EXPECT_EQ(back.tile_flags, m.tile_flags);
  EXPECT_EQ(back.kept_values, m.kept_values);
  EXPECT_EQ(Written([&] { back.Save_Write(false); }), bytes);
}

// The record alone: a part saved without layers reads back without them and
// asks nothing of the live game (the live load takes them from the map file:
// the map's tests play it).
TEST(Save_Parts_Test, AMapPartSavedWithoutLayersReadsBackWithoutThem) {
  Current_Map m = Small_Map();
  const auto bytes = Written([&] { m.Save_Write(true); });
  // A huge size beside the sentinel allocates nothing.
  Current_Map crafted = m;
  // If the reader sized its layers before looking at the sentinel, 9999 by 9999 would mean about
  // 300 million cells in three layers.
  crafted.map_data.info.width = crafted.map_data.info.height = 9999;
  const auto huge = Old_Map_Part(crafted, 140, false).bytes;
  for (const auto* b : {&bytes, &huge}) {
    Current_Map back;
    const uint8_t before = The_Runtime_State.layer_reload_flag;
    ASSERT_TRUE(Read(*b, 140, [&] { return back.Save_Read(false); }));
    EXPECT_TRUE(back.map_data.layers.empty());
    // This mark makes the later Save_Write(false) leave the layers out again, though its argument
    // alone would have them stored.
    EXPECT_EQ(back.layers_unsaved, 1);
    EXPECT_EQ(The_Runtime_State.layer_reload_flag, before); // a record read changes nothing live
    // Written again, it still holds no layers.
    EXPECT_EQ(Written([&] { back.Save_Write(false); }), *b);
  }
}

TEST(Save_Parts_Test, OlderMapPartsReadAsTheirVersionSays) {
  Current_Map m = Small_Map();
  struct Case {
    int version;
    size_t flags;       // entries after reading
    int autotiles_read; // names taken from the file
    bool zoom;
  };
  // Up to 137 the loaded list has 16 zeros put in at index 16, so 20 flags become 36 and the value
  // 17 moves from index 16 to 32. At 138 the list comes back with its 20 flags.
  const Case cases[] = {
      {99, 36, 7, false}, {104, 36, 7, false}, {114, 36, 7, true}, {137, 36, 15, true}, {138, 20, 31, true}};
  for (const Case& k : cases) {
    Current_Map back;
    ASSERT_TRUE(Read(Old_Map_Part(m, k.version, true).bytes, k.version, [&] {
      return back.Save_Read(false);
    })) << k.version;
    ASSERT_EQ(back.tile_flags.size(), k.flags) << k.version;
    if (k.flags == 36) {
      for (int i = 16; i < 32; ++i) EXPECT_EQ(back.tile_flags[size_t(i)], 0) << k.version;
      EXPECT_EQ(back.tile_flags[32], 17) << k.version;
    }
    // Checks both sides of the limit: the last name the version stores and the first it doesn't.
    // With 7 names these are index 6, which must match, and index 7, which must be empty.
    EXPECT_EQ(back.autotile_files[size_t(k.autotiles_read - 1)],
              m.autotile_files[size_t(k.autotiles_read - 1)]);
    if (k.autotiles_read < 31) EXPECT_EQ(back.autotile_files[size_t(k.autotiles_read)], "") << k.version;
    EXPECT_EQ(back.zoom[4], k.zoom ? 104 : 100) << k.version;
    if (k.version >= 105) EXPECT_EQ(back.map_data.layers, m.map_data.layers) << k.version;
  }
}

TEST(Save_Parts_Test, ScreenStateRoundTripAndSpareSoundRows) {
  Screen_State s;
  s.play_seconds = 77;
  s.tone_current[0] = -40, s.tone_target[0] = 100, s.tone_remaining = 12, s.tone_total = 30;
  s.saved_party_graphics = {"x.png", "y.png"};
  s.system_texts[1] = "hello";
  s.bgm_name = "BGM/theme.ogg";
  s.map_image_names[4] = "fog.png";
  s.filter_stages[1].gauss_remaining = 5;
  s.status_text = "status";
  s.language = 1;
  s.font_names = {"A", "B", "C", "D", "E", "F"};
  const auto bytes = Written([&] { s.Write_Save(); });
  EXPECT_EQ(Old_Screen_State_Part(s, 140).bytes, bytes);
  Screen_State back;
  const int language = Message_Language;
  ASSERT_TRUE(Read(bytes, 140, [&] { return back.Read_Save(false); }));
  EXPECT_EQ(Message_Language, language); // only a load into the running game switches it
  EXPECT_EQ(Written([&] { back.Write_Save(); }), bytes);
  EXPECT_EQ(back.font_names, s.font_names);
  EXPECT_EQ(back.tone_target[0], 100);
}

TEST(Save_Parts_Test, OlderScreenStatesReadAsTheirVersionSays) {
  Screen_State s;
  s.scroll_locked = 3;
  s.transition_number = 4, s.key_codes[1] = 9;
  // The literal is split because a hex escape takes as many hex digits as follow: \x01c would be
  // the single character 0x1C. For s the split isn't needed, as s is no hex digit.
  s.map_image_names[0] = std::string("\x01") + "c";
  s.map_image_names[2] = std::string("\x01") + "s";
  // The versions lie on both sides of limits checked below, such as 99 and 100 for the transition
  // number and 124 and 125 for the escape form.
  for (int version : {96, 97, 99, 100, 119, 124, 125, 136, 137, 138}) {
    Screen_State back;
    ASSERT_TRUE(Read(Old_Screen_State_Part(s, version).bytes, version, [&] { return back.Read_Save(false); }))
        << version;
    EXPECT_EQ(back.scroll_locked, 3) << version; // after the four skipped bytes of version 96
    // A field that the version doesn't store ends with a fixed value: -1 for the transition
    // number, 145 for the key code. The key code came one version later, so at 100 the first is
    // read and the second isn't.
    EXPECT_EQ(back.transition_number, version >= 100 ? 4 : -1) << version;
    EXPECT_EQ(back.key_codes[1], version >= 101 ? 9 : 145) << version;
    // Names are read from 109 on, and up to 124 their codes are brought to the newer form. So 119
    // and 124 give the upgraded text, while 125 gives the text unchanged.
    const std::string upgraded =
        version < 125 ? Upgrade_Escape_Form(s.map_image_names[0]) : s.map_image_names[0];
    EXPECT_EQ(back.map_image_names[0], version >= 109 ? upgraded : "") << version;
  }
}

TEST(Save_Parts_Test, VariableStoreSetsGrowAndStringsAreCut) {
  Variable_Store saved;
  saved.Variable_Sets[0].assign(12, 0);
  for (int i = 0; i < 12; ++i) saved.Variable_Sets[0][size_t(i)] = i + 1;
  saved.String_Variables = {"one", std::string(40000, 'x')};
  saved.Map_Self_Variables = {{{1, 2, 3}}, {}, {{}, {4}}};
  const auto bytes = Written([&] { saved.Write_Save(); });
  EXPECT_EQ(saved.String_Variables[1].size(), Saved_String_Limit); // cut in the store itself
  // The part opens with a 4-byte seed, lowest byte first. It is taken out of the written bytes so
  // that the test writer can use the same one and the two parts can be compared byte for byte.
  const int32_t seed = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                               uint32_t(bytes[3]) << 24);
  EXPECT_EQ(Old_Variable_Store_Part(saved, seed, 140).bytes, bytes);
  // The store may hold more or fewer variables now than when it was saved. With 5 the list grows
  // to the saved 12; with 20 it keeps its length, and entries 12 to 19 become 0 and not the old
  // 99.
  for (size_t now : {size_t(20), size_t(5)}) {
    Variable_Store back;
    back.Variable_Sets[0].assign(now, 99);
    ASSERT_TRUE(Read(bytes, 140, [&] { return back.Read_Save(false); })) << now;
    ASSERT_EQ(back.Variable_Sets[0].size(), std::max<size_t>(now, 12)) << now;
    for (size_t i = 0; i < back.Variable_Sets[0].size(); ++i)
      EXPECT_EQ(back.Variable_Sets[0][i], i < 12 ? int32_t(i + 1) : 0) << now;
    EXPECT_EQ(back.String_Variables[1].size(), Saved_String_Limit);
    EXPECT_EQ(back.Map_Self_Variables, saved.Map_Self_Variables);
  }
}

TEST(Save_Parts_Test, OldVariableStoresAndNewCommonEvents) {
  Variable_Store saved;
  saved.String_Variables = {"ab", "", "cde"};
  saved.Common_Self_Numbers = {std::vector<int32_t>(100, 3)};
  saved.Common_Self_Strings = {{"s5", "", "", "", "s9"}};
  saved.Variable_Sets.resize(10);
  // Common_Events is shared by the whole program, and the loaded lists are sized by the number of
  // events in it. The list is kept here and put back at the end of the test.
  const Common_Event_List before = Common_Events;
  Common_Events.Resize(3); // two common events added after the save was written
  for (int version : {110, 111, 124}) {
    Variable_Store back;
    ASSERT_TRUE(Read(Old_Variable_Store_Part(saved, 1234, version).bytes, version, [&] {
      return back.Read_Save(false);
    })) << version;
    EXPECT_EQ(back.String_Variables, saved.String_Variables) << version;
    ASSERT_EQ(back.Common_Self_Numbers.size(), 3u) << version;
    EXPECT_EQ(back.Common_Self_Numbers[0][99], 3) << version;
    EXPECT_EQ(back.Common_Self_Numbers[2], std::vector<int32_t>(100, 0)) << version;
    EXPECT_EQ(back.Common_Self_Strings[0][4], "s9") << version;
    EXPECT_EQ(back.Common_Self_Strings[2], std::vector<std::string>(5)) << version;
  }
  // A negative int16 length in a save before 111 is a damaged part, not a
  // length to allocate or copy.
  {
    Variable_Store short_texts;
    // With no maps and no sets, nothing but four 4-byte values comes before the first string, so
    // its length is at byte 16.
    short_texts.Map_Self_Variables.clear();
    short_texts.Variable_Sets.clear();
    short_texts.String_Variables = {"ab"};
    std::vector<uint8_t> bytes = Old_Variable_Store_Part(short_texts, 1, 110).bytes;
    const size_t length_at = 4 + 4 + 4 + 4; // seed, maps, sets, strings
    ASSERT_EQ(bytes[length_at], 2);
    // FB FF with the low byte first is 0xFFFB, which is -5 as an int16.
    bytes[length_at] = 0xFB, bytes[length_at + 1] = 0xFF; // -5
    Variable_Store back;
    EXPECT_FALSE(Read(
        bytes, 110, [&] { return back.Read_Save(false); }, false));
  }
  // A common event saved with fewer slots still has all hundred.
  saved.Common_Self_Numbers = {std::vector<int32_t>(3, 1)};
  Variable_Store back;
  ASSERT_TRUE(Read(Old_Variable_Store_Part(saved, 1, 140).bytes, 140, [&] { return back.Read_Save(false); }));
  // Slots 3 to 99 are added on reading, so code can use the highest slot without asking how many
  // were saved.
  EXPECT_EQ(back.Common_Self_Numbers[0].size(), 100u);
  Common_Events = before;
}

namespace {

Picture Moving_Picture(int id) {
  Picture p;
  p.id = id;
  p.file_name = "Picture/a.png";
  // The fractions are there to be lost: the part keeps whole numbers, cut toward zero, so 10.7
  // becomes 10 and -3.9 becomes -3, not -4.
  p.x = 10.7, p.y = -3.9;
  // The start lies far from the target, so after loading it can't be mistaken for it. With a
  // countdown of 20 out of 60 the picture is in the middle of a change.
  p.x_start = 500, p.y_start = 500;
  p.pattern = 2, p.opacity = 180, p.blend = 1, p.countdown = 20, p.length = 60;
  p.zoom_x = 150.5, p.zoom_y = 80;
  p.angle = 450;
  p.tint[1] = -30;
  p.blink_period = 11, p.wave_a = 12, p.anim_last = 13;
  p.shown_by[1] = 14, p.moved_by[3] = 15;
  p.shape = 1, p.fx13_value = 16, p.movie_speed = 50;
  p.filters = {{1, 2, 3, 4, 5}, {7}};
  p.cut = 1, p.cut_width = 8, p.cut_height = 9;
  return p;
}

} // namespace

TEST(Save_Parts_Test, PicturePartRoundTripAndMidChangeResumesAtTheTargets) {
  Picture_List list;
  list.pictures = {Moving_Picture(1), Moving_Picture(5)};
  list.pictures[1].is_text = true;
  list.pictures[1].text_box.source = "hello";
  const auto bytes = Written([&] { list.Write_Save(); });
  EXPECT_EQ(Old_Picture_Part(list.pictures, 140).bytes, bytes);
  // The text of five bytes has the length field 6 and its NUL.
  Picture_List back;
  ASSERT_TRUE(Read(bytes, 140, [&] { return back.Read_Save(false); }));
  ASSERT_EQ(back.pictures.size(), 2u);
  const Picture& p = back.pictures[0];
  EXPECT_EQ(p.x, 10.0);
  EXPECT_EQ(p.y, -3.0);
  EXPECT_EQ(p.zoom_x, 150.0);
  EXPECT_EQ(p.countdown, 20);
  EXPECT_EQ(p.length, 60);
  // No slide in from the top-left corner: the change goes on at its targets.
  EXPECT_EQ(p.x_start, p.x);
  EXPECT_EQ(p.opacity_start, 180);
  EXPECT_EQ(p.zoom_x_start, 150.0);
  EXPECT_EQ(p.movie_reapply, 1);
  EXPECT_EQ(p.filters, list.pictures[0].filters);
  EXPECT_EQ(back.pictures[1].text_box.source, "hello");
  EXPECT_EQ(Written([&] { back.Write_Save(); }), bytes);
}

TEST(Save_Parts_Test, OlderPicturePartsAndDroppedPictures) {
  std::vector<Picture> saved = {Moving_Picture(1)};
  struct Case {
    int version;
    int32_t blink, wave, anim, shown, fx13;
  };
  // A value its version lacks comes back as 0, but as -1 for shown_by, as at version 104. Blink,
  // wave and shown are there by 116, anim comes with 117 and fx13 is there by 129.
  const Case cases[] = {{104, 0, 0, 0, -1, 0},     {116, 11, 12, 0, 14, 0},   {117, 11, 12, 13, 14, 0},
                        {129, 11, 12, 13, 14, 16}, {134, 11, 12, 13, 14, 16}, {135, 11, 12, 13, 14, 16},
                        {137, 11, 12, 13, 14, 16}};
  for (const Case& k : cases) {
    Picture_List back;
    ASSERT_TRUE(Read(Old_Picture_Part(saved, k.version).bytes, k.version, [&] {
      return back.Read_Save(false);
    })) << k.version;
    ASSERT_EQ(back.pictures.size(), 1u) << k.version;
    const Picture& p = back.pictures[0];
    EXPECT_EQ(p.tint[1], -30) << k.version;
    EXPECT_EQ(p.blink_period, k.blink) << k.version;
    EXPECT_EQ(p.wave_a, k.wave) << k.version;
    EXPECT_EQ(p.anim_last, k.anim) << k.version;
    EXPECT_EQ(p.shown_by[1], k.shown) << k.version;
    EXPECT_EQ(p.fx13_value, k.fx13) << k.version;
    EXPECT_EQ(p.movie_reapply, k.version >= 135 ? 1 : 0) << k.version;
  }
  // Erase-pending pictures and pictures without a file are not loaded;
  // fading out ones are, still fading; unsorted and doubled numbers are
  // settled. Screen captures are dropped too: the map screenshot tests set
  // one up, save it and load it in the running game.
  std::vector<Picture> list = {Moving_Picture(9), Moving_Picture(2), Moving_Picture(3), Moving_Picture(2)};
  list[0].fading_out = true;
  // This one shares number 2 with list[3]. It isn't loaded, so the 2 in the result comes from
  // list[3], which has to be sorted in front of the 9.
  list[1].erase_pending = true;
  list[2].file_name.clear();
  Picture_List back;
  ASSERT_TRUE(Read(Old_Picture_Part(list, 140).bytes, 140, [&] { return back.Read_Save(false); }));
  ASSERT_EQ(back.pictures.size(), 2u);
  EXPECT_EQ(back.pictures[0].id, 2);
  EXPECT_EQ(back.pictures[1].id, 9);
  EXPECT_TRUE(back.pictures[1].fading_out);
  EXPECT_EQ(back.indexed_count, 2);
}

TEST(Save_Parts_Test, ValuesBeyondTheirFieldRefuseTheSave) {
  struct Case {
    const char* what;
    std::function<void(Game_State_Record&)> make;
  };
  // The sizes are beyond 32767, the most a signed 16-bit field can hold; 32768 pictures are one
  // too many. The whole save is refused, unlike a string variable, which is cut to its limit. The
  // text in what is the field name the refusal must report.
  const Case cases[] = {
      {"picture text",
       [](Game_State_Record& r) {
         r.pictures.pictures = {Moving_Picture(1)};
         r.pictures.pictures[0].is_text = true;
         r.pictures.pictures[0].text_box.source.assign(40000, 'a');
       }},
      {"pictures", [](Game_State_Record& r) { r.pictures.pictures.resize(32768); }},
      {"character graphic", [](Game_State_Record& r) { r.player.Set_Graphic_File(std::string(33000, 'g')); }},
  };
  for (const Case& c : cases) {
    Game_State_Record record;
    c.make(record);
    const uint8_t seeds[3] = {0, 0, 0};
    EXPECT_TRUE(Build_Save_Bytes(record, seeds).empty()) << c.what;
    EXPECT_EQ(Save_Refused_Field(), c.what);
  }
  Game_State_Record fine;
  const uint8_t seeds[3] = {0, 0, 0};
  // A good build after the refused ones must also clear the refused field, or a caller would be
  // told of an old failure.
  EXPECT_FALSE(Build_Save_Bytes(fine, seeds).empty());
  EXPECT_EQ(Save_Refused_Field(), "");
}

TEST(Save_Parts_Test, ReplayIsSavedWhole) {
  Replay_Record replay;
  replay.Record_Input(true, false, false, false, false, false, false, false);
  // The same input twice and then a different one make more than one run, and the input after the
  // seed marker leaves a run open when the part is written.
  replay.Record_Input(true, false, false, false, false, false, false, false);
  replay.Record_Input(false, false, false, false, true, false, false, false);
  replay.Add_Seed_Marker(4321);
  replay.Record_Input(false, true, false, false, false, false, false, false);
  const auto bytes = Written([&] { replay.Write_Save(); });
  Replay_Record back;
  ASSERT_TRUE(Read(bytes, 140, [&] { return back.Read_Save(); }));
  Replay_Record flushed = replay;
  // The open run is saved as well. The copy is flushed to close it, which gives the lists that the
  // loaded replay should have.
  flushed.Flush_Run();
  EXPECT_EQ(back.runs, flushed.runs);
  EXPECT_EQ(back.values, flushed.values);
  EXPECT_EQ(Written([&] { back.Write_Save(); }), bytes);
}

namespace {

// A record with something in every part.
Game_State_Record Full_Record() {
  Game_State_Record r;
  r.current_map = Small_Map();
  r.screen_state.saved_party_graphics = {"p.png"};
  r.screen_state.status_text = "s";
  r.variable_store.String_Variables = {"a", "bc"};
  r.variable_store.Map_Self_Variables = {{{1, 2}}};
  r.player.trail = {1, 2, 3};
  r.player.overlays = {"o.png"};
  r.pictures.pictures = {Moving_Picture(1), Moving_Picture(2)};
  r.replay_record.Record_Input(true, false, false, false, false, false, false, false);
  return r;
}

std::vector<uint8_t> Parts_Of(Game_State_Record& r) {
  return Written([&] { r.Write_Save(); });
}

} // namespace

// The changeable database's part reads its definitions from the game folder.
class Save_Record_Test : public Database_Folder_Test {
protected:
  void SetUp() override {
    Database_Folder_Test::SetUp();
    for (const auto& [name, kind] :
         {std::pair{"BasicData/DataBase", Db_Kind_User}, std::pair{"BasicData/SysDataBase", Db_Kind_System},
          std::pair{"BasicData/CDataBase", Db_Kind_Changeable}})
      ASSERT_TRUE(Write_Database_Pair(folder.string(), name, Sample_Database(kind)));
    // The file list is refreshed after the writes and before the load, so that the load works with
    // the files just written.
    Refresh_Files();
    Load_Databases(false);
  }
};

TEST_F(Save_Record_Test, MusicInASpareRowIsSavedAsMinusThree) {
  for (int type : {1, 2}) {
    Screen_State spare;
    // The row tenth from the end counts as spare here, and max keeps the index from going below 0
    // in a short table. With 25 rows it is 15, with 6 rows it is 0.
    const int32_t row = std::max(The_System_Database.Data_Count(type) - 10, 0);
    (type == 1 ? spare.bgm_number : spare.bgs_number) = row;
    const auto bytes = Written([&] { spare.Write_Save(); });
    Screen_State back;
    ASSERT_TRUE(Read(bytes, 140, [&] { return back.Read_Save(false); }));
    EXPECT_EQ(type == 1 ? back.bgm_number : back.bgs_number, -3) << type;
    EXPECT_EQ(type == 1 ? back.bgs_number : back.bgm_number, -1) << type;
  }
}

TEST_F(Save_Record_Test, EveryCutAndBitFlipFailsCleanly) {
  Game_State_Record record = Full_Record();
  // The record takes the loaded database as its own, so the cuts and flips below reach that part
  // as well.
  record.changeable_database = The_Changeable_Database;
  const auto bytes = Parts_Of(record);
  {
    Game_State_Record back;
    ASSERT_TRUE(Read(bytes, 140, [&] { return back.Read_Save_Into_Record(); }));
    EXPECT_EQ(Parts_Of(back), bytes);
  }
  const uint8_t graphic_reload = The_Runtime_State.graphic_reload_request;
  // The loop stops before the full length, so each proper prefix is tried, from no bytes to one
  // byte short, and has to fail.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Game_State_Record back;
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
    EXPECT_FALSE(Read(
        part, 140, [&] { return back.Read_Save_Into_Record(); }, false))
        << cut;
  }
  EXPECT_EQ(The_Runtime_State.graphic_reload_request, graphic_reload);
  // Flipped bits either still read (the value changed) or fail; neither
  // crashes nor asks for more storage than the bytes hold.
  std::mt19937 random(5);
  // The generator starts from a fixed number, so a failing trial can be repeated. A trial makes
  // one, two or three flips: 1 + trial % 3.
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<uint8_t> damaged = bytes;
    for (int flips = 1 + trial % 3; flips > 0; --flips)
      damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
    Game_State_Record back;
    // The result is dropped because both answers are allowed. What counts is that the read comes
    // to an end.
    Read(
        damaged, 140, [&] { return back.Read_Save_Into_Record(); }, false);
  }
}
