#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <SDL.h>

#include "platform/back_buffer.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/window.h"
#include "support/child_processes.h"

namespace {

// A fresh 640 x 480 window at scale 1 for each test.
class Window_Test : public ::testing::Test {
protected:
  void SetUp() override {
    Library_End();
    Screen_Set_Mode(640, 480, 32, 60);
    Window_Set_Size_Scale(1.0);
    ChangeWindowMode(true);
    Screen_Set_Fullscreen_Scaling(1, 0);
    Window_Set_Message_Hook(nullptr);
    Screen_Keep_Presented_Frame(true);
    ASSERT_EQ(Library_Init(), 0);
  }
  void TearDown() override { Library_End(); }
};

// Fills the back buffer with a colour per game pixel computed by `colour`.
template <typename F> void Paint(F colour) {
  Pixel_View v = Back_Buffer_View();
  uint32_t* p = const_cast<uint32_t*>(v.pixels);
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) p[y * v.pitch + x] = colour(x, y);
}

std::vector<uint32_t> hook_commands;
intptr_t Record_Hook(void*, unsigned message, uintptr_t first, intptr_t) {
  if (message == Window_Message_System_Command) hook_commands.push_back(uint32_t(first));
  return 0;
}

} // namespace

TEST(Window_Life, CallsBeforeInitAndAfterEndAreHarmless) {
  Library_End();
  EXPECT_FALSE(Library_Is_Initialised());
  EXPECT_EQ(Message_Process(), 0);
  EXPECT_EQ(Screen_Flip(), 0);
  EXPECT_FALSE(Window_Is_Active());
  EXPECT_EQ(Window_Get_Main_Handle(), nullptr);
  Window_Test_Request_Close();
  EXPECT_EQ(Window_Set_Text("before"), 0);
  EXPECT_EQ(Window_Get_Text(), "before");
  EXPECT_EQ(Library_End(), 0);
  EXPECT_EQ(Screen_Set_Mode(0, 480, 32, 60), -1);
  EXPECT_EQ(Screen_Set_Mode(640, -1, 32, 60), -1);
  EXPECT_EQ(Window_Set_Size_Scale(0.0), -1);
}

TEST_F(Window_Test, CloseRequestEndsTheMessageLoop) {
  EXPECT_TRUE(Library_Is_Initialised());
  EXPECT_EQ(Message_Process(), 0);
  EXPECT_EQ(Window_Check_Close_Request(0), 0);
  Window_Test_Request_Close();
  EXPECT_NE(Message_Process(), 0);
  EXPECT_NE(Message_Process(), 0) << "the end stays reported";
  EXPECT_EQ(Window_Check_Close_Request(1), 1);
  EXPECT_EQ(Window_Check_Close_Request(0), 0);
  // A new window starts afresh.
  Library_End();
  ASSERT_EQ(Library_Init(), 0);
  EXPECT_EQ(Message_Process(), 0);
}

TEST_F(Window_Test, QuitEventEndsTheMessageLoop) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_NE(Message_Process(), 0);
}

TEST_F(Window_Test, FocusDecidesActiveAndReleasesKeys) {
  EXPECT_TRUE(Window_Is_Active());
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_Z;
  SDL_PushEvent(&e);
  Message_Process();
  uint8_t keys[256];
  Key_Get_State_All(keys);
  EXPECT_EQ(keys[Key_Z], 1);
  Input_Taps_Read(); // the frame has read its input: Z is now only held
  Window_Test_Set_Active(false);
  EXPECT_FALSE(Window_Is_Active());
  Key_Get_State_All(keys);
  EXPECT_EQ(keys[Key_Z], 0);
  Window_Test_Set_Active(true);
  EXPECT_TRUE(Window_Is_Active());
}

