// The effect command's decoding: picture ranges, character effects with the
// packed colour, the map zoom and the screen filters, and the mask layer's
// switches for pictures, characters and the map.
#include "interpreter_harness.h"

#include <climits>

#include "catalog/message_catalog.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/mask_layer.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "variables/variable_store.h"

namespace {

// Runs single effect commands on a small map and compares the state they leave behind. Effect
// packs the operands into a one-command script, and Run starts it as the main script and executes
// it directly. The tests then read the globals the command writes to: the map's events and zoom,
// the player, the picture list, the screen state and the mask layer. Table tests call SetUp and
// TearDown around each case, so that no case sees the changes of the one before. An operand given
// as this variable ID stands for the variable's value where the effect reads it that way.
constexpr int32_t Var1 = 2000001;

// Code 290: target kind and effect number, duration, range or character, X, Y, Z.
Script Effect(int kind, int effect, int32_t duration, int32_t a, int32_t b, int32_t x, int32_t y, int32_t z,
              std::string name = "") {
  // The target kind takes the low four bits of the first argument and the effect number the bits
  // above: kind 1 with effect 7 gives 1 | 112 = 113. A kind above 15 would spill into the effect
  // number.
  return Script().Add(290, 0, {kind | effect << 4, duration, a, b, x, y, z}, {std::move(name)});
}

// Provides a blank map of 20 by 15 tiles with events 0 to 7 in a row, event N at tile (N, 2),
// which is (2N, 4) in the half tiles that running events count in. Tests can therefore tell from
// an ID alone where an event started.
struct Effect_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    Use_Blank_Map(1, 20, 15);
    Current_Map& m = The_Current_Map;
    m.events.reserve(8);
    for (int id = 0; id < 8; ++id) {
      Map_Event_Data e;
      e.head.id = id;
      e.head.x = id;
      e.head.y = 2;
      e.head.page_count = 1;
      e.pages = {Event_Page()};
      // The map's data and its running events get the same entry, so both lists agree on the IDs.
      m.map_data.events.push_back(e);
      m.events.emplace_back(1, e);
    }
  }
  // The command alone, without a map update, so that only its changes show.
  void Run(const Script& script, int map_event_id = -1) {
    // The map event ID tells the script which event "this event" (-1 as a character) means; the
    // default -1 runs it without one, as a common event would.
    Start_Main(script, map_event_id);
    Main().Run();
  }
  // Replaces the whole list. The pictures are pushed straight into the vector, so the index has to
  // be rebuilt afterwards or lookups by ID would work from the old contents.
  static void Make_Pictures(std::vector<int32_t> ids) {
    The_Picture_List.pictures.clear();
    for (int32_t id : ids) {
      Picture p;
      p.id = id;
      p.file_name = "Picture/p" + std::to_string(id) + ".png";
      The_Picture_List.pictures.push_back(p);
    }
    The_Picture_List.Rebuild_Picture_Index();
  }
  // Returns the IDs in list order, so comparing with a vector checks the order of the pictures as
  // well as which ones exist.
  static std::vector<int32_t> Picture_Ids(bool masked_only = false) {
    std::vector<int32_t> ids;
    for (const Picture& p : The_Picture_List.pictures)
      if (!masked_only || p.use_mask) ids.push_back(p.id);
    return ids;
  }
  // The result of the lookup is dereferenced unchecked: use only IDs 0 to 7, which SetUp creates.
  static Game_Event& Event(int id) { return *The_Current_Map.Find_Event(id); }
};

TEST_F(Effect_Test, PictureRangeRunsFromTheSmallerToTheLargerId) {
  Make_Pictures({5});
  // The range is given backwards, 20 to 10, and X names the source. Picture 5 lies outside the
  // range and stays, so 5 and the eleven copies 10 to 20 are expected.
  Run(Effect(0, 15, 0, 20, 10, 5, 0, 0)); // copy picture 5 onto the range
  std::vector<int32_t> want = {5};
  for (int id = 10; id <= 20; ++id) want.push_back(id);
  EXPECT_EQ(Picture_Ids(), want);
}

