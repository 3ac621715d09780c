// Reading game files through the file layer: loose files in any case,
// folders packed into archives, preloads, listings and the open limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "data/file_layer.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/file_faults.h"
#include "support/fixture_bytes.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A game folder in /tmp that is the working folder while the test runs.
class File_Layer : public ::testing::Test {
protected:
  std::string root, game, old_cwd;
  // The game folder sits one level below the temporary root, so that tests can put files outside
  // the game and still have them removed with the root. File_Layer_Term comes before the settings
  // because it drops them: the extension, for one, goes back to its default. Tests that restart
  // the layer midway therefore have to repeat the settings they need.
  void SetUp() override {
    char name[] = "/tmp/file_layer_test_XXXXXX";
    root = mkdtemp(name);
    game = root + "/Game";
    mkdir(game.c_str(), 0755);
    char buffer[4096];
    old_cwd = getcwd(buffer, sizeof buffer);
    ASSERT_EQ(chdir(game.c_str()), 0);
    File_Layer_Term();
    File_Set_Game_Folder(game);
    Archive_Set_Extension("marl");
    Archive_Set_Key_String("");
    Archive_Set_Prefer_Files(0);
  }
  // The layer is shut down first, then the working folder is left before it is deleted, so that
  // the next test does not start in a folder that no longer exists.
  void TearDown() override {
    File_Layer_Term();
    if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE();
    std::system(("rm -rf '" + root + "'").c_str());
  }
  void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(Write_Bytes_File(game + "/" + path, bytes));
  }
  // A failed read returns a marker text instead of no bytes, because an empty file is a valid
  // result: Data/Empty.txt in Sample_Game must compare equal to an empty vector.
  std::vector<uint8_t> Read(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!File_Read_All(path, bytes)) return Bytes("<unreadable>");
    return bytes;
  }
};

struct Game_File {
  const char* stored; // name as packed or written
  const char* asked;  // name as the game asks for it
  std::vector<uint8_t> bytes;
  Archive_Coding coding;
};

// Covers each coding the tests pack with, plus an empty file. The asked names differ from the
// stored ones in letter case, and one also in its separators, so every read has to go through the
// name matching.
std::vector<Game_File> Sample_Game() {
  return {
      {"Data/BasicData/Game.dat", "Data\\basicdata\\GAME.DAT", Text_Bytes(4000, 1), Archive_Coding::Lz},
      {"Data/BasicData/DataBase.dat", "data/BasicData/database.dat", Text_Bytes(30000, 2),
       Archive_Coding::Lz_Huffman},
      {"Data/MapData/Map001.mps", "Data/mapdata/map001.MPS", Text_Bytes(9000, 3), Archive_Coding::Huffman},
      {"Data/Picture/Title.PNG", "Data/Picture/title.png", Random_Bytes(20000, 4), Archive_Coding::Raw},
      {"Data/BGM/Field.ogg", "DATA/BGM/FIELD.OGG", Random_Bytes(100000, 5), Archive_Coding::Raw},
      {"Data/Empty.txt", "Data/empty.TXT", {}, Archive_Coding::Raw},
  };
}

