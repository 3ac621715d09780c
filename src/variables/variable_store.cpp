#include "variables/variable_store.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/cursor.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/game_state_record.h"
#include "data/operand_storage.h"
#include "data/save_manager.h"
#include "shell/error_display.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "variables/variable_readers.h"

const char* const Variable_Error_Text = "<<ERROR>>";

namespace {

constexpr int32_t Database_Base_User = 1000000000;
constexpr int32_t Database_Base_Changeable = 1100000000;
constexpr int32_t Database_Base_None = 1200000000;
constexpr int32_t Database_Base_System = 1300000000;
constexpr int32_t Database_End = 1400000000;
constexpr int Common_Number_Slots = 100;
constexpr int Common_String_Slots = 5;

bool In(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }
bool Is_String_Slot(int slot) { return slot >= 5 && slot <= 9; }

void Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Show_Error_Box(true, line1, line2, line3);
}

// A database cell address: which database (null for none) and where.
struct Cell_Address {
  Database* database = nullptr;
  int kind = -1; // Db_Kind_*; -1 none
  int type = 0, data = 0, item = 0;
};

Cell_Address Decode_Cell(int32_t id, Database* replacement) {
  Cell_Address out;
  int32_t base = 0;
  if (id >= Database_Base_User && id < Database_Base_Changeable) {
    out.database = &The_User_Database, out.kind = Db_Kind_User, base = Database_Base_User;
  } else if (id >= Database_Base_Changeable && id < Database_Base_None) {
    out.database = replacement ? replacement : &The_Changeable_Database;
    out.kind = Db_Kind_Changeable, base = Database_Base_Changeable;
  } else if (id >= Database_Base_System && id < Database_End) {
    out.database = &The_System_Database, out.kind = Db_Kind_System, base = Database_Base_System;
  } else {
    return out;
  }
  out.type = (id - base) / 1000000;
  out.data = (id % 1000000) / 100;
  out.item = id % 100;
  return out;
}

// Grows a type of the database to hold `data` when the row does not exist.
void Grow_To_Row(Database& db, int type, int data) {
  if (db.Type_Exists(type) && data >= db.Data_Count(type)) db.Set_Data_Count(type, data + 1);
}

const char16_t* Database_Name_Key(int kind, bool string_into_number) {
  switch (kind) {
  case Db_Kind_User:
    return string_into_number ? u"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                              : u"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
  case Db_Kind_System:
    return string_into_number ? u"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                              : u"システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
  default:
    return string_into_number ? u"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"
                              : u"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
  }
}

void Report_Retired_Read() {
  Report(Message_Text(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"),
         Get_Error_Location_Text(), "");
}

Variable_Readers Readers;

int Current_Map_Id_For(int32_t self_map) {
  if (self_map != -1) return self_map;
  return Readers.current_map_id ? Readers.current_map_id() : -1;
}

// The map selected for a store's self variables, taken by one read or store
// for itself: what the access sets off in turn (an event's pages looked at
// again when its direction is written, a system value read) addresses the
// current map, as every access outside a selection does. The selection
// stands again when the access is done, for the next one it holds.
class Taken_Self_Map {
public:
  explicit Taken_Self_Map(Variable_Store& store) : store_(store), map_(store.Self_Map_Id) {
    store.Self_Map_Id = -1;
  }
  ~Taken_Self_Map() { store_.Self_Map_Id = map_; }
  Taken_Self_Map(const Taken_Self_Map&) = delete;
  Taken_Self_Map& operator=(const Taken_Self_Map&) = delete;
  int32_t Map() const { return map_; }

private:
  Variable_Store& store_;
  const int32_t map_;
};

} // namespace

Live_Store_Mark& Live_Store_Mark::operator=(const Live_Store_Mark&) {
  if (this == &The_Variable_Store.live_mark) Operand_Storage_Changed();
  return *this;
}

Variable_Store::Variable_Store() { Reset(); }

