// A zip archive a script downloads is unpacked on the download's worker,
// entry by entry. Every way the player stops a download (the shutdown at a
// close or a request to end, the reset key, a script's stop, a restart)
// stops the unpacking at its next piece, however large the archive: the
// stop returns at once, the game's frames go on (or the player ends) without
// waiting for the rest, and no file is left half-written: an entry cut short
// leaves no file and its old file whole, and no temporary file stays.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/download.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/http_test_server.h"
#include "support/small_game.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The archive: many small entries, each of which the write path flushes to
// disk (milliseconds each), then one large entry of zeros, then one more.
constexpr int Many_Entries = 400;
constexpr uint64_t Large_Entry_MiB = 1024;
const std::string Large_Old = "the large entry's old file";

// The stop waits for one piece of 64 KiB and the removal of the file cut
// short, and where the player ends, for its shutdown too: tens of ms
// in-process under the sanitizers. Unpacking the rest takes seconds (4 to
// 8 s here): hundreds of entries flushed to disk one by one, a GiB written
// and flushed.
constexpr auto Stop_Limit = milliseconds(1500);

std::string Many_Name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "many/%05d.txt", i);
  return name;
}
std::string Many_Text(int i) { return "entry " + std::to_string(i) + "\n" + std::string(200, 'm'); }

// A raw deflate stream of `mib` MiB of zeros without compressing them all:
// one MiB compressed with a full flush (which makes its bytes depend on
// nothing before them) repeated, then an empty last block. Its CRC-32 goes
// to `crc`.
std::string Zeros_Deflated(uint64_t mib, uLong* crc) {
  const std::vector<Bytef> zeros(size_t(1) << 20, 0);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string piece;
  std::vector<Bytef> out(1 << 16);
  z.next_in = const_cast<Bytef*>(zeros.data());
  z.avail_in = uInt(zeros.size());
  do {
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);
    piece.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
  } while (z.avail_out == 0 || z.avail_in != 0);
  deflateEnd(&z);
  std::string stream;
  stream.reserve(piece.size() * mib + 2);
  for (uint64_t i = 0; i < mib; ++i) stream += piece;
  stream += std::string("\x03\x00", 2); // a last block of fixed codes holding only its end
  const uLong one = crc32(0, zeros.data(), uInt(zeros.size()));
  *crc = one;
  for (uint64_t i = 1; i < mib; ++i) *crc = crc32_combine(*crc, one, z_off_t(zeros.size()));
  return stream;
}

// The archive's bytes: many/00000.txt ..., big.bin, after.txt.
std::string Large_Archive(const std::string& path) {
  zipFile zip = zipOpen64(path.c_str(), 0);
  if (!zip) return "";
  zip_fileinfo info{};
  auto add = [&](const std::string& name, const std::string& data) {
    zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
    zipWriteInFileInZip(zip, data.data(), unsigned(data.size()));
    zipCloseFileInZip(zip);
  };
  for (int i = 0; i < Many_Entries; ++i) add(Many_Name(i), Many_Text(i));
  uLong crc = 0;
  const std::string zeros = Zeros_Deflated(Large_Entry_MiB, &crc);
  zipOpenNewFileInZip2_64(zip, "big.bin", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1, 0);
  zipWriteInFileInZip(zip, zeros.data(), unsigned(zeros.size()));
  zipCloseFileInZipRaw64(zip, Large_Entry_MiB << 20, crc);
  add("after.txt", "after");
  zipClose(zip, nullptr);
  const std::string bytes = Read_Fixture_File(path);
  std::filesystem::remove(path);
  return bytes;
}

// The ways the player stops a download.
enum class Way { Close, Request, Reset_Key, Script_Stop, Restart };
struct Way_Case {
  Way way;
  const char* name;
  bool ends; // the player ends (or is replaced) with the stop
};
const Way_Case Ways[] = {
    {Way::Close, "the shutdown at the window's close", true},
    {Way::Request, "the shutdown at a request to end (SIGTERM)", true},
    {Way::Reset_Key, "the reset key (F12)", false},
    {Way::Script_Stop, "a script's stop (-1 into the download's status)", false},
    {Way::Restart, "a restart (1001)", true},
};

