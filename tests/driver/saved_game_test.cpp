// Saving and loading in a running game: music and background sound played
// by file name come back after a load, a map that has fewer events now than
// when the game was saved is reported and loaded all the same, string
// pictures drawn with a face a script chose stand as they stood, and the
// common events a game inserted from ".common" files stay through a load
// and go with every other reading of CommonEvent.dat.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../platform/sound_fixtures.h"
#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "interpreter/compiled_state.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/font.h"
#include "platform/input.h"
#include "platform/process.h"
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

Event_Command Set_To(int32_t variable, int32_t value) {
  return Make_Event_Command(121, {variable, value, 0, 0});
}
Event_Command Add_To(int32_t variable, int32_t value) {
  return Make_Event_Command(121, {variable, value, 0, 1 << 8});
}
Event_Command Wait(int frames) { return Make_Event_Command(180, {frames}); }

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

// The game reads CommonEvent.dat again after a load in test play, at the
// test-play reload and at a return to the title. A file damaged since the
// start is shown in a box each time. The game goes on after the first two,
// and the error log keeps no trace of them; after the return to the title
// the player ends, and the report is appended to the log, once. A load
// outside test play keeps the common events and does not read the file.
TEST_F(Saved_Game_Test, ADamagedCommonEventFileGoesToTheErrorLogOnlyWhenThePlayerEndsAfterIt) {
  struct Case {
    const char* name;
    bool load;       // the start event saves, waits and loads
    const char* arg; // on the command line
    int key;         // pressed once the file is damaged; 0 none
    int code;        // the player's exit code
    int logged;      // reports naming CommonEvent.dat in the error log
    bool shown;      // the damaged file is shown in a box
  };
  const Case cases[] = {
      {"a save loaded in test play", true, "Test_Of_Main", 0, 0, 0, true},
      {"a save loaded outside test play", true, nullptr, 0, 0, 0, false},
      {"the test-play reload (F11)", false, "Test_Of_Main", Key_F11, 0, 0, true},
      {"a return to the title (F12)", false, nullptr, Key_F12, 1, 1, true},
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
    EXPECT_EQ(Box_Shown_With("CommonEvent.dat"), c.shown);
    if (c.load) EXPECT_EQ(The_Screen_State.last_save_slot, 1) << "the save was loaded";
    EXPECT_EQ(Count_Of(Read_File("Game_ErrorLog.txt"), "CommonEvent.dat"), c.logged)
        << Read_File("Game_ErrorLog.txt");
  }
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
}

