/*
 * Checks how numbers and strings of the system range, addressed through a variable store, are
 * clamped, refused, computed or passed on to the platform. The fixture swaps the platform services
 * for doubles that keep their effects in its own fields, so a test writes a value, reads it back
 * and also looks at the clipboard text, window scale, title or question count. The live store
 * works on global state shared by the whole program, while a save slot's store, once linked, works
 * on the slot's own screen state. The last test tells the two apart by snapshots of the globals.
 */
#include "catalog/message_catalog.h"
#include "data/game_settings.h"
#include "data/game_state_record.h"
#include "interpreter/system_values.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "platform/message_box.h"
#include "shell/game_ini.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "sound/sound_manager.h"
#include "support/game_version.h"
#include "text/font_tables.h"
#include "variables/variable_store.h"

namespace {

// The clock, the clipboard and the window replaced by doubles.
struct System_Values_Test : Interpreter_Test {
  // Equal to the start-up text set in SetUp, so the first permitted read meets the text that has
  // to be hidden.
  std::string clipboard = "at start";
  int questions = 0;
  bool answer = true;
  double window_scale = 1.0;
  std::string title;

  void SetUp() override {
    Interpreter_Test::SetUp();
    // Most of the doubles below capture this fixture, so they must not outlive it; TearDown puts
    // the real services back.
    System_Value_Services& s = The_System_Value_Services();
    s.now_seconds = [] { return int64_t(1700000000); }; // 2023-11-14 22:13:20 UTC
    // Local time is UTC plus nine hours, worked out with gmtime_r so that the zone of the machine
    // has no influence. The daylight flag is 1 for local time only, which lets value 76 show which
    // branch was taken.
    s.calendar = [](int64_t seconds, bool utc, std::tm& out) {
      std::time_t t = std::time_t(seconds + (utc ? 0 : 9 * 3600));
      gmtime_r(&t, &out);
      out.tm_isdst = utc ? 0 : 1;
      return true;
    };
    s.clipboard_get = [this] { return clipboard; };
    s.clipboard_set = [this](const std::string& text) {
      clipboard = text;
      return true;
    };
    s.ask_yes_no = [this](const std::string&, const std::string&) {
      ++questions;
      return answer;
    };
    s.window_scale = [this] { return window_scale; };
    s.window_set_scale = [this](double v) { window_scale = v; };
    // Fixes the desktop size that the upper limit of the window scale is checked against.
    s.desktop_size = [](int* w, int* h) { *w = 1920, *h = 1080; };
    s.window_set_title = [this](const std::string& t) { title = t; };
    s.warp_mouse = [](int, int) {};
    s.show_pointer = [](bool) {};
    Startup_Clipboard_Text = "at start";
  }
  void TearDown() override {
    Reset_System_Value_Services();
    Interpreter_Test::TearDown();
  }
  // Goes through the store, so an index is turned into a variable number first: index 75 is
  // variable 9000075.
  static int32_t Get(int n) { return The_Variable_Store.Get_Number(9000000 + n); }
  static void Set(int n, int32_t v) { The_Variable_Store.Set_Number(9000000 + n, v); }
};

} // namespace

TEST_F(System_Values_Test, WritesAreClampedAndStored) {
  struct Case {
    int index;
    int32_t written, read;
  };
  // One write and the value it must read back as. Indexes 22 and 125 appear twice to reach both
  // ends of their ranges, 0 to 3 and 1 to 10. Index 36 is not clamped but cut to 16 bits: 70000 -
  // 65536 gives 4464.
  const Case cases[] = {
      {15, 0, 1},           {16, -3, 1},   {22, -5, 0},
      {22, 9, 3},           {23, -4, 0},   {42, 7, 3},
      {120, 5, 2},          {122, 2, 1},   {123, -1, 0},
      {125, 0, 1},          {125, 11, 10}, {127, 3, 1},
      {129, 20000, 10000},  {130, -1, 0},  {131, -200000, -99999},
      {132, 200000, 99999}, {134, 5, 1},   {135, 0, 0},
      {139, 4, 1},          {0, 77, 77},   {36, 70000, int16_t(70000)},
      {61, 3, 3},           {87, 2, 2},    {100, 55, 55},
      {75, 1, 1},
  };
  for (const Case& c : cases) {
    Set(c.index, c.written);
    EXPECT_EQ(Get(c.index), c.read) << "index " << c.index << " written " << c.written;
  }
}

