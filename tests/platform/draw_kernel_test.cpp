// The vector kernels (SSE2, AVX2) against the plain ones, and affine draws
// against pixman's resampling, on random pictures: every blend mode with and
// without brightness, parameters below 255, both samplings, many angles and
// zooms, and draws that cross the target's and the graph's edges.
#include <cmath>
#include <random>
#include <vector>

#include "draw_fixture.h"

namespace {

// Neither a 4-pixel SSE2 group nor an 8-pixel AVX2 group divides 53: full-width rows leave one
// pixel over after thirteen groups of 4, or five after six groups of 8, so the kernels' row tails
// get tested as well as their main loops.
constexpr int Screen_W = 53, Screen_H = 41;

// Saves the global path when constructed and puts it back when the scope ends. An ASSERT_ that
// returns early from a test also runs the destructor, so a forced path does not leak into the next
// test.
struct Path_Guard {
  Kernel_Path old = Kernel_Path_Now;
  ~Path_Guard() { Kernel_Path_Now = old; }
};

// Clear, opaque and translucent pixels of random colours, premultiplied.
uint32_t Random_Pixel(std::mt19937& rng) {
  // Kinds 2 and 3 both take a random alpha, so about half of the pixels are translucent and a
  // quarter each are clear or opaque. The colour is drawn before the alpha, and a fixed seed
  // therefore repeats the same picture.
  uint32_t kind = rng() % 4, colour = rng() & 0xFFFFFFu;
  uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
  return Premultiply(a << 24 | colour);
}

// Fills the graph through its entry rather than by drawing, so the source pictures do not depend
// on the kernels under test. The generator is the caller's: a further call continues the sequence
// and gives another picture.
int Random_Graph(std::mt19937& rng, int w, int h) {
  int g = Graph_Make_Drawable(w, h, 1);
  Graph_Entry* e = Find_Graph(g);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) e->Row(y)[x] = Random_Pixel(rng);
  // Cleared once the pixels are written, so the tests draw from a graph that is not marked as a
  // drawing target.
  e->drawable = false;
  return g;
}

// Starts its own generator from the seed, so two calls with one seed give the same picture. It
// overwrites the whole back buffer, which also removes whatever an earlier run drew there.
void Random_Screen(uint32_t seed) {
  std::mt19937 rng(seed);
  Graph_Entry& b = Back_Buffer_Entry();
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) b.Row(y)[x] = Random_Pixel(rng);
}

// Packs the rows without the gap that the pitch may leave between them. Index i is then pixel (i %
// width, i / width), which First_Difference relies on.
std::vector<uint32_t> Screen_Copy() {
  Pixel_View v = Back_Buffer_View();
  std::vector<uint32_t> out;
  for (int y = 0; y < v.height; ++y)
    out.insert(out.end(), v.pixels + y * v.pitch, v.pixels + y * v.pitch + v.width);
  return out;
}

// The first differing pixel as text, or "" when the pictures are equal.
std::string First_Difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
  // The width comes from the current back buffer, so both pictures must be copies of a screen of
  // this size. They must also be equally long, since the loop is bounded by `got` alone.
  const int width = Back_Buffer_View().width;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      // On a 53-pixel-wide screen, index 60 is reported as "at 7,1".
      std::snprintf(text, sizeof text, "at %d,%d: %08X, want %08X", int(i % width), int(i / width), got[i],
                    want[i]);
      return text;
    }
  return "";
}

// The drawing state for one comparison: mode and param go to Draw_Set_Blend_Mode, and r, g, b to
// Draw_Set_Bright.
struct Blend_Case {
  int mode, param;
  int r, g, b; // brightness
};

