// Saving and loading in a running game: music and background sound played
// by file name come back after a load, a map that has fewer events now than
// when the game was saved is reported and loaded all the same, and string
// pictures drawn with a face a script chose stand as they stood.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../platform/sound_fixtures.h"
#include "catalog/message_catalog.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/save_manager.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/font.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "support/demo_png.h"
#include "support/event_writer.h"
#include "support/file_faults.h"
#include "support/game_fixture.h"
#include "text/font_tables.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Done = 2000000; // the start event has begun its one run

// How often `part` stands in `text`.
int Count_Of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::vector<std::string> Reports;
void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Reports.push_back(line1 + "\n" + line2 + "\n" + line3);
}

// Sound command 140: play (or stop) by file name, kind 0 music or 1 background sound.
Event_Command Play_By_Name(int kind, const std::string& name) {
  return Make_Event_Command(140, {(kind << 4) | (2 << 24), 0, 0, 0, 0, 0, 0}, {name});
}
// Sound command 140: stop the kind (row 65535).
Event_Command Stop(int kind) { return Make_Event_Command(140, {(kind << 4) | (65535 << 8), 0, 0, 0}); }

// Event 1 of the start map starts by itself once (while Done is 0) and runs `commands`.
Map_Event_Data Start_Event(std::vector<Event_Command> commands) {
  return Start_Once_Event(Done, std::move(commands));
}

struct Saved_Game_Test : Game_Folder_Test {
  const std::string map_file = "Data/MapData/Start.mps";
  const std::string save_file = "Save/SaveData01.sav";

  void Write_Game(const Map_Data& map, const Game_Dat_Fixture& game = Default_Game_Dat(),
                  const Database& system = Maps_System_Database({"MapData/Start.mps"}, 0, 2, 3)) {
    Write_Minimal_Game(game);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Write_Database_Pair(folder, "BasicData/SysDataBase", system));
    // A saved game holds the changeable database: one type of one row.
    Database changeable;
    Add_Db_Type(changeable, "party", {{"level", 1, 1}}, {"hero"}, {{1}}, {{}});
    ASSERT_TRUE(Write_Database_Pair(folder, "BasicData/CDataBase", changeable));
    ASSERT_TRUE(Write_Map_File(folder + map_file, map));
  }

  // Plays until `frame` (given the pass, from 1) returns false, at most 600
  // passes; the reports are recorded. The player ends with `code`.
  static std::function<bool(int)> frame;
  static int passes;
  void Play(std::function<bool(int)> each_frame, std::vector<std::string> args = {}, int code = 0) {
    Reports.clear();
    frame = std::move(each_frame);
    passes = 0;
    Set_Error_Report_Listener(Record_Report);
    Frame_Loop_Test_Hook = [] {
      if (!frame) return;
      if (!frame(++passes) || passes >= 600) {
        frame = nullptr;
        Window_Test_Request_Close();
      }
    };
    EXPECT_EQ(Run_Game(std::move(args)), code);
    Set_Error_Report_Listener(nullptr);
    frame = nullptr;
  }
};
std::function<bool(int)> Saved_Game_Test::frame;
int Saved_Game_Test::passes = 0;

} // namespace

