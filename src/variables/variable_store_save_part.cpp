// The variable store's part of a save file: the seed of the game's random
// generator, the self variables of map events, the ten variable sets, the
// string variables and the common events' own numbers and strings.
//
// Layout (little-endian): seed; map count, per map an event count, per event
// a uint8 count and its values; set count, per set a count and its values;
// string count and the strings (int32 length with the NUL; int16 before save
// version 111); common-event count, per event a uint8 count and its numbers;
// common-event count, per event a uint8 count and its strings.
#include <algorithm>

#include "data/common_event.h"
#include "data/cursor.h"
#include "data/operand_storage.h"
#include "data/save_part_fields.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "variables/variable_readers.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Saved_Set_Limit = 9999;
constexpr int32_t Saved_Common_Limit = 10000;
constexpr size_t Common_Number_Slots = 100;
constexpr size_t Common_String_Slots = 5;

// A longer text is cut in the store that is saved (a save's record, which
// the save cache keeps), and the memory of the cut-off part is given back.
void Write_Limited_String(Byte_Cursor& out, std::string& text) {
  if (text.size() > Saved_String_Limit) Keep_String(text, text.substr(0, Saved_String_Limit));
  out.Write_String(text);
}

// One stored text: int16 lengths before version 111, then the code page and
// escape-form upgrades the save's age asks for.
bool Read_Stored_Text(Byte_Cursor& in, std::string& out) {
  const bool ok = in.version < 111 ? Read_Text16(in, out) : Read_Text32(in, out);
  if (!ok) return false;
  const auto upgrade = The_Variable_Readers().upgrade_escape_form;
  if (in.version < 125 && upgrade) out = upgrade(out);
  return true;
}

} // namespace

void Variable_Store::Write_Save() {
  Byte_Cursor& out = Save_Cursor;
  out.Write_Int32(Game_Random(1));
  out.Write_Int32(int32_t(Map_Self_Variables.size()));
  for (const auto& events : Map_Self_Variables) {
    out.Write_Int32(int32_t(events.size()));
    for (const auto& values : events) {
      // The count is one byte: more than 255 values cannot be stored.
      if (values.size() > 255) Refuse_Save_Field(out, "self variables");
      const size_t n = std::min<size_t>(values.size(), 255);
      out.Write_UInt8(uint8_t(n));
      for (size_t i = 0; i < n; ++i) out.Write_Int32(values[i]);
    }
  }
  if (Variable_Sets.size() > size_t(Saved_Set_Limit)) Refuse_Save_Field(out, "variable sets");
  out.Write_Int32(int32_t(Variable_Sets.size()));
  for (const auto& set : Variable_Sets) {
    out.Write_Int32(int32_t(set.size()));
    for (int32_t v : set) out.Write_Int32(v);
  }
  out.Write_Int32(int32_t(String_Variables.size()));
  for (std::string& text : String_Variables) Write_Limited_String(out, text);
  for (int pass = 0; pass < 2; ++pass) {
    const size_t count = pass == 0 ? Common_Self_Numbers.size() : Common_Self_Strings.size();
    if (count > size_t(Saved_Common_Limit)) Refuse_Save_Field(out, "common events");
    out.Write_Int32(int32_t(count));
    for (size_t c = 0; c < count; ++c) {
      if (pass == 0) {
        const auto& values = Common_Self_Numbers[c];
        const size_t n = std::min<size_t>(values.size(), 255);
        out.Write_UInt8(uint8_t(n));
        for (size_t i = 0; i < n; ++i) out.Write_Int32(values[i]);
      } else {
        auto& texts = Common_Self_Strings[c];
        const size_t n = std::min<size_t>(texts.size(), 255);
        out.Write_UInt8(uint8_t(n));
        for (size_t i = 0; i < n; ++i) Write_Limited_String(out, texts[i]);
      }
    }
  }
}

