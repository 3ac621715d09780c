// The message catalogue: every text the player shows is written as its
// Japanese text and looked up here for the current message language.
#pragma once

#include "shell/globals.h"

#include <string>

// 0 Japanese, 1 English; any other value selects a language without texts.

// English name of the system's language ("Japanese", "English", ...), read
// once during start-up; empty when it cannot be read.

// Game.dat's code-page byte and language byte as last read (signed bytes).

// UTF-8 text of the current language for a Japanese key (u"エラー"), from a
// ring of 30 results; "<ERROR STRING>" when the key is not in the table.
const char* Message_Text(std::u16string key);

// The same lookup in wide (UTF-16) form, valid for the life of the process.
const char16_t* Message_Text_Wide(std::u16string key);

// One row of the message table.
struct Message_Row {
  int row;                            // insertion order, from 1
  const char16_t* key;                // the Japanese text callers pass
  const char16_t* english;            // its English text
  const char16_t* japanese = nullptr; // shown Japanese text when it differs from the key
};
// The whole table, in insertion order.
const Message_Row* Message_Table(int* count);

// The language rule, at each point where it applies.
// Start-up, after the command line: English, or Japanese on a Japanese system.
void Message_Language_At_Start_Up();
// Every read of Game.dat: sets the game's code-page index and the language.
void Message_Language_From_Game_Dat(int code_page_byte, int language_byte);
// Later in start-up: keeps the system's language name.
void Message_Language_Read_System_Name();
// Every reset block, after Game.dat: a system that is not Japanese speaks English.
void Message_Language_At_Reset();
// An event script writes the language system value; `saved_choice` is the
// choice kept with the screen state (-1: the game's setting).
void Message_Language_Set_System_Value(int value, int& saved_choice);
// A save's screen state restores its choice: -1 leaves the language alone.
void Message_Language_Apply_Saved_Choice(int saved_choice);

// English name of the system's language from the locale settings (LC_ALL,
// LC_MESSAGES, LANG); empty when none is set.
std::string Read_System_Language_Name();
