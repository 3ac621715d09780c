/*
 * Builds the settings with defaults, then lays the contents of Game.dat over them. Load and
 * Load_From_Memory differ in how they fill the byte cursor; both end in Read, which walks the file
 * in a fixed order: header, byte settings, texts, 16-bit settings and the offset tables of the
 * scattered text. Counts and offsets are checked against the file's bounds before they are used.
 * Once all checks have passed, Read pulls step values, screen size and data version into the
 * ranges the game works with.
 */
#include "data/game_settings.h"

#include <cstdio>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/cursor.h"
#include "data/data_file_header.h"
#include "data/data_messages.h"
#include "data/text_convert.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "shell/error_display.h"

namespace {

// Defaults of the byte settings 0..34.
const int8_t Default_Bytes[Byte_Setting_Count] = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0,
                                                  6,  6, 0, 0, 4,  4, 1, 0, 0, 0, 0, // 0..21
                                                  1,  1, 1, 1, 1,  1, 1, 1, 1, 1,    // 22..31
                                                  1,  1, 0};                         // 32..34

std::string Format_Text(const std::string& text, const std::string& a, const std::string& b = std::string()) {
  return Fill_Message(text, {a, b});
}

// The last two digits are the minor part, zero-padded: 229 gives "2.29" and 305 gives "3.05".
std::string Version_Text(int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d", value / 100, value % 100);
  return text;
}

// A version set at start-up wins over the one in the executable, where major 2 and minor 290 give
// 200 + 29 = 229. With neither known the result is 0, and any positive editor version then counts
// as newer.
int Player_Version_Code() {
  if (Game_Settings_Player_Version > 0) return Game_Settings_Player_Version;
  int major = 0, minor = 0;
  if (!System_Get_Exe_Version(&major, &minor)) return 0;
  return major * 100 + minor / 10;
}

// The game cannot start: the player learns why.
void Report_Damaged() {
  Show_Fatal_Error_Box(
      Message_Text(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"),
      Message_Text(u"エラー"));
}

// Low byte first, and sign-extended: FF FF gives -1.
int32_t Read_Le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

} // namespace

Game_Settings::Game_Settings() {
  byte_settings.assign(Default_Bytes, Default_Bytes + Byte_Setting_Count);
  word_settings.assign(Word_Setting_Count, 0);
  // Player and map events start with the same steps, doubling from 1 at speed 0 to 64 at speed 6;
  // speed 3 puts 8 into entries 7 and 8.
  for (int speed = 0; speed <= 6; ++speed) {
    word_settings[size_t(1 + 2 * speed)] = int16_t(1 << speed);
    word_settings[size_t(2 + 2 * speed)] = int16_t(1 << speed);
  }
  word_settings[Word_Data_Version] = 10000;
  word_settings[Word_Screen_Width] = 640;
  word_settings[Word_Screen_Height] = 480;
  word_settings[Word_Editor_Version] = int16_t(Game_Settings_Player_Version);
  text_settings.assign(Text_Setting_Count, std::string());
  text_settings[Text_Title] = Message_Text(u"新規ゲーム名");
}

const std::string& Game_Settings::Text(int n) const {
  // Static because a reference is returned and must outlive the call. A reference to a real entry
  // lasts only until a later Read lengthens the list.
  static const std::string empty;
  return n >= 0 && size_t(n) < text_settings.size() ? text_settings[size_t(n)] : empty;
}

int Game_Settings::Load(const std::string& path, bool report) {
  Byte_Cursor in;
  int error = 0;
  if (!in.Load_File(path, error)) {
    if (report) {
      // An empty answer means there is no special text for this error, so the general "not found"
      // message is used.
      std::string text = Unreadable_File_Text(path, error);
      if (text.empty())
        text = Format_Text(
            Message_Text(u"基本情報データ %s "
                         u"が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイル"
                         u"が存在しない。\r\n・暗号化ファイルとGame.exeのバージョンが異なる。"),
            Game_File_Name(path));
      Show_Fatal_Error_Box(text, Message_Text(u"読み込みエラー"), Message_Box_Ok_Cancel);
    }
    return 0;
  }
  return Read(in, report);
}

int Game_Settings::Load_From_Memory(std::vector<uint8_t> bytes, bool report) {
  Byte_Cursor in;
  if (!in.Attach(std::move(bytes))) {
    Report_Damaged();
    return 0;
  }
  return Read(in, report);
}