TEST_F(Window_Test, TitleScaleAndModeReachTheWindow) {
  Window_Set_Text("ゲーム");
  EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(Window_Get_Main_Handle())), "ゲーム");
  ASSERT_EQ(Window_Set_Size_Scale(2.0), 0);
  EXPECT_DOUBLE_EQ(Window_Get_Size_Scale(), 2.0);
  Message_Process();
  int w = 0, h = 0;
  Window_Get_Client_Size(&w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  ASSERT_EQ(Screen_Set_Mode(320, 240, 32, 60), 0);
  EXPECT_EQ(Back_Buffer_View().width, 320);
  EXPECT_EQ(Back_Buffer_View().height, 240);
  Message_Process();
  Window_Get_Client_Size(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST(Present_Rect, LargestRectangleOfTheGameAspectCentred) {
  struct Case {
    int ww, wh, gw, gh;
    Present_Rect want;
  } cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},
      {1280, 960, 640, 480, {0, 0, 1280, 960}},
      {1920, 1080, 640, 480, {240, 0, 1440, 1080}},
      {800, 1000, 640, 480, {0, 200, 800, 600}},
      {641, 480, 640, 480, {0, 0, 640, 480}},
      {100, 100, 800, 600, {0, 12, 100, 75}},
      {1, 1, 640, 480, {0, 0, 1, 1}},
      {0, 480, 640, 480, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Present_Rect r = Screen_Compute_Present_Rect(c.ww, c.wh, c.gw, c.gh);
    EXPECT_EQ(r.x, c.want.x) << c.ww << "x" << c.wh;
    EXPECT_EQ(r.y, c.want.y) << c.ww << "x" << c.wh;
    EXPECT_EQ(r.width, c.want.width) << c.ww << "x" << c.wh;
    EXPECT_EQ(r.height, c.want.height) << c.ww << "x" << c.wh;
  }
}

TEST_F(Window_Test, FlipKeepsTheFrameAtGameSize) {
  EXPECT_TRUE(Screen_Get_Presented_Frame().pixels.empty());
  Paint([](int x, int y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y); });
  EXPECT_EQ(Screen_Flip(), 0);
  const Presented_Frame& f = Screen_Get_Presented_Frame();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(f.flip_count, 1);
  EXPECT_EQ(f.pixels[0], 0xFF000000u);
  EXPECT_EQ(f.pixels[479 * 640 + 639], 0xFF000000u | 639u << 8 | 479u);
  // The kept frame is a copy: drawing on does not change it until the next flip.
  Paint([](int, int) { return 0xFFFFFFFFu; });
  EXPECT_EQ(f.pixels[0], 0xFF000000u);
  Screen_Flip();
  EXPECT_EQ(f.pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(f.flip_count, 2);
}

// Headless nothing shows the window: a flip copies the frame only for a
// reader that asked for it, and the window read back shows the kept frame.
TEST_F(Window_Test, HeadlessFlipsCopyOnlyForAReader) {
  Screen_Keep_Presented_Frame(false);
  Paint([](int, int) { return 0xFF102030u; });
  Screen_Flip();
  EXPECT_TRUE(Screen_Get_Presented_Frame().pixels.empty());
  EXPECT_EQ(Screen_Get_Presented_Frame().flip_count, 1);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(Screen_Read_Window_Pixels(px, &w, &h));
  EXPECT_EQ(px[size_t(240) * w + 320] | 0xFF000000u, 0xFF102030u);

  Screen_Keep_Presented_Frame(true);
  Paint([](int, int) { return 0xFF405060u; });
  Screen_Flip();
  Paint([](int, int) { return 0xFFFFFFFFu; }); // the next frame's drawing
  ASSERT_TRUE(Screen_Read_Window_Pixels(px, &w, &h));
  EXPECT_EQ(px[size_t(240) * w + 320] | 0xFF000000u, 0xFF405060u);
  EXPECT_EQ(Screen_Get_Presented_Frame().pixels[0], 0xFF405060u);
}

TEST_F(Window_Test, PresentScalesWithNearestSamplingAndLetterboxes) {
  // A checkerboard of single game pixels, shown in a window 2.5 times as wide
  // and twice as high: 2x scale, black bands left and right.
  Paint([](int x, int y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFFFF0000u; });
  Screen_Flip();
  Window_Test_Resize(1600, 960);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(Screen_Read_Window_Pixels(px, &w, &h));
  ASSERT_EQ(w, 1600);
  ASSERT_EQ(h, 960);
  Present_Rect r = Screen_Get_Present_Rect();
  EXPECT_EQ(r.x, 160);
  EXPECT_EQ(r.width, 1280);
  auto at = [&](int x, int y) { return px[size_t(y) * w + x] | 0xFF000000u; };
  EXPECT_EQ(at(0, 0), 0xFF000000u);
  EXPECT_EQ(at(159, 500), 0xFF000000u);
  EXPECT_EQ(at(1440, 500), 0xFF000000u);
  // Game pixel (0,0) red covers window 160..161 x 0..1; (1,0) white next to it.
  EXPECT_EQ(at(160, 0), 0xFFFF0000u);
  EXPECT_EQ(at(161, 1), 0xFFFF0000u);
  EXPECT_EQ(at(162, 0), 0xFFFFFFFFu);
  EXPECT_EQ(at(163, 1), 0xFFFFFFFFu);
  EXPECT_EQ(at(160, 2), 0xFFFFFFFFu);
}

TEST_F(Window_Test, LinearSamplingBlendsAtEdges) {
  // Left half black, right half white; scaled 3x the edge gets grey pixels
  // with linear sampling and none with nearest.
  Paint([](int x, int) { return x < 320 ? 0xFF000000u : 0xFFFFFFFFu; });
  Window_Test_Resize(1920, 1440);
  auto greys = [&] {
    Screen_Flip();
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(Screen_Read_Window_Pixels(px, &w, &h));
    int n = 0;
    for (int x = 0; x < w; ++x) {
      uint32_t g = px[size_t(700) * w + x] & 0xFF;
      if (g > 0x10 && g < 0xF0) ++n;
    }
    return n;
  };
  Screen_Set_Fullscreen_Scaling(1, 0);
  EXPECT_EQ(greys(), 0);
  Screen_Set_Fullscreen_Scaling(0, 0);
  EXPECT_GT(greys(), 0);
}

TEST_F(Window_Test, MaximiseAndRestoreReachTheHook) {
  hook_commands.clear();
  Window_Set_Message_Hook(Record_Hook);
  Window_Maximize();
  EXPECT_TRUE(Window_Is_Maximized());
  Window_Restore();
  EXPECT_FALSE(Window_Is_Maximized());
  Message_Process();
  ASSERT_GE(hook_commands.size(), 2u);
  EXPECT_EQ(hook_commands[0], Window_Command_Maximize);
  EXPECT_EQ(hook_commands[1], Window_Command_Restore);
}

TEST_F(Window_Test, DisplaysAndSettingsAnswer) {
  EXPECT_GE(Screen_Get_Display_Count(), 1);
  EXPECT_EQ(Screen_Select_Display(-1), 0);
  EXPECT_EQ(Screen_Select_Display(7), 0) << "a missing display falls back to the first";
  EXPECT_GT(Screen_Get_Refresh_Rate(), 0);
  EXPECT_GE(Screen_Get_Desktop_Depth(), 16);
  int w = 0, h = 0;
  Screen_Get_Desktop_Size(&w, &h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_EQ(ChangeWindowMode(false), 0);
  EXPECT_FALSE(Window_Is_Windowed());
  EXPECT_EQ(ChangeWindowMode(true), 0);
  EXPECT_EQ(Window_Set_Style_Mode(2), 0);
  EXPECT_EQ(Window_Set_Style_Mode(7), 0);
  EXPECT_EQ(Window_Set_Run_In_Background(1), 0);
  EXPECT_TRUE(Window_Get_Run_In_Background());
  int x = -5, y = -5;
  EXPECT_EQ(Window_Get_Position(&x, &y), 0);
}

namespace {
void Push_Window_Event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  SDL_PushEvent(&e);
}
} // namespace

TEST_F(Window_Test, InactiveGameRunningInTheBackgroundGoesOn) {
  Window_Set_Run_In_Background(1);
  Window_Test_Allow_Pause(true);
  Push_Window_Event(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(Message_Process(), 0);
  EXPECT_FALSE(Window_Is_Active());
  Window_Test_Allow_Pause(false);
  Window_Set_Run_In_Background(0);
}

TEST_F(Window_Test, InactiveGameWaitsForTheFocusOrTheClose) {
  // Not running in the background, the pump returns only once the focus is
  // back or the window is closed.
  struct Case {
    Uint8 resume;
    bool ends;
  } cases[] = {{SDL_WINDOWEVENT_FOCUS_GAINED, false}, {SDL_WINDOWEVENT_CLOSE, true}};
  for (const auto& c : cases) {
    Library_End();
    ASSERT_EQ(Library_Init(), 0);
    Window_Set_Run_In_Background(0);
    Window_Test_Allow_Pause(true);
    Push_Window_Event(SDL_WINDOWEVENT_FOCUS_LOST);
    std::atomic<bool> pushed{false};
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      pushed = true;
      Push_Window_Event(c.resume);
    });
    int result = Message_Process();
    EXPECT_TRUE(pushed) << "the pump waited for the event";
    other.join();
    EXPECT_EQ(result != 0, c.ends);
    EXPECT_EQ(Window_Is_Active(), !c.ends);
    Window_Test_Allow_Pause(false);
  }
}

