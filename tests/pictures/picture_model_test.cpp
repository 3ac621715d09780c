// The picture record and list, the image cache, setups, moves, the update
// with its delayed operations, erase and properties.
#include <algorithm>

#include "picture_fixture.h"

#include "data/game_settings.h"
#include "pictures/picture_image_cache.h"
#include "support/game_version.h"

namespace {

using Picture_Model = Picture_Test;

TEST_F(Picture_Model, FreshPictureDefaults) {
  Picture p;
  EXPECT_EQ(p.id, -1);
  EXPECT_EQ(p.zoom_x, 100.0);
  EXPECT_EQ(p.zoom_y, 100.0);
  // 0x64 is 100, so each of the three channels stands at 100 percent.
  EXPECT_EQ(p.colour_factors, 0x646464);
  EXPECT_EQ(p.pattern, 1);
  EXPECT_EQ(p.divisions_x, 1);
  EXPECT_TRUE(p.unset);
  // A countdown rests at -1 once it has run out. Starting from 1, two steps must end there for
  // each interval, even where a step of 4 frames would carry it well past zero.
  for (int interval : {1, 2, 4}) {
    The_Screen_Metrics.frame_interval = interval;
    p.countdown = 1;
    p.Step_Countdown();
    p.Step_Countdown();
    EXPECT_EQ(p.countdown, -1) << interval;
  }
}

TEST_F(Picture_Model, FindPositionIsTheFirstNotBelow) {
  Picture_List list;
  EXPECT_EQ(list.Find_Position(5), 0);
  for (int i = 0; i < 64; i++) {
    list.pictures.emplace_back();
    // The ids must ascend, as the position search depends on a sorted list. Here they are the even
    // numbers 0 to 126.
    list.pictures.back().id = i * 2;
  }
  struct Case {
    int32_t id, position;
  };
  // An id that is present gives its own place, one between two entries the place of the next
  // higher: 41 gives 21, where 42 stands. Above the last id the result is the size, 64, which is
  // where a new picture would be appended.
  for (const Case& c :
       {Case{-7, 0}, Case{0, 0}, Case{40, 20}, Case{41, 21}, Case{126, 63}, Case{127, 64}, Case{1000000, 64}})
    EXPECT_EQ(list.Find_Position(c.id), c.position) << c.id;
}

TEST_F(Picture_Model, ShowRangeInsertsInOrderAndKeepsExisting) {
  Image("a.png", 8, 8, 0xFFFF0000);
  Show(4, "a.png", 10, 10);
  // The range is given backwards and is taken as 3 to 5. Picture 4 exists already, so only 3 and 5
  // are inserted, one on each side of it.
  Show_Pictures(5, 3, "a.png", 1, 1, 1, 2, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0, 0);
  ASSERT_EQ(The_Picture_List.pictures.size(), 3u);
  for (int i = 0; i < 3; i++) EXPECT_EQ(The_Picture_List.pictures[size_t(i)].id, 3 + i);
  // The image is shared: one cache entry.
  EXPECT_EQ(The_Picture_Image_Cache.names.size(), 1u);
  EXPECT_EQ(Get_Picture_Name(4), "a.png");
  EXPECT_EQ(Get_Picture_Name(6), "<<NotFound>>");
  // For a picture that is not in the list, kind 9 answers 0, a usable "not shown", while the other
  // kind asked here answers -1.
  EXPECT_EQ(Get_Picture_Property(6, 9), 0);
  EXPECT_EQ(Get_Picture_Property(6, 0), -1);
}

TEST_F(Picture_Model, RangeTooWideIsReportedAndRefused) {
  Image("a.png", 4, 4, 0xFFFF0000);
  // Counted after the image file is written and before the show, so that a refused show which
  // still kept a loaded graph would be noticed.
  const int handles = Graph_Get_Handle_Count();
  // The range holds 4,000,000,001 numbers. Worked out in 32 bits, that count would wrap to
  // -294,967,295 and pass as small, so the check needs a wider type.
  Show_Pictures(-2000000000, 2000000000, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0,
                Picture_Neutral_Colour, 0, 0, 0);
  EXPECT_TRUE(The_Picture_List.pictures.empty());
  EXPECT_EQ(Reports_With("10000"), 1);
  EXPECT_EQ(Graph_Get_Handle_Count(), handles);
  // A wide range below the limit is warned about and carried out.
  Show_Pictures(0, 10000, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0, 0);
  // Both ends belong to the range, hence 10001 pictures.
  EXPECT_EQ(The_Picture_List.pictures.size(), 10001u);
  // The reports are not cleared in between: one is the refusal above, the other this warning.
  EXPECT_EQ(Reports_With("10000"), 2);
}

TEST_F(Picture_Model, ClearWithImagesReturnsEveryHandle) {
  // The baseline is taken before any image is loaded, and Clear(true) has to come back to exactly
  // this number.
  const int handles = Graph_Get_Handle_Count();
  Image("a.png", 16, 16, 0xFF00FF00);
  Image("b.png", 16, 16, 0xFF0000FF);
  Show(1, "a.png");
  // The same file as picture 1 but cut into 4 x 4 cells, so the cell graphs have to be returned as
  // well as the whole image.
  Show(2, "a.png", 0, 0, 0, 0, 255, 4, 4);
  Show(3, "b.png");
  // This copy belongs to the picture and not to the cache, so emptying the cache alone would not
  // return its handles.
  The_Picture_List.Find(3)->Reload_Picture_Image(2, 2, "b.png"); // a private copy
  EXPECT_GT(Graph_Get_Handle_Count(), handles);
  The_Picture_List.Clear(true);
  EXPECT_EQ(Graph_Get_Handle_Count(), handles);
  EXPECT_TRUE(The_Picture_Image_Cache.names.empty());
}

TEST_F(Picture_Model, DivisionChecks) {
  Image("a.png", 200, 200, 0xFF00FF00);
  Image("small.png", 8, 8, 0xFF00FF00);
  struct Case {
    int across, down;
    bool shown;
    int cells;
    const char* report;
  };
  const Case cases[] = {
      {100, 100, false, 0, "10000"},  // 10000 cells: refused
      {99, 101, true, 9999, nullptr}, // one fewer: accepted
      {0, -3, true, 1, nullptr},      // raised to 1 x 1 (reported in test play only)
  };
  for (const Case& c : cases) {
    Picture_Reports().clear();
    // Number 1 is used in each case; without the clearing, the show would act on the picture left
    // by the case before.
    The_Picture_List.Clear(true);
    // The large image has at least one pixel for each cell in both directions, even 101 down in
    // 200, so that only the limit on the number of cells can refuse it.
    Show_Pictures(1, 1, c.across > 50 ? "a.png" : "small.png", c.across, c.down, 0, 0, 1, 255, 0, 0, 100, 100,
                  0, 0, Picture_Neutral_Colour, 0, 0, 0);
    Picture& p = *The_Picture_List.Find(1);
    // A refused picture is still in the list, marked for removal by the next update, which is why
    // the Find above may be dereferenced.
    EXPECT_EQ(!p.erase_pending, c.shown) << c.across << "x" << c.down;
    EXPECT_EQ(int(p.cell_graphs.size()), c.cells) << c.across << "x" << c.down;
    // A null report leaves the number of reports unchecked, since the one for 0 x -3 depends on
    // test play.
    if (c.report) {
      EXPECT_EQ(Picture_Reports().size(), 1u);
    }
  }
  // More divisions than pixels: reported, shown as one cell.
  Picture_Reports().clear();
  // Ten divisions of 8 pixels would leave cells without a pixel. The picture falls back to the
  // whole image, so its width is 8.
  Picture& p = Show(2, "small.png", 0, 0, 0, 0, 255, 10, 10);
  EXPECT_EQ(Picture_Reports().size(), 1u);
  EXPECT_EQ(p.cell_graphs.size(), 1u);
  EXPECT_EQ(p.width, 8);
}

TEST_F(Picture_Model, MissingFileAndEmptyName) {
  Show(1, "missing.png");
  // A failed load does not remove the picture at once: it is marked and goes with the next update.
  EXPECT_TRUE(The_Picture_List.Find(1)->erase_pending);
  EXPECT_EQ(Reports_With("missing.png"), 1);
  Picture_Reports().clear();
  // An empty name also ends in removal but is no error, so nothing may be reported.
  Show(2, "");
  EXPECT_TRUE(Picture_Reports().empty());
  Update_Pictures();
  EXPECT_TRUE(The_Picture_List.pictures.empty());
  // A tag the picture does not know, or a cut tag without its end, is
  // reported as the missing file it names (each name once).
  Image("a.png", 8, 8, 0xFF00FF00);
  // In the last pair the cut tag is complete and is taken off, so the report names only the rest,
  // starting with the tag that is not known.
  const std::pair<const char*, const char*> tagged[] = {{"<NOSUCH>a.png", "<NOSUCH>a.png"},
                                                        {"<CUT/X0-4/Y0-4a.png", "<CUT/X0-4/Y0-4a.png"},
                                                        {"<CUT/X0-4/Y0-4><OTHER>a.png", "<OTHER>a.png"}};
  for (const auto& [name, reported] : tagged) {
    Picture_Reports().clear();
    Show(3, name);
    EXPECT_TRUE(The_Picture_List.Find(3)->erase_pending) << name;
    ASSERT_EQ(Picture_Reports().size(), 1u) << name;
    EXPECT_NE(Picture_Reports()[0].find(reported), std::string::npos) << Picture_Reports()[0];
    // Removes picture 3, so that the next name is shown as a new picture.
    Update_Pictures();
  }
}

TEST_F(Picture_Model, FirstShowFadesInAndMovesGlide) {
  Image("a.png", 64, 48, 0xFF00FF00);
  // With 30 frames a picture that was not there before starts at opacity 0 and fades in, where it
  // stands, to 255.
  Picture& p = Show(1, "a.png", 100, 0, 30);
  EXPECT_EQ(p.Get_Property(5), 0);
  for (int i = 0; i < 15; i++) Update_Pictures();
  Picture& q = *The_Picture_List.Find(1);
  EXPECT_EQ(q.Get_Property(5), 128); // 255 - 127.5, cut towards zero
  for (int i = 0; i < 15; i++) Update_Pictures();
  EXPECT_EQ(The_Picture_List.Find(1)->Get_Property(5), 255);
  // Ten frames from x 100 to 200; after five updates the position in force is 150.
  Move_Pictures(1, 1, 200, 0, Picture_Unchanged, Picture_Unchanged, 15, 10, Picture_Unchanged,
                Picture_Unchanged, Picture_Unchanged, Picture_Neutral_Colour, 0, 0);
  for (int i = 0; i < 5; i++) Update_Pictures();
  EXPECT_EQ(The_Picture_List.Find(1)->Get_Property(0), 150);
  // A move interrupting another starts from the position in force, after
  // the re-basing counted the running change down once more.
  Move_Pictures(1, 1, 0, 0, Picture_Unchanged, Picture_Unchanged, 15, 10, Picture_Unchanged,
                Picture_Unchanged, Picture_Unchanged, Picture_Neutral_Colour, 0, 0);
  // Six of the ten frames count by now: 100 + 100 * 6 / 10 = 160, not the 150 last reported.
  EXPECT_EQ(The_Picture_List.Find(1)->x_start, 160);
  // A move with only one zoom given leaves both zooms.
  Move_Pictures(1, 1, 0, 0, Picture_Unchanged, Picture_Unchanged, 15, 0, 150, Picture_Unchanged,
                Picture_Unchanged, Picture_Neutral_Colour, 0, 0);
  EXPECT_EQ(The_Picture_List.Find(1)->zoom_x, 100.0);
}

TEST_F(Picture_Model, AnchorChangeKeepsThePicture) {
  Image("a.png", 64, 48, 0xFF00FF00);
  Show(1, "a.png", 10, 20);
  // The number is already shown, so this is a change over 10 frames from the top left anchor to
  // the centre. The start point is moved by half the image, 10 + 32 = 42 and 20 + 24 = 44, so that
  // the picture does not jump when the change begins.
  Picture& p = Show(1, "a.png", 10, 20, 10, 1);
  EXPECT_EQ(p.x_start, 42);
  EXPECT_EQ(p.y_start, 44);
}

TEST_F(Picture_Model, CutAndShapeTags) {
  Image("face.png", 200, 100, 0xFF00FF00);
  // The second number of each pair is where the cut ends, not its size: 110 - 10 = 100 wide and 50
  // - 0 = 50 high.
  Picture& cut = Show(1, "<CUT/X10-110/Y0-50>face.png");
  EXPECT_EQ(cut.cut, 1);
  EXPECT_EQ(cut.cut_x, 10);
  EXPECT_EQ(cut.width, 100);
  EXPECT_EQ(cut.height, 50);
  Picture& past = Show(2, "<CUT/X150-400/Y90-20>face.png");
  EXPECT_EQ(past.width, 50); // shrunk to the image
  EXPECT_EQ(past.height, 1); // given backwards: at least one pixel
  struct Case {
    const char* tag;
    int shape, param, filled;
    bool refused;
  };
  // FRAME after the tag clears the filling of a square or triangle but has no effect on a line. A
  // gradient packs its two groups of three digits into one number, 999-000 as 999000 and 900-009
  // as 900009; a group of two digits is refused.
  const Case cases[] = {
      {"<SQUARE>", 0, -1, 1, false},
      {"<SQUARE>FRAME", 0, -1, 0, false},
      {"<LINE>FRAME", 1, -1, 1, false},
      {"<CIRCLE>", 2, -1, 1, false},
      {"<TRI-LEFT>", 3, 2, 1, false},
      {"<TRI-UP>FRAME", 3, 4, 0, false},
      {"<GRADX-999-000>", 4, 999000, 1, false},
      {"<GRADY-900-009>", 5, 900009, 1, false},
      {"<GRADX-99-000>", -1, -1, 1, true},
      {"<STAR>", -1, -1, 1, true},
  };
  int id = 10;
  for (const Case& c : cases) {
    Picture_Reports().clear();
    // For kind 1 the two numbers after the name are the size in pixels, not divisions, so property
    // 2 reads 40 below.
    Show_Pictures(id, id, c.tag, 40, 30, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0, 1);
    // The number goes up with each case, so no shape is set on a picture that held another one.
    Picture& p = *The_Picture_List.Find(id++);
    EXPECT_EQ(p.erase_pending, c.refused) << c.tag;
    // A refused tag gives exactly one report; its shape fields are not looked at.
    if (c.refused) {
      EXPECT_EQ(Picture_Reports().size(), 1u) << c.tag;
      continue;
    }
    EXPECT_EQ(p.shape, c.shape) << c.tag;
    EXPECT_EQ(p.shape_param, c.param) << c.tag;
    EXPECT_EQ(p.shape_filled, c.filled) << c.tag;
    EXPECT_EQ(p.Get_Property(2), 40) << c.tag;
  }
}

TEST_F(Picture_Model, DelayedOperationsRunWhenDue) {
  Image("a.png", 8, 8, 0xFF00FF00);
  for (int interval : {1, 2}) {
    The_Screen_Metrics.frame_interval = interval;
    The_Picture_List.Clear(true);
    // The show itself is delayed by 60 frames. The entry is made at once, but its picture stays
    // unset until the delay has passed.
    Show_Pictures(1, 1, "a.png", 1, 1, 5, 5, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 60, 0, 0);
    Picture* p = The_Picture_List.Find(1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->unset);
    int updates = 0;
    // The bound of 200 ends the loop should the show never come due.
    while (The_Picture_List.Find(1)->unset && updates < 200) {
      Update_Pictures();
      updates++;
    }
    // The delay is used up first and the operation runs on the update after that: 60 + 1 = 61
    // updates at interval 1, and 30 + 1 = 31 at interval 2.
    EXPECT_EQ(updates, 60 / interval + 1) << interval;
  }
  // A queued erase keeps the picture until it is due; a delay reset drops it.
  The_Screen_Metrics.frame_interval = 1;
  // Due on the fourth update from here. One update is made before the reset and five after it, so
  // the erase would have happened had it stayed queued.
  Erase_Pictures(1, 1, 0, 3, Picture_Keep_Tint);
  Update_Pictures();
  EXPECT_EQ(Get_Picture_Property(1, 9), 1);
  Reset_Picture_Delays(1, 1);
  for (int i = 0; i < 5; i++) Update_Pictures();
  EXPECT_EQ(Get_Picture_Property(1, 9), 1);
  // A delay of 2 removes the picture on the third update, so four are enough.
  Erase_Pictures(1, 1, 0, 2, Picture_Keep_Tint);
  for (int i = 0; i < 4; i++) Update_Pictures();
  EXPECT_EQ(The_Picture_List.Find(1), nullptr);
}

TEST_F(Picture_Model, EraseFadeAndPurge) {
  Image("a.png", 8, 8, 0xFF00FF00);
  Show(1, "a.png");
  Erase_Pictures(1, 1, 30, 0, Picture_Keep_Tint);
  // One update short of the end: the picture still counts as shown, and its image must stay cached
  // because it is still drawn.
  for (int i = 0; i < 29; i++) Update_Pictures();
  EXPECT_EQ(Get_Picture_Property(1, 9), 1);
  EXPECT_EQ(The_Picture_Image_Cache.names.size(), 1u);
  // The 30th update ends the fade, removes the picture and drops the image that nothing shows any
  // more, all in one call.
  Update_Pictures();
  EXPECT_EQ(The_Picture_List.Find(1), nullptr);
  EXPECT_TRUE(The_Picture_Image_Cache.names.empty());
}

TEST_F(Picture_Model, SwitchingFilesPurgesTheOldUnlessShown) {
  Image("a.png", 8, 8, 0xFF00FF00);
  Image("b.png", 8, 8, 0xFF0000FF);
  Show(1, "a.png");
  Show(2, "a.png");
  // Picture 1 changes file while picture 2 keeps the old one, so both images are in use.
  Show(1, "b.png");
  Update_Pictures();
  EXPECT_EQ(The_Picture_Image_Cache.names.size(), 2u); // picture 2 still shows a.png
  // Now nothing shows a.png, and after the next update only b.png may be left in the cache.
  Show(2, "b.png");
  Update_Pictures();
  ASSERT_EQ(The_Picture_Image_Cache.names.size(), 1u);
  EXPECT_EQ(The_Picture_Image_Cache.names[0], "b.png");
}

TEST_F(Picture_Model, ReleaseIgnoresCaseAndReloads) {
  Image("pic.png", 8, 8, 0xFF00FF00);
  Picture& p = Show(1, "pic.png");
  const int old = p.graph;
  Release_Cached_Image("PIC.PNG");
  Picture& q = *The_Picture_List.Find(1);
  // No update lies between the release and this check: a picture that shows the released image
  // must get its new graph within the call, or it would go on drawing from a deleted handle.
  EXPECT_NE(q.graph, old);
  EXPECT_EQ(The_Picture_Image_Cache.names.size(), 1u);
  Release_Cached_Image("other.png");
  // Releasing a name that no picture uses must not touch the others.
  EXPECT_EQ(The_Picture_List.Find(1)->graph, q.graph);
}

TEST_F(Picture_Model, ScreenshotGraphsStayWithTheScreenState) {
  Show(1, "<SCREENSHOT>"); // takes the full screenshot
  // The graph belongs to the screen state; the picture and the cache only borrow it. The steps
  // below go through erase, release, reload and clearing, and none of them may delete it.
  const int shot = The_Screen_State.full_shot_graph;
  ASSERT_GT(shot, 0);
  Erase_Pictures(1, 1, 0, 0, Picture_Keep_Tint);
  Update_Pictures();
  Release_Cached_Image("<SCREENSHOT>");
  Reload_Picture_Images(1);
  int w = 0;
  // 0 means that the handle is still valid. The size is of no interest, so both results go to the
  // same variable.
  EXPECT_EQ(Graph_Get_Size(shot, &w, &w), 0); // never deleted by the cache
  The_Picture_List.Clear(true);
  EXPECT_EQ(Graph_Get_Size(shot, &w, &w), 0);
}

TEST_F(Picture_Model, CopyAndMoveOntoARange) {
  Image("a.png", 8, 8, 0xFF00FF00);
  Show(7, "a.png", 30, 40);
  // The source is its own target here. It must neither be doubled nor lost.
  Copy_Picture_To_Range(7, 7, 7, false);
  EXPECT_EQ(The_Picture_List.pictures.size(), 1u);
  Show(2, "a.png");
  // Leaves a show waiting for 50 frames on picture 2, so that the move below meets a target with a
  // queue of its own.
  The_Picture_List.Find(2)->Setup(1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 50, 0, 0,
                                  "a.png");
  // With true the source is moved: picture 7 is gone after the update, and 1 to 3 take its place,
  // whether they existed before or not.
  Copy_Picture_To_Range(1, 3, 7, true);
  Update_Pictures();
  std::vector<int32_t> ids;
  for (const Picture& p : The_Picture_List.pictures) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
  for (int id = 1; id <= 3; id++) {
    EXPECT_EQ(Get_Picture_Property(id, 0), 30) << id;
    // The waiting show of picture 2 must go with the picture replaced, or it would change the new
    // one 50 frames later.
    EXPECT_TRUE(The_Picture_List.Find(id)->delay_queue.empty()) << id;
  }
}

// A copy or move onto pictures that exist replaces them at once, so a show
// of the same range in the same frame finds one picture per number.
TEST_F(Picture_Model, ACopyOntoShownPicturesLeavesOnePicturePerNumber) {
  Image("a.png", 8, 8, 0xFF00FF00);
  Image("b.png", 8, 8, 0xFF0000FF);
  // Effect 15 copies and keeps the source, 16 moves and gives it up. That is why picture 1 is
  // expected only for 15.
  for (int code : {15, 16}) {
    The_Picture_List.Clear(true);
    Show(1, "a.png", 30, 40);
    Show_Pictures(5, 7, "b.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0, 0);
    Apply_Picture_Effect(5, 7, code, 1, 0, 0, 0);
    Show_Pictures(5, 7, "b.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0, 0);
    // Two views of the list are needed before the update: pictures marked for removal are still in
    // it, but must not count as shown.
    auto ids = [] {
      std::vector<int32_t> out;
      for (const Picture& p : The_Picture_List.pictures)
        if (!p.erase_pending) out.push_back(p.id);
      return out;
    };
    auto all_ids = [] {
      std::vector<int32_t> out;
      for (const Picture& p : The_Picture_List.pictures) out.push_back(p.id);
      return out;
    };
    const std::vector<int32_t> shown =
        code == 15 ? std::vector<int32_t>{1, 5, 6, 7} : std::vector<int32_t>{5, 6, 7};
    EXPECT_EQ(ids(), shown) << code;
    const std::vector<int32_t> listed = all_ids();
    // Looks for a neighbour that is not greater than the one before it. Finding none proves both
    // at once, ascending order and no number twice.
    EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end(), std::greater_equal<int32_t>()) ==
                listed.end())
        << code << ": sorted, no number twice";
    Update_Pictures();
    // After the update the marked pictures are gone, so the whole list has to equal the shown one.
    EXPECT_EQ(all_ids(), shown) << code;
    for (int32_t id : {5, 6, 7}) EXPECT_EQ(Get_Picture_Name(id), "b.png") << code;
  }
}

// A copy onto 10,000 numbers or more is no range show: no warning.
TEST_F(Picture_Model, ACopyOntoManyNumbersIsNotWarnedAbout) {
  Image("a.png", 4, 4, 0xFFFF0000);
  Show(-1, "a.png");
  Apply_Picture_Effect(0, 10000, 15, -1, 0, 0, 0);
  // The numbers 0 to 10000 are 10001 copies, and the source at -1 makes 10002.
  EXPECT_EQ(The_Picture_List.pictures.size(), 10002u);
  EXPECT_EQ(Reports_With("10000"), 0);
}

TEST_F(Picture_Model, UpdateEffects) {
  Picture p;
  p.shake_count = 100000;
  p.shake_period = 1;
  p.shake_phase = 1;
  std::vector<int32_t> counts;
  // The count goes up by one on the first update and back down on the third, so after four updates
  // it stands at 100000 again and has not worn down.
  for (int i = 0; i < 4; i++) {
    p.Update();
    counts.push_back(p.shake_count);
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{100001, 100001, 100000, 100000}));
  struct Case {
    int first, last, mode;
    std::vector<int32_t> shown;
  };
  // The starting cell is not listed, as each entry is taken after a full step of five updates.
  // Mode 0 stops at the last cell, mode 1 goes from the last back to the first, and mode 2 turns
  // round at both ends without showing an end cell twice.
  const Case cases[] = {
      {1, 4, 0, {2, 3, 4, 4, 4}},
      {1, 3, 2, {2, 3, 2, 1, 2, 3}},
      {1, 3, 1, {2, 3, 1, 2}},
  };
  for (const Case& c : cases) {
    Picture a;
    a.anim_first = a.anim_current = c.first;
    a.anim_last = c.last;
    a.anim_mode = c.mode;
    // The countdown is set along with the step length, so that the first step takes five updates
    // like those after it.
    a.anim_step_frames = a.anim_step_countdown = 5;
    std::vector<int32_t> shown;
    for (size_t i = 0; i < c.shown.size(); i++) {
      for (int f = 0; f < 5; f++) a.Update();
      shown.push_back(a.anim_current);
    }
    EXPECT_EQ(shown, c.shown) << c.mode;
  }
}

