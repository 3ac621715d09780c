/*
 * Connects the numbered system variables and strings that scripts use with the fields of the
 * engine behind them. Getters and setters first resolve the store to a screen state through
 * Linked; a store without one reads as 0 or an empty text and ignores writes. The number then
 * picks a field of that record, or of state the whole program shares, such as the clock, the mouse
 * or the config settings. For a store other than the live one the setters first turn away a list
 * of numbers that reach shared state, and several remaining cases test for the live store before
 * acting on sound, window or caches.
 */
#include "interpreter/system_values.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "catalog/message_catalog.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "map/panorama_fog.h"
#include "pictures/frame_skip.h"
#include "pictures/screen_state.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "shell/download.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/key_config.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "sound/sound_manager.h"
#include "text/font_tables.h"
#include "text/message_window.h"
#include "variables/variable_store.h"

namespace {

// Identity is by address, so even an exact copy of the live store counts as not live.
bool Is_Live(const Variable_Store& store) { return &store == &The_Variable_Store; }

// The screen state whose fields a store's system values are; null for a
// store without a link.
Screen_State* Linked(const Variable_Store& store) {
  // A store's own link comes first, even for the live store. Is_Live is a separate test and does
  // not look at which record was chosen here.
  if (store.screen_state) return store.screen_state;
  return Is_Live(store) ? &The_Screen_State : nullptr;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }
// Any value other than 0 becomes 1, negative ones included.
int32_t Bit(int32_t v) { return v != 0 ? 1 : 0; }

// Window scale of the game's pixels, at least 1.
int Pixel_Scale() { return The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1; }

// The clock as scripts see it: now plus the offset, local or UTC.
std::tm Script_Clock() {
  // Each call reads the clock anew, so a script that asks for the hour and then the minute may get
  // them from either side of a change. Without a calendar service the zeroed fields remain and the
  // date reads as year 1900, month 1, day 0.
  System_Value_Services& s = The_System_Value_Services();
  std::tm out{};
  int64_t now = (s.now_seconds ? s.now_seconds() : 0) + The_System_Value_State.clock_offset_seconds;
  if (s.calendar) s.calendar(now, The_System_Value_State.clock_utc != 0, out);
  return out;
}

int Base_Screen_Code() {
  // Compares the size in game pixels, not window pixels: 1280 by 960 at scale 2 is 640 by 480 and
  // gives 1. A size that matches none of the three gives -1.
  int w = The_Screen_Metrics.width / Pixel_Scale(), h = The_Screen_Metrics.height / Pixel_Scale();
  if (w == 320 && h == 240) return 0;
  if (w == 640 && h == 480) return 1;
  if (w == 800 && h == 600) return 2;
  return -1;
}

// Scroll of the map in pixels, kept within the map unless it loops on the axis.
void Set_Map_Scroll(bool horizontal, int32_t pixels) {
  Current_Map& map = The_Current_Map;
  int chip = The_Screen_Metrics.chip_size;
  int64_t value = int64_t(pixels);
  bool loops = horizontal ? map.loop_x != 0 : map.loop_y != 0;
  if (!loops) {
    // A map 20 tiles wide with 32-pixel tiles has 640 pixels; on a 320-pixel screen the scroll may
    // run from 0 to 320, so 500 becomes 320 and is kept as 1280 quarters. On a map smaller than
    // the screen the difference is negative; raising it to 0 pins the scroll at 0 and keeps the
    // upper bound of the clamp from falling below the lower one.
    int64_t map_pixels = int64_t(horizontal ? map.Width() : map.Height()) * chip;
    int64_t screen = (horizontal ? The_Screen_Metrics.width : The_Screen_Metrics.height) / Pixel_Scale();
    value = std::clamp<int64_t>(value, 0, std::max<int64_t>(0, map_pixels - screen));
  }
  // The map keeps its scroll in quarter pixels.
  int64_t quarters = std::clamp<int64_t>(value * 4, INT32_MIN, INT32_MAX);
  (horizontal ? map.display_x : map.display_y) = int(quarters);
}

// Takes 0 for the player and 1 upward for the followers, cleans the slashes of the name and hands
// it to that character. The write is dropped when there is no such follower.
void Set_Follower_Graphic(int k, const std::string& text) {
  // The escape form of a backslash and a doubled slash both become "/": a
  // run of slashes is one. One walk, however long the text.
  const std::string_view escaped_backslash = "\x01\x02\x01";
  std::string name;
  name.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The form is three bytes long: two are skipped here and the loop's own step takes the third.
    // Near the end of the text substr gives a shorter view, which cannot match.
    if (std::string_view(text).substr(i, 3) == escaped_backslash) c = '/', i += 2;
    // A slash is left out when the name already ends in one, whether it was typed or came from the
    // escape form. A leading slash stays, so "//x" becomes "/x".
    if (c != '/' || name.empty() || name.back() != '/') name += c;
  }
  Game_Character* c =
      k == 0 ? static_cast<Game_Character*>(&The_Game_Player) : The_Game_Player.Follower(k - 1);
  if (c) c->Set_Script_Graphic_File(name);
}

