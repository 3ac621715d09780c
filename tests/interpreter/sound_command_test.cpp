// The sound command through the sound manager (mixer offline, no device):
// rows from the setting word or a variable, file names, preload, release.
#include "interpreter_harness.h"

#include <filesystem>

#include "../platform/sound_fixtures.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "pictures/screen_state.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "support/database_writer.h"
#include "support/sound_game.h"
#include "variables/variable_store.h"

using namespace sound_fixture;

namespace {

// Normal variable 1. Commands with source 1 name it in argument 2 and take the row from its value.
constexpr int32_t Row_Variable = 2000001;

// Setting words: operation, kind, row, source.
constexpr int32_t Word(int operation, int kind, int row = 0, int source = 0) {
  // The operation has bits 0 to 3, the kind bits 4 to 7, the row bits 8 to 23 and the source the
  // bits from 24 up. Nothing is masked, so a row above 65535 would spill into the source.
  // Word(Release, Se, 0, 1) is 2 + 32 + 16777216 = 16777250. Source 0 takes the row from the word,
  // 1 from a variable, 2 from the command's file name.
  return operation | (kind << 4) | (row << 8) | (source << 24);
}
enum { Play = 0, Preload = 1, Release = 2, Release_Unused = 3 };
// The kinds also index the runtime state's spare rows and turns, and kind + 1 is the type of the
// sound list in the system database that SetUp builds.
enum { Bgm = 0, Bgs = 1, Se = 2 };

// A game in a temporary folder with one listed sound of each kind in row 0. The sound manager is
// made anew for each test, so handles and effect requests seen by a test come from its own
// commands.
struct Sound_Command_Test : Interpreter_Test {
  Temp_Folder folder;

