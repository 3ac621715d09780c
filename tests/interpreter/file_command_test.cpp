// The commands that read and write the game folder's files: the string
// operation's file, folder and query codes, screen captures, copies, folder
// creation, deletes, the pause, the map setting, the restart and the abort.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/text_convert.h"
#include "driver/game_main.h"
#include "game_folder_fixture.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/back_buffer.h"
#include "platform/graph.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shell/game_ini.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/archive_writer.h"
#include "support/demo_png.h"
#include "variables/variable_store.h"

namespace {

struct File_Command_Test : Game_Folder_Test {
  Event_Command command;
  Event_Interpreter e;

  void SetUp() override {
    Game_Folder_Test::SetUp();
    command.args = {122, 3000001, 0, 0, 0};
    The_Game_Settings.text_encoding = 1;
  }

  void Choose(int choice) { command.args[4] = choice; }
  // A screen of that size with the drawing state at its start.
  static void Fresh_Screen(int width, int height) {
    The_Screen_Metrics.width = width;
    The_Screen_Metrics.height = height;
    Back_Buffer_Resize(width, height);
    Draw_Reset_State();
  }
  // Code 5, 7 or 14 with S: the text left to store, or "<nothing>".
  std::string Run(int code, const std::string& s) {
    std::string source = s;
    return e.String_File_Operation(command, code, source, "") ? source : "<nothing>";
  }
  void Write_Text(const std::string& s, const std::string& current) {
    std::string source = s;
    EXPECT_FALSE(e.String_File_Operation(command, 6, source, current));
  }
};

// A mono 16-bit WAV of `samples` silent samples at 44,100 a second.
std::string Silent_Wav(uint32_t samples) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
  const uint32_t bytes = samples * 2;
  return "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) + u32(88200) +
         u16(2) + u16(16) + "data" + u32(bytes) + std::string(bytes, '\0');
}

} // namespace

TEST_F(File_Command_Test, WritesTextWithCrLfMarksAndCodePages) {
  Write_Text("Data/t.txt", "a\nb");
  EXPECT_EQ(Read(game + "/Data/t.txt"), "a\r\nb");
  Choose(1);
  Write_Text("Data/t.txt", "x\r\ny");
  EXPECT_EQ(Read(game + "/Data/t.txt"), "\xEF\xBB\xBFx\r\ny");
  Write_Text("Data/t.txt", "\xEF\xBB\xBFz");
  EXPECT_EQ(Read(game + "/Data/t.txt"), "\xEF\xBB\xBFz");
  Choose(0);
  Write_Text("new/sub/f.txt", "made");
  EXPECT_EQ(Read(game + "/new/sub/f.txt"), "made");
  Write_Text("basicdata/x.txt", "allowed");
  EXPECT_EQ(Read(game + "/basicdata/x.txt"), "allowed");
  EXPECT_TRUE(errors.reports.empty());

  Write_Text("Data/BasicData/x.dat", "no");
  Write_Text("BasicData\\y.project", "no");
  EXPECT_FALSE(Exists(game + "/Data/BasicData/x.dat"));
  EXPECT_FALSE(Exists(game + "/BasicData"));
  EXPECT_EQ(errors.Count("Basicdata"), 2);
  Write_Text("", "x");
  Write_Text("../x.txt", "x");
  EXPECT_EQ(errors.reports.size(), 4u);
  EXPECT_FALSE(Exists(root + "/x.txt"));

  // A game whose texts are in a code page writes them in it.
  The_Game_Settings.text_encoding = 0;
  Write_Text("sjis.txt", "\xE3\x81\x82");
  EXPECT_EQ(Read(game + "/sjis.txt"), "\x82\xA0");
}

TEST_F(File_Command_Test, ReadsTextByTheCharacterCodeChoice) {
  Write(game + "/Data/a.txt", std::string("line1\r\nline2\0rest", 17));
  EXPECT_EQ(Run(5, "Data/a.txt"), "line1\r\nline2");
  EXPECT_EQ(Run(5, "data\\A.TXT"), "line1\r\nline2");
  EXPECT_EQ(Run(5, "Data/missing.txt"), "<NoFile>");
  EXPECT_EQ(Run(5, "../a.txt"), "<nothing>");
  EXPECT_EQ(Run(5, "C:a.txt"), "<nothing>");
  EXPECT_EQ(errors.reports.size(), 2u);

  Write(game + "/sjis.txt", "\x82\xA0");
  Choose(0);
  EXPECT_EQ(Run(5, "sjis.txt"), "\xE3\x81\x82"); // not valid UTF-8: converted
  Choose(1);
  EXPECT_EQ(Run(5, "sjis.txt"), "\x82\xA0");
  Choose(2);
  EXPECT_EQ(Run(5, "sjis.txt"), "\xE3\x81\x82");
  Write(game + "/bom.txt", "\xEF\xBB\xBF\xE3\x81\x82");
  EXPECT_EQ(Run(5, "bom.txt"), "\xE3\x81\x82"); // the mark keeps it and goes
  Write(game + "/utf8.txt", "\xE3\x81\x82");
  Choose(0);
  EXPECT_EQ(Run(5, "utf8.txt"), "\xE3\x81\x82");
  The_Game_Settings.text_encoding = 0;
  Choose(1);
  EXPECT_EQ(Run(5, "sjis.txt"), "\xE3\x81\x82"); // a code-page game converts every text
}

