/*
 * Recognises a data file's header, undoes the scrambling of its body and tests the body against
 * the header's check byte. A reader first calls Begin_Data_File_Body, which leaves the cursor at
 * the plain body, then skips the protection block itself if the form is protected, and parses. The
 * damage test comes last, because the cursor's position after parsing marks where the summed range
 * ends. The header must be kept until then, as it carries the seeds, the check byte and the body's
 * start.
 */
#include "data/data_file_header.h"

#include <algorithm>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/cursor.h"
#include "data/data_messages.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/game_random.h"

Data_File_Form Dat_Header_Form(const uint8_t* h, char kind_letter) {
  // A plain header with another kind letter does not match here and falls through to the later
  // forms.
  if (h[1] == 'M' && h[4] == 'A' && h[5] == 'R' && h[7] == 'L' && h[8] == uint8_t(kind_letter))
    return Data_File_Plain;
  if (h[1] == 'P' && h[5] == 'T' && h[7] == 'K') return Data_File_Protected;
  return Data_File_Scrambled;
}

bool Parse_Data_File_Header(const uint8_t* bytes, int32_t size, Data_File_Kind kind, char kind_letter,
                            Data_File_Header& out) {
  out = Data_File_Header();
  int32_t header_size =
      (kind == Data_File_Kind_Map || kind == Data_File_Kind_Save) ? Map_Save_Header_Size : Dat_Header_Size;
  // This guards every fixed index below, the highest being 16 in a map header and 9 in a .dat
  // header.
  if (!bytes || size < header_size) return false;
  const uint8_t* h = bytes;
  out.body_start = header_size;
  switch (kind) {
  case Data_File_Kind_Dat:
    out.form = Dat_Header_Form(h, kind_letter);
    out.seeds[0] = h[0], out.seeds[1] = h[3], out.seeds[2] = h[9];
    out.check = h[2];
    out.utf8 = h[6] == 'U';
    break;
  case Data_File_Kind_Game_Dat:
    out.form = Dat_Header_Form(h, 'M');
    out.seeds[0] = h[0], out.seeds[1] = h[8], out.seeds[2] = h[6];
    // Zero stands for no check byte here, not for an expected sum, so the damage test does not
    // apply to this kind.
    out.check = 0;
    out.utf8 = h[9] == 'U';
    break;
  case Data_File_Kind_Map:
    out.form = (h[10] == 'M' && h[11] == 'A' && h[12] == 'R' && h[13] == 'L' && h[14] == 'M')
                   ? Data_File_Plain
                   : Data_File_Scrambled;
    out.seeds[0] = h[0], out.seeds[1] = h[3], out.seeds[2] = h[9];
    out.check = h[2];
    out.utf8 = h[16] == 'U';
    break;
  case Data_File_Kind_Save:
    out.form = Data_File_Scrambled;
    out.seeds[0] = h[0], out.seeds[1] = h[3], out.seeds[2] = h[9];
    out.check = h[2];
    out.utf8 = h[6] == 'U';
    break;
  }
  return true;
}

uint8_t Data_File_Sum(const uint8_t* buffer, int start, int end) {
  unsigned sum = 0;
  for (int i = start; i < end; ++i) sum += buffer[i];
  // Only the low 8 bits are kept: 200 + 100 = 300 gives 44. An empty range gives 0.
  return uint8_t(sum);
}