// A value written into save 1 while the disk is full waits for its retry
// (the failure is reported once), and then the game resets, one row for
// each way: the reset key, a return to the title by a command, a load (of
// another save or of save 1 itself, in test play too), a replay load (which
// returns to the title, twice as the replay ends) and the test-play reload
// key, which keeps the save cache. The disk has room again by the reset, or
// stays full through it and the next steps; the value is in save 1's file
// once the disk has room, and reads back in the game, reported once.
TEST_F(Saved_Game_Test, AValueWaitingForItsWriteOutlivesEveryReset) {
  constexpr int32_t Value = 2000005;
  constexpr int32_t Slot_1_Exists = 2000006; // read from save 1 at each start
  constexpr int32_t Stage = 2000007;         // 3 in both saves, 1 once the value may be written
  constexpr int32_t Written = 44;
  struct Row {
    const char* name;
    std::vector<Event_Command> reset; // the script's, after the value's write; empty: `key`
    int key = 0;
    bool test_play = false;
    bool full_through = true; // the disk stays full through the reset
  };
  const Row rows[] = {
      {.name = "the reset key, the disk with room again", .key = Key_F12, .full_through = false},
      {.name = "the reset key while the write still fails", .key = Key_F12},
      {.name = "the reset key in test play while the write still fails", .key = Key_F12, .test_play = true},
      {.name = "a return to the title, the disk with room again",
       .reset = {Make_Event_Command(174)},
       .full_through = false},
      {.name = "a return to the title while the write still fails", .reset = {Make_Event_Command(174)}},
      {.name = "a load of another save while the write still fails",
       .reset = {Make_Event_Command(220, {1, 2})}},
      {.name = "a load of the save itself while the write still fails",
       .reset = {Make_Event_Command(220, {1, 1})}},
      {.name = "a load in test play while the write still fails",
       .reset = {Make_Event_Command(220, {1, 2})},
       .test_play = true},
      {.name = "a replay load of another save while the write still fails",
       .reset = {Make_Event_Command(220, {2, 2})}},
      {.name = "a replay load of the save itself while the write still fails",
       .reset = {Make_Event_Command(220, {2, 1})}},
      {.name = "the test-play reload key while the write still fails", .key = Key_F11, .test_play = true},
  };
  Input_Script_Enable(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start_Next_Case();
    std::filesystem::remove_all(folder + "Save");
    // At every start the event reads whether save 1 is there; on the first
    // it makes saves 1 and 2, then writes the value into save 1 and resets.
    std::vector<Event_Command> script = {Make_Event_Command(221, {Slot_1_Exists, 1, 9000024}),
                                         Make_Event_Command(111, {1, Slot_1_Exists, 0, 2 | 16}),
                                         Make_Event_Command(401, {1})};
    std::vector<Event_Command> first = {Set_To(Stage, 3),
                                        Set_To(Value, 11),
                                        Make_Event_Command(220, {0, 1}),
                                        Make_Event_Command(220, {0, 2}),
                                        Set_To(Stage, 1),
                                        Wait(10),
                                        Make_Event_Command(222, {Written, 1, Value}),
                                        Wait(20)};
    first.insert(first.end(), row.reset.begin(), row.reset.end());
    first.push_back(Wait(600));
    for (Event_Command& c : first) c.indent = 1, script.push_back(c);
    script.push_back(Make_Event_Command(499));
    Game_Dat_Fixture game = Default_Game_Dat();
    game.bytes[size_t(Byte_Key_F12)] = 1;
    Write_Game(Map_Of({Start_Event(script)}), game);
    if (HasFatalFailure()) return;
    std::optional<File_Size_Limit> full_disk;
    int failed_at = 0, reset_at = 0, released_at = 0;
    int32_t held_while_full = -1, read_back = -1, in_file = -1;
    const std::vector<std::string> args =
        row.test_play ? std::vector<std::string>{"Test_Of_Main"} : std::vector<std::string>{};
    Play(
        [&](int pass) {
          Window_Test_Set_Active(true); // the keys are read while the window is active
          const int32_t stage = The_Variable_Store.Get_Number(Stage);
          if (!failed_at && !full_disk && stage == 1) full_disk.emplace(16); // the value's write fails
          if (!failed_at && !The_Save_Manager.flush_failed.empty()) failed_at = pass;
          if (row.key) Input_Script_Set_Key(row.key, failed_at && pass == failed_at);
          // The step after the key has ended, or the command's: the reset comes next.
          if (!row.full_through && failed_at && The_Runtime_State.scene_index == 0) full_disk.reset();
          const bool reset = row.key == Key_F11
                                 ? failed_at && pass == failed_at + 2
                                 : failed_at && stage != 1 && The_Runtime_State.scene_index == 1;
          if (!reset_at && reset) reset_at = pass;
          if (!reset_at || pass < reset_at + 5) return true;
          if (!released_at) {
            // The steps since the reset have tried the write again, in vain.
            if (full_disk) held_while_full = Read_Save_Number(1, Value, "Save/SaveData");
            full_disk.reset();
            released_at = pass;
            return true;
          }
          if (pass < released_at + 3) return true;
          read_back = Read_Save_Number(1, Value, "Save/SaveData");
          Save_Manager reader;
          if (Load_Save_Slot(reader, 1, false, false, "Save/SaveData"))
            in_file = reader.Entry(Save_Key(Save_Full_Path("Save/SaveData01.sav")))
                          .variable_store.Get_Number(Value);
          return false;
        },
        args);
    full_disk.reset();
    ASSERT_TRUE(failed_at) << "the write failed";
    ASSERT_TRUE(reset_at) << "the game was reset";
    if (row.full_through) EXPECT_EQ(held_while_full, Written) << "the save's value while the disk is full";
    EXPECT_EQ(in_file, Written) << "the save's file";
    EXPECT_EQ(read_back, Written) << "the save's value read in the game";
    // The first failure is reported, the retries are not.
    std::string reports;
    int of_the_save = 0;
    for (const std::string& report : Reports) {
      reports += report + "\n--\n";
      of_the_save += Count_Of(report, "SaveData01.sav") > 0;
    }
    EXPECT_EQ(of_the_save, 1) << reports;
  }
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
}

