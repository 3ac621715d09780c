/*
 * Keeps editable one-line text fields, addressed by integer handles, and draws them together with
 * the input method's unfinished text. Keyboard and text events, or the script calls that stand in
 * for them, act on the one active field, and only while its state is 0. Committed text goes into
 * the field's code points at its cursor; composition text is held apart and is only drawn there
 * until a commit arrives. All fields, the active handle, the colours and the input-method switch
 * live in one shared service with no locking, so calls must not overlap between threads.
 */
#include "platform/text_input.h"

#include <map>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/utf8.h"
#include "platform/window.h"

namespace {

// The text is held as code points, so the cursor, the length limit and each deletion count code
// points, not UTF-8 bytes. The composition does not count towards max_length; the limit applies
// when text is committed.
struct Entry_Line {
  int max_length = 1;
  bool cancel_allowed = false;
  int state = 0;              // 0 typing, 1 finished, 2 cancelled
  std::vector<char32_t> text; // one code point each
  int cursor = 0;             // 0..text.size()
  std::vector<char32_t> composition;
  int composition_cursor = 0;
};

struct Text_Input_Service {
  std::map<int, Entry_Line> lines;
  int next_handle = 1;
  // 0 means no active line; handles start at 1, so looking up 0 finds nothing.
  int active = 0;
  int ime_use = 0;
  // Text, cursor, composition background, its cursor, its underline, chosen
  // candidate, input-method mode.
  unsigned int colours[7] = {0xFFFFFF, 0xFFFFFF, 0x404040, 0xFFFFFF, 0xFFFFFF, 0xFFFF00, 0xFFFFFF};
};

Text_Input_Service service;

// The pointer stays good while other lines are added or removed, since map nodes do not move, but
// not after its own line is erased.
Entry_Line* Find(int handle) {
  auto it = service.lines.find(handle);
  return it == service.lines.end() ? nullptr : &it->second;
}

// Decodes UTF-8; a malformed byte stands for itself as U+FFFD.
std::vector<char32_t> Decode(const std::string& text) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // The length is checked against the end before any following byte is read. A sequence cut off
    // after E3 81 thus gives two U+FFFD, one per byte.
    if (length == 0 || i + size_t(length) > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The lead byte gives its low bits and each following byte six more: E3 81 82 starts at 3,
    // becomes 0xC1, then 0x3042.
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k < length; ++k) {
      unsigned char n = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((n >> 6) != 2) ok = false;
      c = (c << 6) | (n & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so good text behind it survives: E3 41 42 gives U+FFFD,
      // "A", "B".
      ++i;
      continue;
    }
    out.push_back(c);
    i += size_t(length);
  }
  return out;
}

// Encodes the code points from `from` up to, not including, `to`; the default end means the whole
// rest.
std::string Encode(const std::vector<char32_t>& text, size_t from = 0, size_t to = std::string::npos) {
  std::string out;
  if (to > text.size()) to = text.size();
  for (size_t i = from; i < to; ++i) Append_Utf8(out, text[i]);
  return out;
}

// Committed text goes in at the cursor while there is room; control
// characters are not text.
void Insert(Entry_Line& line, const std::string& typed) {
  for (char32_t c : Decode(typed)) {
    if (c < 0x20 || c == 0x7F) continue;
    // What does not fit is dropped: with a limit of 5 and 4 code points present, typing "abc" adds
    // only "a".
    if (int(line.text.size()) >= line.max_length) break;
    line.text.insert(line.text.begin() + line.cursor, c);
    ++line.cursor;
  }
}

