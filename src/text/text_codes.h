// Text control codes and the escape form, as other subsystems call them.
#pragma once

#include <string>

// The text with the internal escape form turned into plain text.
std::string Escaped_To_Plain_Text(const std::string& text);
// The text with its message control codes replaced by their values; context
// is the map event, common event and line of the calling command.
std::string Expand_Text_Codes(const std::string& text, const int context[3]);
// Replaces every old two-byte escape (0x01 and a code byte) by the current
// escape sequence; a text without 0x01 comes back unchanged.
std::string Upgrade_Escape_Form(std::string text);
