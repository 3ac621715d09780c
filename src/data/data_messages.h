// Filling the placeholders of catalogue texts: each "%s" or "%d" in turn
// takes the next value, so no text from a catalogue or a file ever works as a
// format string.
#pragma once

#include <initializer_list>
#include <string>

std::string Fill_Message(std::string text, std::initializer_list<std::string> values);
// Decimal text of a number.
std::string Number_Text(long long value);
