/*
 * Finds the data folder from the game paths, and gives the readers two opening steps that mark the
 * cursor damaged when a header, protection block or item count does not fit the file.
 */
#include "data/event_file_frame.h"

#include "data/cursor.h"
#include "data/file_utils.h"
#include "shell/globals.h"
#include "shell/game_paths.h"

std::string Event_Data_Folder() { return The_Game_Paths.data_folder; }

std::string Event_Data_Folder_Path() {
  // Before the start-up has set the full path, the game folder is the working folder.
  return The_Game_Paths.data_folder_path.empty() ? Get_Exe_Folder() + The_Game_Paths.data_folder : The_Game_Paths.data_folder_path;
}

bool Open_Event_Data_File(Byte_Cursor& in, Data_File_Kind kind, char kind_letter, Data_File_Header& header) {
  if (!Begin_Data_File_Body(in, kind, kind_letter, header)) {
    in.Fail();
    return false;
  }
  if (header.form == Data_File_Protected && !Skip_Protection_Block(in)) {
    in.Fail();
    return false;
  }
  return true;
}

bool Read_Bounded_Count(Byte_Cursor& in, int32_t& count, int item_bytes) {
  count = in.Read_Int32();
  if (in.Overrun()) return false;
  // With 40 bytes left and items of at least 12, a count of 4 needs 48 and is refused.
  if (count < 0 || !in.Can_Hold(count, item_bytes)) {
    in.Fail();
    return false;
  }
  return true;
}
