// Keys, scrambling and the two decoders of the data-archive format.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "data/archive_format.h"
#include "data/archive_keys.h"
#include "support/archive_writer.h"
#include "support/fixture_bytes.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Archive_Format, Crc32_Is_The_Standard_One) {
  EXPECT_EQ(Archive_Crc32("123456789", 9), 0xCBF43926u);
  auto data = Random_Bytes(1000, 1);
  EXPECT_EQ(Archive_Crc32(data.data(), data.size()), uint32_t(crc32(0, data.data(), uInt(data.size()))));
}

// The key from a key string: CRC of the even bytes, then three bytes of the CRC of the odd bytes.
Archive_Key Expected_Key(const std::string& text) {
  std::string even, odd;
  for (size_t i = 0; i < text.size(); ++i) (i % 2 ? odd : even) += text[i];
  uint32_t e = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(even.data()), uInt(even.size())));
  uint32_t o = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(odd.data()), uInt(odd.size())));
  Archive_Key k;
  for (int i = 0; i < 4; ++i) k.bytes[i] = uint8_t(e >> (8 * i));
  for (int i = 0; i < 3; ++i) k.bytes[4 + i] = uint8_t(o >> (8 * i));
  return k;
}

TEST(Archive_Format, Key_From_Key_String) {
  struct Case {
    std::string given, used;
  } cases[] = {
      {"", "QOMVPLEN"},
      {"a", "aQOMVPLEN"},
      {"abc", "abcQOMVPLEN"},
      {"abcd", "abcd"},
      {"KEY-0123456789", "KEY-0123456789"},
  };
  for (auto& c : cases) {
    Archive_Key k = Archive_Make_Key(c.given.c_str());
    Archive_Key e = Expected_Key(c.used);
    EXPECT_EQ(std::string((char*)k.bytes, 7), std::string((char*)e.bytes, 7)) << c.given;
  }
  // An explicit length counts bytes, zeros included.
  Archive_Key z = Archive_Make_Key("ab\0cd", 5);
  Archive_Key ez = Expected_Key(std::string("ab\0cd", 5));
  EXPECT_EQ(0, memcmp(z.bytes, ez.bytes, 7));
  // The default key string is a setting.
  ASSERT_TRUE(Archive_Key_Set("DefaultKey", "ZZZZZZZZ"));
  Archive_Key c = Archive_Make_Key("x");
  Archive_Key ec = Expected_Key("xZZZZZZZZ");
  EXPECT_EQ(0, memcmp(c.bytes, ec.bytes, 7));
  Archive_Keys_Reset();
  EXPECT_EQ(Archive_Keys().default_key, "QOMVPLEN");
}

TEST(Archive_Format, Built_In_Key_Strings_Are_Fixed) {
  // Archives made for one version must open in the next: these bytes never change.
  const Archive_Key_Settings& s = Archive_Keys();
  ASSERT_EQ(s.kind_10.size(), 30u);
  ASSERT_EQ(s.kind_11.size(), 40u);
  ASSERT_EQ(s.kind_12.size(), 45u);
  EXPECT_EQ(s.kind_10.find('\0'), std::string::npos);
  EXPECT_EQ(Archive_Crc32(s.kind_10.data(), s.kind_10.size()), 0x8f1ea448u);
  EXPECT_EQ(Archive_Crc32(s.kind_11.data(), s.kind_11.size()), 0x33948609u);
  EXPECT_EQ(Archive_Crc32(s.kind_12.data(), s.kind_12.size()), 0xd2360a11u);
}

TEST(Archive_Format, Xor_By_Position) {
  Archive_Key key = Archive_Make_Key("position-test");
  auto data = Random_Bytes(100, 2);
  for (uint64_t position : {0ull, 1ull, 6ull, 7ull, 13ull, 0x100000003ull}) {
    for (size_t n : {0u, 1u, 7u, 8u, 15u, 100u}) {
      std::vector<uint8_t> v(data.begin(), data.begin() + n);
      Archive_Xor(v.data(), n, position, key);
      for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(v[i], data[i] ^ key.bytes[(position + i) % 7]) << position << " " << i;
      Archive_Xor(v.data(), n, position, key);
      ASSERT_EQ(v, std::vector<uint8_t>(data.begin(), data.begin() + n));
    }
  }
}

