// System values and system strings: the numbered settings and readings of the
// running game that scripts address as variables 9,000,000 + n (values 0..141)
// and 9,900,000 + n (strings 1..67). Most are fields of the saved screen
// state; the rest come from the runtime state, the input, the key
// configuration, the clock, the sound, the map, the window and the settings.
// The variable store reads and writes them through its readers, which the
// driver points here.
#pragma once

#include <cstdint>
#include <string>

#include "shell/globals.h"
#include "variables/system_value_state.h"

// Each store serves the values from the screen state it is linked to (a
// store without a link reads 0 and "" and writes nothing; the live store
// falls back to the global screen state). Only the live store reaches past
// its screen state: a save slot's store stores into its own fields and leaves
// the map, the sound, the input, the window and the rest of the running game
// as they are, and its reads change nothing either.
int32_t Get_System_Variable(int n, const Variable_Store& store = The_Variable_Store);
void Set_System_Variable(int n, int32_t value, const Variable_Store& store = The_Variable_Store);
std::string Get_System_String(int n, const Variable_Store& store = The_Variable_Store);
void Set_System_String(int n, const std::string& text, const Variable_Store& store = The_Variable_Store);
// Bytes of the texts the system strings set keep: in the store's screen
// state (with the picture tiles' files and the remembered party graphics),
// and for the live store the proxy settings, string 51 and the game's
// clipboard text. The followers' graphics count as characters' strings.
size_t System_String_Bytes(const Variable_Store& store);
