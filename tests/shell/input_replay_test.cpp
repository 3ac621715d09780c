/*
 * Checks how a replay record packs frames of input into run lengths, plays them back and stores
 * them as bytes. A record is two parallel lists, runs and values: run 250 marks the opening entry
 * with the random seed, 251 marks a seed check, and the other runs repeat one input byte for that
 * many frames. The seed, the current record and the playing and ended flags are globals, so a test
 * sets the seed before it makes a record and clears the flags it raised. Playback reports are read
 * back from an error log in a scratch folder.
 */
#include <unistd.h>

#include <fstream>

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "input_fixture.h"
#include "platform/files.h"
#include "shell/game_random.h"
#include "shell/runtime_state.h"

namespace {

using Input_Replay_Test = Input_Fixture;

// Runs the test in a scratch folder so that reports land in its error log.
class Scratch_Folder {
public:
  // The old folder is noted before the switch. The language is held at 0 because the tests search
  // the log for the texts written under that setting.
  Scratch_Folder() {
    char tmpl[] = "/tmp/replay_test_XXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
    before_ = Folder_Get_Current();
    Folder_Set_Current(dir_);
    saved_language_ = Message_Language;
    Message_Language = 0;
  }
  // The log is deleted by its relative name, which works only while the scratch folder is still
  // the current one, so the way back comes after it.
  ~Scratch_Folder() {
    Message_Language = saved_language_;
    Path_Delete_File("Game_ErrorLog.txt");
    Folder_Set_Current(before_);
    Path_Remove_Folder(dir_);
  }
  // A log that has not been written yet reads as an empty string, so a search in it finds nothing
  // instead of failing.
  std::string Error_Log() const {
    std::ifstream in(dir_ + "/Game_ErrorLog.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  std::string dir_, before_;
  int saved_language_ = 0;
};

// Takes ints so that literals such as 0xFF need no cast; each is cut to its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  std::vector<uint8_t> out;
  for (int v : b) out.push_back(uint8_t(v));
  return out;
}

// flags[i] receives bit i of the input byte, in the order up, down, left, right, decision, cancel,
// sub, extra.
void Play(Replay_Record& r, uint8_t flags[8]) {
  r.Play_Input(&flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &flags[5], &flags[6], &flags[7]);
}

} // namespace

TEST(Input_Replay, FreshRecordStartsWithTheSeed) {
  Game_Random(2, 12345);
  Replay_Record r;
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_EQ(r.runs[0], 250);
  EXPECT_EQ(r.values[0], 12345);
  EXPECT_EQ(Game_Random(1), 12345) << "reading the seed does not advance it";
}

TEST(Input_Replay, RecordingRunLengths) {
  Game_Random(2, 777);
  Replay_Record r;
  // Only the fifth flag is set, which is bit 4, so every frame packs to 16. An entry closes at 240
  // frames, leaving 300 - 240 = 60 pending in run_length until Flush_Run appends them.
  for (int f = 0; f < 300; ++f) r.Record_Input(false, false, false, false, true, false, false, false);
  ASSERT_EQ(r.runs.size(), 2u);
  EXPECT_EQ(r.runs[1], 240);
  EXPECT_EQ(r.values[1], 16);
  EXPECT_EQ(r.run_length, 60);
  EXPECT_EQ(r.current_input, 16u);
  r.Flush_Run();
  ASSERT_EQ(r.runs.size(), 3u);
  EXPECT_EQ(r.runs[2], 60);
  EXPECT_EQ(r.run_length, 0);

  Replay_Record alternating;
  for (int f = 0; f < 10; ++f)
    alternating.Record_Input(f & 1, false, false, false, false, false, false, false);
  // Frame 0 (byte 0) counts on the empty start; each change appends the run before it.
  EXPECT_EQ(alternating.runs.size(), 1u + 9u);
  EXPECT_EQ(Replay_Input_Byte(true, false, true, false, false, true, false, true), 0x01 | 0x04 | 0x20 | 0x80);
}

TEST(Input_Replay, PlaybackConsumesRuns) {
  Replay_Playing = 0;
  Replay_Ended = 0;
  Replay_Record r;
  // The first call steps over the seed marker and plays 5, which is bits 0 and 2. Playback counts
  // a run down in place, so after three frames runs[1] is 0. The entry with length 0 is skipped
  // without showing its 99, and 0x30 sets bits 4 and 5.
  r.runs = {250, 3, 0, 2};
  r.values = {1, 5, 99, 0x30};
  uint8_t f[8];
  for (int frame = 0; frame < 3; ++frame) {
    Play(r, f);
    EXPECT_EQ(f[0], 1) << "up";
    EXPECT_EQ(f[1], 0);
    EXPECT_EQ(f[2], 1) << "left";
  }
  EXPECT_EQ(r.runs[1], 0);
  Play(r, f); // on to the next entry, past the used-up one
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[4], 1);
  EXPECT_EQ(f[5], 1);
  EXPECT_EQ(r.frames_played, 4);
  EXPECT_EQ(r.play_index, 3);
  EXPECT_FALSE(Replay_Ended);
}