TEST_F(File_Command_Test, ReadsFromAnArchiveWithoutALooseFile) {
  Archive_Set_Extension("marl");
  Archive_Set_Key_String("");
  Archive_Set_Use(1);
  Archive_Writer w;
  w.options.key_string = "";
  w.Add_File("a.txt", "packed text");
  w.Add_File("tone.wav", Silent_Wav(4410));
  ASSERT_TRUE(w.Write(game + "/Pack.marl"));
  EXPECT_EQ(Run(5, "Pack/a.txt"), "packed text");
  EXPECT_EQ(Run(14, "Pack/a.txt"), Bytes_To_Base64("packed text", 11));
  EXPECT_EQ(Run(5, "<<GET_FILE_EXIST>>Pack/a.txt"), "1");
  EXPECT_EQ(Run(5, "<<GET_SOUNDTIME>>Pack/tone.wav"), "100");
}

TEST_F(File_Command_Test, ListsFoldersWithoutChangingTheWorkingFolder) {
  std::filesystem::create_directories(game + "/List/c");
  Write(game + "/List/b.txt", "");
  Write(game + "/List/a.txt", "");
  EXPECT_EQ(Run(7, "List"), "a.txt\nb.txt\nc");
  EXPECT_EQ(Run(7, "list\\"), "a.txt\nb.txt\nc");
  EXPECT_EQ(std::filesystem::current_path().string(), game);
  EXPECT_EQ(Run(7, "List/a.txt"), "<<ERROR>>");
  EXPECT_NE(Run(7, "").find("List"), std::string::npos);
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_EQ(Run(7, "Missing"), "<nothing>");
  ASSERT_EQ(errors.reports.size(), 1u); // the missing-folder error, shown in every mode
  EXPECT_EQ(errors.reports[0].line2, "Missing");
  EXPECT_EQ(Run(7, "/List"), "<nothing>");
  EXPECT_EQ(Run(7, "../outside"), "<nothing>");
  EXPECT_EQ(Run(7, "linkdir"), "<nothing>");
  EXPECT_EQ(errors.reports.size(), 4u);
  The_Run_Settings.test_play = 0; // outside test play the refusals are silent
  EXPECT_EQ(Run(7, "/List"), "<nothing>");
  EXPECT_EQ(errors.reports.size(), 4u);
}

TEST_F(File_Command_Test, ReadsBase64AndRefusesTheGameData) {
  Write(game + "/abc.bin", "abc");
  EXPECT_EQ(Run(14, "abc.bin"), "YWJj");
  Write(game + "/zero.bin", std::string("\0\0", 2));
  EXPECT_EQ(Run(14, "zero.bin"), "AAA=");
  EXPECT_EQ(Run(14, "nothing.bin"), "<NoFile>");
  for (const char* name : {"Data/BasicData/Database.dat", "Data/BasicData/CommonEvent.dat",
                           "Data/MapData/a.MPS", "x/SysDataBase.project"})
    EXPECT_EQ(Run(14, name), "<nothing>") << name;
  EXPECT_EQ(errors.Count("Base64"), 4);
}

