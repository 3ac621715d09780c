// The expansion of a typed text for the running event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct Event_Interpreter;

// The typed text with every text control code expanded in the context of the
// interpreter's event: its map event, its common event and the map on which
// the script started. With values_only, only the value codes are replaced.
std::string Expand_Script_Text(const Event_Interpreter& interpreter, std::string text,
                               bool values_only = false);

// A file name as a command gives it, into `name`: only its value codes are
// filled in, and the escapes a value brings in are turned back into typed
// text, so a typed backslash between folder and file stays a backslash. The
// self variables read are those of `map`'s events (by default the map the
// script started on). False when a value would have made the name longer
// than a string may be (reported as every too-long string is): the name is
// not the one the script meant, `name` is left empty (which would name the
// game folder itself), and the command does nothing with it.
[[nodiscard]] bool Expand_Script_File_Name(const Event_Interpreter& interpreter, const std::string& text,
                                           std::string& name, std::optional<int32_t> map = std::nullopt);