TEST_F(System_Values_Test, ReservedAndOutOfRangeIndexes) {
  for (int n : {34, 38, 58, 86, 92, 93, 94, 99, 103, 106, 107, 109, 124, 126, 128, 133, 136, 140, 142, -1}) {
    Set(n, 5);
    // Read directly by index, because -1 added to the base would be variable 8999999, which lies
    // outside the system range.
    EXPECT_EQ(Get_System_Variable(n), -1) << n;
  }
  // Unlike the reserved indexes above, these two read 0 and not -1.
  EXPECT_EQ(Get(113), 0);
  EXPECT_EQ(Get(114), 0);
  EXPECT_EQ(Get_System_String(68), "");
  EXPECT_EQ(Get_System_String(0), "");
}

TEST_F(System_Values_Test, DefaultsOfThePositionsFollowTheChipSize) {
  The_Screen_Metrics.chip_size = 16;
  The_Screen_Metrics.scale = 2;
  // Writing -1 asks for the default, so the reads below give computed positions instead of the -1
  // that was written.
  for (int n : {1, 2, 3, 4}) Set(n, -1);
  EXPECT_EQ(Get(1), 8);
  EXPECT_EQ(Get(2), 152);
  EXPECT_EQ(Get(3), 160);
  EXPECT_EQ(Get(4), 85);
}

TEST_F(System_Values_Test, ChoiceMarginsNeedGameDataVersion230) {
  // The order matters: with 230 first, 27 would already be stored, and the 229 pass could not tell
  // an ignored write from an accepted one.
  for (int version : {229, 230}) {
    ASSERT_TRUE(Read_Game_Dat_Version(version));
    for (int n : {26, 27}) {
      const int32_t before = Get(n);
      Set(n, 27);
      EXPECT_EQ(Get(n), version >= 230 ? 27 : before) << version << " value " << n;
    }
  }
}

TEST_F(System_Values_Test, TheClockReadsWithItsOffsetAndZone) {
  // 1 selects UTC and 0 local time for the date and time values that follow.
  Set(75, 1);
  EXPECT_EQ(Get(77), 2023);
  EXPECT_EQ(Get(78), 11);
  EXPECT_EQ(Get(79), 14);
  EXPECT_EQ(Get(80), 22);
  EXPECT_EQ(Get(81), 13);
  EXPECT_EQ(Get(82), 20);
  EXPECT_EQ(Get(76), 0);
  // The offset is in seconds and stays set for the local reads below: 22:13 becomes 23:13 UTC, and
  // nine hours more give 08:13 on the 15th.
  Set(83, 3600);
  EXPECT_EQ(Get(80), 23);
  Set(75, 0);
  EXPECT_EQ(Get(79), 15) << "local time is nine hours ahead in the double";
  EXPECT_EQ(Get(76), 1);
  for (int k = 0; k < 3; ++k) EXPECT_LE(Get(30), 1999);
}

TEST_F(System_Values_Test, TheWindowScaleNeverReachesZero) {
  Set(137, 200);
  EXPECT_EQ(Get(137), 200);
  // Both would leave a window without a usable size, so the write is raised to the minimum
  // percentage instead of being refused.
  for (int32_t v : {0, -50}) {
    Set(137, v);
    EXPECT_GT(window_scale, 0.0) << v;
    EXPECT_EQ(Get(137), Window_Scale_Min_Percent);
  }
  Set(137, 100000);
  // 1920 / 640 allows a scale of 3.0 at most for a window 640 wide.
  EXPECT_LE(window_scale * 640, 1920.0) << "capped so that the window fits the desktop";
}

