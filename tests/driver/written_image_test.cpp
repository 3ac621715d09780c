// Images named in text (a string picture's, a message's, a choice's) after a
// script writes their file anew: every text that shows the name from then
// on shows what the file holds now, however the file was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/graphic_cache.h"
#include "map/panorama_fog.h"
#include "pictures/picture_list.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/demo_png.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/http_test_server.h"
#include "support/small_game.h"
#include "text/text_draw.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Done = 2000000;    // the start event has begun its one run
constexpr int32_t Written = 2000001; // the file was written
constexpr int Old_Width = 4, New_Width = 24;
const std::string Image_Text = "\\img[Picture/a.png]";

std::vector<std::string> Reports;
void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Reports.push_back(line1 + "\n" + line2 + "\n" + line3);
}

// Command 150: string picture `id` at (x, y), top-left anchor, at once.
Event_Command Show_Text(int32_t id, int32_t x, int32_t y, const std::string& text) {
  return Make_Event_Command(150, {2 << 4, id, 0, 1, 1, 1, 255, x, y, 100, 0, 0, 0x646464, 0}, {text});
}
// Command 150: picture `id` moved to (x, y) at once.
Event_Command Move_To(int32_t id, int32_t x, int32_t y) {
  return Make_Event_Command(150, {1, id, 0, 0, 0, 255, 255, x, y, 100, 0, 0, 0x646464, 0});
}
Event_Command Erase(int32_t id) { return Make_Event_Command(150, {2, id, 0}); }

// The widths the text's image of the file is drawn at.
std::vector<float> Image_Widths(const std::vector<Text_Draw_Call>& calls) {
  std::vector<float> widths;
  for (const Text_Draw_Call& call : calls)
    if (call.kind == 2 && call.text == "Picture/a.png") widths.push_back(call.width);
  return widths;
}

} // namespace

