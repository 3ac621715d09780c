// Saves of every older version that the save layouts tell apart, loaded into
// the running demo game by the load command: the live map, characters,
// screen state, variables, player, pictures and changeable database hold
// what each version stores, and what a version does not store stays as a
// load makes it (the map file's page, a fresh record). Texts of saves below
// version 125 come in the current escape form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "data/database.h"
#include "data/event_command.h"
#include "data/game_settings.h"
#include "data/save_file.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "support/save_part_writer.h"
#include "text/text_codes.h"
#include "variables/variable_store.h"

namespace {

// Every version at which some part's layout changes, and the oldest one read.
constexpr int Versions[] = {96,  97,  98,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
                            111, 112, 114, 115, 116, 117, 118, 119, 120, 121, 122, 124, 125, 126,
                            128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140};
constexpr int32_t Slot = 5;
constexpr int Tile_Flags_Before_138 = 16; // autotile entries of older tile-flag lists

// A text in the escape form of older saves: an escape code of two bytes.
const std::string Old_Escaped = std::string("a\x01\x02") + "b";

// The state the saves hold and the state a load starts from, read alike.
struct Game_View {
  const Current_Map& map;
  const Screen_State& screen;
  const Variable_Store& store;
  const Game_Player& player;
  const std::vector<Picture>& pictures;
  const Database& changeable;
};

// The drummer: one page that always holds, so that no page change after the
// load (the variables come after the map) sets his look again.
const Game_Event& Drummer(const Game_View& v) {
  for (const Game_Event& e : v.map.events)
    if (e.id == Demo_Drummer_Event) return e;
  return v.map.events.at(0);
}
const Picture& Picture_Of(const Game_View& v, int32_t id) {
  for (const Picture& p : v.pictures)
    if (p.id == id) return p;
  static const Picture none;
  return none;
}

// One thing a save holds: how to read it, and from which version on it is stored.
struct Mark {
  const char* what;
  int since;
  std::function<std::string(const Game_View&)> read;
};

std::string N(int64_t v) { return std::to_string(v); }

std::vector<Mark> Marks() {
  return {
      // The map and its events (the drummer's character record).
      {"kept map values", 0,
       [](const Game_View& v) { return v.map.kept_values.empty() ? "" : N(v.map.kept_values[0]); }},
      {"tile layers", 105, [](const Game_View& v) { return N(v.map.map_data.layers[2][1][1]); }},
      {"drummer's opacity", 0, [](const Game_View& v) { return N(Drummer(v).opacity); }},
      {"drummer's walk animation", 112, [](const Game_View& v) { return N(Drummer(v).walk_anim); }},
      {"drummer's colour cycle", 115, [](const Game_View& v) { return N(Drummer(v).cycle_period); }},
      {"drummer's step", 120, [](const Game_View& v) { return N(Drummer(v).step); }},
      {"drummer's opacity change", 133, [](const Game_View& v) { return N(Drummer(v).opacity_total); }},
      {"drummer's overlays", 138, [](const Game_View& v) { return N(int(Drummer(v).overlays.size())); }},
      {"drummer's sub offset", 138,
       [](const Game_View& v) { return N(Drummer(v).sub_x) + " " + N(Drummer(v).precise_x); }},
      {"drummer's animating", 139, [](const Game_View& v) { return N(Drummer(v).keep_animating); }},
      {"drummer's rest pattern", 140, [](const Game_View& v) { return N(Drummer(v).rest_pattern); }},
      // The screen state.
      {"scroll lock", 0, [](const Game_View& v) { return N(v.screen.scroll_locked); }},
      {"text shadow", 98, [](const Game_View& v) { return N(v.screen.text_value); }},
      {"transition", 100, [](const Game_View& v) { return N(v.screen.transition_number); }},
      {"key codes", 101, [](const Game_View& v) { return N(v.screen.key_codes[1]); }},
      {"follower spacing", 102, [](const Game_View& v) { return N(v.screen.follower_spacing); }},
      {"system text", 103, [](const Game_View& v) { return v.screen.system_texts[0]; }},
      {"volumes", 106, [](const Game_View& v) { return N(v.screen.volume_percent[2]); }},
      {"music by name", 108, [](const Game_View& v) { return v.screen.bgm_name; }},
      {"mouse cursor", 109, [](const Game_View& v) { return N(v.screen.cursor_visible); }},
      {"followers", 110, [](const Game_View& v) { return N(v.screen.followers_active); }},
      {"sprite offset", 121, [](const Game_View& v) { return N(v.screen.sprite_option); }},
      {"entry font", 122, [](const Game_View& v) { return N(v.screen.input_font_type); }},
      {"route option", 124, [](const Game_View& v) { return N(v.screen.route_option); }},
      {"ruby size", 126, [](const Game_View& v) { return N(v.screen.text_box_value); }},
      {"picture sampling", 129, [](const Game_View& v) { return N(v.screen.picture_option); }},
      {"map smoothing", 130, [](const Game_View& v) { return N(v.screen.layer_option); }},
      {"map save option", 131, [](const Game_View& v) { return N(v.screen.map_save_option); }},
      {"move speeds", 132, [](const Game_View& v) { return N(v.screen.speed_percent[0]); }},
      {"pad hat", 134, [](const Game_View& v) { return N(v.screen.input_flags[0]); }},
      {"pad stick", 136, [](const Game_View& v) { return N(v.screen.input_flags[1]); }},
      {"screen filter mode", 137, [](const Game_View& v) { return N(v.screen.hsb_mode[0]); }},
      {"status text", 138, [](const Game_View& v) { return v.screen.status_text; }},
      // The variables and the player.
      {"a variable", 0,
       [](const Game_View& v) {
         const auto& normal = v.store.Variable_Sets.at(0);
         return normal.size() > 40 ? N(normal[40]) : "";
       }},
      {"player's pixel trail", 138, [](const Game_View& v) { return N(int(v.player.pixel_steps_x.size())); }},
      // The pictures.
      {"picture position", 0, [](const Game_View& v) { return N(int64_t(Picture_Of(v, 1).x)); }},
      {"picture offset", 105, [](const Game_View& v) { return N(Picture_Of(v, 1).offset_x); }},
      {"picture on the map", 107, [](const Game_View& v) { return N(Picture_Of(v, 1).map_linked); }},
      {"picture frame tiling", 114, [](const Game_View& v) { return N(Picture_Of(v, 1).window_option); }},
      {"picture blink", 115, [](const Game_View& v) { return N(Picture_Of(v, 1).blink_period); }},
      {"picture shown by", 115, [](const Game_View& v) { return N(Picture_Of(v, 1).shown_by[1]); }},
      {"picture wave", 116, [](const Game_View& v) { return N(Picture_Of(v, 1).wave_a); }},
      {"picture animation", 117, [](const Game_View& v) { return N(Picture_Of(v, 1).anim_last); }},
      {"picture shape", 118, [](const Game_View& v) { return N(Picture_Of(v, 1).shape_filled); }},
      {"picture effect 13", 129, [](const Game_View& v) { return N(Picture_Of(v, 1).fx13_value); }},
      {"picture movie", 135, [](const Game_View& v) { return N(Picture_Of(v, 1).movie_speed); }},
      {"picture filters", 137, [](const Game_View& v) { return N(int(Picture_Of(v, 1).filters.size())); }},
  };
}

// Texts that saves below version 125 hold in the old escape form.
struct Text_Mark {
  const char* what;
  int since; // first version that stores it
  std::function<std::string(const Game_View&)> read;
};

std::vector<Text_Mark> Text_Marks() {
  return {
      {"kept map image name", 119, [](const Game_View& v) { return v.screen.map_image_names[2]; }},
      {"string variable", 0, [](const Game_View& v) { return v.store.String_Variables.at(1); }},
      {"common self string", 0, [](const Game_View& v) { return v.store.Common_Self_Strings.at(0).at(4); }},
      {"string picture", 0, [](const Game_View& v) { return Picture_Of(v, 2).text_box.source; }},
      {"changeable database", 0,
       [](const Game_View& v) { return v.changeable.Read_String(Demo_Shop_Type, 0, 1); }},
  };
}

// The demo as it runs, with a mark in everything a save holds.
struct Saved_Game {
  Current_Map map;
  Screen_State screen;
  Variable_Store store;
  Game_Player player;
  std::vector<Picture> pictures;
  Database changeable;

