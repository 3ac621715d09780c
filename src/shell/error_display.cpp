#include "shell/error_display.h"

#include <cstdio>

#include "data/file_utils.h"

Error_Location Error_Location_Fallback;

void Show_Error_Box(bool, std::string line1, std::string line2, std::string line3) {
  Append_Error_Log(line1);
  Append_Error_Log(line2);
  Append_Error_Log(line3);
  Append_Error_Log("--------------------");
  fprintf(stderr, "%s\n%s\n%s\n", line1.c_str(), line2.c_str(), line3.c_str());
}

void Show_Fatal_Error_Box(bool flush, std::string line1, std::string line2, std::string line3) {
  Show_Error_Box(flush, line1, line2, line3);
}

std::string Get_Error_Location_Text() { return std::string(); }

std::string Get_Call_Stack_Text(const Error_Location_Frame*, int, bool) { return std::string(); }

void Error_Box_Set_Font() {}

bool Error_Box_Take_Pending_System_Keys() { return false; }
