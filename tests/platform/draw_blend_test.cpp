// Blend modes, brightness and the transparency flag over a known background.
#include "draw_fixture.h"

namespace {

constexpr uint32_t Background = 0xFF406080u;

// param scales the source's alpha in every mode but 0. Red of the opaque source, 192 over 64, at
// param 128: mode 1 gives 192 * 128 / 255 + 64 * 127 / 255 = 128 (0x80), mode 2 gives 64 + 96 =
// 160 (0xA0), and mode 3 gives 64 - 96, held at 0. At param 255, mode 10 gives 255 - 192 = 63
// (0x3F) and mode 11 gives 64 * 192 / 255 = 48 (0x30).
struct Blend_Case {
  int mode, param;
  const char* source; // "opaque" 0xFFC08040, "half" the same colour at alpha 128
  uint32_t want;
};

// Expected values from the pixel rules of graph.h, worked out in floating point.
const Blend_Case blend_cases[] = {
    {0, 0, "opaque", 0xFFC08040u},
    {0, 0, "half", 0xFF807060u},
    {0, 128, "opaque", 0xFFC08040u},
    {0, 128, "half", 0xFF807060u},
    {0, 255, "opaque", 0xFFC08040u},
    {0, 255, "half", 0xFF807060u},
    {1, 0, "opaque", 0xFF406080u},
    {1, 0, "half", 0xFF406080u},
    {1, 128, "opaque", 0xFF807060u},
    {1, 128, "half", 0xFF606870u},
    {1, 255, "opaque", 0xFFC08040u},
    {1, 255, "half", 0xFF807060u},
    {2, 0, "opaque", 0xFF406080u},
    {2, 0, "half", 0xFF406080u},
    {2, 128, "opaque", 0xFFA0A0A0u},
    {2, 128, "half", 0xFF708090u},
    {2, 255, "opaque", 0xFFFFE0C0u},
    {2, 255, "half", 0xFFA0A0A0u},
    {3, 0, "opaque", 0xFF406080u},
    {3, 0, "half", 0xFF406080u},
    {3, 128, "opaque", 0xFF002060u},
    {3, 128, "half", 0xFF104070u},
    {3, 255, "opaque", 0xFF000040u},
    {3, 255, "half", 0xFF002060u},
    {10, 0, "opaque", 0xFF406080u},
    {10, 0, "half", 0xFF406080u},
    {10, 128, "opaque", 0xFF3F70A0u},
    {10, 128, "half", 0xFF406890u},
    {10, 255, "opaque", 0xFF3F7FBFu},
    {10, 255, "half", 0xFF3F70A0u},
    {11, 0, "opaque", 0xFF406080u},
    {11, 0, "half", 0xFF406080u},
    {11, 128, "opaque", 0xFF384850u},
    {11, 128, "half", 0xFF3C5468u},
    {11, 255, "opaque", 0xFF303020u},
    {11, 255, "half", 0xFF384850u},
    // An unknown mode blends as alpha.
    {4, 0, "opaque", 0xFF406080u},
    {4, 128, "half", 0xFF606870u},
    {4, 255, "opaque", 0xFFC08040u},
};

// Any name but "opaque" gives the half colour. The alpha is straight; Solid_Graph premultiplies it
// when it fills the graph.
uint32_t Source_Colour(const char* name) { return std::string(name) == "opaque" ? 0xFFC08040u : 0x80C08040u; }

} // namespace

TEST(Draw_Blend, EveryModeOverAKnownBackground) {
  for (const auto& c : blend_cases) {
    // Wide enough for the vector path and its remainder.
    Fresh_Drawing(9, 1);
    int source = Solid_Graph(9, 1, Source_Colour(c.source));
    Draw_Set_Screen(-2);
    Screen_Clear();
    // The background goes down before the blend mode is set; drawn afterwards it would itself be
    // blended.
    Draw_Box(0, 0, 9, 1, Background & 0xFFFFFF, 1);
    Draw_Set_Blend_Mode(c.mode, c.param);
    ASSERT_EQ(Draw_Graph(0, 0, source, 1), 0);
    for (int x = 0; x < 9; ++x)
      EXPECT_TRUE(Near_Pixel(Screen_Pixel(x, 0), c.want))
          << "mode " << c.mode << " param " << c.param << " " << c.source << " x " << x;
  }
}