bool Variable_Store::Read_Save(bool restore_seed) {
  Byte_Cursor& in = Save_Cursor;
  // Compiled commands hold addresses into the live store's vectors.
  if (this == &The_Variable_Store) Operand_Storage_Changed();
  const int32_t seed = in.Read_Int32();
  if (in.Overrun()) return false;
  if (restore_seed) Game_Random(2, seed);

  // Every count is checked against the bytes left before anything is sized
  // by it: a damaged save cannot ask for more storage than it has bytes.
  const int32_t maps = in.Read_Int32();
  if (!Check_Save_Count(in, maps, 4)) return false;
  Map_Self_Variables.assign(size_t(maps), {});
  for (auto& events : Map_Self_Variables) {
    const int32_t count = in.Read_Int32();
    if (!Check_Save_Count(in, count, 1)) return false;
    events.assign(size_t(count), {});
    for (auto& values : events) {
      const int n = in.Read_UInt8();
      if (!Check_Save_Count(in, n, 4)) return false;
      values.resize(size_t(n));
      for (int32_t& v : values) v = in.Read_Int32();
    }
  }

  const int32_t sets = in.Read_Int32();
  if (!Check_Save_Count(in, sets, 4, Saved_Set_Limit)) return false;
  // The ten sets stay addressable whatever the save holds.
  Variable_Sets.resize(std::max<size_t>(size_t(sets), 10));
  for (int32_t s = 0; s < sets; ++s) {
    const int32_t n = in.Read_Int32();
    if (!Check_Save_Count(in, n, 4)) return false;
    std::vector<int32_t>& set = Variable_Sets[size_t(s)];
    // A set grows to what the save holds and never shrinks; the rest is 0.
    if (set.size() < size_t(n)) set.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) set[size_t(i)] = in.Read_Int32();
    std::fill(set.begin() + n, set.end(), 0);
  }

  const int32_t texts = in.Read_Int32();
  if (!Check_Save_Count(in, texts, in.version < 111 ? 2 : 4)) return false;
  if (String_Variables.size() < size_t(texts)) String_Variables.resize(size_t(texts));
  for (int32_t i = 0; i < texts; ++i)
    if (!Read_Stored_Text(in, String_Variables[size_t(i)])) return false;
  std::fill(String_Variables.begin() + texts, String_Variables.end(), std::string());

  const size_t commons_now = size_t(std::max(Common_Events.Count(), 0));
  const int32_t numbers = in.Read_Int32();
  if (!Check_Save_Count(in, numbers, 1, Saved_Common_Limit)) return false;
  Common_Self_Numbers.assign(std::max(size_t(numbers), commons_now),
                             std::vector<int32_t>(Common_Number_Slots, 0));
  for (int32_t c = 0; c < numbers; ++c) {
    const int n = in.Read_UInt8();
    if (!Check_Save_Count(in, n, 4)) return false;
    // The slots the event language addresses (0..99) stay in place however
    // few the save holds.
    std::vector<int32_t>& values = Common_Self_Numbers[size_t(c)];
    values.assign(std::max(size_t(n), Common_Number_Slots), 0);
    for (int i = 0; i < n; ++i) values[size_t(i)] = in.Read_Int32();
  }
  const int32_t strings = in.Read_Int32();
  if (!Check_Save_Count(in, strings, 1, Saved_Common_Limit)) return false;
  Common_Self_Strings.assign(std::max(size_t(strings), commons_now),
                             std::vector<std::string>(Common_String_Slots));
  for (int32_t c = 0; c < strings; ++c) {
    const int n = in.Read_UInt8();
    if (!Check_Save_Count(in, n, in.version < 111 ? 2 : 4)) return false;
    std::vector<std::string>& values = Common_Self_Strings[size_t(c)];
    values.assign(std::max(size_t(n), Common_String_Slots), std::string());
    for (int i = 0; i < n; ++i)
      if (!Read_Stored_Text(in, values[size_t(i)])) return false;
  }
  return !in.Overrun();
}