// Where the unpacking stands when the stop comes.
enum class Moment { Among_Many, Inside_Large };
struct Moment_Case {
  Moment moment;
  const char* name;
};
const Moment_Case Moments[] = {
    {Moment::Among_Many, "among the many entries"},
    {Moment::Inside_Large, "inside the large entry"},
};

// What the frame hook sees and does, for one row.
struct Row_State {
  std::string folder;
  const Way_Case* way = nullptr;
  Moment moment = Moment::Among_Many;
  bool asked = false;
  int frames_after = 0; // frames once the download went idle after the stop
  Clock::time_point asked_at, last_frame, idle_at;
  Clock::duration longest_gap{};
  bool idle = false;
};
Row_State Row;

bool Large_Entry_Being_Written(const std::string& unpacked) {
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(unpacked, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code size_error;
    if (name.rfind("big.bin" + std::string(File_Temporary_Mark), 0) == 0 &&
        std::filesystem::file_size(it->path(), size_error) > 0)
      return true;
  }
  return false;
}

void On_Frame() {
  Window_Test_Set_Active(true); // the keys are read while the window is active
  const Clock::time_point now = Clock::now();
  if (Row.asked) {
    Row.longest_gap = std::max(Row.longest_gap, now - Row.last_frame);
    Row.last_frame = now;
    if (Row.way->way == Way::Reset_Key) Input_Script_Set_Key(Key_F12, false);
    if (!Row.idle && !The_Download_State.busy) Row.idle = true, Row.idle_at = now;
    if (Row.idle && ++Row.frames_after == 30) Window_Test_Request_Close();
    return;
  }
  const std::string unpacked = Row.folder + "Unpacked/";
  const bool due = Row.moment == Moment::Among_Many ? std::filesystem::exists(unpacked + Many_Name(2))
                                                    : Large_Entry_Being_Written(unpacked);
  if (!due) return;
  Row.asked = true;
  Row.asked_at = Row.last_frame = now;
  switch (Row.way->way) {
  case Way::Close: Window_Test_Request_Close(); break;
  case Way::Request: std::raise(SIGTERM); break;
  case Way::Reset_Key: Input_Script_Set_Key(Key_F12, true); break;
  case Way::Script_Stop:
  case Way::Restart: Write_Fixture_File(Row.folder + "Act", "a"); break;
  }
}

// A file's text; a large one only by its size.
std::string Text_Of(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > (1u << 20)) return std::to_string(size) + " bytes";
  return Read_Fixture_File(path);
}

std::vector<std::string> Reports;
void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Reports.push_back(line1 + "\n" + line2 + "\n" + line3);
}

// The files the unpacking or the download left half-written: the write
// path's temporary files and the download's temporary file.
std::vector<std::string> Half_Written(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(File_Temporary_Mark) != std::string::npos || name.find("_tmp") != std::string::npos)
      found.push_back(entry.path().lexically_relative(folder).string());
  }
  return found;
}

struct Download_Stop_Test : Game_Folder_Test {
  void TearDown() override {
    Frame_Loop_Test_Hook = nullptr;
    Set_Error_Report_Listener(nullptr);
    Process_Set_Launcher(Process_Launcher{});
    Input_Script_Clear_Keys();
    Input_Script_Enable(false);
    Game_Folder_Test::TearDown();
  }

