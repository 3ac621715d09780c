#include "data/map_data.h"

#include "catalog/message_catalog.h"

Map_Info::Map_Info() : name(Message_Text(u"なし")) {}
bool Map_Info::Read() { return false; }
bool Event_Graphic::Read() { return false; }
bool Event_Page::Read() { return false; }
bool Map_Event_Head::Read() { return false; }
bool Map_Event_Data::Read() { return false; }

Map_Data::Map_Data() { Init_Layers(); }

void Map_Data::Init_Layers() {
  int w = info.width > 0 ? info.width : 0, h = info.height > 0 ? info.height : 0;
  layers.assign(3, std::vector<std::vector<int32_t>>(w, std::vector<int32_t>(h, Map_Empty_Cell)));
}

int Map_Data::Find_Event_Index(int32_t id) const {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].head.id == id) return int(i);
  return -1;
}

bool Map_Data::Load(const std::string&) { return false; }
bool Map_Data_Read_Body(Map_Data&, bool& format_ok) {
  format_ok = false;
  return false;
}
