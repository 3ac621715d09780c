#include "data/event_file_frame.h"

#include "data/cursor.h"
#include "data/file_utils.h"

std::string Event_Data_Folder() { return "Data/"; }

std::string Event_Data_Folder_Path() { return Get_Exe_Folder() + Event_Data_Folder(); }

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
