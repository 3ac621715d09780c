// Images named in a text that is drawn every frame (a string picture of the
// running demo game): one whose file cannot be decoded is not read again at
// every frame while the file stays the same, and both it and a missing one
// are shown once a good file comes in their place, each reported once; a
// good file written through a memory map, which keeps the file's stamp, is
// shown within a second.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/graphic_cache.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/demo_game.h"
#include "support/demo_png.h"
#include "support/demo_run.h"
#include "support/event_writer.h"

namespace {

// Counts the times one file is read: an open, reads and the close after
// them. An open closed unread (a look whether the file opens) is no read;
// other files, and other threads' reads of them, do not count.
class File_Read_Counter {
public:
  explicit File_Read_Counter(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_ACCESS | IN_CLOSE_NOWRITE) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~File_Read_Counter() {
    if (fd_ >= 0) ::close(fd_);
  }
  File_Read_Counter(const File_Read_Counter&) = delete;
  File_Read_Counter& operator=(const File_Read_Counter&) = delete;

  // The reads since the counter was made; -1 when the file cannot be watched.
  int Reads() {
    if (fd_ < 0) return -1;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_ACCESS) accessed_ = true;
        if ((event->mask & IN_CLOSE_NOWRITE) && accessed_) {
          ++reads_;
          accessed_ = false;
        }
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    return reads_;
  }

private:
  int fd_ = -1;
  int reads_ = 0;
  bool accessed_ = false;
};

// Runs the commands as the main event, ended by the end command.
void Run_Script(std::vector<Event_Command> commands) {
  commands.push_back(Make_Event_Command(Event_Command_End_Code));
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = std::move(commands);
  main.Start(&main.Own_Commands, -1, -1);
}

// Shows string picture `id` at (0, y) at once.
Event_Command Show_Text(int32_t id, int32_t y, const std::string& text) {
  return Make_Event_Command(150, {2 << 4, id, 0, 1, 1, 1, 255, 0, y, 100, 0, 0, 0x646464, 0}, {text});
}

// A file shared into memory for writing, as a download that writes its
// pieces into a file of the final size does: writes through the map after
// the first one leave the file's stamp as it was.
struct Mapped_File {
  int fd = -1;
  void* bytes = MAP_FAILED;
  size_t size = 0;
  bool Map(const std::string& path, size_t n) {
    fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    size = n;
    bytes = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return bytes != MAP_FAILED;
  }
  void Write(const std::string& data) { std::memcpy(bytes, data.data(), std::min(size, data.size())); }
  ~Mapped_File() {
    if (bytes != MAP_FAILED) ::munmap(bytes, size);
    if (fd >= 0) ::close(fd);
  }
};

int Reports_Naming(const std::vector<std::string>& reports, const std::string& name) {
  int n = 0;
  for (const std::string& report : reports)
    if (report.find(name) != std::string::npos) ++n;
  return n;
}