bool Descramble_Data_File(uint8_t* buffer, int start, int end, int seed_count, const uint8_t* seeds, int mode,
                          uint8_t* check_slot, std::string file_name, bool (*go_on)()) {
  if (seed_count > 3) seed_count = 3;
  if (seed_count < 0 || (seed_count > 0 && !seeds)) seed_count = 0;
  if (seed_count >= 1) {
    bool all_zero = true;
    for (int k = 0; k < seed_count; ++k) all_zero = all_zero && seeds[k] == 0;
    // This returns before any sum is made, so *check_slot is neither written nor compared. A zero
    // seed beside a nonzero one still gets its pass.
    if (all_zero) return true;
  }
  if (start < 0) start = 0;
  // The sum must be of the plain bytes, so it is stored before the first XOR.
  if (mode < 0 && check_slot) *check_slot = Data_File_Sum(buffer, start, end);
  constexpr int64_t Piece = int64_t(1) << 20; // bytes visited between two questions
  for (int k = 0; k < seed_count; ++k) {
    // Each pass restarts the generator from its own seed and takes one draw per visited byte in
    // order; an extra draw in between would garble the rest of the pass.
    Crt_Srand(seeds[k]);
    const int64_t step = Scramble_Steps[k];
    for (int64_t i = start; i < end;) {
      if (go_on && !go_on()) return false;
      // The step times Piece keeps i in phase with the pass from one piece to the next; with step
      // 7 a piece spans 7 MiB.
      for (const int64_t piece_end = std::min<int64_t>(end, i + step * Piece); i < piece_end; i += step)
        buffer[i] ^= uint8_t(Crt_Rand() >> Scramble_Shift);
    }
  }
  if (mode > 0 && check_slot && Data_File_Sum(buffer, start, end) != *check_slot)
    Report_Damaged_Data_File(file_name);
  return true;
}

// The catalogue's damage message ends with a sentence saying the file was
// renamed; the player keeps the game's file as it is, so that sentence is
// left out.
static std::string Damage_Message(const std::string& file_name) {
  std::string text =
      Message_Text(u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。");
  // The first line up to the file name's end; the name itself may hold a line break.
  size_t at = text.find("%s");
  size_t after = 0;
  if (at != std::string::npos) {
    // Only the part up to the placeholder is filled, and the cut is searched for after the name.
    // With "File %s is bad.\nRenamed." and "a.dat", the name ends at offset 10 and "File a.dat is
    // bad." remains.
    text = Fill_Message(text.substr(0, at + 2), {file_name}) + text.substr(at + 2);
    after = at + file_name.size();
  }
  size_t line_end = text.find('\n', after);
  if (line_end != std::string::npos) return text.substr(0, line_end);
  // One line: keep the first sentence after the file name.
  size_t stop = text.find(". ", after);
  if (stop != std::string::npos) return text.substr(0, stop + 1);
  return text;
}

void Report_Damaged_Data_File(const std::string& file_name) {
  Show_Fatal_Error_Box(Damage_Message(Game_File_Name(file_name)), Message_Text(u"エラー"));
  Process_Exit(1);
}

bool Begin_Data_File_Body(Byte_Cursor& cursor, Data_File_Kind kind, char kind_letter,
                          Data_File_Header& header) {
  if (!Parse_Data_File_Header(cursor.buffer, cursor.bound, kind, kind_letter, header)) {
    cursor.Fail();
    return false;
  }
  // The buffer is changed in place while the header bytes stay, so a second call on the same bytes
  // would scramble the body again. Mode 0 makes no sum, as the end of the tested range is not yet
  // known.
  if (header.form != Data_File_Plain)
    Descramble_Data_File(cursor.buffer, header.body_start, cursor.bound, 3, header.seeds, 0, nullptr,
                         std::string());
  cursor.utf8 = header.utf8 ? 1 : 0;
  cursor.position = header.body_start;
  return true;
}

bool Skip_Protection_Block(Byte_Cursor& cursor) {
  if (!cursor.Skip(5)) return false;
  int32_t n = cursor.Read_Int32();
  if (cursor.Overrun()) return false;
  // With n = 8 the block takes 5 + 4 + 8 = 17 bytes. A negative n fails in Skip.
  return cursor.Skip(n);
}

bool Data_File_Damage_Test_Passes(const Byte_Cursor& cursor, const Data_File_Header& header) {
  // The seeds decide, not the form: a plain file with a nonzero seed is tested too.
  if (!header.Has_Seeds()) return true;
  // Bytes after the last parsed item are not summed, so a reader that stops early or reads on
  // changes the result.
  int end = cursor.position < cursor.bound ? cursor.position : cursor.bound;
  return Data_File_Sum(cursor.buffer, header.body_start, end) == header.check;
}

void Test_Data_File_Damage(const Byte_Cursor& cursor, const Data_File_Header& header,
                           const std::string& file_name) {
  if (!Data_File_Damage_Test_Passes(cursor, header)) Report_Damaged_Data_File(file_name);
}
