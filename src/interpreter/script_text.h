// The expansion of a typed text for the running event.
#pragma once

#include <cstdint>
#include <string>

struct Event_Interpreter;

// The typed text with every text control code expanded in the context of the
// interpreter's event: its map event, its common event and the map on which
// the script started. With values_only, only the value codes are replaced.
std::string Expand_Script_Text(const Event_Interpreter& interpreter, const std::string& text,
                               bool values_only = false);