// A value written into save 1 while the disk is full waits for its retry
// (the failure is reported once), and the player ends with the disk still
// full, one row for each way: its window closes, the game's end command, a
// request to end, a restart. The last flush cannot write the value either:
// its loss is reported once, naming the save, and the file keeps the game
// it held.
TEST_F(Saved_Game_Test, AValueThatCannotReachItsFileAtTheEndIsReportedLostOnce) {
  constexpr int32_t Value = 2000005;
  constexpr int32_t Stage = 2000007; // 1 once the value may be written
  enum End { Close, End_Command, Request, Restart };
  struct Row {
    const char* name;
    End end;
  };
  const Row rows[] = {{"the window closes", Close},
                      {"the game's end command", End_Command},
                      {"a request to end", Request},
                      {"a restart", Restart}};
  const std::string not_saved =
      Message_Text(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");
  const std::string lost = Message_Text(
      u"このセーブデータに書き込めずに待っていた値は、終了時にも書き込めなかったため失われました");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start_Next_Case();
    std::filesystem::remove_all(folder + "Save");
    std::vector<Event_Command> script = {
        Set_To(Value, 11), Make_Event_Command(220, {0, 1}),         Set_To(Stage, 1),
        Wait(10),          Make_Event_Command(222, {44, 1, Value}), Wait(20)};
    if (row.end == End_Command) script.push_back(Make_Event_Command(175));
    if (row.end == Restart) script.push_back(Make_Event_Command(1001));
    script.push_back(Wait(600));
    Write_Game(Map_Of({Start_Event(script)}));
    if (HasFatalFailure()) return;
    Process_Launcher launcher;
    launcher.replace = [](const std::string&, const std::vector<std::string>&) { return true; };
    Process_Set_Launcher(launcher);
    std::optional<File_Size_Limit> full_disk;
    int failed_at = 0;
    Play([&](int pass) {
      if (!failed_at && !full_disk && The_Variable_Store.Get_Number(Stage) == 1) full_disk.emplace(16);
      if (!failed_at && !The_Save_Manager.flush_failed.empty()) failed_at = pass;
      if (row.end == Request && failed_at && pass == failed_at + 3) std::raise(SIGTERM);
      return row.end != Close || !failed_at || pass < failed_at + 3;
    });
    full_disk.reset();
    Process_Set_Launcher(Process_Launcher{});
    ASSERT_TRUE(failed_at) << "the write failed";
    std::vector<std::string> of_the_save;
    for (const std::string& report : Reports)
      if (Count_Of(report, "SaveData01.sav")) of_the_save.push_back(report);
    of_the_save.resize(std::max<size_t>(of_the_save.size(), 2));
    EXPECT_EQ(of_the_save[0].rfind(not_saved, 0), 0u) << "the failure: " << of_the_save[0];
    EXPECT_EQ(of_the_save[1], lost + "\nSave/SaveData01.sav\n") << "the loss, at the end";
    EXPECT_EQ(of_the_save.size(), 2u) << "no more";
    Save_Manager reader;
    ASSERT_TRUE(Load_Save_Slot(reader, 1, false, false, "Save/SaveData"));
    EXPECT_EQ(reader.Entry(reader.current_file_name).variable_store.Get_Number(Value), 11) << "the file";
  }
}

