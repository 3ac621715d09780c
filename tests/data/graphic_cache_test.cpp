#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/file_layer.h"
#include "data/graphic_cache.h"
#include "platform/graph.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/file_faults.h"

namespace {

// A 24-bit BMP of one colour.
std::string Bmp(int width, int height) {
  const int row = (width * 3 + 3) / 4 * 4;
  const int size = 54 + row * height;
  std::string b(size_t(size), '\0');
  auto put32 = [&](int at, int v) {
    for (int i = 0; i < 4; ++i) b[size_t(at + i)] = char(uint8_t(unsigned(v) >> (8 * i)));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b[size_t(54 + y * row + x * 3 + 1)] = char(200);
  return b;
}

class GraphicCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    old_cwd = std::filesystem::current_path();
    folder = std::filesystem::temp_directory_path() / ("graphic_cache_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Data");
    std::filesystem::current_path(folder);
    old_exe = The_Game_Paths.exe_folder, old_data = The_Game_Paths.data_folder;
    The_Game_Paths.exe_folder = folder.string() + "/";
    The_Game_Paths.data_folder = "Data/";
    File_Layer_Term();
    File_Set_Game_Folder(The_Game_Paths.exe_folder);
    Release_All_Graphics();
  }
  void TearDown() override {
    Release_All_Graphics();
    File_Layer_Term();
    The_Game_Paths.exe_folder = old_exe, The_Game_Paths.data_folder = old_data;
    std::filesystem::current_path(old_cwd);
    std::filesystem::remove_all(folder);
  }
  void Image(const std::string& name, int w, int h) {
    ASSERT_TRUE(Write_Fixture_File((folder / "Data" / name).string(), Bmp(w, h)));
    File_Layer_Term();
    File_Set_Game_Folder(The_Game_Paths.exe_folder);
  }
  static std::pair<int, int> Size(int graph) {
    int w = -1, h = -1;
    Graph_Get_Size(graph, &w, &h);
    return {w, h};
  }
  std::string Error_Log() { return Read_Fixture_File((folder / "Game_ErrorLog.txt").string()); }
  std::filesystem::path folder, old_cwd;
  std::string old_exe, old_data;
};

TEST_F(GraphicCacheTest, GridsOfCells) {
  struct Case {
    const char* name;
    int w, h, columns, rows, mode;
    int want_columns, want_rows, cell_w, cell_h;
  };
  const Case cases[] = {
      {"a.bmp", 100, 50, 3, 2, 0, 3, 2, 33, 25},
      {"sheet.bmp", 96, 128, 32, 32, 1, 3, 4, 32, 32},
      {"single.bmp", 40, 30, 1, 1, 0, 1, 1, 40, 30},
      {"narrow.bmp", 16, 16, 32, 32, 1, 1, 1, 16, 16}, // smaller than one cell: one cell
      {"zero.bmp", 20, 10, 0, 0, 0, 1, 1, 20, 10},     // no cells asked: one cell
      {"zero_cell.bmp", 20, 10, 0, 5, 1, 1, 2, 20, 5}, // a zero cell width
  };
  for (const auto& c : cases) Image(c.name, c.w, c.h);
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadGraphic(c.columns, c.rows, c.mode, c.name)) << c.name;
    int slot = The_Graphic_Cache.Slot_Of(c.name);
    ASSERT_GE(slot, 0) << c.name;
    EXPECT_EQ(The_Graphic_Cache.column_counts[size_t(slot)], c.want_columns) << c.name;
    EXPECT_EQ(The_Graphic_Cache.row_counts[size_t(slot)], c.want_rows) << c.name;
    const auto& handles = The_Graphic_Cache.slots[size_t(slot)];
    ASSERT_EQ(handles.size(), size_t(1 + c.want_columns * c.want_rows)) << c.name;
    EXPECT_EQ(Size(handles[0]), std::make_pair(c.w, c.h)) << c.name;
    for (size_t k = 1; k < handles.size(); ++k)
      EXPECT_EQ(Size(handles[k]), std::make_pair(c.cell_w, c.cell_h)) << c.name;
  }
}

TEST_F(GraphicCacheTest, SecondLoadUsesTheCacheAndNamesKeepTheirCase) {
  Image("Chara.bmp", 8, 8);
  ASSERT_TRUE(LoadGraphic(2, 2, 0, "Chara.bmp"));
  std::filesystem::remove(folder / "Data" / "Chara.bmp");
  EXPECT_TRUE(LoadGraphic(4, 4, 0, "Chara.bmp")); // not read again; the first grid stays
  EXPECT_EQ(The_Graphic_Cache.slots[0].size(), 5u);
  Image("Chara.bmp", 8, 8);
  EXPECT_TRUE(LoadGraphic(1, 1, 0, "chara.bmp"));
  EXPECT_EQ(The_Graphic_Cache.name_map.size(), 2u);
  EXPECT_TRUE(LoadGraphic(1, 1, 0, ""));
  EXPECT_EQ(The_Graphic_Cache.name_map.size(), 2u);
  Release_All_Graphics();
  EXPECT_TRUE(The_Graphic_Cache.slots.empty());
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "chara.bmp"));
  EXPECT_EQ(The_Graphic_Cache.Slot_Of("chara.bmp"), 0);
}

