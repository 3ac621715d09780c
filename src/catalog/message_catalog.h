// The message catalogue: every text the player shows is written as its
// Japanese text and looked up here for the current message language.
#pragma once

#include <string>

// 0 Japanese, 1 English; any other value selects a language without texts.
extern int Message_Language;

// UTF-8 text of the current language for a Japanese key (u"エラー"), from a
// ring of 30 results; "<ERROR STRING>" when the key is not in the table.
const char* Message_Text(std::u16string key);

// The same lookup in wide (UTF-16) form, valid until the next call after a
// language change.
const char16_t* Message_Text_Wide(std::u16string key);
