/*
 * Maps numeric key codes to keyboard table indices and pad bits, keeps the three configurable
 * slots, and tests keys for the key-input command. The slots belong to the screen state and are
 * reached through an installed reader, fetched afresh on each set or get. Keyboard slots store
 * codes as given, while pad slots store a bit mask, so a pad code is turned into a bit on the way
 * in and back into a button number on the way out. The press tests read only The_Input_State and
 * remember an answered key in a variable the caller owns.
 */
#include "shell/key_config.h"

#include <string>

#include "catalog/message_catalog.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"

namespace {

// Indexed by button number minus 1, in step with the 1..15 that Pad_Button_Of_Bit returns.
const char16_t* const pad_button_names[15] = {
    u"ボタン1", u"ボタン2",  u"ボタン3",  u"ボタン4",  u"ボタン5",  u"ボタン6",  u"ボタン7",  u"ボタン8",
    u"ボタン9", u"ボタン10", u"ボタン11", u"ボタン12", u"ボタン13", u"ボタン14", u"ボタン15",
};

// Pad button 1..15 of a pad_bits mask holding exactly its bit, else 0.
int Pad_Button_Of_Bit(int bit) {
  // The comparison is for equality, so a mask with two bits set matches no button. 0x40 is 0x10 <<
  // 2 and gives button 3.
  for (int b = 1; b <= 15; ++b)
    if (bit == (0x10 << (b - 1))) return b;
  return 0;
}

// Any-key scan: these keys never answer it.
bool Skipped_By_Any_Key(int index) {
  // The cases are key table indices, not key codes: Enter is 0x1C here but code 128 to callers.
  switch (index) {
  case 0x0E: // Backspace
  case 0x1C: // Enter
  case 0x2A: // left Shift
  case 0x36: // right Shift
  case 0x39: // Space
  case 0x3A: // Caps Lock
  case 0x70: // Kana
    return true;
  default: return false;
  }
}

} // namespace

// The -1 lets callers reject a code before indexing the table. Code 130 gives index 30 (0x1E, the
// A key), and 355 gives the last index, 255.
int Key_Code_Index(int code) { return (code >= 100 && code <= 355) ? code - 100 : -1; }

// Codes 301..315 follow the shift rule, while 316..320 are single cases outside it. Code 318
// yields the same bit as 307, so it reads back as 307. The bits of 316, 317 and 320 lie above
// button 15, so Get_Key_Config reads them back as 0.
int Pad_Code_Bit(int code) {
  if (code >= 301 && code <= 315) return 0x10 << (code - 301);
  switch (code) {
  case 316: return 0x80000;  // button 16
  case 317: return 0x100000; // button 17
  case 318: return 0x400;    // button 7
  case 319: return 0x2000;   // button 10
  case 320: return 0x400000; // button 19
  default: return 0;
  }
}

namespace {
Key_Config_Reader Slots_Reader = nullptr;

// With no reader installed this returns null pointers, which every caller tests before touching a
// slot.
Key_Config_Slots Slots_Of(const Screen_State* state) {
  return Slots_Reader ? Slots_Reader(state) : Key_Config_Slots();
}
} // namespace

void Set_Key_Config_Reader(Key_Config_Reader reader) { Slots_Reader = reader; }

// Validates the slot and code first, so a refused call leaves all three slots as they were. The
// slot check comes before the code check, so a bad slot is dropped without a message even in test
// play.
void Set_Key_Config(int code, int slot, bool keyboard, Screen_State* state) {
  const Key_Config_Slots s = Slots_Of(state);
  if (slot < 0 || slot > 2 || !s.key_codes || !s.pad_masks) return;
  int value;
  int32_t* slots;
  if (keyboard) {
    if (Key_Code_Index(code) < 0) {
      if (The_Run_Settings.test_play)
        Show_Error_Box(false,
                       Message_Text(u"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"));
      return;
    }
    value = code;
    slots = s.key_codes;
  } else {
    // Pad slots hold the bit rather than the code, so the duplicate test below compares masks with
    // masks. 0 means the code was refused.
    value = Pad_Code_Bit(code);
    if (value == 0) {
      if (The_Run_Settings.test_play)
        Show_Error_Box(false, Message_Text(u"ERROR:キー設定(パッド)で範囲外(301～314外)の値を与えました"));
      return;
    }
    slots = s.pad_masks;
  }
  // Taking a key another slot holds swaps the two.
  if (slots[0] == value && slot != 0) slots[0] = slots[slot];
  // slots[slot] still holds its old value during these tests, because each one excludes the target
  // slot; it must be overwritten last. With slots 144, 145, 130, setting slot 2 to 144 first makes
  // slot 0 130, then slot 2 144.
  if (slots[1] == value && slot != 1) slots[1] = slots[slot];
  if (slots[2] == value && slot != 2) slots[2] = slots[slot];
  slots[slot] = value;
}

int Get_Key_Config(int slot, bool keyboard, const Screen_State* state) {
  const Key_Config_Slots s = Slots_Of(state);
  if (slot < 0 || slot > 2 || !s.key_codes || !s.pad_masks) return 0;
  if (keyboard) return s.key_codes[slot];
  // A mask that is not exactly one of the bits of buttons 1..15 gives 0, so the result is either 0
  // or 301..315.
  int button = Pad_Button_Of_Bit(s.pad_masks[slot]);
  return button ? 300 + button : 0;
}

std::string Get_Key_Config_Name(int slot, bool keyboard, const Screen_State* state) {
  const Key_Config_Slots s = Slots_Of(state);
  if (slot < 0 || slot > 2 || !s.key_codes || !s.pad_masks) return "";
  if (keyboard) {
    int index = Key_Code_Index(s.key_codes[slot]);
    return index < 0 ? std::string("???") : Key_Code_Name(index);
  }
  int button = Pad_Button_Of_Bit(s.pad_masks[slot]);
  return button ? std::string(Message_Text(pad_button_names[button - 1])) : std::string();
}