// The reload after the load registers each sound played by file name again
// in a spare row of its kind and plays it.
TEST_F(Saved_Game_Test, MusicAndBackgroundSoundPlayedByFileNameComeBackAfterALoad) {
  Write_Game(
      Map_Of({Start_Event({Play_By_Name(0, "Town.wav"), Play_By_Name(1, "Rain.wav"),
                           Make_Event_Command(180, {5}), Make_Event_Command(220, {0, 1}), Stop(0), Stop(1),
                           Make_Event_Command(180, {10}), Make_Event_Command(220, {1, 1})})}));
  if (HasFatalFailure()) return;
  for (const char* name : {"Town.wav", "Rain.wav"})
    ASSERT_TRUE(Write_Fixture_File(
        folder + "Data/" + name, sound_fixture::Wav(sound_fixture::Sine(44100, 44100, 440, 0.2), 44100, 1)));
  bool saved_playing = false, stopped = false;
  int loaded_at = 0;
  Play([&](int pass) {
    const Screen_State& ss = The_Screen_State;
    const Sound_Manager& sound = The_Sound_Manager;
    const bool file = std::filesystem::exists(folder + save_file);
    if (!file) saved_playing = ss.bgm_name == "Town.wav" && ss.bgs_name == "Rain.wav";
    if (file && !stopped) stopped = sound.bgm_handle == 0 && sound.bgs_handle == 0;
    if (stopped && loaded_at == 0 && ss.last_save_slot == 1 && sound.bgm_handle != 0) loaded_at = pass;
    return loaded_at == 0 || pass < loaded_at + 5;
  });
  EXPECT_TRUE(saved_playing) << "both played before the save";
  EXPECT_TRUE(stopped) << "both were stopped after the save";
  ASSERT_NE(loaded_at, 0) << "the music came back";
  const Screen_State& ss = The_Screen_State;
  const Sound_Manager& sound = The_Sound_Manager;
  const Runtime_State& rs = The_Runtime_State;
  EXPECT_EQ(ss.bgm_name, "Town.wav");
  EXPECT_EQ(ss.bgs_name, "Rain.wav");
  EXPECT_NE(sound.bgm_handle, 0);
  EXPECT_NE(sound.bgs_handle, 0);
  EXPECT_GE(ss.bgm_number, rs.spare_sound_row[0]);
  EXPECT_GE(ss.bgs_number, rs.spare_sound_row[1]);
  EXPECT_EQ(The_System_Database.Read_String(1, ss.bgm_number, 0), "Town.wav");
  EXPECT_EQ(The_System_Database.Read_String(2, ss.bgs_number, 0), "Rain.wav");
  EXPECT_EQ(sound.Row_Handle(0, ss.bgm_number), sound.bgm_handle);
  EXPECT_EQ(sound.Row_Handle(1, ss.bgs_number), sound.bgs_handle);
  for (const std::string& report : Reports) ADD_FAILURE() << report;
}

// The map was edited after the game was saved: it has two events now, the
// save four. The load warns, reads all four records and the game goes on.
TEST_F(Saved_Game_Test, ALoadIntoAMapWithFewerEventsThanTheSaveWarnsAndReadsThemAll) {
  Write_Game(Map_Of({Start_Event({Make_Event_Command(130, {3, 7, 6, -1}),
                                  Make_Event_Command(130, {4, 9, 8, -1}), Make_Event_Command(220, {0, 1}),
                                  Make_Event_Command(180, {10}), Make_Event_Command(220, {1, 1})}),
                     Event_At(2, 2, 5), Event_At(3, 3, 5), Event_At(4, 4, 5)}));
  if (HasFatalFailure()) return;
  const Map_Data edited = Map_Of({Event_At(1, 1, 1), Event_At(2, 2, 5)});
  bool edited_written = false;
  int loaded_at = 0;
  std::vector<std::pair<int, int>> positions;
  Play([&](int pass) {
    if (!edited_written && std::filesystem::exists(folder + save_file)) {
      edited_written = Write_Map_File(folder + map_file, edited);
      return true;
    }
    if (edited_written && loaded_at == 0 && !Reports.empty()) {
      loaded_at = pass;
      for (const Game_Event& e : The_Current_Map.events) positions.push_back({e.x, e.y});
    }
    return loaded_at == 0 || pass < loaded_at + 30;
  });
  ASSERT_TRUE(edited_written);
  ASSERT_NE(loaded_at, 0) << "the load was reported";
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(
      Reports[0].substr(0, Reports[0].find('\n')),
      Message_Text(
          u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少な"
          u"くなっています！"));
  // Half tiles: the two moved events where the save had them.
  EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{{2, 2}, {4, 10}, {14, 12}, {18, 16}}));
  EXPECT_EQ(The_Current_Map.map_id, 0);
}

