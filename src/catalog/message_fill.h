// Filling the placeholders of catalogue texts. Each conversion of a text
// ("%d", "%5d", "%.2i", "%ld", "%lld", "%I64d", "%x", "%02d", "%s", "%c",
// "%.2f", ...) takes the next value in turn; "%%" is "%". No text from the
// catalogue or a file ever works as a format string: the values are numbers
// or texts, and a conversion without a value left becomes nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

// One value for a placeholder: a number, or a text (inserted as it stands,
// padded to the conversion's width).
struct Message_Value {
  bool is_text = false;
  long long number = 0;
  double real = 0.0;
  bool is_real = false;
  std::string text;

  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  Message_Value(T value) : number(static_cast<long long>(value)), real(double(value)) {}
  Message_Value(double value) : number(static_cast<long long>(value)), real(value), is_real(true) {}
  Message_Value(const char* value) : is_text(true), text(value ? value : "") {}
  Message_Value(std::string value) : is_text(true), text(std::move(value)) {}
  Message_Value(std::string_view value) : is_text(true), text(value) {}
};

std::string Fill_Message(std::string_view text, std::initializer_list<Message_Value> values);

// The length of the conversion that starts at `text[at]` (a "%"), 0 when none
// starts there. "%%" counts as a conversion of length 2.
size_t Message_Conversion_Length(std::string_view text, size_t at);