  Game_View View() const { return {map, screen, store, player, pictures, changeable}; }
};

Saved_Game Marked_Game() {
  Saved_Game g;
  g.map = The_Current_Map;
  g.store = The_Variable_Store;
  g.player = The_Game_Player;
  g.changeable = The_Changeable_Database;
  g.map.kept_values = {9, 8};
  g.map.map_data.layers[2][1][1] = g.map.map_data.layers[1][0][0]; // a tree in the top layer
  for (Game_Event& e : g.map.events) {
    if (e.id != Demo_Drummer_Event) continue;
    e.opacity = 200;
    e.walk_anim = e.walk_anim ? 0 : 1;
    e.cycle_color = 0x203040, e.cycle_period = 30;
    e.step = e.step == 2 ? 1 : 2;
    e.opacity_target = e.opacity, e.opacity_total = 40, e.opacity_left = 0;
    e.overlays = {e.graphic_file}; // a second copy of his own sheet
    e.sub_x = 2, e.precise_x += 4 * 2;
    e.keep_animating = 1;
    e.rest_pattern = e.rest_pattern == 0 ? 2 : 0;
  }
  Screen_State& s = g.screen;
  s.scroll_locked = 1;
  s.text_value = 3;
  s.transition_number = 0;
  s.key_codes[1] = 9;
  s.follower_spacing = 3;
  s.system_texts[0] = "saved";
  s.volume_percent[2] = 90;
  s.bgm_number = -3; // the village music, played by its file name
  s.bgm_name = "BGM/village.ogg";
  s.cursor_visible = 0;
  s.followers_active = 0;
  s.map_image_names[0] = The_Screen_State.map_image_names[0];
  s.map_image_names[1] = The_Screen_State.map_image_names[1];
  s.map_image_names[2] = Old_Escaped;
  s.sprite_option = 2;
  s.input_font_type = 2;
  s.route_option = 1;
  s.text_box_value = 12;
  s.picture_option = 1;
  s.layer_option = 1;
  s.map_save_option = 1;
  s.speed_percent[0] = 90;
  s.input_flags[0] = 0, s.input_flags[1] = 0;
  s.hsb_mode[0] = 1;
  s.language = 0;
  s.status_text = "status";
  g.store.Variable_Sets[0][40] = 1234;
  g.store.String_Variables.resize(std::max<size_t>(g.store.String_Variables.size(), 2));
  g.store.String_Variables[1] = Old_Escaped;
  g.store.Common_Self_Strings.at(0).at(4) = Old_Escaped;
  g.player.pixel_steps_x = {1, 2};
  g.player.pixel_steps_y = {3, 4};
  Picture p;
  p.id = 1;
  p.file_name = "Picture/title.png";
  p.x = 100, p.y = 40;
  p.opacity = 255;
  p.offset_x = p.offset_x_start = 5;
  p.map_linked = true;
  p.window_option = true;
  p.blink_period = 11;
  p.shown_by[1] = 14;
  p.wave_a = 12;
  p.anim_last = 13;
  p.shape_filled = 0;
  p.fx13_value = p.fx13_value_start = 16;
  p.movie_speed = 50;
  p.filters = {{6, 0, 0, 0, 0}};
  Picture text;
  text.id = 2;
  text.is_text = true;
  text.text_box.source = Old_Escaped;
  text.opacity = 255;
  g.pictures = {p, text};
  g.changeable.Write_String(Demo_Shop_Type, 0, 1, Old_Escaped);
  return g;
}

// What a load gives for what a save does not hold: the map and its events as
// the map file sets them up, fresh records for the rest.
struct Fresh_Game {
  Current_Map map;
  Screen_State screen;
  Variable_Store store;
  Game_Player player;
  std::vector<Picture> pictures = {Picture(), Picture()};
  Database changeable;
  Game_View View() const { return {map, screen, store, player, pictures, changeable}; }
};

std::vector<uint8_t> Changeable_Database_Part(Database db) {
  Byte_Cursor kept = std::move(Save_Cursor);
  Save_Cursor = Byte_Cursor();
  Save_Cursor.Begin_Write();
  Save_Cursor.version = 140;
  db.Write_Save();
  std::vector<uint8_t> bytes = Save_Cursor.Written();
  Save_Cursor = std::move(kept);
  return bytes;
}

// The save file of a version: older flag lists have 16 autotile entries
// fewer, and before 115 they held nothing usable.
std::vector<uint8_t> Save_Of(int version, const Saved_Game& g) {
  Current_Map map = g.map;
  if (version < 138 && map.tile_flags.size() > 32)
    map.tile_flags.erase(map.tile_flags.begin() + Tile_Flags_Before_138, map.tile_flags.begin() + 32);
  if (version < 115) std::fill(map.tile_flags.begin(), map.tile_flags.end(), 0x7777);
  Old_Save_Parts parts;
  parts.map = &map;
  parts.screen = &g.screen;
  parts.store = &g.store;
  parts.seed = 77;
  parts.player = &g.player;
  parts.followers = g.player.followers;
  parts.pictures = g.pictures;
  parts.changeable_database = Changeable_Database_Part(g.changeable);
  return Old_Save_File(version, The_Game_Settings.Text(Text_Title), parts);
}

void Start_Load_Command() {
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  Event_Command load;
  load.args = {220, 1, Slot};
  Event_Command end;
  end.args = {Event_Command_End_Code};
  main.Own_Commands = {load, end};
  main.Start(&main.Own_Commands, -1, -1);
}

} // namespace