TEST(Input_Replay, EndOfDataAndSeedChecks) {
  Scratch_Folder scratch;
  Replay_Ended = 0;
  Game_Random(2, 4242);
  Replay_Record r;
  // A seed check among the first ten entries is never compared; at entry 10 it is.
  r.runs = {250, 1, 251, 1, 1, 1, 1, 1, 1, 1, 251, 1};
  r.values = {4242, 0, 999, 0, 0, 0, 0, 0, 0, 0, 5, 0};
  uint8_t f[8];
  // Eight calls use up entries 1 and 3 to 9, stepping over the check at entry 2 although its 999
  // differs from the seed. The ninth call meets the check at entry 10, reports it and still plays
  // entry 11.
  for (int i = 0; i < 8; ++i) Play(r, f);
  EXPECT_EQ(scratch.Error_Log().find("乱数シード"), std::string::npos);
  Play(r, f);
  std::string log = scratch.Error_Log();
  EXPECT_NE(log.find("乱数シードが違います 保存=5 現在=4242"), std::string::npos) << log;
  EXPECT_FALSE(Replay_Ended) << "the playback goes on";
  Play(r, f);
  EXPECT_TRUE(Replay_Ended);
  EXPECT_NE(scratch.Error_Log().find("リプレイデータが終了しました"), std::string::npos);
  // Nine frames had input; the call that found the end is counted as well.
  EXPECT_EQ(r.frames_played, 10);
  Replay_Ended = 0;
}

