#include "text/message_window.h"

void Message_Window::Close() {
  text.clear();
  state = 0;
  forced_close = false;
}

void Message_Window::Reset() { state = 0; }

void Message_Window::Update() {}

void Message_Window::Draw() {}

void Choice_Window::Close() {
  text.clear();
  state = 0;
  forced_close = false;
}

void Choice_Window::Load_Window_Image() {}

void Choice_Window::Update() {}

void Choice_Window::Draw() {}
