#include "data/page_conditions.h"

bool Compare_By_Code(int code, int32_t a, int32_t b) {
  switch (code) {
  case 0: return a > b;
  case 1: return a >= b;
  case 2: return a == b;
  case 3: return a <= b;
  case 4: return a < b;
  case 5: return a != b;
  case 6: return (a & b) == b;
  default: return false;
  }
}

namespace {
Variable_Number_Reader& Condition_Reader() {
  static Variable_Number_Reader reader;
  return reader;
}
} // namespace

void Set_Condition_Number_Reader(Variable_Number_Reader reader) { Condition_Reader() = std::move(reader); }

bool Event_Condition::Read() { return false; }

bool Event_Condition::Test(int32_t event_id) const {
  const Variable_Number_Reader& reader = Condition_Reader();
  if (reader) return Test(event_id, reader);
  return Test(event_id, [](int32_t) { return 0; });
}

bool Event_Condition::Test(int32_t event_id, const Variable_Number_Reader& get_number) const {
  for (int k = 0; k < 4; ++k) {
    if ((ops[k] & 1) == 0) return true;
    int32_t l = left[k];
    if (l >= 1000000 && l <= 1199999) l = 1000000 + event_id * 10 + l % 10;
    if (l >= 9190000 && l <= 9199999) l = 9100000 + event_id * 10 + l % 10;
    int32_t a = get_number(l);
    int32_t r = right[k];
    if (r >= 1100000 && r <= 1199999) r = 1000000 + event_id * 10 + r % 10;
    if (r >= 9190000 && r <= 9199999) r = 9100000 + event_id * 10 + r % 10;
    int32_t b = get_number(r);
    if (!Compare_By_Code(ops[k] >> 4, a, b)) return false;
  }
  return true;
}
