// The string operation command: every operation on a table of sources,
// with cuts outside the text, multibyte and escape characters, text of
// another code page, number targets, indirection and the waiting text entry.
#include "catalog/message_catalog.h"
#include "data/database.h"
#include "interpreter_harness.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "shell/debug_window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/database_writer.h"
#include "support/termination_request.h"
#include "text/text_codes.h"
#include "text/text_expand.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t V0 = 2000000;
constexpr int32_t S0 = 3000000; // the target
constexpr int32_t S1 = 3000001; // the source variable

int32_t Flags(int source_kind, int code, int32_t extra = 0) { return source_kind | (code << 8) | extra; }
constexpr int32_t Second_Table = 0x40000;
constexpr int32_t Indirect_Target = 0x10;

// Command 150's arguments after its code that show string pictures
// first..last (a range when they differ), at (0, 0), opaque.
std::vector<int32_t> Text_Picture_Args(int32_t first, int32_t last) {
  return {0x20 | (last != first ? 1 << 24 : 0), first, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, 0, last};
}

struct String_Command_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    The_Variable_Store.String_Variables.assign(5, "");
  }
  void Run_122(int32_t target, int32_t flags, int32_t arg3, std::vector<std::string> strings = {}) {
    Start_Main(Script().Add(122, 0, {target, flags, arg3}, std::move(strings)).End());
    Run_Frames(1);
  }
  static std::string Str(int32_t id) { return The_Variable_Store.Get_String(id); }
  // A script doubles S1 to 15.6 MiB and copies it into S10..S24: sixteen
  // long strings, 250 MiB of the strings' total.
  void Keep_Sixteen_Long_Strings() {
    Put(S1, std::string(1000, 'x'));
    Script fill;
    fill.Loop_Count(14).Add(122, 1, {S1, Flags(1, 1), S1}).Loop_End();
    for (int32_t id = 3000010; id < 3000010 + 15; ++id) fill.Add(122, 0, {id, Flags(1, 0), S1});
    Start_Main(fill.End());
    Run_Frames(1);
  }
  static void Put(int32_t id, const std::string& text) { The_Variable_Store.Set_String(id, 0, text); }
};

struct Operation_Case {
  const char* name;
  int32_t flags;
  std::string target_before, source, string0, string1;
  std::string target_after, source_after;
};

// Whether a text is the one expected, byte for byte; else where they part
// (a text of megabytes is not printed whole).
testing::AssertionResult Same_Text(const std::string& text, const std::string& expected) {
  if (text == expected) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
  return testing::AssertionFailure() << text.size() << " bytes where " << expected.size()
                                     << " were expected, first apart at byte " << at << ": \""
                                     << text.substr(at, 40) << "\" where \"" << expected.substr(at, 40)
                                     << "\" was expected";
}

// Runs each case on S0 with S1 as its source variable and variable 0 at 7.
void Check_Cases(String_Command_Test& t, const std::vector<Operation_Case>& cases) {
  for (const Operation_Case& c : cases) {
    The_Variable_Store.Set_Number(V0, 7);
    t.Put(S0, c.target_before);
    t.Put(S1, c.source);
    t.Run_122(S0, c.flags, S1, {c.string0, c.string1});
    EXPECT_TRUE(Same_Text(t.Str(S0), c.target_after)) << c.name;
    EXPECT_TRUE(Same_Text(t.Str(S1), c.source_after)) << c.name;
  }
}

} // namespace