TEST(Input_Replay, SavePart) {
  Replay_Record r;
  Byte_Cursor out;
  out.Begin_Write();
  r.Write_Save(out);
  // The whole record: marker 1, the entry count, the seed entry.
  const std::vector<uint8_t> written = out.Written();
  // One marker byte, a four-byte count with the low byte first, then the seed entry as one run
  // byte and a four-byte value: 1 + 4 + 1 + 4 = 10.
  ASSERT_EQ(written.size(), 10u);
  EXPECT_EQ(written[0], 1);
  EXPECT_EQ(written[1], 1);
  EXPECT_EQ(written[5], 250);
  {
    Replay_Record back;
    // Emptied first, so that the seed entry a new record starts with cannot pass for one that was
    // read.
    back.runs.clear();
    back.values.clear();
    Byte_Cursor in;
    in.Attach(written.data(), int32_t(written.size()));
    EXPECT_TRUE(back.Read_Save(in));
    EXPECT_EQ(back.runs, r.runs);
    EXPECT_EQ(back.values, r.values);
  }

  // Markers 250 and 251 carry a four-byte value and other runs a single byte: 0x39 0x30 0 0 is
  // 0x3039 = 12345, while 12, 16 is a complete entry. When the data ends early, the entries read
  // whole are kept and the broken one is dropped.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    std::vector<uint8_t> runs;
    std::vector<int32_t> values;
  } cases[] = {
      {"no replay", Bytes({0}), true, {250}, {-1}},
      {"other marker", Bytes({7, 1, 2}), true, {250}, {-1}},
      {"empty", Bytes({}), false, {250}, {-1}},
      {"two entries", Bytes({1, 2, 0, 0, 0, 250, 0x39, 0x30, 0, 0, 12, 16}), true, {250, 12}, {12345, 16}},
      {"negative value", Bytes({1, 1, 0, 0, 0, 251, 0xFF, 0xFF, 0xFF, 0xFF}), true, {251}, {-1}},
      {"announces 10, holds 3", Bytes({1, 10, 0, 0, 0, 1, 1, 2, 2, 3, 3}), false, {1, 2, 3}, {1, 2, 3}},
      {"count cut short", Bytes({1, 10, 0}), false, {250}, {-1}},
      {"value cut short", Bytes({1, 1, 0, 0, 0, 250, 1, 2}), false, {}, {}},
      {"negative count", Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1}), false, {250}, {-1}},
      {"huge count", Bytes({1, 0xFF, 0xFF, 0xFF, 0x7F, 1, 1}), false, {1}, {1}},
      {"zero entries", Bytes({1, 0, 0, 0, 0}), true, {}, {}},
  };
  for (const auto& c : cases) {
    Replay_Record rec;
    // A value no case stores for run 250, so {250}, {-1} in the table means that the record was
    // left untouched.
    rec.values[0] = -1;
    Byte_Cursor in;
    in.Attach(c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_EQ(rec.Read_Save(in), c.ok) << c.what;
    EXPECT_EQ(in.Overrun(), !c.ok) << c.what;
    EXPECT_EQ(rec.runs, c.runs) << c.what;
    EXPECT_EQ(rec.values, c.values) << c.what;
    // Guards against reserving room for the announced count, which is 0x7FFFFFFF in one case. The
    // extra 1 covers the entry a new record already holds when there are no bytes.
    EXPECT_LE(rec.runs.capacity(), c.bytes.size() + 1) << c.what << ": room only for what the bytes hold";
  }
}

