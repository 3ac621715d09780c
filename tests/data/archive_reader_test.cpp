// Opening archives, finding, reading and listing their files, and refusing
// damaged ones.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "data/archive.h"
#include "support/archive_writer.h"
#include "support/fixture_bytes.h"

namespace {

// Removes its folder on every way out of a test, also when an ASSERT returns early. The tests
// declare it first, so it is destroyed after the archives and streams that use its files. The path
// has no closing slash.
struct Temp_Folder {
  std::string path;
  Temp_Folder() {
    char name[] = "/tmp/archive_test_XXXXXX";
    path = mkdtemp(name);
  }
  ~Temp_Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// The count includes the two dot entries and the descriptor opendir itself holds, so it is too
// high by the same amount each time. Only the difference between two calls means something.
int Open_Descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

// The path must already be in the archive's code page. A failed open gives the two bytes DE AD and
// not an empty vector, so it cannot pass for an empty file.
std::vector<uint8_t> Read_Whole(Archive& a, const std::string& path) {
  Archive_Stream s;
  if (s.Open(a, path) != 0) return {0xDE, 0xAD};
  std::vector<uint8_t> out(size_t(s.Size()));
  int64_t got = s.Read(out.data(), int64_t(out.size()));
  // The vector has its full size before the read, so a short read would leave zeros at its end;
  // the count shows that directly.
  EXPECT_EQ(got, int64_t(out.size())) << path;
  s.Close();
  return out;
}

struct Content {
  std::string path;
  std::vector<uint8_t> bytes;
  Archive_Coding coding;
};

// The four codings are mixed with text, random data, two empty files, a single byte and a file of
// 70000 bytes, more than 16 bits can count. Contents are made with different second arguments, so
// an entry that returns its neighbour's data is noticed.
std::vector<Content> Sample_Files() {
  return {
      {"Game.dat", Text_Bytes(3000, 1), Archive_Coding::Raw},
      {"BasicData/Database.dat", Text_Bytes(9000, 2), Archive_Coding::Lz},
      {"BasicData/Map/Map001.mps", Text_Bytes(7000, 3), Archive_Coding::Huffman},
      {"BasicData/Map/Map002.mps", Text_Bytes(12000, 4), Archive_Coding::Lz_Huffman},
      {"Picture/Title.png", Random_Bytes(6000, 5), Archive_Coding::Huffman},
      {"Picture/Empty.png", {}, Archive_Coding::Raw},
      {"Picture/Empty2.png", {}, Archive_Coding::Lz_Huffman},
      {"Sound/Tiny.ogg", {7}, Archive_Coding::Lz},
      {"Sound/Long.ogg", Random_Bytes(70000, 6), Archive_Coding::Raw},
  };
}

// Six keyings, two block forms, four spans and three code pages make 144 archives. Each is opened
// from the file and from memory, and all its files are compared.
TEST(Archive_Reader, Round_Trips_Every_Form_And_Key) {
  struct Keying {
    const char* what;
    // Two rows have no string: one uses the writer's default key, the other sets no_key. The
    // reader gets a null pointer for both, so it must learn from the archive itself whether it is
    // keyed.
    std::optional<std::string> key;
    bool no_key;
  } keyings[] = {
      {"default key", std::nullopt, false},
      {"empty key", std::string(), false},
      {"short key", std::string("ab"), false},
      {"key", std::string("Kye-4417-x"), false},
      {"long key cut to 63", std::string(80, 'L'), false},
      {"no key", std::nullopt, true},
  };
  Temp_Folder dir;
  auto files = Sample_Files();
  for (auto& k : keyings) {
    for (bool raw_block : {false, true}) {
      // A span of 0 (nothing Huffman-coded at the ends) is allowed by the format.
      for (uint8_t span : {uint8_t(255), uint8_t(1), uint8_t(3), uint8_t(0)}) {
        for (uint32_t code_page : {932u, 65001u, 1200u}) {
          Archive_Writer w;
          w.options.key_string = k.key;
          w.options.no_key = k.no_key;
          w.options.raw_block = raw_block;
          w.options.huffman_span = span;
          w.options.code_page = code_page;
          for (auto& f : files) w.Add_File(f.path, f.bytes, f.coding);
          w.Add_Folder("Save");
          std::string where = dir.path + "/a.marl";
          ASSERT_TRUE(w.Write(where));
          // Lives through both opens, so the pointer taken from it stays valid. The empty key is
          // passed as a pointer to an empty string, which is a different case from null.
          std::string given = k.key ? *k.key : std::string();
          std::string label = std::string(k.what) + " raw=" + std::to_string(raw_block) +
                              " span=" + std::to_string(span) + " cp=" + std::to_string(code_page);
          for (bool memory : {false, true}) {
            Archive a;
            const char* key = k.key ? given.c_str() : nullptr;
            int opened =
                memory ? Archive_Open_File_In_Memory(a, where, key) : Archive_Open_File(a, where, key);
            ASSERT_EQ(opened, 0) << label;
            for (auto& f : files) {
              // Names are looked up in the code page of the opened archive, so the UTF-8 path is
              // converted for each of the three pages.
              std::string name = Archive_Name_From_Utf8(f.path, a.code_page);
              EXPECT_EQ(Read_Whole(a, name), f.bytes) << label << " " << f.path << " memory=" << memory;
            }
            Archive_Close(a);
          }
        }
      }
    }
  }
}

TEST(Archive_Reader, A_Wrong_Key_Does_Not_Read_The_Files) {
  Temp_Folder dir;
  Archive_Writer w;
  w.options.key_string = "right-key";
  // With a raw block there is no decompression that could stumble over the garbled tables, so the
  // open may get through and the lookup has to fail instead.
  w.options.raw_block = true;
  w.Add_File("a.txt", "hello there");
  ASSERT_TRUE(w.Write(dir.path + "/x.marl"));
  Archive a;
  // The tables come out as other bytes: either the open fails or the file is not found.
  if (Archive_Open_File(a, dir.path + "/x.marl", "wrong-key") == 0) {
    Archive_Stream s;
    EXPECT_NE(s.Open(a, "a.txt"), 0);
  }
  // Also reached when the open failed, so closing must accept an archive that is not open.
  Archive_Close(a);
}

TEST(Archive_Reader, Lookups_Ignore_Ascii_Case_Only) {
  Temp_Folder dir;
  Archive_Writer w;
  // In a UTF-8 archive the literals below can be passed as they stand, without conversion.
  w.options.code_page = 65001;
  w.Add_File("BasicData/Game.dat", "game");
  w.Add_File("BasicData/sub/x.txt", "x");
  w.Add_File("Picture/é.png", "e-acute");
  ASSERT_TRUE(w.Write(dir.path + "/d.marl"));
  Archive a;
  ASSERT_EQ(Archive_Open_File(a, dir.path + "/d.marl", nullptr), 0);
  struct Case {
    // Slashes of both kinds and a leading slash are accepted. Folders do not count as found, and
    // Game.dat without its folder is not searched for further down. The accented letter matches
    // only in its own case because its bytes lie outside ASCII.
    const char* path;
    bool found;
  } cases[] = {
      {"basicdata\\game.dat", true}, {"BASICDATA/GAME.DAT", true}, {"/BasicData/Game.dat", true},
      {"BasicData", false},          {"BasicData/sub", false},     {"Missing/Game.dat", false},
      {"BasicData/Gam.dat", false},  {"Game.dat", false},          {"basicdata/SUB/X.TXT", true},
      {"Picture/é.png", true},       {"Picture/É.png", false},     {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(Archive_Find_Entry(a, c.path, nullptr, nullptr), c.found) << c.path;
  Archive_Stream s;
  EXPECT_EQ(s.Open(a, "BasicData"), -1);
  Archive_Close(a);
}

TEST(Archive_Reader, Seeks_Reads_And_End_Of_File) {
  Temp_Folder dir;
  auto data = Random_Bytes(5000, 9);
  // The same expectations run on raw and on coded data, so a stream must behave alike whether or
  // not its bytes had to be decoded.
  for (Archive_Coding coding : {Archive_Coding::Raw, Archive_Coding::Lz_Huffman}) {
    Archive_Writer w;
    w.Add_File("f.bin", data, coding);
    w.Add_File("empty.bin", std::vector<uint8_t>{});
    ASSERT_TRUE(w.Write(dir.path + "/s.marl"));
    Archive a;
    ASSERT_EQ(Archive_Open_File(a, dir.path + "/s.marl", nullptr), 0);
    Archive_Stream s;
    ASSERT_EQ(s.Open(a, "F.BIN"), 0);
    uint8_t buf[100];
    ASSERT_EQ(s.Seek(4990, 0), 0);
    // From 4990 only 10 of the 5000 bytes are left, so a request for 100 returns 10.
    EXPECT_EQ(s.Read(buf, 100), 10);
    EXPECT_EQ(0, memcmp(buf, data.data() + 4990, 10));
    // Reaching the end does not set the end mark, even though the last read came up short. The
    // next read, which gets nothing, does.
    EXPECT_EQ(s.Eof(), 0);
    EXPECT_EQ(s.Read(buf, 100), 0);
    EXPECT_EQ(s.Eof(), -1);
    // Origin 1 counts from the current position: 5000 - 20 = 4980. Seeking also clears the end
    // mark.
    s.Seek(-20, 1);
    EXPECT_EQ(s.Eof(), 0);
    EXPECT_EQ(s.Tell(), 4980);
    EXPECT_EQ(s.Read(buf, 5), 5);
    EXPECT_EQ(0, memcmp(buf, data.data() + 4980, 5));
    // Targets outside the file are clamped: 4985 - 100000 becomes 0, and 100000 from the start
    // becomes 5000.
    s.Seek(-100000, 1);
    EXPECT_EQ(s.Tell(), 0);
    s.Seek(100000, 0);
    EXPECT_EQ(s.Tell(), 5000);
    // Origin 2 counts from the end, so -1 stands at 4999 and leaves one byte to read.
    s.Seek(-1, 2);
    EXPECT_EQ(s.Read(buf, 100), 1);
    EXPECT_EQ(buf[0], data[4999]);
    s.Seek(0, 2);
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_EQ(s.Eof(), -1);
    s.Close();
    // The closed stream is opened again on another file. Even an empty file is not at its end
    // until a read has been tried.
    ASSERT_EQ(s.Open(a, "empty.bin"), 0);
    EXPECT_EQ(s.Eof(), 0);
    EXPECT_EQ(s.Read(buf, 10), 0);
    EXPECT_EQ(s.Eof(), -1);
    s.Close();
    Archive_Close(a);
  }
}

TEST(Archive_Reader, Listings_With_Wildcards) {
  Temp_Folder dir;
  Archive_Writer w;
  w.Add_File("A.B.MARL", "1");
  w.Add_File("banana", "2");
  w.Add_File("Folder/one.png", "3");
  w.Add_File("Folder/two.PNG", "4");
  w.Add_File("Folder/Inner/three.txt", "5");
  ASSERT_TRUE(w.Write(dir.path + "/l.marl"));
  Archive a;
  ASSERT_EQ(Archive_Open_File(a, dir.path + "/l.marl", nullptr), 0);
  // Collects the names in the order the search gives them, with a slash after folders to tell them
  // from files.
  auto list = [&](const std::string& pattern) {
    std::vector<std::string> names;
    Archive_Find find;
    File_Find_Info info;
    if (Archive_Find_First(a, pattern, find, &info)) {
      // The first find already fills in the first match, so it is stored before the next one is
      // asked for.
      do names.push_back(info.name + (info.directory ? "/" : ""));
      while (Archive_Find_Next(find, &info));
    }
    return names;
  };
  using V = std::vector<std::string>;
  // Files come before folders, then the entry for the folder itself; the parent entry appears only
  // below the root.
  EXPECT_EQ(list("*"), (V{"A.B.MARL", "banana", "Folder/", "./"}));
  EXPECT_EQ(list("folder\\*"), (V{"one.png", "two.PNG", "Inner/", "./", "../"}));
  EXPECT_EQ(list("Folder/*.png"), (V{"one.png", "two.PNG"}));
  EXPECT_EQ(list("*.MARL"), (V{"A.B.MARL"}));
  // The star must not settle for the first a in banana: the match succeeds only when it has moved
  // on to the last one. Likewise *.MARL has to step over the first dot of A.B.MARL.
  EXPECT_EQ(list("*A"), (V{"banana"}));
  EXPECT_EQ(list("b?n*a"), (V{"banana"}));
  EXPECT_EQ(list("Folder/Inner/*.txt"), (V{"three.txt"}));
  EXPECT_EQ(list("Missing/*"), V{});
  EXPECT_EQ(list("*.ogg"), V{});
  Archive_Find find;
  File_Find_Info info;
  ASSERT_TRUE(Archive_Find_First(a, "Folder/one.png", find, &info));
  EXPECT_EQ(info.size, 1);
  EXPECT_GT(info.last_write.year, 2000);
  Archive_Close(a);
}

TEST(Archive_Reader, Streams_Share_One_Descriptor) {
  Temp_Folder dir;
  Archive_Writer w;
  auto data = Random_Bytes(4096, 11);
  w.Add_File("raw.bin", data);
  ASSERT_TRUE(w.Write(dir.path + "/fd.marl"));
  Archive a;
  ASSERT_EQ(Archive_Open_File(a, dir.path + "/fd.marl", nullptr), 0);
  // Taken after the open, so the archive's own descriptor is in both counts and any difference
  // comes from the streams.
  int before = Open_Descriptors();
  // Well above 1024, the usual soft limit for open files on Linux, so one descriptor per stream
  // would normally run out.
  std::vector<Archive_Stream> streams(3000);
  for (auto& s : streams) ASSERT_EQ(s.Open(a, "raw.bin"), 0);
  EXPECT_EQ(Open_Descriptors(), before);
  // Each stream keeps its own position.
  uint8_t b;
  // Both seeks come before either read. If the streams shared one position, the first would read
  // the byte at 200 instead of the one at 100.
  streams[0].Seek(100, 0);
  streams[1].Seek(200, 0);
  streams[0].Read(&b, 1);
  EXPECT_EQ(b, data[100]);
  streams[1].Read(&b, 1);
  EXPECT_EQ(b, data[200]);
  // Streams are closed before the archive they read from.
  for (auto& s : streams) s.Close();
  Archive_Close(a);
}

TEST(Archive_Reader, Damaged_Archives_Fail_To_Open) {
  Temp_Folder dir;
  struct Case {
    const char* what;
    Archive_Damage damage;
    bool raw_block;
  } cases[] = {
      {"directory cycle", Archive_Damage::Dir_Cycle, false},
      {"wrong parent", Archive_Damage::Bad_Parent, true},
      {"huge entry count", Archive_Damage::Huge_Entry_Count, true},
      {"huge data size", Archive_Damage::Huge_Data_Size, false},
      {"data past the end", Archive_Damage::Data_Past_End, true},
      {"name past the block", Archive_Damage::Bad_Name_Offset, true},
      {"file table past the block", Archive_Damage::Bad_File_Table, false},
      {"huge block size, raw", Archive_Damage::Huge_Block_Size, true},
      {"huge block size, coded", Archive_Damage::Huge_Block_Size, false},
      {"block past the end", Archive_Damage::Block_Past_End, false},
      {"bad magic", Archive_Damage::Bad_Magic, false},
      {"bad version", Archive_Damage::Bad_Version, false},
  };
  for (auto& c : cases) {
    Archive_Writer w;
    w.options.damage = c.damage;
    w.options.raw_block = c.raw_block;
    // The nested paths give the archive several folder entries, which the cycle and parent cases
    // need.
    w.Add_File("a/b/c.txt", Text_Bytes(500, 1), Archive_Coding::Lz);
    w.Add_File("a/d.txt", Text_Bytes(500, 2), Archive_Coding::Raw);
    std::string where = dir.path + "/damaged.marl";
    ASSERT_TRUE(w.Write(where));
    for (bool memory : {false, true}) {
      Archive a;
      EXPECT_EQ(
          memory ? Archive_Open_File_In_Memory(a, where, nullptr) : Archive_Open_File(a, where, nullptr), -1)
          << c.what << " memory=" << memory;
      // A failed open must leave the archive closed, as no Archive_Close follows here.
      EXPECT_FALSE(a.Is_Open());
    }
  }
}

// The damage lies in the data of one file, so the archive opens and only that file is refused. The
// refusal is expected from Open, before any Read, so the coded data has to be checked by then.
TEST(Archive_Reader, Damaged_Streams_Fail_To_Open) {
  Temp_Folder dir;
  struct Case {
    const char* what;
    Archive_Damage damage;
    Archive_Coding coding;
  } cases[] = {
      {"LZ width 3", Archive_Damage::Lz_Width_3, Archive_Coding::Lz},
      {"LZ distance before the start", Archive_Damage::Lz_Far_Distance, Archive_Coding::Lz},
      {"Huffman stream cut", Archive_Damage::Huffman_Cut, Archive_Coding::Huffman},
      {"Huffman stream cut before LZ", Archive_Damage::Huffman_Cut, Archive_Coding::Lz_Huffman},
  };
  for (auto& c : cases) {
    Archive_Writer w;
    w.options.damage = c.damage;
    w.options.raw_block = true; // the tables stay readable
    w.Add_File("bad.txt", Text_Bytes(3000, 4), c.coding);
    w.Add_File("good.txt", "fine");
    std::string where = dir.path + "/streams.marl";
    ASSERT_TRUE(w.Write(where));
    Archive a;
    ASSERT_EQ(Archive_Open_File(a, where, nullptr), 0) << c.what;
    Archive_Stream s;
    EXPECT_EQ(s.Open(a, "bad.txt"), -1) << c.what;
    // The failed open before this must not disturb the archive: its other file still reads.
    EXPECT_EQ(Read_Whole(a, "good.txt"), (std::vector<uint8_t>{'f', 'i', 'n', 'e'})) << c.what;
    Archive_Close(a);
  }
}

TEST(Archive_Reader, Truncated_Archives_Fail_To_Open) {
  Temp_Folder dir;
  for (bool raw_block : {false, true}) {
    Archive_Writer w;
    w.options.raw_block = raw_block;
    w.Add_File("x/y.txt", Text_Bytes(2000, 5), Archive_Coding::Lz_Huffman);
    w.Add_File("z.bin", Random_Bytes(300, 6));
    auto bytes = w.Build();
    // Cut inside the header, the file data, and every part of the header block at the end.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 80 || cut + 200 > bytes.size()) ? 1 : 97) {
      // The cut moves one byte at a time up to 80 and again once it is within 200 bytes of the
      // end, and by 97 in between: 79, 80, 177, 274. The sensitive ends are covered closely
      // without trying every length.
      std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
      ASSERT_TRUE(Write_Bytes_File(dir.path + "/t.marl", part));
      Archive a;
      int opened = Archive_Open_File(a, dir.path + "/t.marl", nullptr);
      // A cut inside the file data leaves the tables whole; reads must still stay inside the file.
      if (opened == 0) {
        // The tables stand at the end, so an archive that still opens must have lost more than 100
        // bytes.
        EXPECT_LT(cut, bytes.size() - 100) << cut;
        Archive_Stream s;
        // Opening the stream may succeed or fail, depending on where the cut fell; both are
        // accepted.
        if (s.Open(a, "x/y.txt") == 0) s.Close();
      }
      Archive_Close(a);
      Archive b;
      // The open from memory must agree with the open from the file for each cut.
      EXPECT_EQ(Archive_Open_Memory(b, part, nullptr) == 0, opened == 0) << cut;
      Archive_Close(b);
    }
  }
}

TEST(Archive_Reader, Shift_Jis_Names_Keep_Their_Trail_Bytes) {
  Archive cp932;
  // Not opened: the code page is the only thing set before the keys are made.
  cp932.code_page = 932;
  struct Case {
    std::string name;  // CP932 bytes
    std::string upper; // expected upper-case form
  } cases[] = {
      {"\x83\x61.txt", "\x83\x61.TXT"}, // a trail byte in the range of "a" to "z" stays
      {"\x95\x5C.png", "\x95\x5C.PNG"}, // a trail byte of "\" is no separator
      {"ab\\cd", "AB"},                 // a real separator ends the component
  };
  for (auto& c : cases) {
    Archive_Name_Key key = Archive_Make_Name_Key(cp932, c.name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key.upper)), c.upper) << c.upper;
    // Four-byte words, rounded so that they exceed the length: 6 bytes give 6 / 4 + 1 = 2 words,
    // and 2 bytes give 1.
    EXPECT_EQ(key.words, c.upper.size() / 4 + 1);
  }
  Temp_Folder dir;
  Archive_Writer w;
  // In CP932 these two characters are the byte pairs 95 5C and 83 61 from the table above, now
  // taken through a whole archive.
  w.Add_File("表/ヂ.txt", "sjis");
  ASSERT_TRUE(w.Write(dir.path + "/j.marl"));
  Archive a;
  ASSERT_EQ(Archive_Open_File(a, dir.path + "/j.marl", nullptr), 0);
  EXPECT_EQ(Read_Whole(a, Archive_Name_From_Utf8("表\\ヂ.TXT", 932)),
            (std::vector<uint8_t>{'s', 'j', 'i', 's'}));
  Archive_Find find;
  File_Find_Info info;
  ASSERT_TRUE(Archive_Find_First(a, Archive_Name_From_Utf8("表/*", 932), find, &info));
  // The pattern goes in as CP932, but the listed name comes back in UTF-8.
  EXPECT_EQ(info.name, "ヂ.txt");
  Archive_Close(a);
}

} // namespace
