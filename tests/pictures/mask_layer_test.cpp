// The mask layer: its replay log of fills and image draws, the screen
// position of a drawn mask image, the report of a missing image, the replay
// after a graphics reset, and switching drawing through the mask on and off.
#include "picture_fixture.h"
#include "pictures/mask_layer.h"
#include "platform/back_buffer.h"

namespace {

struct Mask_Layer_Test : Picture_Test {
  void SetUp() override {
    Picture_Test::SetUp();
    Mask_Screen_Delete();
    Mask_Delete_All();
  }
  void TearDown() override {
    Mask_Screen_Set_Active(0);
    Mask_Screen_Delete();
    Mask_Delete_All();
    Picture_Test::TearDown();
  }
  // A white (masking) image with a black (letting through) square in its middle.
  void Mask_Image(const std::string& name, int w, int h) {
    Demo_Canvas canvas(w, h, 0xFFFFFFFF);
    canvas.Fill_Rect(w / 4, h / 4, w / 2, h / 2, 0xFF000000);
    ASSERT_TRUE(canvas.Save_Png((folder / "Data" / name).string()));
  }
  using Entry = std::array<int32_t, 3>;
  // Every mask-screen value of a row, as a string of 0 and 1.
  static std::string Mask_Row_Text(int y, int width) {
    std::string row;
    for (int x = 0; x < width; x++) row += char('0' + Mask_Screen_Get(x, y));
    return row;
  }
};

TEST_F(Mask_Layer_Test, LogHoldsTheFillAndTheDrawsSinceIt) {
  Mask_Image("m.png", 64, 32);
  EXPECT_TRUE(The_Mask_Layer.replay_log.empty());
  Fill_Mask_Layer(1);
  EXPECT_EQ(The_Mask_Layer.created, 1);
  Draw_Mask_Image("m.png", 10, 20, 0, 0);
  Draw_Mask_Image("m.png", -20000, 0, 1, 0); // far off the left: kept at -9998
  Draw_Mask_Image("m.png", 5, 5, 2, 0);      // no such combine type: neither drawn nor logged
  EXPECT_EQ(The_Mask_Layer.replay_log,
            (std::vector<Entry>{{Mask_Fill_Marker, -1, 1}, {10, 20, 0}, {-9998, 0, 1}}));
  EXPECT_EQ(The_Mask_Layer.replay_names, (std::vector<std::string>{"", "m.png", "m.png"}));
  EXPECT_EQ(The_Mask_Layer.mask_handles.size(), 1u); // loaded once
  Fill_Mask_Layer(0);
  EXPECT_EQ(The_Mask_Layer.replay_log, (std::vector<Entry>{{Mask_Fill_Marker, -1, 0}}));
}

TEST_F(Mask_Layer_Test, CentredImageAtScaleTwo) {
  Back_Buffer_Resize(640, 480);
  The_Screen_Metrics.scale = 2;
  Mask_Image("m.png", 64, 32);
  Draw_Mask_Image("m.png", 100, 50, 0, 1);
  ASSERT_EQ(The_Mask_Layer.replay_log.size(), 2u); // the creation's fill, then the draw
  EXPECT_EQ(The_Mask_Layer.replay_log[1], (Entry{168, 84, 0}));
  // The square in the middle lets draws through; the rest of the image masks.
  EXPECT_EQ(Mask_Screen_Get(168, 84), 1);
  EXPECT_EQ(Mask_Screen_Get(168 + 32, 84 + 16), 0);
  EXPECT_EQ(Mask_Screen_Get(167, 84), 0);
}

TEST_F(Mask_Layer_Test, MissingImageIsReportedOnceUntilCleared) {
  Draw_Mask_Image("gone.png", 0, 0, 0, 0);
  Draw_Mask_Image("gone.png", 0, 0, 0, 0);
  EXPECT_EQ(Reports_With("gone.png"), 1);
  EXPECT_EQ(The_Mask_Layer.mask_handles.at("gone.png"), -1);
  Clear_Mask_Layer();
  EXPECT_TRUE(The_Mask_Layer.mask_handles.empty());
  Draw_Mask_Image("gone.png", 0, 0, 0, 0);
  EXPECT_EQ(Reports_With("gone.png"), 2);
  // A name leading out of the game folder is not read, though the file is there.
  const std::string outside = folder.filename().string() + "_outside.png";
  Mask_Image("../../" + outside, 8, 8);
  Draw_Mask_Image("../../" + outside, 0, 0, 0, 0);
  EXPECT_EQ(The_Mask_Layer.mask_handles.at("../../" + outside), -1);
  std::filesystem::remove(folder.parent_path() / outside);
}

TEST_F(Mask_Layer_Test, ClearDeletesTheImagesAndEmptiesTheScreen) {
  Mask_Image("m.png", 16, 16);
  Fill_Mask_Layer(1);
  Draw_Mask_Image("m.png", 0, 0, 0, 0);
  const int32_t handle = The_Mask_Layer.mask_handles.at("m.png");
  EXPECT_EQ(Mask_Get_Size(handle, nullptr, nullptr), 0);
  Clear_Mask_Layer();
  EXPECT_EQ(Mask_Get_Size(handle, nullptr, nullptr), -1); // deleted as a mask, not left behind
  EXPECT_EQ(Mask_Screen_Get(100, 100), 0);
  EXPECT_EQ(The_Mask_Layer.replay_log, (std::vector<Entry>{{Mask_Fill_Marker, -1, 0}}));
}

TEST_F(Mask_Layer_Test, ReplayRebuildsTheScreenInOrderAndKeepsTheLog) {
  Mask_Image("m.png", 16, 8);
  Mask_Image("n.png", 8, 8);
  Fill_Mask_Layer(1);
  Draw_Mask_Image("m.png", 4, 0, 0, 0);
  Draw_Mask_Image("n.png", 8, 0, 1, 0);
  const std::string row0 = Mask_Row_Text(0, 32), row3 = Mask_Row_Text(3, 32);
  const auto log = The_Mask_Layer.replay_log;
  // The reset loses the mask screen; the replay brings it back.
  Mask_Screen_Delete();
  Mask_Delete_All();
  The_Mask_Layer.Replay();
  EXPECT_EQ(Mask_Row_Text(0, 32), row0);
  EXPECT_EQ(Mask_Row_Text(3, 32), row3);
  EXPECT_EQ(The_Mask_Layer.replay_log, log);
  EXPECT_EQ(The_Mask_Layer.logging_enabled, 1);
  // A second reset replays the same; a file gone meanwhile is reported.
  std::filesystem::remove(folder / "Data" / "n.png");
  The_Mask_Layer.Replay();
  EXPECT_EQ(Reports_With("n.png"), 1);
  EXPECT_EQ(The_Mask_Layer.replay_log, log);
}

TEST_F(Mask_Layer_Test, MaskUseOnlyOnceTheLayerExists) {
  Mask_Screen_Create(); // made by someone else: the layer does not know it
  Set_Mask_Use(1);
  EXPECT_EQ(Mask_Screen_Is_Active(), 0);
  Fill_Mask_Layer(0);
  struct Case {
    int value, active;
  };
  for (const Case& c : {Case{1, 1}, Case{5, 1}, Case{0, 0}, Case{2, 0}, Case{1, 1}, Case{-1, 0}}) {
    Set_Mask_Use(c.value);
    EXPECT_EQ(Mask_Screen_Is_Active(), c.active) << c.value;
  }
}

TEST_F(Mask_Layer_Test, PicturesDrawnThroughTheMask) {
  Image("white.png", 32, 8, 0xFFFFFFFF);
  Mask_Image("m.png", 32, 8); // masks all but x 8..23, y 2..5
  Fill_Mask_Layer(0);
  Draw_Mask_Image("m.png", 0, 0, 0, 0);
  Show(1, "white.png");
  Show(2, "white.png", 0, 10);
  Apply_Picture_Effect(1, 1, 1001, 0, 0, 0, 0);
  Screen_Clear();
  Draw_Picture_Layer(0);
  auto white = [](int x, int y) {
    return (Graph_Get_Pixel(Back_Buffer_Screen, x, y) & 0xFFFFFF) == 0xFFFFFF;
  };
  EXPECT_FALSE(white(4, 3));             // masked
  EXPECT_TRUE(white(12, 3));             // through the hole
  EXPECT_FALSE(white(12, 0));            // masked
  EXPECT_TRUE(white(4, 13));             // the other picture does not use the mask
  EXPECT_EQ(Mask_Screen_Is_Active(), 0); // the layer switches the mask off after it
}

} // namespace
