#include <gtest/gtest.h>

#include "driver/system_keys.h"
#include "interpreter/system_values.h"
#include "platform/window.h"
#include "shell/game_ini.h"
#include "shell/globals.h"

// System value 138 switches the screen mode through the driver's switch,
// which also reloads the graphics, and reads back the mode it set.
TEST(Screen_Mode_Test, ScriptsSwitchBetweenWindowMaximisedAndFullScreen) {
  Reset_World();
  Library_End();
  Screen_Set_Mode(320, 240, 32, 60);
  ChangeWindowMode(true);
  ASSERT_EQ(Library_Init(), 0);
  The_System_Value_Services().set_screen_mode = Switch_Screen_Mode;

  struct Step {
    int mode, windowed, maximised, flag;
  };
  const Step steps[] = {{2, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 1, 0, 1}, {7, 0, 0, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mode);
    Set_System_Variable(138, step.mode);
    EXPECT_EQ(Window_Is_Windowed(), step.windowed != 0);
    EXPECT_EQ(Window_Maximized, step.maximised);
    EXPECT_EQ(The_Config_Settings.WindowModeFlag, step.flag);
    EXPECT_EQ(Get_System_Variable(138), step.mode > 2 ? 2 : step.mode);
  }
  Reset_System_Value_Services();
  Library_End();
  Reset_World();
}