TEST_F(System_Values_Test, ClipboardReadsAskOnceAndHideTheStartText) {
  The_Config_Settings.ClipBoard_Use = 1;
  // The player agrees, but the clipboard still holds what it held at start-up, so a marker is
  // returned in place of the text.
  EXPECT_EQ(Get_System_String(57), "<<StartClipBoard>>");
  EXPECT_EQ(questions, 1);
  // Reading a different text ends the hiding for good, which is why the same start-up text is
  // handed out two lines further down.
  clipboard = "new";
  EXPECT_EQ(Get_System_String(57), "new");
  clipboard = "at start";
  EXPECT_EQ(Get_System_String(57), "at start") << "the start-up text is forgotten once passed";
  EXPECT_EQ(questions, 1);
  Set_System_String(57, "from game");
  EXPECT_EQ(clipboard, "from game");
  // A "no" refuses every read of the run.
  The_System_Value_State = System_Value_State();
  // The fresh state has forgotten the earlier consent, so the next read asks again. The count ends
  // at 2 after two reads because a refusal is remembered just as a consent is.
  answer = false;
  EXPECT_EQ(Get_System_String(57), "<<AccessDenied>>");
  EXPECT_EQ(Get_System_String(57), "<<AccessDenied>>");
  EXPECT_EQ(questions, 2);
  // With clipboard use off the game's own text comes back and nobody is asked.
  The_Config_Settings.ClipBoard_Use = 0;
  Set_System_String(57, "own");
  // The refusal from above is still in the state, yet it does not apply here: with clipboard use
  // off the text stays inside the game and the real clipboard keeps its content.
  EXPECT_EQ(Get_System_String(57), "own");
  EXPECT_EQ(clipboard, "from game");
}

TEST_F(System_Values_Test, TheClipboardConsentIsAYesNoBox) {
  The_Config_Settings.ClipBoard_Use = 1;
  Reset_System_Value_Services(); // the platform's box
  // Only the clipboard is doubled again; the question has to go through the platform's own box for
  // the recorder to see it.
  The_System_Value_Services().clipboard_get = [this] { return clipboard; };
  clipboard = "secret";
  Message_Box_Clear_Recorded();
  Message_Box_Record(true, Message_Box_Answer_No);
  EXPECT_EQ(Get_System_String(57), "<<AccessDenied>>");
  // Ending the recording keeps what was recorded, so the box can be examined afterwards.
  Message_Box_Record(false);
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  EXPECT_EQ(Message_Box_Recorded()[0].buttons, Message_Box_Yes_No);
  EXPECT_EQ(Message_Box_Recorded()[0].caption, Message_Text(u"確認"));
  // Without a new state the remembered refusal would answer the read and no second box would
  // appear.
  The_System_Value_State = System_Value_State();
  Message_Box_Record(true, Message_Box_Answer_Yes);
  EXPECT_EQ(Get_System_String(57), "secret");
  Message_Box_Record(false);
  Message_Box_Clear_Recorded();
}

