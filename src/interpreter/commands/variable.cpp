// The variable operation commands.
#include <cmath>
#include <cstdint>
#include <limits>

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "data/file_utils.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "map/current_map.h"
#include "shell/error_display.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "variables/variable_store.h"

namespace {

// Sums, differences and products are held to +-2,000,000,000.
constexpr int64_t Variable_Bound = 2000000000;
// The ordinary limit of flag bit 0.
constexpr int32_t Small_Bound = 999999;
// The target ID that selects a cell of the changeable database.
constexpr int32_t Database_Cell_Target = 1100000000;
constexpr double Pi_Approximation = 3.1415926535;

int32_t Clamp_Variable_Result(int64_t value) {
  return int32_t(value < -Variable_Bound ? -Variable_Bound : value > Variable_Bound ? Variable_Bound : value);
}

// Quotients and absolute values are not clamped; the one value they can reach
// beyond 32 bits (INT_MIN / -1, abs(INT_MIN)) is held to the variable bound.
int32_t Fit(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return int32_t(Variable_Bound);
  if (value < std::numeric_limits<int32_t>::min()) return int32_t(-Variable_Bound);
  return int32_t(value);
}

// A real truncated toward zero to 64 bits, held inside the 64-bit range.
int64_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(std::trunc(value));
}

int32_t Clamp_Real(double value) { return Clamp_Variable_Result(Truncate(value)); }

// A product in 64 bits, held to the 64-bit range when it would overflow.
int64_t Product(int64_t a, int64_t b) {
  int64_t out;
  if (__builtin_mul_overflow(a, b, &out))
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return out;
}

int64_t Quotient(int64_t a, int64_t b) { return a / (b == 0 ? 1 : b); }
int64_t Remainder(int64_t a, int64_t b) {
  if (b == 0 || b == -1) return 0; // by 1 when 0; by -1 always 0, and never traps
  return a % b;
}

// Tenths of a degree, 0..3599, counter-clockwise from (1, 0) with y down.
int32_t Angle_Of(int64_t a, int64_t b) {
  double t = std::atan2(double(b), double(a)) / -Pi_Approximation * 1800.0;
  int64_t whole = int64_t(std::trunc(t));
  return int32_t(((3600 - whole) % 3600 + 3600) % 3600);
}

int32_t Sine(double r) { return int32_t(std::trunc(std::sin(r * Pi_Approximation / 1800.0) * 1000.0)); }
int32_t Cosine(double r) { return int32_t(std::trunc(std::cos(r * Pi_Approximation / 1800.0) * 1000.0)); }

// min(a, b) plus the next value of the game's generator modulo |a - b| + 1,
// all in 64 bits so that no pair of 32-bit bounds overflows.
int64_t Random_Between(int64_t a, int64_t b) {
  uint64_t span = uint64_t(a > b ? a - b : b - a) + 1;
  uint64_t draw = uint64_t(uint32_t(Game_Random(0)));
  return (a < b ? a : b) + int64_t(draw % span);
}

// Operator codes 7..15 give 0, as the real mode does.
int32_t Integer_Operator(int op, int64_t a, int64_t b) {
  switch (op) {
  case 0: return Clamp_Variable_Result(a + b);
  case 1: return Clamp_Variable_Result(a - b);
  case 2: return Clamp_Variable_Result(a * b);
  case 3: return Fit(Quotient(a, b));
  case 4: return Fit(Remainder(a, b));
  case 5: return int32_t(a & b);
  case 6: return Fit(Random_Between(a, b));
  default: return 0;
  }
}

// The random operator gives 0 in real mode, as do codes 7..15.
double Real_Operator(int op, double a, double b) {
  switch (op) {
  case 0: return a + b;
  case 1: return a - b;
  case 2: {
    int32_t bound = Clamp_Variable_Result(Product(Truncate(a), Truncate(b)));
    if (bound == Variable_Bound || bound == -Variable_Bound) return bound;
    return a * b;
  }
  case 3: return a / (b == 0 ? 1 : b);
  case 4: return double(Remainder(Truncate(a), Truncate(b)));
  case 5: return double(Truncate(a) & Truncate(b));
  default: return 0;
  }
}

// Assignment codes 12..15 store nothing (`store` becomes false).
int32_t Integer_Assignment(int kind, int64_t c, int64_t r, int64_t a, int64_t b, bool& store) {
  switch (kind) {
  case 0: return Fit(r);
  case 1: return Clamp_Variable_Result(c + r);
  case 2: return Clamp_Variable_Result(c - r);
  case 3: return Clamp_Variable_Result(c * r);
  case 4: return Fit(Quotient(c, r));
  case 5: return Fit(Remainder(c, r));
  case 6: return Fit(c > r ? c : r);
  case 7: return Fit(c < r ? c : r);
  case 8: return Fit(r < 0 ? -r : r);
  case 9: return Angle_Of(a, b);
  case 10: return Sine(double(r));
  case 11: return Cosine(double(r));
  default: store = false; return 0;
  }
}

