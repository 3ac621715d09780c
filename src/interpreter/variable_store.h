// The variables of the running game: normal, reserve and string variables,
// the common events' self variables, and the system values of the screen state.
//
// Variable IDs: below 1,000,000 the number itself; 1,000,000 + e*10 + n self
// variable n of map event e; 2,000,000 + 100,000*group + index normal
// variables; 3,000,000 + i string variables; 9,000,000 + i system values;
// 9,100,000 + e*10 + n attribute n of map event e; 9,900,000 + i system
// strings; 15,000,000 + c*100 + n self variable n of common event c.
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Screen_State;
struct Database;

struct Variable_Store {
  Screen_State* screen_state = nullptr; // whose fields the system values serve
  std::vector<int32_t> numbers;         // normal variables of group 0
  std::vector<std::string> strings;     // string variables

  int32_t Get_Number(int32_t id, int flag = 0, Database* database = nullptr);
  std::string Get_String(int32_t id, int flag = 0, Database* database = nullptr);
  void Set_Number(int32_t id, int32_t value, Database* database = nullptr);
  void Set_String(int32_t id, int option, const std::string& text, Database* database = nullptr);
  int32_t* Pointer_To(int32_t id);
  // Part 3 of a save file at the save cursor (with the seed of Game_Random).
  void Write_Save();
  void Read_Save(bool live);
  // Rewrites every common event's commands into their compiled forms.
  void Optimise_Common_Events();

  bool operator==(const Variable_Store&) const = default;
};

int32_t Get_System_Variable(int n);
void Set_System_Variable(int n, int32_t value);
std::string Get_System_String(int n);

// ".common" file name -> common-event index it was inserted under.
