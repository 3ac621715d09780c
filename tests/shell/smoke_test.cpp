/*
 * Taking the address of Game_Main makes the link fail without its definition.
 */
#include <gtest/gtest.h>

#include "shell/game_main.h"

TEST(Smoke, EntryPointLinks) { EXPECT_NE(&Game_Main, nullptr); }
