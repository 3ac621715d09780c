// The variable operation commands.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/operand_storage.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "map/current_map.h"
#include "shell/error_display.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "variables/variable_store.h"

namespace {

// Sums, differences and products are held to +-2,000,000,000.
constexpr int64_t Variable_Bound = 2000000000;
// The ordinary limit of flag bit 0.
constexpr int32_t Small_Bound = 999999;
// The target ID that selects a cell of the changeable database.
constexpr int32_t Database_Cell_Target = 1100000000;
constexpr double Pi_Approximation = 3.1415926535;

// Without branches: a script that runs into the bound does so often.
int32_t Clamp_Variable_Result(int64_t value) {
  return int32_t(std::min(std::max(value, -Variable_Bound), Variable_Bound));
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
[[gnu::always_inline]] inline int32_t Integer_Operator(int op, int64_t a, int64_t b) {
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
[[gnu::always_inline]] inline int32_t Integer_Assignment(int kind, int64_t c, int64_t r, int64_t a, int64_t b,
                                                         bool& store) {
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
  // A range names IDs up to the end of its first target's kind, and each
  // further ID counts toward the frame's command limit.
  int64_t last = extent;
  if (!database_target && extent > 0)
    last = std::min<int64_t>(extent, int64_t(Variable_Id_Kind_End(Argument(1))) - Argument(1));
  for (int64_t k = 0; k <= last; ++k) {
    if (k > 0 && !Interpreter_Count_Steps(1)) return true;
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

// The fast path of plain variable commands. A command's operands are decoded
// once into its Plain_Form: which storage each ID names. Later runs read and
// write the common ranges (literals, the variable sets, self variables of
// map events and common events, random numbers) directly, with the general
// path's results: the same operators and assignments on 64-bit values, the
// same clamps and random draws. Whatever else a command does (string
// targets, indirection, real arithmetic, ranges, database cells, system
// values, a store that reports or grows a list) the general handler does.

namespace {

// The operand kinds of a Plain_Form.
enum Plain_Kind : uint8_t {
  Plain_Literal,         // first: the value
  Plain_Set,             // first: the set (0..9), second: the index
  Plain_Common_Slot,     // first: the common event, second: the slot (not 5..9)
  Plain_Own_Common_Slot, // second: the slot of the running common event
  Plain_Map_Self,        // first: the map event, second: n
  Plain_Own_Map_Self,    // second: n of the running map event
  Plain_Random,          // first: m, for a number 0..m
};

// Plain_Form::needs: the general path; the running map event's ID within
// 0..9,999; the running common event's. A form runs fast when its run allows
// everything it needs.
constexpr uint8_t Needs_General = 1, Needs_Own_Event = 2, Needs_Own_Common = 4;
// Plain_Form::options: the limit of flag bit 0; an assignment =, += or -=
// of A + B or A - B, which the fast path computes without a switch; and
// such an assignment to a set variable from literals and set variables, the
// most frequent command of all, which it runs on the shortest path.
constexpr uint8_t Option_Small_Bound = 1, Option_Linear = 2, Option_Set_Linear = 4;

bool Is_Common_String_Slot(int32_t slot) { return slot >= 5 && slot <= 9; }

// The kind of an operand (or of the target), false when the fast path does
// not take it.
bool Decode_Operand(int32_t id, bool literal, bool target, uint8_t& kind, int32_t& first, int32_t& second,
                    uint8_t& needs) {
  first = second = 0;
  if (literal || id < 1000000) {
    kind = Plain_Literal, first = id;
    return !target;
  }
  if (id >= 2000000 && id < 3000000) {
    kind = Plain_Set, first = (id - 2000000) / 100000, second = id % 100000;
  } else if (id >= 1100000 && id < 1200000) {
    kind = Plain_Own_Map_Self, second = id % 10;
    needs |= Needs_Own_Event;
  } else if (id < 1500000) {
    kind = Plain_Map_Self, first = (id % 100000) / 10, second = id % 10;
  } else if (id >= 1600000 && id < 1700000) {
    kind = Plain_Own_Common_Slot, second = id % 100;
    needs |= Needs_Own_Common;
    return !Is_Common_String_Slot(second);
  } else if (id >= 15000000 && id < 16000000) {
    kind = Plain_Common_Slot, first = (id % 1000000) / 100, second = id % 100;
    return !Is_Common_String_Slot(second);
  } else if (id >= 8000000 && id < 9000000) {
    kind = Plain_Random, first = id - 8000000;
    return !target;
  } else {
    return false;
  }
  return true;
}

void Decode_Plain_Form(const Event_Command& c, uint32_t generation) {
  Plain_Form f;
  f.stamp = generation;
  auto arg = [&c](size_t n) { return n < c.args.size() ? c.args[n] : 0; };
  const int32_t target = arg(1), flags = arg(4);
  const int kind = (flags >> 8) & 0xF, op = (flags >> 12) & 0xF;
  f.assignment = uint8_t(kind);
  f.op = uint8_t(op);
  if ((flags & 1) && kind != 9) f.options |= Option_Small_Bound;
  if (kind <= 2 && op <= 1) f.options |= Option_Linear;
  // Real arithmetic, indirection, ranges and the kinds that store nothing
  // take the general path.
  bool fast = (flags & 0x10072) == 0 && kind <= 11 && target != Database_Cell_Target;
  fast = fast && Decode_Operand(target, false, true, f.kinds[0], f.first[0], f.second[0], f.needs);
  fast = fast && Decode_Operand(arg(2), flags & 4, false, f.kinds[1], f.first[1], f.second[1], f.needs);
  fast = fast && Decode_Operand(arg(3), flags & 8, false, f.kinds[2], f.first[2], f.second[2], f.needs);
  if (!fast) f.needs = Needs_General;
  auto set_or_literal = [&f](int i) { return f.kinds[i] == Plain_Set || f.kinds[i] == Plain_Literal; };
  if (fast && f.needs == 0 && (f.options & Option_Linear) && f.kinds[0] == Plain_Set && set_or_literal(1) &&
      set_or_literal(2))
    f.options |= Option_Set_Linear;
  c.plain_form = f;
}

// What a run of plain variable commands reads beside the forms. The fast
// commands only write numbers that exist, so no list they read moves during
// a run.
struct Plain_Context {
  std::vector<int32_t>* sets = nullptr;    // the ten variable sets (or more)
  std::vector<int32_t>* commons = nullptr; // the common events' self numbers
  size_t common_count = 0;
  std::vector<int32_t>* self_events = nullptr; // the self variables of the map's events, or null
  size_t self_event_count = 0;
  int32_t event = -1;  // the running map event
  int32_t common = -1; // the running common event
  uint8_t allowed = 0; // the needs this run meets
};

// The storage of a number the fast path reads or writes; null when the ID
// names none (a read then gives 0).
[[gnu::always_inline]] inline int32_t* Plain_Storage(uint8_t kind, int32_t first, int32_t second,
                                                     const Plain_Context& x) {
  std::vector<int32_t>* list;
  if (kind == Plain_Set) {
    list = &x.sets[first];
  } else if (kind == Plain_Common_Slot || kind == Plain_Own_Common_Slot) {
    if (kind == Plain_Own_Common_Slot) first = x.common;
    if (size_t(first) >= x.common_count) return nullptr;
    list = &x.commons[first];
  } else if (kind == Plain_Map_Self || kind == Plain_Own_Map_Self) {
    if (kind == Plain_Own_Map_Self) first = x.event;
    if (size_t(first) >= x.self_event_count) return nullptr;
    list = &x.self_events[first];
  } else {
    return nullptr;
  }
  if (size_t(second) >= list->size()) return nullptr;
  return list->data() + second;
}

[[gnu::always_inline]] inline int64_t Plain_Read(uint8_t kind, int32_t first, int32_t second,
                                                 const Plain_Context& x) {
  if (kind == Plain_Literal) return first;
  if (kind == Plain_Random) return int32_t(uint32_t(Game_Random(0)) % uint32_t(first + 1));
  const int32_t* storage = Plain_Storage(kind, first, second, x);
  return storage ? *storage : 0;
}

// The linear assignment: =, += or -= of A + B or A - B, each step clamped as
// the operator and assignment switches clamp, and with flag bit 0 held to
// +-999,999 (the narrower bound of the two at once).
[[gnu::always_inline]] inline int32_t Linear_Result(const Plain_Form& f, int64_t c, int64_t a, int64_t b) {
  const int64_t r = Clamp_Variable_Result(f.op == 0 ? a + b : a - b);
  const int64_t bound = (f.options & Option_Small_Bound) ? Small_Bound : Variable_Bound;
  const int64_t result = f.assignment == 0 ? r : f.assignment == 1 ? c + r : c - r;
  return int32_t(std::min(std::max(result, -bound), bound));
}

[[gnu::always_inline]] inline int32_t Small_Bounded(const Plain_Form& f, int32_t result) {
  if (!(f.options & Option_Small_Bound)) return result;
  return std::min(std::max(result, -Small_Bound), Small_Bound);
}

// A set variable or a literal operand.
[[gnu::always_inline]] inline int64_t Set_Or_Literal(const Plain_Form& f, int i, const Plain_Context& x) {
  if (f.kinds[i] == Plain_Literal) return f.first[i];
  const std::vector<int32_t>& set = x.sets[f.first[i]];
  return size_t(f.second[i]) < set.size() ? set[size_t(f.second[i])] : 0;
}

// The set-linear form; false when its target is beyond its set.
[[gnu::always_inline]] inline bool Run_Set_Linear(const Plain_Form& f, const Plain_Context& x) {
  std::vector<int32_t>& set = x.sets[f.first[0]];
  if (size_t(f.second[0]) >= set.size()) return false;
  int32_t& target = set[size_t(f.second[0])];
  target = Linear_Result(f, target, Set_Or_Literal(f, 1, x), Set_Or_Literal(f, 2, x));
  return true;
}

// The other forms.
[[gnu::noinline]] bool Run_Other_Form(const Plain_Form& f, const Plain_Context& x) {
  int32_t* const target = Plain_Storage(f.kinds[0], f.first[0], f.second[0], x);
  if (!target) return false;
  const int64_t c = *target;
  const int64_t a = Plain_Read(f.kinds[1], f.first[1], f.second[1], x);
  const int64_t b = Plain_Read(f.kinds[2], f.first[2], f.second[2], x);
  int32_t result;
  if (f.options & Option_Linear) {
    result = Linear_Result(f, c, a, b);
  } else {
    bool store = true;
    result = Small_Bounded(f, Integer_Assignment(f.assignment, c, Integer_Operator(f.op, a, b), a, b, store));
  }
  *target = result;
  return true;
}

// One command by its form; false, with nothing done, when the general path
// must run it (it needs what the run does not allow, or its target has no
// storage yet: the general path grows the list or reports).
[[gnu::always_inline]] inline bool Run_Plain_Form(const Plain_Form& f, const Plain_Context& x) {
  if (f.options & Option_Set_Linear) return Run_Set_Linear(f, x);
  if (f.needs & ~x.allowed) return false;
  return Run_Other_Form(f, x);
}

} // namespace

bool Plain_Form_Runs_Fast(const Event_Command& command) {
  return command.plain_form.stamp != 0 && !(command.plain_form.needs & Needs_General);
}

bool Event_Interpreter::Run_Plain_Variables() {
  Variable_Store& store = The_Variable_Store;
  // A watched store is traced, and a map chosen for the next access belongs
  // to it: both take the general path, as does a store without its ten sets.
  if (store.Self_Map_Id != -1 || (Debug_Window_Visible >= 1 && !Value_Watch_Ids.empty()) ||
      store.Variable_Sets.size() < 10)
    return false;
  Plain_Context x;
  x.sets = store.Variable_Sets.data();
  x.commons = store.Common_Self_Numbers.data(), x.common_count = store.Common_Self_Numbers.size();
  // Self variables of the map the script started on, or for a common event
  // of a newer game those of the current map.
  int32_t map = Common_Event_Id == -1 || The_Game_Settings.Word(Word_Data_Version) < 317 ? Start_Map_Id : -1;
  if (map == -1) map = The_Current_Map.map_id;
  if (map >= 0 && size_t(map) < store.Map_Self_Variables.size()) {
    x.self_events = store.Map_Self_Variables[size_t(map)].data();
    x.self_event_count = store.Map_Self_Variables[size_t(map)].size();
  }
  x.event = Map_Event_Id;
  x.common = Common_Event_Id;
  x.allowed = uint8_t((x.event >= 0 && x.event <= 9999 ? Needs_Own_Event : 0) |
                      (x.common >= 0 && x.common <= 9999 ? Needs_Own_Common : 0));
  const uint32_t generation = Operand_Storage_Generation();
  const Event_Command* const list = Commands->data();
  const long size = long(Commands->size());
  const long first = Line;
  long line = first;
  int32_t counter = The_Runtime_State.Command_Counter;
  while (line < size) {
    const Event_Command& c = list[line];
    if (c.Code() != 121) break;
    if (c.plain_form.stamp != generation) Decode_Plain_Form(c, generation);
    if (!Run_Plain_Form(c.plain_form, x)) break;
    ++line;
    if (++counter >= Interpreter_Command_Limit) break;
  }
  if (line == first) return false;
  Line = int32_t(line - 1);
  Current_Line = Line;
  Current_Command = &list[Line];
  The_Runtime_State.Command_Counter = counter;
  The_Current_Map.page_refresh_request = 1;
  return true;
}