TEST_F(String_Command_Test, OperationsOnTheirSources) {
  const std::string a = "\xE3\x81\x82"; // a three-byte character
  const std::string escape = "\x01\x03"
                             "AB"; // an escape sequence of four bytes
  const std::vector<Operation_Case> cases = {
      {"set from the command's text, expanded", Flags(0, 0), "old", "", "n=\\v[0]", "", "n=7", ""},
      {"set from a variable", Flags(1, 0), "old", "abc", "", "", "abc", "abc"},
      {"append", Flags(1, 1), "x", "y", "", "", "xy", "y"},
      {"code 15 appends", Flags(1, 15), "x", "y", "", "", "xy", "y"},
      {"code 12 sets", Flags(1, 12), "x", "y", "", "", "y", "y"},
      {"first line", Flags(1, 2), "", "ab\r\ncd", "", "", "ab", "ab\r\ncd"},
      {"take first line", Flags(1, 3), "", "ab\r\ncd", "", "", "ab", "cd"},
      {"take first line without a line feed", Flags(1, 3), "", "abc", "", "", "abc", ""},
      {"take first line of an empty text", Flags(1, 3), "t", "", "", "", "", ""},
      {"take a line feed only", Flags(1, 3), "t", "\n", "", "", "", ""},
      {"take first character", Flags(1, 4), "", a + "x", "", "", a, "x"},
      {"take the only character", Flags(1, 4), "", "x", "", "", "x", ""},
      {"take first character of an empty text", Flags(1, 4), "t", "", "", "", "", ""},
      {"a character cut short at the end", Flags(1, 4), "", "\xE3\x81", "", "", "\xE3\x81", ""},
      {"take last character", Flags(1, 1, Second_Table), "t", "xy" + a, "", "", a, "xy"},
      {"take the last of one character", Flags(1, 1, Second_Table), "t", "z", "", "", "z", ""},
      {"take last character of an empty text", Flags(1, 1, Second_Table), "t", "", "", "", "", ""},
      {"second table, other codes set", Flags(1, 5, Second_Table), "t", "s", "", "", "s", "s"},
      {"remove", Flags(0, 8), "a-b--c", "", "-", "", "abc", ""},
      {"remove an empty text leaves the target", Flags(0, 8), "a-b", "", "", "", "a-b", ""},
      {"remove what is not there", Flags(0, 8), "abc", "", "zz", "", "abc", ""},
      {"replace, the replacement holding the search", Flags(0, 9), "banana", "", "a", "aa", "baanaanaa", ""},
      {"replace with nothing", Flags(0, 9), "a.b.c", "", ".", "", "abc", ""},
      {"before", Flags(0, 10), "key=value", "", "=", "", "key", ""},
      {"before, not found", Flags(0, 10), "key", "", "=", "", "<<NotFound>>", ""},
      {"before, search longer than the text", Flags(0, 10), "k", "", "kk", "", "<<NotFound>>", ""},
      {"before, at the start", Flags(0, 10), "=v", "", "=", "", "", ""},
      {"after", Flags(0, 11), "key=value", "", "=", "", "value", ""},
      {"after, at the end", Flags(0, 11), "key=", "", "=", "", "", ""},
      {"after, carriage returns of the search dropped", Flags(0, 11), "a\nb", "", "\r\n", "", "b", ""},
      {"after, not found", Flags(0, 11), "abc", "", "x", "", "<<NotFound>>", ""},
      {"no source", Flags(4, 1), "x", "", "", "", "x", ""},
  };
  Check_Cases(*this, cases);
  // An escape sequence is one character.
  Put(S1, escape + "rest");
  Run_122(S0, Flags(1, 4), S1);
  EXPECT_EQ(Str(S1), "rest");
  Put(S1, "re" + escape);
  Run_122(S0, Flags(1, 1, Second_Table), S1);
  EXPECT_EQ(Str(S1), "re");
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

// An append adds the source's text, expanded, to the target wherever the
// target keeps it: a string variable (named directly, through a variable, or
// not made yet), the running common event's string slot or one not made yet,
// a system string, or the source itself; code 15 appends as code 1 does, and
// no source adds nothing. A watched target's trace shows the text it then
// holds. Variable 0 is 7, variable 2 holds S1's ID and variable 3 S0's.
TEST_F(String_Command_Test, AppendsAddTheExpandedSourceToEveryKindOfTarget) {
  constexpr int32_t Slot_Form = 1600005, Slot_Of_Common_0 = 15000005, Not_Made = 3000009;
  constexpr int32_t Slot_Not_Made = 15999905, System_String = 9900060;
  struct Case {
    const char* name;
    int32_t target, flags, source;
    std::string string0;
    int common_event;   // running the script, -1 none
    int32_t kept_at;    // where the target keeps its text
    const char* before; // its text before, null for a variable not made yet
    const char* after;
    bool watched = false;
  } cases[] = {
      {"the command's text", S0, Flags(0, 1), 0, "n=\\v[0]", -1, S0, "x", "xn=7"},
      {"a variable holding a code", S0, Flags(1, 1), S1, "", -1, S0, "x", "x7"},
      {"a variable named by a variable", S0, Flags(2, 1), V0 + 2, "", -1, S0, "x", "x7"},
      {"a target named by a variable", V0 + 3, Flags(1, 1, Indirect_Target), S1, "", -1, S0, "x", "x7"},
      {"itself", S0, Flags(1, 1), S0, "", -1, S0, "x\\v[0]", "x\\v[0]x7"},
      {"itself, without a code", S0, Flags(1, 1), S0, "", -1, S0, "xy", "xyxy"},
      {"the common event's slot", Slot_Form, Flags(1, 1), S1, "", 0, Slot_Of_Common_0, "x", "x7"},
      {"a variable not made yet", Not_Made, Flags(1, 1), S1, "", -1, Not_Made, nullptr, "7"},
      {"a common event's slot not made yet", Slot_Not_Made, Flags(1, 1), S1, "", -1, Slot_Not_Made, nullptr,
       "7"},
      {"a system string", System_String, Flags(1, 1), S1, "", -1, System_String, "x", "x7"},
      {"code 15", S0, Flags(1, 15), S1, "", -1, S0, "x", "x7"},
      {"no source", S0, Flags(4, 1), S1, "", -1, S0, "x", "x"},
      {"itself, watched", S0, Flags(1, 1), S0, "", -1, S0, "x\\v[0]", "x\\v[0]x7", true},
      {"the common event's slot, watched", Slot_Form, Flags(1, 1), S1, "", 0, Slot_Of_Common_0, "x", "x7",
       true},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    The_Variable_Store.Set_Number(V0, 7);
    The_Variable_Store.Set_Number(V0 + 2, S1);
    The_Variable_Store.Set_Number(V0 + 3, S0);
    Put(S1, "\\v[0]");
    if (c.before) Put(c.kept_at, c.before);
    if (c.watched) {
      Debug_Window_Visible = 1;
      Value_Watch_Ids = {c.kept_at};
    }
    Start_Main(Script().Add(122, 0, {c.target, c.flags, c.source}, {c.string0}).End(), -1, c.common_event);
    Run_Frames(1);
    EXPECT_EQ(Str(c.kept_at), c.after) << c.name;
    if (c.source == S1) EXPECT_EQ(Str(S1), "\\v[0]") << c.name << ": the source stays";
    const std::string trace = "# ValWatch=>  " + std::to_string(c.kept_at) + " = " + c.after + "\r\n";
    EXPECT_EQ(Debug_Log.find(trace) != std::string::npos, c.watched) << c.name << ": " << Debug_Log;
    EXPECT_TRUE(errors.reports.empty()) << c.name;
  }
}

TEST_F(String_Command_Test, TheCommandsTextIsExpandedBeforeTheOperation) {
  // S2 holds a typed value code, S3 a line break, S4 a carriage return; they
  // come in through the string code.
  const std::string backslash = "\x01\x02\x01";
  // A text of 1.25 MiB whose bytes tell where they lie: its codes shrink,
  // so the text between them moves onto itself, by a few bytes, in pieces.
  std::string digits;
  for (size_t i = 0; i < (size_t(5) << 18); ++i) digits += char('0' + i % 10);
  const std::vector<Operation_Case> cases = {
      {"a text of more than a mebibyte between two codes, moved onto itself", Flags(0, 0), "old", "",
       "\\v[0]" + digits + "\\v[0]", "", "7" + digits + "7", ""},
      {"set expands the inserted code once more", Flags(0, 0), "old", "", "\\s[2]", "", "7", ""},
      {"an escaped backslash stays one", Flags(0, 0), "", "", "\\\\v[0]", "", backslash + "v[0]", ""},
      {"first character of a value", Flags(0, 4), "", "", "\\v[0]x", "", "7", ""},
      {"last character of a value", Flags(0, 1, Second_Table), "", "", "x\\v[0]", "", "7", ""},
      {"first line of an inserted text", Flags(0, 2), "", "", "\\s[3]", "", "a", ""},
      {"plain text drops the colour code", Flags(0, 0, Second_Table), "", "", "\\c[2]abc", "", "abc", ""},
      {"remove a value", Flags(0, 8), "a7b", "", "\\v[0]", "", "ab", ""},
      {"the search text is not expanded twice", Flags(0, 8), "a7b", "", "\\s[2]", "", "a7b", ""},
      {"a variable's search text is taken as it is", Flags(1, 8), "a7b", "\\v[0]", "", "", "a7b", "\\v[0]"},
      {"before drops the inserted carriage return", Flags(0, 10), "key=value", "", "\\s[4]", "", "key", ""},
  };
  Put(3000002, "\\v[0]");
  Put(3000003, "a\nb");
  Put(3000004, "=\r");
  Check_Cases(*this, cases);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

TEST_F(String_Command_Test, TextOfAnotherCodePageIsReportedOnce) {
  // A Shift-JIS character in a UTF-8 game: its lead byte starts no character.
  Put(S1, "\x82\xA0x");
  Run_122(S0, Flags(1, 4), S1);
  EXPECT_EQ(errors.Count(Message_Text(
                u"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります("
                u"内部処理はUTF-8)")),
            1);
  EXPECT_EQ(Str(S1), "\xA0x") << "one byte is taken";
  // The last character of such a text is its last byte.
  errors.reports.clear();
  Put(S1, "x\x82\xA0");
  Run_122(S0, Flags(1, 1, Second_Table), S1);
  EXPECT_EQ(Str(S1), "x\x82");
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(String_Command_Test, EscapedTextAndBackslashes) {
  // Plain text of expanded text: the colour code goes.
  Put(S1, Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, "\\c[2]red"));
  ASSERT_NE(Str(S1), "red");
  Run_122(S0, Flags(1, 0, Second_Table), S1);
  EXPECT_EQ(Str(S0), "red");
  // A backslash of the target matches the expanded one of the search.
  Put(S0, "dir\\file");
  Run_122(S0, Flags(0, 11), 0, {"\\\\"});
  EXPECT_EQ(Str(S0), "file");
}

TEST_F(String_Command_Test, TargetsAndSourcesByIndirection) {
  // A number target receives the leading number of the result.
  Run_122(V0, Flags(0, 0), 0, {"12abc"});
  EXPECT_EQ(Var(0), 12);
  Run_122(V0, Flags(0, 0), 0, {"abc"});
  EXPECT_EQ(Var(0), 0);
  // Indirect target: variable 1 holds the string variable's ID.
  The_Variable_Store.Set_Number(V0 + 1, 3000003);
  Run_122(V0 + 1, Flags(0, 0, Indirect_Target), 0, {"there"});
  EXPECT_EQ(Str(3000003), "there");
  // Indirect source: variable 2 names S1; the rest goes back into S1.
  The_Variable_Store.Set_Number(V0 + 2, S1);
  Put(S1, "one\ntwo");
  Run_122(S0, Flags(2, 3), V0 + 2);
  EXPECT_EQ(Str(S0), "one");
  EXPECT_EQ(Str(S1), "two");
  // Indirect source naming a string directly.
  Put(S1, "direct");
  Run_122(S0, Flags(2, 0), S1);
  EXPECT_EQ(Str(S0), "direct");
}

TEST_F(String_Command_Test, ASecondTextEntryWaitsForTheFirst) {
  The_Runtime_State.key_input_flag = 1; // another interpreter's entry is open
  Start_Main(Script().Add(122, 0, {S0, Flags(3, 0), 10}).Set(V0 + 3, 1).End());
  Run_Frames(3);
  EXPECT_EQ(Main().Line, 0) << "the command is tried again each frame";
  EXPECT_EQ(Main().Text_Entry_Handle, 0);
  The_Runtime_State.key_input_flag = 0;
  Run_Frames(1);
  EXPECT_NE(Main().Text_Entry_Handle, 0);
  EXPECT_EQ(Main().Text_Entry_Target, S0);
  EXPECT_EQ(Var(3), 0) << "the script waits for the entry";
  Main().Close_Text_Entry(true);
  The_Runtime_State.key_input_flag = 0;
}

// A string that doubles itself, an expansion of many copies of a long
// string, a replacement that multiplies a text and a file longer than a
// string may be: each stops at the string limit, the first refusal is
// reported once, and the strings stay as they were before the refused step.
TEST_F(String_Command_Test, EveryStringAScriptGrowsStopsAtTheLimit) {
  const std::string limit_text =
      Message_Text(u"文字列が長すぎます（%d バイト）。%d バイトを超える文字列は扱えません");
  const std::string limit_prefix = limit_text.substr(0, limit_text.find("%d"));
  auto limit_reports = [&] {
    int n = 0;
    for (const Error_Report& r : errors.reports)
      if (r.line1.rfind(limit_prefix, 0) == 0) ++n;
    return n;
  };
  // S1 += S1, sixteen times in one frame: 1 KiB doubles to the limit.
  Put(S1, std::string(1024, 'x'));
  Start_Main(Script().Loop_Count(16).Add(122, 1, {S1, Flags(1, 1), S1}).Loop_End().End());
  Run_Frames(1);
  EXPECT_EQ(Str(S1).size(), String_Value_Limit);
  EXPECT_EQ(limit_reports(), 1) << "the first refusal only";
  // The command's text naming the long string twice: the expansion stops and
  // its codes stay as typed.
  Run_122(S0, Flags(0, 0), 0, {"\\s[1]\\s[1]"});
  EXPECT_EQ(Str(S0), "\\s[1]\\s[1]");
  // A replacement that doubles every character.
  Put(S1, std::string(String_Value_Limit / 2 + 1, 'x'));
  Put(S0, Str(S1));
  Run_122(S0, Flags(0, 9), 0, {"x", "xx"});
  EXPECT_EQ(Str(S0).size(), String_Value_Limit / 2 + 1) << "left as it was";
  EXPECT_EQ(limit_reports(), 1);
  // After a reset of the variables (a new game) the next refusal is reported
  // again; a system string is held to the limit as well.
  The_Variable_Store.Reset();
  The_Variable_Store.Set_String(9900060, 0, std::string(String_Value_Limit + 1, 'y'));
  EXPECT_EQ(limit_reports(), 2);
  EXPECT_LE(The_Variable_Store.Get_String(9900060).size(), String_Value_Limit);
}

namespace {

// The removal and the replacement as the command describes them, on the
// target's text with its backslashes in the escape form: removal searches
// again from the start after each removal, replacement searches on from the
// end of each inserted replacement.
std::string Model_Remove(std::string text, const std::string& search) {
  for (int32_t at = Find_In_Escaped_Text(text, search, 0); at >= 0;
       at = Find_In_Escaped_Text(text, search, 0))
    text.erase(size_t(at), search.size());
  return text;
}

std::string Model_Replace(std::string text, const std::string& search, const std::string& with) {
  for (int32_t at = Find_In_Escaped_Text(text, search, 0); at >= 0;
       at = Find_In_Escaped_Text(text, search, at + int32_t(with.size()))) {
    text.replace(size_t(at), search.size(), with);
  }
  return text;
}

std::string Escaped_Backslashes(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\\' ? std::string("\x01\x02\x01") : std::string(1, c);
  return out;
}

} // namespace

// Removal and replacement through the command: short texts (joins that make
// new matches, backslashes, escapes, a replacement holding the search text)
// against the model; then texts of a few hundred KB, where the removal of
// nested matches empties the text and every line feed is removed or
// replaced, each stored whole.
TEST_F(String_Command_Test, RemovalAndReplacementOverLongTextsGiveTheSearchesResults) {
  struct Case {
    std::string text, search, with;
  };
  const std::vector<Case> cases = {
      {"aabb", "ab", "-"},        {"xaabbyab", "ab", "ab"},        {"a\\bab\\b", "ab", "a"},
      {"abcabcabc", "bca", ""},   {"aaaa", "aa", "aaa"},           {"path\\to\\file", "\\", "/"},
      {"abab\nabab", "abab", ""}, {"one\ntwo\n\nthree", "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.search);
    Put(S0, c.text);
    Put(S1, c.search);
    Run_122(S0, Flags(1, 8), S1);
    EXPECT_EQ(Str(S0), Model_Remove(Escaped_Backslashes(c.text), c.search));
    Put(S0, c.text);
    Run_122(S0, Flags(1, 9), S1, {"", c.with});
    EXPECT_EQ(Str(S0), Model_Replace(Escaped_Backslashes(c.text), c.search, c.with));
  }
  // Nested matches: each removal joins an "a" and a "b" into the next.
  Put(S0, std::string(150000, 'a') + std::string(150000, 'b'));
  Run_122(S0, Flags(0, 8), 0, {"ab"});
  EXPECT_TRUE(Str(S0).empty()) << Str(S0).size();
  // 500 KB with 10,000 line feeds.
  std::string lines, removed, replaced;
  for (int i = 0; i < 10000; ++i) {
    const std::string line(49, char('a' + i % 26));
    lines += line + "\n";
    removed += line;
    replaced += line + "<br>";
  }
  Put(S0, lines);
  Run_122(S0, Flags(0, 8), 0, {"\n"});
  EXPECT_TRUE(Str(S0) == removed) << Str(S0).size();
  Put(S0, lines);
  Run_122(S0, Flags(0, 9), 0, {"\n", "<br>"});
  EXPECT_TRUE(Str(S0) == replaced) << Str(S0).size();
  // A replacement that holds the search text: every "a" of 200 KB doubled.
  Put(S0, std::string(200000, 'a'));
  Run_122(S0, Flags(0, 9), 0, {"a", "aa"});
  EXPECT_TRUE(Str(S0) == std::string(400000, 'a')) << Str(S0).size();
  EXPECT_TRUE(errors.reports.empty());
}

// A request to end the program that comes while a long text is expanded
// (here when the colour code at its end is reported, before the carriage
// returns of its 20,000 lines are taken) stops the expansion: nothing is
// stored, and the interpreter ends with the program.
TEST_F(String_Command_Test, ARequestToEndStopsALongExpansionAndStoresNothing) {
  Termination_Requested_At_Report request;
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "line\r\n";
  Put(S1, lines + "\\c[10000]");
  Put(S0, "old");
  Start_Main(Script().Add(122, 0, {S0, Flags(1, 0), S1}).Set(V0 + 1, 1).End());
  Run_Frames(1);
  EXPECT_TRUE(Str(S0) == "old") << "stored " << Str(S0).size() << " bytes";
  EXPECT_EQ(Var(1), 0);
  EXPECT_LT(The_Runtime_State.scene_index, 0) << "the program ends";
}

// A request to end the program that comes while a long append runs (here
// when the colour code at the end of the appended text is reported) stops
// the append before it copies on: the target keeps its text, and the
// interpreter ends with the program. So for a text appended to itself.
TEST_F(String_Command_Test, ARequestToEndStopsALongAppendAndKeepsTheTarget) {
  const std::string target(3 << 20, 'a'), appended = std::string(3 << 20, 'b') + "\\c[10000]";
  struct Case {
    const char* name;
    int32_t source;
    std::string target_before;
  } cases[] = {
      {"another variable", S1, target},
      {"itself", S0, target + appended},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Termination_Requested_At_Report request;
    Put(S0, c.target_before);
    Put(S1, appended);
    Start_Main(Script().Add(122, 0, {S0, Flags(1, 1), c.source}).Set(V0 + 1, 1).End());
    Run_Frames(1);
    EXPECT_TRUE(Str(S0) == c.target_before) << c.name << ": " << Str(S0).size() << " bytes";
    EXPECT_EQ(Var(1), 0) << c.name;
    EXPECT_LT(The_Runtime_State.scene_index, 0) << c.name << ": the program ends";
  }
}

// A request to end the program that comes while an append copies its text
// of 3.9 MiB or more in pieces of 1 MiB (when the copy first touches a page
// in the middle of its second piece) stops it before the next piece: the
// target keeps its text,
// whether the text grows where it is or moves, and the interpreter ends with
// the program. A request that comes before the copy starts (while the trace
// of a watched database cell's append is written) stores nothing either.
TEST_F(String_Command_Test, ARequestToEndBetweenThePiecesOfAnAppendKeepsTheTarget) {
  constexpr int32_t Cell = 1100000001; // the string of row 0 of the changeable database
  constexpr size_t MiB = size_t(1) << 20;
  struct Case {
    const char* name;
    Script make;    // the target's and the source's texts
    int32_t target; // appended to: 122 target += source
    int32_t source;
    bool watched; // the debug window shows the trace of the target
    // Where the request comes, from the target's text before the append.
    size_t (*touched)(const std::string& target);
  } cases[] = {
      {"moved into more room", Script().Doubled_Text(S0, 12).Doubled_Text(S1, 10), S0, S1, false,
       [](const std::string&) { return MiB + MiB / 2; }},
      {"grown where it is",
       Script().Doubled_Text(S0, 13).Add(122, 0, {S0, 1 << 8, 0}, {"y"}).Doubled_Text(S1, 12), S0, S1, false,
       [](const std::string& text) { return text.size() + MiB + MiB / 2; }},
      {"appended to itself where it is",
       Script()
           .Doubled_Text(S1, 12)
           .Doubled_Text(S0, 12)
           .Add(122, 0, {S0, 1 << 8, 0}, {"y"})
           .Add(122, 0, {S0, 1, S1}), // the text of S1 in the room S0 has grown
       S0, S0, false, [](const std::string& text) { return text.size() + MiB + MiB / 2; }},
      {"a watched database cell", Script().Doubled_Text(S1, 11).Add(122, 0, {Cell, 1, S1}), Cell, S1, true,
       [](const std::string& text) { return text.size() / 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Add_Db_Type(The_Changeable_Database, "T", {{"n", 1, 0}, {"s", 2, 0}}, {"r0"}, {{0}}, {{""}});
    Script make = c.make;
    if (c.watched) {
      Debug_Window_Visible = 1; // a test play with the debug window up
      make.Add(106, 0, {}, {"ValWatch:ON=1100000001"});
    }
    Start_Main(make.End());
    Run_Frames(1);
    const std::string* kept = c.target == Cell ? The_Changeable_Database.String_Cell(0, 0, 1)
                                               : The_Variable_Store.Kept_String(c.target);
    ASSERT_NE(kept, nullptr);
    const std::string before = *kept;
    ASSERT_GT(before.size(), MiB);
    Start_Main(Script().Add(122, 0, {c.target, Flags(1, 1), c.source}).Set(V0 + 1, 1).End());
    {
      Termination_Requested_At_Touch request(kept->data() + c.touched(before));
      Run_Frames(1);
      EXPECT_TRUE(request.Touched());
    }
    EXPECT_TRUE(Str(c.target) == before) << Str(c.target).size() << " bytes, " << before.size() << " before";
    EXPECT_EQ(Var(1), 0);
    EXPECT_LT(The_Runtime_State.scene_index, 0) << "the program ends";
    EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  }
  Debug_Window_Visible = 0;
}

// Asked to end while a script shows a range of string pictures (here at the
// warning that a range of 10,000 numbers brings), the player stops between
// pictures: the first is shown, the rest are not.
TEST_F(String_Command_Test, ARequestToEndStopsAShowOfManyPicturesBetweenPictures) {
  Termination_Requested_At_Report request;
  Start_Main(Script().Add(150, 0, Text_Picture_Args(1, 10001), {"abc"}).End());
  Run_Frames(1);
  ASSERT_NE(The_Picture_List.Find(1), nullptr);
  EXPECT_EQ(The_Picture_List.Find(2), nullptr);
  EXPECT_LT(The_Runtime_State.scene_index, 0) << "the program ends";
}

// String pictures keep their texts in the same total, three copies each:
// with sixteen strings of 15.6 MiB, one of 5 MB and one of 30 KB kept, the
// short one shown on thirty pictures is refused with the report and none is
// shown; on ten it is shown. Copied onto twenty more it is refused, onto two it is
// copied; shown again in place of itself it is kept.
TEST_F(String_Command_Test, PictureTextsCountInTheTotal) {
  constexpr int32_t S2 = 3000002, S3 = 3000003, S10 = 3000010;
  constexpr size_t Long = 1000u << 14, Text = 30000;
  Put(S2, std::string(Text, 't'));
  Put(S3, std::string(5000000, 'm'));
  Keep_Sixteen_Long_Strings();
  ASSERT_EQ(Str(S10 + 14).size(), Long);
  ASSERT_TRUE(errors.reports.empty());
  auto shown = [] {
    int n = 0;
    for (const Picture& p : The_Picture_List.pictures) n += p.is_text && p.text_box.source.size() == Text;
    return n;
  };
  auto run = [&](Script script) {
    Start_Main(script.End());
    Run_Frames(1);
  };
  run(Script().Add(150, 0, Text_Picture_Args(1, 30), {"\\s[2]"}));
  EXPECT_EQ(shown(), 0);
  EXPECT_EQ(errors.reports.size(), 1u);
  run(Script().Add(150, 0, Text_Picture_Args(1, 10), {"\\s[2]"}));
  EXPECT_EQ(shown(), 10);
  run(Script().Add(290, 0, {15 << 4, 0, 11, 30, 1, 0, 0}));
  EXPECT_EQ(shown(), 10) << "copied onto twenty";
  run(Script().Add(290, 0, {15 << 4, 0, 11, 12, 1, 0, 0}));
  EXPECT_EQ(shown(), 12) << "copied onto two";
  run(Script().Add(150, 0, Text_Picture_Args(1, 12), {"\\s[2]"}));
  EXPECT_EQ(shown(), 12) << "shown again in place of itself";
  EXPECT_EQ(errors.reports.size(), 1u);
}

// A script that doubles a string to 15.6 MiB and copies it into variable
// after variable: the strings kept together stop below 256 MiB (fifteen copies
// beside the first), the first refusal is reported once, the refused
// variables stay empty and the script goes on; once long strings are let go,
// the next one is kept again.
TEST_F(String_Command_Test, ManyLongStringsStopAtTheirTotalWithOneReport) {
  const std::string total_text = Message_Text(
      u"スクリプトの文字列が合わせて大きすぎます（%d バイト）。合わせて %d バイトを超える文字列は持てません");
  const std::string total_prefix = total_text.substr(0, total_text.find("%d"));
  constexpr int32_t S10 = 3000010;
  constexpr size_t Long = 1000u << 14;
  Put(S1, std::string(1000, 'x'));
  Start_Main(Script()
                 .Loop_Count(14)
                 .Add(122, 1, {S1, Flags(1, 1), S1})
                 .Loop_End()
                 .Add(121, 0, {V0, S10, 0, 4}) // V0 = 3000010
                 .Loop_Count(20)
                 .Add(122, 1, {V0, Flags(1, 0, Indirect_Target), S1})
                 .Add_To(V0, 1, 1)
                 .Loop_End()
                 .Set(V0 + 1, 1)
                 .End());
  Run_Frames(1);
  ASSERT_EQ(Str(S1).size(), Long);
  int copies = 0;
  for (int32_t id = S10; id < S10 + 20; ++id) copies += Str(id).size() == Long;
  EXPECT_EQ(copies, 15);
  EXPECT_TRUE(Str(S10 + 15).empty());
  EXPECT_TRUE(Str(S10 + 19).empty());
  EXPECT_EQ(Var(1), 1) << "the script goes on";
  EXPECT_EQ(errors.Count(total_prefix), 1);
  EXPECT_EQ(errors.reports.size(), 1u);
  // Long strings let go: a new one is kept.
  Run_122(S10, Flags(0, 0), 0, {"short"});
  Run_122(S10 + 1, Flags(0, 0), 0, {"short"});
  Run_122(S10 + 19, Flags(1, 0), S1);
  EXPECT_EQ(Str(S10 + 19).size(), Long);
  EXPECT_EQ(errors.reports.size(), 1u);
}

// An append that moves its target's text keeps room beside it for more
// where the strings' total has that room, and takes only what the text needs
// where it has not: with sixteen strings of 15.6 MiB kept (250 MiB) beside a
// 4 MB one, some 2 MB are left: one more byte is appended to the 4 MB
// string with no report (by code 1 or code 15, which appends too), while the
// string appended to itself (another 4 MB) is refused with the report.
TEST_F(String_Command_Test, AnAppendTakesOnlyTheRoomItsTextNeedsWhenTheTotalHasNoMore) {
  const std::string total_text = Message_Text(
      u"スクリプトの文字列が合わせて大きすぎます（%d バイト）。合わせて %d バイトを超える文字列は持てません");
  const std::string total_prefix = total_text.substr(0, total_text.find("%d"));
  constexpr int32_t S2 = 3000002;
  constexpr size_t Kept = 4000000;
  struct Case {
    const char* name;
    std::vector<int32_t> args; // the command's target, flags and source
    std::string text;
    size_t size_after;
    int reports;
  } cases[] = {
      {"one byte", {S2, Flags(0, 1), 0}, "y", Kept + 1, 0},
      {"one byte by code 15", {S2, Flags(0, 15), 0}, "y", Kept + 1, 0},
      {"the string itself", {S2, Flags(1, 1), S2}, "", Kept, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Put(S2, std::string(Kept, 'k'));
    Keep_Sixteen_Long_Strings();
    ASSERT_EQ(Str(S1).size(), 1000u << 14);
    ASSERT_TRUE(errors.reports.empty());
    Run_122(c.args[0], c.args[1], c.args[2], {c.text});
    EXPECT_EQ(Str(S2).size(), c.size_after);
    EXPECT_EQ(errors.Count(total_prefix), c.reports);
    EXPECT_EQ(errors.reports.size(), size_t(c.reports));
    EXPECT_EQ(Str(3000024).size(), 1000u << 14) << "the last long copy is kept";
  }
}

// Strings the game keeps outside its string variables count in the same
// total, and so do the slots a variable far out makes: with sixteen strings
// of 15.6 MiB kept (250 MiB), a picture-tile file of the same length and a
// short text in the last string variable (whose million slots take 32 MB)
// are refused, the first with the report; once four long strings are let
// go, both are kept.
TEST_F(String_Command_Test, TileFilesAndFarVariablesCountInTheTotal) {
  constexpr int32_t S10 = 3000010, Last = 3999999;
  constexpr size_t Long = 1000u << 14;
  const std::string long_name(Long, 'g');
  Keep_Sixteen_Long_Strings();
  ASSERT_EQ(Str(S10 + 14).size(), Long);
  ASSERT_TRUE(errors.reports.empty());
  auto try_all = [&] {
    Start_Main(Script()
                   .Add(10001, 0, {20}, {long_name + "=>2,1,2/3,4"})
                   .Add(122, 0, {Last, Flags(0, 0), 0}, {"x"})
                   .End());
    Run_Frames(1);
  };
  try_all();
  EXPECT_TRUE(The_Screen_State.tile_files.size() <= 3 || The_Screen_State.tile_files[3].empty());
  EXPECT_TRUE(Str(Last).empty());
  EXPECT_LT(The_Variable_Store.String_Variables.size(), 1000000u);
  EXPECT_EQ(errors.reports.size(), 1u);
  Start_Main(Script()
                 .Add(122, 0, {S10, Flags(0, 0), 0}, {""})
                 .Add(122, 0, {S10 + 1, Flags(0, 0), 0}, {""})
                 .Add(122, 0, {S10 + 2, Flags(0, 0), 0}, {""})
                 .Add(122, 0, {S10 + 3, Flags(0, 0), 0}, {""})
                 .End());
  Run_Frames(1);
  try_all();
  ASSERT_GT(The_Screen_State.tile_files.size(), 3u);
  EXPECT_EQ(The_Screen_State.tile_files[3].size(), Long);
  EXPECT_EQ(Str(Last), "x");
  EXPECT_EQ(errors.reports.size(), 1u);
}