TEST_F(File_Layer, Packed_Game_Reads_The_Same_Bytes_As_Unpacked) {
  auto files = Sample_Game();
  // Unpacked.
  for (auto& f : files) Put(f.stored, f.bytes);
  for (auto& f : files) {
    EXPECT_EQ(Read(f.asked), f.bytes) << f.asked;
    EXPECT_EQ(File_Get_Size(f.asked), int64_t(f.bytes.size())) << f.asked;
  }
  // The loose copies have to go before the packed half. While they exist, a read that missed the
  // archive could still be answered from disk with the same bytes.
  std::system(("rm -rf '" + game + "/Data'").c_str());
  File_Layer_Term();
  File_Set_Game_Folder(game);
  Archive_Set_Extension("marl");
  Archive_Set_Key_String("");
  // Packed: Data.marl beside the executable, no Data folder.
  for (uint8_t span : {uint8_t(255), uint8_t(2)}) {
    Archive_Writer w;
    w.options.key_string = "";
    w.options.huffman_span = span;
    // Data.marl takes the place of the Data folder, so its entries are named relative to it:
    // substr(5) cuts "Data/" and leaves "BasicData/Game.dat".
    for (auto& f : files) w.Add_File(std::string(f.stored).substr(5), f.bytes, f.coding);
    ASSERT_TRUE(w.Write(game + "/Data.marl"));
    for (auto& f : files) {
      EXPECT_EQ(Read(f.asked), f.bytes) << f.asked;
      EXPECT_EQ(File_Get_Size(f.asked), int64_t(f.bytes.size())) << f.asked; // decoded size
      File_Handle h = File_Open(f.asked);
      EXPECT_EQ(File_Is_Archived(h), 1) << f.asked;
      File_Close(h);
    }
    // The restart makes the layer let go of the archive it has open, so the next round reads the
    // new file written at the same path and not the previous one.
    File_Layer_Term();
    File_Set_Game_Folder(game);
    Archive_Set_Extension("marl");
    Archive_Set_Key_String("");
  }
}

// The file a read opens is named the same whatever names it: a loose file
// in any letter case, through a link of the game folder, and an archived
// file in any letter case and with either separator; another file, loose or
// archived, has a name of its own, and nothing opened none.
TEST_F(File_Layer, The_File_A_Read_Opens_Has_One_Identity_For_Every_Name) {
  Put("Extra.common", Bytes("extra"));
  Put("Other.common", Bytes("other"));
  Put("Sub/Deep.common", Bytes("deep"));
  // The target of a relative link is resolved from the folder that holds the link, so the bare
  // name is enough here and for Linked below.
  ASSERT_EQ(symlink("Extra.common", (game + "/Alias.common").c_str()), 0);
  ASSERT_EQ(symlink("Sub", (game + "/Linked").c_str()), 0);
  Archive_Writer w;
  w.options.key_string = "";
  w.Add_File("Events/Packed.common", Bytes("packed"));
  w.Add_File("Events/Twin.common", Bytes("twin"));
  ASSERT_TRUE(w.Write(game + "/Pack.marl"));
  struct Case {
    const char* name;
    const char* same_as; // "" names no file
  };
  const Case cases[] = {
      {"Extra.common", "Extra.common"},
      {"extra.common", "Extra.common"},
      {"EXTRA.COMMON", "Extra.common"},
      {"Alias.common", "Extra.common"},
      {"sub/deep.common", "Sub/Deep.common"},
      {"Linked/DEEP.common", "Sub/Deep.common"},
      {"pack/events/packed.common", "Pack/Events/Packed.common"},
      {"PACK\\EVENTS\\PACKED.COMMON", "Pack/Events/Packed.common"},
      {"Missing.common", ""},
  };
  for (const Case& c : cases) {
    const std::string identity = File_Read_Identity(c.name);
    EXPECT_EQ(identity, File_Read_Identity(c.same_as)) << c.name;
    // Two names that both fail to resolve would have equal, empty identities and pass the
    // comparison above. This check makes sure that only the case expected to name no file gives an
    // empty one.
    EXPECT_EQ(identity.empty(), std::string(c.same_as).empty()) << c.name;
  }
  // Packed.common and Twin.common come from the same archive, so an identity built from the
  // archive's path alone would fail the pairwise comparison below.
  const std::vector<std::string> others = {
      File_Read_Identity("Extra.common"), File_Read_Identity("Other.common"),
      File_Read_Identity("Sub/Deep.common"), File_Read_Identity("Pack/Events/Packed.common"),
      File_Read_Identity("Pack/Events/Twin.common")};
  for (size_t i = 0; i < others.size(); ++i)
    for (size_t j = i + 1; j < others.size(); ++j) EXPECT_NE(others[i], others[j]) << i << " " << j;
}

namespace {

// The callback takes no arguments, so its counters live outside it and must be reset before each
// read.
int Pieces_Asked = 0, Pieces_Allowed = 0;
// The count goes up before it is compared, so the refused call is counted too: with 2 allowed, the
// third call returns false and Pieces_Asked ends at 3.
bool Allowed_Pieces() { return ++Pieces_Asked <= Pieces_Allowed; }

} // namespace

