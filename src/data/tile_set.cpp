/*
 * Loads tile sets from a data file and widens records of older versions to the layout of version
 * 4. The loader fills the shared Data_File_Cursor, turns the format byte into the global
 * Tile_Set_Data_Version, and then lets each record read itself from that cursor. The version must
 * therefore be set before the first record is read. A bad header, count or record releases the
 * cursor, shows a message and gives 0.
 */
#include "data/tile_set.h"

#include <algorithm>

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "data/event_file_frame.h"
#include "platform/message_box.h"

namespace {

// The fewest bytes a stored record can take (version 1: a name, 8 files, the counts).
constexpr int Tile_Set_Min_Bytes = 9 * 4 + 1 + 4 + 1 + 4;

// Inserts `count` zeros at `index`, padding a shorter list with zeros up to it first.
template <typename T> void Insert_Zeros_At(std::vector<T>& list, size_t index, size_t count) {
  // A list of 5 with index 8 and count 8 grows to 8, then to 16.
  if (list.size() < index) list.resize(index, T(0));
  list.insert(list.begin() + index, count, T(0));
}

} // namespace

std::vector<uint8_t> Tile_Set::Default_Tags() {
  std::vector<uint8_t> tags(32);
  for (int i = 0; i < 32; ++i) tags[i] = uint8_t(i);
  return tags;
}

bool Tile_Set::Read() {
  Byte_Cursor& in = Data_File_Cursor;
  int v = Tile_Set_Data_Version;
  files.resize(32);
  if (!in.Read_String(name)) return false;
  for (int i = 0; i < 32; ++i) {
    // Versions 1 and 2 store 8 files, version 3 stores 16 and version 4 all 32.
    bool stored = i < 8 || (i < 16 && v >= 3) || v >= 4;
    if (!stored) {
      files[i].clear();
      continue;
    }
    if (!in.Read_String(files[i])) return false;
  }
  uint8_t marker = in.Read_UInt8();
  if (in.Overrun()) return false;
  if (marker != 0xFF)
    Message_Box(Message_Text(u"タイルセットのロードに失敗しました、ファイル破損の可能性があります"), "",
                Message_Box_Ok);
  int32_t t = 0;
  if (!Read_Bounded_Count(in, t, 1)) return false;
  tags.assign(size_t(t), 0);
  if (!in.Read_Block(tags.data(), t)) return false;
  in.Skip(1);
  int32_t f = 0;
  if (!Read_Bounded_Count(in, f, v >= 2 ? 4 : 1)) return false;
  flags.assign(size_t(f), 0);
  for (int32_t i = 0; i < f; ++i) flags[i] = v >= 2 ? in.Read_Int32() : int32_t(in.Read_UInt8());
  if (in.Overrun()) return false;
  // The two steps build on each other and must keep this order: in a version 1 list, entry 8 moves
  // to 16 here and to 32 in the next step, while entries 0 to 7 stay.
  if (v < 3) {
    Insert_Zeros_At(tags, 8, 8);
    Insert_Zeros_At(flags, 8, 8);
    // Either bit of 0x110 brings 0x200 with it, so 0x10 becomes 0x210.
    for (int32_t& word : flags)
      if (word & 0x110) word |= 0x200;
  }
  if (v < 4) {
    Insert_Zeros_At(tags, 16, 16);
    Insert_Zeros_At(flags, 16, 16);
  }
  return true;
}

Tile_Set Tile_Set_List::Take_For_Map(int index) const {
  // Hands out a copy, so changes for a map leave the list as loaded.
  if (index >= 0 && index < Count()) return sets[index];
  Message_Box(Message_Text(u"タイルセットデータの読み込みに失敗しました"),
              Message_Text(u"ファイル読み込みエラー"), Message_Box_Ok);
  return Tile_Set();
}

int Load_Tile_Sets(Tile_Set_List& list) {
  return Load_Tile_Sets_From(list, Event_Data_Folder_Path() + "BasicData/TileSetData.dat");
}

int Load_Tile_Sets_From(Tile_Set_List& list, const std::string& path) {
  Byte_Cursor& in = Data_File_Cursor;
  if (!in.Load_File(path)) return 0;
  auto report = [&]() {
    in.Release();
    Message_Box(Message_Text(u"タイルセットデータの読み込みに失敗しました"),
                Message_Text(u"ファイル読み込みエラー"), Message_Box_Ok_Cancel);
    return 0;
  };
  Data_File_Header header;
  if (!Open_Event_Data_File(in, Data_File_Kind_Dat, 'M', header)) return report();
  uint8_t format = in.Read_UInt8();
  if (in.Overrun() || format < 0xCF || format > 0xD2) {
    in.Release();
    return 0;
  }
  // 0xCF gives version 1 and 0xD2 version 4.
  Tile_Set_Data_Version = format - 0xCF + 1;
  int32_t n = 0;
  if (!Read_Bounded_Count(in, n, Tile_Set_Min_Bytes)) return report();
  list.sets.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i)
    if (!list.sets[i].Read()) return report();
  uint8_t trailer = in.Read_UInt8();
  if (in.Overrun() || trailer != 0xCF) return report();
  Test_Data_File_Damage(in, header, path);
  in.Release();
  return 1;
}
