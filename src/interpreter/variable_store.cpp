/*
 * Sorts variable IDs by range: small numbers stand for themselves, two ranges index growing lists
 * of numbers and strings, and the system ranges go to the functions at the end, which work mostly
 * on the screen state. Saving and loading pass the lists and the random seed through the shared
 * save cursor, so both must keep the same order of fields.
 */
#include "interpreter/variable_store.h"

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "pictures/screen_state.h"
#include "shell/frame_meter.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

namespace {

bool Is_Number_Variable(int32_t id) { return id >= 2000000 && id < 2100000; }
bool Is_String_Variable(int32_t id) { return id >= 3000000 && id < 3100000; }

} // namespace

int32_t Variable_Store::Get_Number(int32_t id, int, Database*) {
  // From -999,999 to 999,999 the ID is the value itself.
  if (id < 1000000 && id > -1000000) return id;
  if (Is_Number_Variable(id)) {
    size_t i = size_t(id - 2000000);
    // Reading past the end gives 0 and does not grow the list.
    return i < numbers.size() ? numbers[i] : 0;
  }
  if (id >= 9000000 && id < 9100000) {
    // The save-exists mark and the last save slot come from the screen state
    // this store is linked to, so a save slot's store answers for its file.
    if (screen_state && id == 9000024) return screen_state->load_result;
    if (screen_state && id == 9000025) return screen_state->last_save_slot;
    return Get_System_Variable(id - 9000000);
  }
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
    // Storing to 2000005 in an empty list makes six entries, the first five 0. The ID range caps
    // the list at 100,000.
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

// Part 3 of a save file: the normal variables, the string variables and the
// seed of the game's random generator.
void Variable_Store::Write_Save() {
  Byte_Cursor& out = Save_Cursor;
  out.Write_Int32(int32_t(numbers.size()));
  for (int32_t v : numbers) out.Write_Int32(v);
  out.Write_Int32(int32_t(strings.size()));
  for (const std::string& text : strings) out.Write_String(text);
  out.Write_Int32(Game_Random(1));
}

// Replaces the lists in the order they were written. Each count is checked against the data left
// before memory is sized by it, so a damaged count cannot ask for a huge list.
void Variable_Store::Read_Save(bool live) {
  Byte_Cursor& in = Save_Cursor;
  int32_t count = in.Read_Int32();
  if (count < 0 || !in.Can_Hold(count, 4)) {
    in.Read_Int32(); // marks the overrun
    // Both lists are still as they were before the call.
    return;
  }
  numbers.assign(size_t(count), 0);
  for (int32_t& v : numbers) v = in.Read_Int32();
  count = in.Read_Int32();
  if (count < 0 || !in.Can_Hold(count, 4)) {
    in.Read_Int32();
    // The numbers are already replaced here, while the strings keep their old contents.
    return;
  }
  strings.assign(size_t(count), std::string());
  for (std::string& text : strings)
    if (!in.Read_String(text)) return;
  // Read for a store that is not live too, so the cursor ends up past this part; only a live load
  // without overrun reseeds the generator.
  int32_t seed = in.Read_Int32();
  if (live && !in.Overrun()) Game_Random(2, seed);
}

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
  // A store without a link writes to the global screen state.
  Screen_State* s = The_Variable_Store.screen_state ? The_Variable_Store.screen_state : &The_Screen_State;
  switch (n) {
  case 1: s->message_position[0] = value == -1 ? The_Screen_Metrics.chip_size / 2 : value; break;
  // -1 asks for the default place: a chip size of 32 gives 304, one of 16 gives 152.
  case 2: s->message_position[1] = value == -1 ? int32_t(The_Screen_Metrics.chip_size * 9.5) : value; break;
  case 3: s->choice_position[0] = value == -1 ? The_Screen_Metrics.chip_size * 10 : value; break;
  // The default shrinks with the scale, 170 at scale 1 and 85 at 2; a scale of 0 or below counts
  // as 1 and so never divides.
  case 4: s->choice_position[1] = value == -1 ? 170 / (The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1) : value; break;
  case 25: s->last_save_slot = value; break;
  case 33: Set_Frame_Skip(value); break;
  case 141: Message_Language_Set_System_Value(value, s->language); break;
  // Numbers without a case are ignored, among them 24, which can be read but not set here.
  default: break;
  }
}

std::string Get_System_String(int) { return std::string(); }