// A save slot's store neither asks the player nor forgets the start-up text:
// it gets the game's own text, as with clipboard use off.
std::string Read_Clipboard(bool live) {
  System_Value_State& st = The_System_Value_State;
  System_Value_Services& s = The_System_Value_Services();
  if (The_Config_Settings.ClipBoard_Use == 0 || !live) return st.game_clipboard_text;
  // The consent is 0 while the question is open, 1 after a yes and -1 after a no, so the player is
  // asked once and the answer holds for later reads. Test play skips the question.
  if (!The_Run_Settings.test_play && st.clipboard_consent == 0) {
    // Without a service to ask with, yes stays false and the access counts as refused.
    bool yes = s.ask_yes_no &&
               s.ask_yes_no(Message_Text(u"ゲーム側がクリップボード情報を要求しています。\r\n\r\nクリップボー"
                                         u"ド情報を送信しても問題ありませんか？\r\n「いいえ」にするとこのプ"
                                         u"レイ中はクリップボード情報を渡しません。"),
                            Message_Text(u"確認"));
    st.clipboard_consent = yes ? 1 : -1;
  }
  if (st.clipboard_consent == -1) return "<<AccessDenied>>";
  std::string text = s.clipboard_get ? s.clipboard_get() : std::string();
  // The marker is returned while the clipboard still holds the start-up text and the game has set
  // none of its own. The first other text read sets startup_text_forgotten, and from then on even
  // the same words are returned as they are.
  if (!st.startup_text_forgotten && !st.game_clipboard_set && text == Startup_Clipboard_Text)
    return "<<StartClipBoard>>";
  st.startup_text_forgotten = true;
  return text;
}

} // namespace