// String picture 1 shows the image of Picture/a.png (4 px wide) in its
// text, which puts the image in the graphic cache. A script then writes
// another image over the file (a copy, a copy of the extended file
// operations, a download, a screen capture, a copy of a file that is no
// image) and shows the name again: it moves picture 1 (laid out again),
// leaves it as it stands, or erases it before the write and shows the name
// in a new string picture, a message or a choice. What is drawn at every
// drawing after the write is the image the file holds now (24 px wide, or
// as wide as the screen for a capture), and picture 1 left shown takes the
// width of its text with it; a file that is no image any more is reported
// once and draws nothing.
TEST_F(Game_Folder_Test, TextShowsTheImageAScriptWroteOverItsFile) {
  ASSERT_TRUE(Demo_Canvas(New_Width, New_Width, 0xFF00FF00).Save_Png(folder + "new.png"));
  Test_Server server({{"/new.png", Reply(Read_File("new.png"), "image/png")}});
  constexpr int Screen = -1, None = 0;
  struct Write {
    const char* name;
    Event_Command command;
    int width; // of the new image; Screen: the screen's; None: no image, reported
  };
  const Write writes[] = {
      {"a copy", Make_Event_Command(1000, {2}, {"new.png", "Data/Picture/a.png"}), New_Width},
      {"a copy of the extended operations", Make_Event_Command(10001, {18}, {"new.png>>Data/Picture/a.png"}),
       New_Width},
      {"a download", Make_Event_Command(260, {2, 0, 0}, {server.Url("/new.png"), "Data/Picture/a.png"}),
       New_Width},
      {"a screen capture", Make_Event_Command(1000, {4}, {"Data/Picture/a.png"}), Screen},
      {"a copy of a file that is no image",
       Make_Event_Command(1000, {2}, {"broken.png", "Data/Picture/a.png"}), None},
  };
  struct Reader {
    const char* name;
    bool erased; // picture 1 is erased before the write
    Event_Command after;
  };
  const Reader readers[] = {
      {"the string picture moved", false, Move_To(1, 10, 20)},
      {"the string picture as it stands", false, Make_Event_Command(180, {1})},
      {"a string picture shown afresh", true, Show_Text(2, 10, 10, Image_Text)},
      {"a message", true, Make_Event_Command(101, {}, {Image_Text})},
      {"a choice", true, Make_Event_Command(102, {2}, {Image_Text, "no"})},
  };
  for (const Write& w : writes)
    for (const Reader& r : readers) {
      const std::string name = std::string(r.name) + " after " + w.name;
      TearDown();
      SetUp();
      ASSERT_TRUE(Demo_Canvas(New_Width, New_Width, 0xFF00FF00).Save_Png(folder + "new.png")) << name;
      Write_File("broken.png", "no image");
      ASSERT_TRUE(Demo_Canvas(Old_Width, Old_Width, 0xFFFF0000).Save_Png(folder + "Data/Picture/a.png"))
          << name;
      std::vector<Event_Command> script = {Show_Text(1, 10, 10, Image_Text), Make_Event_Command(180, {3})};
      if (r.erased) script.push_back(Erase(1));
      script.push_back(w.command);
      script.push_back(Make_Event_Command(121, {Written, 1, 0, 0}));
      script.push_back(r.after);
      ASSERT_TRUE(Write_Small_Game(folder, {}, Default_Game_Dat(), Plain_System_Database())) << name;
      ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Start.mps", Map_Of({Start_Once_Event(Done, script)})))
          << name;

      // The drawings before the write, and those after it.
      static std::vector<Text_Draw_Call> calls, before;
      static int after_frames, screen_width, width_before, width_after;
      calls.clear();
      before.clear();
      after_frames = width_before = width_after = 0;
      Text_Draw_Trace = &calls;
      Reports.clear();
      Set_Error_Report_Listener(Record_Report);
      Frame_Loop_Test_Hook = [] {
        screen_width = The_Screen_Metrics.width;
        // Picture 1's width, as its text is measured: at its first frame
        // (a download may land before the script sees its end), and at the
        // last.
        const Picture* p = The_Picture_List.Find(1);
        if (p && width_before == 0) width_before = p->width;
        if (The_Variable_Store.Get_Number(Written) != 1) {
          before.insert(before.end(), calls.begin(), calls.end());
          calls.clear();
        } else if (++after_frames == 60) {
          if (p) width_after = p->width;
          Window_Test_Request_Close();
        }
      };
      EXPECT_EQ(Run_Game(), 0) << name;
      Frame_Loop_Test_Hook = nullptr;
      Text_Draw_Trace = nullptr;
      Set_Error_Report_Listener(nullptr);

      const std::vector<float> old_widths = Image_Widths(before), new_widths = Image_Widths(calls);
      ASSERT_FALSE(old_widths.empty()) << name << ": the image was drawn before the write";
      if (w.width == None) {
        // Reported once, as a text that names such a file is: by the image
        // loader, and by the text.
        EXPECT_TRUE(new_widths.empty()) << name << ": the old image is drawn";
        EXPECT_EQ(Reports.size(), 2u) << name;
        for (const std::string& report : Reports)
          EXPECT_NE(report.find("Picture/a.png"), std::string::npos) << name << ": " << report;
        continue;
      }
      ASSERT_FALSE(new_widths.empty()) << name << ": the image was drawn after the write";
      // The width drawn for a pixel of the image (the window scale), from
      // its first drawing: a download lands while the script still waits
      // for its end.
      const float unit = old_widths.front() / Old_Width;
      const float expected = unit * float(w.width == Screen ? screen_width : w.width);
      for (float width : new_widths) EXPECT_EQ(width, expected) << name;
      // A picture left shown measures its text with the new image.
      if (!r.erased)
        EXPECT_EQ(width_after, width_before / Old_Width * (w.width == Screen ? screen_width : w.width))
            << name;
      for (const std::string& report : Reports) ADD_FAILURE() << name << ": " << report;
    }
}

