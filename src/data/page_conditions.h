// The start trigger and the up to four start conditions of a map-event page,
// and the comparison coding that common events share.
#pragma once

#include <cstdint>
#include <functional>

// A reader of numbers by variable ID (the variable store, or a test double).
using Variable_Number_Reader = std::function<int32_t(int32_t id)>;

// Compares a with b by a comparison code: 0 >, 1 >=, 2 =, 3 <=, 4 <, 5 !=,
// 6 every bit of b is set in a; 7 to 15 never hold.
bool Compare_By_Code(int code, int32_t a, int32_t b);

struct Event_Condition {
  uint8_t trigger = 0;                       // 1 auto start, 2 parallel, others confirm key or touch
  uint8_t ops[4] = {0x20, 0x20, 0x20, 0x20}; // bit 0 enabled, bits 4-7 the comparison
  int32_t left[4] = {0, 0, 0, 0};            // variable IDs
  int32_t right[4] = {0, 0, 0, 0};           // variable IDs (below 1,000,000 the number itself)

  // Reads the 37-byte form at the data-file cursor. False when it runs past the file.
  bool Read();
  // True when the page may become active for the map event `event_id`; reads
  // the variables through the variable store.
  bool Test(int32_t event_id) const;
  // The same test reading through the given reader.
  bool Test(int32_t event_id, const Variable_Number_Reader& get_number) const;

  bool operator==(const Event_Condition&) const = default;
};

// Sets the reader the one-argument tests use; null restores the default, the
// game's variable store.
void Set_Condition_Number_Reader(Variable_Number_Reader reader);
// The game's variable store as the default reader reads it; the driver
// installs it (without it every variable reads 0).
void Set_Condition_Store_Reader(int32_t (*reader)(int32_t id));
// The reader the one-argument tests use.
const Variable_Number_Reader& Condition_Number_Reader();