TEST_F(Effect_Test, WatchedPicturesOfTheRangeAreTracedWhileTheDebugWindowIsOpen) {
  Make_Pictures({5, 12, 30});
  // Pictures 5 and 30 are watched but outside 10 to 20, so they must not be logged; 15 is inside
  // the range and watched but does not exist.
  Picture_Watch_Ids = {5, 12, 15, 30};
  Debug_Log.clear();
  Run(Effect(0, 1, 10, 20, 10, 0, 0, 0), 3);
  EXPECT_TRUE(Debug_Log.empty()) << "the debug window is closed";
  Debug_Window_Visible = 1;
  Run(Effect(0, 1, 10, 20, 10, 0, 0, 0), 3);
  // The effect's name in the log comes from the message catalog, so the expected text is looked up
  // there too and holds in whatever language is active.
  const std::string word = Message_Text(u"Effect");
  EXPECT_NE(Debug_Log.find("# PictureWatch=> 12 <" + word + ">\r\n     -->[MapEv3/"), std::string::npos)
      << Debug_Log;
  EXPECT_NE(Debug_Log.find("# PictureWatch=> 15 <"), std::string::npos) << "watched, whether shown or not";
  EXPECT_EQ(Debug_Log.find("=> 5 "), std::string::npos);
  EXPECT_EQ(Debug_Log.find("=> 30 "), std::string::npos);
  // A missing entry would give npos, the largest position, and could pass this comparison; the two
  // checks for 12 and 15 above rule that out.
  EXPECT_LT(Debug_Log.find("=> 12 "), Debug_Log.find("=> 15 ")) << "in ascending order";
  EXPECT_EQ(Debug_Window_Dirty, 1);
}

TEST_F(Effect_Test, CharacterEffects) {
  struct Case {
    const char* name;
    int effect;
    int32_t duration, x, y, z;
    void (*check)(const Game_Character&);
  };
  const Case cases[] = {
      {"flash with red beyond 100 uses 100", 0, 30, 150, -20, -150,
       [](const Game_Character& c) {
         // Each channel is limited to -100..100 and stored with 100 added, red in the highest
         // byte: 150 becomes 100 and then 200, -20 becomes 80, -150 becomes -100 and then 0.
         EXPECT_EQ(c.flash_color, 200 * 65536 + 80 * 256 + 0);
         EXPECT_EQ(c.flash_left, 30);
       }},
      {"shake: amplitudes, half period Z, pulses from the duration", 1, 6, 3, 2, 4,
       [](const Game_Character& c) {
         EXPECT_EQ(c.shake_x, 3);
         EXPECT_EQ(c.shake_y, 2);
         EXPECT_EQ(c.shake_count, 6);
         EXPECT_EQ(c.shake_half, 4);
         // The timer starts at a full period, twice the half period: 2 * 4 = 8.
         EXPECT_EQ(c.shake_timer, 8);
       }},
      {"shake with the largest half period stays in range", 1, 2, 1, 1, Var1,
       [](const Game_Character& c) {
         // Z reads INT_MAX from the variable. Halving the limit keeps the doubled timer
         // representable: 1073741823 * 2 = 2147483646, one below INT_MAX.
         EXPECT_EQ(c.shake_half, INT_MAX / 2);
         EXPECT_EQ(c.shake_timer, INT_MAX / 2 * 2);
       }},
      {"colour cycle back and forth", 2, 40, 0, 100, -100,
       [](const Game_Character& c) {
         // The same packing as for the flash: 0, 100 and -100 become 100, 200 and 0.
         EXPECT_EQ(c.cycle_color, 100 * 65536 + 200 * 256 + 0);
         EXPECT_EQ(c.cycle_mode, 0);
         EXPECT_EQ(c.cycle_period, 40);
       }},
      {"colour cycle saw-tooth", 3, 20, 0, 0, 0,
       [](const Game_Character& c) {
         EXPECT_EQ(c.cycle_mode, 1);
         EXPECT_EQ(c.cycle_period, 20);
       }},
      {"opacity change", 4, 15, 90, 0, 0,
       [](const Game_Character& c) {
         EXPECT_EQ(c.opacity_target, 90);
         EXPECT_EQ(c.opacity_total, 15);
       }},
      {"fixed cell", 5, 0, 7, 0, 0, [](const Game_Character& c) { EXPECT_EQ(c.fixed_cell, 7); }},
      {"height offset", 6, 0, 12, 0, 0, [](const Game_Character& c) { EXPECT_EQ(c.height_offset, 12); }},
      {"pixel move", 7, 0, 5, 3, 0,
       [](const Game_Character& c) {
         EXPECT_EQ(c.pixel_move_x, 5);
         EXPECT_EQ(c.pixel_move_y, 3);
       }},
      {"keep animating limited to 1", 8, 0, 5, 0, 0,
       [](const Game_Character& c) { EXPECT_EQ(c.keep_animating, 1); }},
      {"keep animating limited to 0", 8, 0, -5, 0, 0,
       [](const Game_Character& c) { EXPECT_EQ(c.keep_animating, 0); }},
  };
  for (const Case& c : cases) {
    // The framework has already called SetUp once before the body and calls TearDown once after
    // it, so this inner pair starts each case from fresh events.
    SetUp();
    The_Variable_Store.Set_Number(Var1, INT_MAX);
    Run(Effect(1, c.effect, c.duration, 4, 0, c.x, c.y, c.z));
    SCOPED_TRACE(c.name);
    c.check(Event(4));
    EXPECT_TRUE(errors.reports.empty());
    TearDown();
  }
}