  // The game: its parallel event downloads the archive into Unpacked/ once
  // (the reset key starts it again), waits until the test makes "Act", then
  // does the row's command and waits long.
  void Write_Game(const std::string& url, const Way_Case& way) {
    constexpr int32_t Found = 3000001;
    auto exists = [](const std::string& name, int indent) {
      return Make_Event_Command(122, {Found, 5 << 8, 0}, {"<<GET_FILE_EXIST>>" + name}, indent);
    };
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = {
        exists("Started", 0),
        Make_Event_Command(112, {1, Found, 0}, {"0"}, 0),
        Make_Event_Command(401, {1}, {}, 0),
        Make_Event_Command(1000, {1}, {"Started"}, 1),
        Make_Event_Command(260, {0, -5}, {url, "Unpacked/"}, 1),
        Make_Event_Command(499, {}, {}, 0),
    };
    for (const Event_Command& c : Until_File_Exists(Found, "Act")) list[0].commands.push_back(c);
    if (way.way == Way::Script_Stop) list[0].commands.push_back(Make_Event_Command(121, {9000048, -1, 0, 0}));
    if (way.way == Way::Restart) list[0].commands.push_back(Make_Event_Command(1001));
    list[0].commands.push_back(Make_Event_Command(180, {216000}));
    list[0].commands.push_back(Make_Event_Command(Event_Command_End_Code));
    Game_Dat_Fixture game = Default_Game_Dat();
    game.bytes[size_t(Byte_Key_F12)] = 1;
    ASSERT_TRUE(Write_Small_Game(folder, list, game, Plain_System_Database()));
  }
};

} // namespace

TEST_F(Download_Stop_Test, EveryStopEndsAZipBeingUnpackedAtOnceAndLeavesNothingHalfWritten) {
  const std::filesystem::space_info space = std::filesystem::space(folder);
  if (space.available < (Large_Entry_MiB << 20) * 3)
    GTEST_SKIP() << "the disk has no room for the large entry";
  const std::string archive = Large_Archive(folder + "archive.zip");
  ASSERT_FALSE(archive.empty());
  Test_Server server({{"/pack.zip", Reply(archive, "application/zip")}});
  Process_Launcher launcher;
  launcher.replace = [](const std::string&, const std::vector<std::string>&) { return true; };
  for (const Way_Case& way : Ways)
    for (const Moment_Case& moment : Moments) {
      const std::string name = std::string(way.name) + ", " + moment.name;
      SCOPED_TRACE(name);
      Start_Next_Case();
      Process_Set_Launcher(launcher); // the restart's process goes on as the test
      Input_Script_Enable(true);
      for (const char* left : {"Unpacked", "Started", "Act", "Save"})
        std::filesystem::remove_all(folder + left);
      Write_Game(server.Url("/pack.zip"), way);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(Write_Fixture_File(folder + "Unpacked/big.bin", Large_Old));

      Row = Row_State();
      Row.folder = folder;
      Row.way = &way;
      Row.moment = moment.moment;
      Reports.clear();
      Set_Error_Report_Listener(Record_Report);
      Frame_Loop_Test_Hook = On_Frame;
      const int code = Run_Game();
      const Clock::time_point ended = Clock::now();
      Frame_Loop_Test_Hook = nullptr;
      Set_Error_Report_Listener(nullptr);
      EXPECT_EQ(code, 0);
      ASSERT_TRUE(Row.asked) << "the unpacking never came " << moment.name;

      // The stop returned at once: the player ended, or the download went
      // idle and the frames went on, within the limit.
      auto ms = [](Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
      if (way.ends) {
        EXPECT_LT(ended - Row.asked_at, Stop_Limit)
            << "the player ended " << ms(ended - Row.asked_at) << " ms after";
      } else {
        ASSERT_TRUE(Row.idle) << "the download did not stop";
        EXPECT_LT(Row.idle_at - Row.asked_at, Stop_Limit)
            << "the download stopped " << ms(Row.idle_at - Row.asked_at) << " ms after";
        EXPECT_LT(Row.longest_gap, Stop_Limit) << "a frame waited " << ms(Row.longest_gap) << " ms";
      }
      // Nothing half-written: no temporary file, the large entry's old file
      // whole, no entry after it, and each entry written whole.
      EXPECT_EQ(Half_Written(folder), std::vector<std::string>());
      EXPECT_EQ(Text_Of(folder + "Unpacked/big.bin"), Large_Old);
      EXPECT_FALSE(std::filesystem::exists(folder + "Unpacked/after.txt"));
      for (int i = 0; i < Many_Entries; ++i)
        if (std::filesystem::exists(folder + "Unpacked/" + Many_Name(i)))
          EXPECT_EQ(Read_Fixture_File(folder + "Unpacked/" + Many_Name(i)), Many_Text(i)) << Many_Name(i);
      for (const std::string& report : Reports) ADD_FAILURE() << report;
    }
}
