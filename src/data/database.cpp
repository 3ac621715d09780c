/*
 * Reads and writes the binary records of the game's tables, changes their numbers of types, rows
 * and items, and carries out the row operations on the changeable database. The item codes of a
 * type decide the shape of its rows: Read sizes the cells by them, and Fit_Rows restores that
 * shape after rows are added. New rows are first fitted and then given their numeric defaults
 * through Write_Number. Types and definitions are two lists with the same index that can differ in
 * length, so each is checked by itself. Inserting, removing or copying rows calls
 * Operand_Storage_Changed before existing cells move or go.
 */
#include "data/database.h"

#include "data/operand_storage.h"
#include "data/string_bytes.h"

#include <algorithm>

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "data/data_messages.h"
#include "data/database_files.h"
#include "shell/error_display.h"

namespace {

void Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Show_Error_Box(true, line1, line2, line3);
}

} // namespace

// --- Type data ---------------------------------------------------------------

int Db_Type_Data::Number_Count() const {
  // Adds the comparison itself, 1 for a numeric code and 0 for others: codes 1000, 2000, 1001 give
  // 2. The result is the size of every row's numbers. Cells are later found at code - 1000, so the
  // numeric codes must run from 1000 without gaps for each to have a cell.
  int n = 0;
  for (int32_t code : item_codes) n += code >= 1000 && code <= 1999;
  return n;
}

int Db_Type_Data::String_Count() const {
  int n = 0;
  for (int32_t code : item_codes) n += code >= 2000 && code <= 2999;
  return n;
}

// Existing cells keep their values and surplus ones at the end are cut. A new Db_Data_Row starts
// with no numbers and one empty string, so it has the wrong shape for most layouts until this has
// run.
void Db_Type_Data::Fit_Rows() {
  const size_t numbers = size_t(Number_Count()), strings = size_t(String_Count());
  for (Db_Data_Row& row : rows) {
    row.numbers.resize(numbers, 0);
    row.strings.resize(strings);
  }
}

bool Db_Type_Data::Read(Byte_Cursor& in) {
  // A record starts either with a negative marker or directly with the item count. A first value
  // of 3 means three items; -1 is followed by the count; -2 or lower is followed by the data name
  // source and then the count.
  int32_t first = in.Read_Int32();
  int32_t item_count = first;
  if (first < 0) {
    format_marker = first;
    if (first <= -2) data_name_source = in.Read_Int32();
    item_count = in.Read_Int32();
  }
  // The count is checked before the list is allocated, so a damaged count fails here and does not
  // ask for a huge block of memory.
  if (in.Overrun() || !in.Can_Hold(item_count, 4)) {
    in.Fail();
    return false;
  }
  item_codes.assign(size_t(item_count), 0);
  for (int32_t i = 0; i < item_count; ++i) item_codes[size_t(i)] = in.Read_Int32();
  // The rows carry no cell counts of their own; their layout follows from the codes just read, so
  // the codes must come first.
  const int numbers = Number_Count(), strings = String_Count();
  int32_t row_count = in.Read_Int32();
  // Every row takes at least 4 bytes per cell, so a count can ask for no
  // more than the file holds. A type without cells stores its rows in no
  // bytes at all: its count is held to the most rows a type can have.
  const int64_t row_bytes = 4 * int64_t(numbers + strings);
  const bool fits =
      row_bytes > 0 ? in.Can_Hold(row_count, row_bytes) : row_count >= 0 && row_count <= Db_Max_Rows;
  if (in.Overrun() || !fits) {
    in.Fail();
    return false;
  }
  rows.assign(size_t(row_count), Db_Data_Row());
  for (Db_Data_Row& row : rows) {
    row.numbers.resize(size_t(numbers));
    for (int32_t& value : row.numbers) value = in.Read_Int32();
    // Sets the exact number, which also drops the one empty string a new row starts with when the
    // type has no string items.
    row.strings.resize(size_t(strings));
    for (std::string& text : row.strings)
      if (!in.Read_String(text)) return false;
    if (in.Overrun()) return false;
  }
  return !in.Overrun();
}