TEST_F(System_Values_Test, StringsOfTitleFontsAndGraphics) {
  // The title texts are looked up by index in this list, so it needs room for them before they are
  // assigned.
  The_Game_Settings.text_settings.resize(20);
  The_Game_Settings.text_settings[Text_Title] = "Game";
  The_Game_Settings.text_settings[Text_Title_Plus] = "Plus";
  // The placeholders are replaced when the string is written: the window gets the finished title,
  // and the stored text reads back the same. <SOFT> is replaced by nothing.
  Set_System_String(60, "<TITLE> - <TITLE_PLUS><SOFT>");
  EXPECT_EQ(title, "Game - Plus");
  EXPECT_EQ(Get_System_String(60), "Game - Plus");
  EXPECT_EQ(Get_System_String(62), "<<NotFound>>");
  // The bytes 1, 2, 1 are the escaped form of a backslash, which a graphic path reads back as a
  // slash.
  Set_System_String(10, "Chara\x01\x02\x01hero.png");
  EXPECT_EQ(Get_System_String(10), "Chara/hero.png");
  Set_System_String(10, "Chara//a.png");
  EXPECT_EQ(Get_System_String(10), "Chara/a.png");
  // A run of slashes is one, escaped backslashes among them.
  Set_System_String(10, "//Chara\x01\x02\x01//\x01\x02\x01\x01\x02\x01"
                        "a.png");
  // Between "Chara" and "a.png" stand five separators, one escaped, two plain and two escaped, and
  // they come out as one. The literal is split because the "a" would otherwise be taken as a
  // further hex digit of the escape before it.
  EXPECT_EQ(Get_System_String(10), "/Chara/a.png");
  Set_System_String(60, "<SOFT><TITLE><SOFT><TITLE_PLUS>");
  EXPECT_EQ(Get_System_String(60), "GamePlus");
  Set_System_String(26, "before");
  EXPECT_EQ(Get_System_String(26), "before");
  Set_System_String(1, "key names are read only");
  EXPECT_NE(Get_System_String(1), "key names are read only");
}