TEST_F(GraphicCacheTest, FailuresAreReportedAndChangeNothing) {
  ASSERT_TRUE(Write_Fixture_File((folder / "Data" / "clip.OgV").string(), "not an image"));
  ASSERT_TRUE(Write_Fixture_File((folder / "Data" / "bad.png").string(), "not an image"));
  File_Layer_Term();
  File_Set_Game_Folder(The_Game_Paths.exe_folder);
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "missing.png"));
  EXPECT_NE(Error_Log().find("missing.png"), std::string::npos);
  std::filesystem::remove(folder / "Game_ErrorLog.txt");
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "clip.OgV"));
  std::string movie = Error_Log();
  std::filesystem::remove(folder / "Game_ErrorLog.txt");
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "bad.png"));
  std::string access = Error_Log();
  // A movie name gets the movie report, never the access report.
  const std::string movie_text = Message_Text(u"■LoadGraphic error:動画ファイルは読み込めません");
  const std::string access_text = Message_Text(u"【アクセスエラー】ファイルにアクセスできませんでした。 ");
  EXPECT_NE(movie.find(movie_text), std::string::npos) << movie;
  EXPECT_EQ(movie.find(access_text), std::string::npos) << movie;
  EXPECT_EQ(access.find(movie_text), std::string::npos) << access;
  EXPECT_NE(access.find(access_text), std::string::npos) << access;
  EXPECT_NE(movie.find("clip.OgV"), std::string::npos);
  EXPECT_NE(access.find("bad.png"), std::string::npos);
  // A folder where the image should be: reported with the system's reason.
  std::filesystem::create_directories(folder / "Data" / "folder.png");
  std::filesystem::remove(folder / "Game_ErrorLog.txt");
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "folder.png"));
  EXPECT_NE(Error_Log().find("Is a directory"), std::string::npos) << Error_Log();
  EXPECT_TRUE(The_Graphic_Cache.name_map.empty());
}

TEST_F(GraphicCacheTest, ImagesInAFolderThePlayerCannotReadAreReportedAsUnreadable) {
  // The images are there, in a folder closed to the player (chmod 000, as
  // for a player run by another user): each way of loading one says that it
  // cannot be read and why, not that it was not found.
  Image("Closed/cached.bmp", 4, 4);
  Image("Closed/sheet.bmp", 4, 4);
  Image("Closed/icons.bmp", 4, 4);
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "Closed/cached.bmp")); // rebuilt below
  const File_Permissions_Hold as_any_user;
  ASSERT_EQ(chmod((folder / "Data" / "Closed").c_str(), 0), 0);
  struct Case {
    const char* way;
    bool (*load)();
    const char* file;
  };
  const Case cases[] = {
      {"LoadGraphic", [] { return LoadGraphic(1, 1, 0, "Closed/sheet.bmp"); }, "Closed/sheet.bmp"},
      {"Load_Split_Graphic", [] { return Load_Split_Graphic(2, 2, nullptr, false, "Closed/icons.bmp") >= 0; },
       "Closed/icons.bmp"},
      {"ReLoadGraphic", [] { return ReLoadGraphic(0); }, "Closed/cached.bmp"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder / "Game_ErrorLog.txt");
    EXPECT_FALSE(c.load()) << c.way;
    const std::string log = Error_Log();
    EXPECT_NE(log.find(std::string("The file Data/") + c.file + " cannot be read (Permission denied)"),
              std::string::npos)
        << c.way << ": " << log;
  }
  chmod((folder / "Data" / "Closed").c_str(), 0755);
}

TEST_F(GraphicCacheTest, AFailedNameIsReportedOnceUntilTheCacheIsReleased) {
  auto reports = [&](const std::string& name) {
    const std::string log = Error_Log();
    int count = 0;
    for (size_t at = log.find(name); at != std::string::npos; at = log.find(name, at + 1)) ++count;
    return count;
  };
  ASSERT_TRUE(Write_Fixture_File((folder / "Data" / "bad.png").string(), "not an image"));
  File_Layer_Term();
  File_Set_Game_Folder(The_Game_Paths.exe_folder);
  for (const char* name : {"missing.bmp", "bad.png"}) {
    // Every character that shows the sheet asks for it, every frame.
    for (int ask = 0; ask < 3; ++ask) EXPECT_FALSE(LoadGraphic(3, 4, 0, name)) << name;
    EXPECT_EQ(reports(name), 1) << name;
    Release_All_Graphics(); // a map change, a reset or a load: asked again, reported again
    EXPECT_FALSE(LoadGraphic(3, 4, 0, name)) << name;
    EXPECT_EQ(reports(name), 2) << name;
  }
  // The file is tried at every ask: once there, it loads before any release.
  EXPECT_FALSE(LoadGraphic(3, 4, 0, "missing.bmp"));
  Image("missing.bmp", 12, 16);
  EXPECT_TRUE(LoadGraphic(3, 4, 0, "missing.bmp"));
  EXPECT_EQ(reports("missing.bmp"), 3);
}

