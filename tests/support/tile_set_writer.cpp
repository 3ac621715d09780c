/*
 * Serialises a tile set list record by record into one byte stream, then puts the header before it
 * and seals it in the chosen file form.
 */
#include "support/tile_set_writer.h"

void Write_Tile_Set(Script_Byte_Writer& out, const Tile_Set& set, const Tile_Set_Write_Options& options) {
  // Version 3 stores 16 names: a set of 20 files loses its last 4, and a set of 5 is padded with
  // 11 empty strings.
  int files = options.version >= 4 ? 32 : options.version >= 3 ? 16 : 8;
  out.String(set.name);
  for (int i = 0; i < files; ++i) out.String(size_t(i) < set.files.size() ? set.files[i] : std::string());
  out.U8(options.marker);
  out.I32(int64_t(set.tags.size()));
  out.Raw(set.tags);
  out.U8(0);
  out.I32(int64_t(set.flags.size()));
  for (int32_t f : set.flags) {
    if (options.version >= 2)
      out.I32(f);
    else
      out.U8(f);
  }
}

std::string Tile_Set_Data_Bytes(const Tile_Set_List& list, const Tile_Set_Write_Options& options) {
  Script_Byte_Writer out;
  out.utf8 = options.utf8;
  // Version 4 gives 0xD2 and version 1 gives 0xCF.
  out.U8(0xCE + options.version);
  out.I32(list.Count());
  for (const Tile_Set& set : list.sets) Write_Tile_Set(out, set, options);
  out.U8(options.trailer);
  Data_File_Seal seal;
  seal.header_size = 10;
  seal.form = options.form;
  for (int i = 0; i < 3; ++i) seal.seeds[i] = options.seeds[i];
  return Seal_Data_File(Dat_Header_Bytes(options.form, 'M', options.utf8), out.bytes, seal);
}

bool Write_Tile_Set_Data(const std::string& path, const Tile_Set_List& list,
                         const Tile_Set_Write_Options& options) {
  return Write_Fixture_File(path, Tile_Set_Data_Bytes(list, options));
}