// 600 frames of scripted input with a game that draws random numbers, then
// the same game played back from the record: every frame's logical keys
// match, and a seed check written along the way agrees.
TEST_F(Input_Replay_Test, RecordAndPlayBack600Frames) {
  Game_Random(2, 20240101);
  // Made after the seed is set, because a new record takes the current seed as its first value.
  The_Replay_Record = Replay_Record();
  const int seed = The_Replay_Record.values[0];
  struct Frame_Keys {
    uint8_t k[8];
    bool operator==(const Frame_Keys& o) const { return std::equal(k, k + 8, o.k); }
  };
  std::vector<Frame_Keys> recorded;
  Crt_Srand(99);
  int checked_at = -1;
  for (int f = 0; f < 600; ++f) {
    Release_All();
    int r = Crt_Rand();
    if (r & 1) Key(Key_Up, true);
    if (r & 2) Key(Key_Left, true);
    if ((r & 12) == 4) Key(Key_Z, true);
    if ((r & 48) == 16) Key(Key_X, true);
    if (f % 50 < 10) Pad(0, 1000, -1, {Pad_X}); // stick down with the sub button
    if (f % 97 == 3) in.sim_right = 1;
    // Comes after the stick line on purpose: on frames such as 0 and 7 both apply, and the missing
    // pad wins.
    if (f % 7 == 0) Input_Script_Set_Pad(1, Pad_Raw_State{});
    Frame();
    recorded.push_back({{in.up, in.down, in.left, in.right, in.decision, in.cancel, in.sub, in.extra}});
    Game_Random(0); // the game draws a number every frame
    if (f == 300) {
      // The pending run has to be closed first, or the check would stand before frames already
      // recorded and be compared too early. Here it holds the seed after 301 draws, and playback
      // reaches it at frame 301, also after 301 draws.
      The_Replay_Record.Flush_Run();
      The_Replay_Record.runs.push_back(251);
      The_Replay_Record.values.push_back(Game_Random(1));
      checked_at = f;
    }
  }
  ASSERT_GE(checked_at, 0);
  // Without this the last run would stay pending and playback would end before frame 600.
  The_Replay_Record.Flush_Run();
  Replay_Record saved = The_Replay_Record;

  // Playback: the record comes back, the seed is set from its first entry,
  // and the devices give something else entirely.
  Scratch_Folder scratch;
  The_Replay_Record = saved;
  Replay_Playing = 1;
  Replay_Ended = 0;
  Game_Random(2, The_Replay_Record.values[0]);
  EXPECT_EQ(The_Replay_Record.values[0], seed);
  int mismatches = 0;
  for (int f = 0; f < 600; ++f) {
    Release_All();
    Key(Key_Down, true);
    // The recorded decision must come from the record, while decision_key follows this device key
    // on every third frame.
    Key(Key_Return, f % 3 == 0); // the playback controls read the device keys
    Frame();
    Frame_Keys got{{in.up, in.down, in.left, in.right, in.decision, in.cancel, in.sub, in.extra}};
    if (!(got == recorded[f])) ++mismatches;
    EXPECT_EQ(in.decision_key, f % 3 == 0) << f;
    Game_Random(0);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_FALSE(Replay_Ended);
  EXPECT_EQ(The_Replay_Record.frames_played, 600);
  EXPECT_EQ(scratch.Error_Log().find("乱数シード"), std::string::npos) << "the seed check agreed";
  // The record is used up: the next frame reports the end and input stops.
  Frame();
  EXPECT_TRUE(Replay_Ended);
  EXPECT_NE(scratch.Error_Log().find("リプレイデータが終了しました"), std::string::npos);
  int frames = The_Replay_Record.frames_played;
  // An ordinary update would use up and clear a simulated key, so its survival shows that the
  // update stopped early.
  in.sim_keys[Key_A] = 1;
  Frame();
  EXPECT_EQ(The_Replay_Record.frames_played, frames) << "an ended playback leaves every field alone";
  EXPECT_EQ(in.sim_keys[Key_A], 1);
  Replay_Playing = Replay_Ended = 0;
}

TEST(Input_Replay, FirstSeedOfAnEmptyLoadedRecord) {
  Replay_Record saved = The_Replay_Record;
  Game_Random(2, 31337);
  The_Replay_Record = Replay_Record();
  EXPECT_EQ(Replay_First_Seed(), 31337);
  // Moves the current seed away from the stored one, so the two possible sources of the result can
  // be told apart.
  Game_Random(2, 5);
  EXPECT_EQ(Replay_First_Seed(), 31337) << "the marker that opened the record";
  std::vector<uint8_t> bytes = Bytes({1, 0, 0, 0, 0});
  Byte_Cursor in;
  in.Attach(bytes.data(), int32_t(bytes.size()));
  ASSERT_TRUE(The_Replay_Record.Read_Save(in));
  EXPECT_EQ(Replay_First_Seed(), 5) << "no entries: the seed stays as it is";
  The_Replay_Record = saved;
}

TEST(Input_Replay, TheEndReportWaitsWithoutReadingTheReplayAgain) {
  Scratch_Folder scratch;
  Replay_Record saved = The_Replay_Record;
  int saved_scene = The_Runtime_State.scene_index;
  The_Runtime_State.scene_index = 1; // a running scene, so the band waits for a key
  Input_Script_Enable(true);
  Replay_Playing = 1;
  Replay_Ended = 0;
  The_Replay_Record.runs = {250};
  The_Replay_Record.values = {1};
  // The only entry counts as already passed, so the very first call runs into the end.
  The_Replay_Record.play_index = 1;
  uint8_t f[8];
  Play(The_Replay_Record, f); // the wait polls the input, which must not report the end again
  EXPECT_TRUE(Replay_Ended);
  std::string log = scratch.Error_Log();
  const std::string end = Message_Text(u"リプレイデータが終了しました");
  size_t first = log.find(end);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(end, first + 1), std::string::npos) << "reported once";
  Input_Script_Enable(false);
  Replay_Playing = 0;
  The_Runtime_State.scene_index = saved_scene;
  The_Replay_Record = saved;
}
