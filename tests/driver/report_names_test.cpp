// Every report that names a file of the game names it as it lies in the
// game folder ("Data/BasicData/Game.dat"), as the game's data and the editor
// name it, never by the machine's path to the folder: the start-up's boxes,
// and the reports of the files a running game's scripts reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/window.h"
#include "shell/globals.h"
#include "support/archive_writer.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"

namespace {

// The opening event of the start map runs while this variable is 0 and sets it to 1 after the
// commands under test, which is what makes them run once.
constexpr int32_t Started_Variable = 2000000;
// Written both into the game's own data and into the heads of its save files; a save counts as
// this game's own by carrying the same title.
const char* const Title = "Report Game";

// A save file of this game's title (or another's) with the given bytes for
// its parts, stored plain (all seeds 0).
std::string Save_File_Bytes(const std::string& title, const std::string& parts) {
  std::string bytes(20, '\0');
  bytes[6] = 'U';
  bytes += char(25);
  // The length counts the closing zero and is stored low byte first. "Report Game" has 11
  // characters, so 12 is written as the bytes 12 and 0, then the text, then the zero, which has to
  // be added by hand because appending a string leaves its terminator out.
  const size_t length = title.size() + 1;
  bytes += char(length & 0xFF);
  bytes += char(length >> 8);
  bytes += title;
  bytes += '\0';
  bytes += char(140);
  bytes += '\0';
  return bytes + parts;
}

// The minimal game titled Title with ten variables, one tile set, BGM row 0
// naming "BGM/village.ogg" and transition rule image 0 naming
// "Picture/rule.png" (neither there), and a start map whose first event
// runs `commands` once by itself; a second event shows the character
// graphic `chip` when it is not empty.
void Write_Running_Game(Game_Folder_Test& test, const std::vector<Event_Command>& commands,
                        const std::string& chip = "") {
  Game_Dat_Fixture game = Default_Game_Dat();
  game.texts[0] = Title;
  test.Write_Minimal_Game(game);
  const std::string data = test.folder + "Data/";
  Database system = Plain_System_Database();
  Database music;
  // Starting from no types puts the added type at index 0, from where it is copied into the system
  // database.
  music.Set_Type_Count(0);
  Add_Db_Type(music, "BGM", {{"file", 2, 0}}, {"village"}, {{}}, {{"BGM/village.ogg"}});
  // The type and its definition go to the same index, as the two lists are read side by side; type
  // 1 is where the music command with plain numbers finds its file.
  system.types[1] = music.types[0];
  system.definitions[1] = music.definitions[0];
  // Transition rule image 0 names "Picture/rule.png" (not there).
  Database rules;
  rules.Set_Type_Count(0);
  Add_Db_Type(rules, "rules", {{"file", 2, 0}}, {"rule"}, {{}}, {{"Picture/rule.png"}});
  system.types[11] = rules.types[0];
  system.definitions[11] = rules.definitions[0];
  // A failed ASSERT leaves only this function, so the test body looks at HasFatalFailure after the
  // case has written its folder.
  ASSERT_TRUE(Write_Database_Pair(test.folder, "BasicData/SysDataBase", system));
  Tile_Set_List tiles;
  tiles.sets.resize(1);
  ASSERT_TRUE(Write_Tile_Set_Data(data + "BasicData/TileSetData.dat", tiles));

  Map_Data map;
  map.Init_Layers();
  Event_Page opening;
  opening.conditions.trigger = 1; // starts by itself while the variable is 0
  opening.conditions.ops[0] = 0x21;
  opening.conditions.left[0] = Started_Variable;
  opening.conditions.right[0] = 0;
  opening.commands = commands;
  // The variable is set after the given commands, so the page stays valid until they have run and
  // does not start again in the frames that follow. Callers pass neither this command nor the
  // closing 0; with an empty list the event just sets the variable.
  opening.commands.push_back(Make_Event_Command(121, {Started_Variable, 1, 0, 0}));
  opening.commands.push_back(Make_Event_Command(0));
  Map_Event_Data runner;
  runner.head.id = 1;
  runner.head.x = 4, runner.head.y = 12;
  runner.pages = {opening};
  map.events.push_back(runner);
  if (!chip.empty()) {
    // No condition on Started_Variable is set here, so the character does not wait for the runner
    // event.
    Event_Page shown;
    shown.graphic.file = chip;
    shown.commands = {Make_Event_Command(0)};
    Map_Event_Data character;
    character.head.id = 2;
    character.head.x = 6, character.head.y = 12;
    character.pages = {shown};
    map.events.push_back(character);
  }
  // The counts are filled in once the events are all in the list, since the list holds copies.
  // With a `chip` the map has two events of one page each, without one a single event.
  for (Map_Event_Data& e : map.events) e.head.page_count = int32_t(e.pages.size());
  map.info.event_count = int32_t(map.events.size());
  ASSERT_TRUE(Write_Map_File(data + "MapData/Start.mps", map));
}

// An archive of the given kind and version holding one file, at `name` in
// the game folder.
void Write_Archive(Game_Folder_Test& test, const std::string& name, uint16_t kind, uint16_t version = 8) {
  // The content is the same small entry each time, so the cases differ only in name, kind and
  // version: kinds 0 and 300 make the mixed pair, 7 the unknown kind, and version 7 the old one
  // beside the default 8.
  Archive_Writer writer;
  writer.options.kind = kind;
  writer.options.version = version;
  writer.Add_File("Game.dat", "game dat", Archive_Coding::Lz);
  ASSERT_TRUE(writer.Write(test.folder + name));
}

// Command 122: string variable 1 := `name`, the file the save commands below name.
Event_Command Name_The_File(const std::string& name) {
  // Command 221 then gets 3000001 where the other save cases give a number such as 1 or 2, so the
  // file comes from this string and may lie outside Save/.
  return Make_Event_Command(122, {3000001, 0, 0}, {name});
}

// One run of the game: how its folder is filled, how the run ends, and the pieces of text its
// reports must hold. Exit code 1 goes with the start-up failures, 0 with games that run until the
// test closes the window.
struct Named_Report_Case {
  const char* report;
  std::function<void(Game_Folder_Test&)> write; // the game folder
  int exit_code;                                // of the player
  // A space or line break before a path pins its beginning: " Data/BasicData/Game.dat " is not
  // found in a longer path, where a slash would stand before "Data".
  std::vector<std::string> shown;               // each in a box or in the error log, in either language
};

} // namespace