// The player's graphic and a character of the start map name images that are
// not there. Each is reported once at the start (one report is one band and
// one entry in the error log), and once again after a load, which releases
// the graphics.
TEST_F(Saved_Game_Test, AMissingImageIsReportedOnceAtTheStartAndOnceAfterALoad) {
  Game_Dat_Fixture game = Default_Game_Dat();
  game.texts[Text_Player_Graphic] = "CharaChip/hero.png";
  Map_Event_Data villager = Event_At(2, 3, 3);
  villager.pages[0].graphic.file = "CharaChip/villager.png";
  Write_Game(Map_Of({Start_Event({Make_Event_Command(180, {5}), Make_Event_Command(220, {0, 1}),
                                  Make_Event_Command(180, {10}), Make_Event_Command(220, {1, 1})}),
                     villager}),
             game);
  if (HasFatalFailure()) return;
  auto reports_of = [&](const std::string& name) {
    int n = 0;
    for (const std::string& report : Reports) n += Count_Of(report, name);
    return n;
  };
  // The start event saves after 5 frames and loads 10 frames later, once (the
  // save holds its mark that it has begun).
  std::vector<int> at_start;
  Play([&](int pass) {
    if (pass == 3) at_start = {reports_of("hero.png"), reports_of("villager.png")};
    return pass < 60;
  });
  EXPECT_TRUE(std::filesystem::exists(folder + save_file));
  EXPECT_EQ(The_Screen_State.last_save_slot, 1) << "the save was loaded";
  EXPECT_EQ(at_start, (std::vector<int>{1, 1})) << "hero.png, villager.png at the start";
  EXPECT_EQ((std::vector<int>{reports_of("hero.png"), reports_of("villager.png")}), (std::vector<int>{2, 2}))
      << "hero.png, villager.png after the load";
}

// The game reads CommonEvent.dat again after a load, at the test-play reload
// and at a return to the title. A file damaged since the start is shown in a
// box each time. The game goes on after the first two, and the error log
// keeps no trace of them; after the return to the title the player ends, and
// the report is appended to the log, once.
TEST_F(Saved_Game_Test, ADamagedCommonEventFileGoesToTheErrorLogOnlyWhenThePlayerEndsAfterIt) {
  struct Case {
    const char* name;
    bool load;       // the start event saves, waits and loads
    const char* arg; // on the command line
    int key;         // pressed once the file is damaged; 0 none
    int code;        // the player's exit code
    int logged;      // reports naming CommonEvent.dat in the error log
  };
  const Case cases[] = {
      {"a loaded save", true, nullptr, 0, 0, 0},
      {"the test-play reload (F11)", false, "Test_Of_Main", Key_F11, 0, 0},
      {"a return to the title (F12)", false, nullptr, Key_F12, 1, 1},
  };
  static std::string common_events;
  common_events = folder + "Data/BasicData/CommonEvent.dat";
  Input_Script_Enable(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start_Next_Case();
    std::filesystem::remove_all(folder + "Save");
    std::filesystem::remove(folder + "Game_ErrorLog.txt");
    Game_Dat_Fixture game = Default_Game_Dat();
    game.bytes[Byte_Key_F12] = 1;
    if (c.load)
      Write_Game(Map_Of({Start_Event({Make_Event_Command(220, {0, 1}), Make_Event_Command(180, {10}),
                                      Make_Event_Command(220, {1, 1})})}),
                 game);
    else
      Write_Game(Map_Of({}), game);
    if (HasFatalFailure()) break;
    int damaged_at = 0;
    Play(
        [&](int pass) {
          Window_Test_Set_Active(true); // the keys are read while the window is active
          const bool saved = std::filesystem::exists(folder + save_file);
          if (damaged_at == 0 && (c.load ? saved : pass == 5)) {
            Common_Event_Write_Options damaged;
            damaged.format = 0x91;
            EXPECT_TRUE(Write_Common_Event_Dat(common_events, Common_Event_List(), damaged));
            damaged_at = pass;
          }
          if (c.key) Input_Script_Set_Key(c.key, damaged_at != 0 && pass == damaged_at + 1);
          return damaged_at == 0 || pass < damaged_at + 30;
        },
        c.arg ? std::vector<std::string>{c.arg} : std::vector<std::string>{}, c.code);
    Frame_Loop_Test_Hook = nullptr;
    if (Library_Is_Initialised()) Library_End();
    EXPECT_NE(damaged_at, 0);
    EXPECT_TRUE(Box_Shown_With("CommonEvent.dat"));
    if (c.load) EXPECT_EQ(The_Screen_State.last_save_slot, 1) << "the save was loaded";
    EXPECT_EQ(Count_Of(Read_File("Game_ErrorLog.txt"), "CommonEvent.dat"), c.logged)
        << Read_File("Game_ErrorLog.txt");
  }
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
}

