#include "catalog/message_catalog.h"

#include <cinttypes>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/system.h"
#include "platform/utf8.h"

namespace {

const Message_Row Rows[] = {
#include "catalog/message_table.inc"
};

const char Error_String[] = "<ERROR STRING>";
const char16_t Error_String_Wide[] = u"<ERROR STRING>";

// The game thread: the one that starts the program (the first lookup runs
// there, before main or in it). Only it rebuilds a map; a lookup from another
// thread uses the map as it stands.
std::thread::id Main_Thread() {
  static const std::thread::id id = std::this_thread::get_id();
  return id;
}

struct Catalog_Text {
  std::u16string wide;
  std::string utf8;
};

struct Catalog {
  using Table = std::map<std::u16string, Catalog_Text>;
  // Each language's table is built once, at its first use: the language
  // changes several times in every start and title return (Game.dat, then the
  // system's language), and a switch back only selects the table again.
  Table tables[2];
  Table none; // a language without texts
  const Table* texts = &none;
  int built_for = -1;
  std::mutex lock;

  void Refresh() {
    if (built_for == Message_Language || std::this_thread::get_id() != Main_Thread()) return;
    built_for = Message_Language;
    if (built_for != 0 && built_for != 1) {
      texts = &none;
      return;
    }
    Table& table = tables[built_for];
    texts = &table;
    if (!table.empty()) return;
    for (const Message_Row& row : Rows) {
      const char16_t* text = built_for == 1 ? row.english : row.japanese ? row.japanese : row.key;
      Catalog_Text& entry = table[row.key];
      entry.wide = text;
      entry.utf8 = U16_To_Utf8(entry.wide);
    }
  }
};

Catalog& Narrow_Catalog() {
  static Catalog catalog;
  return catalog;
}

Catalog& Wide_Catalog() {
  static Catalog catalog;
  return catalog;
}

} // namespace

const char* Message_Text(std::u16string key) {
  Catalog& catalog = Narrow_Catalog();
  std::lock_guard<std::mutex> hold(catalog.lock);
  catalog.Refresh();
  auto found = catalog.texts->find(key);
  if (found == catalog.texts->end()) return Error_String;
  thread_local std::string ring[30];
  thread_local int index = 0;
  index = (index + 1) % 30;
  ring[index] = found->second.utf8;
  return ring[index].c_str();
}

const char16_t* Message_Text_Wide(std::u16string key) {
  Catalog& catalog = Wide_Catalog();
  std::lock_guard<std::mutex> hold(catalog.lock);
  catalog.Refresh();
  auto found = catalog.texts->find(key);
  if (found == catalog.texts->end()) return Error_String_Wide;
  return found->second.wide.c_str();
}

const Message_Row* Message_Table(int* count) {
  if (count) *count = int(sizeof Rows / sizeof Rows[0]);
  return Rows;
}

std::string Read_System_Language_Name() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value && *value) return System_Language_Name_Of(value);
  }
  return std::string();
}

void Message_Language_At_Start_Up() {
  Message_Language = 1;
  if (Read_System_Language_Name() == "Japanese") Message_Language = 0;
}

void Message_Language_From_Game_Dat(int code_page_byte, int language_byte) {
  Game_Dat_Code_Page_Byte = code_page_byte;
  Game_Dat_Language_Byte = language_byte;
  if (code_page_byte <= 1) {
    Game_Code_Page_Index = 1;
    Message_Language = language_byte;
  } else {
    Game_Code_Page_Index = code_page_byte;
    Message_Language = 1;
  }
}

void Message_Language_Read_System_Name() { System_Language_Name = Read_System_Language_Name(); }

void Message_Language_At_Reset() {
  if (!System_Language_Name.empty() && System_Language_Name != "Japanese") Message_Language = 1;
}

void Message_Language_Set_System_Value(int value, int& saved_choice) {
  if (value == -1) {
    saved_choice = -1;
    Message_Language = Game_Dat_Language_Byte;
    return;
  }
  value = value < 0 ? 0 : value > 1 ? 1 : value;
  saved_choice = value;
  Message_Language = value;
}

void Message_Language_Apply_Saved_Choice(int saved_choice) {
  if (saved_choice == -1) return;
  Message_Language = saved_choice >= 1 ? 1 : 0;
}
