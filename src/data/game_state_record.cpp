/*
 * Holds the seven saved parts of a game as one value and moves them between the live objects, the
 * save file and the save cache. Save_Game copies the live parts into a record, has its file
 * written and then offers the record to the cache. Write_Save and Read_Save_Into_Record visit the
 * parts in the same order at one shared cursor, so a change to one order needs the same change in
 * the other. The variable store points at the screen state beside it, so constructing, assigning
 * or reading a record ends by linking the two again.
 */
#include "data/game_state_record.h"

#include <algorithm>

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"

Game_State_Record::Game_State_Record() {
  changeable_database.kind = Db_Kind_Changeable;
  Link();
}

// The members are listed by hand here, in both assignments and in the move constructor, so a new
// part has to be added to each, and to the save, read and Save_Game steps; the defaulted
// comparison picks it up by itself.
Game_State_Record::Game_State_Record(const Game_State_Record& other)
    : current_map(other.current_map), screen_state(other.screen_state), variable_store(other.variable_store),
      player(other.player), pictures(other.pictures), changeable_database(other.changeable_database),
      replay_record(other.replay_record) {
  Link();
}

Game_State_Record& Game_State_Record::operator=(const Game_State_Record& other) {
  if (this == &other) return *this;
  current_map = other.current_map;
  screen_state = other.screen_state;
  variable_store = other.variable_store;
  player = other.player;
  pictures = other.pictures;
  changeable_database = other.changeable_database;
  replay_record = other.replay_record;
  Link();
  return *this;
}

// Moving relinks as well: the screen state now lives at this record's address, while a pointer
// taken over from `other` would still lead to the old one.
Game_State_Record::Game_State_Record(Game_State_Record&& other)
    : current_map(std::move(other.current_map)), screen_state(std::move(other.screen_state)),
      variable_store(std::move(other.variable_store)), player(std::move(other.player)),
      pictures(std::move(other.pictures)), changeable_database(std::move(other.changeable_database)),
      replay_record(std::move(other.replay_record)) {
  Link();
}

Game_State_Record& Game_State_Record::operator=(Game_State_Record&& other) {
  if (this == &other) return *this;
  current_map = std::move(other.current_map);
  screen_state = std::move(other.screen_state);
  variable_store = std::move(other.variable_store);
  player = std::move(other.player);
  pictures = std::move(other.pictures);
  changeable_database = std::move(other.changeable_database);
  replay_record = std::move(other.replay_record);
  Link();
  return *this;
}

bool Game_State_Record::Write_Save() {
  // The map goes out first although its form depends on an option in the screen state, so the
  // option is taken from this record and not from the live game.
  current_map.Save_Write(screen_state.map_save_option != 0);
  screen_state.Write_Save();
  variable_store.Write_Save();
  player.Save_Write();
  pictures.Write_Save();
  changeable_database.Write_Save();
  replay_record.Write_Save();
  // Set after all parts have gone out, so the screen state was written while it still held its
  // earlier mark.
  screen_state.load_result = 1;
  return true;
}

bool Game_State_Record::Read_Save_Into_Record() {
  // A record read for the save cache or for one value changes nothing in
  // the running game: the request a character's graphic raises is put back.
  const uint8_t graphic_reload = The_Runtime_State.graphic_reload_request;
  // Map, pictures and screen state are emptied up front, so none of them shows an older game when
  // damage makes the read stop before it. The other parts keep what they held if their turn does
  // not come.
  current_map.Reset();
  pictures.Clear(0);
  screen_state = Screen_State();
  // Each part runs only while the ones before it were whole: a damaged part
  // leaves the cursor overrun, and nothing after it is read from the wrong
  // place.
  const Byte_Cursor& in = Save_Cursor;
  // `in` refers to the live cursor, so each test sees the reads before it: an overrun in the
  // player's part skips pictures, database and replay record, and the result is false.
  if (!in.Overrun()) current_map.Save_Read(false);
  if (!in.Overrun()) screen_state.Read_Save(false);
  if (!in.Overrun()) variable_store.Read_Save(false);
  if (!in.Overrun()) player.Save_Read();
  if (!in.Overrun()) pictures.Read_Save(false);
  if (!in.Overrun()) changeable_database.Read_Save();
  if (!in.Overrun()) replay_record.Read_Save();
  // Done after a failed read too, so that the store never refers to another record's screen state.
  Link();
  The_Runtime_State.graphic_reload_request = graphic_reload;
  return !in.Overrun();
}

bool Save_Game(int slot, std::string prefix_or_name) {
  // During a replay nothing is written, yet the caller is told the save succeeded.
  if (Replay_Playing) return true;
  Take_Changed_Files();
  // Checked for slot 0 only. The test is on plain text, so a name like "a..b" is refused as well;
  // outside test play the refusal is a silent false.
  if (slot == 0 &&
      (prefix_or_name.find(':') != std::string::npos || prefix_or_name.find("..") != std::string::npos)) {
    if (The_Run_Settings.test_play)
      Show_Error_Box(
          true, Message_Text(u"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
          Message_Text(u"ゲームフォルダ外部にはファイル出力できません。"), Get_Error_Location_Text());
    return false;
  }
  const Named_Save save = Name_Save(slot, prefix_or_name);
  if (!save.Names_A_Save()) return false;
  const std::string& key = save.key;
  // Lives until the function returns, so it spans both the writing of the file and the change to
  // the cache.
  const Save_Record_In_Use in_use(key);
  Game_State_Record record;
  record.variable_store = The_Variable_Store;
  record.screen_state = The_Screen_State;
  record.current_map = The_Current_Map;
  record.player = The_Game_Player;
  record.pictures = The_Picture_List;
  record.changeable_database = The_Changeable_Database;
  record.replay_record = The_Replay_Record;
  // Assigning the variable store by itself may bring along a pointer to the live screen state;
  // this turns it back to the copy.
  record.Link();
  // Set on the live state after the copy was taken, so the record holds the previous slot number.
  // It stays set even if the write below fails.
  The_Screen_State.last_save_slot = slot;
  Save_Manager& manager = The_Save_Manager;
  // Not written, the file is as it was, and so is its record in the cache.
  if (!Write_Record_File(manager, record, true, save)) return false;
  const auto cached = manager.entries.find(key);
  // The string size of the record about to be replaced, 0 for a key new to the cache; it has to be
  // measured while the old record is still there.
  const size_t replaced = cached == manager.entries.end() ? 0 : Save_Record_String_Bytes(cached->second);
  manager.passing.erase(key);
  if (Save_Record_Fits(replaced, Save_Record_String_Bytes(record))) {
    // The move saves a second copy of the whole game, and the move assignment links the cached
    // store to the cached screen state.
    manager.Entry(key) = std::move(record);
  } else {
    // The file holds the game; it is read again when it is needed.
    Let_Go_Of_Record(manager, key);
  }
  return true;
}