// A value written into a save while the disk is full waits for its retry.
// The reset key is pressed before the next step's flush; by the reset the
// disk has room again, and the reset writes the value before it empties the
// save cache.
TEST_F(Saved_Game_Test, AValueWaitingForItsWriteIsWrittenAtTheResetKey) {
  constexpr int32_t Value = 2000005;
  Game_Dat_Fixture game = Default_Game_Dat();
  game.bytes[size_t(Byte_Key_F12)] = 1;
  // After the reset the event begins again: it saves after its first wait.
  Write_Game(Map_Of({Start_Event({Make_Event_Command(180, {5}), Make_Event_Command(121, {Value, 11, 0, 0}),
                                  Make_Event_Command(220, {0, 1}), Make_Event_Command(180, {10}),
                                  Make_Event_Command(222, {44, 1, Value}), Make_Event_Command(180, {600})})}),
             game);
  if (HasFatalFailure()) return;
  std::optional<File_Size_Limit> full_disk;
  bool pressed = false, reset = false;
  int32_t after_reset = -1;
  Input_Script_Enable(true);
  Play([&](int) {
    if (!std::filesystem::exists(folder + save_file)) return true;
    if (!pressed && !full_disk) {
      full_disk.emplace(16); // the value's write fails
      return true;
    }
    if (!pressed) {
      if (!The_Save_Manager.flush_failed.empty()) Input_Script_Set_Key(Key_F12, true), pressed = true;
      return true;
    }
    if (!reset) {
      if (The_Runtime_State.scene_index != 0) return true;
      // The step after the key has ended; the reset comes next.
      full_disk.reset();
      Input_Script_Set_Key(Key_F12, false);
      reset = true;
      return true;
    }
    after_reset = Read_Save_Number(1, Value, "Save/SaveData");
    return false;
  });
  full_disk.reset();
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
  ASSERT_TRUE(reset) << "the reset key was taken";
  EXPECT_EQ(after_reset, 44) << "the save's value after the reset";
}

namespace {

// String pictures of the load test: their anchor and text.
struct String_Picture_Case {
  int anchor; // 0 top-left, 1 centre, 2 bottom-left, 3 top-right, 4 bottom-right, 5 top-centre,
              // 6 bottom-centre
  const char* text;
};
const String_Picture_Case String_Pictures[] = {
    {0, "Top left\nline two"},       {1, "Centre\nline two"},       {2, "Bottom left\nline two"},
    {3, "Top right\nline two"},      {4, "Bottom right\nline two"}, {5, "Top centre\nline two"},
    {6, "Bottom centre\nline two"},  {0, "<C>Mid\nlonger line"},    {0, "<R>Right\nlonger line"},
    {1, "<C>Mid\nabout its centre"},
};
constexpr int String_Picture_Count = int(std::size(String_Pictures));
constexpr int32_t Saved_Mark = 2000001; // 1 from the save on; 0 again in the loaded game

// Command 150: string picture `id` at (x, y) with the anchor, at once.
Event_Command Show_String_Picture(int32_t id, int anchor, int32_t x, int32_t y, const std::string& text) {
  return Make_Event_Command(
      150, {(2 << 4) | (anchor << 12), id, 0, 1, 1, 1, 255, x, y, 100, 0, 0, 0x646464, 0}, {text});
}

// The game's system database with a colour table (type 12) whose colour 0,
// the colour text starts in, is white.
Database White_Text_System_Database() {
  Database system = Maps_System_Database({"MapData/Start.mps"}, 0, 2, 3);
  Database colours;
  Add_Db_Type(colours, "colours", {{"red", 1, 0}, {"green", 1, 0}, {"blue", 1, 0}}, {"white"},
              {{255, 255, 255}}, {{}});
  system.types[12] = colours.types[0];
  system.definitions[12] = colours.definitions[0];
  return system;
}

// Where each string picture stands and what it measures, and the frame drawn.
struct String_Pictures_Seen {
  std::vector<std::vector<double>> pictures; // width, height, drawn left, right, top, bottom
  std::vector<uint32_t> frame;               // the frame the last flip presented
  bool taken = false;