// A read in pieces of 1 MiB gives the bytes of the whole read, loose and
// packed, and asks before each piece; told to stop, it gives nothing.
TEST_F(File_Layer, Reads_In_Pieces_Give_The_Whole_File_And_Stop_When_Told) {
  const std::vector<uint8_t> loose = Random_Bytes((3 << 20) + 5, 6), packed = Text_Bytes((2 << 20) + 7, 7);
  Put("Data/loose.bin", loose);
  Archive_Writer w;
  w.options.key_string = "";
  w.Add_File("packed.txt", packed, Archive_Coding::Lz);
  ASSERT_TRUE(w.Write(game + "/Data/Sub.marl"));
  struct Case {
    const char* path;
    const std::vector<uint8_t>& bytes;
    int pieces;
  };
  // 3 MiB and 5 bytes need four pieces, the last of only 5 bytes. 2 MiB and 7 bytes need three,
  // counted in decoded bytes although the file is packed with Lz.
  for (const Case& c : {Case{"Data/loose.bin", loose, 4}, Case{"Data/Sub/packed.txt", packed, 3}}) {
    std::vector<uint8_t> bytes;
    Pieces_Asked = 0, Pieces_Allowed = 100;
    EXPECT_TRUE(File_Read_All(c.path, bytes, &Allowed_Pieces)) << c.path;
    EXPECT_TRUE(bytes == c.bytes) << c.path;
    EXPECT_EQ(Pieces_Asked, c.pieces + 1) << c.path; // before the open, then before each piece
    // The two permits are used up by the open and the first piece, so the read stops before the
    // second piece. By then one piece has been read, and bytes also still held the result of the
    // full read, yet the caller must get an empty vector.
    Pieces_Asked = 0, Pieces_Allowed = 2;
    EXPECT_FALSE(File_Read_All(c.path, bytes, &Allowed_Pieces)) << c.path;
    EXPECT_TRUE(bytes.empty()) << c.path;
    EXPECT_EQ(Pieces_Asked, 3) << c.path;
  }
}

TEST_F(File_Layer, Archives_In_The_Data_Folder_And_Mixed_Case_Archive_Names) {
  Archive_Writer w;
  w.Add_File("Map001.mps", "packed map");
  ASSERT_TRUE(w.Write(game + "/Data/mapDATA.MARL"));
  Put("Data/BasicData/Game.dat", Bytes("loose"));
  // The writer's key_string is left untouched in this test, unlike in the others, and the reader's
  // key is set to null to match it.
  Archive_Set_Key_String(nullptr);
  EXPECT_EQ(Read("Data/MapData/Map001.mps"), Bytes("packed map"));
  EXPECT_EQ(Read("Data/BasicData/Game.dat"), Bytes("loose"));
}

// The same name exists in the archive and on disk with different contents, so the text that comes
// back tells which source answered. By default the archive wins and the disk only fills in what
// the archive lacks.
TEST_F(File_Layer, Archive_Or_Loose_File_By_The_Prefer_Files_Switch) {
  Archive_Writer w;
  w.options.key_string = "";
  w.Add_File("a.txt", "from the archive");
  ASSERT_TRUE(w.Write(game + "/Data.marl"));
  Put("Data/a.txt", Bytes("from the disk"));
  Put("Data/b.txt", Bytes("only on disk"));
  EXPECT_EQ(Read("Data/a.txt"), Bytes("from the archive"));
  EXPECT_EQ(Read("Data/b.txt"), Bytes("only on disk")); // missing from the archive: read from disk
  Archive_Set_Prefer_Files(1);
  EXPECT_EQ(Read("Data/a.txt"), Bytes("from the disk"));
  // Preferring files is switched off again first, so that the disk copy read below can only be due
  // to archives not being used at all.
  Archive_Set_Prefer_Files(0);
  Archive_Set_Use(0);
  EXPECT_EQ(Read("Data/a.txt"), Bytes("from the disk"));
}