void Db_Type_Data::Write(Byte_Cursor& out) const {
  // The marker is fixed at -2, whatever format_marker holds, because the data name source is
  // written next and Read expects it only after -2 or lower.
  out.Write_Int32(-2);
  out.Write_Int32(data_name_source);
  out.Write_Int32(int32_t(item_codes.size()));
  for (int32_t code : item_codes) out.Write_Int32(code);
  out.Write_Int32(int32_t(rows.size()));
  const size_t numbers = size_t(Number_Count()), strings = size_t(String_Count());
  for (const Db_Data_Row& row : rows) {
    // A row shorter than its item codes is padded with 0, and below with empty strings. Read takes
    // exactly this many cells per row, so a missing one would shift everything after it.
    for (size_t i = 0; i < numbers; ++i) out.Write_Int32(i < row.numbers.size() ? row.numbers[i] : 0);
    for (size_t i = 0; i < strings; ++i)
      out.Write_String(i < row.strings.size() ? row.strings[i] : std::string());
  }
}

// --- Type definition -----------------------------------------------------------

int32_t Db_Type_Definition::Default_Of(int item) const {
  return item >= 0 && size_t(item) < item_defaults.size() ? item_defaults[size_t(item)] : 0;
}

namespace {

bool Read_String_List(Byte_Cursor& in, std::vector<std::string>& list) {
  int32_t n = in.Read_Int32();
  if (in.Overrun() || !in.Can_Hold(n, 4)) {
    in.Fail();
    return false;
  }
  list.assign(size_t(n), std::string());
  for (std::string& text : list)
    if (!in.Read_String(text)) return false;
  return true;
}

// A count of entries that fill a list of `limit` entries by index.
bool Read_Indexed_Count(Byte_Cursor& in, int32_t& k, size_t limit, int64_t item_bytes) {
  // The limit matters because the callers use the index on lists already sized to the item count
  // without another check. With 5 items a count of 6 fails, while a count of 3 leaves the last two
  // entries as they were.
  k = in.Read_Int32();
  if (in.Overrun() || k < 0 || size_t(k) > limit || !in.Can_Hold(k, item_bytes)) {
    in.Fail();
    return false;
  }
  return true;
}

} // namespace

bool Db_Type_Definition::Read(Byte_Cursor& in, int32_t file_version) {
  if (!in.Read_String(type_name)) return false;
  if (!Read_String_List(in, item_names)) return false;
  if (!Read_String_List(in, data_names)) return false;
  // The item names set the item count for all the per-item lists. They are sized before the 0xC0
  // return, so that the short record also leaves one entry per item.
  const size_t n = item_names.size();
  item_texts.resize(n);
  item_text_lists.resize(n);
  item_value_lists.resize(n);
  item_defaults.resize(n, 0);
  if (!in.Read_String(type_note)) return false;
  if (file_version == 0xC0) return !in.Overrun();

  int32_t k = in.Read_Int32();
  if (in.Overrun() || !in.Can_Hold(k, 1)) {
    in.Fail();
    return false;
  }
  for (int32_t i = 0; i < k; ++i) {
    int8_t flag = in.Read_Int8();
    // Flags past Db_Max_Items are read but not stored. With a count of 120, the last 20 bytes are
    // consumed so that the next count is read from the right place.
    if (i < Db_Max_Items) item_flags[size_t(i)] = flag;
  }
  if (!Read_Indexed_Count(in, k, n, 4)) return false;
  for (int32_t i = 0; i < k; ++i)
    if (!in.Read_String(item_texts[size_t(i)])) return false;
  if (!Read_Indexed_Count(in, k, n, 4)) return false;
  for (int32_t i = 0; i < k; ++i)
    if (!Read_String_List(in, item_text_lists[size_t(i)])) return false;
  if (!Read_Indexed_Count(in, k, n, 4)) return false;
  for (int32_t i = 0; i < k; ++i) {
    int32_t c = in.Read_Int32();
    if (in.Overrun() || !in.Can_Hold(c, 4)) {
      in.Fail();
      return false;
    }
    auto& values = item_value_lists[size_t(i)];
    values.assign(size_t(c), 0);
    for (int32_t& v : values) v = in.Read_Int32();
  }
  if (!Read_Indexed_Count(in, k, n, 4)) return false;
  for (int32_t i = 0; i < k; ++i) item_defaults[size_t(i)] = in.Read_Int32();
  return !in.Overrun();
}