void Key(Entry_Line& line, int key) {
  // While the input method composes, the editing keys are its own.
  if (!line.composition.empty()) return;
  switch (key) {
  case Key_Back:
    if (line.cursor > 0) {
      line.text.erase(line.text.begin() + (line.cursor - 1));
      --line.cursor;
    }
    break;
  case Key_Delete:
    if (line.cursor < int(line.text.size())) line.text.erase(line.text.begin() + line.cursor);
    break;
  case Key_Left:
    if (line.cursor > 0) --line.cursor;
    break;
  case Key_Right:
    if (line.cursor < int(line.text.size())) ++line.cursor;
    break;
  case Key_Home: line.cursor = 0; break;
  case Key_End: line.cursor = int(line.text.size()); break;
  case Key_Return:
  // Any state but 0 makes Active_Typing give null, so typing, keys and compositions no longer
  // reach the line, though it stays the active one.
  case Key_Numpad_Enter: line.state = 1; break;
  case Key_Escape:
    if (line.cancel_allowed) line.state = 2;
    break;
  default: break;
  }
}

Entry_Line* Active_Typing() {
  Entry_Line* line = Find(service.active);
  return line && line->state == 0 ? line : nullptr;
}

// An empty text ends the composition, which gives the editing keys back to Key. The cursor is
// clamped to 0..size.
void Set_Composition(const std::string& text, int cursor) {
  Entry_Line* line = Active_Typing();
  if (!line) return;
  line->composition = Decode(text);
  int size = int(line->composition.size());
  line->composition_cursor = cursor < 0 ? 0 : (cursor > size ? size : cursor);
}

} // namespace

int Key_Input_Create(int max_length, int cancel_allowed) {
  if (max_length < 1) return -1;
  int handle = service.next_handle++;
  Entry_Line& line = service.lines[handle];
  line.max_length = max_length;
  line.cancel_allowed = cancel_allowed != 0;
  return handle;
}

int Key_Input_Delete(int handle) {
  if (!Find(handle)) return -1;
  service.lines.erase(handle);
  if (service.active == handle) service.active = 0;
  return 0;
}

// next_handle is not reset, so a handle from before stays unknown instead of naming a newer line.
int Key_Input_Delete_All() {
  service.lines.clear();
  service.active = 0;
  return 0;
}

int Key_Input_Activate(int handle) {
  Entry_Line* line = Find(handle);
  if (!line) return -1;
  if (service.active != handle) {
    // The old line would otherwise keep a half-made composition that no later event reaches, and
    // Key would ignore its editing keys on return. Activating the same line again keeps its
    // composition.
    if (Entry_Line* old = Find(service.active)) old->composition.clear();
    service.active = handle;
  }
  return 0;
}

int Key_Input_Set_String(int handle, const std::string& text) {
  Entry_Line* line = Find(handle);
  if (!line) return -1;
  line->text = Decode(text);
  // Cut by code points: "hello" with a limit of 3 becomes "hel", cursor at 3. State and
  // composition stay as they are.
  if (int(line->text.size()) > line->max_length) line->text.resize(size_t(line->max_length));
  line->cursor = int(line->text.size());
  return 0;
}

int Key_Input_Get_State(int handle) {
  Entry_Line* line = Find(handle);
  return line ? line->state : -1;
}

std::string Key_Input_Get_String(int handle) {
  Entry_Line* line = Find(handle);
  return line ? Encode(line->text) : std::string();
}

std::string Key_Input_Get_Composition(int handle, int* cursor) {
  Entry_Line* line = Find(handle);
  if (cursor) *cursor = line ? line->composition_cursor : 0;
  return line ? Encode(line->composition) : std::string();
}

int Key_Input_Get_Cursor(int handle) {
  Entry_Line* line = Find(handle);
  return line ? line->cursor : -1;
}

int Key_Input_Set_Colors(int text, int cursor, int composition_back, int composition_cursor,
                         int composition_line, int candidate_text, int mode_text) {
  const int given[7] = {text,           cursor,   composition_back, composition_cursor, composition_line,
                        candidate_text, mode_text};
  for (int i = 0; i < 7; ++i)
    if (given[i] >= 0) service.colours[i] = unsigned(given[i]) & 0xFFFFFFu;
  return 0;
}

