// Texts that event commands turn into numbers or expand: the leading decimal
// number of a string and the expansion of a typed text for the running event.
#pragma once

#include <cstdint>
#include <string>

struct Event_Interpreter;

// The leading decimal number of a text by atoi rules: leading blanks, an
// optional sign, then the digits up to the first other byte; 0 when nothing
// converts. A number beyond 32 bits gives the nearest 32-bit bound.
int32_t Leading_Number(const std::string& text);

// The typed text with every text control code expanded in the context of the
// interpreter's event: its map event, its common event and the map on which
// the script started.
std::string Expand_Script_Text(const Event_Interpreter& interpreter, const std::string& text);

// Where the last command ran, as the debug log writes it after a text:
// " -->[MapEv3/ｺﾓﾝ5/12行]" (the parts of no event left out).
std::string Debug_Location_Tail();
