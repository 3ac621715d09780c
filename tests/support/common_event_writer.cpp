/*
 * Turns common events into the bytes of fixture files, either a sealed data file with format and
 * trailer bytes or a plain list of records behind a magic number. Both kinds append their records
 * through Write_Common_Event to one byte writer, whose `utf8` flag is set before any string is
 * written. The bytes are built in memory first, and the functions that take a path hand them to
 * Write_Fixture_File and return its result.
 */
#include "support/common_event_writer.h"

void Write_Common_Event(Script_Byte_Writer& out, const Common_Event& e, int sections,
                        std::vector<int> section_bytes) {
  // A short or empty list is filled up with -1, which keeps the normal byte.
  section_bytes.resize(5, -1);
  auto section = [&](int index, int value) {
    out.U8(section_bytes[index] >= 0 ? section_bytes[index] : value);
  };
  out.U8(0x8E);
  out.I32(e.id);
  out.U8(e.start);
  out.I32(e.condition_variable);
  out.I32(e.condition_value);
  out.U8(e.flag_a);
  out.U8(e.flag_b);
  out.String(e.name);
  Write_Event_Command_List(out, e.commands);
  out.I32(int64_t(e.note_bytes.size()));
  out.Raw(e.note_bytes);
  if (!e.note_bytes.empty()) out.String(e.note);
  // The byte after each section also tells whether another follows. Two sections give 0x90, 0x8F;
  // five give 0x90, 0x90, 0x91, 0x92, 0x92.
  section(0, sections <= 1 ? 0x8E : 0x90);
  if (sections <= 1) return;
  out.I32(int64_t(e.string_table.size()));
  for (const std::string& s : e.string_table) out.String(s);
  out.I32(int64_t(e.byte_table.size()));
  out.Raw(e.byte_table);
  out.I32(int64_t(e.string_lists.size()));
  for (const auto& list : e.string_lists) {
    out.I32(int64_t(list.size()));
    for (const std::string& s : list) out.String(s);
  }
  out.I32(int64_t(e.int_lists.size()));
  for (const auto& list : e.int_lists) {
    out.I32(int64_t(list.size()));
    for (int32_t v : list) out.I32(v);
  }
  out.I32(int64_t(e.int_table.size()));
  for (int32_t v : e.int_table) out.I32(v);
  section(1, sections == 2 ? 0x8F : 0x90);
  if (sections == 2) return;
  out.I32(e.extra_value);
  // No count is stored, so exactly 100 strings are written: missing names become empty and further
  // ones are dropped.
  for (int i = 0; i < 100; ++i) out.String(size_t(i) < e.slot_names.size() ? e.slot_names[i] : std::string());
  section(2, sections == 3 ? 0x90 : 0x91);
  if (sections == 3) return;
  out.String(e.extra_text);
  section(3, sections == 4 ? 0x91 : 0x92);
  if (sections == 4) return;
  out.String(e.return_text);
  out.I32(e.return_slot);
  section(4, 0x92);
}

std::string Common_Event_Dat_Bytes(const Common_Event_List& list, const Common_Event_Write_Options& options) {
  Script_Byte_Writer out;
  out.utf8 = options.utf8;
  out.U8(options.format);
  out.I32(list.Count());
  for (const Common_Event& e : list.events) Write_Common_Event(out, e, options.sections);
  out.U8(options.trailer);
  Data_File_Seal seal;
  seal.header_size = 10;
  seal.form = options.form;
  for (int i = 0; i < 3; ++i) seal.seeds[i] = options.seeds[i];
  return Seal_Data_File(Dat_Header_Bytes(options.form, 'C', options.utf8), out.bytes, seal);
}

bool Write_Common_Event_Dat(const std::string& path, const Common_Event_List& list,
                            const Common_Event_Write_Options& options) {
  return Write_Fixture_File(path, Common_Event_Dat_Bytes(list, options));
}

std::string Common_Event_File_Bytes(const std::vector<Common_Event>& events, bool utf8, int sections) {
  Script_Byte_Writer out;
  out.utf8 = utf8;
  out.I32(utf8 ? Common_File_Magic_Utf8 : Common_File_Magic_Code_Page);
  out.I32(int64_t(events.size()));
  for (const Common_Event& e : events) Write_Common_Event(out, e, sections);
  return out.bytes;
}

bool Write_Common_Event_File(const std::string& path, const std::vector<Common_Event>& events, bool utf8) {
  return Write_Fixture_File(path, Common_Event_File_Bytes(events, utf8));
}
