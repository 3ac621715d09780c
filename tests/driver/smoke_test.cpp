#include <gtest/gtest.h>

#include "driver/game_main.h"

TEST(Smoke, EntryPointLinks) { EXPECT_NE(&Game_Main, nullptr); }