TEST_F(Picture_Model, Properties) {
  Image("a.png", 40, 20, 0xFF00FF00);
  Picture& p = Show(1, "a.png", 100, 50, 0, 1);
  p.zoom_x = p.zoom_x_start = 100;
  p.zoom_y = p.zoom_y_start = 150;
  // Kind 7 gives the zoom across unless that is exactly 100, and then the zoom down: 150 here, and
  // 120 once the zoom across differs from 100.
  EXPECT_EQ(p.Get_Property(7), 150);
  p.zoom_x = p.zoom_x_start = 120;
  EXPECT_EQ(p.Get_Property(7), 120);
  EXPECT_EQ(p.Get_Property(10), -1);
  EXPECT_EQ(p.Get_Property(13), -1);
  EXPECT_EQ(p.Get_Property(23), -1);
  EXPECT_EQ(p.Get_Property(2), 40);
  // The mouse test follows the drawn rectangle (zoom 120 x 150 about the centre).
  p.zoom_x = p.zoom_x_start = p.zoom_y = p.zoom_y_start = 200;
  struct Case {
    int x, y, over;
  };
  // At zoom 200 the 40 x 20 image is 80 x 40 about (100, 50), from 60 to 140 across and 30 to 70
  // down. The edges count as over on all sides: (140, 70) is a hit, (100, 71) is not.
  for (const Case& c : {Case{60, 30, 1}, Case{140, 70, 1}, Case{59, 30, 0}, Case{100, 71, 0}}) {
    The_Input_State.mouse_x = c.x;
    The_Input_State.mouse_y = c.y;
    EXPECT_EQ(p.Get_Property(8), c.over) << c.x << "," << c.y;
  }
  // Game data of version 230 and later follow the outline of a turned
  // picture, and a mouse on one of its corners counts as over it. Turned a
  // quarter about its centre, the 80 x 40 box stands 40 wide and 80 high.
  ASSERT_TRUE(Read_Game_Dat_Version(230));
  // Uses 0 frames so that the quarter turn is in force without an update.
  Move_Pictures(1, 1, 100, 50, Picture_Unchanged, Picture_Unchanged, Picture_Blend_Unchanged, 0, 200, 200,
                900, Picture_Keep_Tint, 0, 0);
  // The turned box spans 80 to 120 across and 10 to 90 down. (130, 50) lies in the box as it was
  // before the turn and must no longer count.
  for (const Case& c : {Case{120, 10, 1}, Case{80, 90, 1}, Case{100, 20, 1}, Case{121, 10, 0},
                        Case{130, 50, 0}, Case{100, 91, 0}}) {
    The_Input_State.mouse_x = c.x;
    The_Input_State.mouse_y = c.y;
    EXPECT_EQ(p.Get_Property(8), c.over) << "turned, at " << c.x << "," << c.y;
  }
  // Puts back the settings that reading the version changed.
  The_Game_Settings = Game_Settings();
}

