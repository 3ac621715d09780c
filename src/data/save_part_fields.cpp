/*
 * Moves counted strings and counts between save parts and a Byte_Cursor. Both string readers fetch
 * their count and pass it to one shared check-and-copy, while the writers send a value that does
 * not fit through one refusal, which records the field name and fails the cursor.
 */
#include "data/save_part_fields.h"

#include <cstring>

#include "data/cursor.h"

namespace {

bool Read_Counted(Byte_Cursor& in, int32_t n, std::string& out) {
  if (in.Overrun()) return false;
  if (n < 0 || !in.Can_Hold(n, 1)) {
    in.Fail();
    return false;
  }
  const char* text = reinterpret_cast<const char*>(in.buffer + in.position);
  // The text ends at its first NUL, so the stored terminator is dropped, yet the skip below still
  // covers all n bytes.
  out.assign(text, n > 0 ? strnlen(text, size_t(n)) : 0);
  in.Skip(n);
  if (!in.utf8 && !out.empty()) out = Cursor_Code_Page_To_Utf8(out, in.escaped_text != 0);
  return true;
}

} // namespace

std::string& Save_Refused_Field() {
  static std::string field;
  return field;
}

void Refuse_Save_Field(Byte_Cursor& out, const char* field) {
  // Once the cursor is overrun the name stays, so the first refusal is the one reported.
  if (!out.Overrun()) Save_Refused_Field() = field;
  out.Fail();
}

void Write_Text16(Byte_Cursor& out, const std::string& text, const char* field) {
  if (text.size() >= 32767) {
    Refuse_Save_Field(out, field);
    out.Write_Int16(1);
    out.Write_UInt8(0);
    return;
  }
  out.Write_Int16(int16_t(text.size() + 1));
  out.Write_Bytes(text.data(), int32_t(text.size()));
  out.Write_UInt8(0);
}

bool Read_Text16(Byte_Cursor& in, std::string& out) { return Read_Counted(in, in.Read_Int16(), out); }

bool Read_Text32(Byte_Cursor& in, std::string& out) { return Read_Counted(in, in.Read_Int32(), out); }

void Write_Count16(Byte_Cursor& out, int64_t value, const char* field) {
  if (value < 0 || value > 32767) {
    Refuse_Save_Field(out, field);
    value = 0;
  }
  out.Write_Int16(int16_t(value));
}

bool Check_Save_Count(Byte_Cursor& in, int64_t count, int64_t item_size, int64_t limit) {
  if (in.Overrun()) return false;
  if (count < 0 || count > limit || !in.Can_Hold(count, item_size)) {
    in.Fail();
    return false;
  }
  return true;
}