TEST_F(File_Command_Test, AnswersTheGameQueries) {
  Write(game + "/Data/here.txt", "x");
  Write(game + "/Data/tone.wav", Silent_Wav(22050));
  Common_Event_Name_Index["Shop"] = 7;
  The_Current_Map.base_tile_file = "base.png";
  The_Current_Map.autotile_files[0] = "auto1.png";
  The_Current_Map.autotile_files[30] = "auto31.png";
  The_Game_Player.Set_Graphic_File("hero.png");
  struct Case {
    std::string s, result;
  };
  const Case cases[] = {
      {"<<GET_FILE_EXIST>>Data/here.txt", "1"},
      {"<<GET_FILE_EXIST>>data/HERE.TXT", "1"},
      {"<<GET_FILE_EXIST>>Data/none.txt", "0"},
      {"<<GET_SOUNDTIME>>Data/none.ogg", "-1"},
      {"<<GET_SOUNDTIME>>data/TONE.wav", "500"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>Shop", "7"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>Nobody", "-1"},
      {"<<GET_MAPEVENT_ID_FROM_NAME>>Nobody", "-1"},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>3", "<<NotFound>>"},
      {"<<GET_FILENAME_FROM_PICTURE>>1", "<<NotFound>>"},
      {"<<GET_TILE_FILENAME>>0", "base.png"},
      {"<<GET_TILE_FILENAME>>1", "auto1.png"},
      {"<<GET_TILE_FILENAME>>31", "auto31.png"},
      {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
      {"<<GET_TILE_FILENAME>>-1", "<<NotFound>>"},
      {"<<GET_MAPEV_FILENAME>>-1", "<<NotFound>>"},
      {"<<GET_MAPEV_FILENAME>>-2", "hero.png"},
      {"<<GET_MAPEV_FILENAME>>5", "<<NotFound>>"},
      {"<<GET_STRING_WIDTH_COUNT>>ab\\c", "4"},
      {"<<GET_STRING_WIDTH_COUNT>>a\nb\r\nc", "3"},
      {"<<GET_STRING_WIDTH_COUNT>>\xE3\x81\x82", "2"},
      {"<<GET_UNKNOWN>>x", "<NoFile>"}, // no query: a file name
  };
  for (const Case& c : cases) EXPECT_EQ(Run(5, c.s), c.result) << c.s;
}

TEST_F(File_Command_Test, CopiesThroughATemporaryAndKeepsTheTargetWhenTheSourceIsMissing) {
  Write(game + "/target.txt", "OLD");
  Run_Command(1000, {2}, {"missing.txt", "target.txt"});
  EXPECT_EQ(Read(game + "/target.txt"), "OLD");
  EXPECT_EQ(errors.Count(Message_Text(u"ファイルのコピーに失敗しました。")), 1);
  Run_Command(10001, {18}, {"missing.txt>>target.txt"});
  EXPECT_EQ(Read(game + "/target.txt"), "OLD");
  Run_Command(1000, {2}, {"target.txt", "target.txt"});
  EXPECT_EQ(Read(game + "/target.txt"), "OLD");
  Write(game + "/source.txt", "NEW");
  Run_Command(1000, {2}, {"source.txt", "target.txt"});
  EXPECT_EQ(Read(game + "/target.txt"), "NEW");
  Write(game + "/source.txt", "NEWER");
  Run_Command(10001, {18}, {"source.txt>>TARGET.TXT"});
  EXPECT_EQ(Read(game + "/target.txt"), "NEWER");
  Run_Command(10001, {18}, {"source.txt=>target.txt"});
  EXPECT_EQ(errors.Count("[Copy Error] Not found \">>\""), 1);
  for (const auto& entry : std::filesystem::directory_iterator(game))
    EXPECT_EQ(entry.path().filename().string().find(File_Temporary_Mark), std::string::npos);
}

TEST_F(File_Command_Test, CreatesFoldersAndDeletesOutsideTheDataFolder) {
  Run_Command(1000, {1}, {"Made"});
  Run_Command(10001, {16}, {"Made/Inner"});
  EXPECT_TRUE(std::filesystem::is_directory(game + "/Made/Inner"));
  Write(game + "/gone.txt", "x");
  Run_Command(1000, {3}, {"gone.txt"});
  EXPECT_FALSE(Exists(game + "/gone.txt"));
  Write(game + "/Data/keep.txt", "x");
  for (const char* name : {"Data/keep.txt", "DATA/keep.txt", "dAtA/keep.txt", "Data\\keep.txt"}) {
    Run_Command(1000, {3}, {name});
    EXPECT_TRUE(Exists(game + "/Data/keep.txt")) << name;
  }
  EXPECT_EQ(errors.Count("Data"), 4);
}

// The file commands take their names as typed with only the values filled
// in: a backslash between folder and file stays a separator whatever letter
// follows it (a display code such as \E or \N, or none), as games made on
// Windows write their paths. Each name is copied (1000 and 10001), gets a
// folder beside it and is deleted.
TEST_F(File_Command_Test, FileNamesKeepTheirBackslashesAndFillInValues) {
  struct Case {
    const char* typed; // without ".txt"
    const char* file;  // what the game folder holds
  } cases[] = {
      {"Save/Data", "Save/Data"},    {"Save\\Data", "Save/Data"},        {"Save\\Edit", "Save/Edit"},
      {"Save\\Notes", "Save/Notes"}, {"Save\\Slot\\v[1]", "Save/Slot7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove_all(game + "/Save");
    std::filesystem::create_directories(game + "/Save");
    const std::string file = game + "/" + c.file, typed = c.typed;
    Write(file + ".txt", "SAVED");
    Script script = Script().Set(2000001, 7);
    script.Add(1000, 0, {2}, {typed + ".txt", typed + "-copy.txt"});
    script.Add(10001, 0, {18}, {typed + ".txt>>" + typed + "-edge.txt"});
    script.Add(1000, 0, {1}, {typed + "-folder"});
    script.Add(1000, 0, {3}, {typed + ".txt"});
    Start_Main(script.End());
    Run_Frames(2);
    EXPECT_EQ(Read(file + "-copy.txt"), "SAVED");
    EXPECT_EQ(Read(file + "-edge.txt"), "SAVED");
    EXPECT_TRUE(std::filesystem::is_directory(file + "-folder"));
    EXPECT_FALSE(Exists(file + ".txt")) << "deleted";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(game + "/Save"))
      left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    const std::string stem = std::filesystem::path(c.file).filename().string();
    EXPECT_EQ(left, (std::vector<std::string>{stem + "-copy.txt", stem + "-edge.txt", stem + "-folder"}));
    for (const Error_Report& report : errors.reports) ADD_FAILURE() << report.All();
    errors.reports.clear();
  }
}

TEST_F(File_Command_Test, PausesTheFrameLoopAndAbortsTheMainScript) {
  // Pauses add up until the frame loop waits them (none runs here); a
  // negative one adds nothing.
  Run_Command(1000, {5, 30}, {});
  Run_Command(1000, {5, -100}, {});
  EXPECT_EQ(The_Runtime_State.extra_wait_ms, 30);
  Run_Command(1000, {5, 40}, {});
  EXPECT_EQ(The_Runtime_State.extra_wait_ms, 70);

  Script script;
  script.Add(1002).Set(2000001, 5).End();
  Start_Main(script);
  Run_Frames(3);
  EXPECT_EQ(Var(1), 0);
  EXPECT_FALSE(Main().Is_Running());
  Abort_Request = 0;
  Event_Interpreter idle;
  The_Screen_State.main_interpreter.Clear();
  Event_Command abort;
  abort.args = {1002};
  idle.Current_Command = &abort;
  idle.Command_Abort_Main_Event();
  EXPECT_EQ(Abort_Request, 0); // no main script runs: nothing to abort
}

TEST_F(File_Command_Test, SetsThePictureTileTable) {
  Screen_State& ss = The_Screen_State;
  ss.tile_sizes = {320032};
  Run_Command(10001, {20}, {"a.png=>0,1,2/3,4"});
  EXPECT_TRUE(ss.tile_files.empty()); // slot 1 is not above 1
  Run_Command(10001, {20}, {"tiles.png=>1,5,6/0,7"});
  ASSERT_EQ(ss.tile_files.size(), 3u);
  EXPECT_EQ(ss.tile_files[2], "tiles.png");
  EXPECT_EQ(ss.tile_offsets_x[2], 5);
  EXPECT_EQ(ss.tile_offsets_y[2], 6);
  EXPECT_EQ(ss.tile_frame_counts[2], 1);
  EXPECT_EQ(ss.tile_frame_intervals[2], 7);
  EXPECT_EQ(The_Runtime_State.tile_refresh_request, 1);
  Run_Command(10001, {20}, {"more.png=>3,9"}); // missing separators: the rest empty
  ASSERT_EQ(ss.tile_files.size(), 5u);
  EXPECT_EQ(ss.tile_offsets_x[4], 9);
  EXPECT_EQ(ss.tile_offsets_y[4], 0);
  EXPECT_EQ(ss.tile_frame_counts[4], 1);
  Run_Command(10001, {20}, {"huge.png=>2000000000,1,1/1,1"});
  EXPECT_EQ(ss.tile_files.size(), 5u);
  Run_Command(10001, {20}, {"no arrow"});
  EXPECT_EQ(errors.Count("[MapSetting Error]"), 1);
  Run_Command(10001, {20}, {"RESET"});
  EXPECT_TRUE(ss.tile_files.empty());
  EXPECT_TRUE(ss.tile_offsets_x.empty());
  EXPECT_TRUE(ss.tile_frame_intervals.empty());
  EXPECT_EQ(ss.tile_sizes, std::vector<int32_t>{320032});
}

TEST_F(File_Command_Test, ScreenCapturesDecodeAsTheFramesPixels) {
  Fresh_Screen(16, 8);
  Draw_Box(0, 0, 8, 8, 0xFF0000, 1);
  Draw_Box(8, 0, 16, 8, 0x0000FF, 1);
  Run_Command(1000, {4}, {"Shot.png"});
  Run_Command(1000, {0}, {"Shot.jpg"});
  Run_Command(10001, {17}, {"Shot95.jpg"});
  EXPECT_TRUE(errors.reports.empty());
  auto near = [](uint32_t got, uint32_t want, int tolerance) {
    for (int c = 0; c < 24; c += 8)
      if (std::abs(int((got >> c) & 255) - int((want >> c) & 255)) > tolerance) return false;
    return true;
  };
  for (const char* name : {"Shot.png", "Shot.jpg", "Shot95.jpg"}) {
    const std::string bytes = Read(game + "/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes.substr(0, 4) == "\x89PNG", std::string(name) == "Shot.png") << name;
    int g = Graph_Create_From_Image_Memory(bytes.data(), bytes.size());
    ASSERT_GT(g, 0) << name;
    int w = 0, h = 0;
    Graph_Get_Size(g, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    const int tolerance = std::string(name) == "Shot.png" ? 0 : 16;
    EXPECT_TRUE(near(Graph_Get_Pixel(g, 2, 4), 0xFF0000, tolerance)) << name;
    EXPECT_TRUE(near(Graph_Get_Pixel(g, 13, 4), 0x0000FF, tolerance)) << name;
    Graph_Delete(g);
  }
}

TEST_F(File_Command_Test, APictureShowsACaptureOfTheGameFolder) {
  Fresh_Screen(8, 8);
  Draw_Box(0, 0, 8, 8, 0x00FF00, 1);
  Run_Command(1000, {4}, {"Shot.png"});
  // Show picture 1 from the file "../Shot.png": out of the data folder, into the game folder.
  Run_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"../Shot.png"});
  const Picture* p = The_Picture_List.Find(1);
  ASSERT_NE(p, nullptr);
  EXPECT_GT(p->graph, 0);
  EXPECT_TRUE(errors.reports.empty());
  Run_Command(150, {0, 2, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"../../outside/secret.txt"});
  const Picture* q = The_Picture_List.Find(2);
  EXPECT_TRUE(q == nullptr || q->graph <= 0);
}

// A picture shows a capture; a second capture into the same file is what it
// shows then, however the picture and the capture write the file's name:
// from the data folder or from the game folder, with "\" or "/", the data
// folder's name in another letter case, as JPEG or PNG.
TEST_F(File_Command_Test, APictureOfACaptureShowsTheNextCaptureIntoItsFile) {
  struct Case {
    const char* capture; // from the game folder
    const char* picture; // from the data folder
    int kind;            // 0 JPEG, 4 PNG
  };
  const Case cases[] = {
      {"Shot.png", "../Shot.png", 4},
      {"Save/x.png", "../Save/x.png", 4},
      {"Save/Thumb06.png", "..\\Save\\Thumb06.png", 4},
      {"Save\\Thumb07.png", "../Save/Thumb07.png", 4},
      {"Save/Thumb08.jpg", "..\\Save\\Thumb08.jpg", 0},
      {"Data/Picture/Thumb03.png", "Picture/Thumb03.png", 4},
      {"data/Picture/Thumb04.png", "Picture/Thumb04.png", 4},
      {"Data\\Picture\\Thumb05.jpg", "Picture/Thumb05.jpg", 0},
  };
  std::filesystem::create_directories(game + "/Data/Picture");
  std::filesystem::create_directories(game + "/Save");
  Fresh_Screen(8, 8);
  auto near = [](uint32_t got, uint32_t want) {
    for (int c = 0; c < 24; c += 8)
      if (std::abs(int((got >> c) & 255) - int((want >> c) & 255)) > 16) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.capture) + " shown as " + c.picture);
    Draw_Box(0, 0, 8, 8, 0x00FF00, 1);
    Run_Command(1000, {c.kind}, {c.capture});
    Run_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {c.picture});
    const Picture* p = The_Picture_List.Find(1);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->graph, 0);
    EXPECT_TRUE(near(Graph_Get_Pixel(p->graph, 4, 4), 0x00FF00));
    Draw_Box(0, 0, 8, 8, 0xFF0000, 1);
    Run_Command(1000, {c.kind}, {c.capture});
    p = The_Picture_List.Find(1);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->graph, 0);
    EXPECT_TRUE(near(Graph_Get_Pixel(p->graph, 4, 4), 0xFF0000)) << "the first capture is still shown";
    Run_Command(150, {2, 1, 0}, {});
  }
  EXPECT_TRUE(errors.reports.empty());
}

