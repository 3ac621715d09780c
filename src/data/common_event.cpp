#include "data/common_event.h"

Common_Event_List Common_Events;

bool Common_Event::Read() { return false; }
bool Common_Event::Test_Start_Condition() const { return false; }
bool Common_Event::Test_Start_Condition(const Variable_Number_Reader&) const { return false; }

void Common_Event_List::Ensure_One() {
  if (events.empty()) events.resize(1);
  events[0].id = 0;
}

void Common_Event_List::Resize(int n) {
  events.resize(n > 0 ? size_t(n) : 0);
  for (size_t i = 0; i < events.size(); ++i) events[i].id = int32_t(i);
}

int Load_Common_Events(const std::string& file_name) {
  return Load_Common_Events_Into(Common_Events, file_name);
}
int Load_Common_Events_Into(Common_Event_List&, const std::string&) { return 0; }
int Load_Common_Event_File(const std::string& path, int first_index) {
  return Load_Common_Event_File_Into(Common_Events, path, first_index);
}
int Load_Common_Event_File_Into(Common_Event_List&, const std::string&, int) { return -1; }
