/*
 * Checks the text that a store into a watched value appends to the debug log. The tests call the
 * trace methods of a fresh Event_Interpreter directly, with no script running. The place named in
 * the text comes from the current event and line globals, which the fixture sets, and its wording
 * from Message_Language. Value_Watch_Ids selects the values that are traced, and the number store
 * still takes place when the trace is off.
 */
#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/text_convert.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/debug_window.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "variables/variable_store.h"

namespace {

struct Value_Watch_Test : Interpreter_Test {
  int saved_language = 0;
  void SetUp() override {
    Interpreter_Test::SetUp();
    // The language is a global that outlives the test, so TearDown puts it back for the tests that
    // follow.
    saved_language = Message_Language;
    Common_Events.Resize(4);
    The_Variable_Store.Reset();
    // Five variables make 2000004 the last normal one, so a store to 2000009 is out of range.
    The_Variable_Store.Variable_Sets[0].assign(5, 0);
    Debug_Window_Visible = 1;
    Debug_Log.clear();
    Current_Map_Event_Id = -1;
    Current_Common_Event_Id = 3;
    Current_Line = 12;
  }
  void TearDown() override {
    Message_Language = saved_language;
    Interpreter_Test::TearDown();
  }
  static std::string In_Code_Page(const std::string& text) {
    return Utf8_To_Code_Page(Game_Locale_Name(), text.c_str());
  }
};

} // namespace

TEST_F(Value_Watch_Test, TraceTextInBothLanguages) {
  struct Case {
    int language;
    int map_event;
    const char* expected;
  };
  const Case cases[] = {
      {0, -1, "# ValWatch=>  2000004 = 7\r\n     -->[ｺﾓﾝ3/12行]\r\n"},
      {1, -1, "# ValWatch=>  2000004 = 7\r\n     -->[Cmn3/Line12]\r\n"},
      {0, 8, "# ValWatch=>  2000004 = 7\r\n     -->[MapEv8/ｺﾓﾝ3/12行]\r\n"},
      {1, 8, "# ValWatch=>  2000004 = 7\r\n     -->[MapEv8/Cmn3/Line12]\r\n"},
  };
  Value_Watch_Ids = {2000004};
  for (const Case& c : cases) {
    Message_Language = c.language;
    Current_Map_Event_Id = c.map_event;
    Debug_Log.clear();
    Debug_Window_Dirty = 0;
    Event_Interpreter e;
    e.Trace_Number_Store(2000004, 7);
    EXPECT_EQ(Debug_Log, In_Code_Page(c.expected)) << c.language << " " << c.map_event;
    EXPECT_EQ(Debug_Window_Dirty, 1);
  }
}

TEST_F(Value_Watch_Test, StringStoresAndAbsoluteIds) {
  Message_Language = 1;
  Value_Watch_Ids = {3000001, 15000307, 15000103, 2000009};
  Event_Interpreter e;
  // Slot 3 of common event 1 is 15000000 + 1 * 100 + 3 = 15000103, the ID that the watch list must
  // hold; the Cmn3 in the text still comes from Current_Common_Event_Id.
  e.Common_Event_Id = 1;
  e.Trace_String_Store(3000001, "abc");
  EXPECT_EQ(Debug_Log, In_Code_Page("# ValWatch=>  3000001 = abc\r\n     -->[Cmn3/Line12]\r\n"));
  Debug_Log.clear();
  e.Trace_Number_Store(1600003, 5); // the running common event's slot 3
  EXPECT_EQ(Debug_Log, In_Code_Page("# ValWatch=>  15000103 = 5\r\n     -->[Cmn3/Line12]\r\n"));
  Debug_Log.clear();
  e.Trace_Number_Store(2000009, 1); // beyond the normal variables: traced, then refused
  EXPECT_EQ(Debug_Log, In_Code_Page("# ValWatch=>  2000009 = 1\r\n     -->[Cmn3/Line12]\r\n"));
  EXPECT_EQ(errors.reports.size(), 1u);
  Debug_Log.clear();
  e.Trace_Number_Store(2000001, 1); // not watched
  EXPECT_EQ(Debug_Log, "");
}

TEST_F(Value_Watch_Test, NothingIsTracedWhileTheDebugWindowIsClosed) {
  Value_Watch_Ids = {2000004};
  Debug_Window_Visible = 0;
  Event_Interpreter e;
  e.Trace_Number_Store(2000004, 7);
  EXPECT_EQ(Debug_Log, "");
  EXPECT_EQ(The_Variable_Store.Get_Number(2000004), 7);
}