// A picture shows a file of the game; a script then copies another image
// over it (1000 kind 2, 10001 sub-code 18, the target named in another
// letter case or from the game folder) or deletes it (1000 kind 3). From
// the next frame on the picture shows what the file holds now, and so does
// a second picture shown of the file; a deleted file stays shown where it
// is shown, without a report.
TEST_F(File_Command_Test, APictureOfAFileShowsWhatAScriptCopiesOverIt) {
  struct Case {
    const char* name;
    const char* picture; // from the data folder
    int32_t code;        // 1000 or 10001
    int32_t kind;
    std::vector<std::string> strings;
    uint32_t shown; // the colour both pictures show afterwards
  };
  constexpr uint32_t Old = 0xFF0000FF, New = 0xFF00FF00;
  const Case cases[] = {
      {"a copy", "Picture/a.png", 1000, 2, {"new.png", "Data/Picture/a.png"}, New},
      {"a copy onto the name in capitals", "picture/b.png", 1000, 2, {"new.png", "DATA/PICTURE/B.PNG"}, New},
      {"an extended copy", "Picture\\c.png", 10001, 18, {"new.png>>Data/Picture/c.png"}, New},
      {"a copy into the game folder", "../d.png", 1000, 2, {"new.png", "d.png"}, New},
      {"a delete", "../e.png", 1000, 3, {"e.png"}, Old},
  };
  std::filesystem::create_directories(game + "/Data/Picture");
  ASSERT_TRUE(Demo_Canvas(4, 4, New).Save_Png(game + "/new.png"));
  for (const char* file :
       {"Data/Picture/a.png", "Data/Picture/b.png", "Data/Picture/c.png", "d.png", "e.png"})
    ASSERT_TRUE(Demo_Canvas(4, 4, Old).Save_Png(game + "/" + file));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {c.picture});
    const Picture* p = The_Picture_List.Find(1);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->graph, 0);
    EXPECT_EQ(Graph_Get_Pixel(p->graph, 1, 1), Old);
    Run_Command(c.code, {c.kind}, c.strings);
    Update_Pictures(); // the frame's picture update
    p = The_Picture_List.Find(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Graph_Get_Pixel(p->graph, 1, 1), c.shown) << "the picture shown before";
    Run_Command(150, {0, 2, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {c.picture});
    const Picture* q = The_Picture_List.Find(2);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(Graph_Get_Pixel(q->graph, 1, 1), c.shown) << "the picture shown after";
    Run_Command(150, {2, 1, 0}, {});
    Run_Command(150, {2, 2, 0}, {});
    Update_Pictures(); // the erased pictures go, and their image with them
  }
  EXPECT_TRUE(errors.reports.empty());
}

