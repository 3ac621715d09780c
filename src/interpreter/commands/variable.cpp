// The variable operation commands.
#include <cmath>
#include <cstdlib>

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "interpreter/event_interpreter.h"
#include "shell/error_display.h"
#include "shell/game_random.h"
#include "shell/globals.h"

namespace {

constexpr int64_t Variable_Bound = 2000000000;

int32_t Clamp_Variable_Result(int64_t value) {
  return int32_t(value < -Variable_Bound ? -Variable_Bound : value > Variable_Bound ? Variable_Bound : value);
}

int32_t Clamp_Real(double value) {
  if (std::isnan(value)) return 0;
  if (value >= double(Variable_Bound)) return int32_t(Variable_Bound);
  if (value <= -double(Variable_Bound)) return int32_t(-Variable_Bound);
  return int32_t(std::trunc(value));
}

// Quotient and remainder in 64 bits: INT_MIN / -1 does not trap.
int32_t Wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

int32_t Angle_Of(int64_t a, int64_t b) {
  double t = std::atan2(double(b), double(a)) / -3.1415926535 * 1800.0;
  int64_t whole = int64_t(std::trunc(t));
  return int32_t(((3600 - whole) % 3600 + 3600) % 3600);
}

int32_t Integer_Operator(int op, int64_t a, int64_t b) {
  switch (op) {
  case 0: return Clamp_Variable_Result(a + b);
  case 1: return Clamp_Variable_Result(a - b);
  case 2: return Clamp_Variable_Result(a * b);
  case 3: return Wrap(a / (b == 0 ? 1 : b));
  case 4: return Wrap(a % (b == 0 ? 1 : b));
  case 5: return int32_t(a & b);
  case 6: {
    uint64_t span = uint64_t(a > b ? a - b : b - a) + 1;
    return Wrap((a < b ? a : b) + int64_t(uint64_t(uint32_t(Game_Random(0))) % span));
  }
  default: return 0;
  }
}

double Real_Operator(int op, double a, double b) {
  switch (op) {
  case 0: return a + b;
  case 1: return a - b;
  case 2: {
    int32_t bound = Clamp_Variable_Result(int64_t(a) * int64_t(b));
    if (bound == Variable_Bound || bound == -Variable_Bound) return bound;
    return a * b;
  }
  case 3: return a / (b == 0 ? 1 : b);
  case 4: {
    int64_t d = int64_t(b);
    return double(int64_t(a) % (d == 0 ? 1 : d));
  }
  case 5: return double(int64_t(a) & int64_t(b));
  default: return 0;
  }
}

int32_t Integer_Assignment(int kind, int64_t c, int64_t r, int64_t a, int64_t b, bool& store) {
  switch (kind) {
  case 0: return Wrap(r);
  case 1: return Clamp_Variable_Result(c + r);
  case 2: return Clamp_Variable_Result(c - r);
  case 3: return Clamp_Variable_Result(c * r);
  case 4: return Wrap(c / (r == 0 ? 1 : r));
  case 5: return Wrap(c % (r == 0 ? 1 : r));
  case 6: return Wrap(c > r ? c : r);
  case 7: return Wrap(c < r ? c : r);
  case 8: return Clamp_Variable_Result(r < 0 ? -r : r);
  case 9: return Angle_Of(a, b);
  case 10: return int32_t(std::trunc(std::sin(double(r) * 3.1415926535 / 1800.0) * 1000.0));
  case 11: return int32_t(std::trunc(std::cos(double(r) * 3.1415926535 / 1800.0) * 1000.0));
  default: store = false; return 0;
  }
}

int32_t Real_Assignment(int kind, double c, double r, int64_t a, int64_t b, bool& store) {
  switch (kind) {
  case 0: return Clamp_Real(r);
  case 1: return Clamp_Real(c + r);
  case 2: return Clamp_Real(c - r);
  case 3: {
    int32_t p = Clamp_Variable_Result(int64_t(std::trunc(r)) * int64_t(c));
    if (p == Variable_Bound || p == -Variable_Bound) return p;
    return Clamp_Real(c * r);
  }
  case 4: return Clamp_Real(c / (r == 0.0 ? 1.0 : r));
  case 5: {
    int64_t d = int64_t(std::trunc(r));
    return Clamp_Real(double(int64_t(c) % (d == 0 ? 1 : d)));
  }
  case 6: return Clamp_Real(r > c ? r : c);
  case 7: return Clamp_Real(r < c ? r : c);
  case 8: return Clamp_Real(std::fabs(std::trunc(r)));
  case 9: return Angle_Of(a, b);
  case 10: return int32_t(std::trunc(std::sin(r * 3.1415926535 / 1800.0) * 1000.0));
  case 11: return int32_t(std::trunc(std::cos(r * 3.1415926535 / 1800.0) * 1000.0));
  default: store = false; return 0;
  }
}

} // namespace

