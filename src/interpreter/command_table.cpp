/*
 * Finds the handler, kind and cost mark for an event command code. Codes from -1 to 1002 index a
 * table built at compile time; larger codes are told apart by comparisons and share two fixed
 * slots. A code that matches nothing gets an empty slot, so Find_Command returns a valid reference
 * for any number. Nothing is run here: the caller acts on the slot.
 */
#include "interpreter/command_table.h"

#include <array>

namespace {

using I = Event_Interpreter;
// R and C keep the table rows short; the kind is only stored in the slot, and the lookup does not
// act on it.
constexpr Command_Kind R = Command_Kind::Returns;
constexpr Command_Kind C = Command_Kind::Continues;
// A command that reaches a file, a picture, the screen or the network.
constexpr bool Costly = true;

// Codes -1 .. 1002 are looked up directly.
constexpr int32_t Lowest_Code = -1;
// The table has 1002 + 1 + 1 = 1004 slots: code -1 is at index 0 and code 1002 at index 1003. A
// higher direct code needs this limit raised.
constexpr int32_t Highest_Direct_Code = 1002;
using Direct_Table = std::array<Command_Slot, size_t(Highest_Direct_Code - Lowest_Code + 1)>;

// The slots start out empty, so a code without a row equals No_Handler. The order of the rows does
// not matter, but a second row for the same code would replace the first.
constexpr Direct_Table Build_Direct_Table() {
  Direct_Table t{};
  // Subtracting Lowest_Code moves -1 to index 0; a row that does not name a cost is not costly.
  auto set = [&t](int32_t code, Command_Handler handler, Command_Kind kind, bool costly = false) {
    t[size_t(code - Lowest_Code)] = Command_Slot{handler, kind, costly};
  };
  set(-1, &I::End_Event, R);
  set(101, &I::Command_Show_Message, R);
  set(102, &I::Command_Show_Choices, R);
  set(104, &I::Command_Force_Close_Choices, R);
  set(105, &I::Command_Force_Close_Message, R);
  set(106, &I::Command_Debug_Text, C, Costly);
  set(107, &I::Command_Clear_Debug_Text, C);
  set(111, &I::Command_Condition_Numbers, C);
  set(112, &I::Command_Condition_Strings, C);
  set(121, &I::Command_Set_Variable, C);
  set(122, &I::Command_String_Operation, R, Costly);
  set(123, &I::Command_Key_Input, R);
  set(124, &I::Command_Set_Variable_Plus, C);
  set(125, &I::Command_Simulate_Key_Input, C);
  set(126, &I::Command_Key_Input_Permission, C);
  set(130, &I::Command_Transfer, R, Costly);
  set(140, &I::Command_Sound, C, Costly);
  set(141, &I::Command_Speech_Retired, C);
  set(150, &I::Command_Picture, C, Costly);
  set(151, &I::Command_Screen_Tone, R, Costly);
  set(160, &I::Command_Transition_Settings, R, Costly);
  set(161, &I::Command_Transition_Freeze, R, Costly);
  set(162, &I::Command_Transition_Run, R, Costly);
  set(170, &I::Command_Loop_Start, C);
  set(171, &I::Command_Loop_Break, C);
  set(172, &I::Command_Stop_Event, R);
  set(173, &I::Command_Erase_Event, R);
  set(174, &I::Command_Return_To_Title, R);
  set(175, &I::Command_End_Game, R);
  set(176, &I::Command_Loop_Continue, C);
  set(177, &I::Command_Freeze_Map_Display, R, Costly);
  set(178, &I::Command_Resume_Map_Display, R, Costly);
  set(179, &I::Command_Loop_Count, C);
  set(180, &I::Command_Wait, R);
  set(201, &I::Command_Move_Route, R);
  set(202, &I::Command_Wait_Move_Routes, R);
  set(210, &I::Command_Call_Event, R);
  set(211, &I::Command_Reserve_Event, R);
  set(213, &I::Command_Jump_To_Label, C);
  set(220, &I::Command_Save_Load, R, Costly);
  set(221, &I::Command_Read_Save_Data, R, Costly);
  set(222, &I::Command_Write_Save_Data, R, Costly);
  set(230, &I::Command_Move_During_Events_On, R);
  set(231, &I::Command_Move_During_Events_Off, R);
  set(240, &I::Command_Change_Tile_Setting, R, Costly);
  set(241, &I::Command_Change_Tile_Set, R, Costly);
  set(242, &I::Command_Set_Map_Tile, R, Costly);
  set(250, &I::Command_Database, C);
  set(251, &I::Command_Database_Csv, C, Costly);
  set(252, &I::Command_Database_Insert_Remove, C);
  set(260, &I::Command_Download_Or_Open_Url, R, Costly);
  set(270, &I::Command_Party, R);
  set(280, &I::Command_Shake_Screen, R);
  set(281, &I::Command_Scroll_Screen, R);
  set(290, &I::Command_Effect, R, Costly);
  set(300, &I::Command_Insert_Common_File, R, Costly);
  set(401, &I::Command_Case_Start, C);
  set(420, &I::Command_Case_Start, C);
  set(402, &I::Command_Case_End, C);
  set(421, &I::Command_Case_End, C);
  set(498, &I::Command_Loop_End, C);
  set(499, &I::Command_Branch_End, C);
  set(1000, &I::Command_File_Operation, C, Costly);
  set(1001, &I::Command_Restart_Game, C, Costly);
  set(1002, &I::Command_Abort_Main_Event, R);
  return t;
}

// Being constexpr, the table needs no work at start-up, and a row with a code outside the range
// fails to compile.
constexpr Direct_Table Direct = Build_Direct_Table();
// Callers must be ready for this empty slot, which stands for every unknown code.
constexpr Command_Slot No_Handler{};
constexpr Command_Slot Extended{&I::Command_Extended, R, Costly};
// All compiled codes share this slot, so it does not tell which of them was looked up.
constexpr Command_Slot Compiled{&I::Command_Compiled, C};

// The compiled forms of the frequent commands.
constexpr bool Is_Compiled_Code(int32_t code) {
  // Single codes are listed here; the runs of neighbouring codes are tested below.
  switch (code) {
  case 103000:
  case 171000:
  case 176000:
  case 179000:
  case 250100:
  case 250101:
  case 420000:
  case 498000:
  case 498001: return true;
  default: break;
  }
  if (code >= 111000 && code <= 111006) return true;
  if (code >= 250000 && code <= 250003) return true;
  // 2100XY: assignment kind X (0..4) and operator Y (0..2) of the compiled variable command.
  if (code >= 210000 && code <= 210042) return (code % 10) <= 2 && (code / 10) % 10 <= 4;
  return false;
}

} // namespace

// The result refers to a constant with static lifetime, so it may be kept. For example, 210042 has
// operator 2 and kind 4 and gives Compiled, while 210013 has operator 3 and gives No_Handler.
const Command_Slot& Find_Command(int32_t code) {
  // The range is checked before the subtraction, so the index stays inside the table; -2 falls
  // through to No_Handler.
  if (code >= Lowest_Code && code <= Highest_Direct_Code) return Direct[size_t(code - Lowest_Code)];
  // The compiled variable command first: it is the most frequent of all.
  if (code >= 210000 && code <= 210042)
    return (code % 10) <= 2 && (code / 10) % 10 <= 4 ? Compiled : No_Handler;
  if (code == 10001) return Extended;
  // Codes 210000 to 210042 have already returned by now, so a change to their rule must be made
  // above as well as in Is_Compiled_Code.
  if (Is_Compiled_Code(code)) return Compiled;
  return No_Handler;
}