// Numbers read from the runtime state, the input state or the current map give the running game's
// value for a save slot's store too, while those taken from s follow the store. A store without a
// link answers 0, but an unknown number answers -1.
int32_t Get_System_Variable(int n, const Variable_Store& store) {
  Screen_State* link = Linked(store);
  if (!link) return 0;
  Screen_State& s = *link;
  Runtime_State& rs = The_Runtime_State;
  switch (n) {
  case 0: return s.face_number;
  case 1: return s.message_position[0];
  case 2: return s.message_position[1];
  case 3: return s.choice_position[0];
  case 4: return s.choice_position[1];
  case 5: return s.message_sizes[0];
  case 6: return s.message_sizes[1];
  case 7: return s.choice_open_value;
  case 8: return s.text_size;
  case 9: return s.message_layout_value;
  case 10: return s.window_value;
  case 11: return s.text_limit_value;
  case 12: return Window_Links.message && Window_Links.message->open != 0 ? 1 : 0;
  // This asks the live screen state rather than s, so a save slot's store also reports whether the
  // running game's main script is active.
  case 13: return The_Screen_State.main_interpreter.Is_Running() ? 1 : 0;
  case 14: return s.choice_place_flag;
  case 15: return s.input_repeat_values[0];
  case 16: return s.input_repeat_values[1];
  case 17:
  case 18:
  case 19: return s.choice_settings[n - 17];
  case 20: return rs.choice_value;
  case 21: return s.text_value;
  case 22: return s.choice_draw_value;
  case 23: return s.text_box_value;
  case 24: return s.load_result;
  case 25: return s.last_save_slot;
  case 26: return s.choice_spacing[0];
  case 27: return s.choice_spacing[1];
  case 28: return s.text_option;
  case 29: return s.play_seconds;
  case 30: // milliseconds into the current play-time second
    // The upper bound of 1999 lets the count run on past 999 when the next second is late; a
    // negative difference reads as 0.
    return Clamp(Time_Get_Now_Ms() - The_Runtime_State.fps_value, 0, 1999);
  case 31: return s.measured_fps;
  case 32: return s.drawn_fps;
  case 33: return s.frame_skip;
  case 35: return The_Game_Player.moving ? 1 : 0;
  case 36: return s.player_shadow;
  case 37: return s.follower_spacing;
  case 39: return s.Text_Entry_Result;
  case 40: return s.input_text_position[0];
  case 41: return s.input_text_position[1];
  case 42: return s.input_font_type;
  case 43: return Download_Published.received;
  case 44: return Download_Published.expected;
  case 45: return Download_Published.speed;
  case 46: return Download_Published.elapsed;
  case 47: return Download_Published.remaining;
  case 48: return Download_Published.status;
  case 49: return s.sprite_option;
  case 50: return s.route_option;
  case 51: return rs.download_value;
  case 52:
  case 53:
  // 52 to 54 and 55 to 57 are two groups of three, told apart by the flag, each with slots 0 to 2.
  // System strings 1 to 6 are split the same way.
  case 54: return Get_Key_Config(n - 52, true, &s);
  case 55:
  case 56:
  case 57: return Get_Key_Config(n - 55, false, &s);
  case 59: return s.key_input_values[0];
  case 60: return s.key_input_values[1];
  case 61: return s.fog_number;
  case 62: return s.fog_values[0];
  case 63: return s.fog_values[1];
  case 64: return s.fog_draw_values[0];
  case 65: return s.fog_draw_values[1];
  case 66: return s.panorama_number;
  case 67: return s.panorama_values[0];
  case 68: return s.panorama_values[1];
  case 69: return rs.mouse_confine_switch;
  case 70: return rs.mouse_confine_enable;
  case 71: return The_Input_State.mouse_x;
  case 72: return The_Input_State.mouse_y;
  case 73: return s.window_update_value;
  case 74: return s.cursor_visible;
  case 75: return The_System_Value_State.clock_utc;
  case 76: return Script_Clock().tm_isdst > 0 ? 1 : 0;
  case 77: return Script_Clock().tm_year + 1900;
  case 78: return Script_Clock().tm_mon + 1;
  case 79: return Script_Clock().tm_mday;
  case 80: return Script_Clock().tm_hour;
  case 81: return Script_Clock().tm_min;
  case 82: return Script_Clock().tm_sec;
  case 83: return The_System_Value_State.clock_offset_seconds;
  case 84: return Base_Screen_Code();
  // Every frame is composed in software; the setting says which mode the game asked for.
  case 85: return The_Config_Settings.SoftModeFlag != 0 ? 1 : 0;
  case 87:
  case 88:
  case 89:
  case 90:
  case 91: {
    size_t k = size_t(n - 87);
    // The list may be shorter than five entries. A missing one reads -1, which is also what the
    // setter fills gaps with.
    return k < s.follower_shadows.size() ? s.follower_shadows[k] : -1;
  }
  // The volume and the speed of the music and sound now playing, as the
  // sound manager took them from their rows.
  case 95: return s.bgm_values[0];
  case 96: return s.bgm_values[1];
  case 97: return s.bgs_values[0];
  case 98: return s.bgs_values[1];
  case 100:
  case 101:
  case 102: return s.volume_percent[n - 100];
  // Goes back from quarter pixels to whole ones, and the division cuts toward zero: 1283 reads as
  // 320.
  case 104: return The_Current_Map.display_x / 4;
  case 105: return The_Current_Map.display_y / 4;
  // This is the count the runaway guard of the run loop compares with its limit, so a script can
  // see how much of its allowance is used.
  case 108: return rs.Command_Counter;
  // For a save slot's store the state is merely read, so looking at it leaves the running game's
  // sequence of random numbers alone.
  case 110: return Is_Live(store) ? Game_Random(1) : int32_t(The_Game_Random.state); // no seeding
  case 111: {
    // The services may be unset, so they are tested before the call; here a missing one reads as
    // 0.
    auto& active = The_System_Value_Services().window_active;
    return active && active() ? 1 : 0;
  }
  case 112: return The_Run_Settings.test_play ? 1 : 0;
  case 113:
  case 114: return 0;
  case 115: return The_Run_Settings.version_code;
  case 116: return The_Screen_Metrics.width / Pixel_Scale();
  case 117: return The_Screen_Metrics.height / Pixel_Scale();
  case 118: return The_Screen_Metrics.chip_size;
  case 119: return Pixel_Scale();
  case 120: return Title_Return_Reason;
  case 121: return s.screen_y_option;
  case 122: return s.layer_option;
  case 123: return s.picture_option;
  case 125: return s.string_option;
  case 127: return s.map_save_option;
  case 129: return s.speed_percent[0];
  case 130: return s.speed_percent[1];
  case 131: return s.scroll_offset[0];
  case 132: return s.scroll_offset[1];
  case 134: return s.input_flags[0];
  case 135: return s.input_flags[1];
  case 137: {
    auto& scale = The_System_Value_Services().window_scale;
    double value = scale ? scale() : 1.0;
    // The small addition makes up for binary fractions before the cut: 0.29 * 100 comes out just
    // below 29 and would be cut to 28, while 0.291 * 100 gives 29.
    return int32_t(std::trunc((value + 0.001) * 100.0));
  }
  case 138: {
    auto& mode = The_System_Value_Services().screen_mode;
    return mode ? mode() : 0;
  }
  case 139: return The_System_Value_State.map_beyond_edges;
  case 141: return Message_Language;
  default: return -1; // reserved and out of range
  }
}

