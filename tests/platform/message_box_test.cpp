/*
 * Tests the message box that the library draws in its own window when the desktop shows none.
 * Message_Box does not return until it is answered, so the tests put the answering events in the
 * SDL queue first, or let a second thread add them while the box waits. They then check the
 * answer, that the picture under the box is restored, and that later input is left for the game.
 * Layout and drawing are also called directly, to find a button's place, to compare pictures with
 * stored ones and to hold the line wrapping against a slower wrapping written out here.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "draw_golden.h"
#include "platform/back_buffer.h"
#include "platform/drawn_message_box.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_input.h"
#include "platform/window.h"

namespace {

// A headless 320 x 240 window whose frame is a colour gradient, with boxes
// drawn in it as when the desktop cannot show them.
class Drawn_Box_Test : public ::testing::Test {
protected:
  void SetUp() override {
    Library_End();
    Screen_Set_Mode(320, 240, 32, 60);
    Window_Set_Size_Scale(1.0);
    Screen_Keep_Presented_Frame(true);
    ASSERT_EQ(Library_Init(), 0);
    Fresh_Drawing(320, 240);
    // Thirty bands, each 8 high and of its own colour, from red 40 and blue 160 at the top to red
    // 156 and blue 44 at the bottom. A box left on the frame, or a frame put back some rows off,
    // changes the pixels.
    for (int y = 0; y < 240; y += 8)
      Draw_Box(0, y, 320, y + 8, Color_From_Rgb(40 + y / 2, 90, 160 - y / 2), 1);
    // Events left from opening the window are dropped, so the first box sees just what the test
    // pushes.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Message_Box_Test_Force_Drawn(true);
  }
  void TearDown() override {
    Message_Box_Test_Force_Drawn(false);
    Library_End();
  }
};

// Copies the rows one at a time, because the pitch may be larger than the width and what lies
// between is not picture.
std::vector<uint32_t> Frame_Pixels() {
  Pixel_View v = Back_Buffer_View();
  std::vector<uint32_t> pixels;
  for (int y = 0; y < v.height; ++y)
    pixels.insert(pixels.end(), v.pixels + y * v.pitch, v.pixels + y * v.pitch + v.width);
  return pixels;
}

// Sets the key symbol and no scancode, as the box tells its keys by symbol. No release follows:
// the press alone answers.
void Push_Key(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

} // namespace

TEST_F(Drawn_Box_Test, KeysAndClicksAnswerAndTheFrameComesBack) {
  struct Case {
    const char* name;
    int buttons;
    std::vector<SDL_Keycode> keys;
    int answer;
  };
  // The first button starts out chosen. Escape means Cancel or No where there is one, and OK where
  // that is the sole button. Tab goes round, so two presses on two buttons come back to OK.
  const Case cases[] = {
      {"enter on OK", Message_Box_Ok, {SDLK_RETURN}, Message_Box_Answer_Ok},
      {"escape on OK only", Message_Box_Ok, {SDLK_ESCAPE}, Message_Box_Answer_Ok},
      {"enter on OK of two", Message_Box_Ok_Cancel, {SDLK_KP_ENTER}, Message_Box_Answer_Ok},
      {"escape cancels", Message_Box_Ok_Cancel, {SDLK_ESCAPE}, Message_Box_Answer_Cancel},
      {"right then space", Message_Box_Ok_Cancel, {SDLK_RIGHT, SDLK_SPACE}, Message_Box_Answer_Cancel},
      {"tab twice then enter",
       Message_Box_Ok_Cancel,
       {SDLK_TAB, SDLK_TAB, SDLK_RETURN},
       Message_Box_Answer_Ok},
      {"other keys are ignored", Message_Box_Ok_Cancel, {SDLK_a, SDLK_ESCAPE}, Message_Box_Answer_Cancel},
      {"enter on yes", Message_Box_Yes_No, {SDLK_RETURN}, Message_Box_Answer_Yes},
      {"escape says no", Message_Box_Yes_No, {SDLK_ESCAPE}, Message_Box_Answer_No},
      {"right then enter on no", Message_Box_Yes_No, {SDLK_RIGHT, SDLK_RETURN}, Message_Box_Answer_No},
  };
  // Taken before any box, so each case also proves that the earlier boxes left nothing behind.
  std::vector<uint32_t> before = Frame_Pixels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (SDL_Keycode key : c.keys) Push_Key(key);
    EXPECT_EQ(Message_Box("Something went wrong.", "Error", c.buttons), c.answer);
    EXPECT_EQ(Frame_Pixels(), before);
  }

  // A request to close the window answers the box as Escape does.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(Message_Box("Closing the window cancels.", "Error", Message_Box_Ok_Cancel),
            Message_Box_Answer_Cancel);
  SDL_PushEvent(&quit);
  EXPECT_EQ(Message_Box("Closing the window says no.", "Question", Message_Box_Yes_No),
            Message_Box_Answer_No);
}

TEST_F(Drawn_Box_Test, AClickOnAButtonChoosesIt) {
  int font = Font_Create("", 16, 4, 0);
  // A box is laid out and drawn here by hand just to learn where its Cancel button lies; the one
  // that is clicked opens further down.
  Drawn_Message_Box box = Drawn_Message_Box_Layout("Save the game?", "Question", Message_Box_Ok_Cancel, font);
  int frame = Graph_Make(320, 240, 1);
  Draw_Screen_Copy_To_Graph(0, 0, 320, 240, frame);
  Drawn_Message_Box_Draw(box, frame, font);
  // Find the Cancel button by its colour on the button row: the right one of two.
  Pixel_View v = Back_Buffer_View();
  // The search runs from the bottom right corner, row by row upward, so the first hit is the lower
  // right end of the rightmost button.
  int cancel_x = -1, cancel_y = -1;
  for (int y = v.height - 1; y >= 0 && cancel_x < 0; --y)
    for (int x = v.width - 1; x >= 0; --x)
      if ((v.pixels[y * v.pitch + x] & 0xFFFFFF) == 0xDDDDDD) {
        // Four pixels in from that corner, so that the click falls inside the button and not on
        // its rim.
        cancel_x = x - 4, cancel_y = y - 4;
        break;
      }
  ASSERT_GE(cancel_x, 0);
  Graph_Delete(frame);
  Font_Delete(font);
  // Paints the gradient over the trial box, so the real one opens on a frame without it.
  Draw_Set_Screen(Back_Buffer_Screen);
  for (int y = 0; y < 240; y += 8) Draw_Box(0, y, 320, y + 8, Color_From_Rgb(40 + y / 2, 90, 160 - y / 2), 1);

  int window_x = 0, window_y = 0;
  // Mouse events carry window positions, so the point is scaled to the presented picture and moved
  // by its offset.
  Present_Rect r = Screen_Get_Present_Rect();
  window_x = r.x + cancel_x * r.width / 320;
  window_y = r.y + cancel_y * r.height / 240;
  // Pressed and released on the button.
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event click{};
    click.type = type;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = window_x;
    click.button.y = window_y;
    SDL_PushEvent(&click);
  }
  // The text, title and buttons have to be those of the trial box, or the button would not be
  // where it was found.
  EXPECT_EQ(Message_Box("Save the game?", "Question", Message_Box_Ok_Cancel), Message_Box_Answer_Cancel);
}

// What the person does right after the answer, so soon that it waits in the
// same pump as the answer, is the game's: the box takes nothing after its
// answer. The answer's own key, held on after it, stays the box's.
TEST_F(Drawn_Box_Test, WhatThePersonDoesAfterTheAnswerIsTheGames) {
  // An active input line gives typed text a place to arrive, so the test can tell whether it
  // reached the game.
  const int line = Key_Input_Create(8, 0);
  ASSERT_EQ(Key_Input_Activate(line), 0);
  auto keys_read = [](int index) {
    uint8_t keys[256] = {};
    Key_Get_State_All(keys);
    return keys[index] != 0;
  };
  // Fills in both the symbol, by which the box knows the key, and the scancode, by which the key
  // table does.
  auto key = [](SDL_Keycode sym, SDL_Scancode code, Uint8 repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat;
    return e;
  };
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "a");

  struct Case {
    const char* name;
    SDL_Event after; // right after the answer
    std::function<bool()> seen;
  };
  // The first four must reach the game. The last is the opposite: a repeat of the Return that
  // answered must neither show in the key table nor finish the input line.
  const Case cases[] = {
      {"a key pressed", key(SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0), [&] { return keys_read(Key_Right); }},
      {"a mouse button pressed", button, [] { return (Mouse_Get_Buttons() & 2) != 0; }},
      {"the wheel turned", wheel, [] { return Mouse_Get_Wheel(0) == 2; }},
      {"text typed", text, [&] { return Key_Input_Get_String(line) == "a"; }},
      {"the answer's key repeating", key(SDLK_RETURN, SDL_SCANCODE_RETURN, 1),
       [&] { return !keys_read(Key_Return) && Key_Input_Get_State(line) == 0; }},
  };
  // The answer and what comes after it arrive together: waiting before the
  // box opens, or while it waits.
  for (const bool while_waiting : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (while_waiting ? ", while the box waits" : ", before the box"));
      // Clears what the case before left held, tapped or typed, so that its input cannot pass for
      // this one's.
      Input_Release_All();
      Input_Taps_Read();
      Key_Input_Set_String(line, "");
      SDL_Event events[2] = {key(SDLK_RETURN, SDL_SCANCODE_RETURN, 0), c.after};
      // Both events go in by one call, which holds the queue's lock throughout, so the box cannot
      // pump between the answer and what follows it.
      auto arrive = [&] { SDL_PeepEvents(events, 2, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT); };
      std::thread person;
      if (while_waiting)
        person = std::thread([&] {
          // Gives the box time to open and start waiting before the events arrive.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          arrive();
        });
      else
        arrive();
      EXPECT_EQ(Message_Box("Something went wrong.", "Error", Message_Box_Ok_Cancel), Message_Box_Answer_Ok);
      if (person.joinable()) person.join();
      // Whatever the box left in the queue reaches the input state in this pump.
      Message_Process();
      EXPECT_TRUE(c.seen());
    }
  Key_Input_Delete(line);
}

TEST_F(Drawn_Box_Test, LongTextIsWrappedInsideTheScreen) {
  int font = Font_Create("", 16, 4, 0);
  std::string text =
      "The file \"Data/BasicData/Game.dat\" could not be read: it is shorter than its header says.\n"
      "ゲームデータが読み込めません。";
  Drawn_Message_Box box = Drawn_Message_Box_Layout(text, "Error", Message_Box_Ok_Cancel, font);
  // The line break alone gives two lines, and a third shows that the first sentence was wrapped.
  ASSERT_GE(box.lines.size(), 3u);
  std::string joined;
  for (auto& line : box.lines) {
    // The box leaves 320 - 32 - 24 = 264 pixels for a line on this screen.
    EXPECT_LE(Font_Get_String_Width(line, font), 320 - 2 * 16 - 2 * 12) << line;
    joined += line;
  }
  std::string flat = text;
  // The line break belongs to neither of the lines it parts, so it is taken out before comparing.
  // Spaces at a wrap stay at the end of their line.
  flat.erase(flat.find('\n'), 1);
  EXPECT_EQ(joined, flat); // nothing lost, no character split

  int frame = Graph_Make(320, 240, 1);
  Draw_Screen_Copy_To_Graph(0, 0, 320, 240, frame);
  Drawn_Message_Box_Draw(box, frame, font);
  EXPECT_TRUE(Matches_Golden("drawn_message_box"));
  Graph_Delete(frame);
  Font_Delete(font);
}

TEST_F(Drawn_Box_Test, AYesNoBoxNamesItsButtonsYesAndNo) {
  int font = Font_Create("", 16, 4, 0);
  Drawn_Message_Box box = Drawn_Message_Box_Layout("Send the clipboard?", "確認", Message_Box_Yes_No, font);
  int frame = Graph_Make(320, 240, 1);
  Draw_Screen_Copy_To_Graph(0, 0, 320, 240, frame);
  Drawn_Message_Box_Draw(box, frame, font);
  EXPECT_TRUE(Matches_Golden("drawn_message_box_yes_no"));
  Graph_Delete(frame);
  Font_Delete(font);
}

namespace {

// The wrapping measured piece by piece as the box's rule says, every prefix
// of a piece on its own: a piece is the longest run of whole characters that
// fits (at least one character); it ends after its last space where it has
// one past its start; the rest is wrapped again.
std::vector<std::string> Measured_Wrap(const std::string& text, int width, int font) {
  // Steps to the start of the next UTF-8 character by passing over continuation bytes, those of
  // the form 10xxxxxx. It moves at least one byte, so bad input cannot hold it in place.
  auto next = [](const std::string& s, size_t at) {
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
  };
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string rest = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A carriage return before the line break is dropped, so both kinds of line ending give the
    // same lines.
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    while (Font_Get_String_Width(rest, font) > width) {
      size_t cut = 0;
      // Each prefix is measured whole and not as a sum of character widths, since the width of a
      // string need not be that sum.
      while (cut < rest.size() && Font_Get_String_Width(rest.substr(0, next(rest, cut)), font) <= width)
        cut = next(rest, cut);
      // When even the first character is too wide it is taken anyway; without this the rest would
      // never get shorter and the loop would not end.
      if (cut == 0) cut = next(rest, 0);
      // If "ab c" is what fits of "ab cd", cut is 4, the space is found at 2 and cut becomes 3:
      // the piece is "ab " and "cd" goes on. A space at position 0 is passed over, as it would
      // make a piece of nothing but that space.
      size_t space = rest.rfind(' ', cut - 1);
      if (space != std::string::npos && space > 0) cut = space + 1;
      out.push_back(rest.substr(0, cut));
      rest.erase(0, cut);
    }
    // Added even when empty, so a blank line in the text stays a line and an empty text gives one
    // empty line.
    out.push_back(rest);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

} // namespace

// Texts at the edges of the wrapping: each is laid out in the lines the
// measured rule gives, and the box draws the same pixels as a box of those
// lines.
TEST_F(Drawn_Box_Test, TheWrappingFollowsTheMeasuredRuleAtItsEdges) {
  const int width = 320 - 2 * 16 - 2 * 12; // inside the box on this screen
  int font = Font_Create("", 16, 4, 0);
  int huge = Font_Create("", 320, 4, 0); // a character wider than the box
  ASSERT_NE(font, -1);
  ASSERT_NE(huge, -1);
  // Characters up to the width exactly, and the sentence that fills it.
  std::string full;
  while (Font_Get_String_Width(full + "n", font) <= width) full += "n";
  // Built of whole words, so the wrap meets a space right at the limit, unlike the unbroken run of
  // n above.
  std::string sentence;
  for (int i = 0; Font_Get_String_Width(sentence + "ab ", font) <= width; ++i) sentence += "ab ";
  const std::string japanese = "ゲームデータが読み込めません。冒険の旅に出かけよう！";
  // "ゲームデータ" in Shift-JIS: lead bytes that read as UTF-8 continuation bytes.
  std::string shift_jis;
  for (int i = 0; i < 4; ++i) shift_jis += "\x83\x51\x81\x5B\x83\x80\x83\x66\x81\x5B\x83\x5E";
  struct Wrap_Case {
    const char* name;
    std::string text;
    int font;
  };
  // Each row puts one thing at the limit: the exact width, a space, a long word, a wide character
  // or bytes that are not valid UTF-8. The last kind matters because cutting looks at the lead
  // bits of each byte and still has to keep them all.
  const Wrap_Case cases[] = {
      {"empty", "", font},
      {"short", "OK", font},
      {"exactly the width", full, font},
      {"one character over the width", full + "n", font},
      {"the width and a word", full + " next", font},
      {"a space at the end of the width", full.substr(1) + " word", font},
      {"spaces filling to the width and on", sentence + "cd ef gh", font},
      {"several spaces at the wrap", full.substr(3) + "     more text", font},
      {"a leading space before a long word", " " + full + full, font},
      {"a word longer than two lines", full + full + full + "n", font},
      {"Japanese", japanese + japanese + japanese, font},
      {"Japanese between words", "Error: " + japanese + " " + japanese + " (" + japanese + ")", font},
      {"bytes that are no characters", "\xE3\x81" + full + "\x81\x82\xFF" + full + "\xF0\x9F", font},
      {"tabs and a carriage return", "a\tb\t" + full + "\r\n\tline two\r", font},
      {"lines of their own", "one\n\n" + full + "n\ntwo", font},
      {"characters wider than the box", "全全 i 全", huge},
      {"Shift-JIS bytes as they come", shift_jis + " " + shift_jis + shift_jis + " " + shift_jis, font},
      {"continuation bytes first and after a space", "\x81\x82" + full + " \x83\x84\x85" + full, font},
  };
  int frame = Graph_Make(320, 240, 1);
  Draw_Screen_Copy_To_Graph(0, 0, 320, 240, frame);
  for (const Wrap_Case& c : cases) {
    Drawn_Message_Box box = Drawn_Message_Box_Layout(c.text, "Error", Message_Box_Ok, c.font);
    const std::vector<std::string> measured = Measured_Wrap(c.text, width, c.font);
    EXPECT_EQ(box.lines, measured) << c.name;
    Drawn_Message_Box_Draw(box, frame, c.font);
    const std::vector<uint32_t> drawn = Frame_Pixels();
    // A copy of the same box with just the lines exchanged, drawn over the same saved frame, so a
    // difference in the pixels can come from the lines alone.
    Drawn_Message_Box by_rule = box;
    by_rule.lines = measured;
    Drawn_Message_Box_Draw(by_rule, frame, c.font);
    EXPECT_TRUE(Frame_Pixels() == drawn) << c.name;
  }
  Graph_Delete(frame);
  Font_Delete(huge);
  Font_Delete(font);
}
