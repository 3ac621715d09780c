// Filling catalogue texts: every conversion the rows use takes its value in
// turn, and nothing of a text ever works as a format string.
#include <gtest/gtest.h>

#include <cinttypes>
#include <string>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/text_convert.h"

namespace {

// True when some conversion is left in the text.
bool Has_Conversion(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    size_t n = Message_Conversion_Length(text, i);
    if (n > 2 || (n == 2 && text[i + 1] != '%')) return true;
  }
  return false;
}

} // namespace

TEST(Message_Fill, Each_Conversion_Takes_Its_Value) {
  struct Case {
    const char* text;
    Message_Value value;
    const char* filled;
  } cases[] = {
      {"[%d]", 42, "[42]"},
      {"[%d]", -7, "[-7]"},
      {"[%i]", 3, "[3]"},
      {"[%5d]", 42, "[   42]"},
      {"[%-5d]", 42, "[42   ]"},
      {"[%02d]", 7, "[07]"},
      {"[%02d]", -7, "[-7]"},
      {"[%.2i]", 3, "[03]"},
      {"[% d]", 5, "[ 5]"},
      {"[%ld]", 1234567890123LL, "[1234567890123]"},
      {"[%lld]", -1234567890123LL, "[-1234567890123]"},
      {"[%I64d]", 9007199254740993LL, "[9007199254740993]"},
      {"[%" PRId64 "]", int64_t(1) << 40, "[1099511627776]"},
      {"[%u]", 17, "[17]"},
      {"[%x]", 255, "[ff]"},
      {"[%X]", 255, "[FF]"},
      {"[%04x]", 10, "[000a]"},
      {"[%c]", 'A', "[A]"},
      {"[%.2f]", 1.5, "[1.50]"},
      {"[%s]", "text", "[text]"},
      {"[%5s]", "ab", "[   ab]"},
      {"[%-4s]", "ab", "[ab  ]"},
      {"[%.2s]", "abcd", "[ab]"},
      {"[%-5.2s]", "abcd", "[ab   ]"},
      {"[%.1s]", 12, "[1]"},
      {"[%s]", 12, "[12]"},               // a number at a text conversion
      {"[%d]", "twelve", "[twelve]"},     // a text at a number conversion stands as it is
      {"[%s]", "%d %s %n", "[%d %s %n]"}, // a value is never a format
      {"100%%", 0, "100%"},
      {"100%", 0, "100%"}, // a lone "%" stays
      {"[%]", 0, "[%]"},
      {"[%y]", 0, "[%y]"}, // no conversion of that letter
  };
  for (const Case& c : cases) EXPECT_EQ(Fill_Message(c.text, {c.value}), c.filled) << c.text;
}

TEST(Message_Fill, Missing_Values_Leave_Nothing_And_Extra_Values_Are_Ignored) {
  EXPECT_EQ(Fill_Message("a=%d b=%s c=%5d", {1}), "a=1 b= c=");
  EXPECT_EQ(Fill_Message("a=%d", {1, 2, "three"}), "a=1");
  EXPECT_EQ(Fill_Message("none", {}), "none");
}

// The test-play title: its 64-bit conversions once shifted every later value.
TEST(Message_Fill, Test_Play_Title_Puts_Every_Value_In_Its_Place) {
  for (int language : {0, 1}) {
    Message_Language = language;
    std::string title = Fill_Message(
        Message_Text(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"),
        {60, int64_t(16), int64_t(6), "Lv", 59, 120, 80, 33, 4, 5, "step"});
    EXPECT_FALSE(Has_Conversion(title)) << title;
    EXPECT_NE(title.find("60=16.6ms<Lv>/"), std::string::npos) << title;
    EXPECT_NE(title.find("59]"), std::string::npos) << title;
    EXPECT_NE(title.find("X120 Y80/"), std::string::npos) << title;
    EXPECT_NE(title.find("(4.5k)"), std::string::npos) << title;
    EXPECT_EQ(title.substr(title.size() - 5), "=step") << title;
  }
  Message_Language = 1;
}

TEST(Message_Fill, Every_Catalogue_Row_Fills_Completely) {
  int count = 0;
  const Message_Row* rows = Message_Table(&count);
  for (int i = 0; i < count; ++i) {
    for (const char16_t* text : {rows[i].key, rows[i].english, rows[i].japanese}) {
      if (!text) continue;
      const std::string utf8 = U16_To_Utf8(text);
      // Texts for "%s" and "%d" alike; twelve is more than any row asks for.
      const std::string filled = Fill_Message(
          utf8, {"v1", 2, "v3", 4, 5, "v6", 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
      // A "%%" of the row leaves one "%"; take those out of the source first.
      std::string plain = utf8;
      for (size_t at; (at = plain.find("%%")) != std::string::npos;) plain.replace(at, 2, "#");
      const std::string plain_filled = Fill_Message(
          plain, {"v1", 2, "v3", 4, 5, "v6", 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
      EXPECT_FALSE(Has_Conversion(plain_filled)) << "row " << rows[i].row << ": " << filled;
    }
  }
}