// Stores the value in the record or in shared state, often after bringing it into range, so a
// script may read back another number than it wrote. Numbers that only the getter knows, such as
// 20 or 31, reach the default case and the write is dropped.
void Set_System_Variable(int n, int32_t value, const Variable_Store& store) {
  Screen_State* link = Linked(store);
  if (!link) return;
  Screen_State& s = *link;
  Runtime_State& rs = The_Runtime_State;
  System_Value_Services& services = The_System_Value_Services();
  const int chip = The_Screen_Metrics.chip_size;
  const bool live = Is_Live(store);
  // A save slot's store keeps the fields of its screen state and nothing else.
  if (!live) switch (n) {
    // A new number that writes outside s has to be listed here or test for the live store itself,
    // or a write to a save slot would change the running game.
    case 48:
    case 69:
    case 70:
    case 71:
    case 72:
    case 75:
    case 83:
    case 104:
    case 105:
    case 110:
    case 120:
    case 137:
    case 138:
    case 139: return;
    default: break;
    }
  switch (n) {
  case 0: s.face_number = value; break;
  // For these four positions -1 asks for the default place, and the result is what gets stored, so
  // -1 is not read back. With 32-pixel tiles the message goes to 16, 304 and the choices to 320
  // across; their height is 170 divided by the scale, so 85 at scale 2.
  case 1: s.message_position[0] = value == -1 ? chip / 2 : value; break;
  case 2: s.message_position[1] = value == -1 ? int32_t(chip * 9.5) : value; break;
  case 3: s.choice_position[0] = value == -1 ? chip * 10 : value; break;
  case 4: s.choice_position[1] = value == -1 ? 170 / Pixel_Scale() : value; break;
  // The cast keeps 16 bits, so a larger value wraps: 40000 is stored as -25536. The same holds for
  // the other int16_t casts below.
  case 5: s.message_sizes[0] = int16_t(value); break;
  case 6: s.message_sizes[1] = int16_t(value); break;
  case 7: s.choice_open_value = value; break;
  case 8: s.text_size = value; break;
  case 9: s.message_layout_value = value; break;
  case 10: s.window_value = value; break;
  case 11: s.text_limit_value = value; break;
  case 14: s.choice_place_flag = uint8_t(value); break;
  case 15: s.input_repeat_values[0] = std::max(value, 1); break;
  case 16: s.input_repeat_values[1] = std::max(value, 1); break;
  case 17:
  case 18:
  case 19: s.choice_settings[n - 17] = value; break;
  case 21: s.text_value = value; break;
  case 22: s.choice_draw_value = Clamp(value, 0, 3); break;
  case 23: s.text_box_value = std::max(value, 0); break;
  case 25: s.last_save_slot = value; break;
  case 26:
  case 27:
    // With a data version word under 230 the write is ignored and the spacing keeps its former
    // value.
    if (The_Game_Settings.Word(Word_Data_Version) >= 230) s.choice_spacing[n - 26] = value;
    break;
  case 28: s.text_option = value; break;
  case 29: s.play_seconds = value; break;
  case 30: s.play_milliseconds = value; break;
  case 33:
    s.frame_skip = value;
    // The record takes the value for any linked store; the call that acts on the running game is
    // made for the live one alone. Several cases below follow this pattern.
    if (live) Set_Frame_Skip(value);
    break;
  case 36: s.player_shadow = int16_t(value); break;
  case 37: s.follower_spacing = int16_t(value); break;
  case 40: s.input_text_position[0] = int16_t(value); break;
  case 41: s.input_text_position[1] = int16_t(value); break;
  case 42: s.input_font_type = Clamp(value, 0, 3); break;
  case 48:
    // The only write with an effect here is -1, which stops the download; the status cannot be set
    // to another value.
    if (value == -1) Stop_Download();
    break;
  case 49: s.sprite_option = value; break;
  case 50: s.route_option = value; break;
  case 52:
  case 53:
  case 54: Set_Key_Config(value, n - 52, true, &s); break;
  case 55:
  case 56:
  case 57: Set_Key_Config(value, n - 55, false, &s); break;
  case 59: s.key_input_values[0] = value; break;
  case 60: s.key_input_values[1] = value; break;
  case 61:
    s.fog_number = value;
    if (rs.fog_link) rs.fog_link->Load();
    break;
  case 62: s.fog_values[0] = value; break;
  case 63: s.fog_values[1] = value; break;
  case 64: s.fog_draw_values[0] = value; break;
  case 65: s.fog_draw_values[1] = value; break;
  case 66:
    s.panorama_number = value;
    if (rs.panorama_link) rs.panorama_link->Load();
    break;
  case 67: s.panorama_values[0] = value; break;
  case 68: s.panorama_values[1] = value; break;
  case 69:
    rs.mouse_confine_switch = value;
    rs.Confine_Mouse(-1);
    break;
  case 70:
    rs.mouse_confine_enable = value;
    rs.Confine_Mouse(-1);
    break;
  case 71:
  case 72: {
    // One coordinate changes, but the pointer is moved with both, the other one being the position
    // last recorded. Game pixels are turned into window pixels: 100 at scale 2 is 200. The product
    // is taken in 64 bits so that a huge value does not overflow in the multiplication.
    int32_t& at = n == 71 ? The_Input_State.mouse_x : The_Input_State.mouse_y;
    at = value;
    if (services.warp_mouse)
      services.warp_mouse(int(int64_t(The_Input_State.mouse_x) * Pixel_Scale()),
                          int(int64_t(The_Input_State.mouse_y) * Pixel_Scale()));
    break;
  }
  case 73: s.window_update_value = value; break;
  case 74:
    // Bit has to come before the cast: uint8_t(256) alone would be 0 and would hide the pointer.
    s.cursor_visible = uint8_t(Bit(value));
    if (live && services.show_pointer) services.show_pointer(s.cursor_visible != 0);
    break;
  case 75: The_System_Value_State.clock_utc = value; break;
  case 83: The_System_Value_State.clock_offset_seconds = value; break;
  case 87:
  case 88:
  case 89:
  case 90:
  case 91: {
    size_t k = size_t(n - 87);
    // Grows the list just far enough and marks the skipped entries with -1: writing 89 to an empty
    // list leaves -1, -1 and the value.
    if (s.follower_shadows.size() <= k) s.follower_shadows.resize(k + 1, -1);
    s.follower_shadows[k] = value;
    break;
  }
  // The values stand in the record the sound manager plays from; for the
  // live record the manager applies them to the sound now playing.
  case 95:
  case 97:
    (n == 95 ? s.bgm_values : s.bgs_values)[0] = value;
    // The first argument goes with the record chosen above: 0 with bgm_values, 1 with bgs_values.
    // The speed call below uses the same pair.
    if (live) The_Sound_Manager.Set_Playing_Volume(n == 95 ? 0 : 1, value);
    break;
  case 96:
  case 98:
    (n == 96 ? s.bgm_values : s.bgs_values)[1] = value;
    if (live) The_Sound_Manager.Set_Playing_Speed(n == 96 ? 0 : 1, value);
    break;
  case 100:
  case 101:
  case 102:
    s.volume_percent[n - 100] = value;
    // 100 and 101 are applied at once, while 102 is only stored here.
    if (n != 102 && live) The_Sound_Manager.Apply_Master_Volume(n - 100);
    break;
  case 104: Set_Map_Scroll(true, value); break;
  case 105: Set_Map_Scroll(false, value); break;
  case 110: Game_Random(2, value); break;
  case 120: Title_Return_Reason = Clamp(value, 0, 2); break;
  case 121: s.screen_y_option = value; break;
  case 122: s.layer_option = Clamp(value, 0, 1); break;
  case 123: s.picture_option = Clamp(value, 0, 1); break;
  case 125: {
    int32_t weight = Clamp(value, 1, 10);
    // The comparison uses the value after clamping, so writing 99 when the weight is already 10
    // does not empty the caches again.
    if (weight != s.string_option) {
      s.string_option = weight;
      if (live) Clear_Glyph_Caches(); // the font tables are made again at the new weight
    }
    break;
  }
  case 127: s.map_save_option = Clamp(value, 0, 1); break;
  case 129: s.speed_percent[0] = Clamp(value, 0, 10000); break;
  case 130: s.speed_percent[1] = Clamp(value, 0, 10000); break;
  case 131: s.scroll_offset[0] = Clamp(value, -99999, 99999); break;
  case 132: s.scroll_offset[1] = Clamp(value, -99999, 99999); break;
  case 134: s.input_flags[0] = uint8_t(Bit(value)); break;
  case 135: s.input_flags[1] = uint8_t(Bit(value)); break;
  case 137: {
    // Never 0 or negative: every size on screen is divided by it.
    double scale = std::max(value, Window_Scale_Min_Percent) / 100.0;
    int dw = 0, dh = 0;
    if (services.desktop_size) services.desktop_size(&dw, &dh);
    int gw = The_Screen_Metrics.width / Pixel_Scale(), gh = The_Screen_Metrics.height / Pixel_Scale();
    // The window may not outgrow the desktop: with a 1920 by 1080 desktop and a 640 by 480 game
    // the limits are 3.0 and 2.25, so a request for 300 percent gives 2.25. When the desktop size
    // is unknown it stays 0 and sets no limit, which also avoids a division by zero.
    if (dw > 0 && dh > 0 && gw > 0 && gh > 0) scale = std::min({scale, double(dw) / gw, double(dh) / gh});
    // The minimum is applied a second time because a small desktop may have pushed the scale below
    // it; in that case the minimum wins over fitting the desktop.
    scale = std::max(scale, Window_Scale_Min_Percent / 100.0);
    if (services.window_set_scale) services.window_set_scale(scale);
    break;
  }
  case 138:
    if (services.set_screen_mode) services.set_screen_mode(Clamp(value, 0, 2));
    break;
  case 139: The_System_Value_State.map_beyond_edges = Clamp(value, 0, 1); break;
  case 141: {
    // The choice is the record's; only the live one switches the language.
    const int language = Message_Language;
    Message_Language_Set_System_Value(value, s.language);
    // The call above can change the global language along with the record, so for a save slot the
    // value saved before it is put back.
    if (!live) Message_Language = language;
    break;
  }
  default: break; // read only, reserved and out of range
  }
}

