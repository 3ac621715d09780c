/*
 * Turns an in-memory Database into the bytes of a .dat and .project pair, and appends small types
 * to such a database. Both byte builders first make a copy with its strings in the file's
 * encoding, then serialize that copy through a Byte_Cursor. Type data and rows go into the .dat,
 * which is sealed behind a header, while the definitions go into the .project, which gets no
 * header here. Pass the same options to both builders, since encoding, version, form and key byte
 * must agree across the pair.
 */
#include "support/database_writer.h"

#include "data/cursor.h"
#include "data/database_files.h"
#include "data/text_convert.h"
#include "support/data_file_writer.h"

namespace {

std::string Stored(const std::string& text, const Db_Write_Options& o) {
  if (o.utf8 || text.empty()) return text;
  return Utf8_To_Code_Page(o.locale, text.c_str());
}

// A copy whose strings are in the file's encoding.
Database Encoded(const Database& db, const Db_Write_Options& o) {
  Database out = db;
  for (auto& type : out.types)
    for (auto& row : type.rows)
      for (auto& s : row.strings) s = Stored(s, o);
  for (auto& d : out.definitions) {
    d.type_name = Stored(d.type_name, o);
    d.type_note = Stored(d.type_note, o);
    for (auto& s : d.data_names) s = Stored(s, o);
    for (auto& s : d.item_names) s = Stored(s, o);
    for (auto& s : d.item_texts) s = Stored(s, o);
    for (auto& list : d.item_text_lists)
      for (auto& s : list) s = Stored(s, o);
  }
  return out;
}

std::string Text_Of(const Byte_Cursor& c) {
  auto bytes = c.Written();
  return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::string Db_Dat_Bytes(const Database& database, const Db_Write_Options& o) {
  const Database db = Encoded(database, o);
  Byte_Cursor out;
  out.Begin_Write();
  out.Write_UInt8(o.version);
  out.Write_Int32(int32_t(db.types.size()));
  for (const auto& type : db.types) {
    // Only the full form delegates to the type's own writer. The shorter forms are spelled out
    // below and drop data_name_source.
    if (o.record_form == -2) {
      type.Write(out);
      continue;
    }
    if (o.record_form == -1) out.Write_Int32(-1);
    out.Write_Int32(int32_t(type.item_codes.size()));
    for (int32_t code : type.item_codes) out.Write_Int32(code);
    out.Write_Int32(int32_t(type.rows.size()));
    // Rows carry no counts of their own, so each row must hold exactly as many numbers and strings
    // as the item codes announce.
    for (const auto& row : type.rows) {
      for (int32_t v : row.numbers) out.Write_Int32(v);
      for (const auto& s : row.strings) out.Write_String(s);
    }
  }
  out.Write_UInt8(o.trailer);
  Dat_Write_Options h;
  h.form = o.form;
  h.kind_letter = 'M';
  for (int k = 0; k < 3; ++k) h.seeds[k] = o.seeds[k];
  h.utf8 = o.utf8;
  // The key byte leads the block: the default options give three bytes, 0, 'x', 'y'.
  h.protection = std::string(1, char(o.key_byte)) + o.protection_rest;
  // Appended after sealing, so the header is built without knowledge of these extra bytes.
  return Seal_Dat_File(Text_Of(out), h) + "after the trailer";
}

std::string Db_Project_Bytes(const Database& database, const Db_Write_Options& o) {
  const Database db = Encoded(database, o);
  Byte_Cursor out;
  out.Begin_Write();
  out.Write_Int32(int32_t(db.definitions.size()));
  for (const auto& d : db.definitions) d.Write(out, o.version);
  std::string bytes = Text_Of(out);
  // Only the protected form alters the .project, using the key byte that also opens the .dat's
  // protection block; the seeds play no part here.
  if (o.form == Data_File_Protected)
    Scramble_Project_Bytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), o.key_byte);
  return bytes;
}

bool Write_Database_Pair(const std::string& game_folder, const std::string& name, const Database& database,
                         const Db_Write_Options& options) {
  const std::string base = game_folder + "/Data/" + name;
  // A failed .dat write stops the chain, so the .project is then not attempted.
  return Write_Fixture_File(base + ".dat", Db_Dat_Bytes(database, options)) &&
         Write_Fixture_File(base + ".project", Db_Project_Bytes(database, options));
}

void Add_Db_Type(Database& db, const std::string& type_name, const std::vector<Db_Item_Spec>& items,
                 const std::vector<std::string>& data_names, const std::vector<std::vector<int32_t>>& numbers,
                 const std::vector<std::vector<std::string>>& strings, int32_t data_name_source) {
  Db_Type_Data type;
  Db_Type_Definition definition;
  type.item_codes.clear();
  type.data_name_source = data_name_source;
  definition.type_name = type_name;
  definition.type_note = "note of " + type_name;
  definition.item_names.clear();
  definition.item_defaults.clear();
  definition.item_texts.clear();
  definition.item_text_lists.clear();
  definition.item_value_lists.clear();
  int n = 0, s = 0;
  for (const auto& item : items) {
    // Numbers and strings are counted separately: kinds 1, 2, 1 give codes 1000, 2000, 1001. Any
    // kind other than 1 counts as a string.
    type.item_codes.push_back(item.kind == 1 ? 1000 + n++ : 2000 + s++);
    definition.item_names.push_back(item.name);
    definition.item_defaults.push_back(item.default_value);
    definition.item_texts.push_back("text " + item.name);
    definition.item_text_lists.push_back({"choice " + item.name});
    // The name was pushed just above, so the value is the item's 1-based position: 1 for the first
    // item.
    definition.item_value_lists.push_back({int32_t(definition.item_names.size())});
  }
  definition.item_flags[0] = 5;
  // The longer list sets the row count; data_names has no say, so names without any values give a
  // type with no rows.
  const size_t rows = std::max(numbers.size(), strings.size());
  type.rows.assign(rows, Db_Data_Row());
  for (size_t r = 0; r < rows; ++r) {
    type.rows[r].numbers = r < numbers.size() ? numbers[r] : std::vector<int32_t>(size_t(n), 0);
    type.rows[r].strings = r < strings.size() ? strings[r] : std::vector<std::string>(size_t(s));
    // Pads short rows with zeros or empty strings and cuts long ones, keeping each row in step
    // with the item codes.
    type.rows[r].numbers.resize(size_t(n), 0);
    type.rows[r].strings.resize(size_t(s));
  }
  definition.data_names = data_names;
  db.types.push_back(type);
  db.definitions.push_back(definition);
}