// Ranges cover keys whose indices run in sequence, and the switch covers the rest. The digit range
// stops at 9 because 0 sits at 0x0B, after it. F1..F10 are computed, 0x3C giving F2, while F11 and
// F12 have separate indices.
std::string Key_Code_Name(int index) {
  static const char* const row_q[] = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"};
  static const char* const row_a[] = {"A", "S", "D", "F", "G", "H", "J", "K", "L"};
  static const char* const row_z[] = {"Z", "X", "C", "V", "B", "N", "M"};
  if (index >= 0x02 && index <= 0x0A) return std::string(1, char('1' + index - 0x02));
  if (index >= 0x10 && index <= 0x19) return row_q[index - 0x10];
  if (index >= 0x1E && index <= 0x26) return row_a[index - 0x1E];
  if (index >= 0x2C && index <= 0x32) return row_z[index - 0x2C];
  if (index >= 0x3B && index <= 0x44) return "F" + std::to_string(index - 0x3A);
  switch (index) {
  case 0x01: return "ESC";
  case 0x0B: return "0";
  case 0x0C: return "-";
  case 0x0E: return "BS";
  case 0x0F: return "TAB";
  case 0x1A: return "[";
  case 0x1B: return "]";
  case 0x1C: return "Enter";
  case 0x1D: return Message_Text(u"左Ctrl");
  case 0x27: return Message_Text(u";");
  case 0x2A: return Message_Text(u"左Shift");
  case 0x2B: return "\\";
  case 0x33: return Message_Text(u",");
  case 0x34: return ".";
  case 0x35: return "/";
  case 0x36: return Message_Text(u"右Shift");
  case 0x37: return "Num *";
  case 0x38: return Message_Text(u"左Alt");
  case 0x39: return "SPACE";
  case 0x3A: return "Caps";
  case 0x45: return "NumLock";
  case 0x46: return "Scroll";
  case 0x47: return "Num 7";
  case 0x48: return "Num 8";
  case 0x49: return "Num 9";
  case 0x4A: return "Num -";
  case 0x4B: return "Num 4";
  case 0x4C: return "Num 5";
  case 0x4D: return "Num 6";
  case 0x4E: return "Num +";
  case 0x4F: return "Num 1";
  case 0x50: return "Num 2";
  case 0x51: return "Num 3";
  case 0x52: return "Num 0";
  case 0x53: return "Num .";
  case 0x57: return "F11";
  case 0x58: return "F12";
  case 0x7D: return "\\";
  case 0x90: return "^";
  case 0x91: return "@";
  case 0x92: return Message_Text(u":");
  case 0x9C: return "Num Enter";
  case 0x9D: return Message_Text(u"右Ctrl");
  case 0xB5: return "Num /";
  case 0xB8: return Message_Text(u"右Alt");
  case 0xC5: return "Pause";
  case 0xC7: return "HOME";
  case 0xC8: return Message_Text(u"↑");
  case 0xC9: return "PageUp";
  case 0xCB: return Message_Text(u"←");
  case 0xCD: return Message_Text(u"→");
  case 0xCF: return "END";
  case 0xD0: return Message_Text(u"↓");
  case 0xD1: return "PageDown";
  case 0xD3: return "DEL";
  default: return "???";
  }
}

// A code of 100..355 is a plain test of one key and does not use waiting. Any other code scans the
// table and answers the lowest matching index as a code.
int Is_Key_Code_Pressed(bool prime, bool waiting, int& last_key, int code) {
  const Input_State& in = The_Input_State;
  if (prime) last_key = 0;
  int index = Key_Code_Index(code);
  // Only the value 1 counts as pressed here, whereas the scan below accepts any nonzero entry.
  if (index >= 0) return in.keys[index] == 1 ? code : 0;
  // The scan covers 0x02..0x92, so ESC and the keys above that range, such as the arrows, can be
  // tested by code but never answer an any-key request.
  for (int i = 0x02; i <= 0x92; ++i) {
    if (!in.keys[i] || Skipped_By_Any_Key(i)) continue;
    // With neither flag set, a key that is already held answers at once and last_key stays
    // untouched.
    if (!prime && !waiting) return i + 100;
    // When priming or waiting, a key must be new: not the one answered last and not set in
    // keys_prev.
    if (i == last_key || in.keys_prev[i]) continue;
    last_key = prime ? i : 0;
    return i + 100;
  }
  last_key = 0;
  return 0;
}

// last_code holds back a button that is still down after it answered a priming call. Releasing a
// button tested by code clears it, so the next press answers again.
int Is_Pad_Code_Pressed(bool prime, bool waiting, int& last_code, int code) {
  int bits = The_Input_State.pad_bits;
  if (!prime && !waiting) last_code = 0;
  if (code >= 301 && code <= 315) {
    if (!(bits & (0x10 << (code - 301)))) {
      last_code = 0;
      return 0;
    }
    if (code == last_code) return 0;
    last_code = prime ? code : 0;
    return code;
  }
  // These codes lie outside the single-button range yet do not start an any-button scan; they
  // answer 0.
  if (code == 300 || (code >= 316 && code <= 320)) {
    last_code = 0;
    return 0;
  }
  for (int b = 1; b <= 15; ++b) {
    if (!(bits & (0x10 << (b - 1)))) continue;
    int c = 300 + b;
    // The lowest held button decides alone. If it is the one already answered, the result is 0
    // even when a higher button is down too.
    if (c == last_code) return 0;
    last_code = prime ? c : 0;
    return c;
  }
  last_code = 0;
  return 0;
}