bool Event_Interpreter::Command_Set_Variable() {
  Variable_Store& store = The_Variable_Store;
  const int32_t flags = Argument(4);
  const bool range = (flags & 0x10000) != 0;
  const int32_t extent = range && Argument(5) > 0 ? Argument(5) : 0;
  const int kind = (flags >> 8) & 0xF, op = (flags >> 12) & 0xF;
  const bool database_target = Argument(1) == 1100000000;
  // A number operand: literal by its bit, else the number or the string's leading digits.
  auto operand = [&](int32_t value, bool literal) -> int64_t {
    if (literal) return value;
    if (store.Classify_Id(value)) return Read_Number(value);
    return std::atoi(Read_String(value).c_str());
  };
  for (int32_t k = 0; k <= extent; ++k) {
    int64_t target64;
    if (database_target) {
      int64_t type = Read_Number(Argument(5)), data = Read_Number(Argument(6)),
              item = Read_Number(Argument(7));
      // A cell outside the table's address ranges would name another cell.
      if (type < 0 || type > 99 || data < 0 || data > 9999 || item < 0 || item > 99) return true;
      target64 = 1100000000 + type * 1000000 + data * 100 + item;
    } else {
      target64 = int64_t(Argument(1)) + k;
      if (target64 > INT32_MAX) return true;
    }
    int32_t target = int32_t(target64);
    int32_t addressed = (flags & 0x10) ? Read_Number(target) : target;
    if (!store.Classify_Id(addressed)) {
      if (extent > 0) continue;
      // String targets are the string operation's; a later step joins them here.
      return true;
    }
    int64_t a = operand(Argument(2), flags & 4);
    int64_t b = operand(Argument(3), flags & 8);
    if (flags & 0x20) {
      if (a < 1000000) {
        Show_Error_Box(
            true,
            Fill_Message(Message_Text(u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d"),
                         {Number_Text(a)}),
            Get_Error_Location_Text(), "");
        return true;
      }
      a = operand(int32_t(a), false);
    }
    if (flags & 0x40) {
      if (b < 1000000) {
        Show_Error_Box(
            true,
            Fill_Message(Message_Text(u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d"),
                         {Number_Text(b)}),
            Get_Error_Location_Text(), "");
        return true;
      }
      b = operand(int32_t(b), false);
    }
    int64_t c;
    if (flags & 0x10) {
      int32_t held = Read_Number(target);
      if (held < 1000000) {
        Show_Error_Box(
            true,
            Fill_Message(Message_Text(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d"),
                         {Number_Text(held)}),
            Get_Error_Location_Text(), "");
        return true;
      }
      target = held;
      c = Read_Number(held);
    } else {
      c = Read_Number(target);
    }
    The_Current_Map.page_refresh_request = 1;
    bool do_store = true;
    int32_t result;
    if (flags & 2) {
      double r = Real_Operator(op, double(a), double(b));
      result = Real_Assignment(kind, double(c), r, a, b, do_store);
    } else {
      int64_t r = Integer_Operator(op, a, b);
      result = Integer_Assignment(kind, c, r, a, b, do_store);
    }
    if (!do_store) continue;
    if ((flags & 1) && kind != 9) result = result < -999999 ? -999999 : result > 999999 ? 999999 : result;
    Trace_Number_Store(target, result);
  }
  return true;
}

bool Event_Interpreter::Command_Set_Variable_Plus() { return true; }
