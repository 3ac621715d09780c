#include "text/text_codes.h"

std::string Escaped_To_Plain_Text(const std::string& text) { return text; }

std::string Expand_Text_Codes(const std::string& text, const int*) { return text; }

std::string Upgrade_Escape_Form(std::string text) { return text; }