// The same through links that stay in the game folder: an image named
// through a link to its folder, or at its folder and written through the
// link; an image whose name is a link to another file, written at that
// file or over the link itself. Both caches of images by name show what
// the file holds now: the picture of the file, and the string picture that
// shows it in its text (which takes the new image's width).
TEST_F(File_Command_Test, AnImageNamedThroughALinkShowsWhatAScriptCopiesOverIt) {
  struct Case {
    const char* name;
    const char* image;  // from the data folder
    const char* target; // of the copy
  };
  constexpr uint32_t Old = 0xFF0000FF, New = 0xFF00FF00;
  const Case cases[] = {
      {"named through a folder link, written at its folder", "Pics/a.png", "Data/Picture/a.png"},
      {"written through a folder link", "Picture/b.png", "Data/Pics/b.png"},
      {"named by a link, written at the file it leads to", "Picture/c.png", "Data/Picture/real_c.png"},
      {"named by a link, written over the link", "Picture/d.png", "Data/Picture/d.png"},
  };
  std::filesystem::create_directories(game + "/Data/Picture");
  ASSERT_TRUE(Demo_Canvas(8, 8, New).Save_Png(game + "/new.png"));
  for (const char* file : {"a.png", "b.png", "real_c.png", "real_d.png"})
    ASSERT_TRUE(Demo_Canvas(4, 4, Old).Save_Png(game + "/Data/Picture/" + file));
  std::filesystem::create_directory_symlink("Picture", game + "/Data/Pics");
  std::filesystem::create_symlink("real_c.png", game + "/Data/Picture/c.png");
  std::filesystem::create_symlink("real_d.png", game + "/Data/Picture/d.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {c.image});
    Run_Command(150, {2 << 4, 2, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0},
                {std::string("\\img[") + c.image + "]"});
    const Picture* p = The_Picture_List.Find(1);
    const Picture* text = The_Picture_List.Find(2);
    ASSERT_TRUE(p && text);
    ASSERT_GT(p->graph, 0);
    EXPECT_EQ(Graph_Get_Pixel(p->graph, 1, 1), Old);
    const int32_t old_width = text->width;
    ASSERT_GT(old_width, 0);
    Run_Command(1000, {2}, {"new.png", c.target});
    Update_Pictures(); // the frame's picture update
    p = The_Picture_List.Find(1);
    text = The_Picture_List.Find(2);
    ASSERT_TRUE(p && text);
    EXPECT_EQ(Graph_Get_Pixel(p->graph, 1, 1), New) << "the picture of the file";
    EXPECT_EQ(text->width, 2 * old_width) << "the string picture";
    Run_Command(150, {2, 1, 0}, {});
    Run_Command(150, {2, 2, 0}, {});
    Update_Pictures();
  }
  EXPECT_TRUE(errors.reports.empty());
}

