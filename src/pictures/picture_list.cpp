#include "pictures/picture_list.h"

#include "shell/globals.h"

int Picture::Get_Property(int) const { return 0; }

void Picture_List::Clear(int flag) {
  pictures.clear();
  count = 0;
  if (flag) The_Picture_Image_Cache.names.clear();
}

void Picture_List::Write_Save() {}

void Picture_List::Read_Save(bool) {}

void Update_Pictures() {}

void Draw_Picture_Layer(int) {}

void Release_Cached_Image(const std::string& name) {
  auto& names = The_Picture_Image_Cache.names;
  for (size_t i = 0; i < names.size(); i++)
    if (names[i] == name) {
      names.erase(names.begin() + long(i));
      break;
    }
}

void Reload_Picture_Images(int) {}

std::string Get_Picture_Name(int32_t id) {
  for (const Picture& p : The_Picture_List.pictures)
    if (p.id == id) return p.is_text ? p.text : p.file_name;
  return "<<NotFound>>";
}
