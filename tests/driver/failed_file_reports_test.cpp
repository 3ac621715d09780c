// Files a running game reads at each use, when they cannot be read (sounds
// by row and by name, music, MIDI songs, images in text, pictures, movies,
// mask images, rule images of transitions): each failure is reported once,
// however often the game uses the file (a status display shows its pictures
// every frame, a sound effect may play every frame), until the files of its
// kind are released; and no report is longer than its bound, however long
// the name it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "support/demo_png.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/small_game.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Done = 2000000;     // the start event has begun its one run
constexpr int32_t Finished = 2000001; // it ran to its end
constexpr int32_t Long_Name = 3000001;

struct Report {
  std::string line1, line2, line3;
  std::string All() const { return line1 + "\n" + line2 + "\n" + line3; }
};
std::vector<Report> Reports;
void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Reports.push_back({line1, line2, line3});
}

// Command 140: a row of the kind (0 music, 1 background sound, 2 effects)
// played, or 65535 stopped.
Event_Command Play_Row(int kind, int row) {
  return Make_Event_Command(140, {(kind << 4) | (row << 8), 0, 0, 0});
}
// Command 140: a sound of the kind given by name.
Event_Command Play_Name(int kind, const std::string& name) {
  return Make_Event_Command(140, {(2 << 24) | (kind << 4), 0, 0, 0, 0, 0, 0}, {name});
}
// Command 140: every loaded sound that is not playing released.
Event_Command Release_Sounds() { return Make_Event_Command(140, {3, 0, 0, 0}); }
// Command 150: picture 1 at (0, 0) shows the file; string picture 2 the text.
Event_Command Show_Picture(const std::string& name) {
  return Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0}, {name});
}
Event_Command Show_Text(const std::string& text) {
  return Make_Event_Command(150, {2 << 4, 2, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0}, {text});
}
// Command 290: the mask image drawn at (10, 10), or the mask layer cleared.
Event_Command Draw_Mask(const std::string& name) {
  return Make_Event_Command(290, {3 | 5 << 4, 0, 0, 0, 10, 10, 1}, {name});
}
Event_Command Clear_Mask() { return Make_Event_Command(290, {3, 0, 0, 0, 0, 0, 0}); }

// A sound type of the system database: a row per file name.
void Set_Sound_Type(Database& system, int type, const std::vector<std::string>& files) {
  Database sounds;
  sounds.Set_Type_Count(0);
  std::vector<std::vector<int32_t>> numbers(files.size(), {0, 0, 0});
  std::vector<std::vector<std::string>> strings;
  for (const std::string& file : files) strings.push_back({file});
  Add_Db_Type(sounds, "sounds", {{"file", 2, 0}, {"volume", 1, 0}, {"speed", 1, 0}, {"loop", 1, 0}},
              std::vector<std::string>(files.size(), "row"), numbers, strings);
  system.types[size_t(type)] = sounds.types[0];
  system.definitions[size_t(type)] = sounds.definitions[0];
}

} // namespace