// Both restarts start the executable the player runs, whatever became of
// its file, with the command line it was started with; one that cannot be
// made is reported, and the player ends with status 1, Game.ini written.
TEST_F(File_Command_Test, RestartsTheExecutableItRunsAndReportsARestartThatCannotBeMade) {
  struct Exited {
    int code;
  };
  struct Case {
    const char* name;
    int32_t code;
    bool made;
    int status;
  };
  const Case cases[] = {
      {"1001, made", 1001, true, 0},
      {"10001 sub-code 14, made", 10001, true, 0},
      {"1001, the executable cannot be started", 1001, false, 1},
      {"10001 sub-code 14, the executable cannot be started", 10001, false, 1},
  };
  The_Game_Paths.arguments = {"/opt/game/player", "-f", "My Data", "a;b $(x)"};
  const int scene = The_Runtime_State.scene_index; // a player that ended leaves none to go on with
  for (const Case& c : cases) {
    The_Runtime_State.scene_index = scene;
    std::vector<std::pair<std::string, std::vector<std::string>>> replaced;
    Process_Launcher launcher;
    launcher.replace = [&](const std::string& program, const std::vector<std::string>& arguments) {
      replaced.push_back({program, arguments});
      errno = EACCES;
      return c.made;
    };
    Process_Set_Launcher(launcher);
    Process_Set_Exit_Hook([](int code) { throw Exited{code}; });
    // The player as its start leaves it: Game.ini read, its end set.
    int start = 0, soft = 0, window = 0, sound = 0, frame_skip = 0;
    Read_Config_File(start, soft, window, sound, frame_skip);
    Set_Game_Ending();
    std::filesystem::remove(game + "/Game.ini");
    errors.reports.clear();
    Script script;
    if (c.code == 1001)
      script.Add(1001);
    else
      script.Add(10001, 0, {14});
    script.End();
    Start_Main(script);
    int status = -1;
    try {
      Run_Frames(1);
    } catch (const Exited& exited) {
      status = exited.code;
    }
    Main().Clear();
    Process_Set_Exit_Hook(nullptr);
    Process_Set_Launcher(Process_Launcher{});
    EXPECT_EQ(status, c.status) << c.name;
    ASSERT_EQ(replaced.size(), 1u) << c.name;
    EXPECT_EQ(replaced[0].first, System_Running_Exe_Path) << c.name;
    EXPECT_EQ(replaced[0].second, The_Game_Paths.arguments) << c.name;
    EXPECT_TRUE(Exists(game + "/Game.ini")) << c.name;
    bool reported = false;
    for (const auto& report : errors.reports)
      reported = reported || report.All().find("could not be restarted (" +
                                               std::string(std::strerror(EACCES)) + ")") != std::string::npos;
    EXPECT_EQ(reported, !c.made) << c.name;
  }
}