TEST_F(Effect_Test, UnknownCharacterEffectChangesNothing) {
  const Current_Map before = The_Current_Map;
  // These numbers lie around the known ones: 9 follows the run 0 to 8, 49 and 52 enclose the file
  // effects 50 and 51, and 255 is far beyond. The file name is valid, so it cannot be the reason
  // that nothing changes.
  for (int effect : {9, 49, 52, 255}) Run(Effect(1, effect, 30, 4, 0, 1, 1, 1, "CharaChip/x.png"));
  EXPECT_EQ(The_Current_Map.events, before.events);
}

TEST_F(Effect_Test, PixelMoveFromAVariableIsKeptWithinOneMapSize) {
  Current_Map& m = The_Current_Map;
  m.loop_x = m.loop_y = 1; // nothing stops the move: it must end by itself
  // The extreme values would overflow once multiplied or added to a position, so the command has
  // to limit them before it moves the event.
  The_Variable_Store.Set_Number(Var1, INT_MAX);
  The_Variable_Store.Set_Number(Var1 + 1, INT_MIN);
  Game_Event& e = Event(7);
  e.pass_through = 1;
  Run(Effect(1, 7, 0, 7, 0, Var1, Var1 + 1, 0));
  const int chip = Game_Character::Tile_Size();
  // The limit is the map's size in pixels, 20 tiles across and 15 down, with the sign of the
  // operand kept: INT_MIN becomes -15 tiles.
  EXPECT_EQ(e.pixel_move_x, 20 * chip);
  EXPECT_EQ(e.pixel_move_y, -15 * chip);
  EXPECT_NE(e.x, 14) << "the move was taken";
  // Event 7 starts at (14, 4) in half tiles; 20 tiles are 40 of them and 15 tiles are 30.
  EXPECT_LE(std::abs(e.x - 14), 40) << "at most one map width, in half tiles";
  EXPECT_LE(std::abs(e.y - 4), 30);
}

TEST_F(Effect_Test, KeepAnimatingTakesTheOperandAsWritten) {
  The_Variable_Store.Set_Number(Var1, 0);
  // Taken as written, 2000001 is above 1 and is limited to 1; reading the variable would have
  // given 0.
  Run(Effect(1, 8, 0, 4, 0, Var1, 0, 0)); // the ID itself, not the variable's 0
  EXPECT_EQ(Event(4).keep_animating, 1);
}