// Each case's start event uses a file that cannot be read three times, a
// frame apart, releases the files of its kind the way a game does (when the
// kind has such a release), uses it three times more, and ends. The reset
// key then starts the game again, which releases every kind, and the event
// runs once more. Each failure is reported once in each stretch between
// releases (twice where the text that names an image reports it too); the
// reports name the file and keep within their bound.
TEST_F(Game_Folder_Test, AFileThatCannotBeReadIsReportedOnceUntilItsKindIsReleased) {
  const std::vector<Event_Command> none;
  struct Case {
    const char* name;
    std::vector<Event_Command> use, release;
    const char* named;   // a part of each report
    int per_failure = 1; // reports of one failure
    bool midi = false;   // the music table holds a MIDI song (registered at the first play of any sound)
  };
  const Case cases[] = {
      {"an effect row whose file is missing", {Play_Row(2, 0)}, {Release_Sounds()}, "Data/SE/gone.wav"},
      {"an effect row without a file name", {Play_Row(2, 1)}, {Release_Sounds()}, "3-1"},
      {"a music row whose file is missing",
       {Play_Row(0, 0), Play_Row(0, 65535)},
       {Release_Sounds()},
       "Data/BGM/gone.ogg"},
      {"a background sound row whose file is missing",
       {Play_Row(1, 0), Play_Row(1, 65535)},
       {Release_Sounds()},
       "Data/BGS/gone.ogg"},
      {"a background sound row naming a MIDI file",
       {Play_Row(1, 1), Play_Row(1, 65535)},
       {Release_Sounds()},
       "BGS/song.mid"},
      {"a missing MIDI song of the music table",
       {Play_Row(0, 1), Play_Row(0, 65535)},
       {Play_Name(0, "INITIALIZE")},
       "BGM/gone.mid",
       1,
       true},
      {"an effect by name whose file is missing",
       {Play_Name(2, "SE/none.wav")},
       {Release_Sounds()},
       "Data/SE/none.wav"},
      {"music by name whose file is missing",
       {Play_Name(0, "BGM/none.ogg")},
       {Release_Sounds()},
       "Data/BGM/none.ogg"},
      {"background sound by name whose file is missing",
       {Play_Name(1, "BGS/none.ogg")},
       {Release_Sounds()},
       "Data/BGS/none.ogg"},
      {"an effect by name that is an image",
       {Play_Name(2, "SE/face.png")},
       {Release_Sounds()},
       "Data/SE/face.png"},
      {"an effect by a name of a mebibyte",
       {Play_Name(2, "SE/\\s[1].wav")},
       {Release_Sounds()},
       "Data/SE/xxx"},
      {"a missing image in a string picture's text",
       {Show_Text("a\\img[Picture/gone.png]b")},
       none,
       "Picture/gone.png",
       2},
      {"a picture whose file is missing", {Show_Picture("Picture/gone.png")}, none, "Picture/gone.png"},
      {"a picture whose file is no image", {Show_Picture("Picture/bad.png")}, none, "Picture/bad.png"},
      {"a picture of a movie that cannot be decoded",
       {Show_Picture("Picture/bad.ogv")},
       none,
       "Picture/bad.ogv"},
      {"a picture of a tag no picture knows", {Show_Picture("<NOTHING>")}, none, "<NOTHING>"},
      {"a missing mask image", {Draw_Mask("Picture/gone.png")}, {Clear_Mask()}, "Picture/gone.png"},
      {"a missing rule image of a transition", {Make_Event_Command(160, {0, 30})}, none, "Picture/rule.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Game_Dat_Fixture game = Default_Game_Dat();
    game.bytes[size_t(Byte_Key_F12)] = 1;
    Database system = Plain_System_Database();
    Set_Sound_Type(system, 1, {"BGM/gone.ogg", c.midi ? "BGM/gone.mid" : ""});
    Set_Sound_Type(system, 2, {"BGS/gone.ogg", "BGS/song.mid"});
    Set_Sound_Type(system, 3, {"SE/gone.wav", ""});
    // Transition rule image 0 names a file that is not there.
    Database rules;
    rules.Set_Type_Count(0);
    Add_Db_Type(rules, "rules", {{"file", 2, 0}}, {"rule"}, {{}}, {{"Picture/rule.png"}});
    system.types[11] = rules.types[0];
    system.definitions[11] = rules.definitions[0];
    ASSERT_TRUE(Write_Small_Game(folder, {}, game, system));
    Write_File("Data/BGS/song.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
    ASSERT_TRUE(Demo_Canvas(8, 8, 0xFFFF0000).Save_Png(folder + "Data/SE/face.png"));
    Write_File("Data/Picture/bad.png", "not an image");
    Write_File("Data/Picture/bad.ogv", "OggS and then no movie at all");
    // A name of a mebibyte, as a game makes one: 1,000 letters doubled ten times.
    std::vector<Event_Command> script = {
        Make_Event_Command(122, {Long_Name, 0, 0}, {std::string(1000, 'x')}), Make_Event_Command(179, {10}),
        Make_Event_Command(122, {Long_Name, 1 | (1 << 8), Long_Name}, {}, 1), Make_Event_Command(498)};
    auto use_three_times = [&] {
      for (int i = 0; i < 3; i++) {
        script.insert(script.end(), c.use.begin(), c.use.end());
        script.push_back(Make_Event_Command(180, {1}));
      }
    };
    use_three_times();
    script.insert(script.end(), c.release.begin(), c.release.end());
    use_three_times();
    script.push_back(Make_Event_Command(121, {Finished, 1, 0, 0}));
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Start.mps", Map_Of({Start_Once_Event(Done, script)})));

    // The reset key once the event has run to its end, and the reports then.
    static int phase, frames;
    static size_t first_run;
    phase = frames = 0;
    first_run = 0;
    Reports.clear();
    Set_Error_Report_Listener(Record_Report);
    Input_Script_Enable(true);
    Frame_Loop_Test_Hook = [] {
      const bool finished = The_Variable_Store.Get_Number(Finished) == 1;
      if (phase == 0 && finished) {
        first_run = Reports.size();
        Input_Script_Set_Key(Key_F12, true);
        phase = 1;
      } else if (phase == 1 && !finished) {
        Input_Script_Set_Key(Key_F12, false); // the game starts again
        phase = 2;
      } else if ((phase == 2 && finished) || ++frames == 600) {
        Window_Test_Request_Close();
      }
    };
    EXPECT_EQ(Run_Game(), 0);
    Frame_Loop_Test_Hook = nullptr;
    Set_Error_Report_Listener(nullptr);
    Input_Script_Clear_Keys();
    Input_Script_Enable(false);

    ASSERT_EQ(phase, 2) << "the game ran again after the reset key";
    const size_t stretches = c.release.empty() ? 1 : 2;
    EXPECT_EQ(first_run, stretches * size_t(c.per_failure)) << "in the first run";
    EXPECT_EQ(Reports.size(), 2 * stretches * size_t(c.per_failure)) << "in both runs";
    for (const Report& r : Reports) {
      EXPECT_NE(r.All().find(c.named), std::string::npos) << r.All().substr(0, 500);
      for (const std::string* line : {&r.line1, &r.line2, &r.line3})
        EXPECT_LE(line->size(), Report_Line_Limit) << line->substr(0, 100);
    }
  }
}
