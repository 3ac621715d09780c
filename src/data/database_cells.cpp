// Cell access, names and name maps of the databases.
#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/string_bytes.h"
#include "shell/error_display.h"

namespace {

// What Read_String returns when it has no string to give. It can also come without
// Db_Read_Error_Flag being set, as when the item is a number, so the flag alone does not show
// every failed read.
const char* const Error_Text = "<<ERROR>>";

void Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Show_Error_Box(true, line1, line2, line3);
}

void Report_Missing_Changeable() {
  Report(Message_Text(u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"),
         Message_Text(
             u"※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"),
         Get_Error_Location_Text());
}

// The checks that both reads make, in their order. Returns 0 when the cell is
// there; otherwise which check stopped the read (after its report and flag).
enum Cell_Check { Cell_Ok = 0, Cell_No_Database, Cell_No_Type, Cell_No_Row_Quiet, Cell_No_Row, Cell_No_Item };

// The order matters: the row test needs an existing type, and a missing row ends the check before
// the item is looked at. After a row result the item number may therefore still be out of range,
// and the callers use Default_Of and Code_Of, which check it themselves.
Cell_Check Check_Cell(const Database& db, int type, int data, int item) {
  if (db.kind == Db_Kind_Changeable && db.types.empty()) {
    Report_Missing_Changeable();
    Db_Read_Error_Flag = 1;
    return Cell_No_Database;
  }
  if (!db.Type_Exists(type)) {
    Report(Fill_Message(Message_Text(u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"),
                        {db.Display_Name(), Number_Text(type)}),
           Get_Error_Location_Text(), "");
    Db_Read_Error_Flag = 1;
    return Cell_No_Type;
  }
  if (data < 0 || data >= db.Data_Count(type)) {
    // A missing row of the changeable database gives neither a report nor the flag; in the other
    // two databases it gives both.
    if (db.kind == Db_Kind_Changeable) return Cell_No_Row_Quiet;
    Report(
        Fill_Message(Message_Text(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                     {db.Display_Name(), Number_Text(type), Number_Text(data)}),
        Get_Error_Location_Text(), "");
    Db_Read_Error_Flag = 1;
    return Cell_No_Row;
  }
  if (item < 0 || item >= db.Item_Count(type)) {
    Report(Message_Text(u"エラー：存在しない内容番号を読みに行っています"),
           Fill_Message(Message_Text(u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"),
                        {db.Display_Name(), Number_Text(type), Number_Text(data), Number_Text(item),
                         Number_Text(db.Item_Count(type))}),
           Get_Error_Location_Text());
    Db_Read_Error_Flag = 1;
    return Cell_No_Item;
  }
  return Cell_Ok;
}

// Returns 0 for a missing type or item. That lies in neither code range, so one kind test at the
// caller covers missing cells as well.
int32_t Code_Of(const Database& db, int type, int item) {
  if (!db.Type_Exists(type) || item < 0 || item >= db.Item_Count(type)) return 0;
  return db.types[size_t(type)].item_codes[size_t(item)];
}

bool Is_Number_Code(int32_t code) { return code >= 1000 && code <= 1999; }
bool Is_String_Code(int32_t code) { return code >= 2000 && code <= 2999; }

} // namespace

int32_t Database::Read_Number(int type, int data, int item) const {
  switch (Check_Cell(*this, type, data, item)) {
  case Cell_Ok: break;
  case Cell_No_Row_Quiet:
  case Cell_No_Row: {
    // A missing row reads as the item's default: with 10 rows and a default of 5, reading row 12
    // gives 5.
    const Db_Type_Definition* definition = Definition(type);
    return definition ? definition->Default_Of(item) : 0;
  }
  default: return 0;
  }
  const int32_t code = Code_Of(*this, type, item);
  // A string item reads as 0 with no report. For a numeric item the code gives the place, 1002
  // being numbers[2].
  if (!Is_Number_Code(code)) return 0;
  const auto& numbers = types[size_t(type)].rows[size_t(data)].numbers;
  return size_t(code - 1000) < numbers.size() ? numbers[size_t(code - 1000)] : 0;
}

std::string Database::Read_String(int type, int data, int item, std::string* second_destination) const {
  switch (Check_Cell(*this, type, data, item)) {
  case Cell_Ok: break;
  // In a missing row of the changeable database, a string item reads as empty, while a numeric or
  // missing item still gives the error text.
  case Cell_No_Row_Quiet:
    return Is_String_Code(Code_Of(*this, type, item)) ? std::string() : std::string(Error_Text);
  default: return Error_Text;
  }
  const int32_t code = Code_Of(*this, type, item);
  if (!Is_String_Code(code)) return Error_Text;
  const auto& strings = types[size_t(type)].rows[size_t(data)].strings;
  if (size_t(code - 2000) >= strings.size()) return Error_Text;
  const std::string& text = strings[size_t(code - 2000)];
  // Written only when the read succeeds; on every earlier return the caller's string keeps its old
  // content.
  if (second_destination) *second_destination = text;
  return text;
}

bool Database::Write_Number(int type, int data, int item, int32_t value) {
  if (kind == Db_Kind_Changeable && types.empty()) {
    Report_Missing_Changeable();
    Db_Read_Error_Flag = 1;
    // True although nothing was stored: the fault has already been reported, and false is kept for
    // a cell that does not exist or is of the other kind.
    return true;
  }
  // Bad indexes are not reported on a write; the caller learns of them only through the false
  // result.
  int32_t* cell = Number_Cell(type, data, item);
  if (!cell) return false;
  *cell = value;
  return true;
}

bool Database::Write_String(int type, int data, int item, const std::string& value) {
  if (kind == Db_Kind_Changeable && types.empty()) {
    Report_Missing_Changeable();
    Db_Read_Error_Flag = 1;
    return true;
  }
  if (!Type_Exists(type) || data < 0 || data >= Data_Count(type)) return false;
  const int32_t code = Code_Of(*this, type, item);
  if (!Is_String_Code(code)) return false;
  auto& strings = types[size_t(type)].rows[size_t(data)].strings;
  // The code comes from the type and the string from the row, so a row with fewer strings than the
  // codes call for is refused here.
  if (size_t(code - 2000) >= strings.size()) return false;
  Keep_String(strings[size_t(code - 2000)], value);
  return true;
}

// The pointer leads into the row's own vector. It must not be used after that row is removed,
// replaced or rebuilt; the row operations call Operand_Storage_Changed at such points.
int32_t* Database::Number_Cell(int type, int data, int item) {
  if (!Type_Exists(type) || data < 0 || data >= Data_Count(type)) return nullptr;
  const int32_t code = Code_Of(*this, type, item);
  if (!Is_Number_Code(code)) return nullptr;
  auto& numbers = types[size_t(type)].rows[size_t(data)].numbers;
  if (size_t(code - 1000) >= numbers.size()) return nullptr;
  return &numbers[size_t(code - 1000)];
}

const std::string* Database::String_Cell(int type, int data, int item) const {
  if (!Type_Exists(type) || data < 0 || data >= Data_Count(type)) return nullptr;
  const int32_t code = Code_Of(*this, type, item);
  if (!Is_String_Code(code)) return nullptr;
  const auto& strings = types[size_t(type)].rows[size_t(data)].strings;
  return size_t(code - 2000) < strings.size() ? &strings[size_t(code - 2000)] : nullptr;
}

std::string Database::Type_Name(int type) const {
  const Db_Type_Definition* definition = Definition(type);
  return definition ? definition->type_name : std::string(Message_Text(u"×NoData"));
}

std::string Database::Item_Name(int type, int item) const {
  const Db_Type_Definition* definition = Definition(type);
  if (!definition || item < 0 || size_t(item) >= definition->item_names.size())
    return Message_Text(u"×NoData");
  return definition->item_names[size_t(item)];
}

std::string Database::Data_Name(int type, int data, int depth) const {
  // Names can be borrowed from type to type and across databases, so references can form a circle.
  // Each step adds 1 to the depth, and the chain is cut off once it passes 50.
  if (depth > 50) return Message_Text(u"×LoopError");
  const Db_Type_Definition* definition = Definition(type);
  // The type's own definition must list the data number even when the name itself is then taken
  // from somewhere else.
  if (!definition || data < 0 || size_t(data) >= definition->data_names.size())
    return Message_Text(u"×NoData");
  // A definition without type data reads as source 0.
  const int32_t source = Type_Exists(type) ? types[size_t(type)].data_name_source : 0;
  if (source == 0) return definition->data_names[size_t(data)];
  if (source == 1) {
    // A row name for a data number past the rows is empty.
    if (data >= Data_Count(type)) return std::string();
    const auto& strings = types[size_t(type)].rows[size_t(data)].strings;
    return strings.empty() ? std::string() : strings[0];
  }
  if (source == 2) {
    // Walks back to the nearest earlier type that does not itself borrow this way. If types 4, 5
    // and 6 have sources 0, 2 and 2, a name of type 6 skips type 5 and comes from type 4.
    for (int earlier = type - 1; earlier >= 0; --earlier) {
      const int32_t s = Type_Exists(earlier) ? types[size_t(earlier)].data_name_source : 0;
      if (s == 2) continue;
      const Db_Type_Definition* other = Definition(earlier);
      if (!other || size_t(data) >= other->data_names.size()) return Message_Text(u"×NoData");
      return Data_Name(earlier, data, depth + 1);
    }
    return Message_Text(u"×NoData");
  }
  const Database* linked = nullptr;
  int target = 0;
  // The ten thousands choose the database and the rest is the type: 20003 means type 3 of the user
  // database.
  if (source >= 10000 && source < 20000)
    linked = system_link, target = source - 10000;
  else if (source >= 20000 && source < 30000)
    linked = user_link, target = source - 20000;
  else if (source >= 30000 && source < 40000)
    linked = changeable_link, target = source - 30000;
  // Reached by a source outside these ranges, and also when the links have not been set; both give
  // an empty name.
  if (!linked) return std::string();
  const Db_Type_Definition* other = linked->Definition(target);
  if (!other || size_t(data) >= other->data_names.size()) return Message_Text(u"×NoData");
  const int32_t other_source =
      linked->Type_Exists(target) ? linked->types[size_t(target)].data_name_source : 0;
  // The same source on the target means that it refers to itself, as when type 3 of the user
  // database has 20003. This ends it at once; longer circles run into the depth limit.
  if (other_source == source) return Message_Text(u"×NoData");
  return linked->Data_Name(target, data, depth + 1);
}

void Link_Databases() {
  for (Database* db : {&The_System_Database, &The_User_Database, &The_Changeable_Database}) {
    db->system_link = &The_System_Database;
    db->user_link = &The_User_Database;
    db->changeable_link = &The_Changeable_Database;
  }
}

void Build_Database_Name_Maps() {
  // The links must be set first, because Data_Name follows them for names borrowed from another
  // database.
  Link_Databases();
  // This order follows Db_Map_Index, which differs from the values of Db_Kind.
  const Database* order[3] = {&The_Changeable_Database, &The_System_Database, &The_User_Database};
  for (int index = 0; index < 3; ++index) {
    const Database& db = *order[index];
    Db_Type_Name_Maps[index].clear();
    Db_Data_Name_Maps[index].assign(size_t(db.Type_Count()), {});
    Db_Item_Name_Maps[index].assign(size_t(db.Type_Count()), {});
    // All three loops count down, so that for a repeated name the lowest number is stored last and
    // stays. If rows 2 and 5 share a name, the map gives 2.
    for (int t = db.Type_Count() - 1; t >= 0; --t) {
      Db_Type_Name_Maps[index][db.Type_Name(t)] = t;
      for (int d = db.Data_Count(t) - 1; d >= 0; --d)
        Db_Data_Name_Maps[index][size_t(t)][db.Data_Name(t, d, 0)] = d;
      for (int i = db.Item_Count(t) - 1; i >= 0; --i)
        Db_Item_Name_Maps[index][size_t(t)][db.Item_Name(t, i)] = i;
    }
  }
}

void Shift_Data_Name_Map(int database_index, int type, int position, int count) {
  if (database_index < 0 || database_index > 2 || type < 0 ||
      size_t(type) >= Db_Data_Name_Maps[database_index].size() || count == 0)
    return;
  for (auto& [name, v] : Db_Data_Name_Maps[database_index][size_t(type)]) {
    if (count > 0) {
      // With position 3 and count 2, number 3 becomes 5 and number 2 stays. The new rows get no
      // entries here.
      if (v >= position) v += count;
    } else {
      // With position 3 and count -2, numbers 3 and 4 become -1 and number 5 becomes 3. The names
      // of removed rows stay in the map, and their -1 lies below every valid position, so later
      // shifts leave it alone.
      const int n = -count;
      if (v >= position && v < position + n)
        v = -1;
      else if (v >= position + n)
        v -= n;
    }
  }
}

int Find_Db_Name(const std::vector<Name_Index>& maps, int type, const std::string& name) {
  if (type < 0 || size_t(type) >= maps.size()) return -1;
  auto found = maps[size_t(type)].find(name);
  // A name whose row was removed is still found but holds -1, so the caller sees the same result
  // as for an unknown name.
  return found == maps[size_t(type)].end() ? -1 : found->second;
}
