/*
 * Loads the system, user and changeable databases, each from a .dat with its types and rows and a
 * .project with its definitions. The .dat has to be read first: its version, key byte and text
 * form decide how the .project is read. Load_Files and Load_From_Memory share the two body readers
 * and differ in how they report failure. Load_Databases runs the loads in a fixed order and fills
 * the globals from which Database::Read_Save later reads the changeable .project again.
 */
#include "data/database_files.h"

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "data/data_file_header.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/game_random.h"
#include "shell/globals.h"

const char* const User_Database_Name = "BasicData/DataBase";
const char* const Changeable_Database_Name = "BasicData/CDataBase";
const char* const System_Database_Name = "BasicData/SysDataBase";

namespace {

bool Valid_Version(uint8_t v) { return v == 0xC0 || v == 0xC1 || v == 0xC2; }

std::string Corrupt_Text(const std::string& name) {
  return Fill_Message(
      Message_Text(u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"),
      {name});
}

// Kept apart because Load_Files answers each differently: an unknown version ends the program, a
// bad trailer shows a box and returns false, and damage goes to Report_Damaged_Data_File.
enum Dat_Result { Dat_Read, Dat_Bad_Version, Dat_Bad_Trailer, Dat_Damaged };

// The .dat body after the header has been handled; `header` says whether it
// is protected. Leaves the cursor after the trailer byte.
Dat_Result Read_Dat_Body(Database& db, Byte_Cursor& in, const Data_File_Header& header) {
  db.is_protected = false;
  int8_t key = 0;
  if (header.form == Data_File_Protected) {
    if (!in.Skip(5)) return Dat_Damaged;
    int32_t n = in.Read_Int32();
    if (in.Overrun() || !in.Can_Hold(n, 1)) return Dat_Damaged;
    // A block of no bytes holds no key: the key is 0.
    if (n > 0) key = in.Read_Int8();
    // The key is the first of the block's n bytes, so the rest must be passed over to reach the
    // version byte: with n = 8, one is read and 7 are skipped.
    if (!in.Skip(n > 0 ? n - 1 : 0)) return Dat_Damaged;
    db.is_protected = true;
  }
  Db_File_Version = 0xC0;
  db.file_version = 0xC0;
  uint8_t version = in.Read_UInt8();
  if (in.Overrun()) return Dat_Damaged;
  if (!Valid_Version(version)) return Dat_Bad_Version;
  Db_File_Version = version;
  db.file_version = version;
  int32_t count = in.Read_Int32();
  // Checked before the list is sized, so a damaged count is refused here instead of causing a huge
  // allocation: 100 types need at least 800 bytes left.
  if (in.Overrun() || !in.Can_Hold(count, 8)) return Dat_Damaged;
  db.types.assign(size_t(count), Db_Type_Data());
  for (Db_Type_Data& type : db.types)
    if (!type.Read(in)) return Dat_Damaged;
  uint8_t trailer = in.Read_UInt8();
  if (in.Overrun()) return Dat_Damaged;
  if (!Valid_Version(trailer)) return Dat_Bad_Trailer;
  // An unprotected file leaves key_byte as it was; Read_Project_Body uses the key only when
  // is_protected is set.
  if (db.is_protected) db.key_byte = key;
  return Dat_Read;
}

bool Read_Project_Body(Database& db, Byte_Cursor& in) {
  // The count is scrambled too, so the whole buffer is restored in place before the first read.
  if (db.is_protected) Scramble_Project_Bytes(in.buffer, size_t(in.bound), db.key_byte);
  int32_t count = in.Read_Int32();
  if (in.Overrun() || !in.Can_Hold(count, 16)) return false;
  db.definitions.assign(size_t(count), Db_Type_Definition());
  for (Db_Type_Definition& definition : db.definitions)
    if (!definition.Read(in, db.file_version)) return false;
  return !in.Overrun();
}

} // namespace

void Scramble_Project_Bytes(uint8_t* bytes, size_t size, int8_t key_byte) {
  // The key is sign-extended, so -1 seeds with 0xFFFFFFFF and not 255. One number is drawn per
  // byte, so the bytes must be handled in a single pass from the first one.
  Crt_Srand(uint32_t(int32_t(key_byte)));
  for (size_t i = 0; i < size; ++i) bytes[i] ^= uint8_t(Crt_Rand());
}

std::string Database_File_Path(const std::string& name, const char* extension) {
  return The_Game_Paths.exe_folder + The_Game_Paths.data_folder + name + extension;
}

bool Database::Load_Files(const std::string& name) {
  const std::string dat_path = Database_File_Path(name, ".dat");
  Byte_Cursor in;
  int error = 0;
  if (!in.Load_File(dat_path, error)) Report_Missing_Database_File(dat_path, error);
  Data_File_Header header;
  if (!Begin_Data_File_Body(in, Data_File_Kind_Dat, 'M', header)) Report_Damaged_Data_File(dat_path);
  switch (Read_Dat_Body(*this, in, header)) {
  case Dat_Read: break;
  case Dat_Bad_Version:
    // A version this player cannot read leaves the game without its tables:
    // reported and ended like a missing file.
    Show_Fatal_Error_Box(Corrupt_Text(name), "MsgBox");
    Process_Exit(1);
  case Dat_Bad_Trailer: Message_Box(Corrupt_Text(name), "MsgBox", Message_Box_Ok); return false;
  case Dat_Damaged: Report_Damaged_Data_File(dat_path);
  }
  Test_Data_File_Damage(in, header, dat_path);
  in.Release();

  const std::string project_path = Database_File_Path(name, ".project");
  if (!in.Load_File(project_path, error)) Report_Missing_Database_File(project_path, error);
  // The .project's text form comes from the .dat's header, not from its own bytes.
  in.utf8 = header.utf8 ? 1 : 0;
  Data_File_Cursor.utf8 = in.utf8;
  project_utf8 = header.utf8;
  if (!Read_Project_Body(*this, in)) Report_Damaged_Data_File(project_path);
  return true;
}

// Takes the same steps as Load_Files but returns false with a one-word reason in `fault`, which
// stays untouched on success. Without `project` only the types are read. Both inputs are copied,
// so unscrambling in place does not change the caller's bytes.
bool Database::Load_From_Memory(const std::vector<uint8_t>& dat, const std::vector<uint8_t>* project,
                                std::string* fault) {
  auto fail = [&](const char* why) {
    if (fault) *fault = why;
    return false;
  };
  Byte_Cursor in;
  in.Attach(std::vector<uint8_t>(dat));
  Data_File_Header header;
  if (!Begin_Data_File_Body(in, Data_File_Kind_Dat, 'M', header)) return fail("short");
  switch (Read_Dat_Body(*this, in, header)) {
  case Dat_Read: break;
  case Dat_Bad_Version: return fail("version");
  case Dat_Bad_Trailer: return fail("trailer");
  case Dat_Damaged: return fail("damaged");
  }
  if (!Data_File_Damage_Test_Passes(in, header)) return fail("check");
  if (!project) return true;
  Byte_Cursor p;
  p.Attach(std::vector<uint8_t>(*project));
  p.utf8 = header.utf8 ? 1 : 0;
  if (!Read_Project_Body(*this, p)) return fail("project");
  return true;
}

void Load_Databases(bool skip_changeable, void (*between)()) {
  auto look = [between] {
    if (between) between();
  };
  The_System_Database = Database();
  The_User_Database = Database();
  The_User_Database.kind = Db_Kind_User;
  The_System_Database.kind = Db_Kind_System;
  look();
  The_System_Database.Load_Files(System_Database_Name);
  look();
  The_User_Database.Load_Files(User_Database_Name);
  Project_Key_Byte = The_User_Database.key_byte;
  // System types 1 to 3 get ten rows beyond those in the file, so 20 become 30. The database was
  // replaced above, so repeated loads do not add up.
  for (int t = 1; t <= 3; ++t)
    if (The_System_Database.Type_Exists(t))
      The_System_Database.Set_Data_Count(t, The_System_Database.Data_Count(t) + 10);
  if (skip_changeable) return;

  The_Changeable_Database = Database();
  The_Changeable_Database.kind = Db_Kind_Changeable;
  look();
  The_Changeable_Database.Load_Files(Changeable_Database_Name);
  const Database& db = The_Changeable_Database;
  Changeable_Db_Project_Protected = db.is_protected;
  Changeable_Db_Project_Key = db.key_byte;
  Changeable_Db_File_Version = db.file_version;
  Changeable_Db_Project_Utf8 = db.project_utf8;
  // Emptied first, because the loop below appends and would otherwise add to an earlier load's
  // entries.
  Changeable_Db_Item_Kinds.assign(size_t(db.Type_Count()), {});
  Changeable_Db_Item_Defaults.assign(size_t(db.Type_Count()), {});
  Changeable_Db_Initial_Counts.clear();
  for (int t = 0; t < db.Type_Count(); ++t) {
    Changeable_Db_Initial_Counts.push_back(db.Data_Count(t));
    const Db_Type_Definition* definition = db.Definition(t);
    for (int j = 0; j < db.Item_Count(t); ++j) {
      // The thousands of an item code are its kind: 2005 gives 2.
      Changeable_Db_Item_Kinds[size_t(t)].push_back(db.types[size_t(t)].item_codes[size_t(j)] / 1000);
      Changeable_Db_Item_Defaults[size_t(t)].push_back(definition ? definition->Default_Of(j) : 0);
    }
  }
}

// Leaves the load-time tables alone; they stay as the last Load_Databases that read this database
// filled them. False after a bad trailer.
bool Reload_Changeable_Database() {
  The_Changeable_Database = Database();
  The_Changeable_Database.kind = Db_Kind_Changeable;
  return The_Changeable_Database.Load_Files(Changeable_Database_Name);
}

void Report_Missing_Database_File(const std::string& path, int error) {
  std::string unreadable = Unreadable_File_Text(path, error);
  Show_Fatal_Error_Box(
      !unreadable.empty()
          ? unreadable
          : Fill_Message(
                Message_Text(
                    u"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあ"
                    u"るか確認してください"),
                {Game_File_Name(path)}),
      Message_Text(u"読み込みエラー"), Message_Box_Ok);
  Process_Exit(1);
}