TEST_F(File_Layer, Equivalent_Paths_Read_The_Same_File) {
  Archive_Writer w;
  w.options.key_string = "";
  w.Add_File("BasicData/Game.dat", "game settings", Archive_Coding::Lz);
  ASSERT_TRUE(w.Write(game + "/Data.marl"));
  Put("Loose/Sub/File.txt", Bytes("loose file"));
  // Separators, letter case, "." and ".." pieces, doubled slashes and an absolute path into the
  // game folder must all be normalized before the archive is looked up, since its entries know
  // only one spelling.
  for (const std::string& p :
       {std::string("Data/BasicData/Game.dat"), std::string("data\\basicdata\\game.dat"),
        game + "/Data/BasicData/Game.dat", std::string("Data/./BasicData/../BasicData/Game.dat"),
        std::string("./Data//BasicData/Game.dat"), std::string("DATA\\BASICDATA/GAME.DAT")})
    EXPECT_EQ(Read(p), Bytes("game settings")) << p;
  for (const std::string& p : {std::string("loose/sub/file.TXT"),
                               std::string("Loose\\Sub\\..\\Sub\\File.txt"), game + "\\LOOSE\\SUB\\FILE.TXT"})
    EXPECT_EQ(Read(p), Bytes("loose file")) << p;
  // The failure values differ: a size is -1 when there is no file, as 0 is a valid size, while an
  // open gives handle 0.
  EXPECT_EQ(File_Get_Size("Data/BasicData/Missing.dat"), -1);
  EXPECT_EQ(File_Open("Loose/Sub"), 0); // a folder is not a file
}

TEST_F(File_Layer, Handles_Reads_Seeks_And_Their_Failures) {
  Put("f.bin", Random_Bytes(1000, 7));
  File_Handle h = File_Open("F.BIN");
  ASSERT_GT(h, 0);
  uint8_t buf[2000];
  EXPECT_EQ(File_Read(buf, 600, h), 600);
  EXPECT_EQ(File_Read(buf, 600, h), 400);
  // The short read of 400 bytes reached the end, but the end-of-file flag is still clear. It is
  // set only by the next read, which finds nothing, and a seek clears it again.
  EXPECT_EQ(File_Eof(h), 0);
  EXPECT_EQ(File_Read(buf, 600, h), 0);
  EXPECT_EQ(File_Eof(h), -1);
  EXPECT_EQ(File_Seek(h, -10, 2), 0);
  EXPECT_EQ(File_Eof(h), 0);
  EXPECT_EQ(File_Tell(h), 990);
  // A seek past the end succeeds and is clamped to the size: 5000 becomes 1000.
  EXPECT_EQ(File_Seek(h, 5000, 0), 0);
  EXPECT_EQ(File_Tell(h), 1000);
  EXPECT_EQ(File_Close(h), 0);
  // A closed handle, handle 0 and a number that was never handed out all fail with -1, so a stale
  // handle does no more than report an error.
  EXPECT_EQ(File_Close(h), -1);
  EXPECT_EQ(File_Read(buf, 1, h), -1);
  EXPECT_EQ(File_Read(buf, 1, 0), -1);
  EXPECT_EQ(File_Read(buf, 1, 99999), -1);
  EXPECT_EQ(File_Seek(h, 0, 0), -1);
}

TEST_F(File_Layer, The_Open_Limit_Holds_And_Frees) {
  Archive_Writer w;
  w.options.key_string = "";
  w.Add_File("x.txt", "x");
  ASSERT_TRUE(w.Write(game + "/Data.marl"));
  std::vector<File_Handle> handles;
  for (int i = 0; i < File_Max_Open; ++i) {
    File_Handle h = File_Open("Data/x.txt");
    ASSERT_GT(h, 0) << i;
    handles.push_back(h);
  }
  // Clearing the log first makes sure that the message checked below comes from the refused open.
  File_Layer_Clear_Log();
  EXPECT_EQ(File_Open("Data/x.txt"), 0);
  ASSERT_FALSE(File_Layer_Log().empty());
  EXPECT_EQ(File_Layer_Log().back(), "同時に開けるファイルの数が限界を超えました\n");
  // Closing any one handle, here one from the middle, frees room for exactly one more open. The
  // new handle takes the old one's place in the list so that the last loop closes each open handle
  // once.
  File_Close(handles[123]);
  File_Handle again = File_Open("Data/x.txt");
  EXPECT_GT(again, 0);
  handles[123] = again;
  for (File_Handle h : handles) EXPECT_EQ(File_Close(h), 0);
}

