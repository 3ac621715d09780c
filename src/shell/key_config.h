// Key codes, the decision / cancel / sub key configuration and the key tests
// of the key-input command.
//
// Key codes: 100..355 name the keyboard key with table index code - 100;
// 301..315 name pad button 1..15, whose bit in pad_bits is
// 0x10 << (code - 301). Which range is meant follows from the call (its
// keyboard or pad form). The configuration lives in the saved screen state:
// slot 0 decision, 1 cancel, 2 sub; keyboard slots hold key codes, pad slots
// hold pad_bits masks.
#pragma once

#include <cstdint>
#include <string>

struct Screen_State;

// The slots of a screen state (the live one for null): three keyboard codes
// and three pad masks. The driver installs the reader over the screen state;
// without one there are no slots: a set changes nothing and a get reads 0
// ("" for a name).
struct Key_Config_Slots {
  int32_t* key_codes = nullptr;
  int32_t* pad_masks = nullptr;
};
using Key_Config_Reader = Key_Config_Slots (*)(const Screen_State* state);
void Set_Key_Config_Reader(Key_Config_Reader reader);

// Keyboard code of a slot that can index the key table: a code of 100..355
// gives its table index, anything else (a damaged save) -1.
int Key_Code_Index(int code);

// Sets slot 0..2 of the keyboard (`keyboard` true) or pad form to `code` in
// `state` (the live screen state when null). A key another slot uses swaps
// with it. Out-of-range codes change nothing (reported in test play).
void Set_Key_Config(int code, int slot, bool keyboard, Screen_State* state = nullptr);
// The keyboard code of a slot, or for the pad form the code 301..315 of its
// bit (0 for any other bit); 0 for another slot.
int Get_Key_Config(int slot, bool keyboard, const Screen_State* state = nullptr);
// Display name of a slot's key or pad button in `state` (the live screen
// state when null); "" for an unknown pad bit or slot.
std::string Get_Key_Config_Name(int slot, bool keyboard, const Screen_State* state = nullptr);
// Display name of a key table index, "???" for keys without a name.
std::string Key_Code_Name(int index);
// The bit a pad code stands for in Set_Key_Config (0 for a code it refuses).
int Pad_Code_Bit(int code);

// The key tests of the key-input command; `last_key` / `last_code` belongs to
// the calling interpreter. Results are a key code or 0. A code of 100..355
// (pad: 301..315) tests one key; other codes ask for any key.
int Is_Key_Code_Pressed(bool prime, bool waiting, int& last_key, int code);
int Is_Pad_Code_Pressed(bool prime, bool waiting, int& last_code, int code);