// Writes the fields in the order Read takes them; a change to one needs the same change in the
// other. The version must also match the one the reader will be given, since it decides whether
// the record ends after the note.
void Db_Type_Definition::Write(Byte_Cursor& out, int32_t file_version) const {
  out.Write_String(type_name);
  out.Write_Int32(int32_t(item_names.size()));
  for (const auto& s : item_names) out.Write_String(s);
  out.Write_Int32(int32_t(data_names.size()));
  for (const auto& s : data_names) out.Write_String(s);
  out.Write_String(type_note);
  if (file_version == 0xC0) return;
  // The whole flag array is written, even for a type with fewer items.
  out.Write_Int32(Db_Max_Items);
  for (int8_t flag : item_flags) out.Write_UInt8(uint8_t(flag));
  out.Write_Int32(int32_t(item_texts.size()));
  for (const auto& s : item_texts) out.Write_String(s);
  out.Write_Int32(int32_t(item_text_lists.size()));
  for (const auto& list : item_text_lists) {
    out.Write_Int32(int32_t(list.size()));
    for (const auto& s : list) out.Write_String(s);
  }
  out.Write_Int32(int32_t(item_value_lists.size()));
  for (const auto& list : item_value_lists) {
    out.Write_Int32(int32_t(list.size()));
    for (int32_t v : list) out.Write_Int32(v);
  }
  out.Write_Int32(int32_t(item_defaults.size()));
  for (int32_t v : item_defaults) out.Write_Int32(v);
}

// --- Database -------------------------------------------------------------------

Database::Database() {
  // These are globals, so constructing any Database, even a local one, resets the file version and
  // turns the cursor selector back. The defaulted copy operations leave both alone.
  Db_File_Version = 0xC1;
  Use_Save_Cursor = 0;
}

int Database::Data_Count(int type) const {
  return Type_Exists(type) ? int(types[size_t(type)].rows.size()) : -1;
}

int Database::Item_Count(int type) const {
  return Type_Exists(type) ? int(types[size_t(type)].item_codes.size()) : 0;
}

int Database::Item_Kind(int type, int item) const {
  if (!Type_Exists(type) || item < 0 || item >= Item_Count(type)) return -1;
  // The thousands of the code are the kind: 1004 gives 1 and 2003 gives 2. A code of 0 gives 0,
  // which is neither.
  return types[size_t(type)].item_codes[size_t(item)] / 1000;
}

const Db_Type_Definition* Database::Definition(int type) const {
  // The pointer goes into the definitions list and is no longer valid once that list is resized,
  // as Set_Type_Count and Set_Data_Count may do.
  return type >= 0 && size_t(type) < definitions.size() ? &definitions[size_t(type)] : nullptr;
}

void Database::Set_Type_Count(int n) {
  if (n < 0) n = 0;
  // Also taken when n equals the present count, which brings the definitions to the same length as
  // the types.
  if (n <= Type_Count()) {
    types.resize(size_t(n));
    definitions.resize(size_t(n));
    return;
  }
  // Both lists grow to n entries (the definitions may already hold more, as
  // when a save's types are fewer than the .project's).
  while (Type_Count() < n) {
    // A new type starts from its member defaults, one string item and one row, so the call below
    // adds no row to it.
    types.emplace_back();
    if (definitions.size() < types.size()) definitions.emplace_back();
    Set_Data_Count(Type_Count() - 1, 1);
  }
}