TEST_F(File_Layer, Extension_And_Key_Settings) {
  Archive_Writer w;
  w.options.key_string = "a-key-of-ours";
  w.Add_File("x.txt", "keyed", Archive_Coding::Lz_Huffman);
  ASSERT_TRUE(w.Write(game + "/Data.DXA"));
  Put("Data/x.txt", Bytes("loose"));
  // "marl" finds no archive.
  EXPECT_EQ(Read("Data/x.txt"), Bytes("loose"));
  // 64 characters select the default extension "DXA"; a wrong key opens nothing.
  Archive_Set_Extension(std::string(64, 'm'));
  Archive_Set_Key_String("another-key");
  EXPECT_EQ(Read("Data/x.txt"), Bytes("loose"));
  File_Layer_Term();
  File_Set_Game_Folder(game);
  Archive_Set_Extension("");
  // 13 characters of the right key and 70 more make 83, cut to 63. The part that is left still
  // differs from the key, so the archive stays shut and the loose file answers.
  Archive_Set_Key_String((std::string("a-key-of-ours") + std::string(70, 'z')).c_str()); // cut to 63 bytes
  EXPECT_EQ(Read("Data/x.txt"), Bytes("loose"));
  File_Layer_Term();
  File_Set_Game_Folder(game);
  // No extension is set after this restart, yet Data.DXA is found: File_Layer_Term has put the
  // default back. With the right key the archive wins over the loose file.
  Archive_Set_Key_String("a-key-of-ours");
  EXPECT_EQ(Read("Data/x.txt"), Bytes("keyed"));
}

TEST_F(File_Layer, A_Damaged_Folder_Archive_Counts_As_None) {
  // The outer archive would cover all of Data. Since it can't be opened, the search must go on to
  // the archive one level deeper and then to the loose files, instead of failing every path below
  // Data.
  ASSERT_TRUE(Write_Bytes_File(game + "/Data.marl", Bytes("DX not really an archive")));
  Archive_Writer w;
  w.options.key_string = "";
  w.Add_File("Game.dat", "deeper archive");
  ASSERT_TRUE(w.Write(game + "/Data/BasicData.marl"));
  Put("Data/Picture/a.png", Bytes("loose png"));
  EXPECT_EQ(Read("Data/BasicData/Game.dat"), Bytes("deeper archive"));
  EXPECT_EQ(Read("Data/Picture/a.png"), Bytes("loose png"));
}

TEST_F(File_Layer, The_Archive_Walk_Stays_Inside_The_Game_Folder) {
  // An archive named after the folder that holds the game, outside it.
  Archive_Writer w;
  w.options.key_string = "";
  w.Add_File("Game/Data/a.txt", "captured");
  w.Add_File("Data/a.txt", "captured");
  // Each archive holds the path that a walk climbing too far would ask it for: from the parent's
  // archive Game/Data/a.txt, from Game.marl Data/a.txt. Either mistake would show up as
  // "captured".
  ASSERT_TRUE(w.Write(root + ".marl"));
  ASSERT_TRUE(w.Write(game + "/../Game.marl"));
  Put("Data/a.txt", Bytes("the game's own"));
  EXPECT_EQ(Read("Data/a.txt"), Bytes("the game's own"));
  // This archive lies beside the temporary root, not in it, so TearDown would leave it behind.
  unlink((root + ".marl").c_str());
}