TEST_F(GraphicCacheTest, ReloadKeepsOrRenewsHandles) {
  Image("a.bmp", 8, 4);
  Image("b.bmp", 4, 4);
  ASSERT_TRUE(LoadGraphic(2, 1, 0, "a.bmp"));
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "b.bmp"));
  auto before = The_Graphic_Cache.slots;
  EXPECT_TRUE(ReLoadGraphic(0));
  EXPECT_EQ(The_Graphic_Cache.slots, before);
  EXPECT_TRUE(ReLoadGraphic(1));
  ASSERT_EQ(The_Graphic_Cache.slots[0].size(), 3u);
  EXPECT_NE(The_Graphic_Cache.slots[0][0], before[0][0]);
  EXPECT_EQ(Size(The_Graphic_Cache.slots[0][1]), std::make_pair(4, 4));
  // A missing file stops the rebuild: that slot and the later ones keep theirs.
  auto kept = The_Graphic_Cache.slots;
  std::filesystem::remove(folder / "Data" / "a.bmp");
  File_Layer_Term();
  File_Set_Game_Folder(The_Game_Paths.exe_folder);
  EXPECT_FALSE(ReLoadGraphic(1));
  EXPECT_EQ(The_Graphic_Cache.slots, kept);
}

TEST_F(GraphicCacheTest, SplitLoadFillsTheListOnlyForAGrid) {
  Image("icons.bmp", 48, 24);
  std::vector<int> list = {77};
  int whole = Load_Split_Graphic(1, 1, &list, false, "icons.bmp");
  ASSERT_GT(whole, 0);
  EXPECT_EQ(list, std::vector<int>{77});
  whole = Load_Split_Graphic(2, 1, &list, false, "icons.bmp");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], whole);
  EXPECT_EQ(Size(list[2]), std::make_pair(24, 24));
  EXPECT_EQ(Load_Split_Graphic(2, 2, &list, true, "none.bmp"), -1);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(Load_Split_Graphic(2, 2, &list, true, ""), -1);
  EXPECT_TRUE(The_Graphic_Cache.name_map.empty());
}

// An image that fails is tried again at every ask, and reported only the
// first time until the graphics are released: one that appears while the
// game runs (a finished download, a file added during test play) loads at
// the next ask, without restarting the file layer. A file that could not be
// decoded and is then written whole loads the same way, also when the good
// file has the bad one's size and modification time.
TEST_F(GraphicCacheTest, AFailedImageIsTriedAgainAtEachAskAndReportedOnce) {
  struct Case {
    const char* asked;
    const char* written;             // the name the file is written under (any letter case)
    bool undecodable;                // there before as bytes that are no image
    bool same_size_and_time = false; // the good file keeps the bad one's size and time
  };
  const Case cases[] = {{"Picture/late.bmp", "Picture/late.bmp", false},
                        {"Picture/other_case.bmp", "Picture/OTHER_CASE.BMP", false},
                        {"Picture/broken.bmp", "Picture/broken.bmp", true},
                        {"Picture/same.bmp", "Picture/same.bmp", true, true}};
  std::filesystem::create_directories(folder / "Data" / "Picture");
  auto reports_of = [this](const std::string& name) {
    const std::string log = Error_Log();
    int n = 0;
    for (size_t at = log.find(name); at != std::string::npos; at = log.find(name, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::string file = std::filesystem::path(c.asked).filename().string();
    const std::filesystem::path path = folder / "Data" / c.written;
    const std::string good = Bmp(6, 4);
    if (c.undecodable)
      ASSERT_TRUE(Write_Fixture_File(path.string(), c.same_size_and_time ? std::string(good.size(), 'x')
                                                                         : std::string("not an image")));
    for (int ask = 0; ask < 20; ++ask) EXPECT_FALSE(LoadGraphic(1, 1, 0, c.asked));
    EXPECT_EQ(reports_of(file), 1) << Error_Log();
    std::filesystem::file_time_type bad_time;
    if (c.same_size_and_time) bad_time = std::filesystem::last_write_time(path);
    ASSERT_TRUE(Write_Fixture_File(path.string(), good));
    if (c.same_size_and_time) std::filesystem::last_write_time(path, bad_time);
    ASSERT_TRUE(LoadGraphic(1, 1, 0, c.asked));
    EXPECT_EQ(Size(The_Graphic_Cache.Handle(The_Graphic_Cache.Slot_Of(c.asked), 0)), std::make_pair(6, 4));
    EXPECT_EQ(reports_of(file), 1);
  }
  // Released, a name that fails again is reported again.
  std::filesystem::remove(folder / "Data" / "Picture" / "late.bmp");
  Release_All_Graphics();
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "Picture/late.bmp"));
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "Picture/late.bmp"));
  EXPECT_EQ(reports_of("late.bmp"), 2);
}

} // namespace