// Unknown numbers and stores without a link both give an empty text, so a script cannot tell them
// from a string that is empty.
std::string Get_System_String(int n, const Variable_Store& store) {
  Screen_State* link = Linked(store);
  if (!link) return std::string();
  Screen_State& s = *link;
  Runtime_State& rs = The_Runtime_State;
  switch (n) {
  case 1:
  case 2:
  case 3: return Get_Key_Config_Name(n - 1, true, &s);
  case 4:
  case 5:
  case 6: return Get_Key_Config_Name(n - 4, false, &s);
  case 10: return The_Game_Player.graphic_file;
  case 11:
  case 12:
  case 13:
  case 14:
  case 15: {
    const Game_Character* c = The_Game_Player.Follower(n - 11);
    // An absent follower reads as an empty name, the same as one without a graphic.
    return c ? c->graphic_file : std::string();
  }
  case 20: return The_Config_Settings.Proxy;
  case 21: return The_Config_Settings.ProxyPort;
  case 25: return Window_Links.message ? Window_Links.message->text_box.source : std::string();
  case 26: return s.system_texts[0];
  case 27: return s.system_texts[1];
  case 30: return s.map_image_names[0];
  case 31: return s.map_image_names[1];
  case 33: return s.bgm_name;
  case 34: return s.bgs_name;
  case 40:
  case 41:
  case 42:
  case 43:
  case 44:
  case 45:
  case 46:
  case 47:
  case 48:
  case 49: return rs.choice_text_slots[n - 40];
  case 51: return rs.text_a;
  case 52: return The_Game_Paths.data_folder;
  case 54: return rs.Last_Error_Text;
  case 55: return Get_Error_Location_Text();
  // For the live store this read can open a question to the player, so going through all the
  // strings is not free of side effects.
  case 57: return Read_Clipboard(Is_Live(store));
  case 60: return s.window_title;
  case 62:
  case 63:
  case 64:
  case 65:
  case 67: {
    // 62 to 65 are slots 0 to 3 and 67 is slot 4; 66 is no font number. A slot that is missing and
    // one that is empty give the same marker.
    size_t slot = size_t(n == 67 ? 4 : n - 62);
    if (slot >= s.font_names.size() || s.font_names[slot].empty()) return "<<NotFound>>";
    return s.font_names[slot];
  }
  default: return std::string();
  }
}

