// The escape form: templates, the scanner, the conversions back to typed and
// plain text, the search and the upgrade of old escapes; damaged escapes end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/text_codes.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += char(b);
  return out;
}

struct Scan_Result {
  std::vector<int32_t> kinds, positions;
};

Scan_Result Scan(const std::string& text, bool values_only = false) {
  Scan_Result r;
  Scan_Text_Codes(text, r.kinds, r.positions, values_only);
  return r;
}

TEST(Escape_Form, EveryCodeHasItsLengthAndKeepsItsValue) {
  struct Case {
    int code, length, value;
  };
  const Case cases[] = {
      {1, 2, 0},     {2, 6, 9999},   {3, 5, 999},    {4, 5, 640},    {5, 2, 0},  {6, 2, 0},     {7, 3, -100},
      {7, 3, 100},   {9, 2, 0},      {11, 2, 0},     {12, 6, 65535}, {12, 6, 1}, {14, 2, 0},    {15, 2, 0},
      {16, 2, 0},    {17, 4, 3},     {18, 4, 2000},  {19, 2, 0},     {20, 2, 0}, {21, 2, 0},    {22, 5, 9999},
      {23, 2, 0},    {24, 5, 10000}, {25, 5, 0},     {26, 2, 0},     {27, 2, 0}, {29, 5, 5010}, {30, 5, 4990},
      {31, 5, 12},   {32, 2, 0},     {33, 5, 10000}, {34, 2, 0},     {35, 5, 5}, {36, 5, 0},    {37, 5, 999},
      {38, 5, 5000}, {39, 5, 5005},  {40, 2, 0},     {41, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string e = Make_Escape(c.code, c.value);
    ASSERT_EQ(e.size(), size_t(c.length) + 1);
    EXPECT_EQ(e[0], '\x01');
    EXPECT_EQ(e[1], char(c.length));
    EXPECT_EQ(e[2], char(c.code));
    EXPECT_EQ(Escape_Size_At(e, 0), e.size());
    EXPECT_EQ(Escape_Value(e, 0), c.value);
    // No argument byte is a zero, a line feed or a carriage return.
    for (size_t i = 3; i < e.size(); ++i) {
      EXPECT_NE(e[i], '\0');
      EXPECT_NE(e[i], '\n');
      EXPECT_NE(e[i], '\r');
    }
    // Escapes vanish from plain text, wherever they stand.
    if (c.code != Escape_Backslash && c.code != Escape_Ruby && c.code != Escape_Image &&
        c.code != Escape_Image_Sharp) {
      EXPECT_EQ(Escaped_To_Plain_Text("a" + e + "b"), "ab");
    }
  }
  for (int unused : {0, 8, 10, 13, 28, 42, 200}) EXPECT_EQ(Make_Escape(unused, 1), "") << unused;
}

TEST(Escape_Form, DigitsAreBase64PlusFourteen) {
  EXPECT_EQ(Make_Escape(Escape_Colour, 5), Bytes({1, 6, 2, 14, 14, 19, 1}));
  EXPECT_EQ(Make_Escape(Escape_Size, 70), Bytes({1, 5, 3, 15, 20, 1}));
  // The leading digit is not limited to 63: 10,000 in two digits.
  EXPECT_EQ(Make_Escape(Escape_Move_X, 10000), Bytes({1, 5, 24, 156 + 14, 16 + 14, 1}));
  EXPECT_EQ(Make_Escape(Escape_Spacing, -100), Bytes({1, 3, 7, 20}));
  EXPECT_EQ(Make_Escape(Escape_Font, 2), Bytes({1, 4, 17, 16, 1}));
}

TEST(Escape_Form, TypedFormsComeBackFromEscapes) {
  struct Case {
    int code;
    const char* typed;
  };
  const Case cases[] = {
      {1, "\\"},    {5, "\\E"},   {6, "\\N"},  {9, "\\r["},     {11, "\\<"},   {14, "\\."},
      {15, "\\!"},  {16, "\\^"},  {19, "<L>"}, {20, "<C>"},     {21, "<R>"},   {23, "\\img["},
      {26, "\\A+"}, {27, "\\A-"}, {32, "\\>"}, {34, "\\imgS["}, {40, "\\sh+"}, {41, "\\sh-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Escape_Forms_To_Text("x" + Make_Escape(c.code) + "y"), std::string("x") + c.typed + "y")
        << c.code;
  // Five-byte escapes are dropped; three-, four- and six-byte ones stay.
  for (int code : {3, 4, 22, 24, 25, 29, 30, 31, 33, 35, 36, 37, 38, 39})
    EXPECT_EQ(Escape_Forms_To_Text("x" + Make_Escape(code, 20) + "y"), "xy") << code;
  for (int code : {2, 7, 12, 17, 18}) {
    std::string text = "x" + Make_Escape(code, 3) + "y";
    EXPECT_EQ(Escape_Forms_To_Text(text), text) << code;
  }
  EXPECT_EQ(Escape_Forms_To_Text_Single_Line("a\n" + Make_Escape(5) + "b"), "a\\n\\Eb");
  EXPECT_EQ(Backslash_Escapes_To_Text(Make_Escape(1) + "v[3]" + Make_Escape(5)), "\\v[3]" + Make_Escape(5));
}

TEST(Escape_Form, TwoByteEscapesWithoutATypedFormAreDroppedNotSearchedForEver) {
  // Unused codes and damaged codes of length 2.
  for (int code : {8, 10, 13, 28, 99, 255}) {
    std::string text = "a" + Bytes({1, 2, code}) + "b" + Bytes({1, 2, code});
    EXPECT_EQ(Escape_Forms_To_Text(text), "ab") << code;
  }
}

TEST(Scan_Text_Codes, ReportsKindsAndPositions) {
  struct Case {
    const char* text;
    std::vector<int32_t> kinds, positions;
  };
  const std::vector<Case> cases = {
      {"\\v[5]", {10}, {0}},
      {"a\\v3[5]", {13}, {1}},
      {"\\cself[2]", {31}, {0}},
      {"\\c[2]\\cE[1]\\cS[1]\\cdb[1]", {101, 141, 144, 51}, {0, 5, 11, 17}},
      {"\\f[2]\\font[1]\\f+[3]", {103, 102, 147}, {0, 5, 13}},
      {"\\i[1]\\img[a]\\iS[2]\\imgS[b]\\isize[9]", {126, 127, 137, 142, 145}, {0, 5, 12, 18, 26}},
      {"\\m[1]\\mx[1]\\my[1]", {104, 130, 131}, {0, 5, 11}},
      {"\\s[1]\\sdb[1]\\self[1]\\sh+\\sh-\\sp[1]\\space[1]\\sys[1]\\sysS[1]",
       {20, 52, 30, 148, 149, 114, 122, 40, 41},
       {0, 5, 12, 20, 24, 28, 34, 43, 50}},
      {"\\E\\N\\-[1]\\r[a,b]\\>\\<\\.\\!\\^",
       {105, 106, 107, 108, 112, 113, 116, 117, 120},
       {0, 2, 4, 9, 16, 18, 20, 22, 24}},
      {"\\A+\\A-\\ax[1]\\ay[1]\\udb[1]\\wE[1]\\bx[1]\\pic[1]",
       {132, 133, 135, 136, 50, 143, 146, 150},
       {0, 3, 6, 12, 18, 25, 31, 37}},
      {"<L><C><R><l>", {123, 124, 125}, {0, 3, 6}},
      {"a\r\nb", {100}, {1}},
      // A literal backslash: the "\v[" after it is not a code.
      {"\\\\v[3]", {1}, {0}},
      // Unknown codes, also at the very end.
      {"\\x\\", {2, 2}, {0, 2}},
      // A known letter whose full name does not match is plain text.
      {"\\cq \\v", {}, {}},
      // \cself[ fits at the very end; \v[ needs a byte after its bracket.
      {"\\cself[", {31}, {0}},
      {"\\v[", {}, {}},
      // Codes inside brackets are reported too.
      {"\\v[\\v[3]]", {10, 10}, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Scan_Result r = Scan(c.text);
    EXPECT_EQ(r.kinds, c.kinds);
    EXPECT_EQ(r.positions, c.positions);
  }
}

TEST(Scan_Text_Codes, ValuesOnlyReportsValueCodes) {
  Scan_Result r = Scan("\\c[1]\\v[1]\\\\\\x\r\n<R>\\s[2]\\pic[1]\\cdb[1]", true);
  EXPECT_EQ(r.kinds, (std::vector<int32_t>{10, 20, 51}));
}

TEST(Scan_Text_Codes, SkipsEscapesAndWideCharacters) {
  std::string text = "あ" + Make_Escape(Escape_Colour, 92) + "\\v[1]";
  Scan_Result r = Scan(text);
  EXPECT_EQ(r.kinds, (std::vector<int32_t>{10}));
  EXPECT_EQ(r.positions, (std::vector<int32_t>{3 + 7}));
}

// The scanner finds a code by the byte after its backslash; on random texts
// of code pieces it reports what a search of the whole name list reports.
TEST(Scan_Text_Codes, FindsWhatASearchOfEveryNameFinds) {
  struct Name {
    const char* name;
    int kind;
  };
  const Name names[] = {
      {"\\", 1},      {"cself[", 31},  {"c[", 101},  {"cE[", 141}, {"cS[", 144},  {"cdb[", 51},
      {"f[", 103},    {"font[", 102},  {"f+[", 147}, {"i[", 126},  {"img[", 127}, {"iS[", 137},
      {"imgS[", 142}, {"isize[", 145}, {"m[", 104},  {"mx[", 130}, {"my[", 131},  {"s[", 20},
      {"sdb[", 52},   {"self[", 30},   {"sh+", 148}, {"sh-", 149}, {"sp[", 114},  {"space[", 122},
      {"sys[", 40},   {"sysS[", 41},   {"v1[", 11},  {"v2[", 12},  {"v3[", 13},   {"v4[", 14},
      {"v5[", 15},    {"v6[", 16},     {"v7[", 17},  {"v8[", 18},  {"v9[", 19},   {"v[", 10},
      {"E", 105},     {"N", 106},      {"-[", 107},  {"r[", 108},  {">", 112},    {"<", 113},
      {".", 116},     {"!", 117},      {"^", 120},   {"A+", 132},  {"A-", 133},   {"ax[", 135},
      {"ay[", 136},   {"udb[", 50},    {"wE[", 143}, {"bx[", 146}, {"pic[", 150},
  };
  auto search = [&](const std::string& text) {
    Scan_Result r;
    auto report = [&](int kind, size_t at) {
      r.kinds.push_back(kind);
      r.positions.push_back(int32_t(at));
    };
    for (size_t i = 0; i < text.size();) {
      const unsigned char c = uint8_t(text[i]);
      if (c == 1) {
        size_t size = Escape_Size_At(text, i);
        if (size == 0) break;
        i += size;
        continue;
      }
      if (c == '\r') {
        report(100, i);
      } else if (c == '<' && i + 2 < text.size() && text[i + 2] == '>') {
        const char m = text[i + 1];
        if (m == 'L' || m == 'C' || m == 'R') {
          report(m == 'L' ? 123 : m == 'C' ? 124 : 125, i);
          i += 2;
        }
      } else if (c == '\\') {
        const std::string starts = "!-.<>AEN\\^abcfimprsuvw";
        if (i + 1 >= text.size() || starts.find(text[i + 1]) == std::string::npos) {
          report(2, i);
        } else {
          for (const Name& n : names) {
            const std::string name = n.name;
            if (text.compare(i + 1, name.size(), name) != 0) continue;
            if (n.kind == 10 && i + 1 + name.size() >= text.size()) continue;
            report(n.kind, i);
            if (n.kind == 1) ++i;
            break;
          }
        }
      } else {
        i += size_t(Utf8_Char_Bytes(c));
        continue;
      }
      ++i;
    }
    return r;
  };
  // Every name whole and cut short, and the bytes around codes.
  std::vector<std::string> pieces = {
      "\\",       "[",   "]",  "7", "-", "<",  ">",    "L",
      "C",        "\r",  "\n", "a", " ", "あ", "\xE3", "\x01\x05\x03\x10\x20\x01",
      "\x01\x02", "\x01"};
  for (const Name& n : names) {
    const std::string name = n.name;
    pieces.push_back("\\" + name);
    pieces.push_back("\\" + name.substr(0, name.size() - 1));
  }
  std::mt19937 random(51);
  for (int t = 0; t < 20000; ++t) {
    std::string text;
    for (int k = int(random() % 8); k > 0; --k) text += pieces[random() % pieces.size()];
    Scan_Result want = search(text), got = Scan(text);
    ASSERT_EQ(got.kinds, want.kinds) << text;
    ASSERT_EQ(got.positions, want.positions) << text;
  }
}

TEST(Damaged_Escapes, EveryWalkEnds) {
  // A marker with a length byte of 0, 1 or a negative one, a marker at the
  // end, and an escape running past the end.
  const std::vector<std::string> texts = {
      Bytes({1, 0}) + "\\v[1]",
      Bytes({1, 1}) + "\\v[1]",
      Bytes({1, 0x80}) + "\\v[1]",
      Bytes({1, 0xFF}) + "\\v[1]",
      "\\v[1]" + Bytes({1}),
      "\\v[1]" + Bytes({1, 9, 2}),
      Bytes({1, 2}),
  };
  for (const std::string& text : texts) {
    Scan_Result r = Scan(text);
    EXPECT_LE(r.kinds.size(), 1u);
    EXPECT_LE(Escaped_To_Plain_Text(text).size(), text.size());
    EXPECT_LE(Escape_Forms_To_Text(text).size(), text.size() + 8);
    EXPECT_GE(Find_In_Escaped_Text(text, "zz", 0), -1);
    EXPECT_EQ(Find_In_Escaped_Text(text, "q", 0), -1);
  }
  // A damaged marker is one byte: what follows it is still read.
  EXPECT_EQ(Scan(Bytes({1, 0}) + "\\v[1]").kinds, (std::vector<int32_t>{10}));
  EXPECT_EQ(Escaped_To_Plain_Text(Bytes({1, 0xFE}) + "ok"), std::string("\xFE") + "ok");
  // An escape past the end ends the text.
  EXPECT_EQ(Escaped_To_Plain_Text("ok" + Bytes({1, 9, 2, 30})), "ok");
}

TEST(Plain_Text, RubyKeepsItsBaseAndImagesLoseTheirNames) {
  const std::string ruby = Make_Escape(Escape_Ruby), image = Make_Escape(Escape_Image);
  struct Case {
    std::string text, plain;
  };
  const std::vector<Case> cases = {
      {"a" + ruby + "漢字,かんじ]b", "a漢字b"},
      {"a" + ruby + "no comma", "ano comma"},
      {"a" + ruby + "x,never closed", "ax"},
      {"a" + image + "Picture/x.png]b", "ab"},
      {"a" + Make_Escape(Escape_Image_Sharp) + "x]b", "ab"},
      {"a" + Make_Escape(Escape_Backslash) + "b", "a\\b"},
      {"a" + Make_Escape(Escape_Colour, 3) + "b\n", "ab\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped_To_Plain_Text(c.text), c.plain);
}

// The start of a plain text, asked for at every length: the plain text's
// first bytes, at least as many as asked for and ending where a character
// begins, or the whole plain text.
TEST(Plain_Text, ItsStartIsTheFirstCharactersOfTheWhole) {
  const std::string ruby = Make_Escape(Escape_Ruby), image = Make_Escape(Escape_Image);
  const std::vector<std::string> texts = {
      "",
      "plain",
      "a" + ruby + "漢字,かんじ]b" + ruby + "no comma",
      "a" + ruby + "x,never closed",
      "漢" + image + "Picture/x.png]字" + Make_Escape(Escape_Backslash) + "b\n",
      Make_Escape(Escape_Colour, 3) + "ab" + Bytes({1, 0xFE}) + Bytes({0x81, 0x82}) + "c" +
          Bytes({1, 9, 2, 30}),
  };
  for (const std::string& text : texts) {
    const std::string plain = Escaped_To_Plain_Text(text);
    for (size_t bytes = 0; bytes <= plain.size() + 1; ++bytes) {
      bool whole = false;
      const std::string start = Escaped_To_Plain_Text_Start(text, bytes, &whole);
      ASSERT_EQ(plain.compare(0, start.size(), start), 0) << text << " at " << bytes;
      if (whole) {
        EXPECT_EQ(start, plain) << text << " at " << bytes;
        continue;
      }
      EXPECT_GE(start.size(), bytes) << text;
      // (The rest, not turned, may give nothing: escapes alone.)
      if (start.size() < plain.size())
        EXPECT_NE(uint8_t(plain[start.size()]) & 0xC0, 0x80)
            << text << " at " << bytes << ": a character cut";
    }
    EXPECT_EQ(Escaped_To_Plain_Text_Start(text, std::string::npos, nullptr), plain);
  }
  // A ruby base of a megabyte without its comma: only the start is taken.
  const std::string long_base = "a" + ruby + std::string(size_t(1) << 20, 'x');
  bool whole = true;
  EXPECT_EQ(Escaped_To_Plain_Text_Start(long_base, 16, &whole), "a" + std::string(15, 'x'));
  EXPECT_FALSE(whole);
}

TEST(Find_In_Escaped_Text, ShortPatternsSkipEscapes) {
  const std::string edge = Make_Escape(Escape_Edge_On); // code byte 5
  struct Case {
    std::string text, pattern;
    int32_t start, found;
  };
  const std::vector<Case> cases = {
      {"abcabc", "", 0, -1},
      {"abcabc", "c", 0, 2},
      {"abcabc", "c", 3, 5},
      {"abcabc", "abc", 1, 3},
      {"abcabc", "x", 0, -1},
      {"E" + edge + "E", "E", 1, 4},
      {edge + "xE", std::string("\x01"), 0, 0},
      {"ab", "b", 5, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Find_In_Escaped_Text(c.text, c.pattern, c.start), c.found) << c.pattern << " from " << c.start;
  // One byte "E" does not find the code byte of a \E escape...
  EXPECT_EQ(Find_In_Escaped_Text("a" + Make_Escape(Escape_Edge_On) + "b", std::string(1, char(5)), 0), -1);
  // ... but a pattern of four bytes is a plain search that matches inside
  // argument bytes.
  const std::string args = Make_Escape(Escape_Colour, 1 * 4096 + 2 * 64 + 3);
  EXPECT_EQ(Find_In_Escaped_Text("ab" + args, args.substr(2, 4), 0), 4);
}

namespace {

// The removal as the string command describes it: the first match from the
// start removed, and the search started again from the start, until none.
std::string Remove_By_Searching_Again(std::string text, const std::string& pattern) {
  for (int32_t at = Find_In_Escaped_Text(text, pattern, 0); at >= 0;
       at = Find_In_Escaped_Text(text, pattern, 0))
    text.erase(size_t(at), pattern.size());
  return text;
}

} // namespace

// Removals that join the text into new matches, on both sides of an escape,
// with patterns that skip escapes and patterns that do not; then texts and
// patterns drawn from a few bytes (escape leads, length bytes, letters), where
// matches cross joins, escapes run past the end and removals break escapes
// apart: the linear removal agrees with the search from the start each time.
TEST(Remove_All_In_Escaped_Text, AgreesWithSearchingFromTheStartAfterEachRemoval) {
  const std::string edge = Make_Escape(Escape_Edge_On);
  struct Case {
    std::string text, pattern, left;
  };
  const std::vector<Case> cases = {
      {"aabb", "ab", ""},
      {"xaabbyab", "ab", "xy"},
      {"a" + edge + "b", "ab", "a" + edge + "b"},
      {"aab" + edge + "abb", "ab", "a" + edge + "b"},
      {"abcabcabc", "abc", ""},
      {"aaaabbbbcc", "abcd", "aaaabbbbcc"},
      {"abcdeabcdabcdeee", "abcde", "e"},
      {"ababab", "abab", "ab"},
      {"x", "", "x"},
      {"", "a", ""},
      {"ab" + edge + "ab", std::string("\x01"), Bytes({'a', 'b', 2, 5, 'a', 'b'})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Remove_All_In_Escaped_Text(c.text, c.pattern), c.left) << c.text << " - " << c.pattern;
    EXPECT_EQ(Remove_By_Searching_Again(c.text, c.pattern), c.left) << c.text << " - " << c.pattern;
  }
  std::mt19937 random(67);
  const char alphabet[] = {'a', 'b', 'c', '\x01', '\x02', '\x03', '\x04', '\x7F', '\xFF'};
  auto draw = [&](size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) out += alphabet[random() % sizeof alphabet];
    return out;
  };
  for (int round = 0; round < 40000; ++round) {
    const std::string text = draw(random() % 40);
    // Parts of the text itself as well as drawn ones, so that matches abound.
    std::string pattern = draw(1 + random() % 5);
    if (round % 2 && !text.empty()) {
      const size_t at = random() % text.size();
      pattern = text.substr(at, 1 + random() % 5);
    }
    ASSERT_EQ(Remove_All_In_Escaped_Text(text, pattern), Remove_By_Searching_Again(text, pattern))
        << "round " << round;
  }
  // Nested matches, the pattern's head n times and then its tail n times, so
  // that every removal joins a new match, among drawn bytes before, between
  // and after them; texts of a few hundred bytes.
  for (int round = 0; round < 20000; ++round) {
    const std::string pattern = draw(2 + random() % 4);
    const size_t cut = 1 + random() % (pattern.size() - 1), n = random() % 30;
    std::string text = draw(random() % 20);
    for (size_t k = 0; k < n; ++k) text += pattern.substr(0, cut);
    text += draw(random() % 3);
    for (size_t k = 0; k < n; ++k) text += pattern.substr(cut);
    text += draw(random() % 20);
    ASSERT_EQ(Remove_All_In_Escaped_Text(text, pattern), Remove_By_Searching_Again(text, pattern))
        << "nested round " << round;
  }
}

TEST(Upgrade_Escape_Form, OldTwoByteEscapesBecomeCurrent) {
  EXPECT_EQ(Upgrade_Escape_Form("no escapes"), "no escapes");
  EXPECT_EQ(Upgrade_Escape_Form(Bytes({1, 3, 20, 30})), Bytes({1, 5, 3, 20, 30}));
  // Old 31 is a literal backslash; codes outside the list stay.
  EXPECT_EQ(Upgrade_Escape_Form("a" + Bytes({1, 31}) + "b"), "a" + Bytes({1, 2, 1}) + "b");
  EXPECT_EQ(Upgrade_Escape_Form(Bytes({1, 40, 1, 5})), Bytes({1, 40, 1, 2, 5}));
  // Old 32 (instant on) and two escapes in a row.
  EXPECT_EQ(Upgrade_Escape_Form(Bytes({1, 32, 1, 5})), Bytes({1, 2, 32, 1, 2, 5}));
  // A marker at the end stays.
  EXPECT_EQ(Upgrade_Escape_Form("x" + Bytes({1})), "x" + Bytes({1}));
}

} // namespace