TEST_F(File_Layer, Preload_Serves_From_Memory_Until_Released) {
  Archive_Writer w;
  w.options.key_string = "";
  auto big = Text_Bytes(50000, 9);
  w.Add_File("BasicData/Game.dat", big, Archive_Coding::Lz_Huffman);
  w.Add_File("raw.bin", Random_Bytes(3000, 10));
  ASSERT_TRUE(w.Write(game + "/Data.marl"));
  // The preload is asked for in another letter case than the file has and released under its real
  // name, so both must lead to the same image.
  ASSERT_EQ(Archive_Preload(game + "/data.marl"), 0);
  EXPECT_EQ(Archive_Preload(game + "/Missing.marl"), -1);
  unlink((game + "/Data.marl").c_str()); // the image is all that is left
  EXPECT_EQ(Read("Data/BasicData/Game.dat"), big);
  EXPECT_EQ(Read("Data/raw.bin"), Random_Bytes(3000, 10));
  EXPECT_EQ(Archive_Release_Preload(game + "/Data.marl"), 0);
  // Releasing an archive that was never preloaded is not an error.
  EXPECT_EQ(Archive_Release_Preload(game + "/Never.marl"), 0);
  // With the file deleted and the image released, nothing is left to read from, which shows that
  // the earlier reads came from memory.
  EXPECT_EQ(File_Get_Size("Data/raw.bin"), -1);
}

