// Font handles and text drawing (first form: every call fails safely).
#include "platform/font.h"

int Font_Set_Language(int) { return 0; }
int Font_Add_Private_File(const std::string&) { return -1; }
int Font_Remove_Private_File(const std::string&) { return -1; }
int Font_Remove_Private_Files() { return 0; }
int Font_Check_Name(const std::string&, int) { return 0; }
int Font_Create(const std::string&, int, int, int, int, int, int, int) { return -1; }
int Font_Delete(int) { return -1; }
int Font_Delete_All() { return 0; }
int Font_Is_Valid(int) { return 0; }
int Font_Uses_Texture_Cache(int) { return -1; }
int Font_Get_Size(int) { return -1; }
int Font_Get_Line_Height(int) { return -1; }
int Font_Set_Default_Size(int) { return 0; }
int Font_Get_Default_Size() { return 16; }
int Font_Set_Default_Name(const std::string&, int) { return 0; }
int Font_Set_Default_Thickness(int) { return 0; }
int Font_Set_Default_Type(int) { return 0; }
int Font_Set_Default_Edge_Size(int) { return 0; }
int Font_Set_Default_Option(int) { return 0; }
int Font_Get_Default_Handle() { return -1; }
int Font_Get_String_Width(const std::string&, int) { return -1; }
int Draw_Get_String_Width(const std::string&) { return 0; }
int Draw_String(int, int, const std::string&, unsigned int, unsigned int) { return -1; }
int Draw_Format_String(int, int, unsigned int, const char*, ...) { return -1; }
int Font_Draw_String(int, int, const std::string&, unsigned int, int, unsigned int) { return -1; }
int Font_Draw_Format_String(int, int, unsigned int, int, const char*, ...) { return -1; }
int Font_Draw_String_Scaled_F(float, float, double, double, const std::string&, unsigned int, int,
                              unsigned int) {
  return -1;
}
int Font_Draw_String_Rotated(float, float, double, double, float, float, double, const std::string&,
                             unsigned int, int, unsigned int) {
  return -1;
}
int Font_Clear_Glyph_Cache() { return 0; }
long Font_Glyphs_Rasterised() { return 0; }