TEST_F(Effect_Test, CharacterFromAVariableAndThisEvent) {
  // The character operand is read through the variable, and the -2 found there means the player.
  The_Variable_Store.Set_Number(Var1, -2);
  Run(Effect(1, 6, 0, Var1, 0, 9, 0, 0));
  EXPECT_EQ(The_Game_Player.height_offset, 9);
  Run(Effect(1, 6, 0, -1, 0, 11, 0, 0), 6);
  EXPECT_EQ(Event(6).height_offset, 11);
}

TEST_F(Effect_Test, ACharacterIdThatNamesNoneChangesNothing) {
  const Current_Map before = The_Current_Map;
  const Game_Player player = The_Game_Player;
  // 99 is no event of the map, -8 lies just below the last follower (-7), and -1 means this event
  // while no map event runs. The comma makes both runs one loop body, so each ID is tried with a
  // flash and with a graphic change.
  for (int32_t id : {99, -8, -1})
    Run(Effect(1, 0, 30, id, 0, 100, 100, 100)), Run(Effect(1, 50, 0, id, 0, 0, 0, 0, "CharaChip/x.png"));
  EXPECT_EQ(The_Current_Map.events, before.events);
  EXPECT_EQ(The_Game_Player, player);
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Effect_Test, GraphicAndOverlayNamesStayInsideTheGameFolder) {
  The_Variable_Store.String_Variables.assign(5, std::string());
  The_Variable_Store.Set_String(3000001, 0, "hero");
  Run(Effect(1, 50, 0, 2, 0, 0, 0, 0, "CharaChip/\\s[1].png"));
  EXPECT_EQ(Event(2).graphic_file, "CharaChip/hero.png");
  Run(Effect(1, 51, 0, 2, 0, 2, 0, 0, "CharaChip/hat.png"));
  // X is the overlay's slot counted from 1: writing slot 2 first fills slot 1 with an empty name.
  EXPECT_EQ(Event(2).overlays, (std::vector<std::string>{"", "CharaChip/hat.png"}));
  for (const char* unsafe : {"../../x.png", "..\\..\\x.png", "C:\\x.png", "a/../../../x.png"}) {
    Run(Effect(1, 50, 0, 2, 0, 0, 0, 0, unsafe));
    // Slot 3 would lengthen the list if the name were accepted, so the size of 2 shows that the
    // refusal comes before any resizing.
    Run(Effect(1, 51, 0, 2, 0, 3, 0, 0, unsafe));
    EXPECT_EQ(Event(2).graphic_file, "CharaChip/hero.png") << unsafe;
    EXPECT_EQ(Event(2).overlays.size(), 2u) << unsafe;
  }
  // Four names, each refused once as a graphic and once as an overlay.
  EXPECT_EQ(errors.reports.size(), 8u);
}