// Crosses 7 modes, 3 parameters and 3 brightness settings into 63 cases. The callers multiply
// these again by positions, transforms and samplings, so one more value in a list here adds many
// draws.
std::vector<Blend_Case> Blend_Cases() {
  std::vector<Blend_Case> cases;
  const int modes[] = {0, 1, 2, 3, 10, 11, 7}; // 7: unknown, drawn as alpha
  const int params[] = {255, 150, 0};
  // The middle setting has three different values, so a kernel that swapped two colour channels
  // would give a different picture.
  const int brights[][3] = {{255, 255, 255}, {128, 200, 40}, {0, 0, 0}};
  for (int mode : modes)
    for (int param : params)
      for (auto& b : brights) cases.push_back({mode, param, b[0], b[1], b[2]});
  return cases;
}

// The paths to compare with the plain one.
std::vector<Kernel_Path> Vector_Paths() {
  // SSE2 goes in without a check, while AVX2 is asked for at run time. On a processor without AVX2
  // the tests still pass, but they compare fewer paths.
  std::vector<Kernel_Path> paths = {Kernel_Path::Sse2};
  if (Kernel_Path_Available(Kernel_Path::Avx2)) paths.push_back(Kernel_Path::Avx2);
  return paths;
}

const char* Path_Name(Kernel_Path p) {
  switch (p) {
  case Kernel_Path::Sse2: return "sse2";
  case Kernel_Path::Avx2: return "avx2";
  case Kernel_Path::Pixman: return "pixman";
  default: return "plain";
  }
}

// Runs `draw` on the same screen under each path and compares with the plain path.
template <class Draw>
void Expect_Paths_Agree(const std::vector<Kernel_Path>& paths, uint32_t seed, const Blend_Case& c, int filter,
                        const std::string& what, Draw draw) {
  // Restores the caller's path after the last run, and also on the early return after a
  // difference.
  Path_Guard guard;
  // Sets the path, the background and the whole drawing state anew before each draw, so the runs
  // differ in nothing but the path. The background has to be refilled because blending reads it:
  // without that, a second run would blend over the first one's result.
  auto run = [&](Kernel_Path path) {
    Kernel_Path_Now = path;
    Random_Screen(seed);
    Draw_Set_Blend_Mode(c.mode, c.param);
    Draw_Set_Bright(c.r, c.g, c.b);
    Draw_Set_Filter_Mode(filter);
    draw();
    return Screen_Copy();
  };
  // The plain picture is made once and serves as the reference for the other paths. The comparison
  // is exact, with no tolerance for rounding.
  std::vector<uint32_t> want = run(Kernel_Path::Plain);
  for (Kernel_Path path : paths) {
    std::string difference = First_Difference(run(path), want);
    EXPECT_EQ(difference, "") << Path_Name(path) << ", " << what << ", mode " << c.mode << " param "
                              << c.param << " bright " << c.r << "," << c.g << "," << c.b << " filter "
                              << filter;
    // One report per case is enough: the remaining paths are skipped, but the test goes on with
    // its next case because EXPECT_EQ does not end it.
    if (!difference.empty()) return;
  }
}

} // namespace

TEST(Draw_Kernels, PlainDrawsAndBoxesAgreeWithThePlainKernels) {
  Fresh_Drawing(Screen_W, Screen_H);
  std::mt19937 rng(7);
  int graph = Random_Graph(rng, 37, 23);
  // The 37 x 23 graph lies wholly inside at (3, 5) and (1, 0). At (-9, -4) the left and top edges
  // cut it to 28 x 19 pixels, and at (30, 25) the right and bottom edges cut it to 23 x 16.
  struct Place {
    int x, y;
  } places[] = {{3, 5}, {-9, -4}, {30, 25}, {1, 0}};
  uint32_t seed = 1;
  for (const Blend_Case& c : Blend_Cases())
    for (int trans = 0; trans < 2; ++trans)
      for (Place p : places) {
        // The seed rises with each comparison, so each one gets its own background, while the
        // paths inside one comparison share it.
        Expect_Paths_Agree(Vector_Paths(), ++seed, c, 0,
                           "draw at " + std::to_string(p.x) + "," + std::to_string(p.y),
                           [&] { Draw_Graph(p.x, p.y, graph, trans); });
      }
  // The box starts two columns left of the screen, so 47 columns and 27 rows remain after
  // clipping. 47 is again no multiple of 4 or 8.
  for (const Blend_Case& c : Blend_Cases())
    Expect_Paths_Agree(Vector_Paths(), ++seed, c, 0, "box", [&] { Draw_Box(-2, 3, 47, 30, 0xC08040, 1); });
}