Self_Map_Selection::Self_Map_Selection(int32_t map) : before_(The_Variable_Store.Self_Map_Id) {
  The_Variable_Store.Self_Map_Id = map;
}

Self_Map_Selection::~Self_Map_Selection() { The_Variable_Store.Self_Map_Id = before_; }

void Variable_Store::Reset() {
  if (this == &The_Variable_Store) Operand_Storage_Changed();
  Self_Map_Id = -1;
  string_limit_reported = 0;
  held_bytes_known = 0; // counted again at the next check
  Map_Self_Variables.clear();
  std::vector<std::string>().swap(String_Variables); // the slots' memory too
  size_t commons = size_t(std::max(Common_Events.Count(), 0));
  Common_Self_Numbers.assign(commons, std::vector<int32_t>(Common_Number_Slots, 0));
  Common_Self_Strings.assign(commons, std::vector<std::string>(Common_String_Slots));
  Variable_Sets.assign(10, std::vector<int32_t>());
  if (The_System_Database.Type_Count() >= 16)
    for (int i = 0; i < 10; ++i)
      Variable_Sets[size_t(i)].assign(size_t(std::max(The_System_Database.Data_Count(14 + i), 0)), 0);
}

int32_t Variable_Store::Get_Number(int32_t id, int, Database* database) {
  const Taken_Self_Map self_map(*this);
  if (id >= Database_Base_User) {
    Cell_Address cell = Decode_Cell(id, database);
    if (!cell.database) return 0;
    if (cell.kind == Db_Kind_Changeable && !database && The_Game_Settings.Word(Word_Data_Version) < 319)
      Grow_To_Row(*cell.database, cell.type, cell.data);
    return cell.database->Read_Number(cell.type, cell.data, cell.item);
  }
  if (In(id, 1500000, 1599999)) {
    Report_Retired_Read();
    return 0;
  }
  if (id < 1000000) return id;
  if (id < 1500000) {
    int map = Current_Map_Id_For(self_map.Map()), event = (id % 100000) / 10, n = id % 10;
    if (map < 0 || size_t(map) >= Map_Self_Variables.size()) return 0;
    const auto& events = Map_Self_Variables[size_t(map)];
    if (size_t(event) >= events.size() || size_t(n) >= events[size_t(event)].size()) return 0;
    return events[size_t(event)][size_t(n)];
  }
  if (id < 2000000) return 0; // the running common event's slot, not rewritten
  if (id < 3000000) {
    size_t set = size_t((id - 2000000) / 100000), index = size_t(id % 100000);
    if (set >= Variable_Sets.size() || index >= Variable_Sets[set].size()) return 0;
    return Variable_Sets[set][index];
  }
  if (id < 4000000) {
    Report(
        Fill_Message(Message_Text(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), {Number_Text(id)}),
        Get_Error_Location_Text(), "");
    return -1;
  }
  if (id < 8000000) return 0;
  if (id < 9000000) return int32_t(uint32_t(Game_Random(0)) % uint32_t(id - 7999999));
  if (id < 9100000) return Readers.system_number ? Readers.system_number(id - 9000000, *this) : 0;
  if (id < 9190000) return Readers.character_number ? Readers.character_number(id) : 0;
  if (id < 15000000 || id >= 16000000) return 0;
  int common = (id % 1000000) / 100, slot = id % 100;
  if (Is_String_Slot(slot) || size_t(common) >= Common_Self_Numbers.size()) return 0;
  return Common_Self_Numbers[size_t(common)][size_t(slot)];
}

