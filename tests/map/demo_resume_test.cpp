// The demo game saved at points along its play-through, each save loaded
// into a fresh player. Right after the load the current map's part of a save
// is byte for byte the saved one: the load restores every field the part
// holds. One frame later the parts may differ, and only in the walking
// pattern of map events, for one of two reasons that a load cannot avoid:
// - the part keeps each character's pattern but not the step and clock of
//   its walking cycle, so a loaded character starts its cycle again and does
//   not turn to its next pattern on the frame the first run did;
// - a load sets the map up before the variables are read, so the events
//   first take the pages of empty variables; the map update after the load
//   chooses their pages again, and an event whose page changes takes the
//   page's pattern, as on any page change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/cursor.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/demo_run.h"

namespace {

struct Input_Step {
  int frame;
  int key;
  bool down;
};

// The greeting answered, up the village path, along the house and in at
// its door, then to the scribe.
std::vector<Input_Step> Route() {
  std::vector<Input_Step> steps;
  auto hold = [&](int frame, int key, int length) {
    steps.push_back({frame, key, true});
    steps.push_back({frame + length, key, false});
  };
  hold(40, Key_Return, 2);
  for (int frame = 90; frame <= 150; frame += 6) hold(frame, Key_Return, 2);
  hold(160, Key_Up, 44);
  hold(220, Key_Left, 78);
  hold(320, Key_Up, 12);
  hold(420, Key_Left, 62);
  return steps;
}

// The keys the route holds once the changes of `frame` are made.
std::vector<std::pair<int, bool>> Keys_After(const std::vector<Input_Step>& steps, int frame) {
  std::vector<std::pair<int, bool>> keys;
  for (int key : {Key_Return, Key_Up, Key_Left}) {
    bool down = false;
    for (const Input_Step& s : steps)
      if (s.key == key && s.frame <= frame) down = s.down;
    keys.push_back({key, down});
  }
  return keys;
}

// The current map's part of a save of `map`, as the save writer writes it.
std::vector<uint8_t> Map_Part(Current_Map& map) {
  Byte_Cursor kept = Save_Cursor;
  Save_Cursor.Begin_Write();
  Save_Cursor.version = 140;
  Save_Cursor.utf8 = 1;
  map.Save_Write(false);
  std::vector<uint8_t> bytes(Save_Cursor.storage.begin(), Save_Cursor.storage.begin() + Save_Cursor.position);
  Save_Cursor = kept;
  return bytes;
}

// A map part read back into a record, as a save-slot read does.
Current_Map Read_Map_Part(const std::vector<uint8_t>& bytes) {
  Byte_Cursor kept = Save_Cursor;
  Save_Cursor.Attach(bytes.data(), int32_t(bytes.size()));
  Save_Cursor.version = 140;
  Save_Cursor.utf8 = 1;
  Current_Map map;
  EXPECT_TRUE(map.Save_Read(false));
  Save_Cursor = kept;
  return map;
}

std::vector<int> Patterns() {
  std::vector<int> out;
  for (const Game_Event& e : The_Current_Map.events) out.push_back(e.pattern);
  return out;
}

std::vector<int> Pages() {
  std::vector<int> out;
  for (const Game_Event& e : The_Current_Map.events) out.push_back(e.active_page);
  return out;
}

constexpr int Slot = 12;

// What the first run held when it saved at a point and one frame later.
struct Point {
  int frame;
  std::string file;
  std::vector<uint8_t> part_at_save, part_after;
  std::vector<int> patterns_at_save, patterns_after;
};

} // namespace

TEST(Demo_Resume_Test, ALoadRestoresTheMapPartAndOnlyWalkingPatternsDifferAFrameLater) {
  const std::vector<Input_Step> steps = Route();
  // Standing in the village, walking along the house, just inside it, at the scribe.
  std::vector<Point> points;
  for (int frame : {100, 240, 300, 450}) points.emplace_back().frame = frame;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    for (const Input_Step& s : steps)
      if (s.frame == r.frames) Input_Script_Set_Key(s.key, s.down);
    for (Point& p : points) {
      if (r.frames == p.frame) {
        EXPECT_TRUE(Save_Game(Slot, "Save/SaveData"));
        p.file = Read_Fixture_File(Save_File_Name(Slot, "Save/SaveData"));
        p.part_at_save = Map_Part(The_Current_Map);
        p.patterns_at_save = Patterns();
      }
      if (r.frames == p.frame + 1) {
        p.part_after = Map_Part(The_Current_Map);
        p.patterns_after = Patterns();
      }
    }
    return r.frames <= points.back().frame;
  });
  ASSERT_TRUE(run.made);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;

  int cycle_differences = 0, page_differences = 0;
  for (const Point& p : points) {
    SCOPED_TRACE("saved at frame " + std::to_string(p.frame));
    ASSERT_FALSE(p.file.empty());
    std::vector<uint8_t> part_at_load, part_after;
    std::vector<int> pages_at_load, pages_after, page_patterns;
    bool loaded = false;
    Demo_Run again = Run_Demo_Game([&](const Demo_Run& r) {
      if (r.frames == 5) {
        Write_Fixture_File(Save_File_Name(Slot, "Save/SaveData"), p.file);
        loaded = Load_Save_Slot(The_Save_Manager, Slot, true, false, "Save/SaveData");
        for (auto [key, down] : Keys_After(steps, p.frame)) Input_Script_Set_Key(key, down);
        part_at_load = Map_Part(The_Current_Map);
        pages_at_load = Pages();
      }
      if (r.frames == 6) {
        part_after = Map_Part(The_Current_Map);
        pages_after = Pages();
        for (const Game_Event& e : The_Current_Map.events)
          page_patterns.push_back(e.active_page >= 0 ? e.record.pages[size_t(e.active_page)].graphic.pattern
                                                     : -1);
      }
      return r.frames < 6;
    });
    ASSERT_TRUE(again.made);
    ASSERT_TRUE(loaded);
    for (const std::string& report : again.reports) ADD_FAILURE() << report;
    EXPECT_TRUE(part_at_load == p.part_at_save) << "right after the load the part is the saved one";

    // A frame later: the same part once the first run's patterns are put in.
    Current_Map first = Read_Map_Part(p.part_after), resumed = Read_Map_Part(part_after);
    ASSERT_EQ(resumed.events.size(), first.events.size());
    ASSERT_EQ(resumed.events.size(), pages_after.size());
    for (size_t k = 0; k < resumed.events.size(); ++k) {
      Game_Event& e = resumed.events[k];
      if (e.pattern == first.events[k].pattern) continue;
      SCOPED_TRACE("event " + std::to_string(e.id));
      bool cycle_turned = p.patterns_after[k] != p.patterns_at_save[k];
      bool page_chosen_again = pages_after[k] != pages_at_load[k];
      EXPECT_TRUE(cycle_turned || page_chosen_again) << "the pattern differs for no reason a load has";
      if (page_chosen_again) {
        EXPECT_EQ(e.pattern, page_patterns[k]) << "the new page's pattern";
      }
      cycle_differences += cycle_turned;
      page_differences += page_chosen_again;
      e.pattern = first.events[k].pattern;
    }
    EXPECT_TRUE(Map_Part(resumed) == p.part_after) << "only walking patterns differ";
  }
  EXPECT_GT(cycle_differences, 0) << "the route was to pass a turn of the walking cycle";
  EXPECT_GT(page_differences, 0) << "the route was to pass a page chosen again";
}