  void SetUp() override {
    Interpreter_Test::SetUp();
    Start_Offline_Sound_Game(folder.path, 44100);
    // No list holds other.wav, so it can be played only by its name.
    for (const char* name : {"bgm.wav", "bgs.wav", "se.wav", "other.wav"})
      Write_File(folder / (std::string("Data/") + name), Wav(Sine(4410, 44100, 440, 0.2), 44100, 1));
    Database db;
    db.kind = Db_Kind_System;
    auto number = [](const char* n) { return Db_Item_Spec{n, 1, 0}; };
    auto text = [](const char* n) { return Db_Item_Spec{n, 2, 0}; };
    // Has no rows; it takes type 0 so that the three sound lists become types 1 to 3.
    Add_Db_Type(db, "Maps", {text("File")}, {}, {}, {});
    for (const char* file : {"bgm.wav", "bgs.wav", "se.wav"}) {
      std::vector<std::string> names = {file};
      // Numbers and strings are given apart: these three are volume, speed and the last item,
      // while the file name goes into the strings.
      std::vector<std::vector<int32_t>> numbers = {{100, 100, 0}};
      std::vector<std::vector<std::string>> strings = {{file}};
      // Ten blank rows follow the real one, so each list has 11 rows and only row 0 names a file.
      for (int i = 0; i < 10; ++i) {
        names.push_back("");
        numbers.push_back({0, 0, 0});
        strings.push_back({""});
      }
      Add_Db_Type(db, "Sounds", {text("File"), number("Volume"), number("Speed"), number("Item 3")}, names,
                  numbers, strings);
    }
    The_System_Database = db;
    The_Runtime_State.Init_Spare_Sound_Rows();
    The_Sound_Manager = Sound_Manager();
    The_Sound_Manager.Reset_Slots();
  }
  void TearDown() override {
    Interpreter_Test::TearDown();
    Midi_Unload_Library();
    Sound_Shutdown();
    // The game folder is a global setting, and the folder it points to belongs to this test alone.
    File_Set_Game_Folder("");
  }
  // All the commands of a script that does not wait run in this one frame, so a test can check
  // their results as soon as this returns.
  void Run(const Script& script) {
    Start_Main(script);
    Run_Frames(1);
    The_Sound_Manager.Update_Fades();
  }
  static const Sound_Manager& Manager() { return The_Sound_Manager; }
};

TEST_F(Sound_Command_Test, RowsFromTheSettingWordOrAVariablePlayAndStop) {
  Screen_State& ss = The_Screen_State;
  Run(Script().Add(140, 0, {Word(Play, Bgm, 0), 0, 0, 0}).End());
  EXPECT_EQ(ss.bgm_number, 0);
  EXPECT_NE(Manager().bgm_handle, 0);
  Run(Script().Add(140, 0, {Word(Play, Bgm, 65535), 0, 0, 0}).End());
  EXPECT_EQ(ss.bgm_number, -1) << "row 65535 stops the music";
  The_Variable_Store.Set_Number(Row_Variable, 0);
  // The row comes from argument 2 here; the row field of the word is not what is tested.
  Run(Script().Add(140, 0, {Word(Play, Bgs, 0, 1), 0, Row_Variable}).End());
  EXPECT_EQ(ss.bgs_number, 0);
  Run(Script().Add(140, 0, {Word(Play, Se, 0), 0, 0, 0}).End());
  EXPECT_FALSE(Manager().se_requests.empty()) << "the effect was played";
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Sound_Command_Test, PreloadAndReleaseARow) {
  Run(Script().Add(140, 0, {Word(Preload, Se, 0)}).End());
  EXPECT_NE(Manager().Row_Handle(Se, 0), 0);
  EXPECT_TRUE(Manager().se_requests.empty()) << "preloading plays nothing";
  // Source 1, release, a row read as -1: nothing happens.
  The_Variable_Store.Set_Number(Row_Variable, -1);
  // The effect loaded above must still have its handle after this; the release by row 0 that
  // follows then shows that the handle could be dropped.
  Run(Script().Add(140, 0, {Word(Release, Se, 0, 1), 0, Row_Variable}).End());
  EXPECT_NE(Manager().Row_Handle(Se, 0), 0);
  Run(Script().Add(140, 0, {Word(Release, Se, 0)}).End());
  EXPECT_EQ(Manager().Row_Handle(Se, 0), 0);
  // The kind in the second word is 0, yet an effect's row is released: this operation is not
  // limited to the kind its word gives.
  Run(Script().Add(140, 0, {Word(Preload, Se, 0)}).Add(140, 0, {Word(Release_Unused, 0)}).End());
  EXPECT_EQ(Manager().Row_Handle(Se, 0), 0) << "a loaded row that does not play";
  EXPECT_TRUE(errors.reports.empty());
}

// Nothing plays or is loaded beforehand, so the checks show that the row starts and loads nothing.
// They do not tell whether music already playing would go on.
TEST_F(Sound_Command_Test, ARowReadAsMinusTwoNeitherPlaysNorPreloads) {
  The_Variable_Store.Set_Number(Row_Variable, -2);
  Run(Script()
          .Add(140, 0, {Word(Play, Bgm, 0, 1), 0, Row_Variable})
          .Add(140, 0, {Word(Preload, Se, 0, 1), 0, Row_Variable})
          .Add(140, 0, {Word(Release, Se, 0, 1), 0, Row_Variable})
          .End());
  EXPECT_EQ(The_Screen_State.bgm_number, -1);
  EXPECT_EQ(Manager().bgm_handle, 0);
  EXPECT_EQ(Manager().Row_Handle(Se, 0), 0);
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Sound_Command_Test, SoundsByFileName) {
  Screen_State& ss = The_Screen_State;
  // Taken before the command runs, as the first named sound is expected in exactly this row.
  const int spare_bgm = The_Runtime_State.spare_sound_row[Bgm];
  Run(Script().Add(140, 0, {Word(Play, Bgm, 0, 2), 0, 0, 0, 0, 0, 0}, {"bgm.wav"}).End());
  EXPECT_EQ(ss.bgm_number, spare_bgm) << "the named music plays in a spare row";
  EXPECT_NE(Manager().bgm_handle, 0);
  Run(Script().Add(140, 0, {Word(Play, Se, 0, 2), 0, 0, 0, 50, 0, 0}, {"se.wav"}).End());
  EXPECT_FALSE(Manager().se_requests.empty());
  // An empty name is the stop row.
  Run(Script().Add(140, 0, {Word(Play, Bgm, 0, 2), 0, 0, 0, 0, 0, 0}, {""}).End());
  EXPECT_EQ(ss.bgm_number, -1);
  EXPECT_TRUE(errors.reports.empty());
  // A missing file is reported by the sound manager; the command finishes.
  Run(Script().Add(140, 0, {Word(Play, Se, 0, 2)}, {"missing.wav"}).Add(121, 0, {2000002, 1, 0, 0}).End());
  // Variable 2 is set by the command after the failed one, so 1 here proves that the script went
  // on.
  EXPECT_EQ(Var(2), 1);
  EXPECT_FALSE(errors.reports.empty());
}

// The variable operation plus reads the number of the music and background
// sound now playing: a listed row as itself, a sound played by file name
// (which plays in a spare row, no listed entry) as -1.
TEST_F(Sound_Command_Test, TheRowNowPlayingReadsMinusOneForASoundGivenByName) {
  const int32_t music = (3 << 12), sound = (3 << 12); // source 3: a system value
  // Argument 2 picks the value, 1 for the music and 2 for the background sound. The reading script
  // replaces the finished one and leaves the sounds as they are.
  auto now_playing = [&] {
    Run(Script().Add(124, 0, {2000003, music, 1, 0}).Add(124, 0, {2000004, sound, 2, 0}).End());
    return std::pair<int32_t, int32_t>(Var(3), Var(4));
  };
  Run(Script().Add(140, 0, {Word(Play, Bgm, 0), 0, 0, 0}).Add(140, 0, {Word(Play, Bgs, 0), 0, 0, 0}).End());
  EXPECT_EQ(now_playing(), std::make_pair(0, 0)) << "listed rows";
  Run(Script()
          .Add(140, 0, {Word(Play, Bgm, 0, 2), 0, 0, 0, 0, 0, 0}, {"other.wav"})
          .Add(140, 0, {Word(Play, Bgs, 0, 2), 0, 0, 0, 0, 0, 0}, {"other.wav"})
          .End());
  // Makes sure that the music really plays in a spare row; without this, the -1 read next could
  // also mean that nothing plays.
  ASSERT_GE(The_Screen_State.bgm_number, The_Runtime_State.spare_sound_row[Bgm]);
  EXPECT_EQ(now_playing(), std::make_pair(-1, -1)) << "played by file name";
  Run(Script().Add(140, 0, {Word(Play, Bgm, 65535), 0, 0, 0}).End());
  EXPECT_EQ(now_playing().first, -1) << "nothing plays";
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Sound_Command_Test, KindsBeyondEffectsDoNothing) {
  // Both numbers fit the word's four bits for the kind, so they arrive as 5 and 7 and not as one
  // of the three real kinds.
  Run(Script().Add(140, 0, {Word(Play, 5, 0)}).Add(140, 0, {Word(Preload, 7, 0)}).End());
  EXPECT_EQ(The_Screen_State.bgm_number, -1);
  EXPECT_TRUE(Manager().se_requests.empty());
  EXPECT_TRUE(errors.reports.empty());
}

// A name whose values would make it longer than a string may be (twenty
// copies of a 1 MiB string variable) is refused as the too-long string it
// is: the music and the background sound play on (an empty name would be
// the stop row), no effect starts, nothing takes a spare row, and nothing
// but the refusal is reported.
TEST_F(Sound_Command_Test, ANameOverTheStringLimitPlaysAndStopsNothing) {
  Screen_State& ss = The_Screen_State;
  // Five entries make variable 1, which the codes read, a valid one.
  The_Variable_Store.String_Variables.assign(5, std::string());
  std::string codes;
  // The written text is only 100 characters long; its length becomes 20 * 1048576 = 20971520 once
  // the codes are replaced by their values.
  for (int i = 0; i < 20; ++i) codes += "\\s[1]";
  Run(Script()
          .Add(140, 0, {Word(Play, Bgm, 0, 2), 0, 0, 0, 0, 0, 0}, {"bgm.wav"})
          .Add(140, 0, {Word(Play, Bgs, 0, 2), 0, 0, 0, 0, 0, 0}, {"bgs.wav"})
          .End());
  const int bgm = ss.bgm_number, bgs = ss.bgs_number;
  const int bgm_handle = Manager().bgm_handle, bgs_handle = Manager().bgs_handle;
  // Copied after both sounds have started, since those have used spare rows themselves; any later
  // change would come from the refused names.
  const int spare_turns[3] = {The_Runtime_State.spare_sound_turn[0], The_Runtime_State.spare_sound_turn[1],
                              The_Runtime_State.spare_sound_turn[2]};
  ASSERT_NE(bgm_handle, 0);
  ASSERT_NE(bgs_handle, 0);
  // The long value is stored by the same script, just ahead of the three commands that read it.
  // One copy is within the limit, so this store adds no report.
  Script script = Script().Add(122, 0, {3000001, 0, 0}, {std::string(size_t(1) << 20, 'a')});
  for (int kind : {Bgm, Bgs, Se}) script.Add(140, 0, {Word(Play, kind, 0, 2), 0, 0, 0, 0, 0, 0}, {codes});
  Run(script.End());
  EXPECT_EQ(ss.bgm_number, bgm);
  EXPECT_EQ(ss.bgs_number, bgs);
  EXPECT_EQ(Manager().bgm_handle, bgm_handle);
  EXPECT_EQ(Manager().bgs_handle, bgs_handle);
  EXPECT_TRUE(Manager().se_requests.empty());
  for (int kind : {Bgm, Bgs, Se})
    EXPECT_EQ(The_Runtime_State.spare_sound_turn[kind], spare_turns[kind]) << "kind " << kind;
  ASSERT_EQ(errors.reports.size(), 1u) << errors.reports.back().All();
  // Three names are refused but one report is left, and its first line must give the limit, which
  // tells it from a report of a missing file.
  EXPECT_NE(errors.reports[0].line1.find(std::to_string(String_Value_Limit)), std::string::npos)
      << errors.reports[0].All();
}

} // namespace
