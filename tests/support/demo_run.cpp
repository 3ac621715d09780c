/*
 * Plays the demo game inside the calling process and gathers what happened in a Demo_Run.
 * Run_Demo_Game readies a folder, installs its hooks, runs Game_Play to its end and then undoes
 * its settings. The hooks are plain functions without context and reach the run through two
 * file-wide pointers, so only one run can be active at a time. The working folder also changes for
 * the length of the run.
 */
#include "support/demo_run.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <utility>

#include "data/file_layer.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/demo_game.h"

namespace {

// Thrown by the exit hook to unwind from deep inside Game_Play to the catch in Run_Demo_Game,
// which turns a process exit into a result.
struct Process_Ended {
  int code;
};

// Both pointers are borrowed from Run_Demo_Game's own frame, so they must be cleared before it
// returns.
Demo_Run* active = nullptr;
const std::function<bool(const Demo_Run&)>* active_frame = nullptr;

void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  if (active) active->reports.push_back(line1 + "\n" + line2 + "\n" + line3);
}

void Each_Frame() {
  if (!active) return;
  // Counted before the callback, which therefore sees 1 on the first pass.
  ++active->frames;
  if (!(*active_frame)(*active)) Window_Test_Request_Close();
}

// The files of a demo game, by their paths inside its folder.
struct Demo_Files {
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> files; // path, bytes
};

// Writes the demo game of `language` and `data_version` into `folder` (its
// path ends in "/"). Each is made once a process and then copied: making it
// (its pictures, sounds and movie encoded) costs more than many runs play.
bool Write_Demo_Game(const std::string& folder, int language, int data_version) {
  static std::map<std::pair<int, int>, Demo_Files> made;
  const std::pair<int, int> key(language, data_version);
  auto found = made.find(key);
  if (found == made.end()) {
    // The first call makes the game in place and reads it back into the cache. A failure is not
    // cached, so a later call tries again.
    if (!Make_Demo_Game(folder, nullptr, language, data_version)) return false;
    Demo_Files files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      const std::string path = std::filesystem::relative(entry.path(), folder).string();
      if (entry.is_directory())
        files.folders.push_back(path);
      else
        files.files.emplace_back(path, Read_Fixture_File(entry.path().string()));
    }
    made.emplace(key, std::move(files));
    return true;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const std::string& path : found->second.folders)
    std::filesystem::create_directories(folder + path, error);
  for (const auto& [path, bytes] : found->second.files)
    if (!Write_Fixture_File(folder + path, bytes)) return false;
  return true;
}

} // namespace

Demo_Run Run_Demo_Game(const std::function<bool(const Demo_Run& run)>& frame,
                       const Demo_Run_Options& options) {
  Demo_Run run;
  char buffer[4096];
  const std::string old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
  const std::string folder =
      (std::filesystem::temp_directory_path() / (options.tag + "_" + std::to_string(getpid()))).string() +
      "/";
  std::filesystem::remove_all(folder);
  // The cache is filled before prepare runs, so changes made there stay in this run's folder and
  // don't reach later copies.
  run.made = Write_Demo_Game(folder, options.language, options.data_version) &&
             (!options.prepare || options.prepare(folder));
  if (!run.made || chdir(folder.c_str()) != 0) return run;

  Reset_World();
  if (options.virtual_clock) Virtual_Clock_Enable(true, 1000000);
  Message_Box_Record(true);
  Message_Box_Clear_Recorded();
  // This hook must not outlive the try block below, where the exception it throws is caught.
  Process_Set_Exit_Hook([](int code) { throw Process_Ended{code}; });
  Set_Error_Report_Listener(Record_Report);
  Input_Script_Enable(true);
  Screen_Keep_Presented_Frame(true); // the tests read the frames the flips presented
  active = &run;
  active_frame = &frame;
  Frame_Loop_Test_Hook = Each_Frame;

  std::string arg0 = "Game";
  char* argv[] = {arg0.data(), nullptr};
  // The exit code is set only through the exit hook; if Game_Play simply returns, it keeps its
  // starting value of -100.
  try {
    Game_Play(1, argv);
  } catch (const Process_Ended& ended) {
    run.exit_code = ended.code;
  }

  Frame_Loop_Test_Hook = nullptr;
  // Error reports raised during the remaining teardown are dropped, since Record_Report ignores
  // them once this is null.
  active = nullptr;
  active_frame = nullptr;
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
  if (Library_Is_Initialised()) Library_End();
  Set_Error_Report_Listener(nullptr);
  Process_Set_Exit_Hook(nullptr);
  // Copied out before recording is switched off.
  run.boxes = Message_Box_Recorded();
  Message_Box_Record(false);
  if (options.virtual_clock) Virtual_Clock_Enable(false);
  Reset_World();
  File_Layer_Term(); // the game folder goes with the game: the next reads see the working folder
  // The process leaves the game folder before it is removed.
  if (chdir(old_folder.c_str()) != 0) return run;
  std::filesystem::remove_all(folder);
  return run;
}