std::string Variable_Store::Get_String(int32_t id, int, Database* database) {
  const Taken_Self_Map self_map(*this);
  if (id >= Database_Base_User) {
    Cell_Address cell = Decode_Cell(id, database);
    if (!cell.database) return Variable_Error_Text;
    if (cell.kind == Db_Kind_Changeable && !database && The_Game_Settings.Word(Word_Data_Version) < 319)
      Grow_To_Row(*cell.database, cell.type, cell.data);
    return cell.database->Read_String(cell.type, cell.data, cell.item);
  }
  if (In(id, 1500000, 1599999)) {
    Report_Retired_Read();
    return Variable_Error_Text;
  }
  if (In(id, 3000000, 3999999)) {
    const std::string* kept = Kept_String(id);
    return kept ? *kept : std::string();
  }
  if (In(id, 9100000, 9189999) && id % 10 == 9)
    return Readers.character_string ? Readers.character_string(id) : std::string(Variable_Error_Text);
  if (In(id, 9900000, 9999999))
    return Readers.system_string ? Readers.system_string(id - 9900000, *this) : std::string();
  if (In(id, 15000000, 15999999)) {
    if (!Is_String_Slot(id % 100)) return Variable_Error_Text;
    const std::string* kept = Kept_String(id);
    return kept ? *kept : std::string();
  }
  return Variable_Error_Text;
}