TEST_F(File_Layer, Listings_In_Archives_And_On_Disk) {
  Archive_Writer w;
  w.options.key_string = "";
  w.Add_File("Picture/a.png", "1");
  w.Add_File("Picture/b.PNG", "22");
  w.Add_File("Picture/c.bmp", "333");
  ASSERT_TRUE(w.Write(game + "/Data.marl"));
  Put("Data/Picture/loose.png", Bytes("not listed: the archive covers Data"));
  Put("Save/Save01.sav", Bytes("s"));
  Put("Save/save02.SAV", Bytes("s"));
  Put("Save/A.B.MARL", Bytes("m"));
  auto list = [](const std::string& pattern) {
    std::vector<std::string> names;
    File_Find_Info info;
    int find = File_Find_First(pattern, &info);
    // A negative result means no match and no open search, so there is nothing to close. Otherwise
    // info already holds the first match, which is why the loop stores a name before it asks for
    // the next.
    if (find < 0) return names;
    do names.push_back(info.name);
    while (File_Find_Next(find, &info) == 0);
    EXPECT_EQ(File_Find_Close(find), 0);
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(list("Data/Picture/*.png"), (V{"a.png", "b.PNG"}));
  EXPECT_EQ(list("save/*.sav"), (V{"Save01.sav", "save02.SAV"}));
  EXPECT_EQ(list("Save/*.marl"), (V{"A.B.MARL"}));
  // On disk the files come first, and the two folder entries "." and ".." follow them.
  EXPECT_EQ(list("Save/*"), (V{"A.B.MARL", "Save01.sav", "save02.SAV", ".", ".."}));
  EXPECT_EQ(list("Nowhere/*"), V{});
  EXPECT_TRUE(File_Exists("data/picture/C.BMP"));
  EXPECT_TRUE(File_Exists("SAVE/SAVE01.SAV"));
  EXPECT_FALSE(File_Exists("Save/Save03.sav"));
  EXPECT_EQ(File_Find_Close(-1), -1);
  EXPECT_EQ(File_Find_Next(12345, nullptr), -1);
  File_Find_Info info;
  // A pattern without a wildcard finds the single file of that name. Its size, 3, is that of the
  // packed contents "333".
  int find = File_Find_First("Data/Picture/c.bmp", &info);
  ASSERT_GE(find, 0);
  EXPECT_EQ(info.size, 3);
  EXPECT_FALSE(info.directory);
  File_Find_Close(find);
}

// A look-up in another letter case needs the folder's listing, which the first read leaves cached.
// Later additions and removals must still be noticed: a stale listing would miss Two.txt or go on
// reporting One.txt.
TEST_F(File_Layer, New_Loose_Files_Are_Found_After_The_Listing_Was_Cached) {
  Put("Data/One.txt", Bytes("1"));
  EXPECT_EQ(Read("data/one.txt"), Bytes("1"));
  Put("Data/Two.txt", Bytes("2"));
  EXPECT_EQ(Read("data/two.txt"), Bytes("2"));
  unlink((game + "/Data/One.txt").c_str());
  EXPECT_EQ(File_Get_Size("data/one.txt"), -1);
}

// A folder's listing is read after a change the player made there (a file
// written, a write that failed, a file an append made, a file removed, a
// folder made), then another process adds a file in the same tick of the
// folder's change time (put back as a file system of coarse times keeps
// it): a look-up in another letter case finds the new file.
TEST_F(File_Layer, A_File_Added_In_The_Tick_Of_The_Players_Own_Change_Is_Found) {
  struct Case {
    const char* name;
    // Returns true when the change went as the case describes, so the case of a failing write
    // negates the result.
    std::function<bool(const std::string& folder)> change;
  };
  const Case cases[] = {
      {"a file written",
       [](const std::string& folder) { return File_Write_Whole(folder + "/Own.txt", "o"); }},
      {"a write that failed",
       [](const std::string& folder) {
         return !File_Write_Streamed(folder + "/Own.txt", [](const File_Write_Sink&) { return false; });
       }},
      {"a file an append made",
       [](const std::string& folder) { return File_Append(folder + "/Own.txt", "o"); }},
      {"a file removed",
       [](const std::string& folder) { return File_Remove(folder + "/Old.txt") == File_Change_Done; }},
      {"a folder made", [](const std::string& folder) { return File_Make_Folders(folder + "/Made"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = game + "/Data";
    std::system(("rm -rf '" + folder + "'").c_str());
    Put("Data/Kept.txt", Bytes("k"));
    Put("Data/Old.txt", Bytes("x"));
    // Gets the folder listed before the change, so that the change has an older listing to
    // outdate.
    EXPECT_EQ(Read("data/kept.txt"), Bytes("k"));
    ASSERT_TRUE(c.change(folder));
    EXPECT_EQ(Read("data/KEPT.TXT"), Bytes("k")) << "the listing is read after the change";
    // The times are taken after the player's change and put back after Added.txt is written. The
    // folder then looks unmodified since its last listing, and the modification time alone can't
    // reveal the new file.
    struct stat before;
    ASSERT_EQ(stat(folder.c_str(), &before), 0);
    Put("Data/Added.txt", Bytes("a"));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    EXPECT_EQ(Read("data/added.txt"), Bytes("a"));
  }
}

} // namespace

// A read says why it failed, so that a caller can tell a file that is not
// there from one the system would not read: found in any letter case, in an
// archive or on disk; with no descriptor left for the file or for the
// listing that finds it in another letter case.
TEST_F(File_Layer, A_Failed_Read_Says_Whether_Anything_Is_There) {
  Put("Data/Title.png", Bytes("image"));
  Put("Data/Locked.png", Bytes("image"));
  chmod((game + "/Data/Locked.png").c_str(), 0);
  mkdir((game + "/Data/Folder.png").c_str(), 0755);
  Archive_Writer packed;
  packed.options.key_string = "";
  packed.Add_File("Inside.txt", Bytes("packed"));
  ASSERT_TRUE(packed.Write(game + "/Packed.marl"));
  ASSERT_TRUE(Write_Bytes_File(root + "/outside.txt", Bytes("the user's")));
  struct Case {
    const char* path;
    bool no_descriptors;
    int error; // 0: read
  };
  // A path through a file and an existing file outside the game both count as not there. With no
  // descriptor left even Missing.png gives EMFILE, because without the listing nobody can tell
  // that it is missing.
  std::vector<Case> cases = {
      {"Data/title.PNG", false, 0},        {"packed/inside.TXT", false, 0},
      {"Data/Missing.png", false, ENOENT}, {"Nowhere/Missing.png", false, ENOENT},
      {"Data/Title.png/x", false, ENOENT}, {"../outside.txt", false, ENOENT},
      {"Data/folder.png", false, EISDIR},  {"Data/Title.png", true, EMFILE},
      {"DATA/TITLE.PNG", true, EMFILE},    {"Data/Missing.png", true, EMFILE},
  };
  if (geteuid() != 0) cases.push_back({"Data/Locked.png", false, EACCES}); // root reads it anyway
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.no_descriptors ? ", no descriptor left" : ""));
    // A listing kept from an earlier case could answer without needing a descriptor, so each case
    // starts with a fresh layer.
    File_Layer_Term(); // nothing listed yet
    File_Set_Game_Folder(game);
    Archive_Set_Extension("marl");
    Archive_Set_Key_String("");
    std::vector<uint8_t> bytes;
    // Starts at a value no case expects, so a read that leaves error unset fails the test even
    // when it succeeds.
    int error = -1;
    bool read = false;
    {
      // The limit is lifted at the end of this block, before the checks run and the next case
      // needs descriptors again.
      std::optional<No_Free_Descriptors> limit;
      if (c.no_descriptors) limit.emplace();
      read = File_Read_All(c.path, bytes, error);
    }
    EXPECT_EQ(read, c.error == 0);
    EXPECT_EQ(error, c.error) << std::strerror(error);
  }
}