TEST(Save_Versions_Test, EveryOlderSaveVersionLoadsIntoTheRunningGame) {
  std::unique_ptr<Saved_Game> saved;
  std::unique_ptr<Fresh_Game> fresh;
  std::vector<std::string> tile_flags_before;
  size_t next = 0;
  int load_frame = 0, language_before = -1;
  std::vector<int> loaded;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        // Through the opening, then the marked game is taken from the running one.
        if (r.frames <= 170) Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
        if (r.frames == 200) {
          EXPECT_EQ(The_Current_Map.map_id, 0);
          saved = std::make_unique<Saved_Game>(Marked_Game());
          fresh = std::make_unique<Fresh_Game>();
          fresh->map = The_Current_Map;
          fresh->player = The_Game_Player;
          fresh->changeable = The_Changeable_Database;
          for (int32_t f : The_Current_Map.tile_flags) tile_flags_before.push_back(N(f));
          for (const Mark& m : Marks())
            EXPECT_NE(m.read(saved->View()), m.read(fresh->View())) << m.what << " marks nothing";
        }
        if (!saved || next >= std::size(Versions)) return r.frames < 210 || next < std::size(Versions);
        const int version = Versions[next];
        if (load_frame == 0) {
          const std::vector<uint8_t> file = Save_Of(version, *saved);
          EXPECT_TRUE(Write_Fixture_File(Save_File_Name(Slot, "Save/SaveData"), file));
          language_before = Message_Language;
          Start_Load_Command();
          load_frame = r.frames;
          return true;
        }
        if (r.frames < load_frame + 4) return true;
        SCOPED_TRACE("version " + std::to_string(version));
        EXPECT_EQ(The_Screen_State.load_result, 1);
        EXPECT_EQ(The_Screen_State.last_save_slot, Slot);
        const Game_View live{The_Current_Map, The_Screen_State,          The_Variable_Store,
                             The_Game_Player, The_Picture_List.pictures, The_Changeable_Database};
        for (const Mark& m : Marks()) {
          const std::string want = m.read(version >= m.since ? saved->View() : fresh->View());
          EXPECT_EQ(m.read(live), want) << m.what;
        }
        for (const Text_Mark& m : Text_Marks()) {
          const std::string stored = m.read(saved->View());
          const std::string want = version < m.since ? m.read(fresh->View())
                                   : version < 125   ? Upgrade_Escape_Form(stored)
                                                     : stored;
          EXPECT_EQ(m.read(live), want) << m.what;
        }
        std::vector<std::string> tile_flags;
        for (int32_t f : The_Current_Map.tile_flags) tile_flags.push_back(N(f));
        EXPECT_EQ(tile_flags, tile_flags_before) << "the tile flags";
        EXPECT_EQ(Message_Language, version >= 138 ? 0 : language_before) << "the saved language";
        // Live only: the pictures' images are fetched and the filters applied.
        EXPECT_EQ(The_Picture_List.pictures.size(), 2u);
        EXPECT_NE(Picture_Of(live, 1).graph, 0);
        EXPECT_EQ(Picture_Of(live, 1).filter_graph != -1, version >= 137);
        EXPECT_EQ(Picture_Of(live, 2).unset, false);
        loaded.push_back(version);
        ++next;
        load_frame = 0;
        return true;
      },
      {.tag = "save_versions"});
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(loaded.size(), std::size(Versions));
}