void Variable_Store::Set_Number(int32_t id, int32_t value, Database* database) {
  const Taken_Self_Map self_map(*this);
  if (id >= Database_Base_User) {
    Cell_Address cell = Decode_Cell(id, database);
    if (!cell.database) {
      Report(Fill_Message(Message_Text(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません"),
                          {Number_Text(id), Number_Text(value)}),
             Get_Error_Location_Text(), "");
      return;
    }
    Database& db = *cell.database;
    Grow_To_Row(db, cell.type, cell.data);
    if (db.Item_Kind(cell.type, cell.item) == 2) {
      Report(Message_Text(Database_Name_Key(cell.kind, false)), Get_Error_Location_Text(),
             Fill_Message(Message_Text(u"格納先 %d"), {Number_Text(id)}));
      return;
    }
    db.Write_Number(cell.type, cell.data, cell.item, value);
    return;
  }
  if (id < 1000000) return;
  if (id < 1500000) {
    int map = Current_Map_Id_For(self_map.Map()), event = (id % 100000) / 10, n = id % 10;
    if (map < 0) return;
    if (size_t(map) >= Map_Self_Variables.size()) Map_Self_Variables.resize(size_t(map) + 1);
    auto& events = Map_Self_Variables[size_t(map)];
    if (size_t(event) >= events.size()) events.resize(size_t(event) + 1);
    auto& slots = events[size_t(event)];
    if (size_t(n) >= slots.size()) slots.resize(size_t(n) + 1, 0);
    slots[size_t(n)] = value;
    return;
  }
  if (id < 2000000) return;
  if (id < 3000000) {
    int set = (id - 2000000) / 100000, index = id % 100000;
    if (size_t(set) >= Variable_Sets.size()) return;
    std::vector<int32_t>& values = Variable_Sets[size_t(set)];
    if (size_t(index) < values.size()) {
      values[size_t(index)] = value;
    } else if (set == 0) {
      Report(Get_Error_Location_Text(),
             Fill_Message(Message_Text(u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを"
                                       u"%d個に増やしてください"),
                          {Number_Text(index + 1)}),
             Number_Text(id));
    } else {
      Report(Get_Error_Location_Text(),
             Fill_Message(Message_Text(u"エラー：以下の変数の保存領域が確保されていません、予備変数%"
                                       u"dのサイズを%d個に増やしてください"),
                          {Number_Text(set), Number_Text(index + 1)}),
             Number_Text(id));
    }
    return;
  }
  if (id < 9000000) return;
  if (id < 9100000) {
    if (Readers.set_system_number) Readers.set_system_number(id - 9000000, value, *this);
    return;
  }
  if (id < 9190000) {
    if (Readers.set_character_number) Readers.set_character_number(id, value);
    return;
  }
  if (id < 15000000 || id >= 16000000) return;
  int common = (id % 1000000) / 100, slot = id % 100;
  if (Is_String_Slot(slot)) {
    Report(Message_Text(u"整数をコモンセルフの文字列域に代入しようとしました"), Get_Error_Location_Text(),
           Number_Text(id));
    return;
  }
  if (size_t(common) >= Common_Self_Numbers.size())
    Common_Self_Numbers.resize(size_t(common) + 1, std::vector<int32_t>(Common_Number_Slots, 0));
  Common_Self_Numbers[size_t(common)][size_t(slot)] = value;
}

namespace {

// The first refusal of a string limit since the variables were reset is reported.
void Report_Refusal(const char16_t* key, size_t bytes, size_t limit) {
  if (The_Variable_Store.string_limit_reported) return;
  The_Variable_Store.string_limit_reported = 1;
  Report(Fill_Message(Message_Text(key), {std::to_string(bytes), std::to_string(limit)}),
         Get_Error_Location_Text(), "");
}

size_t Database_String_Bytes(const Database& database) {
  size_t n = 0;
  for (const Db_Type_Data& type : database.types)
    for (const Db_Data_Row& row : type.rows)
      for (const std::string& text : row.strings) n += Held_String_Bytes(text);
  return n;
}

// A store's strings: its string variables (with the slots up to the last
// one written, which a variable far out makes), common-event slots and
// system strings.
size_t Store_String_Bytes(const Variable_Store& store) {
  size_t n = store.String_Variables.capacity() * sizeof(std::string);
  for (const std::string& text : store.String_Variables) n += Held_String_Bytes(text);
  for (const auto& slots : store.Common_Self_Strings)
    for (const std::string& text : slots) n += Held_String_Bytes(text);
  if (Readers.held_string_bytes) n += Readers.held_string_bytes(store);
  return n;
}

size_t Character_Bytes(const Game_Player& player, const Current_Map& map) {
  return Readers.character_string_bytes ? Readers.character_string_bytes(player, map) : 0;
}

size_t Picture_Bytes(const Picture_List& pictures) {
  return Readers.picture_string_bytes ? Readers.picture_string_bytes(pictures) : 0;
}

// Every string scripts keep, counted: the running game's and those of the
// saves read into memory.
size_t Count_Held_String_Bytes() {
  size_t n = Store_String_Bytes(The_Variable_Store) + Character_Bytes(The_Game_Player, The_Current_Map) +
             Picture_Bytes(The_Picture_List) + Database_String_Bytes(The_User_Database) +
             Database_String_Bytes(The_Changeable_Database) + Database_String_Bytes(The_System_Database);
  for (const auto& [key, record] : The_Save_Manager.entries) n += Save_Record_String_Bytes(record);
  return n;
}

// The one decision of the strings' total: true when strings of `needed`
// bytes may replace `replaced` bytes of them, and then counted in the tally.
// `granted` comes in as the bytes the strings would rather take (room to grow
// into, at least `needed`) and goes out as those counted: all of them where
// the total has room for them as it is, else `needed`. Only `needed` makes
// the saves held in memory let go of records. `total` receives what the
// strings would take together when it says no. The tally takes no replaced
// bytes off, so it only grows until the limit is near; then the strings are
// counted. `for_a_record`: the strings are a save record the cache would keep.
bool Held_Strings_Room(size_t replaced, size_t needed, size_t& granted, size_t& total,
                       bool for_a_record = false) {
  const size_t liked = std::max(granted, needed);
  granted = liked;
  if (liked <= replaced) return true;
  Variable_Store& live = The_Variable_Store;
  if (live.held_bytes_known &&
      live.held_bytes_counted + live.held_bytes_grown + liked <= Held_Strings_Limit) {
    live.held_bytes_grown += liked;
    return true;
  }
  size_t counted = Count_Held_String_Bytes();
  size_t others = counted - std::min(counted, replaced);
  // The saves held in memory make room before a store is refused.
  if (needed > replaced && others + needed > Held_Strings_Limit &&
      Let_Go_Of_Save_Records(others + needed - Held_Strings_Limit, for_a_record) > 0) {
    counted = Count_Held_String_Bytes();
    others = counted - std::min(counted, replaced);
  }
  live.held_bytes_counted = others;
  live.held_bytes_grown = 0;
  live.held_bytes_known = 1;
  granted = others + liked <= Held_Strings_Limit ? liked : needed;
  total = others + granted;
  if (total <= Held_Strings_Limit || granted <= replaced) {
    live.held_bytes_grown = granted;
    return true;
  }
  live.held_bytes_counted = counted;
  return false;
}

// Held_Strings_Room, a refusal reported.
bool Held_Strings_Granted(size_t replaced, size_t needed, size_t& granted) {
  size_t total = 0;
  if (Held_Strings_Room(replaced, needed, granted, total)) return true;
  Report_Refusal(u"スクリプトの文字列が合わせて大きすぎます（%d バイト）。合わせて %d "
                 u"バイトを超える文字列は持てません",
                 total, Held_Strings_Limit);
  return false;
}

} // namespace

bool String_Within_Limit(size_t bytes) {
  if (bytes <= String_Value_Limit) return true;
  Report_Refusal(u"文字列が長すぎます（%d バイト）。%d バイトを超える文字列は扱えません", bytes,
                 String_Value_Limit);
  return false;
}

bool Held_Strings_Within_Limit(size_t replaced, size_t added) {
  size_t granted = added;
  return Held_Strings_Granted(replaced, added, granted);
}

size_t Save_Record_String_Bytes(const Game_State_Record& record) {
  return Store_String_Bytes(record.variable_store) + Character_Bytes(record.player, record.current_map) +
         Picture_Bytes(record.pictures) + Database_String_Bytes(record.changeable_database);
}

bool Save_Record_Fits(size_t replaced, size_t bytes) {
  size_t granted = bytes, total = 0;
  return Held_Strings_Room(replaced, bytes, granted, total, true);
}

void Recount_Held_Strings() { The_Variable_Store.held_bytes_known = 0; }

void Variable_Store::Set_String(int32_t id, int, const std::string& text, Database* database) {
  const Taken_Self_Map self_map(*this);
  if (!String_Within_Limit(text.size())) return; // the old text stays
  // The strings kept together stay within their limit; `replaced` is what
  // the text the store replaces holds (0 where it is not known).
  auto fits = [&](size_t replaced) { return Held_Strings_Within_Limit(replaced, text.size()); };
  auto no_string_here = [&] {
    Report(
        Fill_Message(Message_Text(u"格納先 %d 代入値「%s」  "
                                  u"文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"),
                     {Number_Text(id), text}),
        Get_Error_Location_Text(), "");
  };
  if (id >= Database_Base_User) {
    Cell_Address cell = Decode_Cell(id, database);
    if (!cell.database) return no_string_here();
    Database& db = *cell.database;
    Grow_To_Row(db, cell.type, cell.data);
    if (db.Item_Kind(cell.type, cell.item) == 1) {
      Report(Message_Text(Database_Name_Key(cell.kind, true)), Get_Error_Location_Text(),
             Fill_Message(Message_Text(u"格納先 %d"), {Number_Text(id)}));
      return;
    }
    const std::string* old = db.String_Cell(cell.type, cell.data, cell.item);
    if (fits(old ? Held_String_Bytes(*old) : 0)) db.Write_String(cell.type, cell.data, cell.item, text);
    return;
  }
  if (In(id, 1500000, 1599999)) {
    Report(Message_Text(u"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"),
           Get_Error_Location_Text(), "");
    return;
  }
  if (In(id, 1600000, 1699999) || In(id, 9190000, 9199999)) return; // operand forms, not rewritten
  // IDs that address nothing (literals, the random numbers and the unused
  // ranges) ignore a string as they ignore a number.
  if (id < 1000000 || In(id, 4000000, 8999999) || In(id, 9200000, 9899999) || In(id, 10000000, 14999999) ||
      In(id, 16000000, Database_Base_User - 1))
    return;
  if (In(id, 3000000, 3999999)) {
    const size_t i = size_t(id - 3000000);
    std::vector<std::string>& texts = String_Variables;
    // A variable past the slots made so far makes the slots up to it (twice
    // as many as before at least, so that a script writing one after the
    // other does not move them all at each): their memory counts too.
    const size_t capacity = i < texts.capacity() ? texts.capacity() : std::max(i + 1, 2 * texts.capacity());
    const size_t slots = (capacity - texts.capacity()) * sizeof(std::string);
    if (!Held_Strings_Within_Limit(i < texts.size() ? Held_String_Bytes(texts[i]) : 0, text.size() + slots))
      return;
    if (i >= texts.size()) {
      texts.reserve(capacity);
      texts.resize(i + 1);
    }
    Keep_String(texts[i], text);
    return;
  }
  // A character's graphic name is held to the total where every name is set.
  if (In(id, 9100000, 9189999) && id % 10 == 9) {
    if (Readers.set_character_string) Readers.set_character_string(id, text);
    return;
  }
  if (In(id, 9900000, 9999999)) {
    if (Readers.set_system_string && fits(0)) Readers.set_system_string(id - 9900000, text, *this);
    return;
  }
  if (In(id, 15000000, 15999999)) {
    int common = (id % 1000000) / 100, slot = id % 100;
    if (!Is_String_Slot(slot)) {
      Report(Message_Text(u"文字列をコモンセルフの整数域に代入しようとしました"), Get_Error_Location_Text(),
             Fill_Message(Message_Text(u"格納先 %d"), {Number_Text(id)}));
      return;
    }
    const bool exists = size_t(common) < Common_Self_Strings.size();
    if (!fits(exists ? Held_String_Bytes(Common_Self_Strings[size_t(common)][size_t(slot - 5)]) : 0)) return;
    if (!exists)
      Common_Self_Strings.resize(size_t(common) + 1, std::vector<std::string>(Common_String_Slots));
    Keep_String(Common_Self_Strings[size_t(common)][size_t(slot - 5)], text);
    return;
  }
  no_string_here();
}

namespace {

// Variable_Store::Kept_String, of a store or of a store that is read only.
template <class Store> auto Kept_String_Of(Store& store, int32_t id) -> decltype(&store.String_Variables[0]) {
  if (In(id, 3000000, 3999999)) {
    const size_t i = size_t(id - 3000000);
    return i < store.String_Variables.size() ? &store.String_Variables[i] : nullptr;
  }
  if (In(id, 15000000, 15999999)) {
    const int common = (id % 1000000) / 100, slot = id % 100;
    if (!Is_String_Slot(slot) || size_t(common) >= store.Common_Self_Strings.size()) return nullptr;
    return &store.Common_Self_Strings[size_t(common)][size_t(slot - 5)];
  }
  return nullptr;
}

} // namespace

const std::string* Variable_Store::Kept_String(int32_t id) const { return Kept_String_Of(*this, id); }

void Variable_Store::Append_String(int32_t id, const std::string& text, bool (*go_on)()) {
  if (go_on && !go_on()) return; // asked to end already: nothing is stored or reported
  std::string* const kept_at = Kept_String_Of(*this, id);
  if (!kept_at) {
    // Kept elsewhere (a database cell, a system string, a character's
    // graphic) or not made yet.
    const std::string old = Get_String(id);
    if (String_Within_Limit(old.size() + text.size())) Set_String(id, 0, old + text);
    return;
  }
  std::string& kept = *kept_at;
  const size_t added = text.size(), size = kept.size() + added;
  if (!String_Within_Limit(size)) return;
  // A text that outgrows its memory moves into twice its length (at most the
  // longest string), so that short texts appended one after the other to a
  // long one do not move it each time; where the strings' total has no room
  // for that as it is, into what it needs (for which alone saves held in
  // memory are let go), and only a text the total has no room for at all is
  // refused.
  const bool grows = size > kept.capacity();
  const size_t replaced = Held_String_Bytes(kept);
  const size_t needed = grows ? size : std::max(replaced, size);
  size_t held = grows ? std::max(size, std::min(2 * kept.size(), String_Value_Limit)) : needed;
  if (!Held_Strings_Granted(replaced, needed, held)) return;
  static constexpr size_t Piece = size_t(1) << 20;
  auto copy = [go_on](std::string& into, const char* from, size_t bytes) {
    for (size_t at = 0; at < bytes; at += Piece) {
      if (go_on && !go_on()) return false;
      into.append(from + at, std::min(Piece, bytes - at));
    }
    return true;
  };
  if (!grows) {
    // In place: the bytes appended lie before the old end, which a copy of
    // the text itself never reaches.
    const size_t old = kept.size();
    if (!copy(kept, text.data(), added)) kept.resize(old);
    return;
  }
  std::string grown;
  grown.reserve(held);
  if (copy(grown, kept.data(), kept.size()) && copy(grown, text.data(), added)) kept.swap(grown);
}

bool Database_Cell_Id(int32_t base, int64_t type, int64_t data, int64_t item, int32_t& id) {
  // Each part is at most 32 bits wide, so the sum cannot leave 64 bits.
  const int64_t composed = int64_t(base) + type * 1000000 + data * 100 + item;
  if (composed < INT32_MIN || composed > INT32_MAX) return false;
  id = int32_t(composed);
  return true;
}

int Database_Cell_Item_Kind(int32_t id) {
  if (id < Database_Base_User) return -1;
  Cell_Address cell = Decode_Cell(id, nullptr);
  return cell.database ? cell.database->Item_Kind(cell.type, cell.item) : -1;
}

int32_t Variable_Id_Kind_End(int32_t id) {
  // The first ID of each kind after the literals, in order.
  static constexpr int32_t Kind_Starts[] = {
      1000000,  1500000,  1600000,    2000000,    3000000,    4000000,    8000000,
      9000000,  9100000,  9180000,    9190000,    9200000,    9900000,    10000000,
      15000000, 16000000, 1000000000, 1100000000, 1200000000, 1300000000, 1400000000};
  for (int32_t start : Kind_Starts)
    if (id < start) return start - 1;
  return INT32_MAX;
}

bool Variable_Store::Classify_Id(int32_t id) const {
  if (In(id, 1600005, 1600009) || In(id, 3000000, 3999999) || In(id, 9900000, 9999999)) return false;
  if (In(id, 15000000, 15999999) && Is_String_Slot(id % 100)) return false;
  if (In(id, 9100000, 9199999) && id % 10 == 9) return false;
  if (id >= Database_Base_User) {
    Cell_Address cell = Decode_Cell(id, nullptr);
    if (cell.database) return cell.database->Item_Kind(cell.type, cell.item) == 1;
  }
  return true;
}

int32_t* Variable_Store::Pointer_To(int32_t id, int common_event_id) {
  if (In(id, 2000000, 2999999)) {
    size_t set = size_t((id - 2000000) / 100000), index = size_t(id % 100000);
    if (set < Variable_Sets.size() && index < Variable_Sets[set].size()) return &Variable_Sets[set][index];
    return nullptr;
  }
  if (In(id, 1600000, 1600099) && common_event_id >= 0) {
    int slot = id - 1600000;
    if (Is_String_Slot(slot) || size_t(common_event_id) >= Common_Self_Numbers.size()) return nullptr;
    return &Common_Self_Numbers[size_t(common_event_id)][size_t(slot)];
  }
  if (In(id, 15000000, 15999999)) {
    int common = (id % 1000000) / 100, slot = id % 100;
    if (Is_String_Slot(slot) || size_t(common) >= Common_Self_Numbers.size()) return nullptr;
    return &Common_Self_Numbers[size_t(common)][size_t(slot)];
  }
  if (id >= Database_Base_User) {
    Cell_Address cell = Decode_Cell(id, nullptr);
    if (cell.database) return cell.database->Number_Cell(cell.type, cell.data, cell.item);
  }
  return nullptr;
}

void Variable_Store::Optimise_Common_Events() {
  if (Readers.compile_common_events) Readers.compile_common_events();
}

void Set_Variable_Readers(const Variable_Readers& readers) { Readers = readers; }

const Variable_Readers& The_Variable_Readers() { return Readers; }
