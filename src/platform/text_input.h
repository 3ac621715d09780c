// Text entry lines: one line of text typed by the player, with the input
// method's composition shown where it is being edited. The window's event
// pump feeds typed text (SDL text input), the composition (SDL text
// editing) and the editing keys to the active line; tests feed the same
// three through the scripted calls below, so a line behaves alike headless.
//
// Text is UTF-8. The maximum length counts characters (code points).
// Handles are positive, never 0, never reused; every call on a dead or
// unknown handle fails with -1 (or an empty text) and does nothing.
#pragma once

#include <string>

// A new line, not yet active; -1 when the length is below 1. With
// `cancel_allowed` the Escape key cancels it.
int Key_Input_Create(int max_length, int cancel_allowed);
int Key_Input_Delete(int handle);
int Key_Input_Delete_All();
// Makes the line the one that typing goes to (the previous one stops
// taking input). 0 or -1.
int Key_Input_Activate(int handle);
// Replaces the text (cut to the maximum length); the cursor goes to its end.
int Key_Input_Set_String(int handle, const std::string& text);
// 0 still typing, 1 finished with Return, 2 cancelled with Escape, -1 no line.
int Key_Input_Get_State(int handle);
// The text typed so far, without the composition.
std::string Key_Input_Get_String(int handle);
// The composition the input method is editing ("" when none) and its
// cursor in characters.
std::string Key_Input_Get_Composition(int handle, int* cursor = nullptr);
// The cursor of the line in characters.
int Key_Input_Get_Cursor(int handle);

// Colours (0x00RRGGBB, -1 keeps one) of every line: text, cursor, the
// composition's background, its cursor, its underline, the chosen
// candidate's text and the input-method mode text.
int Key_Input_Set_Colors(int text, int cursor, int composition_back, int composition_cursor,
                         int composition_line, int candidate_text, int mode_text);
// Draws the line with the default font onto the draw target, its top left
// at (x, y): the text, the composition underlined in place at the cursor,
// and the cursor when `with_cursor`. Also tells the input method where the
// line is, so that its candidate window opens beside it. 0 or -1.
int Key_Input_Draw(int x, int y, int handle, int with_cursor);

// 1 turns the input method on (SDL text input), 0 off.
int Ime_Set_Use(int use);
int Ime_Get_Use();

// ---- Scripted input (tests) ---------------------------------------------

// Text as the input method commits it (an SDL text-input event).
void Text_Input_Script_Text(const std::string& text);
// The composition being edited (an SDL text-editing event); an empty text
// ends the composition.
void Text_Input_Script_Composition(const std::string& text, int cursor);
// An editing key going down: a key table index of platform/input.h
// (Key_Back, Key_Delete, Key_Left, Key_Right, Key_Home, Key_End,
// Key_Return, Key_Numpad_Enter, Key_Escape); other keys do nothing.
void Text_Input_Script_Key(int key_index);

// Called by the input layer's event handler with every SDL event.
void Text_Input_Handle_Event(const void* sdl_event);