// `report` governs only the version warning here; the box for a damaged file comes up in either
// case.
int Game_Settings::Read(Byte_Cursor& in, bool report) {
  // The table, character and format offsets below count from the first byte of the buffer, so they
  // are compared with the whole size and not with what is left behind the cursor.
  const int32_t size = in.bound;
  Data_File_Header header;
  if (!Begin_Data_File_Body(in, Data_File_Kind_Game_Dat, 'M', header)) {
    Report_Damaged();
    return 0;
  }
  // Applied before the remaining checks, so a read that fails later has already changed the
  // encoding.
  text_encoding = header.utf8 ? 1 : 0;
  // The block lies between the header and the first count; left in place, its bytes would be read
  // as that count.
  if (header.form == Data_File_Protected && !Skip_Protection_Block(in)) {
    Report_Damaged();
    return 0;
  }

  int32_t count = in.Read_Int32();
  // Comes before the resize, so that a damaged count cannot ask for a huge list. The second
  // argument is the least number of bytes an entry takes: 1 here, 4 for a text, 2 for a 16-bit
  // value.
  if (in.Overrun() || !in.Can_Hold(count, 1)) {
    Report_Damaged();
    return 0;
  }
  if (byte_settings.size() < size_t(count)) byte_settings.resize(size_t(count), 0);
  for (int32_t i = 0; i < count; ++i) byte_settings[size_t(i)] = in.Read_Int8();
  // Runs between the byte list and the texts: this file's code page and language are passed on
  // before its texts are read and before the version warning is composed.
  Message_Language_From_Game_Dat(Byte(Byte_Code_Page), Byte(Byte_Language));

  count = in.Read_Int32();
  if (in.Overrun() || !in.Can_Hold(count, 4)) {
    Report_Damaged();
    return 0;
  }
  if (text_settings.size() < size_t(count)) text_settings.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    std::string text;
    if (!in.Read_String(text)) {
      Report_Damaged();
      return 0;
    }
    text_settings[size_t(i)] = std::move(text);
  }

  const int32_t format_offset = in.Read_Int32();
  const int32_t scattered_length = in.Read_Int32();
  count = in.Read_Int32();
  if (in.Overrun() || !in.Can_Hold(count, 2) || scattered_length < 0 || scattered_length > size) {
    Report_Damaged();
    return 0;
  }
  if (text_settings.size() <= Text_Scattered) text_settings.resize(Text_Scattered + 1);
  // Replaces whatever the text list held in this entry; the characters are filled in once the
  // tables are known.
  text_settings[Text_Scattered].assign(size_t(scattered_length), '\0');
  if (word_settings.size() < size_t(count)) word_settings.resize(size_t(count), 0);
  for (int32_t i = 0; i < count; ++i) word_settings[size_t(i)] = in.Read_Int16();

  const int player_version = Player_Version_Code();
  // Only a warning: an editor version of 305 against a player of 229 shows the box, and reading
  // goes on.
  if (report && Word(Word_Editor_Version) > player_version) {
    std::string text =
        Format_Text(Message_Text(u"編集されたゲームデータのバージョンよりGame."
                                 u"exeのバージョンの方が\r\n古いため、クラッシュする可能性"
                                 u"があります。\r\nその場合は新しいGame."
                                 u"exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nG"
                                 u"ame.exeのバージョン:%s"),
                    Version_Text(Word(Word_Editor_Version)), Version_Text(player_version));
    Message_Box(text, Message_Text(u"エラー"), Message_Box_Ok);
  }

  const int32_t table_1 = in.Read_Int32();
  const int32_t table_2 = in.Read_Int32();
  // Taken in 64 bits so that adding a table offset near the 32-bit limit cannot overflow in the
  // checks below.
  const int64_t table_bytes = int64_t(scattered_length) * 2;
  if (in.Overrun() || table_1 < 0 || table_2 < 0 || table_1 + table_bytes > size ||
      table_2 + table_bytes > size) {
    Report_Damaged();
    return 0;
  }
  std::string& scattered = text_settings[Text_Scattered];
  for (int32_t j = 0; j < scattered_length; ++j) {
    // Each offset is split over the two tables and their sum is cut to 16 bits: 0x9000 and 0x8010
    // give 0x1010. The result cannot be negative, so only the upper bound is tested.
    int32_t offset =
        uint16_t(Read_Le16(in.buffer + table_1 + 2 * j) + Read_Le16(in.buffer + table_2 + 2 * j));
    if (offset >= size) {
      Report_Damaged();
      return 0;
    }
    scattered[size_t(j)] = char(in.buffer[offset]);
  }

  if (format_offset < 0 || format_offset >= size ||
      (in.buffer[format_offset] != 0xC2 && in.buffer[format_offset] != 0xC3)) {
    Report_Damaged();
    return 0;
  }

  // A step below 1 becomes 1. The direct indexes here rely on the 22 entries from the constructor,
  // as Read only ever lengthens the list.
  for (int n = 1; n <= 14; ++n)
    if (word_settings[size_t(n)] < 1) word_settings[size_t(n)] = 1;
  int16_t& width = word_settings[Word_Screen_Width];
  int16_t& height = word_settings[Word_Screen_Height];
  width = int16_t(width < 100 ? 100 : width > 1920 ? 1920 : width);
  height = int16_t(height < 100 ? 100 : height > 1440 ? 1440 : height);
  // Runs after the limits, so the derived size replaces the stored one and is not limited itself:
  // chip size 32 gives 640 x 480, chip size 16 gives 320 x 240.
  if (Byte(Byte_Free_Screen_Size) == 0) {
    width = int16_t(Byte(Byte_Chip_Size) * 20);
    height = int16_t(Byte(Byte_Chip_Size) * 15);
  }
  // Also catches a code-page file whose 16-bit list ends before this entry, which would otherwise
  // keep the constructor's 10000.
  if (text_encoding == 0 && word_settings[Word_Data_Version] >= 10000) word_settings[Word_Data_Version] = 229;
  return 1;
}

int Load_Game_Settings(const std::string& path, bool report) { return The_Game_Settings.Load(path, report); }