TEST_F(File_Command_Test, TheStringCommandWritesAndReadsAFileOfTheGameFolder) {
  The_Variable_Store.String_Variables.assign(5, std::string());
  Script script;
  script.Add(122, 0, {3000001, 0 << 8, 0}, {"line1\nline2"})
      .Add(122, 0, {3000001, 6 << 8, 0}, {"Notes/out.txt"})
      .Add(122, 0, {3000002, 5 << 8, 0}, {"notes/OUT.TXT"})
      .Add(122, 0, {3000003, 14 << 8, 0}, {"Notes/out.txt"})
      .Add(122, 0, {3000004, 7 << 8, 0}, {"Notes"})
      .End();
  Start_Main(script);
  Run_Frames(3);
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_EQ(Read(game + "/Notes/out.txt"), "line1\r\nline2");
  EXPECT_EQ(The_Variable_Store.Get_String(3000001), "line1\nline2"); // a write leaves the target
  EXPECT_EQ(The_Variable_Store.Get_String(3000002).find("line1"), 0u);
  EXPECT_NE(The_Variable_Store.Get_String(3000002).find("line2"), std::string::npos);
  EXPECT_EQ(The_Variable_Store.Get_String(3000003), Bytes_To_Base64("line1\r\nline2", 12));
  EXPECT_EQ(The_Variable_Store.Get_String(3000004), "out.txt");
}

