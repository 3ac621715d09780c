/*
 * Reads a page's start conditions from the data-file cursor and tests them against variable
 * numbers. The test turns IDs relative to the event into absolute ones, fetches both sides through
 * a replaceable reader and compares them by the code in the ops byte.
 */
#include "data/page_conditions.h"

#include "data/cursor.h"
#include "shell/globals.h"

bool Compare_By_Code(int code, int32_t a, int32_t b) {
  switch (code) {
  case 0: return a > b;
  case 1: return a >= b;
  case 2: return a == b;
  case 3: return a <= b;
  case 4: return a < b;
  case 5: return a != b;
  // Holds for every a when b is 0; a = 7, b = 5 holds, as 7 & 5 is 5.
  case 6: return (a & b) == b;
  default: return false;
  }
}

namespace {
Variable_Number_Reader& Condition_Reader() {
  static Variable_Number_Reader reader;
  return reader;
}
int32_t (*Store_Number)(int32_t id) = nullptr;
// Looks at Store_Number on each call, so a store installed later still takes effect.
const Variable_Number_Reader Store_Reader = [](int32_t id) { return Store_Number ? Store_Number(id) : 0; };
// The ID of variable (id mod 10) of map event `event_id` in the range at `base`.
int32_t Own_Id(int32_t base, int32_t event_id, int32_t id) {
  return int32_t(uint32_t(int64_t(base) + int64_t(event_id) * 10 + id % 10));
}
} // namespace

void Set_Condition_Number_Reader(Variable_Number_Reader reader) { Condition_Reader() = std::move(reader); }

void Set_Condition_Store_Reader(int32_t (*reader)(int32_t id)) { Store_Number = reader; }

const Variable_Number_Reader& Condition_Number_Reader() {
  const Variable_Number_Reader& reader = Condition_Reader();
  return reader ? reader : Store_Reader;
}

bool Event_Condition::Read() {
  Byte_Cursor& in = Data_File_Cursor;
  trigger = in.Read_UInt8();
  for (int k = 0; k < 4; ++k) ops[k] = in.Read_UInt8();
  for (int k = 0; k < 4; ++k) left[k] = in.Read_Int32();
  for (int k = 0; k < 4; ++k) right[k] = in.Read_Int32();
  return !in.Overrun();
}

bool Event_Condition::Test(int32_t event_id) const { return Test(event_id, Condition_Number_Reader()); }

bool Event_Condition::Test(int32_t event_id, const Variable_Number_Reader& get_number) const {
  for (int k = 0; k < 4; ++k) {
    // The first slot with bit 0 clear ends the test as passed; later slots are ignored, even
    // enabled ones.
    if ((ops[k] & 1) == 0) return true;
    int32_t l = left[k];
    // For event 7, ID 1100002 becomes 1000000 + 70 + 2 = 1000072.
    if (l >= 1000000 && l <= 1199999) l = Own_Id(1000000, event_id, l);
    if (l >= 9190000 && l <= 9199999) l = Own_Id(9100000, event_id, l);
    int32_t a = get_number(l);
    int32_t r = right[k];
    // Unlike on the left side, IDs 1000000 to 1099999 are used here unchanged.
    if (r >= 1100000 && r <= 1199999) r = Own_Id(1000000, event_id, r);
    if (r >= 9190000 && r <= 9199999) r = Own_Id(9100000, event_id, r);
    int32_t b = get_number(r);
    if (!Compare_By_Code(ops[k] >> 4, a, b)) return false;
  }
  return true;
}