namespace {

// The end of the program while the reset writes the saves (the display
// lost): it writes what waits, as Flush_Save_Slots_Before_Leaving does.
bool End_Armed = false;
std::vector<int32_t> At_The_End;
void End_At_The_First_Save_Write(const std::string& path) {
  if (!End_Armed || path.find("SaveData01.sav") == std::string::npos) return;
  End_Armed = false;
  Flush_Save_Slots_Before_Leaving();
  for (int slot : {1, 2}) {
    Save_Manager reader;
    const std::string name = Save_File_Name(slot, "Save/SaveData");
    At_The_End.push_back(Load_Save_Slot(reader, slot, false, false, "Save/SaveData")
                             ? reader.Entry(Save_Key(Save_Full_Path(name))).variable_store.Get_Number(2000005)
                             : -1);
  }
}

} // namespace

// Values written into saves 1 and 2 while the disk is full wait for their
// retry; the reset key is pressed, the disk has room again, and the program
// ends as the reset writes save 1: the end finds both values still waiting
// and writes them.
TEST_F(Saved_Game_Test, TheEndDuringTheResetsWritesFindsEveryValueStillWaiting) {
  constexpr int32_t Value = 2000005;
  constexpr int32_t Stage = 2000007; // 1 once the values may be written
  Game_Dat_Fixture game = Default_Game_Dat();
  game.bytes[size_t(Byte_Key_F12)] = 1;
  std::vector<Event_Command> script = {Make_Event_Command(221, {2000006, 1, 9000024}),
                                       Make_Event_Command(111, {1, 2000006, 0, 2 | 16}),
                                       Make_Event_Command(401, {1})};
  for (Event_Command c : {Set_To(Value, 11), Make_Event_Command(220, {0, 1}), Make_Event_Command(220, {0, 2}),
                          Set_To(Stage, 1), Wait(10), Make_Event_Command(222, {44, 1, Value}),
                          Make_Event_Command(222, {55, 2, Value}), Wait(600)})
    c.indent = 1, script.push_back(c);
  script.push_back(Make_Event_Command(499));
  Write_Game(Map_Of({Start_Event(script)}), game);
  if (HasFatalFailure()) return;
  std::optional<File_Size_Limit> full_disk;
  bool pressed = false;
  int reset_at = 0;
  At_The_End.clear();
  Input_Script_Enable(true);
  File_Layer_Reach_Hook = &End_At_The_First_Save_Write;
  Play([&](int pass) {
    Window_Test_Set_Active(true);
    if (!pressed && !full_disk && The_Variable_Store.Get_Number(Stage) == 1) full_disk.emplace(16);
    if (!pressed && The_Save_Manager.flush_failed.size() == 2) {
      Input_Script_Set_Key(Key_F12, true);
      pressed = true;
      return true;
    }
    Input_Script_Set_Key(Key_F12, false);
    if (pressed && !reset_at && The_Runtime_State.scene_index == 0) {
      // The step after the key has ended; the reset comes next.
      full_disk.reset();
      End_Armed = true;
      reset_at = pass;
    }
    return !reset_at || pass < reset_at + 3;
  });
  File_Layer_Reach_Hook = nullptr;
  End_Armed = false;
  full_disk.reset();
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
  ASSERT_TRUE(reset_at) << "the reset key was taken";
  EXPECT_EQ(At_The_End, (std::vector<int32_t>{44, 55})) << "saves 1 and 2 when the program ends";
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

// The common events of the insertion table. CommonEvent.dat holds event 0
// and "Greet"; "extra.common" inserts four more from index 2: "Extra", a
// second "Greet", which takes the name over, "Drizzle", which runs in
// parallel always, and "Sunrise", which starts by itself once.
constexpr int32_t Extra_Runs = 2000001;     // "Extra" adds 1
constexpr int32_t Greetings = 2000002;      // the file's "Greet" adds 1, the inserted one 1,000
constexpr int32_t Drizzle_Frames = 2000003; // "Drizzle" adds 1 each frame it runs
constexpr int32_t Saved = 2000004;          // 0 in the save, 1 once the game goes on after it, 2 probed
constexpr int32_t Probe_Runs = 2000005;     // runs of the probes
constexpr int32_t Saved_Before = 2000006;   // 1 when an earlier pass of the game has saved slot 1
constexpr int32_t Armed = 2000007;          // the script waits for the row's key
constexpr int32_t Sunrises = 2000008;       // "Sunrise" starts while 0 and adds 1
constexpr int Extra_Index = 2;
const std::string Extra_File = "extra.common";
// The same file named in other letter cases and through a link in the game
// folder: each calls its first event.
const std::string Extra_File_Upper = "EXTRA.common", Extra_Link = "Alias.common";

// Code 300: a call by name, or by a ".common" file, which it inserts the first time.
Event_Command Call_By_Name(const std::string& name) { return Make_Event_Command(300, {0, 0}, {name}); }

Common_Event Common_Event_Of(const char* name, Event_Command command, uint8_t start = 0x20,
                             int32_t condition_variable = 2000000) {
  Common_Event event;
  event.name = name;
  event.start = start;
  event.condition_variable = condition_variable;
  event.commands = {command, Make_Event_Command(Event_Command_End_Code)};
  return event;
}

// Every way a script reaches the inserted events: "Extra" by number and by
// name, "Greet" by name, the file (inserted the first time, else its first
// event called), the file in other letter cases and through a link (its
// first event called), then both names again.
std::vector<Event_Command> Probes() {
  return {Make_Event_Command(210, {500000 + Extra_Index, 0}),
          Call_By_Name("Extra"),
          Call_By_Name("Greet"),
          Call_By_Name(Extra_File),
          Call_By_Name(Extra_File_Upper),
          Call_By_Name(Extra_Link),
          Call_By_Name("Greet"),
          Call_By_Name("Extra"),
          Add_To(Probe_Runs, 1)};
}
// The runs of "Extra" the probes make before the file is inserted (it is
// missing by number and by name) and over the inserted events.
constexpr int32_t Fresh_Runs = 4, Kept_Runs = 6;

// Event 1, at every start of the game: whether an earlier pass saved, the
// probes, the save of slot 1, then `first` on the game's first pass only.
std::vector<Event_Command> Start_Script(std::vector<Event_Command> before, std::vector<Event_Command> first) {
  std::vector<Event_Command> script = {Make_Event_Command(221, {Saved_Before, 1, Probe_Runs})};
  script.insert(script.end(), before.begin(), before.end());
  for (const Event_Command& c : Probes()) script.push_back(c);
  script.push_back(Make_Event_Command(220, {0, 1}));
  script.push_back(Set_To(Saved, 1));
  const int32_t equal_to = 2 | 16;
  script.push_back(Make_Event_Command(111, {1, Saved_Before, 0, equal_to}));
  script.push_back(Make_Event_Command(401, {1}));
  for (Event_Command c : first) {
    c.indent = 1;
    script.push_back(c);
  }
  script.push_back(Make_Event_Command(499));
  return script;
}

// Event 2 starts by itself in a game that has begun and not gone on after
// its save (a loaded one): the probes, then `after`.
Map_Event_Data Probe_Event(std::vector<Event_Command> after) {
  Event_Condition loaded;
  loaded.trigger = 1; // automatic
  loaded.ops[0] = loaded.ops[1] = uint8_t(0x01 | (2 << 4));
  loaded.left[0] = Done, loaded.right[0] = 1;
  loaded.left[1] = Saved, loaded.right[1] = 0;
  std::vector<Event_Command> commands = Probes();
  commands.push_back(Set_To(Saved, 2));
  commands.insert(commands.end(), after.begin(), after.end());
  return Event_At(2, 3, 1, std::move(commands), loaded);
}

// Where the list of common events, the record of inserted files, the name
// index and the runners disagree; empty when they agree.
std::string Common_Event_Disagreement() {
  const int count = Common_Events.Count();
  for (const auto& [file, first] : Inserted_Common_Files)
    if (first < 0 || first >= count || Common_Events[first].name != "Extra")
      return file + " recorded at " + std::to_string(first) + " of " + std::to_string(count) + " events";
  for (const auto& [name, index] : Common_Event_Name_Index)
    if (index < 0 || index >= count || Common_Events[index].name != name)
      return "the name " + name + " leads to " + std::to_string(index) + " of " + std::to_string(count);
  for (int i = 0; i < count; i++) {
    const std::string& name = Common_Events[i].name;
    const auto found = Common_Event_Name_Index.find(name);
    if (!name.empty() && (found == Common_Event_Name_Index.end() || found->second < i))
      return "event " + std::to_string(i) + " (" + name + ") is not found by its name";
  }
  // Once the map is set up, each parallel event has its runner, in order;
  // once no reload waits, the main interpreter knows the automatic ones.
  std::vector<int> parallel, automatic;
  for (int i = 0; i < count; i++) {
    const int type = Common_Events[i].Start_Type();
    if (type == 2 || type == 3) parallel.push_back(i);
    if (type == 1) automatic.push_back(i);
  }
  std::vector<int> runners;
  for (const Common_Event_Runner& runner : The_Current_Map.runners) runners.push_back(runner.common_event_id);
  const std::vector<int32_t>& started = The_Screen_State.main_interpreter.Auto_Start_Events;
  const auto numbers = [](const auto& list) {
    std::string text;
    for (const int n : list) text += " " + std::to_string(n);
    return text;
  };
  if (The_Current_Map.map_id >= 0 && runners != parallel)
    return "runners of" + numbers(runners) + " for the parallel events" + numbers(parallel);
  if (!The_Runtime_State.reload_flag && !std::ranges::equal(started, automatic))
    return "automatic starts of" + numbers(started) + " for the automatic events" + numbers(automatic);
  return "";
}

// What becomes of CommonEvent.dat while the game runs: it stays, it is
// refused before its events (gone), or after them (a wrong trailer).
enum Dat_Change { Dat_Stays, Dat_Gone, Dat_Broken };

// What the game holds at the end of a row.
struct Commons_Seen {
  int32_t extra_runs = -1, greetings = -1, sunrises = -1;
  int count = 0;
  Name_Index record, names;
  std::string extra_file; // the file "extra.common" names, as the record names it
  bool compiled = false;  // "Extra" adds through its compiled form, on the live variable
  bool drizzle_runner = false;
};

Commons_Seen Commons_Now() {
  Commons_Seen seen;
  seen.extra_runs = The_Variable_Store.Get_Number(Extra_Runs);
  seen.greetings = The_Variable_Store.Get_Number(Greetings);
  seen.sunrises = The_Variable_Store.Get_Number(Sunrises);
  seen.count = Common_Events.Count();
  seen.record = Inserted_Common_Files;
  seen.extra_file = File_Read_Identity(Extra_File);
  seen.names = Common_Event_Name_Index;
  if (seen.count > Extra_Index) {
    const Event_Command& add = Common_Events[Extra_Index].commands[0];
    seen.compiled = add.Code() == 210010 && add.compiled_stamp == The_Compiled_Stamp.stamp &&
                    !add.operands.empty() && add.operands[0] == The_Variable_Store.Pointer_To(Extra_Runs, -1);
  }
  for (const Common_Event_Runner& runner : The_Current_Map.runners)
    seen.drizzle_runner = seen.drizzle_runner || runner.common_event_id == Extra_Index + 2;
  return seen;
}

} // namespace