TEST(Draw_Kernels, AffineDrawsAgreeWithThePlainKernelAndWithPixman) {
  Fresh_Drawing(Screen_W, Screen_H);
  std::mt19937 rng(11);
  int graph = Random_Graph(rng, 19, 14);
  int one_pixel = Random_Graph(rng, 1, 1);
  // The centre is in screen pixels and the angle in radians, as the quarter turn of 1.5707963
  // shows. The transforms include turns in both directions and centres near opposite corners,
  // where part of the picture falls off the screen.
  struct Transform {
    const char* what;
    float cx, cy;
    double zoom, angle;
    int flip;
  } transforms[] = {
      {"unrotated, centred", 26, 20, 1, 0, 0},         {"zoomed 1.7, rotated 0.3", 26, 20, 1.7, 0.3, 0},
      {"quarter turn", 26, 20, 1, 1.5707963, 0},       {"half turn, mirrored", 26, 20, 1.3, 3.1415926, 1},
      {"shrunk, rotated back", 20, 15, 0.6, -1, 0},    {"off the left and top edges", 2, 1, 1.9, 2.5, 0},
      {"off the right and bottom", 50, 39, 2.2, 4, 0}, {"zoomed 3, steep", 26, 20, 3, 1.2, 0},
  };
  std::vector<Kernel_Path> paths = Vector_Paths();
  // Pixman is held to the same exact equality as the vector kernels, so a change to the plain
  // kernel's sampling or rounding has to match pixman's bit for bit.
  paths.push_back(Kernel_Path::Pixman);
  uint32_t seed = 100;
  // Each of the 63 blend cases meets both samplings, with 8 transforms drawn transparent and
  // opaque plus 5 other draws: 63 x 2 x 21 = 2646 comparisons. Each of them runs the draw once for
  // the plain path and once more per compared path.
  for (const Blend_Case& c : Blend_Cases())
    for (int filter = 0; filter < 2; ++filter) {
      for (const Transform& t : transforms)
        for (int trans = 0; trans < 2; ++trans)
          Expect_Paths_Agree(paths, ++seed, c, filter, std::string(t.what) + (trans ? "" : ", opaque"), [&] {
            Draw_Graph_Rotated_F(t.cx, t.cy, t.zoom, t.angle, graph, trans, t.flip);
          });
      // 19 x 14 pixels become 45 x 32, a scale of about 2.37 across, and the first five columns
      // are cut off by the left edge.
      Expect_Paths_Agree(paths, ++seed, c, filter, "stretched (edges repeat)",
                         [&] { Draw_Graph_Stretched(-5, 4, 40, 36, graph, 1); });
      // Fractional corners put the outline inside pixels, so the sampling positions no longer
      // start on a whole destination pixel.
      Expect_Paths_Agree(paths, ++seed, c, filter, "stretched between pixels",
                         [&] { Draw_Graph_Stretched_F(3.3f, 2.6f, 47.5f, 30.25f, graph, 1); });
      // One offset is positive and one negative, so the tiling has to wrap in both directions,
      // here together with a scale and an angle.
      Expect_Paths_Agree(paths, ++seed, c, filter, "tiled and rotated",
                         [&] { Draw_Graph_Tiled(2, 3, 50, 38, 7, -3, 0.8, 0.4, graph, 1); });
      Expect_Paths_Agree(paths, ++seed, c, filter, "pivot with separate scales",
                         [&] { Draw_Graph_Rotated_Pivot(30, 18, 4.5f, 11, 2.5, 0.7, 0.9, graph, 1, 0); });
      // With a single source pixel, a linear sample has no second pixel to blend with, so its
      // other neighbours all lie outside the graph.
      Expect_Paths_Agree(paths, ++seed, c, filter, "one-pixel graph zoomed",
                         [&] { Draw_Graph_Rotated_F(20, 20, 9, 0.5, one_pixel, 1); });
    }
}