int32_t Real_Assignment(int kind, double c, double r, int64_t a, int64_t b, bool& store) {
  switch (kind) {
  case 0: return Clamp_Real(r);
  case 1: return Clamp_Real(c + r);
  case 2: return Clamp_Real(c - r);
  case 3: {
    int32_t p = Clamp_Variable_Result(Product(Truncate(r), Truncate(c)));
    if (p == Variable_Bound || p == -Variable_Bound) return p;
    return Clamp_Real(c * r);
  }
  case 4: return Clamp_Real(c / (r == 0.0 ? 1.0 : r));
  case 5: return Clamp_Variable_Result(Remainder(Truncate(c), Truncate(r)));
  case 6: return Clamp_Real(r > c ? r : c);
  case 7: return Clamp_Real(r < c ? r : c);
  case 8: return Clamp_Real(std::fabs(std::trunc(r)));
  case 9: return Angle_Of(a, b);
  case 10: return Sine(r);
  case 11: return Cosine(r);
  default: store = false; return 0;
  }
}

void Report_Below_Million(const char16_t* key, int64_t value) {
  Show_Error_Box(true, Fill_Message(Message_Text(key), {Number_Text(value)}), Get_Error_Location_Text(), "");
}

// A string target: the string of operand A, then (with the operator +) that
// of operand B, expanded and stored; assignment kind 1 appends.
void Set_String_Target(Event_Interpreter& e, int32_t target) {
  const int32_t flags = e.Argument(4);
  const int kind = (flags >> 8) & 0xF, op = (flags >> 12) & 0xF;
  std::string result = kind == 1 ? e.Read_String(target) : std::string();
  int32_t a = e.Argument(2), b = e.Argument(3);
  if (flags & 0x20) a = e.Read_Number(a);
  if (flags & 0x40) b = e.Read_Number(b);
  if (a != 0 && (The_Variable_Store.Classify_Id(a) || (flags & 4))) {
    Show_Error_Box(true,
                   Message_Text(u"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                   Message_Text(u"格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"),
                   Get_Error_Location_Text());
    return;
  }
  std::string piece;
  if (a != 0)
    if (std::string text = e.Read_String(a); text != Variable_Error_Text) piece += text;
  if (op == 0 && b != 0)
    if (std::string text = e.Read_String(b); text != Variable_Error_Text) piece += text;
  result += Expand_Script_Text(e, piece);
  e.Trace_String_Store(target, result);
}

} // namespace

bool Event_Interpreter::Command_Set_Variable() {
  Variable_Store& store = The_Variable_Store;
  const int32_t flags = Argument(4);
  const bool range = (flags & 0x10000) != 0;
  const int32_t extent = range && Argument(5) > 0 ? Argument(5) : 0;
  const int kind = (flags >> 8) & 0xF, op = (flags >> 12) & 0xF;
  const bool indirect_target = (flags & 0x10) != 0;
  // A number operand: literal by its bit, else the number or the string's leading digits.
  auto operand = [&](int32_t value, bool literal) -> int64_t {
    if (literal) return value;
    if (store.Classify_Id(value)) return Read_Number(value);
    return Leading_Number(Read_String(value));
  };
  // The changeable-database cell: its ID as composed, down the ordinary ID path.
  const bool database_target = Argument(1) == Database_Cell_Target;
  int32_t database_cell = 0;
  bool cell_fits = true;
  if (database_target) {
    int64_t type = Read_Number(Argument(5)), data = Read_Number(Argument(6)), item = Read_Number(Argument(7));
    cell_fits = Database_Cell_Id(Cell_Base_Changeable, type, data, item, database_cell);
  }
  for (int32_t k = 0; k <= extent; ++k) {
    if (!cell_fits) {
      // An ID beyond 32 bits names nothing: the operands are read (a random
      // operand draws), nothing is stored.
      operand(Argument(2), flags & 4);
      operand(Argument(3), flags & 8);
      return true;
    }
    int64_t target64 = database_target ? database_cell : int64_t(Argument(1)) + k;
    if (target64 > std::numeric_limits<int32_t>::max()) return true;
    const int32_t target = int32_t(target64);
    // With the indirect target the variable holds the ID that is written.
    const int32_t held = indirect_target ? Read_Number(target) : target;
    if (!store.Classify_Id(held)) {
      if (extent > 0) continue;
      Set_String_Target(*this, held);
      return true;
    }
    int64_t c = indirect_target ? 0 : Read_Number(target);
    int64_t a = operand(Argument(2), flags & 4);
    int64_t b = operand(Argument(3), flags & 8);
    if (flags & 0x20) {
      if (a < 1000000) {
        Report_Below_Million(u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d", a);
        return true;
      }
      a = operand(int32_t(a), false);
    }
    if (flags & 0x40) {
      if (b < 1000000) {
        Report_Below_Million(u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d", b);
        return true;
      }
      b = operand(int32_t(b), false);
    }
    if (indirect_target) {
      if (held < 1000000) {
        Report_Below_Million(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d", held);
        return true;
      }
      c = Read_Number(held);
    }
    The_Current_Map.page_refresh_request = 1;
    bool do_store = true;
    int32_t result;
    if (flags & 2) {
      double r = Real_Operator(op, double(a), double(b));
      result = Real_Assignment(kind, double(c), r, a, b, do_store);
    } else {
      int32_t r = Integer_Operator(op, a, b);
      result = Integer_Assignment(kind, c, r, a, b, do_store);
    }
    if (!do_store) continue;
    if ((flags & 1) && kind != 9)
      result = result < -Small_Bound ? -Small_Bound : result > Small_Bound ? Small_Bound : result;
    Trace_Number_Store(held, result);
  }
  return true;
}