TEST_F(File_Command_Test, TheStringCommandExpandsItsNamesBeforeOpeningThem) {
  The_Variable_Store.String_Variables.assign(8, std::string());
  The_Variable_Store.Set_Number(2000000, 5);
  The_Variable_Store.Set_String(3000000, 0, "Notes");
  Script script;
  script.Add(122, 0, {3000001, 0 << 8, 0}, {"data"})
      .Add(122, 0, {3000001, 6 << 8, 0}, {"\\s[0]/out\\v[0].txt"})
      .Add(122, 0, {3000002, 5 << 8, 0}, {"Notes/out\\v[0].txt"})
      .Add(122, 0, {3000003, 14 << 8, 0}, {"Notes/out\\v[0].txt"})
      .Add(122, 0, {3000004, 7 << 8, 0}, {"\\s[0]"})
      .Add(122, 0, {3000005, 5 << 8, 0}, {"<<GET_FILE_EXIST>>\\s[0]/out\\v[0].txt"})
      .End();
  Start_Main(script);
  Run_Frames(3);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  EXPECT_EQ(Read(game + "/Notes/out5.txt"), "data");
  EXPECT_EQ(The_Variable_Store.Get_String(3000002), "data");
  EXPECT_EQ(The_Variable_Store.Get_String(3000003), Bytes_To_Base64("data", 4));
  EXPECT_EQ(The_Variable_Store.Get_String(3000004), "out5.txt");
  EXPECT_EQ(The_Variable_Store.Get_String(3000005), "1");
}

// A file whose text would pass the string limit is not read into a string
// (as text or in Base64): the read reports it once and gives no file; a file
// just inside the limit is read whole.
TEST_F(File_Command_Test, AFileLongerThanAStringMayBeIsNotRead) {
  The_Variable_Store.String_Variables.assign(5, std::string());
  Write(game + "/long.txt", std::string(String_Value_Limit + 1, 'a'));
  Write(game + "/limit.txt", std::string(String_Value_Limit, 'a'));
  Write(game + "/base64.bin", std::string(String_Value_Limit / 4 * 3 + 1, 'a'));
  Start_Main(Script()
                 .Add(122, 0, {3000001, 5 << 8, 0}, {"long.txt"})
                 .Add(122, 0, {3000002, 14 << 8, 0}, {"base64.bin"})
                 .Add(122, 0, {3000003, 5 << 8, 0}, {"limit.txt"})
                 .End());
  Run_Frames(1);
  EXPECT_EQ(The_Variable_Store.Get_String(3000001), "<NoFile>");
  EXPECT_EQ(The_Variable_Store.Get_String(3000002), "<NoFile>");
  EXPECT_EQ(The_Variable_Store.Get_String(3000003).size(), String_Value_Limit);
  EXPECT_EQ(errors.reports.size(), 1u) << "the first refusal is reported";
}

// A name whose values would make it longer than a string may be (twenty
// copies of a 1 MiB string variable) is refused as the too-long string it
// is, and the file command does nothing with what was filled in before the
// refusal: no capture, folder, copy, delete or picture-tile entry, and no
// second report (that the half-made name is outside the game folder, that
// a ">>" or "=>" is missing, ...). The first refusal of the game is
// reported, the later ones are not.
TEST_F(File_Command_Test, ANameOverTheStringLimitDoesNothing) {
  The_Variable_Store.String_Variables.assign(5, std::string());
  std::string codes;
  for (int i = 0; i < 20; ++i) codes += "\\s[1]";
  Write(game + "/source.txt", "SOURCE");
  struct Case {
    const char* what;
    int32_t code;
    std::vector<int32_t> args;
    std::vector<std::string> strings;
  };
  const Case cases[] = {
      {"JPEG capture", 1000, {0}, {"shot" + codes + ".jpg"}},
      {"folder", 1000, {1}, {"Made/" + codes}},
      {"copy from", 1000, {2}, {codes + ".txt", "copy.txt"}},
      {"copy onto", 1000, {2}, {"source.txt", "Made/" + codes}},
      {"delete", 1000, {3}, {"Save/" + codes}},
      {"PNG capture", 1000, {4}, {"shot" + codes + ".png"}},
      {"extended JPEG capture", 10001, {17}, {"shot" + codes + ".jpg"}},
      {"extended copy", 10001, {18}, {codes + ">>copy.txt"}},
      {"map setting", 10001, {20}, {codes}},
  };
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game))
      names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  std::string too_long =
      Message_Text(u"文字列が長すぎます（%d バイト）。%d バイトを超える文字列は扱えません");
  too_long = too_long.substr(0, too_long.find("%d"));
  int refusals = 0;
  for (const Case& c : cases) {
    Script script = Script().Add(122, 0, {3000001, 0, 0}, {std::string(size_t(1) << 20, 'a')});
    script.Add(c.code, 0, c.args, c.strings);
    Start_Main(script.End());
    Run_Frames(1);
    EXPECT_EQ(listing(), before) << c.what;
    EXPECT_TRUE(The_Screen_State.tile_files.empty()) << c.what;
    for (const Error_Report& report : errors.reports) {
      if (report.line1.find(too_long) != std::string::npos)
        ++refusals;
      else
        ADD_FAILURE() << c.what << ": " << report.All().substr(0, 100);
    }
    errors.reports.clear();
  }
  EXPECT_EQ(refusals, 1);
}