TEST(Draw_Kernels, LongAffineRowsAgreeOnRandomTransforms) {
  // A wide screen and a larger graph, so that rows run through many vector
  // groups between their edges; transforms drawn at random.
  Fresh_Drawing(211, 97);
  std::mt19937 rng(23);
  int graph = Random_Graph(rng, 64, 48);
  // The angles reach a little past half a turn either way, so all directions can occur. The
  // centres may lie up to about 30 pixels outside the 211 x 97 screen, which gives rows that are
  // cut at either end.
  std::uniform_real_distribution<double> angle(-3.3, 3.3), zoom(0.4, 2.8), cx(-30, 240), cy(-30, 127);
  const Blend_Case cases[] = {{0, 255, 255, 255, 255}, {1, 140, 255, 255, 255},  {2, 255, 255, 255, 255},
                              {3, 200, 255, 255, 255}, {11, 255, 255, 255, 255}, {0, 255, 90, 160, 220}};
  std::vector<Kernel_Path> paths = Vector_Paths();
  paths.push_back(Kernel_Path::Pixman);
  uint32_t seed = 500;
  for (int k = 0; k < 24; ++k) {
    // The transform is drawn before the inner loops, so one k uses the same transform for all its
    // blend cases, samplings and paths. Moving these lines inwards would change the sequence and
    // with it the later transforms.
    float x = float(cx(rng)), y = float(cy(rng));
    double a = angle(rng), z = zoom(rng);
    // The two periods differ, so opaque and mirrored draws occur apart and together: k = 3 is
    // opaque, k = 5 is mirrored, and k = 0 and 15 are both.
    int trans = k % 3 != 0, flip = k % 5 == 0;
    std::string what = "random transform " + std::to_string(k);
    for (const Blend_Case& c : cases)
      for (int filter = 0; filter < 2; ++filter)
        Expect_Paths_Agree(paths, ++seed, c, filter, what,
                           [&] { Draw_Graph_Rotated_F(x, y, z, a, graph, trans, flip); });
  }
}

TEST(Draw_Kernels, LargeGraphsReadInPlaceAgree) {
  // A graph much larger than the rows it is drawn into is read in place, its
  // edge samples from a bordered ring of its outer pixels; also as a region
  // of a larger graph, whose rows lie further apart than its width.
  Fresh_Drawing(211, 97);
  std::mt19937 rng(61);
  const int whole = Random_Graph(rng, 330, 220);
  // The region spans columns 13 to 312 and rows 9 to 208 of the 330 x 220 graph, so random pixels
  // lie beyond each of its sides. A path that sampled past the region's edge would pick up those
  // colours.
  const int region = Graph_Derive_Region(13, 9, 300, 200, whole);
  std::uniform_real_distribution<double> angle(-3.3, 3.3), zoom(0.3, 1.6), cx(-60, 270), cy(-60, 157);
  const Blend_Case cases[] = {{0, 255, 255, 255, 255}, {2, 255, 255, 255, 255}, {1, 140, 90, 160, 220}};
  std::vector<Kernel_Path> paths = Vector_Paths();
  paths.push_back(Kernel_Path::Pixman);
  uint32_t seed = 600;
  for (int k = 0; k < 12; ++k) {
    float x = float(cx(rng)), y = float(cy(rng));
    // The first transform is unrotated. The conditional does not call angle(rng) then, so k = 0
    // takes fewer numbers from the generator than the later ones.
    double a = k == 0 ? 0 : angle(rng), z = zoom(rng);
    // Even k draw the whole graph and odd k the region. Opaque draws fall on k = 0, 3, 6 and 9, so
    // both kinds of graph get them.
    int trans = k % 3 != 0, graph = k % 2 ? region : whole;
    std::string what = "large graph, random transform " + std::to_string(k);
    for (const Blend_Case& c : cases)
      Expect_Paths_Agree(paths, ++seed, c, 1, what, [&] { Draw_Graph_Rotated_F(x, y, z, a, graph, trans); });
  }
}