// An image the map shows (an event's character sheet, the panorama, the
// fog, each of a file named by the game) is made again from its file when a
// script copies an image of twice its size over it, as an image in text is;
// what the map knows of its size follows: the sheet's cell, as a script
// reads it, and the width and height the panorama and the fog repeat at.
TEST_F(Game_Folder_Test, TheMapTakesTheSizeOfAnImageAScriptWroteOverItsFile) {
  constexpr int32_t Width_Before = 2000002, Height_Before = 2000003, Width_After = 2000004,
                    Height_After = 2000005;
  constexpr int32_t Sheet = 0, Panorama = 1, Fog = 2;
  struct Case {
    const char* name;
    int shown;
    const char* file; // in the data folder
    int width, height;
  };
  const Case cases[] = {
      {"an event's character sheet", Sheet, "CharaChip/a.png", 48, 32},
      {"the panorama", Panorama, "Picture/p.png", 640, 480},
      {"the fog", Fog, "Picture/f.png", 640, 480},
  };
  // 124: `into` := event 2's cell width (property 21) or height (22).
  auto cell = [](int32_t into, int32_t property) {
    return Make_Event_Command(124, {into, 1 << 12, 2, property});
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const std::string file = std::string("Data/") + c.file;
    ASSERT_TRUE(Demo_Canvas(c.width, c.height, 0xFFFF0000).Save_Png(folder + file)) << c.name;
    ASSERT_TRUE(Demo_Canvas(2 * c.width, 2 * c.height, 0xFF00FF00).Save_Png(folder + "new.png")) << c.name;
    std::vector<Event_Command> script;
    if (c.shown != Sheet)
      script.push_back(Make_Event_Command(122, {c.shown == Panorama ? 9900030 : 9900031, 0, 0}, {c.file}));
    script.insert(script.end(), {Make_Event_Command(180, {3}), cell(Width_Before, 21),
                                 cell(Height_Before, 22), Make_Event_Command(1000, {2}, {"new.png", file}),
                                 Make_Event_Command(121, {Written, 1, 0, 0}), Make_Event_Command(180, {3}),
                                 cell(Width_After, 21), cell(Height_After, 22)});
    // Event 2 shows the sheet, whatever the start event's page.
    Map_Event_Data shows = Event_At(2, 3, 3, {});
    if (c.shown == Sheet) shows.pages[0].graphic.file = c.file;
    ASSERT_TRUE(Write_Small_Game(folder, {}, Default_Game_Dat(), Plain_System_Database())) << c.name;
    ASSERT_TRUE(
        Write_Map_File(folder + "Data/MapData/Start.mps", Map_Of({Start_Once_Event(Done, script), shows})))
        << c.name;

    // The size the layer repeats at, once the write is some frames old.
    static int layer_width, layer_height, after_frames, shown;
    layer_width = layer_height = after_frames = 0;
    shown = c.shown;
    Reports.clear();
    Set_Error_Report_Listener(Record_Report);
    Frame_Loop_Test_Hook = [] {
      if (The_Variable_Store.Get_Number(Written) != 1 || ++after_frames < 10) return;
      const Scrolling_Layer* layer =
          shown == Panorama ? static_cast<const Scrolling_Layer*>(The_Runtime_State.panorama_link)
                            : The_Runtime_State.fog_link;
      if (layer) layer_width = layer->width, layer_height = layer->height;
      Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), 0) << c.name;
    Frame_Loop_Test_Hook = nullptr;
    Set_Error_Report_Listener(nullptr);
    for (const std::string& report : Reports) ADD_FAILURE() << c.name << ": " << report;

    if (c.shown == Sheet) {
      Variable_Store& v = The_Variable_Store;
      ASSERT_GT(v.Get_Number(Width_Before), 0) << c.name;
      EXPECT_EQ(v.Get_Number(Width_After), 2 * v.Get_Number(Width_Before)) << c.name;
      EXPECT_EQ(v.Get_Number(Height_After), 2 * v.Get_Number(Height_Before)) << c.name;
    } else {
      EXPECT_EQ(layer_width, 2 * c.width) << c.name;
      EXPECT_EQ(layer_height, 2 * c.height) << c.name;
    }
  }
}