// Draws left to right: text before the cursor, composition, text after it. With x 10, 30 pixels
// before and a composition 20 wide, the composition covers 40 to 60, the rest starts at 60, and
// the caret lies between 40 and 60 by composition_cursor.
int Key_Input_Draw(int x, int y, int handle, int with_cursor) {
  Entry_Line* line = Find(handle);
  if (!line) return -1;
  const unsigned int* c = service.colours;
  int height = Font_Get_Size(Font_Get_Default_Handle());
  if (height <= 0) height = 16;
  std::string before = Encode(line->text, 0, size_t(line->cursor));
  std::string after = Encode(line->text, size_t(line->cursor));
  std::string composing = Encode(line->composition);
  int pen = x;
  Draw_String(pen, y, before, c[0]);
  pen += std::max(0, Draw_Get_String_Width(before));
  int caret = pen;
  if (!composing.empty()) {
    int width = std::max(0, Draw_Get_String_Width(composing));
    Draw_Box(pen, y, pen + width, y + height, c[2], 1);
    Draw_String(pen, y, composing, c[0]);
    Draw_Line(pen, y + height, pen + width, y + height, c[4]);
    caret =
        pen +
        std::max(0, Draw_Get_String_Width(Encode(line->composition, 0, size_t(line->composition_cursor))));
    pen += width;
  }
  Draw_String(pen, y, after, c[0]);
  if (with_cursor) Draw_Box(caret, y, caret + 2, y + height, composing.empty() ? c[1] : c[3], 1);
  // The candidate window of the input method opens below the line.
  if (service.ime_use && SDL_WasInit(SDL_INIT_VIDEO)) {
    int game_w = 0, game_h = 0, depth = 0;
    Screen_Get_Mode(&game_w, &game_h, &depth);
    Present_Rect r = Screen_Get_Present_Rect();
    if (game_w > 0 && game_h > 0 && r.width > 0 && r.height > 0) {
      // Scales game coordinates to the presented picture: in a 640-wide game shown 1280 wide at
      // r.x 0, a caret at 100 gives 200.
      SDL_Rect area{r.x + caret * r.width / game_w, r.y + y * r.height / game_h, 1,
                    height * r.height / game_h};
      SDL_SetTextInputRect(&area);
    }
  }
  return 0;
}

int Ime_Set_Use(int use) {
  service.ime_use = use != 0;
  // Before SDL's video is up, only the flag is stored.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (service.ime_use)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }
  return 0;
}

int Ime_Get_Use() { return service.ime_use; }

void Text_Input_Script_Text(const std::string& text) {
  if (Entry_Line* line = Active_Typing()) {
    // The commit replaces the composition, so it is cleared first; otherwise the line would show
    // both and Key would stay blocked.
    line->composition.clear();
    Insert(*line, text);
  }
}

void Text_Input_Script_Composition(const std::string& text, int cursor) { Set_Composition(text, cursor); }

void Text_Input_Script_Key(int key_index) {
  if (Entry_Line* line = Active_Typing()) Key(*line, key_index);
}

void Text_Input_Handle_Event(const void* sdl_event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdl_event);
  switch (e.type) {
  case SDL_TEXTINPUT: Text_Input_Script_Text(e.text.text); break;
  case SDL_TEXTEDITING: Set_Composition(e.edit.text, e.edit.start); break;
  case SDL_TEXTEDITING_EXT:
    Set_Composition(e.editExt.text ? e.editExt.text : "", e.editExt.start);
    // SDL hands over this text's memory with the event, so it is freed here once Decode has copied
    // it; the same event must not be handled twice.
    SDL_free(e.editExt.text);
    break;
  // Repeats are not filtered out, so a held Backspace or arrow key keeps acting.
  case SDL_KEYDOWN: Text_Input_Script_Key(Key_Index_From_Scancode(e.key.keysym.scancode)); break;
  default: break;
  }
}