// Adds up the memory held by texts that scripts can set, for one store. The record's texts count
// for any linked store, the shared ones for the live store alone, so they are not charged to a
// save slot. A stored text whose field is not named here is missing from the total.
size_t System_String_Bytes(const Variable_Store& store) {
  size_t n = 0;
  if (const Screen_State* s = Linked(store)) {
    for (const std::string& text : s->system_texts) n += Held_String_Bytes(text);
    for (const std::string& text : s->map_image_names) n += Held_String_Bytes(text);
    for (const std::string& text : s->font_names) n += Held_String_Bytes(text);
    n += Held_String_Bytes(s->window_title);
    // The picture tiles' files and the remembered party graphics, which
    // scripts name too.
    for (const std::string& text : s->tile_files) n += Held_String_Bytes(text);
    for (const std::string& text : s->saved_party_graphics) n += Held_String_Bytes(text);
  }
  // The list holds pointers because a braced list of strings would copy each text just to measure
  // it.
  if (Is_Live(store))
    for (const std::string* text : {&The_Config_Settings.Proxy, &The_Config_Settings.ProxyPort,
                                    &The_Runtime_State.text_a, &The_System_Value_State.game_clipboard_text})
      n += Held_String_Bytes(*text);
  return n;
}

// Counterpart of Get_System_String. Numbers without a case here, such as the key names or the
// choice texts, can be read but not written.
void Set_System_String(int n, const std::string& text, const Variable_Store& store) {
  Screen_State* link = Linked(store);
  if (!link) return;
  Screen_State& s = *link;
  Runtime_State& rs = The_Runtime_State;
  const bool live = Is_Live(store);
  // A save slot's store keeps the fields of its screen state and nothing else.
  if (!live) switch (n) {
    // These numbers lead to characters, config settings, runtime state or the clipboard, none of
    // which belong to a save slot's record. A new string of that kind has to be added here.
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 20:
    case 21:
    case 51:
    case 57: return;
    default: break;
    }
  switch (n) {
  case 10:
  case 11:
  case 12:
  case 13:
  case 14:
  // 10 becomes 0, the player; 11 becomes 1, which the helper lowers again to follower 0, the one
  // the getter reads for 11.
  case 15: Set_Follower_Graphic(n - 10, text); break;
  case 20: The_Config_Settings.Proxy = text; break;
  case 21: The_Config_Settings.ProxyPort = text; break;
  case 26: s.system_texts[0] = text; break;
  case 27: s.system_texts[1] = text; break;
  case 30:
    s.map_image_names[0] = text;
    // The byte lies in the shared runtime state, so a write to a save slot must leave it alone;
    // the same goes for the one below.
    if (live) rs.panorama_byte = 1;
    break;
  case 31:
    s.map_image_names[1] = text;
    if (live) rs.fog_byte = 1;
    break;
  case 51: rs.text_a = text; break;
  case 57: {
    System_Value_State& st = The_System_Value_State;
    st.game_clipboard_text = text;
    // Turns off the start-up marker in Read_Clipboard: a game that writes the very text found at
    // start-up gets that text back. The game's own copy is kept even when clipboard use is off,
    // since reads are then answered from it.
    st.game_clipboard_set = true;
    auto& set = The_System_Value_Services().clipboard_set;
    if (The_Config_Settings.ClipBoard_Use != 0 && set) set(text);
    break;
  }
  case 60: {
    // The order counts when the inserted texts hold markers themselves: a <TITLE> inside the
    // title-plus text is still filled in by the next step, but a <TITLE_PLUS> inside the title
    // stays as it is.
    std::string title = Replace_All(text, "<TITLE_PLUS>", The_Game_Settings.Text(Text_Title_Plus));
    title = Replace_All(title, "<TITLE>", The_Game_Settings.Text(Text_Title));
    title = Replace_All(title, "<SOFT>",
                        The_Config_Settings.SoftModeFlag != 0 ? Message_Text(u"【ソフトウェアモード】") : "");
    // The finished title is stored, so reading 60 gives the filled-in text and not the markers.
    s.window_title = title;
    auto& set = The_System_Value_Services().window_set_title;
    if (live && set) set(title);
    break;
  }
  case 62:
  case 63:
  case 64:
  case 65:
  case 67: {
    size_t slot = size_t(n == 67 ? 4 : n - 62);
    if (live) {
      // The live store's change goes through the font tables, while a save slot only has the name
      // in its record replaced.
      The_Font_Tables.Set_Font_Slot(int(slot), text);
    } else {
      // Made five long at once, which covers the highest slot, 4, reached by number 67.
      if (s.font_names.size() <= slot) s.font_names.resize(5);
      s.font_names[slot] = text;
    }
    break;
  }
  default: break;
  }
}