// A game inserts "extra.common" with code 300, saves, and reads its common
// events again in each of the ways the player does. The inserted events run
// from their insertion as those of CommonEvent.dat do: the parallel one runs,
// the automatic one starts once the main interpreter is free. A load outside
// test play keeps them: they run by number and by name, the file is not
// inserted twice (nor when a script names it in other letter cases or
// through a link: its parallel event runs once a frame), the name it took
// over stays its own, and their commands run compiled. Every other reading (the start, the reset key, a
// return to the title, a replay load, the test-play reload key, a load in test play, a new start) forgets the
// events, the record of the file and their names together, and the file is inserted anew; a reading broken in
// the file's events forgets them too. A CommonEvent.dat the test-play reading cannot open leaves the events
// with their record, as a load outside test play does. At every frame the list, the record, the name index,
// the runners and the automatic starts agree.
TEST_F(Saved_Game_Test, InsertedCommonEventsStayThroughALoadAndGoWithEveryReadingOfTheFile) {
  struct Row {
    const char* name;
    bool test_play = false;
    std::vector<Event_Command> before;     // event 1, before its probes
    std::vector<Event_Command> first;      // event 1, after its save, on the first pass
    std::vector<Event_Command> after;      // event 2, after its probes
    int key = 0;                           // pressed once the script is armed
    Dat_Change dat = Dat_Stays;            // what becomes of CommonEvent.dat once the script is armed
    std::vector<Event_Command> next_start; // not empty: the player ends, starts again and runs these
    int32_t extra_runs = 0, greetings = 0; // at the end
  };
  const std::vector<Event_Command> load_slot_1 = {Wait(5), Make_Event_Command(220, {1, 1})};
  const std::vector<Event_Command> reload_key = {Set_To(Armed, 1), Set_To(Saved, 0), Wait(600)};
  // The probes at a start: "Extra" is missing by number and by name, "Greet"
  // is the file's until the insertion, whose "Extra" runs: 2 runs, 1,001
  // greetings. Over the inserted events: 4 runs, 2,000 greetings.
  const Row rows[] = {
      {.name = "the start alone", .extra_runs = Fresh_Runs, .greetings = 1001},
      {.name = "the reload step after a load outside test play",
       .first = load_slot_1,
       .extra_runs = Fresh_Runs + Kept_Runs,
       .greetings = 1001 + 2000},
      {.name = "a load, outside test play, of a save made before the insertion",
       .before = {Make_Event_Command(220, {0, 2})},
       .first = {Wait(5), Make_Event_Command(220, {1, 2})},
       .extra_runs = Kept_Runs,
       .greetings = 2000},
      {.name = "the reset key after a load",
       .first = load_slot_1,
       .after = {Set_To(Armed, 1), Wait(600)},
       .key = Key_F12,
       .extra_runs = Fresh_Runs,
       .greetings = 1001},
      {.name = "a return to the title by a command after a load",
       .first = load_slot_1,
       .after = {Wait(5), Make_Event_Command(174)},
       .extra_runs = Fresh_Runs,
       .greetings = 1001},
      {.name = "a replay load after a load",
       .first = load_slot_1,
       .after = {Wait(5), Make_Event_Command(220, {2, 1})},
       .extra_runs = Fresh_Runs,
       .greetings = 1001},
      {.name = "a new start whose script loads the save",
       .next_start = {Make_Event_Command(220, {1, 1})},
       .extra_runs = Fresh_Runs + Fresh_Runs,
       .greetings = 1001 + 1001},
      {.name = "the test-play reload key",
       .test_play = true,
       .first = reload_key,
       .key = Key_F11,
       .extra_runs = Fresh_Runs + Fresh_Runs,
       .greetings = 1001 + 1001},
      {.name = "the test-play reload key over a CommonEvent.dat broken after its events",
       .test_play = true,
       .first = reload_key,
       .key = Key_F11,
       .dat = Dat_Broken,
       .extra_runs = Fresh_Runs + Fresh_Runs,
       .greetings = 1001 + 1001},
      {.name = "the test-play reload key with CommonEvent.dat gone",
       .test_play = true,
       .first = reload_key,
       .key = Key_F11,
       .dat = Dat_Gone,
       .extra_runs = Fresh_Runs + Kept_Runs,
       .greetings = 1001 + 2000},
      {.name = "a load in test play",
       .test_play = true,
       .first = load_slot_1,
       .extra_runs = Fresh_Runs + Fresh_Runs,
       .greetings = 1001 + 1001},
      {.name = "a load in test play with CommonEvent.dat gone",
       .test_play = true,
       .first = {Set_To(Armed, 1), Wait(5), Make_Event_Command(220, {1, 1})},
       .dat = Dat_Gone,
       .extra_runs = Fresh_Runs + Kept_Runs,
       .greetings = 1001 + 2000},
  };
  constexpr int Passes = 150;
  Input_Script_Enable(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start_Next_Case();
    std::filesystem::remove_all(folder + "Save");
    const std::string dat_file = folder + "Data/BasicData/CommonEvent.dat";
    const auto dat_list = [] {
      Common_Event_List dat;
      dat.Resize(2);
      dat[1] = Common_Event_Of("Greet", Add_To(Greetings, 1));
      return dat;
    };
    const auto write_game = [&](std::vector<Event_Command> start_script) {
      Game_Dat_Fixture game = Default_Game_Dat();
      game.bytes[Byte_Key_F12] = 1;
      Write_Game(Map_Of({Start_Event(std::move(start_script)), Probe_Event(row.after)}), game);
      const uint8_t parallel = 0x03, automatic_while_equal = 0x21;
      std::error_code linked;
      std::filesystem::remove(folder + Extra_Link, linked);
      std::filesystem::create_symlink(Extra_File, folder + Extra_Link, linked);
      return !HasFatalFailure() && !linked && Write_Common_Event_Dat(dat_file, dat_list()) &&
             Write_Common_Event_File(
                 folder + Extra_File,
                 {Common_Event_Of("Extra", Add_To(Extra_Runs, 1)),
                  Common_Event_Of("Greet", Add_To(Greetings, 1000)),
                  Common_Event_Of("Drizzle", Add_To(Drizzle_Frames, 1), parallel),
                  Common_Event_Of("Sunrise", Add_To(Sunrises, 1), automatic_while_equal, Sunrises)});
    };
    ASSERT_TRUE(write_game(Start_Script(row.before, row.first)));
    const std::vector<std::string> args =
        row.test_play ? std::vector<std::string>{"Test_Of_Main"} : std::vector<std::string>{};
    std::string disagreement;
    int32_t drizzle_near_end = 0, drizzle_end = 0;
    Commons_Seen seen;
    auto play = [&] {
      int armed_at = 0;
      Play(
          [&](int pass) {
            Window_Test_Set_Active(true); // the keys are read while the window is active
            if (disagreement.empty()) {
              const std::string now = Common_Event_Disagreement();
              if (!now.empty()) disagreement = "pass " + std::to_string(pass) + ": " + now;
            }
            const int32_t drizzle = The_Variable_Store.Get_Number(Drizzle_Frames);
            if (pass == Passes - 10) drizzle_near_end = drizzle;
            if (armed_at == 0 && The_Variable_Store.Get_Number(Armed) == 1) {
              armed_at = pass;
              if (row.dat == Dat_Gone) EXPECT_TRUE(std::filesystem::remove(dat_file));
              Common_Event_Write_Options broken;
              broken.trailer = 0x91;
              if (row.dat == Dat_Broken) EXPECT_TRUE(Write_Common_Event_Dat(dat_file, dat_list(), broken));
            }
            if (row.key) Input_Script_Set_Key(row.key, armed_at != 0 && pass == armed_at + 1);
            if (pass == Passes) seen = Commons_Now(), drizzle_end = drizzle;
            return pass < Passes;
          },
          args);
    };
    play();
    if (!row.next_start.empty()) {
      Start_Next_Case();
      ASSERT_TRUE(write_game(row.next_start));
      play();
    }
    EXPECT_EQ(disagreement, "");
    EXPECT_EQ(seen.extra_runs, row.extra_runs);
    EXPECT_EQ(seen.greetings, row.greetings);
    // Its automatic event starts once the main interpreter is free, and its
    // parallel one runs.
    EXPECT_EQ(seen.sunrises, 1);
    // However the events came back, the file is in the list once, as at its
    // first insertion, and its names lead to its events.
    EXPECT_EQ(seen.count, 6);
    EXPECT_NE(seen.extra_file, "");
    EXPECT_EQ(seen.record, (Name_Index{{seen.extra_file, Extra_Index}}));
    EXPECT_EQ(seen.names, (Name_Index{{"Drizzle", 4}, {"Extra", 2}, {"Greet", 3}, {"Sunrise", 5}}));
    EXPECT_TRUE(seen.compiled);
    EXPECT_TRUE(seen.drizzle_runner);
    EXPECT_EQ(drizzle_end - drizzle_near_end, 10) << "once in each of the last ten frames";
  }
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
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