// Sets the row count of a type and fills the added rows with the item defaults. The count is not
// held to Db_Max_Rows here; Insert_Variable_Db_Data and Copy_Variable_Db_Data check the limit
// before they call.
void Database::Set_Data_Count(int type, int n) {
  if (!Type_Exists(type)) {
    Report(Fill_Message(Message_Text(u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"),
                        {Number_Text(type)}),
           Get_Error_Location_Text(), "");
    return;
  }
  if (n < 0) n = 0;
  Db_Type_Data& data = types[size_t(type)];
  // Type data can exist without a definition, so one is made before the reference is taken; a
  // later resize of the list would leave that reference dangling.
  if (size_t(type) >= definitions.size()) definitions.resize(size_t(type) + 1);
  Db_Type_Definition& definition = definitions[size_t(type)];
  const int old = int(data.rows.size());
  if (n < old) Operand_Storage_Changed(); // the cells of the dropped rows go
  // Growing may move the row objects, but a moved row takes the buffers of its vectors along, so
  // pointers to existing number cells stay valid.
  data.rows.resize(size_t(n));
  if (old < n)
    definition.data_names.resize(definition.data_names.size() + size_t(n - old));
  else
    definition.data_names.resize(size_t(n));
  // Must come before the defaults are written: Write_Number refuses a cell that the row's vector
  // does not have yet.
  data.Fit_Rows();
  for (int row = old; row < n; ++row)
    for (int j = 0; j < int(data.item_codes.size()); ++j)
      if (data.item_codes[size_t(j)] >= 1000 && data.item_codes[size_t(j)] <= 1999)
        Write_Number(type, row, j, definition.Default_Of(j));
}

void Database::Set_Item_Kinds(int type, const uint8_t* kind_bytes, int count,
                              const std::vector<int32_t>& defaults) {
  if (!Type_Exists(type) || count < 0 || (count > 0 && !kind_bytes)) return;
  Db_Type_Data& data = types[size_t(type)];
  if (size_t(type) >= definitions.size()) definitions.resize(size_t(type) + 1);
  Db_Type_Definition& definition = definitions[size_t(type)];
  const int old = int(data.item_codes.size());
  // The codes are overwritten below, and the old ones are still needed to find where each value
  // was stored.
  const std::vector<int32_t> old_codes = data.item_codes;
  data.item_codes.resize(size_t(count), 0);
  definition.item_names.resize(size_t(count));
  definition.item_text_lists.resize(size_t(count));
  definition.item_value_lists.resize(size_t(count));
  definition.item_texts.resize(size_t(count));
  definition.item_defaults.resize(size_t(count), 0);
  // Each kind is numbered by itself, in item order: kinds 1, 2, 1 become codes 1000, 2000, 1001.
  int next_number = 0, next_string = 0;
  for (int i = 0; i < count; ++i) {
    if (kind_bytes[i] == 1)
      data.item_codes[size_t(i)] = 1000 + next_number++;
    else if (kind_bytes[i] == 2)
      data.item_codes[size_t(i)] = 2000 + next_string++;
  }
  // Rebuild every row cell by cell from the old codes, so that each item keeps
  // its value where its kind stayed and takes its default (or the empty
  // string) where it is new or changed kind.
  auto default_of = [&](int i) {
    return size_t(i) < defaults.size() ? defaults[size_t(i)] : definition.Default_Of(i);
  };
  for (Db_Data_Row& row : data.rows) {
    Db_Data_Row fitted;
    // A new row holds one empty string, which would push every string added below one place too
    // far.
    fitted.strings.clear();
    for (int i = 0; i < count; ++i) {
      const int32_t code = data.item_codes[size_t(i)];
      // Items past the old count get code 0, which matches neither kind, so they take the default
      // or the empty string. For example, an item that moves from code 1002 to 1001 takes its
      // value from the old numbers[2].
      const int32_t was = i < old ? old_codes[size_t(i)] : 0;
      if (code >= 1000 && code <= 1999) {
        bool kept = was >= 1000 && was <= 1999 && size_t(was - 1000) < row.numbers.size();
        fitted.numbers.push_back(kept ? row.numbers[size_t(was - 1000)] : default_of(i));
      } else if (code >= 2000 && code <= 2999) {
        bool kept = was >= 2000 && was <= 2999 && size_t(was - 2000) < row.strings.size();
        fitted.strings.push_back(kept ? row.strings[size_t(was - 2000)] : std::string());
      }
    }
    row = std::move(fitted);
  }
}

std::string Database::Display_Name() const {
  switch (kind) {
  case Db_Kind_User: return Message_Text(u"ユーザDB");
  case Db_Kind_Changeable: return Message_Text(u"可変DB");
  default: return Message_Text(u"システムDB");
  }
}

// --- Row operations on the changeable database ------------------------------------

void Init_Variable_Db_Data(int type, int data) {
  Database& db = The_Changeable_Database;
  if (db.Type_Exists(type) && data >= 0 && data < db.Data_Count(type)) {
    Db_Data_Row& row = db.types[size_t(type)].rows[size_t(data)];
    // The values are overwritten in place, so the vectors keep their sizes and pointers to number
    // cells stay valid. The zeros remain for numeric items that have no default.
    std::fill(row.numbers.begin(), row.numbers.end(), 0);
    std::fill(row.strings.begin(), row.strings.end(), std::string());
    const Db_Type_Definition* definition = db.Definition(type);
    const auto& codes = db.types[size_t(type)].item_codes;
    for (int j = 0; j < int(codes.size()); ++j)
      if (codes[size_t(j)] >= 1000 && codes[size_t(j)] <= 1999 && definition &&
          size_t(j) < definition->item_defaults.size())
        db.Write_Number(type, data, j, definition->item_defaults[size_t(j)]);
    return;
  }
  // An existing type with a data number past its last row comes here too, but matches neither test
  // and ends without a report.
  if (type >= db.Type_Count())
    Report(Fill_Message(Message_Text(u"DB初期化:初期化しようとしたタイプ番号%dがありません"),
                        {Number_Text(type)}),
           Get_Error_Location_Text(), "");
  if (data < 0)
    Report(Fill_Message(Message_Text(u"DB初期化:初期化しようとしたデータ番号 %d はマイナスです"),
                        {Number_Text(data)}),
           Get_Error_Location_Text(), "");
}

bool Insert_Variable_Db_Data(int type, int position, int n) {
  Database& db = The_Changeable_Database;
  if (type < 0 || position < 0 || n < 0 || !db.Type_Exists(type)) return false;
  const int count = db.Data_Count(type);
  // The limit counts the rows after the growth to `position`.
  if (int64_t(std::max(count, position)) + n > Db_Max_Rows) return false;
  // With 3 rows, position 5 and n 2, the type first grows to 5 rows with defaults and then gets
  // the 2 new ones, 7 in all. Without this step the insert position would lie past the end of the
  // list.
  if (position >= count) db.Set_Data_Count(type, position);
  Operand_Storage_Changed(); // the rows after the position move
  Db_Type_Data& data = db.types[size_t(type)];
  data.rows.insert(data.rows.begin() + position, size_t(n), Db_Data_Row());
  // The inserted rows are blank and need their cells before the defaults can be written.
  data.Fit_Rows();
  const Db_Type_Definition* definition = db.Definition(type);
  for (int row = position; row < position + n; ++row)
    for (int j = 0; j < int(data.item_codes.size()); ++j)
      if (data.item_codes[size_t(j)] >= 1000 && data.item_codes[size_t(j)] <= 1999)
        db.Write_Number(type, row, j, definition ? definition->Default_Of(j) : 0);
  return true;
}

bool Remove_Variable_Db_Data(int type, int position, int n) {
  Database& db = The_Changeable_Database;
  if (type < 0 || position < 0 || n < 0 || !db.Type_Exists(type) || position >= db.Data_Count(type))
    return false;
  auto& rows = db.types[size_t(type)].rows;
  // The range is cut at the last row: position 8 and n 5 in 10 rows remove rows 8 and 9. The sum
  // is made in size_t, where two large int values do not overflow.
  const size_t end = std::min(rows.size(), size_t(position) + size_t(n));
  Operand_Storage_Changed(); // the cells of the removed rows go
  // Only the rows change here; the numbers in the data name map are moved separately by
  // Shift_Data_Name_Map.
  rows.erase(rows.begin() + position, rows.begin() + long(end));
  return true;
}

bool Copy_Variable_Db_Data(int type, int target, int source, const Db_String_Bound& bound) {
  Database& db = The_Changeable_Database;
  if (type < 0 || !db.Type_Exists(type) || target < 0 || target > Db_Max_Rows - 1 || source < 0 ||
      source >= db.Data_Count(type))
    return false;
  auto& rows = db.types[size_t(type)].rows;
  // Counts the string bytes a row holds. A target past the last row has none yet and counts as 0.
  auto string_bytes = [&](int row) {
    size_t n = 0;
    if (row < int(rows.size()))
      for (const std::string& s : rows[size_t(row)].strings) n += Held_String_Bytes(s);
    return n;
  };
  // Asked before the type grows, so a refused copy leaves the row count as it was. A row copied
  // onto itself adds nothing and is not asked about.
  if (target != source && !bound.Held(string_bytes(target), string_bytes(source))) return true;
  // May reallocate the rows, so they are indexed again below. The reference to the list itself
  // stays good, because the list of types is not resized.
  if (target >= db.Data_Count(type)) db.Set_Data_Count(type, target + 1);
  if (target != source) {
    Operand_Storage_Changed(); // the target row gets new cells
    rows[size_t(target)] = Db_Data_Row(rows[size_t(source)]);
  }
  return true;
}