// The character graphic, the overlay and the mask image take their file
// names as typed, with only the values filled in: a backslash between
// folder and file stays a backslash, whatever letter follows it.
TEST_F(Effect_Test, FileNamesKeepTheirBackslashesAndFillInValues) {
  struct Case {
    const char* typed;
    const char* name;
  } cases[] = {
      {"CharaChip\\Hero.png", "CharaChip\\Hero.png"},
      {"CharaChip\\Effect.png", "CharaChip\\Effect.png"},
      {"CharaChip/Hero.png", "CharaChip/Hero.png"},
      {"CharaChip\\Hero\\self[0].png", "CharaChip\\Hero12.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SetUp();
    // Event 4's script: its self variable 0, then the three names.
    Script script = Script().Set(1100000, 12);
    // Effect builds a whole script, so its single command is taken out and appended. All three
    // then run in one script after the self variable is set, and -1 resolves to event 4.
    script.commands.push_back(Effect(1, 50, 0, -1, 0, 0, 0, 0, c.typed).commands[0]);
    script.commands.push_back(Effect(1, 51, 0, -1, 0, 1, 0, 0, c.typed).commands[0]);
    script.commands.push_back(Effect(3, 5, 0, 0, 0, 10, 10, 0, c.typed).commands[0]);
    Run(script.End(), 4);
    EXPECT_EQ(Event(4).graphic_file, c.name) << "graphic";
    EXPECT_EQ(Event(4).overlays, (std::vector<std::string>{c.name})) << "overlay";
    ASSERT_FALSE(The_Mask_Layer.replay_names.empty());
    EXPECT_EQ(The_Mask_Layer.replay_names.back(), c.name) << "mask image";
    TearDown();
  }
}

TEST_F(Effect_Test, MapZoomAndScreenFilters) {
  Current_Map& m = The_Current_Map;
  Screen_State& ss = The_Screen_State;
  Run(Effect(2, 0, 20, 0, 0, 160, 120, 0)); // a percentage of 0 becomes 1
  // X, Y, Z and the duration arrive in entries 0, 2, 4 and 6 of the zoom array.
  EXPECT_EQ(m.zoom[0], 160);
  EXPECT_EQ(m.zoom[2], 120);
  EXPECT_EQ(m.zoom[4], 1);
  EXPECT_EQ(m.zoom[6], 20);
  Run(Effect(2, 11, 10, 0, 0, 30, -20, 40));
  EXPECT_EQ(ss.hsb_mode[0], 0);
  EXPECT_EQ(ss.filter_stages[0].hsb_target[0], 30);
  EXPECT_EQ(ss.filter_stages[0].hsb_target[2], 40);
  EXPECT_EQ(ss.filter_stages[0].hsb_total, 10);
  // Effect 11 fills stage 0 in mode 0, while 17 fills stage 1 in mode 1; 18 then adds its blur to
  // stage 1 as well.
  Run(Effect(2, 17, 5, 0, 0, 1, 2, 3));
  EXPECT_EQ(ss.hsb_mode[1], 1);
  EXPECT_EQ(ss.filter_stages[1].hsb_target[1], 2);
  Run(Effect(2, 18, 5, 0, 0, 300, 0, 0));
  EXPECT_EQ(ss.filter_stages[1].gauss_target, 300);
  EXPECT_EQ(ss.filters_on, 1);
  // Copies of the state, because ss and m are references and would follow any change the next
  // commands make.
  const Screen_State kept = ss;
  const Current_Map kept_map = m;
  // None of these numbers is an effect of the map kind, so stages and zoom must stay as the
  // commands above left them.
  for (int effect : {14, 1, 19}) Run(Effect(2, effect, 5, 0, 0, 1, 2, 3));
  EXPECT_EQ(ss.filter_stages[0], kept.filter_stages[0]);
  EXPECT_EQ(ss.filter_stages[1], kept.filter_stages[1]);
  EXPECT_EQ(std::vector<int32_t>(m.zoom, m.zoom + 11),
            std::vector<int32_t>(kept_map.zoom, kept_map.zoom + 11));
  Run(Effect(2, 10, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(ss.filters_on, 0);
  EXPECT_EQ(ss.filter_stages[1], Screen_Filter_Stage());
}

TEST_F(Effect_Test, MaskUseOfPictureRanges) {
  Make_Pictures({5, 10, 15, 20, 25});
  Run(Effect(3, 1, 0, 20, 10, 0, 0, 0));
  EXPECT_EQ(Picture_Ids(true), (std::vector<int32_t>{10, 15, 20}));
  // Switching off 15 to 25 overlaps the masked 10 to 20: 15 and 20 go off, 25 was off already, and
  // 10 remains.
  Run(Effect(3, 2, 0, 15, 25, 0, 0, 0));
  EXPECT_EQ(Picture_Ids(true), (std::vector<int32_t>{10}));
  // Puts all five pictures on the mask first, so that the clearing effect has something to undo;
  // IDs in the range without a picture are passed over.
  Run(Effect(3, 1, 0, -100, 100, 0, 0, 0));
  Run(Effect(3, 0, 0, 0, 0, 0, 0, 0)); // every picture off, the layer cleared
  EXPECT_TRUE(Picture_Ids(true).empty());
}

TEST_F(Effect_Test, MaskUseOfCharacterRanges) {
  // Character IDs form one line: events from 0 up, this event at -1, the player at -2 and the
  // followers from -3 down to -7. Follower index k has the ID -3 - k, so -5..-4 switches the
  // indexes 2 and 1.
  struct Case {
    const char* name;
    int effect;
    int32_t a, b;
    int map_event; // running event, -1 none
    bool player;
    std::vector<int> followers; // indexes 0..4 switched
    std::vector<int> events;    // ids switched
  };
  const Case cases[] = {
      {"-2..5 in map event 7: player, this event, events 0..5", 7, -2, 5, 7, true, {}, {0, 1, 2, 3, 4, 5, 7}},
      {"-2..5 in a common event: no running map event", 7, 5, -2, -1, true, {}, {0, 1, 2, 3, 4, 5}},
      {"-7..-3: the followers alone", 7, -3, -7, 7, false, {0, 1, 2, 3, 4}, {}},
      {"-5..-4: two followers", 7, -5, -4, -1, false, {1, 2}, {}},
      {"-1..-1: this event alone", 7, -1, -1, 6, false, {}, {6}},
      {"-2..-2: the player alone", 7, -2, -2, 6, true, {}, {}},
      {"3..4", 7, 4, 3, 6, false, {}, {3, 4}},
  };
  for (const Case& c : cases) {
    SetUp();
    Run(Effect(3, c.effect, 0, c.a, c.b, 0, 0, 0), c.map_event);
    EXPECT_EQ(The_Game_Player.use_mask, c.player ? 1 : 0) << c.name;
    for (int k = 0; k < 5; ++k) {
      const bool on = std::find(c.followers.begin(), c.followers.end(), k) != c.followers.end();
      EXPECT_EQ(The_Game_Player.followers[size_t(k)].use_mask, on ? 1 : 0) << c.name << " follower " << k;
    }
    for (const Game_Event& e : The_Current_Map.events) {
      // Compares every event, including those that must stay off, so a range that reaches too far
      // fails as well.
      const bool on = std::find(c.events.begin(), c.events.end(), e.id) != c.events.end();
      EXPECT_EQ(e.use_mask, on ? 1 : 0) << c.name << " event " << e.id;
    }
    // Effect 8 switches the same characters off again.
    Run(Effect(3, 8, 0, c.a, c.b, 0, 0, 0), c.map_event);
    EXPECT_EQ(The_Game_Player.use_mask, 0) << c.name;
    for (const Game_Event& e : The_Current_Map.events)
      EXPECT_EQ(e.use_mask, 0) << c.name << " event " << e.id;
    TearDown();
  }
}

TEST_F(Effect_Test, MapMaskSwitchAndMaskImageNames) {
  Run(Effect(3, 9, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(The_Screen_State.map_mask_on, 1);
  Run(Effect(3, 10, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(The_Screen_State.map_mask_on, 0);
  Run(Effect(3, 5, 0, 0, 0, 10, 10, 1, "../../mask.png"));
  Run(Effect(3, 6, 0, 0, 0, 10, 10, 1, "..\\..\\mask.png"));
  // One report from each of effects 5 and 6: both check their name, with either kind of slash.
  EXPECT_EQ(errors.reports.size(), 2u) << "mask image names outside the game folder are refused";
}

// Each mask effect reads only the arguments it uses: a random-number ID in
// an argument it leaves alone draws nothing from the game's generator.
TEST_F(Effect_Test, MaskEffectsReadOnlyTheArgumentsTheyUse) {
  struct Case {
    int effect, draws;
  };
  // Pairs of effect number and expected draws. A zero means that the effect reads none of the
  // random operands, which also holds for the unknown number 11.
  const Case cases[] = {{0, 4}, {1, 6}, {2, 6}, {3, 0}, {4, 0},  {5, 2},
                        {6, 2}, {7, 2}, {8, 2}, {9, 0}, {10, 0}, {11, 0}};
  constexpr int32_t Draw = 8000099;
  for (const Case& c : cases) {
    // Calling this with the same seed twice starts both sequences alike. The first makes the
    // expected draws by hand, the second lets the command make them; one draw too many or too few
    // would shift the generator and give a different following value.
    Game_Random(2, 999);
    for (int i = 0; i < c.draws; ++i) Game_Random(0);
    const int expected = Game_Random(1);
    Game_Random(2, 999);
    Run(Effect(3, c.effect, Draw, Draw, Draw, Draw, Draw, Draw));
    EXPECT_EQ(Game_Random(1), expected) << "effect " << c.effect;
  }
}

TEST_F(Effect_Test, UnknownTargetKindDoesNothing) {
  Make_Pictures({1});
  const Current_Map before = The_Current_Map;
  // Kinds 4 and 15 are the first one past the mask kind and the largest that four bits hold. The
  // other operands name an existing event and picture, so only the kind can stop the effect.
  Run(Effect(4, 0, 30, 1, 1, 50, 50, 50));
  Run(Effect(15, 1, 30, 1, 1, 50, 50, 50));
  EXPECT_EQ(The_Current_Map.events, before.events);
  EXPECT_EQ(std::vector<int32_t>(The_Current_Map.zoom, The_Current_Map.zoom + 11),
            std::vector<int32_t>(before.zoom, before.zoom + 11));
  EXPECT_EQ(Picture_Ids(true), std::vector<int32_t>{});
}

} // namespace

// A name whose values would make it longer than a string may be (twenty
// copies of a 1 MiB string variable) is refused as the too-long string it is,
// for the character's graphic, its overlay and the mask image: the first
// refusal is reported as every too-long string is, none as a name outside
// the game folder, and nothing changes.
TEST_F(Effect_Test, ANameOverTheStringLimitIsRefusedAsTooLong) {
  The_Variable_Store.String_Variables.assign(5, std::string());
  std::string codes;
  // Twenty codes of five characters make a short typed name, but each expands to 1 MiB, so the
  // filled-in name would reach 20 MiB.
  for (int i = 0; i < 20; ++i) codes += "\\s[1]";
  Script script = Script().Add(122, 0, {3000001, 0, 0}, {std::string(size_t(1) << 20, 'a')});
  // Sets a valid graphic first, so the later check shows that the refused name left it in place
  // and did not clear it.
  script.commands.push_back(Effect(1, 50, 0, 2, 0, 0, 0, 0, "CharaChip/hero.png").commands[0]);
  for (const Script& refused :
       {Effect(1, 50, 0, 2, 0, 0, 0, 0, codes), Effect(1, 51, 0, 2, 0, 2, 0, 0, codes),
        Effect(3, 5, 0, 0, 0, 10, 10, 0, codes)})
    script.commands.push_back(refused.commands[0]);
  Run(script.End());
  EXPECT_EQ(Event(2).graphic_file, "CharaChip/hero.png");
  EXPECT_TRUE(Event(2).overlays.empty());
  EXPECT_TRUE(The_Mask_Layer.replay_names.empty());
  std::string too_long =
      Message_Text(u"文字列が長すぎます（%d バイト）。%d バイトを超える文字列は扱えません");
  // The message has two byte counts in it. Cutting it at the first placeholder leaves the fixed
  // beginning, which matches the report whatever the numbers are.
  too_long = too_long.substr(0, too_long.find("%d"));
  // Three names are refused but one report is expected, since later too-long strings stay silent;
  // the total of one below excludes reports of any other kind.
  EXPECT_EQ(errors.Count(too_long), 1);
  EXPECT_EQ(errors.Count(Message_Text(
                u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)")),
            0);
  EXPECT_EQ(errors.reports.size(), 1u);
}
