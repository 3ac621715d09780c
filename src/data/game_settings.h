// The game-wide settings the editor writes into "BasicData/Game.dat": screen
// and chip size, frame rate, character movement rules, MIDI, text rendering,
// font names, title, loading screen, hot-key enables, code page, language and
// the editor's version.
//
// Every other part addresses a setting by its list and index (byte setting n,
// 16-bit setting n, text setting n). A read replaces entries in place,
// lengthens a list when the file holds more entries and never shortens it:
// entries the file does not reach keep what they held.
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <string>
#include <vector>

struct Byte_Cursor;

// Byte settings (index: meaning).
enum Game_Byte_Setting {
  Byte_Chip_Size = 0,            // map chip size in pixels (16, 32, 40, 48)
  Byte_Character_Layout = 1,     // 8: eight-direction sheets, else four
  Byte_Input_Directions = 2,     // 8 with diagonals, 4 without
  Byte_Use_Midi = 3,             // 1: the MIDI player is bound at start-up
  Byte_Frame_Rate = 4,           // frames per second; the frame interval is 60 / this
  Byte_Character_Shadow = 5,     // 1: sprites also draw their system-database image
  Byte_Midi_Output = 6,          // 0: MIDI device -1, else -1100
  Byte_Walk_Patterns = 7,        // walking-animation patterns, 3 or 5
  Byte_Whole_Tile_Steps = 8,     // 1: a step moves a whole tile
  Byte_Two_Row_Body = 9,         // 1: characters take two half-tile rows
  Byte_Text_Drawing = 10,
  Byte_Text_Spacing_1 = 11,
  Byte_Text_Spacing_2 = 12,
  Byte_Text_Rendering = 14, // 0 smoothed, 1 and 2 unsmoothed
  Byte_Raised_15 = 15,
  Byte_Raised_16 = 16,
  Byte_Code_Page = 17,         // code-page index of the game's texts
  Byte_Draw_Filter = 18,       // 0 nearest, else linear sampling
  Byte_Run_In_Background = 19, // 1: keeps running while inactive
  Byte_Language = 20,          // message language of a Japanese game: 0 Japanese, 1 English
  Byte_Free_Screen_Size = 21,  // 0: the screen is chip x 20 by chip x 15
  Byte_Key_F4 = 22,
  Byte_Key_F5 = 23,
  Byte_Key_F8 = 24,
  Byte_Key_F11 = 25,
  Byte_Key_F12 = 26,
  Byte_Key_Screenshot = 27,
  Byte_Window_Scale = 32,  // window scale factor of the base screen
  Byte_Loading_Fades = 33, // bit 0 fade-in, bit 1 fade-out of the loading screen
  Byte_Walk_Order = 34,    // 0 back and forth, else cycling
  Byte_Setting_Count = 35,
};

// 16-bit settings (index: meaning). 1, 3, ..., 13: step values of the player
// for move speeds 0..6; 2, 4, ..., 14: of the map events.
enum Game_Word_Setting {
  Word_Data_Version = 15, // game-data version
  Word_Screen_Width = 16, // base pixels, used when byte setting 21 is not 0
  Word_Screen_Height = 17,
  Word_Editor_Version = 18, // editor version x 100
  Word_Gauge_X = 19,        // loading gauge position
  Word_Gauge_Y = 20,
  Word_Setting_Count = 22,
};

// Text settings (index: meaning).
enum Game_Text_Setting {
  Text_Title = 0,          // window title, save header
  Text_Scattered = 2,      // filled from scattered bytes; not used further
  Text_Font_0 = 3,         // font names of font slots 0..3: 3, 4, 5, 6
  Text_Player_Graphic = 7, // the player's graphic at the start
  Text_Title_Plus = 8,     // text for "<TITLE_PLUS>"
  Text_Loading_Background = 9,
  Text_Loading_Gauge = 10,
  Text_Title_Template_1 = 11,
  Text_Title_Template_2 = 12,
  Text_Setting_Count = 13,
};

struct Game_Settings {
  std::vector<int8_t> byte_settings;      // 35 entries when built
  std::vector<int16_t> word_settings;     // 22 entries when built
  int text_encoding = -1;                 // -1 before the first read, then 1 UTF-8, 0 code page
  std::vector<std::string> text_settings; // 13 entries when built

  Game_Settings();

  // -1, 0 or 1 (see text_encoding).
  int Is_Utf8() const { return text_encoding; }

  // Entry n, or 0 / "" beyond the list.
  int Byte(int n) const { return n >= 0 && size_t(n) < byte_settings.size() ? byte_settings[size_t(n)] : 0; }
  int Word(int n) const { return n >= 0 && size_t(n) < word_settings.size() ? word_settings[size_t(n)] : 0; }
  const std::string& Text(int n) const;

  // Reads a Game.dat into this object. `report` allows the boxes of a
  // missing file and of the version warning. 1 when read and accepted; 0
  // when missing, damaged, or its format byte is not 0xC2 / 0xC3 (what was
  // read before the fault stays applied).
  int Load(const std::string& path, bool report);
  // The same over the bytes of a Game.dat held in memory.
  int Load_From_Memory(std::vector<uint8_t> bytes, bool report);
  // The same over a cursor holding the whole file at position 0.
  int Read(Byte_Cursor& in, bool report);

  bool operator==(const Game_Settings&) const = default;
};

// The game's settings (one object for the whole run).

// Reads Game.dat at `path` into The_Game_Settings (see Game_Settings::Load).
int Load_Game_Settings(const std::string& path, bool report);

// The player's version code (major x 100 + minor / 10); compared with the
// editor version of Game.dat. Start-up sets it; 0 before.
