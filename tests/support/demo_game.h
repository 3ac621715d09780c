// The demo game: a small, complete game folder made from code, the project's
// showcase and end-to-end fixture. Every file is written by the fixture
// writers; every image is drawn here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/database.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "support/demo_png.h"

// Variables the demo's scripts count in: the opening's wait loop (3 when it
// has run), and the well's parallel page on the start map.
constexpr int32_t Demo_Opening_Loop_Variable = 2000003;
constexpr int32_t Demo_Well_Started_Variable = 2000001;
constexpr int32_t Demo_Well_Count_Variable = 2000002;
// Set by the house's automatic greeting on the first visit.
constexpr int32_t Demo_House_Visited_Variable = 2000004;
// The answer to the greeting's choice at the start: 1 the first, 2 the second.
constexpr int32_t Demo_Greeting_Answer_Variable = 2000005;

// The doors of the village house and of its exit prepare the rule
// transition, change the tone, play the cursor sound effect and transfer the
// player with this option word (bits 4..7: 1 runs the prepared transition
// from the screen as it is; 0 none).
constexpr int32_t Demo_Door_Transfer_Option = 1 << 4;
// The house door on the village map and the house's entrance, in tiles:
// the house's exit leads to the tile below the door. The house is as large
// as the screen; its exit is in the bottom wall, above it the entrance.
constexpr int32_t Demo_House_Width = 20, Demo_House_Height = 15;
constexpr int32_t Demo_House_Entry_X = 6, Demo_House_Entry_Y = Demo_House_Height - 2;
constexpr int32_t Demo_Village_Door_X = 5, Demo_Village_Door_Y = 6;

// The picture that frames the message window while a message is shown.
constexpr int32_t Demo_Message_Frame_Picture = 99;

// The guest in the house walks two tiles left from here and back, for ever.
constexpr int32_t Demo_Guest_Event = 2, Demo_Guest_X = 4, Demo_Guest_Y = 4;

// The easel in the house: talked to, it shows pictures 40 to 43 (the title
// picture, its name, a bird that flies across and a looping movie) until the
// message it shows is closed.
constexpr int32_t Demo_Easel_X = 10, Demo_Easel_Y = 5;
constexpr int32_t Demo_Show_First_Picture = 40;
// Where the easel's movie plays (its top left corner, in pixels): above the
// message window, which covers the screen's lower part, and right of the
// show's title, which is centred in the part of the screen left of it.
constexpr int32_t Demo_Show_Movie_X = 456, Demo_Show_Movie_Y = 24;

// The lantern post on the village map, in tiles: talking to it shows
// pictures 30 and 31 of its glow with a blink, a hue filter and a pulse.
constexpr int32_t Demo_Lantern_Post_X = 8, Demo_Lantern_Post_Y = 11;
constexpr int32_t Demo_Lantern_Warm_Picture = 30, Demo_Lantern_Blue_Picture = 31;

// The scribe in the house saves into and loads from this slot; where he sits.
constexpr int32_t Demo_Save_Slot = 1;
constexpr int32_t Demo_Scribe_X = 2, Demo_Scribe_Y = 7;

// The counting common event: a loop counts up to 5 (then breaks), a branch
// sorts each pass into even and odd; done becomes 1 at its end.
constexpr int32_t Demo_Counter_Variable = 2000020;
constexpr int32_t Demo_Even_Count_Variable = 2000021;
constexpr int32_t Demo_Odd_Count_Variable = 2000022;
constexpr int32_t Demo_Counting_Done_Variable = 2000023;
// Its index among the common events.
int Demo_Counting_Event();

// The rule image of the doors' transition (row 0 of system-database type 11):
// grey levels from dark in the middle to light at the corners.
Demo_Canvas Demo_Rule_Image(int width, int height);

// The shop in the house: the shopkeeper reads the lantern's price (user
// database) and the stock (changeable database type Demo_Shop_Type), asks
// the buyer's name with a text entry, writes the name into the stock row
// and takes one lantern off the stock.
constexpr int32_t Demo_Shop_Type = 1;
constexpr int32_t Demo_Shop_Event = 4; // on the house map, in front of the counter
constexpr int32_t Demo_Shop_Price_Variable = 2000030;
constexpr int32_t Demo_Shop_Stock_Variable = 2000031;
constexpr int32_t Demo_Shop_Name_String = 3000001;
constexpr int32_t Demo_Shop_Start_Stock = 3;
// While the name is typed: the frame and the question, as pictures.
constexpr int32_t Demo_Name_Entry_Frame_Picture = 97, Demo_Name_Entry_Question_Picture = 98;

// The stray cat on the village map (its event and tile) joins the party as
// member 2 and sets the variable to 1; the drummer shakes the screen for the
// frames given.
constexpr int32_t Demo_Cat_Joined_Variable = 2000036;
constexpr int32_t Demo_Stray_Cat_Event = 36, Demo_Stray_Cat_X = 6, Demo_Stray_Cat_Y = 12;
constexpr int32_t Demo_Drummer_Event = 37, Demo_Drummer_X = 2, Demo_Drummer_Y = 12;
constexpr int32_t Demo_Shake_Frames = 60;

// The map files, relative to the data folder, by map number.
std::vector<std::string> Demo_Map_Files();
// The images the demo's records name, relative to the data folder.
std::vector<std::string> Demo_Image_Files();

Common_Event_List Demo_Common_Events();
Tile_Set_List Demo_Tile_Sets();
Map_Data Demo_Map(int number);
// The user, changeable or system database (Db_Kind_*); the system one names the maps.
Database Demo_Database(int kind);

// Builds the demo game in `folder` (created when missing): Data/BasicData/
// Game.dat, the three databases, CommonEvent.dat, TileSetData.dat, the maps,
// the images and the sounds. `language` is Game.dat's message language,
// which picks the language of the greeting; `data_version` is the game-data
// version Game.dat carries (16-bit setting 15), the newest unless an older
// game is wanted. False, with the path that failed in `error`, when a file
// cannot be written.
constexpr int Demo_Japanese = 0, Demo_English = 1;
constexpr int Demo_Newest_Data_Version = 10000;
bool Make_Demo_Game(const std::string& folder, std::string* error = nullptr, int language = Demo_English,
                    int data_version = Demo_Newest_Data_Version);

// The demo builder's command line: OUTPUT_FOLDER [--japanese] [--data-version N],
// or --help / -h (anywhere) for the usage. An output folder that starts with "-"
// is refused (it is a mistyped option, not a folder).
struct Demo_Game_Arguments {
  enum Outcome { Build, Usage, Refused } outcome = Refused;
  std::string folder;
  int language = Demo_English;
  int data_version = Demo_Newest_Data_Version;
};
Demo_Game_Arguments Read_Demo_Game_Arguments(const std::vector<std::string>& arguments);
// The usage text, one option a line, for the program `name`.
std::string Demo_Game_Usage(const std::string& name);
