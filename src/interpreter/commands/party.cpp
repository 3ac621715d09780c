// Party, shake and scroll commands: the graphics of the six party members
// and the party-wide switches, the map shake, and the scroll of the map view
// with its lock and its wait.
// Each handler returns true when its command is done.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/file_utils.h"
#include "data/graphic_cache.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "text/text_codes.h"

namespace {

constexpr int Party_Size = 1 + Follower_Total;
// What reading a number variable as text gives.
constexpr const char* Not_A_String = "<<ERROR>>";

// Member m (1 the player, 2..6 the followers), or null.
Game_Character* Party_Member(int m) {
  if (m == 1) return &The_Game_Player;
  return The_Game_Player.Follower(m - 2);
}

int Clamp_Int(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The graphic file name operand: string 0, or with the variable bit the text
// of the string variable argument 3 names (directly or through a number
// variable), with its escaped and doubled backslashes made single.
std::string Party_File_Name(Event_Interpreter& in, bool from_variable) {
  std::string text;
  if (from_variable) {
    text = in.Read_String(in.Argument(3));
    if (text == Not_A_String) text = in.Read_String(in.Read_Number(in.Argument(3)));
  } else {
    text = in.String_Argument(0);
  }
  return Replace_All(Backslash_Escapes_To_Text(text), "\\\\", "\\");
}

void Set_Member_Graphic(int m, const std::string& name) {
  if (Game_Character* c = Party_Member(m)) c->Set_Script_Graphic_File(name);
}

std::string Member_Graphic(int m) {
  const Game_Character* c = Party_Member(m);
  return c ? c->graphic_file : std::string();
}

// The sub-operations of operation 4: gaps, gathering, step modes, opacity,
// remembered graphics and following.
void Party_Sub_Operation(int sub) {
  Game_Player& player = The_Game_Player;
  Screen_State& ss = The_Screen_State;
  switch (sub) {
  case 0: {
    std::vector<std::string> shown;
    for (int m = 1; m <= Party_Size; ++m)
      if (!Member_Graphic(m).empty()) shown.push_back(Member_Graphic(m));
    if (shown.empty()) return;
    for (int m = 1; m <= Party_Size; ++m)
      Set_Member_Graphic(m, size_t(m) <= shown.size() ? shown[size_t(m - 1)] : std::string());
    return;
  }
  case 1:
    for (int m = 1; m <= Party_Size; ++m) Set_Member_Graphic(m, "");
    return;
  case 2: player.Gather_Followers(); return;
  case 3:
  case 4:
    player.followers_in_step = sub == 3 ? 1 : 0;
    player.last_leader_step = 0;
    return;
  case 5:
  case 6:
    for (int m = 1; m <= Party_Size; ++m)
      if (Game_Character* c = Party_Member(m)) c->opacity = sub == 5 ? 0 : 255;
    return;
  case 7:
    ss.saved_party_graphics.clear();
    for (int m = 1; m <= Party_Size; ++m) ss.saved_party_graphics.push_back(Member_Graphic(m));
    return;
  case 8:
    for (int m = 1; m <= Party_Size; ++m) {
      const size_t i = size_t(m - 1);
      const std::string name =
          i < ss.saved_party_graphics.size() ? ss.saved_party_graphics[i] : std::string();
      // The list may come from a save file.
      if (Script_Graphic_Name_Allowed(name)) Set_Member_Graphic(m, name);
    }
    return;
  case 9:
  case 10: ss.followers_active = sub == 9 ? 1 : 0; return;
  default: return;
  }
}

} // namespace

bool Event_Interpreter::Command_Party() {
  const int32_t word = Argument(1);
  const int operation = word & 0xF, sub = (word >> 4) & 0xF;
  const bool from_variable = word & 0x100;
  // The followers' sprites apply the player's shadow again.
  for (Game_Character& follower : The_Game_Player.followers) {
    follower.applied_shadow = -1;
    if (follower.page_bytes.empty()) follower.page_bytes.resize(1);
    follower.page_bytes[0] = uint8_t(The_Screen_State.player_shadow & 0xFF);
  }
  int32_t m = 0;
  if (operation <= 2) {
    m = Read_Number(Argument(2));
    if (m < 1) {
      Show_Error_Box(false, Message_Text(u"キャラ操作エラー：「0」人目以下の値が指定されました"),
                     Message_Text(u"この指定は「1」人目以上でなければなりません"), Get_Error_Location_Text());
      return true;
    }
    if (m > Party_Size) {
      Show_Error_Box(false, Message_Text(u"キャラ操作エラー：「7」人目以上の値が指定されました"),
                     Message_Text(u"この指定は「6」人目以下でなければなりません"), Get_Error_Location_Text());
      return true;
    }
  }
  std::string name;
  if (operation >= 1 && operation <= 3) {
    name = Party_File_Name(*this, from_variable);
    if (!Script_Graphic_Name_Allowed(name)) return true;
  }
  switch (operation) {
  case 0: Set_Member_Graphic(m, ""); break;
  case 1:
    for (int i = Party_Size; i > m; --i) Set_Member_Graphic(i, Member_Graphic(i - 1));
    Set_Member_Graphic(m, name);
    break;
  case 2: Set_Member_Graphic(m, name); break;
  case 3:
    for (int i = 1; i <= Party_Size; ++i)
      if (Member_Graphic(i) == name) Set_Member_Graphic(i, "");
    break;
  case 4: Party_Sub_Operation(sub); break;
  default: break;
  }
  return true;
}

bool Event_Interpreter::Command_Shake_Screen() {
  const int32_t word = Argument(1);
  const int strength = word & 0xF, speed = (word >> 4) & 0xF, channel = (word >> 8) & 0xF;
  if (channel == 0 || channel == 1)
    The_Current_Map.Start_Shake(strength, speed, channel, Read_Number(Argument(2)));
  else if (channel == 2)
    The_Current_Map.Stop_Shake();
  return true;
}

bool Event_Interpreter::Command_Scroll_Screen() {
  const int32_t word = Argument(1);
  const int operation = word & 0xF, speed = (word >> 4) & 0xF;
  const bool wait = word & 0x100, pixels = word & 0x200;
  Current_Map& map = The_Current_Map;
  if (operation == 0) {
    // Distances from variables may be any size: the products are kept in range.
    const int64_t unit = pixels ? 4 : int64_t(Game_Character::Tile_Size()) * 4;
    const int64_t x = Read_Number(Argument(2)), y = Read_Number(Argument(3));
    map.Start_Scroll(Clamp_Int(x * unit), Clamp_Int(y * unit), speed);
  } else if (operation == 1) {
    // Back to where the camera centres the player, inside the map's edges
    // for the screen's size in chips (round a looping map the short way).
    const View_Scroll way = Scroll_Toward(Centered_Scroll(The_Game_Player.x, The_Game_Player.y));
    map.Start_Scroll(Clamp_Int(way.x), Clamp_Int(way.y), speed);
  } else if (operation == 2 || operation == 3) {
    The_Screen_State.scroll_locked = operation == 2 ? 1 : 0;
    return true;
  } else {
    return true;
  }
  Waiting_Scroll = wait ? 1 : 0;
  return true;
}