  static String_Pictures_Seen Now() {
    String_Pictures_Seen s;
    for (int id = 1; id <= String_Picture_Count; id++) {
      const Picture* p = The_Picture_List.Find(id);
      if (!p) return s;
      s.pictures.push_back({double(p->width), double(p->height), p->drawn_left, p->drawn_right, p->drawn_top,
                            p->drawn_bottom});
    }
    s.frame = Screen_Get_Presented_Frame().pixels;
    s.taken = !s.frame.empty();
    return s;
  }
};

void Expect_Same_Pictures(const String_Pictures_Seen& before, const String_Pictures_Seen& after,
                          const char* load) {
  ASSERT_TRUE(before.taken);
  ASSERT_TRUE(after.taken) << load;
  for (int i = 0; i < String_Picture_Count; i++)
    EXPECT_EQ(after.pictures[size_t(i)], before.pictures[size_t(i)])
        << load << ": " << String_Pictures[i].text << ", anchor " << String_Pictures[i].anchor
        << " (width, height, left, right, top, bottom)";
  EXPECT_TRUE(after.frame == before.frame) << load << ": the frame differs";
}

} // namespace

// A script chooses another face for font slot 0 than Game.dat names and
// shows string pictures with every anchor and with centred and right-aligned
// lines. After a load, in the same run and at a fresh start, each picture is
// laid out with the face it is drawn with: it stands where it stood, its
// mouse-over rectangle covers what it covered, and the frame is the same.
TEST_F(Saved_Game_Test, StringPicturesStandAndMeasureAfterALoadAsBeforeTheSave) {
  Game_Dat_Fixture game = Default_Game_Dat();
  game.texts[Text_Font_0] = "DejaVu Sans Mono";
  const std::string script_face = "DejaVu Serif";
  std::vector<Event_Command> script = {Make_Event_Command(122, {9900062, 0, 0}, {script_face})};
  // Two columns of five, each picture clear of the others.
  for (int i = 0; i < String_Picture_Count; i++)
    script.push_back(Show_String_Picture(i + 1, String_Pictures[i].anchor, i < 5 ? 180 : 420,
                                         60 + 95 * (i % 5), String_Pictures[i].text));
  for (const Event_Command& c : {Make_Event_Command(180, {5}), Make_Event_Command(220, {0, 1}),
                                 Make_Event_Command(121, {Saved_Mark, 1, 0, 0}), Make_Event_Command(180, {5}),
                                 Make_Event_Command(220, {1, 1})})
    script.push_back(c);
  Write_Game(Map_Of({Start_Event(script)}), game, White_Text_System_Database());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Font_Check_Name(script_face, 7) && Font_Check_Name("DejaVu Sans Mono", 7))
      << "the test's faces are installed";
  Screen_Keep_Presented_Frame(true);
  struct Frames_Kept {
    ~Frames_Kept() { Screen_Keep_Presented_Frame(false); }
  } kept;

  // The same run: shown, saved, loaded.
  String_Pictures_Seen before, after;
  bool marked = false;
  int loaded_at = 0;
  Play([&](int pass) {
    const bool saved = std::filesystem::exists(folder + save_file);
    const int32_t mark = The_Variable_Store.Get_Number(Saved_Mark);
    if (!saved && The_Picture_List.Find(String_Picture_Count)) before = String_Pictures_Seen::Now();
    marked = marked || mark == 1;
    if (marked && mark == 0 && loaded_at == 0) loaded_at = pass;
    if (loaded_at != 0 && pass == loaded_at + 10) after = String_Pictures_Seen::Now();
    return loaded_at == 0 || pass < loaded_at + 10;
  });
  ASSERT_NE(loaded_at, 0) << "the save was loaded";
  EXPECT_EQ(The_Font_Tables.slot_font_names[0], script_face);
  Expect_Same_Pictures(before, after, "a load in the same run");

  // A fresh start whose script only loads the save; the start's fade is over
  // a second later.
  Write_Game(Map_Of({Start_Event({Make_Event_Command(220, {1, 1})})}), game, White_Text_System_Database());
  if (HasFatalFailure()) return;
  String_Pictures_Seen started;
  int shown_at = 0;
  Play([&](int pass) {
    if (shown_at == 0 && The_Picture_List.Find(String_Picture_Count)) shown_at = pass;
    if (shown_at != 0 && pass == shown_at + 60) started = String_Pictures_Seen::Now();
    return shown_at == 0 || pass < shown_at + 60;
  });
  ASSERT_NE(shown_at, 0) << "the save was loaded at the start";
  Expect_Same_Pictures(before, started, "a load at a fresh start");
  for (const std::string& report : Reports) ADD_FAILURE() << report;
}

namespace {

// The pixels of a frame that mix red and blue: where an image of a red and a
// blue half is drawn smoothed, and none where it is drawn sharp. And whether
// both halves are drawn at all.
struct Sharpness_Seen {
  int mixed = 0, red = 0, blue = 0;
  bool taken = false;