TEST_F(Window_Test, PausedWindowShowsItsLastFrameAgainWhenUncoveredOrRestored) {
  // While the game waits for the focus no frame is drawn: a window dragged
  // over it, or a restore from the task bar, gets the last frame presented again.
  for (Uint8 uncover : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESTORED}) {
    Library_End();
    ASSERT_EQ(Library_Init(), 0);
    EXPECT_EQ(Message_Process(), 0); // the window's own first events
    Paint([](int, int) { return 0xFF204060u; });
    Screen_Flip();
    Paint([](int, int) { return 0xFFFFFFFFu; }); // half-drawn: never presented
    const int presents = Screen_Get_Presented_Frame().present_count;
    Window_Set_Run_In_Background(0);
    Window_Test_Allow_Pause(true);
    Push_Window_Event(SDL_WINDOWEVENT_FOCUS_LOST);
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      Push_Window_Event(uncover);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      Push_Window_Event(SDL_WINDOWEVENT_FOCUS_GAINED);
    });
    EXPECT_EQ(Message_Process(), 0);
    other.join();
    Window_Test_Allow_Pause(false);
    const Presented_Frame& shown = Screen_Get_Presented_Frame();
    EXPECT_EQ(shown.flip_count, 1) << int(uncover);
    EXPECT_EQ(shown.present_count, presents + 1) << int(uncover);
    ASSERT_FALSE(shown.pixels.empty());
    EXPECT_EQ(shown.pixels[0], 0xFF204060u) << "the frame kept is the one presented";
    std::vector<uint32_t> window;
    int w = 0, h = 0;
    if (Screen_Read_Window_Pixels(window, &w, &h)) {
      EXPECT_EQ(window[size_t(h / 2) * w + w / 2], 0xFF204060u);
    }
  }
}