TEST_F(System_Values_Test, ASaveSlotsStoreServesItsOwnScreenStateAndTouchesNothingElse) {
  ASSERT_TRUE(Read_Game_Dat_Version(230));
  The_Game_Settings.text_settings.resize(20);
  The_Game_Settings.text_settings[Text_Title] = "Game";
  The_Config_Settings.ClipBoard_Use = 1;
  The_Screen_Metrics.chip_size = 16;
  // The live values differ from the slot's on purpose, so a read from the wrong screen state would
  // show.
  The_Screen_State.play_seconds = 5;
  The_Screen_State.face_number = 2;
  The_Screen_State.system_texts[0] = "live";
  Game_State_Record slot;
  // Ties the slot's store to its own screen state; a store without this link reads 0 and empty
  // strings, as the end of the test shows.
  slot.Link();
  slot.screen_state.play_seconds = 99;
  slot.screen_state.face_number = 8;
  slot.screen_state.system_texts[0] = "saved";
  slot.screen_state.window_title = "saved title";
  Variable_Store& store = slot.variable_store;
  EXPECT_EQ(store.Get_Number(9000029), 99);
  EXPECT_EQ(store.Get_Number(9000000), 8);
  EXPECT_EQ(store.Get_String(9900026), "saved");
  EXPECT_EQ(store.Get_String(9900060), "saved title");

  // The live fields the table below writes into the slot.
  auto live_fields = [] {
    // Flattened to strings so that one comparison covers fields of different types.
    const Screen_State& s = The_Screen_State;
    std::vector<std::string> fields = {s.system_texts[0], s.system_texts[1], s.map_image_names[0],
                                       s.window_title};
    fields.insert(fields.end(), s.font_names.begin(), s.font_names.end());
    for (int64_t v : {int64_t(s.face_number), int64_t(s.message_position[0]), int64_t(s.choice_draw_value),
                      int64_t(s.choice_spacing[0]), int64_t(s.play_seconds), int64_t(s.frame_skip),
                      int64_t(s.cursor_visible), int64_t(s.bgm_values[0]), int64_t(s.bgm_values[1]),
                      int64_t(s.volume_percent[0]), int64_t(s.volume_percent[1]), int64_t(s.string_option),
                      int64_t(s.language)})
      fields.push_back(std::to_string(v));
    return fields;
  };
  // These are copies, not references, taken after the live values are set up and before the slot
  // is written; a reference would change along with the original and hide a stray write.
  const auto screen = live_fields();
  const Runtime_State runtime = The_Runtime_State;
  const Current_Map map = The_Current_Map;
  const Sound_Manager sound = The_Sound_Manager;
  const Font_Tables fonts = The_Font_Tables;
  const Config_Settings config = The_Config_Settings;
  const System_Value_State values = The_System_Value_State;
  const Game_Random_State random = The_Game_Random;
  const std::string graphic = The_Game_Player.graphic_file;
  const int language = Message_Language;
  int outside = 0;
  System_Value_Services& services = The_System_Value_Services();
  // From here on every one of these calls counts as an effect outside the slot, and the total must
  // stay 0.
  services.warp_mouse = [&](int, int) { ++outside; };
  services.show_pointer = [&](bool) { ++outside; };
  services.window_set_scale = [&](double) { ++outside; };
  services.set_screen_mode = [&](int) { ++outside; };
  services.clipboard_set = [&](const std::string&) { return ++outside, true; };
  services.window_set_title = [&](const std::string&) { ++outside; };

  // Written into the slot and read back from it: its own fields, stored as
  // for the live store; values outside the screen state are not written.
  struct Number_Case {
    // A read of -1 means the value is not compared; the write is still made, so that a side effect
    // would show in the checks after the tables. Index 141 is written with the other language but
    // reads the live one, while the slot's field takes the written value.
    int index;
    int32_t written, read;
  };
  const Number_Case numbers[] = {
      {0, 7, 7},
      {1, -1, 8},
      {22, 9, 3},
      {26, 4, 4},
      {29, 1234, 1234},
      {33, 2, 2},
      {74, 5, 1},
      {95, 40, 40},
      {96, 120, 120},
      {100, 50, 50},
      {101, 60, 60},
      {125, 3, 3},
      {141, 1 - language, language},
      {71, 30, The_Input_State.mouse_x},
      {104, 64, The_Current_Map.display_x / 4},
      {83, 100, 0},
      {139, 1, 0},
      {138, 2, -1},
      {137, 300, -1},
      {110, 12345, -1},
      {120, 2, -1},
  };
  for (const Number_Case& c : numbers) {
    store.Set_Number(9000000 + c.index, c.written);
    if (c.read != -1) {
      EXPECT_EQ(store.Get_Number(9000000 + c.index), c.read) << "index " << c.index;
    }
  }
  EXPECT_EQ(slot.screen_state.language, 1 - language);
  struct String_Case {
    int index;
    std::string written, read;
  };
  const String_Case strings[] = {
      {26, "before", "before"},    {27, "after", "after"},         {30, "panorama.png", "panorama.png"},
      {60, "<TITLE> x", "Game x"}, {62, "Slot Font", "Slot Font"}, {10, "CharaChip/x.png", graphic},
      {57, "copied", ""},          {20, "proxy", config.Proxy},
  };
  // Index 57 reads empty without a question although clipboard use is on, and indexes 10 and 20
  // give the live graphic and proxy setting instead of the written text.
  for (const String_Case& c : strings) {
    store.Set_String(9900000 + c.index, 0, c.written);
    EXPECT_EQ(store.Get_String(9900000 + c.index), c.read) << "string " << c.index;
  }

  EXPECT_EQ(live_fields(), screen);
  EXPECT_TRUE(The_Runtime_State == runtime);
  EXPECT_TRUE(The_Current_Map == map);
  EXPECT_TRUE(The_Sound_Manager == sound);
  EXPECT_TRUE(The_Font_Tables == fonts);
  EXPECT_TRUE(The_Config_Settings == config);
  EXPECT_TRUE(The_System_Value_State == values);
  EXPECT_TRUE(The_Game_Random == random);
  EXPECT_EQ(The_Game_Player.graphic_file, graphic);
  EXPECT_EQ(Message_Language, language);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(questions, 0) << "a slot's clipboard read asks nobody";

  // A store without a link reads 0 and "" and keeps nothing.
  Variable_Store unlinked;
  unlinked.Set_Number(9000000, 3);
  EXPECT_EQ(unlinked.Get_Number(9000000), 0);
  EXPECT_EQ(unlinked.Get_Number(9000029), 0);
  EXPECT_EQ(unlinked.Get_String(9900026), "");
  // The unlinked write of 3 to the face number did not fall through to the live screen state,
  // which still holds the 2 set at the start.
  EXPECT_EQ(The_Screen_State.face_number, 2);
}