TEST_F(Picture_Model, MovieVolumeStaysInRange) {
  struct Case {
    int percent, master, volume;
  };
  // Percentages outside 0 to 100 are held at the ends, 200 giving 10000 and -50 giving 0. The
  // scale between them is not linear: half gives 8750, not 5000.
  for (const Case& c : {Case{100, 100, 10000}, Case{0, 100, 0}, Case{50, 100, 8750}, Case{200, 100, 10000},
                        Case{-50, 100, 0}})
    EXPECT_EQ(Movie_Volume_Value(c.percent, c.master), c.volume) << c.percent;
}

TEST_F(Picture_Model, ShortQueueEntryReadsZeros) {
  Picture p;
  // The entry holds two numbers and none of the arguments an operation may read, so Update must
  // not reach past its end. Each queue entry has its list of texts at the same place in
  // delay_texts, so the two must be filled together.
  p.delay_queue.push_back({0, 2});
  p.delay_texts.push_back({""});
  p.Update();
  EXPECT_TRUE(p.delay_queue.empty());
  // With 99 as its second number the entry must also leave the queue after one update and not stay
  // there.
  p.delay_queue.push_back({0, 99});
  p.delay_texts.push_back({""});
  p.Update();
  EXPECT_TRUE(p.delay_queue.empty());
}

} // namespace