TEST(Draw_Kernels, WideZoomedRowsAgree) {
  // Unrotated rows of more than a thousand samples, zoomed up: the rows are
  // taken in parts by the vector kernels.
  Fresh_Drawing(1100, 6);
  std::mt19937 rng(41);
  int graph = Random_Graph(rng, 40, 3);
  std::vector<Kernel_Path> paths = Vector_Paths();
  paths.push_back(Kernel_Path::Pixman);
  const Blend_Case cases[] = {{0, 255, 255, 255, 255}, {2, 255, 255, 255, 255}, {11, 200, 90, 160, 220}};
  uint32_t seed = 700;
  for (const Blend_Case& c : cases) {
    // 40 source pixels are spread over 1100.25 columns, about 27.5 for each, and both ends lie off
    // the screen. A position that drifted along such a row would show up as a different blend
    // between neighbours.
    Expect_Paths_Agree(paths, ++seed, c, 1, "stretched wide",
                       [&] { Draw_Graph_Stretched_F(-3.5f, 0.25f, 1096.75f, 5.5f, graph, 1); });
    Expect_Paths_Agree(paths, ++seed, c, 1, "stretched wide, edges repeat",
                       [&] { Draw_Graph_Stretched(2, 0, 1099, 6, graph, 1); });
  }
}

TEST(Draw_Kernels, TinyGraphsZoomedAgree) {
  // Graphs of one or two pixels a side: the vector kernels read around each
  // 2 x 2 block, which must stay within the bordered copy.
  Fresh_Drawing(Screen_W, Screen_H);
  std::mt19937 rng(31);
  // The sizes include graphs with a single row, a single column or both, where linear sampling
  // finds no neighbour along that side.
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 5}, {7, 1}};
  std::vector<Kernel_Path> paths = Vector_Paths();
  paths.push_back(Kernel_Path::Pixman);
  const Blend_Case plain = {0, 255, 255, 255, 255}, added = {2, 255, 255, 255, 255};
  uint32_t seed = 900;
  for (Size size : sizes) {
    int graph = Random_Graph(rng, size.w, size.h);
    // Zoom 13 turns a 1 x 1 graph into a 13 x 13 square, so many samples fall between the pixel's
    // centre and its edge. The 7 x 1 graph becomes 91 pixels long and crosses the screen's sides
    // when unrotated.
    for (double angle : {0.0, 0.4, 2.2})
      for (const Blend_Case& c : {plain, added})
        Expect_Paths_Agree(paths, ++seed, c, 1,
                           std::to_string(size.w) + "x" + std::to_string(size.h) + " turned " +
                               std::to_string(angle),
                           [&] { Draw_Graph_Rotated_F(26, 20, 13, angle, graph, 1); });
  }
}