TEST(Demo_Text_Image, AnUndecodableImageIsNotReadEveryFrameAndABadOrMissingOneShowsOnceItsFileIsGood) {
  constexpr size_t Broken_Size = 2 << 20;
  constexpr int First_Counted = 210, Last_Counted = 270; // the frames whose reads are counted
  const std::string broken = "Picture/broken.png", late = "Picture/late.png", mapped = "Picture/mapped.png";
  int reads_while_shown = -1;
  int64_t shown_us = 0; // how far the counted frames stepped the virtual clock
  bool broken_before = true, late_before = true, broken_after = false, late_after = false;
  bool mapped_before = true, mapped_after = false;
  std::string folder, good_mapped;
  Mapped_File map;
  Demo_Run_Options options;
  options.tag = "text_image";
  options.virtual_clock = true; // the second between the reads is one of the virtual clock
  // The mapped file is there from the start at its final size, its bytes
  // not yet an image.
  options.prepare = [&](const std::string& game) {
    folder = game;
    const std::string scratch = game + "mapped_good.png";
    if (!Demo_Canvas(12, 10, 0xFF30C060u).Save_Png(scratch)) return false;
    good_mapped = Read_Fixture_File(scratch);
    if (!Write_Fixture_File(game + "Data/" + mapped, std::string(good_mapped.size(), '\0'))) return false;
    if (!map.Map(game + "Data/" + mapped, good_mapped.size())) return false;
    map.Write(std::string(good_mapped.size(), 'x'));
    return Write_Fixture_File(game + "Data/" + broken, std::string(Broken_Size, 'x'));
  };
  std::unique_ptr<File_Read_Counter> broken_reads;
  int64_t before_us = 0;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        if (r.frames <= 170) Input_Script_Set_Key(Key_Return, r.frames % 6 == 0); // the greeting
        if (r.frames == 200)
          Run_Script({Show_Text(9, 0, "A\\img[" + broken + "]B"), Show_Text(10, 40, "C\\img[" + late + "]D"),
                      Show_Text(11, 80, "E\\img[" + mapped + "]F")});
        if (r.frames == First_Counted) {
          broken_reads = std::make_unique<File_Read_Counter>(folder + "Data/" + broken);
          before_us = Time_Get_Now_Us();
        }
        if (r.frames == Last_Counted) {
          reads_while_shown = broken_reads->Reads();
          broken_reads.reset();
          shown_us = Time_Get_Now_Us() - before_us;
          broken_before = The_Graphic_Cache.Slot_Of(broken) >= 0;
          late_before = The_Graphic_Cache.Slot_Of(late) >= 0;
          mapped_before = The_Graphic_Cache.Slot_Of(mapped) >= 0;
          // Good files come in place of all three while the pictures are shown.
          Demo_Canvas(12, 10, 0xFF3060C0u).Save_Png(folder + "Data/" + broken);
          Demo_Canvas(12, 10, 0xFFC06030u).Save_Png(folder + "Data/" + late);
          map.Write(good_mapped);
        }
        if (r.frames == 275) {
          broken_after = The_Graphic_Cache.Slot_Of(broken) >= 0;
          late_after = The_Graphic_Cache.Slot_Of(late) >= 0;
        }
        // A second and a little more later.
        if (r.frames == 340) mapped_after = The_Graphic_Cache.Slot_Of(mapped) >= 0;
        return r.frames < 340;
      },
      options);
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_GE(reads_while_shown, 0) << "the undecodable file can be watched";
  // Drawn at every one of the counted frames, it is read again once a second
  // of the virtual clock at most while it stays the same, not at every frame.
  EXPECT_GT(Last_Counted - First_Counted, 2 * (shown_us / Undecodable_Image_Recheck_Us + 1));
  EXPECT_LE(reads_while_shown, shown_us / Undecodable_Image_Recheck_Us + 1)
      << "the undecodable file is read again at every frame: " << reads_while_shown << " times in "
      << Last_Counted - First_Counted << " frames";
  EXPECT_FALSE(broken_before);
  EXPECT_FALSE(late_before);
  EXPECT_FALSE(mapped_before);
  EXPECT_TRUE(broken_after) << "the file written over the undecodable one is read";
  EXPECT_TRUE(late_after) << "the file that came is read";
  EXPECT_TRUE(mapped_after) << "the file written through its memory map is read";
  // The loader's report and the text's, once each.
  EXPECT_EQ(Reports_Naming(run.reports, "broken.png"), 2);
  EXPECT_EQ(Reports_Naming(run.reports, "late.png"), 2);
  EXPECT_EQ(Reports_Naming(run.reports, "mapped.png"), 2);
  for (const std::string& report : run.reports)
    if (report.find("broken.png") == std::string::npos && report.find("late.png") == std::string::npos &&
        report.find("mapped.png") == std::string::npos)
      ADD_FAILURE() << report;
}

} // namespace