namespace {

constexpr int32_t Text_Size = 9000008; // the size text starts in
constexpr int32_t Finished = 2000006;  // the script ran to its end
constexpr int32_t Note_Text = 3000001; // what the 122 writes put in their file

// What a string picture measures and where it answers the mouse.
struct Text_Extent {
  int32_t width = 0, height = 0;
  double drawn_width = 0, drawn_height = 0;
  bool operator==(const Text_Extent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Text_Extent& e) {
  return out << e.width << " x " << e.height << ", drawn " << e.drawn_width << " x " << e.drawn_height;
}
Text_Extent Text_Extent_Of(int32_t id) {
  const Picture* p = The_Picture_List.Find(id);
  if (!p) return {};
  return {p->width, p->height, p->drawn_right - p->drawn_left, p->drawn_bottom - p->drawn_top};
}

// A picture's size and the rectangle of its image it shows (none: the
// whole image).
struct Picture_Cut {
  int32_t width = 0, height = 0;
  bool cut = false;
  int32_t cut_x = 0, cut_y = 0, cut_width = 0, cut_height = 0;
  bool operator==(const Picture_Cut&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Picture_Cut& k) {
  out << k.width << " x " << k.height;
  if (!k.cut) return out << ", whole";
  return out << " from (" << k.cut_x << ", " << k.cut_y << ") " << k.cut_width << " x " << k.cut_height;
}
Picture_Cut Cut_Of(const Picture& p) {
  if (!p.cut) return {p.width, p.height};
  return {p.width, p.height, true, p.cut_x, p.cut_y, p.cut_width, p.cut_height};
}

} // namespace

// Three string pictures are shown at text size 30: one shows Picture/a.png
// in its text, one no image, one Picture/c.png. The script sets the text
// size to 12 (the pictures keep their layouts until they are moved or shown
// again) and writes a file: over c.png or a.png (a copy of a larger image,
// or a 122 write of text that is no image), or over a file that no text
// shows (an image, a text file); or c.png is not there when the pictures
// are shown, or holds no image (reported), and the image comes later by a
// copy. The picture whose image
// the write made again, or brought, is laid out again: it measures what the
// same text shown afresh after the write measures. The others keep the layout they had before the
// write: a write of another image moves no picture. A write that makes no
// image again counts no remake, so that nothing anywhere reads its images
// again.
TEST_F(Game_Folder_Test, AWriteLaysOutAgainOnlyTheStringPicturesThatShowTheImageItMadeAgain) {
  const char* const texts[3] = {"A \\img[Picture/a.png] A", "Plain text", "C \\img[Picture/c.png] C"};
  constexpr int32_t Shown_After =
      60; // the id of a picture's text shown afresh after the write: its id + this
  struct Case {
    const char* name;
    Event_Command write;
    std::vector<int32_t> laid_out; // the pictures laid out again
    uint32_t remakes;              // remakes the write counts
    size_t reports;
    enum { Image, Missing, No_Image } c_before = Image; // what c.png holds until the write
  };
  const Case cases[] = {
      {"a copy over the image another picture shows",
       Make_Event_Command(1000, {2}, {"new.png", "Data/Picture/c.png"}),
       {3},
       1,
       0},
      {"a 122 write over the image another picture shows",
       Make_Event_Command(122, {Note_Text, 6 << 8, 0}, {"Data/Picture/c.png"}),
       {3},
       1,
       2},
      {"a copy over the picture's own image",
       Make_Event_Command(1000, {2}, {"new.png", "Data/Picture/a.png"}),
       {1},
       1,
       0},
      {"a copy over an image that no text shows",
       Make_Event_Command(1000, {2}, {"new.png", "Data/Picture/d.png"}),
       {},
       0,
       0},
      {"a 122 write of a text file",
       Make_Event_Command(122, {Note_Text, 6 << 8, 0}, {"Data/notes.txt"}),
       {},
       0,
       0},
      // The failed image is reported by the image loader and by the text.
      {"a copy of the image another picture found missing",
       Make_Event_Command(1000, {2}, {"new.png", "Data/Picture/c.png"}),
       {3},
       1,
       2,
       Case::Missing},
      {"a copy of an image over the file another picture found no image in",
       Make_Event_Command(1000, {2}, {"new.png", "Data/Picture/c.png"}),
       {3},
       1,
       2,
       Case::No_Image},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(Demo_Canvas(New_Width, New_Width, 0xFF00FF00).Save_Png(folder + "new.png"));
    for (const char* file : {"a.png", "c.png", "d.png"})
      if (c.c_before == Case::Image || file != std::string("c.png"))
        ASSERT_TRUE(Demo_Canvas(Old_Width, Old_Width, 0xFFFF0000).Save_Png(folder + "Data/Picture/" + file));
    if (c.c_before == Case::No_Image)
      ASSERT_TRUE(Write_Fixture_File(folder + "Data/Picture/c.png", "no image"));
    std::vector<Event_Command> script = {Make_Event_Command(122, {Note_Text, 0, 0}, {"no image"}),
                                         Make_Event_Command(121, {Text_Size, 30, 0, 0})};
    for (int32_t id = 1; id <= 3; id++) script.push_back(Show_Text(id, 10, 60 * id, texts[id - 1]));
    script.insert(script.end(),
                  {Make_Event_Command(180, {3}), Make_Event_Command(121, {Text_Size, 12, 0, 0}), c.write,
                   Make_Event_Command(121, {Written, 1, 0, 0}), Make_Event_Command(180, {3})});
    for (int32_t id = 1; id <= 3; id++)
      script.push_back(Show_Text(id + Shown_After, 310, 60 * id, texts[id - 1]));
    script.push_back(Make_Event_Command(121, {Finished, 1, 0, 0}));
    ASSERT_TRUE(Write_Small_Game(folder, {}, Default_Game_Dat(), Plain_System_Database()));
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Start.mps", Map_Of({Start_Once_Event(Done, script)})));

    // The extents at the last frame before the write and some frames after
    // the script's end, and the remakes counted between the two.
    static Text_Extent before[3], after[3], afresh[3];
    static uint32_t remakes_before, remakes_after;
    static int since;
    remakes_before = remakes_after = 0;
    since = 0;
    Reports.clear();
    Set_Error_Report_Listener(Record_Report);
    Frame_Loop_Test_Hook = [] {
      if (The_Variable_Store.Get_Number(Written) != 1) {
        for (int32_t id = 1; id <= 3; id++) before[id - 1] = Text_Extent_Of(id);
        remakes_before = The_Graphic_Cache.remakes;
      }
      if (The_Variable_Store.Get_Number(Finished) != 1 || ++since < 3) return;
      for (int32_t id = 1; id <= 3; id++) {
        after[id - 1] = Text_Extent_Of(id);
        afresh[id - 1] = Text_Extent_Of(id + Shown_After);
      }
      remakes_after = The_Graphic_Cache.remakes;
      Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), 0);
    Frame_Loop_Test_Hook = nullptr;
    Set_Error_Report_Listener(nullptr);

    for (int32_t id = 1; id <= 3; id++) {
      SCOPED_TRACE("picture " + std::to_string(id));
      const size_t i = size_t(id - 1);
      ASSERT_GT(before[i].width, 0) << "shown";
      ASSERT_NE(before[i], afresh[i]) << "the layout a fresh show gives changed";
      const bool laid_out = std::find(c.laid_out.begin(), c.laid_out.end(), id) != c.laid_out.end();
      EXPECT_EQ(after[i], laid_out ? afresh[i] : before[i]);
    }
    EXPECT_EQ(remakes_after - remakes_before, c.remakes);
    EXPECT_EQ(Reports.size(), c.reports);
    for (const std::string& report : Reports)
      EXPECT_NE(report.find("Picture/c.png"), std::string::npos) << report;
  }
}

// Picture 1 shows a rectangle of Picture/p.png through a "<CUT/X...>" tag;
// a script copies an image of another size over the file, and picture 2
// then shows the same name afresh. Picture 1 is cut from the image it shows
// now as picture 2 is, and draws what picture 2 draws: a cut that reaches
// past a smaller image is kept inside it (not stretched, nor drawn from
// outside it), and one that the first image cut short takes its whole
// rectangle from a larger one. Shown with a whole image of another file at
// once after the write, before the frame takes the write, picture 1 shows
// that image whole, as picture 2 shows it afresh.
TEST_F(Game_Folder_Test, ACutPictureIsCutFromTheImageWrittenOverItsFileAsAFreshShowCutsIt) {
  struct Case {
    const char* name;
    const char* tag;
    int size_before, size_after; // of the square image
    const char* then = nullptr;  // the name picture 1 shows next, at once after the write
  };
  const Case cases[] = {
      {"a cut inside both images", "<CUT/X2-10/Y3-12>", 40, 16},
      {"a cut reaching past the smaller image", "<CUT/X10-30/Y4-34>", 40, 16},
      {"a cut wholly past the smaller image", "<CUT/X20-30/Y22-36>", 40, 16},
      {"a cut that the first image cut short", "<CUT/X10-30/Y4-34>", 16, 40},
      {"a cut picture that shows a whole image at once after the write", "<CUT/X10-30/Y4-34>", 40, 16,
       "Picture/q.png"},
  };
  // Every pixel of the image tells where it lies.
  auto image = [](int size) {
    Demo_Canvas canvas(size, size);
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++)
        canvas.Set(x, y, 0xFF000040u | uint32_t(x * 6) << 16 | uint32_t(y * 6) << 8);
    return canvas;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(image(c.size_before).Save_Png(folder + "Data/Picture/p.png"));
    ASSERT_TRUE(image(c.size_after).Save_Png(folder + "new.png"));
    ASSERT_TRUE(image(24).Save_Png(folder + "Data/Picture/q.png"));
    const std::string name = std::string(c.tag) + "Picture/p.png", then = c.then ? c.then : name;
    auto show = [](int32_t id, int32_t x, const std::string& shown) {
      return Make_Event_Command(150, {0, id, 0, 1, 1, 1, 255, x, 0, 100, 0, 0, 0x646464, 0}, {shown});
    };
    std::vector<Event_Command> script = {show(1, 0, name), Make_Event_Command(180, {3}),
                                         Make_Event_Command(1000, {2}, {"new.png", "Data/Picture/p.png"})};
    if (c.then) script.push_back(show(1, 0, then));
    script.insert(script.end(), {Make_Event_Command(121, {Written, 1, 0, 0}), Make_Event_Command(180, {3}),
                                 show(2, 100, then), Make_Event_Command(121, {Finished, 1, 0, 0})});
    ASSERT_TRUE(Write_Small_Game(folder, {}, Default_Game_Dat(), Plain_System_Database()));
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Start.mps", Map_Of({Start_Once_Event(Done, script)})));

    // The two pictures' cuts and the frame some frames after the script's end.
    static Picture_Cut cuts[2];
    static std::vector<uint32_t> frame;
    static int frame_width, since;
    cuts[0] = cuts[1] = {};
    frame.clear();
    frame_width = since = 0;
    Reports.clear();
    Set_Error_Report_Listener(Record_Report);
    Frame_Loop_Test_Hook = [] {
      Screen_Keep_Presented_Frame(true);
      if (The_Variable_Store.Get_Number(Finished) != 1 || ++since < 3) return;
      for (int32_t id = 1; id <= 2; id++)
        if (const Picture* p = The_Picture_List.Find(id)) cuts[id - 1] = Cut_Of(*p);
      frame = Screen_Get_Presented_Frame().pixels;
      frame_width = Screen_Get_Presented_Frame().width;
      Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), 0);
    Frame_Loop_Test_Hook = nullptr;
    Set_Error_Report_Listener(nullptr);

    ASSERT_GT(cuts[1].width, 0) << "shown afresh";
    EXPECT_EQ(cuts[0], cuts[1]);
    // What the two draw, pixel for pixel (at the window's scale).
    const int scale = std::max(1, The_Screen_Metrics.scale);
    ASSERT_GE(frame_width, 100 * scale + 48 * scale);
    int differing = 0;
    for (int y = 0; y < 48 * scale; y++)
      for (int x = 0; x < 48 * scale; x++)
        differing += frame[size_t(y) * size_t(frame_width) + size_t(x)] !=
                     frame[size_t(y) * size_t(frame_width) + size_t(100 * scale + x)];
    EXPECT_EQ(differing, 0) << "pixels drawn otherwise than afresh";
    for (const std::string& report : Reports) ADD_FAILURE() << report;
  }
}