TEST(Archive_Format, Lz_Hand_Made_Streams) {
  const uint8_t E = 0xF0;
  struct Case {
    const char* what;
    std::vector<uint8_t> coded;
    uint32_t decoded;
    std::vector<uint8_t> expect; // empty with decoded != 0: damaged
  } cases[] = {
      {"escape twice is one escape", {'a', E, E, 'b'}, 3, {'a', E, 'b'}},
      // c' = 6<<3 = 48: length 10, one distance byte 0: distance 1
      {"distance 1 length 10 repeats", {'x', E, 48, 0}, 11, std::vector<uint8_t>(11, 'x')},
      // c' above the escape is stored plus one: c' = 0xF0 - 0x10 ... use a long length with bit 2
      {"long match with extra byte", {'y', E, 4, 1, 0}, 1 + 36, std::vector<uint8_t>(37, 'y')},
      {"width 3 is damaged", {'x', E, 3, 0, 0, 0, 0}, 5, {}},
      {"distance beyond the output", {'x', E, 0, 1}, 5, {}},
      {"escape at the end", {'x', E}, 1, {}},
      {"match longer than the decoded size", {'x', E, 48, 0}, 5, {}},
      {"output shorter than the head", {'x'}, 2, {}},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> s(9);
    Archive_Write_U32(s.data(), c.decoded);
    Archive_Write_U32(s.data() + 4, uint32_t(9 + c.coded.size()));
    s[8] = E;
    s.insert(s.end(), c.coded.begin(), c.coded.end());
    EXPECT_EQ(Archive_Lz_Decode(s.data(), s.size(), nullptr, 0), int64_t(c.decoded)) << c.what;
    std::vector<uint8_t> out(c.decoded + 16, 0xAA);
    int64_t got = Archive_Lz_Decode(s.data(), s.size(), out.data(), c.decoded);
    if (c.expect.empty()) {
      EXPECT_EQ(got, -1) << c.what;
    } else {
      ASSERT_EQ(got, int64_t(c.decoded)) << c.what;
      out.resize(c.decoded);
      EXPECT_EQ(out, c.expect) << c.what;
    }
  }
  // A total size beyond the buffer, and a head cut short.
  std::vector<uint8_t> s = {5, 0, 0, 0, 200, 0, 0, 0, E, 'a'};
  uint8_t out[8];
  EXPECT_EQ(Archive_Lz_Decode(s.data(), s.size(), out, sizeof out), -1);
  EXPECT_EQ(Archive_Lz_Decode(s.data(), 5, nullptr, 0), -1);
  // A decoded size above the caller's buffer.
  std::vector<uint8_t> big = {100, 0, 0, 0, 10, 0, 0, 0, E, 'a'};
  EXPECT_EQ(Archive_Lz_Decode(big.data(), big.size(), out, sizeof out), -1);
}

TEST(Archive_Format, Round_Trips_Through_Both_Coders) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0x41},
      Bytes("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
      Text_Bytes(100000),
      Random_Bytes(5000, 3),
      Random_Bytes(70000, 4, 3),
      std::vector<uint8_t>(20000, 0xF0),
      Random_Bytes(300, 5, 2),
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto& in = inputs[i];
    auto lz = Archive_Lz_Encode(in);
    std::vector<uint8_t> out(in.size());
    ASSERT_EQ(Archive_Lz_Decode(lz.data(), lz.size(), out.data(), out.size()), int64_t(in.size())) << i;
    EXPECT_EQ(out, in) << i;
    auto hu = Archive_Huffman_Encode(in);
    EXPECT_EQ(Archive_Huffman_Decode(hu.data(), hu.size(), nullptr, 0), int64_t(in.size())) << i;
    std::fill(out.begin(), out.end(), 0);
    ASSERT_EQ(Archive_Huffman_Decode(hu.data(), hu.size(), out.data(), out.size()), int64_t(in.size())) << i;
    EXPECT_EQ(out, in) << i;
  }
  auto text = Text_Bytes(100000);
  EXPECT_LT(Archive_Lz_Encode(text).size(), text.size() / 2);
}

TEST(Archive_Format, Huffman_Damage_Fails_Cleanly) {
  auto in = Text_Bytes(4000);
  auto hu = Archive_Huffman_Encode(in);
  std::vector<uint8_t> out(in.size());
  // Input that runs out at every length.
  for (size_t cut = 0; cut < hu.size(); cut += 7) {
    std::vector<uint8_t> part(hu.begin(), hu.begin() + cut);
    EXPECT_EQ(Archive_Huffman_Decode(part.data(), part.size(), out.data(), out.size()), -1) << cut;
  }
  // An output buffer smaller than the decoded size.
  EXPECT_EQ(Archive_Huffman_Decode(hu.data(), hu.size(), out.data(), out.size() - 1), -1);
  // A decoded size field of 64 bits.
  std::vector<uint8_t> wide(40, 0xFF);
  EXPECT_EQ(Archive_Huffman_Decode(wide.data(), wide.size(), out.data(), out.size()), -1);
}