TEST(Draw_Blend, ParamIsClampedToItsRange) {
  struct Case {
    int given, stored;
  } cases[] = {{-5, 0}, {0, 0}, {255, 255}, {999, 255}};
  for (auto c : cases) {
    Draw_Set_Blend_Mode(1, c.given);
    int mode = 0, param = 0;
    Draw_Get_Blend_Mode(&mode, &param);
    EXPECT_EQ(param, c.stored) << c.given;
  }
}

TEST(Draw_Blend, TransparencyFlagAndBrightness) {
  struct Case {
    const char* what;
    // r, g and b scale the source's channels before blending: 192 * 128 / 255 = 96 (0x60) when red
    // is halved. With mode 2 and only green kept, green becomes 96 + 128 = 224 (0xE0) while red
    // and blue stay at the background's 64 and 128.
    int mode, param, trans, r, g, b;
    uint32_t source, want;
  } cases[] = {
      // Trans off ignores the source's alpha: the stored (premultiplied) colour is copied.
      {"none, trans off", 0, 255, 0, 255, 255, 255, 0x80C08040u, 0xFF604020u},
      {"none, trans on", 0, 255, 1, 255, 255, 255, 0x80C08040u, 0xFF807060u},
      {"fully transparent pixel, trans on", 0, 255, 1, 255, 255, 255, 0x00C08040u, Background},
      {"brightness halves red only", 0, 255, 1, 128, 255, 255, 0xFFC08040u, 0xFF608040u},
      {"brightness 0 gives black", 0, 255, 1, 0, 0, 0, 0xFFC08040u, 0xFF000000u},
      {"brightness clamps above 255", 0, 255, 1, 999, 999, 999, 0xFFC08040u, 0xFFC08040u},
      {"brightness with additive", 2, 255, 1, 0, 255, 0, 0xFFC08040u, 0xFF40E080u},
      {"alpha 254 is nearly mode 0", 1, 254, 1, 255, 255, 255, 0xFFC08040u, 0xFFC08040u},
  };
  for (const auto& c : cases) {
    Fresh_Drawing(5, 1);
    int source = Solid_Graph(5, 1, c.source);
    Draw_Box(0, 0, 5, 1, Background & 0xFFFFFF, 1);
    Draw_Set_Blend_Mode(c.mode, c.param);
    Draw_Set_Bright(c.r, c.g, c.b);
    Draw_Graph(0, 0, source, c.trans);
    EXPECT_TRUE(Near_Pixel(Screen_Pixel(2, 0), c.want)) << c.what;
  }
}

// On an empty graph the first draw leaves the source itself, alpha 128 included, where the back
// buffer would read as opaque.
TEST(Draw_Blend, DrawingOntoATransparentGraphKeepsTheSourceAlpha) {
  Fresh_Drawing();
  int target = Graph_Make_Drawable(4, 1, 1);
  int source = Solid_Graph(4, 1, 0x80C08040u);
  ASSERT_EQ(Draw_Set_Screen(target), 0);
  Draw_Graph(0, 0, source, 1);
  EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(target, 1, 0), 0x80C08040u));
  // Param 128 lowers the source's alpha from 128 to 64, which is then laid over the 128 already in
  // the target.
  Draw_Set_Blend_Mode(1, 128);
  Draw_Graph(0, 0, source, 1);
  // 128 + 128 * 64 / 255 of alpha.
  EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(target, 1, 0) & 0xFF000000u, 0xA0000000u));
}

TEST(Draw_Blend, PrimitivesBlendLikeAnOpaqueSource) {
  Fresh_Drawing(4, 1);
  Draw_Box(0, 0, 4, 1, Background & 0xFFFFFF, 1);
  Draw_Set_Blend_Mode(2, 128);
  // A box colour carries no alpha, so param alone sets the strength: 64 + 96, 96 + 64 and 128 + 32
  // all give 160 (0xA0), as in the opaque row of mode 2.
  Draw_Box(0, 0, 4, 1, 0xC08040, 1);
  EXPECT_TRUE(Near_Pixel(Screen_Pixel(0, 0), 0xFFA0A0A0u));
}