TEST_F(Window_Test, PresentedFrameIsReadBackWhenNoCopyIsKept) {
  // With a real window no copy of each frame is kept: the last frame is read
  // back from the renderer when a report needs it. Headless a flip uploads
  // nothing; the frame reaches the renderer when the window is read.
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  for (bool kept : {true, false}) {
    Screen_Keep_Presented_Frame(kept);
    Paint(
        [](int x, int y) { return 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | 0x40u; });
    Screen_Flip();
    if (!kept) {
      Paint([](int, int) { return 0xFFFFFFFFu; });
      EXPECT_FALSE(Screen_Read_Presented_Frame(pixels, &w, &h)) << "never the half-drawn frame";
      Screen_Flip();
      Paint([](int x, int y) {
        return 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | 0x40u;
      });
      Screen_Flip();
      ASSERT_TRUE(Screen_Read_Window_Pixels(pixels, &w, &h));
    }
    Paint([](int, int) { return 0xFFFFFFFFu; });
    ASSERT_TRUE(Screen_Read_Presented_Frame(pixels, &w, &h)) << kept;
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    EXPECT_EQ(pixels[0], 0xFF000040u) << kept;
    EXPECT_EQ(pixels[size_t(100) * 640 + 300], 0xFF000000u | 44u << 16 | 100u << 8 | 0x40u) << kept;
  }
  Screen_Keep_Presented_Frame(true);
}

TEST_F(Window_Test, AProgramThePlayerWaitsForAnswersByItsEndUnlessThePlayerMustEnd) {
  // The desktop's opener of a file or a page is waited for (it may run a
  // browser until the browser is closed). Its end status is the answer; a
  // request to end the player, or a close of its window, ends the wait, and
  // the program runs on by itself. The program here runs until its hold
  // file goes (five seconds at most), then leaves a mark and ends with the
  // status it is given.
  char made[] = "/tmp/spawn_wait_XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string place = std::string(made) + "/";
  const std::string program = place + "opener", hold = place + "hold", mark = hold + ".ended";
  {
    std::ofstream out(program);
    out << "#!/bin/sh\n"
           "i=0\n"
           "while [ -e \"$1\" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done\n"
           ": > \"$1.ended\"\n"
           "exit \"$2\"\n";
  }
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  enum class Meanwhile { Nothing, Request_To_End, Close };
  struct Case {
    const char* name;
    bool held;
    const char* status;
    Meanwhile meanwhile;
    bool answer;
  } cases[] = {
      {"a program that ends well", false, "0", Meanwhile::Nothing, true},
      {"a program that fails", false, "3", Meanwhile::Nothing, false},
      {"a request to end while it runs", true, "0", Meanwhile::Request_To_End, false},
      {"a close of the window while it runs", true, "0", Meanwhile::Close, false},
  };
  for (const Case& c : cases) {
    Library_End();
    ASSERT_EQ(Library_Init(), 0);
    Process_Catch_Termination();
    std::remove(mark.c_str());
    if (c.held) std::ofstream(hold).put('h');
    const std::vector<pid_t> before = Children_Of(getpid());
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (c.meanwhile == Meanwhile::Request_To_End) std::raise(SIGTERM);
      if (c.meanwhile == Meanwhile::Close) Push_Window_Event(SDL_WINDOWEVENT_CLOSE);
    });
    const bool answer = Process_Spawn({program, hold, c.status});
    other.join();
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(std::filesystem::exists(mark), !c.held) << c.name << ": the wait did not end with the program";
    // The program left running ends once its hold goes; it is reaped here.
    std::vector<pid_t> running;
    for (pid_t child : Children_Of(getpid()))
      if (std::find(before.begin(), before.end(), child) == before.end()) running.push_back(child);
    std::remove(hold.c_str());
    for (pid_t child : running)
      if (child > 0) waitpid(child, nullptr, 0);
    Process_Release_Termination(); // the request is forgotten
  }
  std::filesystem::remove_all(place);
}