TEST(Draw_Kernels, AffineDrawsThroughTheMaskAndOntoTheirOwnPixels) {
  Path_Guard guard;
  std::mt19937 rng(5);
  // Both paths are checked against fixed expected pixels here, not against each other.
  for (Kernel_Path path : {Kernel_Path::Best, Kernel_Path::Pixman}) {
    SCOPED_TRACE(Path_Name(path));
    Kernel_Path_Now = path;
    // Through a mask whose right half is set.
    Fresh_Drawing(Screen_W, Screen_H);
    // At zoom 1.5 the square is 30 pixels wide and centred on (26, 20). Both probes, 6 and 4
    // pixels from the centre, are within its inscribed circle and so are covered at any angle; the
    // mask alone makes them differ.
    int graph = Solid_Graph(20, 20, 0xFFFFFFFFu);
    Mask_Screen_Create();
    Mask_Screen_Fill(0);
    // The image covers the 27 columns from x = 26 on. It goes through a PNG because Mask_Load
    // takes a file name.
    int mask_image = Solid_Graph(Screen_W - 26, Screen_H, 0xFFFFFFFFu);
    Temp_Folder folder;
    Graph_Save_Png(mask_image, 0, 0, Screen_W - 26, Screen_H, folder.File("mask.png"));
    Mask_Draw(26, 0, Mask_Load(folder.File("mask.png")), 0);
    Mask_Screen_Set_Active(1);
    Draw_Graph_Rotated_F(26, 20, 1.5, 0.7, graph, 1);
    EXPECT_EQ(Screen_Pixel(20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(Screen_Pixel(30, 20), 0xFF000000u);
    // A drawable graph rotated onto itself samples its pixels from before the draw.
    Fresh_Drawing(Screen_W, Screen_H);
    int canvas = Graph_Make_Drawable(16, 16, 1);
    // The canvas becomes both target and source of the next draw. The half turn about (8, 8) takes
    // column 13 from column 2, which is red; column 2 takes from column 13, outside the red box,
    // and stays red.
    Draw_Set_Screen(canvas);
    Draw_Box(0, 0, 8, 16, 0xFF0000, 1);
    Draw_Graph_Rotated_F(8, 8, 1, 3.14159265, canvas, 1);
    EXPECT_EQ(Graph_Get_Pixel(canvas, 2, 8), 0xFFFF0000u);
    EXPECT_EQ(Graph_Get_Pixel(canvas, 13, 8), 0xFFFF0000u); // red arrives on the right
  }
}

// The blur's box passes, on random pixels of graphs of every shape: one
// pixel, narrower than a vector, fewer rows than the radius, odd widths; and
// a region of a larger graph, whose rows lie further apart than its width.
TEST(Draw_Kernels, BlurAgreesWithThePlainForm) {
  struct Case {
    int w, h, pixel_width, strength;
  } cases[] = {
      {53, 41, 16, 800}, {53, 41, 8, 150},    {53, 41, 32, 1600}, {1, 1, 16, 800},
      {3, 9, 8, 400},    {7, 2, 32, 1600},    {64, 3, 16, 999},   {2, 70, 32, 1200},
      {37, 23, 16, 230}, {160, 120, 32, 700}, {9, 40, 16, 1600},  {13, 13, 8, 100},
  };
  Path_Guard guard;
  for (const Case& c : cases) {
    for (bool region : {false, true}) {
      // Index 0 must stay the plain path, because the comparison below uses results[0] as the
      // reference.
      const Kernel_Path paths[] = {Kernel_Path::Plain, Kernel_Path::Sse2, Kernel_Path::Best};
      std::vector<uint32_t> results[3];
      for (int path = 0; path < 3; ++path) {
        Kernel_Path_Now = paths[path];
        Fresh_Drawing(Screen_W, Screen_H);
        // The seed depends on the case and not on the path, so the three runs blur the same
        // picture. The first case gives 53 * 1000 + 41 + 800 = 53841.
        std::mt19937 rng(uint32_t(c.w * 1000 + c.h + c.strength));
        // For a region the graph is 11 columns and 5 rows larger. With the region at (4, 3), that
        // leaves 4 columns to the left, 7 to the right, 3 rows above and 2 below.
        const int whole = Random_Graph(rng, c.w + (region ? 11 : 0), c.h + (region ? 5 : 0));
        const int g = region ? Graph_Derive_Region(4, 3, c.w, c.h, whole) : whole;
        ASSERT_EQ(Graph_Apply_Filter(g, Filter_Blur, c.pixel_width, c.strength), 0);
        // Collects the whole graph and not just the region, so a path that wrote into the margin
        // around it would differ from the plain result.
        Graph_Entry* e = Find_Graph(whole);
        for (int y = 0; y < e->height; ++y)
          results[path].insert(results[path].end(), e->Row(y), e->Row(y) + e->width);
      }
      for (int path = 1; path < 3; ++path)
        EXPECT_EQ(results[path], results[0]) << Path_Name(paths[path]) << ", " << c.w << " x " << c.h
                                             << (region ? " region" : "") << ", strength " << c.strength;
    }
  }
}

TEST(Draw_Kernels, ColourFiltersAgreeWithThePlainForm) {
  // The five numbers after the type go to Graph_Apply_Filter in this order; their meaning depends
  // on the type. Many cases sit at the ends of the ranges, where clamping matters.
  struct Case {
    int type, a, b, c, d, e;
  } cases[] = {
      {Filter_Hsb, 0, 60, 0, 0, 0},         {Filter_Hsb, 0, -130, 90, -40, 0},
      {Filter_Hsb, 1, 200, -255, 30, 0},    {Filter_Hsb, 0, 359, 255, 255, 0},
      {Filter_Hsb, 1, 0, 40, -255, 0},      {Filter_Mono, 20, -30, 0, 0, 0},
      {Filter_Mono, -255, 255, 0, 0, 0},    {Filter_Mono, 255, 255, 0, 0, 0},
      {Filter_Mono, -255, -255, 0, 0, 0},   {Filter_Mono, 0, 0, 0, 0, 0},
      {Filter_Mono, 137, -201, 0, 0, 0},    {Filter_Level, 16, 240, 120, 0, 255},
      {Filter_Level, 200, 40, 50, 30, 220},
  };
  Path_Guard guard;
  for (const Case& c : cases) {
    const Kernel_Path paths[] = {Kernel_Path::Plain, Kernel_Path::Sse2, Kernel_Path::Best};
    std::vector<uint32_t> results[3];
    for (int vector = 0; vector < 3; ++vector) {
      Kernel_Path_Now = paths[vector];
      Fresh_Drawing(Screen_W, Screen_H);
      // b goes down to -255 in these cases, and adding 500 keeps that part of the seed positive.
      // The path has no share in it, so the three runs filter the same picture.
      std::mt19937 rng(uint32_t(c.type * 1000 + c.b + 500));
      Graph_Entry& screen = Back_Buffer_Entry();
      // Opaque pixels of every kind of colour (greys, pure hues), some translucent.
      for (int y = 0; y < Screen_H; ++y)
        for (int x = 0; x < Screen_W; ++x) {
          uint32_t p = Random_Pixel(rng);
          // Raising the alpha of a premultiplied pixel keeps it valid, since no channel can exceed
          // 255. Row 1 is then replaced by a ramp of greys, for example 0xFF323232 at x = 10:
          // greys have no hue, a special case for the HSB filter.
          if (y % 3 == 0) p |= 0xFF000000u;
          if (y == 1) p = 0xFF000000u | uint32_t(x * 5) * 0x010101u;
          screen.Row(y)[x] = p;
        }
      ASSERT_EQ(Graph_Apply_Filter(Back_Buffer_Screen, c.type, c.a, c.b, c.c, c.d, c.e), 0);
      results[vector] = Screen_Copy();
    }
    for (int vector = 1; vector < 3; ++vector)
      EXPECT_EQ(First_Difference(results[vector], results[0]), "")
          << Path_Name(paths[vector]) << ", filter " << c.type << " (" << c.a << ", " << c.b << ", " << c.c
          << ", " << c.d << ", " << c.e << ")";
  }
}