  static Sharpness_Seen Now() {
    Sharpness_Seen s;
    for (uint32_t pixel : Screen_Get_Presented_Frame().pixels) {
      const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
      s.taken = true;
      if (g > 0x30) continue; // the green image before it
      s.mixed += r > 0x30 && b > 0x30;
      s.red += r > 0xE0 && b == 0;
      s.blue += b > 0xE0 && r == 0;
    }
    return s;
  }
};

} // namespace

// A sharp string picture (set up while pictures draw with nearest sampling,
// in a game that draws smoothed) draws the images of its text sharp: the
// first image asks for sharpness itself, and the drawing stays sharp after it
// for the next, which does not. After a load, in the same run and at a fresh
// start, the picture draws as it drew: the second image stays sharp.
TEST_F(Saved_Game_Test, ASharpStringPictureDrawsItsImagesSharpAfterALoad) {
  Game_Dat_Fixture game = Default_Game_Dat();
  game.bytes[Byte_Draw_Filter] = 1; // smoothed
  const std::vector<Event_Command> script = {
      Make_Event_Command(121, {9000123, 1, 0, 0}), // pictures set up from now on draw sharp
      Make_Event_Command(150, {2 << 4, 1, 0, 1, 1, 1, 255, 20, 20, 800, 0, 0, 0x646464, 0},
                         {"\\imgS[Picture/green.png]\\img[Picture/halves.png]"}),
      Make_Event_Command(180, {5}),
      Make_Event_Command(220, {0, 1}),
      Make_Event_Command(121, {Saved_Mark, 1, 0, 0}),
      Make_Event_Command(180, {5}),
      Make_Event_Command(220, {1, 1})};
  Write_Game(Map_Of({Start_Event(script)}), game);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Demo_Canvas(1, 1, 0xFF00FF00).Save_Png(folder + "Data/Picture/green.png"));
  Demo_Canvas halves(2, 1, 0xFFFF0000);
  halves.Set(1, 0, 0xFF0000FF);
  ASSERT_TRUE(halves.Save_Png(folder + "Data/Picture/halves.png"));
  Screen_Keep_Presented_Frame(true);
  struct Frames_Kept {
    ~Frames_Kept() { Screen_Keep_Presented_Frame(false); }
  } kept;
  auto expect_sharp = [](const Sharpness_Seen& seen, const char* when) {
    ASSERT_TRUE(seen.taken) << when;
    EXPECT_GT(seen.red, 0) << when << ": the image is drawn";
    EXPECT_GT(seen.blue, 0) << when;
    EXPECT_EQ(seen.mixed, 0) << when << ": the image is drawn smoothed";
  };

  // The same run: shown, saved, loaded.
  Sharpness_Seen before, after;
  bool marked = false;
  int loaded_at = 0;
  Play([&](int pass) {
    const bool saved = std::filesystem::exists(folder + save_file);
    const int32_t mark = The_Variable_Store.Get_Number(Saved_Mark);
    if (!saved && The_Picture_List.Find(1)) before = Sharpness_Seen::Now();
    marked = marked || mark == 1;
    if (marked && mark == 0 && loaded_at == 0) loaded_at = pass;
    if (loaded_at != 0 && pass == loaded_at + 10) after = Sharpness_Seen::Now();
    return loaded_at == 0 || pass < loaded_at + 10;
  });
  ASSERT_NE(loaded_at, 0) << "the save was loaded";
  expect_sharp(before, "before the save");
  expect_sharp(after, "after a load in the same run");

  // A fresh start whose script only loads the save; the start's fade is over
  // a second later.
  Write_Game(Map_Of({Start_Event({Make_Event_Command(220, {1, 1})})}), game);
  if (HasFatalFailure()) return;
  Sharpness_Seen started;
  int shown_at = 0;
  Play([&](int pass) {
    if (shown_at == 0 && The_Picture_List.Find(1)) shown_at = pass;
    if (shown_at != 0 && pass == shown_at + 60) started = Sharpness_Seen::Now();
    return shown_at == 0 || pass < shown_at + 60;
  });
  ASSERT_NE(shown_at, 0) << "the save was loaded at the start";
  expect_sharp(started, "after a load at a fresh start");
  for (const std::string& report : Reports) ADD_FAILURE() << report;
}
