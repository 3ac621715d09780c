// The changeable database's part of a save file: marker 111, the type count
// and every type's data (no definitions; those are read again from
// "BasicData/CDataBase.project").
#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "data/data_file_header.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/database_files.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window.h"
#include "text/text_codes.h"

bool Database::Write_Save() {
  Use_Save_Cursor = 1;
  Byte_Cursor& out = Save_Cursor;
  out.Write_UInt8(111);
  out.Write_Int32(int32_t(types.size()));
  for (Db_Type_Data& type : types) {
    type.format_marker = -2;
    const size_t numbers = size_t(type.Number_Count()), strings = size_t(type.String_Count());
    for (Db_Data_Row& row : type.rows) {
      if (row.numbers.size() < numbers) row.numbers.resize(numbers, 0);
      if (row.strings.size() < strings) row.strings.resize(strings);
    }
    type.Write(out);
  }
  Use_Save_Cursor = 0;
  return true;
}

bool Database::Read_Save() {
  Use_Save_Cursor = 1;
  Byte_Cursor& in = Save_Cursor;
  if (!in.Skip(1)) {
    Use_Save_Cursor = 0;
    return false;
  }
  const int32_t count = in.Read_Int32();
  if (in.Overrun() || !in.Can_Hold(count, 8)) {
    in.Fail();
    Use_Save_Cursor = 0;
    return false;
  }
  types.resize(size_t(count));
  for (Db_Type_Data& type : types)
    if (!type.Read(in)) break;
  // Saves before version 125 keep text escapes in their old form.
  if (in.version < 125)
    for (Db_Type_Data& type : types)
      for (Db_Data_Row& row : type.rows)
        for (std::string& text : row.strings) text = Upgrade_Escape_Form(text);
  Use_Save_Cursor = 0;

  // The definitions come from the game's .project, read the way the last
  // Load_Databases found it stored (its own protection and key).
  const std::string path = Database_File_Path(Changeable_Database_Name, ".project");
  Byte_Cursor project;
  int error = 0;
  if (!project.Load_File(path, error)) Report_Missing_Database_File(path, error);
  if (Changeable_Db_Project_Protected)
    Scramble_Project_Bytes(project.buffer, size_t(project.bound), Changeable_Db_Project_Key);
  project.utf8 = Changeable_Db_Project_Utf8 ? 1 : 0;
  file_version = Changeable_Db_File_Version;
  const int32_t definition_count = project.Read_Int32();
  if (project.Overrun() || !project.Can_Hold(definition_count, 16)) Report_Damaged_Data_File(path);
  definitions.assign(size_t(definition_count), Db_Type_Definition());
  for (Db_Type_Definition& definition : definitions)
    if (!definition.Read(project, file_version)) Report_Damaged_Data_File(path);

  if (!types.empty()) {
    if (definition_count > count) {
      // Types the game gained after the save was made start as the game
      // ships them: their rows and cells as in its .dat (the names and
      // defaults come with the definitions above).
      Database shipped;
      shipped.kind = Db_Kind_Changeable;
      shipped.Load_Files(Changeable_Database_Name);
      // A new type starts with one row and one data name; the .project's
      // names of its shipped rows are kept.
      std::vector<std::vector<std::string>> names;
      for (int t = count; t < definition_count; ++t) names.push_back(definitions[size_t(t)].data_names);
      Set_Type_Count(definition_count);
      for (int t = count; t < definition_count && t < shipped.Type_Count(); ++t) {
        types[size_t(t)] = shipped.types[size_t(t)];
        definitions[size_t(t)].data_names = names[size_t(t - count)];
      }
    }
    for (int t = 0; t < definition_count; ++t) {
      if (size_t(t) >= Changeable_Db_Item_Kinds.size() || size_t(t) >= Changeable_Db_Item_Defaults.size())
        break;
      const auto& kinds = Changeable_Db_Item_Kinds[size_t(t)];
      if (int(kinds.size()) <= Item_Count(t)) continue;
      std::vector<uint8_t> kind_bytes(kinds.begin(), kinds.end());
      Set_Item_Kinds(t, kind_bytes.data(), int(kind_bytes.size()), Changeable_Db_Item_Defaults[size_t(t)]);
    }
  }
  return true;
}