TEST(Archive_Format, Huffman_Weights_Wrap_And_Zero_Weights_Get_Codes) {
  // Every byte value present once but one value very frequent: many leaves of
  // small weight, and weights written as deltas that wrap.
  std::vector<uint8_t> in;
  for (int i = 0; i < 256; ++i) in.push_back(uint8_t(i));
  in.insert(in.end(), 70000, 0x20); // scaled weight 65535 next to weights of 1
  auto hu = Archive_Huffman_Encode(in);
  std::vector<uint8_t> out(in.size());
  ASSERT_EQ(Archive_Huffman_Decode(hu.data(), hu.size(), out.data(), out.size()), int64_t(in.size()));
  EXPECT_EQ(out, in);
  uint16_t w[256] = {};
  w[0] = 5;
  Archive_Huffman_Tree tree;
  tree.Build(w);
  EXPECT_EQ(tree.parent[510], -1);
  for (int i = 0; i < 256; ++i) EXPECT_GE(tree.parent[i], 256) << i; // zero-weight leaves are in the tree
}

TEST(Archive_Format, Stored_Forms) {
  struct Case {
    uint64_t S, L, H;
    uint8_t K;
    bool partial;
    uint64_t stored;
  } cases[] = {
      {100, Archive_None, Archive_None, 255, false, 100},
      {100, 60, Archive_None, 255, false, 60},
      {5000, Archive_None, 3000, 255, false, 3000},
      {2048, Archive_None, 1500, 1, false, 1500},       // exactly K x 2048: whole
      {2049, Archive_None, 1500, 1, true, 1500 + 1},    // one more: a 1-byte raw middle
      {10000, 9000, 1800, 1, true, 1800 + 9000 - 2048}, // LZ then partial Huffman
  };
  for (auto& c : cases) {
    Archive_File_Entry e;
    e.data_size = c.S;
    e.lz_size = c.L;
    e.huffman_size = c.H;
    Archive_Stored_Form f;
    ASSERT_TRUE(Archive_Stored_Form_Of(e, c.K, f));
    EXPECT_EQ(f.partial, c.partial) << c.S;
    EXPECT_EQ(f.stored, c.stored) << c.S;
  }
}

TEST(Archive_Keys, Key_Files_Read_Both_Forms) {
  auto first = Key_File_Encode_First("first-key", 2);
  Key_File_Content a = Key_File_Decode_First(first);
  EXPECT_TRUE(a.valid);
  EXPECT_EQ(a.key, "first-key");
  EXPECT_EQ(a.extension, 2);
  EXPECT_FALSE(Key_File_Decode_First(Key_File_Encode_First("k", 0, 9, true)).valid);
  auto second = Key_File_Encode_Second("second-key");
  EXPECT_EQ(Key_File_Decode_Second(second).key, "second-key");
  EXPECT_FALSE(Key_File_Decode_Second(Key_File_Encode_Second("x", 1, true)).valid);
  // One file read both ways.
  auto dual = Key_File_Encode_Dual(std::string(63, 'D'), 1);
  Key_File_Content d1 = Key_File_Decode_First(dual);
  EXPECT_TRUE(d1.valid);
  EXPECT_EQ(d1.key, "");
  EXPECT_EQ(d1.extension, 1);
  EXPECT_EQ(Key_File_Decode_Second(dual).key, std::string(63, 'D'));
  // A file too short for its key length.
  first.resize(20);
  EXPECT_FALSE(Key_File_Decode_First(first).valid);
}

TEST(Archive_Keys, Key_File_Bytes_Are_Fixed) {
  // Key files made by one version must be read by the next.
  const std::vector<uint8_t> bytes = {0x10, 0x49, 0x79, 0x78, 0x01, 0xE7, 0x4F, 0x4D, 0xEA, 0xE3, 0x83,
                                      0xBB, 0xB1, 0xB0, 0x20, 0x60, 0x51, 0xC7, 0x94, 0xE0, 0x35, 0xE8};
  EXPECT_EQ(Key_File_Encode_First("AB", 0, 0x10), bytes);
  Key_File_Content c = Key_File_Decode_First(bytes);
  EXPECT_TRUE(c.valid);
  EXPECT_EQ(c.key, "AB");
  EXPECT_EQ(c.extension, 0);
}

} // namespace
