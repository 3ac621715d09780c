// Cut pictures (a <CUT/X.../Y...> tag before the file name) share the cached
// image of the file after the tag: the purge keeps it while they show it and
// frees it once they leave it, and a release loads it again for them.
#include <algorithm>

#include "picture_fixture.h"

namespace {

constexpr uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF, Yellow = 0xFFFFFF00;
const char* const Right_Half = "<CUT/X16-32/Y0-16>halves.png";

struct Picture_Cut : Picture_Test {
  // 32 x 16: the left half `left`, the right half `right`.
  void Halves(uint32_t left, uint32_t right) {
    Demo_Canvas canvas(32, 16, left);
    canvas.Fill_Rect(16, 0, 16, 16, right);
    ASSERT_TRUE(canvas.Save_Png((folder / "Data" / "halves.png").string()));
  }
  static bool Cached(const std::string& name) {
    const std::vector<std::string>& names = The_Picture_Image_Cache.names;
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  // The colour picture 1 draws at the top left of the screen.
  static uint32_t Drawn() {
    Screen_Clear();
    Draw_Picture_Layer(0);
    return Graph_Get_Pixel(Back_Buffer_Screen, 2, 2) | 0xFF000000u;
  }
};

TEST_F(Picture_Cut, TheImageStaysWhileACutPictureShowsItAfterAnotherPictureLeavesIt) {
  Halves(Red, Blue);
  Image("other.png", 8, 8, 0xFF00FF00);
  struct Case {
    const char* what;
    bool fade; // picture 2 leaves the file by a faded erase, else by showing another file
  };
  for (const Case& c : {Case{"another file", false}, Case{"a faded erase", true}}) {
    The_Picture_List.Clear(true);
    Picture& cut = Show(1, Right_Half);
    EXPECT_EQ(cut.width, 16);
    Show(2, "halves.png", 100, 100);
    if (c.fade)
      Erase_Pictures(2, 2, 3, 0, Picture_Keep_Tint);
    else
      Show(2, "other.png", 100, 100);
    for (int i = 0; i < 5; i++) Update_Pictures();
    EXPECT_TRUE(Cached("halves.png")) << c.what;
    EXPECT_EQ(Drawn(), Blue) << c.what;
  }
  EXPECT_TRUE(Picture_Reports().empty());
}

TEST_F(Picture_Cut, TheImageIsFreedOnceTheCutPictureLeavesIt) {
  Halves(Red, Blue);
  Image("other.png", 8, 8, 0xFF00FF00);
  Show(1, Right_Half);
  Show(1, "other.png");
  Update_Pictures();
  EXPECT_FALSE(Cached("halves.png"));
  Show(1, Right_Half);
  Update_Pictures();
  EXPECT_TRUE(Cached("halves.png"));
  Erase_Pictures(1, 1, 2, 0, Picture_Keep_Tint);
  for (int i = 0; i < 4; i++) Update_Pictures();
  EXPECT_EQ(The_Picture_List.Find(1), nullptr);
  EXPECT_FALSE(Cached("halves.png"));
}

TEST_F(Picture_Cut, AReleaseLoadsTheFileAgainForTheCutPicture) {
  Halves(Red, Blue);
  Picture& cut = Show(1, Right_Half);
  EXPECT_EQ(Drawn(), Blue);
  Halves(Red, Yellow); // the file changes on disk, as a capture written over it does
  Release_Cached_Image("HALVES.PNG");
  EXPECT_TRUE(Cached("halves.png"));
  EXPECT_EQ(cut.width, 16);
  EXPECT_EQ(cut.height, 16);
  EXPECT_EQ(Drawn(), Yellow);
}

} // namespace