// Every function of the layer keeps to the game folder: a name outside it
// (absolute, climbing out, or through a link that leads out) names nothing,
// whether it is read, listed, written, copied or made.
TEST_F(File_Layer, Every_Function_Keeps_To_The_Game_Folder) {
  ASSERT_TRUE(Write_Bytes_File(root + "/outside.txt", Bytes("the user's")));
  ASSERT_TRUE(Write_Bytes_File(root + "/outside.marl", Bytes("not an archive")));
  // Has the shape of the layer's own leftover temporary files, so the clean-up called below on the
  // outer folder would delete it if it looked there.
  const std::string stale = root + "/outside.txt" + File_Temporary_Mark + "0123456789abcdef";
  ASSERT_TRUE(Write_Bytes_File(stale, Bytes("a user's file of that shape")));
  // A link inside the game that leads to its parent: "up/outside.txt" looks like an inner path and
  // must be judged by where it ends up.
  ASSERT_EQ(symlink(root.c_str(), (game + "/up").c_str()), 0);
  Put("in.txt", Bytes("inside"));
  for (const std::string& name :
       {root + "/outside.txt", std::string("../outside.txt"), std::string("Data/../../outside.txt"),
        std::string("up/outside.txt"), std::string("UP/outside.txt")}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(File_Read_All(name, bytes));
    EXPECT_EQ(File_Open(name), 0);
    EXPECT_EQ(File_Get_Size(name), -1);
    EXPECT_FALSE(File_Exists(name));
    EXPECT_EQ(File_Find_First(name, nullptr), -1);
    EXPECT_EQ(File_Find_On_Disk(name), "");
    EXPECT_FALSE(File_Is_Inside_Game_Folder(name));
    // Copies are tried in both directions, as either side could leave the folder. The source or
    // target inside the game is valid, so only the outer name can be the reason for the failure.
    EXPECT_EQ(File_Copy(name, "copy.txt", true), File_Copy_Failed);
    EXPECT_EQ(File_Copy("in.txt", name, true), File_Copy_Failed);
    EXPECT_FALSE(File_Write_Whole(name, std::string("written")));
    EXPECT_FALSE(File_Append(name, "appended"));
    EXPECT_FALSE(File_Make_Folders(name + "_folder"));
  }
  EXPECT_EQ(Archive_Preload(root + "/outside.marl"), -1);
  EXPECT_EQ(File_Remove_Stale_Temporaries(root), 0);
  // Return values alone would not reveal a function that reports failure after it has changed
  // something, so the outer files are compared and the absence of new ones is checked.
  EXPECT_EQ(Read_Fixture_File(root + "/outside.txt"), "the user's");
  EXPECT_EQ(Read_Fixture_File(stale), "a user's file of that shape");
  EXPECT_FALSE(std::filesystem::exists(game + "/copy.txt"));
  EXPECT_FALSE(std::filesystem::exists(root + "/outside.txt_folder"));
  // The game's own file reads and copies as ever.
  EXPECT_EQ(Read("in.txt"), Bytes("inside"));
  EXPECT_EQ(File_Copy("in.txt", "copy.txt", true), File_Copy_Done);
}