// Runs the cases one after another in one process and one folder, so each turn of the loop first
// clears what the last one left.
TEST_F(Game_Folder_Test, ReportsNameGameFilesInTheGameFolder) {
  const std::vector<Named_Report_Case> cases = {
      {"no game data", [](Game_Folder_Test&) {}, 1, {"\r\n\r\n Data/"}},
      {"an archive that is none",
       [](Game_Folder_Test& t) { t.Write_File("Data.marl", "not an archive at all"); },
       1,
       {"\r\n\r\n Data.marl"}},
      {"a missing Game.dat",
       [](Game_Folder_Test& t) {
         // The whole game is written first and one file taken away, so nothing else can be what is
         // reported.
         t.Write_Minimal_Game();
         std::filesystem::remove(t.folder + "Data/BasicData/Game.dat");
       },
       1,
       {" Data/BasicData/Game.dat "}},
      {"a damaged database file",
       [](Game_Folder_Test& t) {
         t.Write_Minimal_Game();
         t.Write_File("Data/BasicData/DataBase.dat", "MM");
       },
       1,
       {" Data/BasicData/DataBase.dat "}},
      {"archives of two kinds in the data folder",
       [](Game_Folder_Test& t) {
         t.Write_Minimal_Game();
         Write_Archive(t, "Data/BasicData.marl", 0);
         Write_Archive(t, "Data/MapData.marl", 300);
       },
       1,
       {" Data/BasicData.marl", " Data/MapData.marl"}},
      {"an archive of an unknown kind in the data folder",
       [](Game_Folder_Test& t) {
         t.Write_Minimal_Game();
         Write_Archive(t, "Data/Odd.marl", 7);
       },
       1,
       {"\r\n\r\n Data/Odd.marl"}},
      {"an archive of an old version in the data folder",
       [](Game_Folder_Test& t) {
         t.Write_Minimal_Game();
         Write_Archive(t, "Data/Old.marl", 0, 7);
       },
       1,
       {"\r\n\r\n Data/Old.marl"}},
      {"an archive of an old version in place of the data folder",
       [](Game_Folder_Test& t) { Write_Archive(t, "Data.marl", 0, 7); },
       1,
       {"\r\n\r\n Data.marl"}},
      {"a missing database file",
       [](Game_Folder_Test& t) {
         t.Write_Minimal_Game();
         std::filesystem::remove(t.folder + "Data/BasicData/DataBase.project");
       },
       1,
       {"Data/BasicData/DataBase.project\r\n"}},
      {"damaged common events",
       [](Game_Folder_Test& t) {
         t.Write_Minimal_Game();
         t.Write_File("Data/BasicData/CommonEvent.dat", "MM");
       },
       1,
       {"Data/BasicData/CommonEvent.dat"}},
      {"a missing music file of the system database",
       [](Game_Folder_Test& t) {
         // The command carries only numbers; the path in the report comes from row 0 of the music
         // type that Write_Running_Game put into the system database.
         Write_Running_Game(t, {Make_Event_Command(140, {0, 0})});
       },
       0,
       {"1-0:Data/BGM/village.ogg "}},
      {"a missing sound file by name",
       [](Game_Folder_Test& t) {
         // Here the command itself carries the file name, so no database row is involved.
         Write_Running_Game(
             t, {Make_Event_Command(140, {(2 << 24) | (2 << 4), 0, 0, 0, 0, 0, 0}, {"SE/none.wav"})});
       },
       0,
       {"Data/SE/none.wav"}},
      {"a sound file named like an image",
       [](Game_Folder_Test& t) {
         // The same numbers as for the missing sound; only the extension differs, and this file
         // does not exist either.
         Write_Running_Game(
             t, {Make_Event_Command(140, {(2 << 24) | (2 << 4), 0, 0, 0, 0, 0, 0}, {"SE/face.png"})});
       },
       0,
       {"Data/SE/face.png"}},
      {"a missing transition rule image",
       [](Game_Folder_Test& t) {
         Write_Running_Game(t, {Make_Event_Command(160, {0, 30})});
       },
       0,
       {"Data/Picture/rule.png "}},
      {"a picture that is no image",
       [](Game_Folder_Test& t) {
         t.Write_File("Data/Picture/bad.png", "not an image");
         Write_Running_Game(
             t, {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/bad.png"})});
       },
       0,
       {"Data/Picture/bad.png "}},
      {"a character graphic that is no image",
       [](Game_Folder_Test& t) {
         // No command is needed: drawing the second event asks for the graphic, which exists but
         // holds plain text.
         t.Write_File("Data/CharaChip/bad.png", "not an image");
         Write_Running_Game(t, {}, "CharaChip/bad.png");
       },
       0,
       {"\nData/CharaChip/bad.png\n"}},
      {"a damaged save read for a value",
       [](Game_Folder_Test& t) {
         // The title matches, so the file passes as this game's own and the three bytes after its
         // head are what is damaged. The 1 in command 221 selects SaveData01.
         t.Write_File("Save/SaveData01.sav", Save_File_Bytes(Title, "\xFF\xFF\xFF"));
         Write_Running_Game(t, {Make_Event_Command(221, {2000006, 1, 2000005})});
       },
       0,
       {"\nSave/SaveData01.sav\n"}},
      {"another game's save read for a value",
       [](Game_Folder_Test& t) {
         t.Write_File("Save/SaveData02.sav", Save_File_Bytes("Other Game", ""));
         Write_Running_Game(t, {Make_Event_Command(221, {2000006, 2, 2000005})});
       },
       0,
       {"Save/SaveData02.sav.anotherGame"}},
      {"a damaged save outside the save folder read for a value",
       [](Game_Folder_Test& t) {
         t.Write_File("UserData/System.sav", Save_File_Bytes(Title, "\xFF\xFF\xFF"));
         Write_Running_Game(
             t, {Name_The_File("UserData/System.sav"), Make_Event_Command(221, {2000006, 3000001, 2000005})});
       },
       0,
       {"UserData/System.sav"}},
      {"another game's save outside the save folder read for a value",
       [](Game_Folder_Test& t) {
         t.Write_File("UserData/System.sav", Save_File_Bytes("Other Game", ""));
         Write_Running_Game(
             t, {Name_The_File("UserData/System.sav"), Make_Event_Command(221, {2000006, 3000001, 2000005})});
       },
       0,
       {"UserData/System.sav"}},
      {"a save that cannot be written",
       [](Game_Folder_Test& t) {
         // A folder standing under the save's name makes opening the file for writing fail
         // whatever the user's rights are.
         std::filesystem::create_directories(t.folder + "Save/SaveData03.sav");
         Write_Running_Game(t, {Make_Event_Command(220, {0, 3})});
       },
       0,
       {"\nSave/SaveData03.sav\n"}},
      {"a save that cannot be read, written for a value",
       [](Game_Folder_Test& t) {
         // The folder in the file's place is expected to give two forms of the path, one between
         // spaces and one on a line of its own.
         std::filesystem::create_directories(t.folder + "Save/SaveData04.sav");
         Write_Running_Game(t, {Make_Event_Command(222, {55, 4, 2000005})});
       },
       0,
       {" Save/SaveData04.sav ", "\nSave/SaveData04.sav\n"}},
  };
  // Static, so that the hook's lambda can count without capturing anything.
  static int frames;
  for (const Named_Report_Case& c : cases) {
    SCOPED_TRACE(c.report);
    Reset_World();
    Message_Box_Clear_Recorded();
    // Empties the folder but keeps it. The last case's Game_ErrorLog.txt goes too, so the log read
    // below belongs to this case alone.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry);
    c.write(*this);
    if (HasFatalFailure()) return;
    frames = 0;
    Frame_Loop_Test_Hook = [] {
      // Ends a game that got running; its reports must come within these 30 frames.
      if (++frames == 30) Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), c.exit_code);
    Frame_Loop_Test_Hook = nullptr;
    // The library may still be up after the run; it is ended so that the next case starts without
    // it.
    if (Library_Is_Initialised()) Library_End();
    std::string shown = Read_File("Game_ErrorLog.txt");
    // The line breaks around each box let a piece such as "\nSave/SaveData01.sav\n" match at the
    // very start or end of a box as well.
    for (auto& box : Message_Box_Recorded()) shown += "\n" + box.text + "\n";
    // Both sides are brought to plain line feeds before comparing. "\r\n\r\n Data/" becomes "\n\n
    // Data/": the first pair is replaced at 0, and the search goes on at 1, where the second now
    // begins.
    for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at + 1))
      shown.replace(at, 2, "\n");
    for (const std::string& part : c.shown) {
      std::string wanted = part;
      for (size_t at = wanted.find("\r\n"); at != std::string::npos; at = wanted.find("\r\n", at + 1))
        wanted.replace(at, 2, "\n");
      EXPECT_NE(shown.find(wanted), std::string::npos) << part << " in:\n" << shown;
    }
    // Without its closing slash the folder is found however a report ends it. This also covers
    // pieces with nothing before the path: "Data/SE/none.wav" alone would match inside a full path
    // too.
    const std::string machine = folder.substr(0, folder.size() - 1);
    EXPECT_EQ(shown.find(machine), std::string::npos) << "the machine's path in:\n" << shown;
  }
}
