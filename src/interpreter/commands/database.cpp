// The database commands: reads and writes of cells, names and counts,
// exchange of rows with CSV files, and insertion, removal and copy of rows
// of the changeable database.
// Each handler returns true when its command is done.
#include <string>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "data/save_file.h"
#include "interpreter/compiled_forms.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "text/text_codes.h"
#include "variables/variable_store.h"

namespace {

// A CSV import and a row copy make strings as a script does: the string limits hold.
const Db_String_Bound Script_Strings{&String_Within_Limit, &Held_Strings_Within_Limit};

// Parts of the flag word (argument 4).
struct Db_Flags {
  int operand_kind, assignment, database, direction;
  bool type_by_name, data_by_name, item_by_name, any_name;
  explicit Db_Flags(int32_t flags)
      : operand_kind(flags & 0xF), assignment((flags >> 4) & 0xF), database((flags >> 8) & 0xF),
        direction((flags >> 12) & 0xF), type_by_name(flags & 0x10000), data_by_name(flags & 0x20000),
        item_by_name(flags & 0x40000), any_name((flags & 0xF0000) != 0) {}
};

void Report(const std::string& line1, const std::string& extra = "") {
  Show_Error_Box(true, line1, Get_Error_Location_Text(), extra);
}

void Report_String_Into_Number() {
  Report(Message_Text(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"));
}

// Type, data and item as the command names them (after reading).
struct Db_Address {
  int32_t type = 0, data = 0, item = 0;
};

// Names of strings 1..3 into numbers, from the name maps of the chosen
// database. False, after a report, when a name is not found.
bool Resolve_Names(const Event_Interpreter& e, const Db_Flags& f, Db_Address& at, bool with_item) {
  if (!f.any_name || e.Current_Command->strings.size() < 4) return true;
  if (f.database < 0 || f.database > 2) return true;
  const size_t index = size_t(f.database);
  if (f.type_by_name) {
    const std::string& name = e.String_Argument(1);
    auto found = Db_Type_Name_Maps[index].find(name);
    if (found == Db_Type_Name_Maps[index].end()) {
      Report(Message_Text(u"【DB操作】 以下のタイプ名は存在しません"), name);
      return false;
    }
    at.type = found->second;
  }
  if (f.data_by_name) {
    const std::string& name = e.String_Argument(2);
    at.data = Find_Db_Name(Db_Data_Name_Maps[index], at.type, name);
    if (at.data < 0) {
      Report(Fill_Message(Message_Text(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません"), {at.type}),
             name);
      return false;
    }
  }
  if (with_item && f.item_by_name) {
    const std::string& name = e.String_Argument(3);
    at.item = Find_Db_Name(Db_Item_Name_Maps[index], at.type, name);
    if (at.item < 0) {
      Report(Fill_Message(Message_Text(u"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"),
                          {at.type, at.data}),
             name);
      return false;
    }
  }
  return true;
}

// Reports every negative number of the address, in order; false when there was one.
bool Check_Not_Negative(const Db_Address& at, bool with_item) {
  bool ok = true;
  if (at.type < 0)
    Report(Message_Text(u"DB操作：タイプ番号がマイナスです！"), Number_Text(at.type)), ok = false;
  if (at.data < 0)
    Report(Fill_Message(Message_Text(u"DB操作：データ番号がマイナスです！ => データ %d"), {at.data})),
        ok = false;
  if (with_item && at.item < 0)
    Report(Message_Text(u"DB操作：内容番号がマイナスです！"), Number_Text(at.data)), ok = false;
  return ok;
}

int32_t Cell_Base(int database) {
  switch (database) {
  case 1: return Cell_Base_System;
  case 2: return Cell_Base_User;
  default: return Cell_Base_Changeable;
  }
}

// The cell's ID as the address composes it (a data number of 10,000 names
// the next type, an item of 100 the next row); false when it does not fit 32
// bits and so names nothing.
bool Cell_Id(int database, const Db_Address& at, int32_t& id) {
  return Database_Cell_Id(Cell_Base(database), at.type, at.data, at.item, id);
}

// A cell that holds no text: a number item, or no item at all.
bool Numeric_Cell(int32_t cell) {
  return The_Variable_Store.Classify_Id(cell) || Database_Cell_Item_Kind(cell) < 0;
}

// The name with every "\d[n]" replaced by n + `add`; a piece without its
// closing "]" is dropped to the end of the name.
std::string Add_To_Number_Codes(const std::string& name, int64_t add) {
  std::string out;
  for (size_t at = 0; at < name.size();) {
    if (name.compare(at, 3, "\\d[") != 0) {
      out += name[at++];
      continue;
    }
    size_t close = name.find(']', at + 3);
    if (close == std::string::npos) break;
    out += Number_Text(Leading_Number(name.substr(at + 3, close - at - 3)) + add);
    at = close + 1;
  }
  return out;
}

// A text into a string target: assignment 0 stores, 1 appends.
void Store_Text(Event_Interpreter& e, int32_t target, int assignment, const std::string& text) {
  if (assignment == 0)
    e.Trace_String_Store(target, text);
  else if (assignment == 1)
    e.Trace_String_Store(target, e.Read_String(target) + text);
}

// A number into a numeric target by the assignment.
void Store_Number(Event_Interpreter& e, int32_t target, int assignment, int32_t value) {
  int32_t out;
  if (Db_Assign(assignment, e.Read_Number(target), value, false, out)) e.Trace_Number_Store(target, out);
}

Database* Database_By_Selector(int database) {
  switch (database) {
  case 0: return &The_Changeable_Database;
  case 1: return &The_System_Database;
  case 2: return &The_User_Database;
  default: return nullptr;
  }
}

void Database_Write(Event_Interpreter& e, const Db_Flags& f, const Db_Address& at) {
  Variable_Store& store = The_Variable_Store;
  // Re-initialisation, always of the changeable database.
  if (e.Argument(2) == -2 || e.Argument(3) == -2) {
    Database& db = The_Changeable_Database;
    if (at.data == -2) {
      if (!db.Type_Exists(at.type)) return;
      int loaded = size_t(at.type) < Changeable_Db_Initial_Counts.size()
                       ? Changeable_Db_Initial_Counts[size_t(at.type)]
                       : db.Data_Count(at.type);
      db.Set_Data_Count(at.type, loaded);
      for (int row = 0; row < db.Data_Count(at.type); ++row) Init_Variable_Db_Data(at.type, row);
    } else if (at.item == -2) {
      Init_Variable_Db_Data(at.type, at.data);
    }
    return;
  }
  if (!Check_Not_Negative(at, true)) return;
  int32_t cell;
  if (!Cell_Id(0, at, cell)) return;
  const bool numeric_cell = Numeric_Cell(cell);
  const int32_t operand = e.Argument(5);
  switch (f.operand_kind) {
  case 0:
    if (numeric_cell) {
      if (!store.Classify_Id(operand)) {
        Report(Message_Text(u"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"));
        return;
      }
      Store_Number(e, cell, f.assignment, e.Read_Number(operand));
    } else {
      if (store.Classify_Id(operand)) {
        Report(Message_Text(u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"),
               Number_Text(cell));
        return;
      }
      Store_Text(e, cell, f.assignment, e.Read_String(operand));
    }
    return;
  case 1: {
    const int32_t held = e.Read_Number(operand);
    if (numeric_cell) {
      if (!store.Classify_Id(held)) {
        Report(Message_Text(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
               Fill_Message(Message_Text(u"代入先 %d"), {cell}));
        return;
      }
      Store_Number(e, cell, f.assignment, e.Read_Number(held));
    } else {
      if (store.Classify_Id(held)) {
        Report(Message_Text(u"DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"));
        return;
      }
      Store_Text(e, cell, f.assignment, e.Read_String(held));
    }
    return;
  }
  case 2:
    if (numeric_cell) {
      Report(Message_Text(u"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"));
      return;
    }
    Store_Text(e, cell, f.assignment, Expand_Script_Text(e, e.String_Argument(0)));
    return;
  default: return;
  }
}

void Database_Read(Event_Interpreter& e, const Db_Flags& f, const Db_Address& at) {
  Variable_Store& store = The_Variable_Store;
  Database* db = Database_By_Selector(f.database);
  if (!db) return;
  const int32_t target = f.operand_kind == 1 ? e.Read_Number(e.Argument(5)) : e.Argument(5);
  const bool number_target = store.Classify_Id(target);
  const int32_t data_written = e.Argument(2), item_written = e.Argument(3);
  auto number_into_target = [&](int32_t value) {
    if (!number_target) return Report_String_Into_Number();
    Store_Number(e, target, f.assignment, value);
  };
  auto name_into_target = [&](const std::string& name, const char16_t* error_key) {
    if (number_target) return Report(Fill_Message(Message_Text(error_key), {target}));
    Store_Text(e, target, f.assignment, Expand_Script_Text(e, name));
  };
  if (data_written == -3 && item_written == -3) {
    if (f.type_by_name) return number_into_target(at.type);
    return name_into_target(
        db->Type_Name(at.type),
        u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)");
  }
  if (data_written == -3) {
    if (f.item_by_name) return number_into_target(at.item);
    return name_into_target(
        Add_To_Number_Codes(db->Item_Name(at.type, at.item), e.Read_Number(item_written)),
        u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)");
  }
  if (item_written == -3) {
    if (f.data_by_name) return number_into_target(at.data);
    return name_into_target(
        db->Data_Name(at.type, at.data),
        u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)");
  }
  if (data_written == -1 || item_written == -1) {
    int count = -1;
    if (db->Type_Exists(at.type)) {
      if (item_written == -1) {
        count = db->Item_Count(at.type);
      } else {
        count = db->Data_Count(at.type);
        // The system database's types 1..3 hold ten spare rows added at load.
        if (f.database == 1 && at.type >= 1 && at.type <= 3) count -= 10;
      }
    }
    if (count == -1 && !db->Type_Exists(at.type)) {
      const char16_t* which = f.database == 0   ? u"可変DB タイプ%d"
                              : f.database == 1 ? u"ｼｽﾃﾑDB タイプ%d"
                                                : u"ユーザDB タイプ%d";
      Report(Message_Text(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
             Fill_Message(Message_Text(which), {at.type}));
      return;
    }
    return number_into_target(count);
  }
  if (!Check_Not_Negative(at, true)) return;
  int32_t cell;
  if (!Cell_Id(f.database, at, cell)) return;
  const bool numeric_cell = Numeric_Cell(cell);
  if (numeric_cell) {
    if (!number_target) {
      Report(Message_Text(u"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
             Fill_Message(Message_Text(u"代入先 %d 代入元 %d"), {target, cell}));
      return;
    }
    Store_Number(e, target, f.assignment, e.Read_Number(cell));
  } else {
    if (number_target) {
      Report(Fill_Message(
          Message_Text(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)"),
          {cell, target}));
      return;
    }
    Store_Text(e, target, f.assignment, Expand_Script_Text(e, e.Read_String(cell)));
  }
}

} // namespace

bool Db_Assign(int assignment, int32_t target, int32_t source, bool compiled, int32_t& out) {
  const int64_t t = target, s = source;
  int64_t r;
  switch (assignment) {
  case 0: r = s; break;
  case 1: r = t + s; break;
  case 2: r = t - s; break;
  case 3: r = t * s; break;
  case 4: r = s == 0 ? t : t / s; break;
  case 5:
    if (s == 0)
      r = compiled ? 1 : 0; // the plain form divides by 1
    else
      r = t % s;
    break;
  case 6: r = t > s ? t : s; break;
  case 7: r = t < s ? t : s; break;
  default: return false;
  }
  out = int32_t(uint32_t(uint64_t(r)));
  return true;
}

bool Event_Interpreter::Command_Database() {
  const Db_Flags f(Argument(4));
  Db_Address at{Read_Number(Argument(1)), Read_Number(Argument(2)), Read_Number(Argument(3))};
  if (!Resolve_Names(*this, f, at, true)) return true;
  if (f.direction == 0)
    Database_Write(*this, f, at);
  else if (f.direction == 1)
    Database_Read(*this, f, at);
  return true;
}

bool Event_Interpreter::Command_Database_Csv() {
  const Db_Flags f(Argument(4));
  Db_Address at{Read_Number(Argument(1)), Read_Number(Argument(2)), 0};
  Database* db = Database_By_Selector(f.database);
  if (!db) {
    Report(Message_Text(u"DB操作：CSV読み書き　データベース指定がおかしいです"));
    return true;
  }
  if (!Resolve_Names(*this, f, at, false)) return true;
  Check_Not_Negative(at, false);
  int32_t n = Read_Number(Argument(5));
  if (n <= 0) return true;
  // A negative type or first row leaves the database as it is.
  if (at.type < 0 || at.data < 0 || !db->Type_Exists(at.type)) return true;
  const std::string name = Escape_Forms_To_Text(Expand_Script_Text(*this, String_Argument(0)));
  if (!Is_Safe_Path(name, 1)) {
    // A link to nothing on the way is named as such, as every command that
    // reaches a file names it.
    Report(Name_Outside_Game_Folder_Text(name, false));
    return true;
  }
  if (f.direction == 0) {
    if (int64_t(at.data) + n >= db->Data_Count(at.type)) {
      int rows = db->Import_Csv(name, at.type, at.data, n, false, Script_Strings);
      int64_t reach = int64_t(at.data) + rows;
      // A missing file was reported by the count; an empty one has nothing to store.
      if (rows <= 0) return true;
      if (reach >= db->Data_Count(at.type) && reach <= Db_Max_Rows) db->Set_Data_Count(at.type, int(reach));
    }
    db->Import_Csv(name, at.type, at.data, n, true, Script_Strings);
  } else if (f.direction == 1) {
    // Rows past the type's last are not written: with none left the file
    // holds the header alone, which an import reads as no rows.
    const int left = db->Data_Count(at.type) - at.data;
    if (n > left) n = left;
    // The file is written relative to the game folder, the working folder.
    Create_Folders(name, "");
    db->Export_Csv(name, at.type, at.data, n);
  }
  return true;
}

bool Event_Interpreter::Command_Database_Insert_Remove() {
  const Db_Flags f(Argument(4));
  Db_Address at{Read_Number(Argument(1)), Read_Number(Argument(2)), 0};
  if (f.database != 0) {
    Report(Message_Text(u"DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"));
    return true;
  }
  if (!Resolve_Names(*this, f, at, false)) return true;
  Check_Not_Negative(at, false);
  int32_t n = Read_Number(Argument(5));
  Database& db = The_Changeable_Database;
  const int count = db.Data_Count(at.type);
  switch (f.direction) {
  case 0:
    if (n <= 0) return true;
    if (int64_t(n) > Db_Max_Rows - int64_t(count)) n = Db_Max_Rows - count;
    if (n > 0 && Insert_Variable_Db_Data(at.type, at.data, n))
      Shift_Data_Name_Map(Db_Map_Changeable, at.type, at.data, n);
    return true;
  case 1:
    if (n <= 0) return true;
    if (int64_t(n) > int64_t(count) - at.data) n = count - at.data;
    if (n > 0 && Remove_Variable_Db_Data(at.type, at.data, n))
      Shift_Data_Name_Map(Db_Map_Changeable, at.type, at.data, -n);
    return true;
  case 2: {
    const int32_t target = n < 0 ? 0 : n;
    if (!Copy_Variable_Db_Data(at.type, target, at.data, Script_Strings))
      Report(Fill_Message(Message_Text(u"DB操作：データのコピーに失敗しました タイプ%d データ%d → データ%d"),
                          {at.type, at.data, target}));
    return true;
  }
  default: return true;
  }
}
