#include "interpreter/variable_store.h"

#include "catalog/message_catalog.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/startup_globals.h"

namespace {

bool Is_Number_Variable(int32_t id) { return id >= 2000000 && id < 2100000; }
bool Is_String_Variable(int32_t id) { return id >= 3000000 && id < 3100000; }

} // namespace

int32_t Variable_Store::Get_Number(int32_t id, int, Database*) {
  if (id < 1000000 && id > -1000000) return id;
  if (Is_Number_Variable(id)) {
    size_t i = size_t(id - 2000000);
    return i < numbers.size() ? numbers[i] : 0;
  }
  if (id >= 9000000 && id < 9100000) return Get_System_Variable(id - 9000000);
  return 0;
}

std::string Variable_Store::Get_String(int32_t id, int, Database*) {
  if (Is_String_Variable(id)) {
    size_t i = size_t(id - 3000000);
    return i < strings.size() ? strings[i] : std::string();
  }
  if (id >= 9900000 && id < 10000000) return Get_System_String(id - 9900000);
  return std::string();
}

void Variable_Store::Set_Number(int32_t id, int32_t value, Database*) {
  if (Is_Number_Variable(id)) {
    size_t i = size_t(id - 2000000);
    if (i >= numbers.size()) numbers.resize(i + 1);
    numbers[i] = value;
  } else if (id >= 9000000 && id < 9100000) {
    Set_System_Variable(id - 9000000, value);
  }
}

void Variable_Store::Set_String(int32_t id, int, const std::string& text, Database*) {
  if (Is_String_Variable(id)) {
    size_t i = size_t(id - 3000000);
    if (i >= strings.size()) strings.resize(i + 1);
    strings[i] = text;
  }
}

int32_t* Variable_Store::Pointer_To(int32_t) { return nullptr; }

void Variable_Store::Write_Save() {}

void Variable_Store::Read_Save(bool) {}

void Variable_Store::Optimise_Common_Events() {}

int32_t Get_System_Variable(int n) {
  Screen_State& s = The_Screen_State;
  switch (n) {
  case 1: return s.message_position[0];
  case 2: return s.message_position[1];
  case 3: return s.choice_position[0];
  case 4: return s.choice_position[1];
  case 24: return s.load_result;
  case 25: return s.last_save_slot;
  case 33: return s.frame_skip;
  case 141: return Message_Language;
  default: return 0;
  }
}

void Set_System_Variable(int n, int32_t value) {
  Screen_State* s = The_Variable_Store.screen_state ? The_Variable_Store.screen_state : &The_Screen_State;
  switch (n) {
  case 1: s->message_position[0] = value == -1 ? Chip_Size / 2 : value; break;
  case 2: s->message_position[1] = value == -1 ? int32_t(Chip_Size * 9.5) : value; break;
  case 3: s->choice_position[0] = value == -1 ? Chip_Size * 10 : value; break;
  case 4: s->choice_position[1] = value == -1 ? 170 / (Window_Scale > 0 ? Window_Scale : 1) : value; break;
  case 25: s->last_save_slot = value; break;
  default: break;
  }
}

std::string Get_System_String(int) { return std::string(); }
