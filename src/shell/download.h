// The HTTP download of the URL and download command: one download at a time
// on a worker thread while the game goes on; the game step polls it every
// frame, publishes its progress for the system variables, stores a received
// text into a string variable and reports failures.
//
// The worker shares only atomics with the game thread and its own result,
// which the game thread reads after the worker has ended. Message lookups,
// text conversions and the expansion of text codes happen on the game thread.
#pragma once

#include "shell/game_paths.h"
#include "shell/globals.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// How a download ended without success, for the report made by the poll.
enum Download_Failure : int {
  Download_Failure_None = 0,
  Download_Failure_Silent = 1,      // no response, a status other than 200, a stop
  Download_Failure_Interrupted = 2, // the body broke off or grew past the limit
  Download_Failure_Temporary = 3,   // no temporary file could be made
  Download_Failure_Copy = 4,        // the destination file could not be written
  Download_Failure_Disk_Full = 5,   // unpacking would have filled the disk
};

struct Download_State {
  // Set by Start_Download before the worker starts; the worker only reads them.
  bool busy = false;
  bool post = false;
  std::string file_name;        // taken from the URL
  std::string destination;      // as passed, relative to the game folder
  bool no_file = false;         // the body is only kept for a string variable
  int string_variable = 0;      // above 0: receives the text; -5 and -2: unpack a zip archive
  std::string destination_path; // The_Game_Paths.exe_folder + destination
  std::string url;
  std::string temporary_folder;     // The_Game_Paths.exe_folder
  int* wait_flag = nullptr;         // the caller's flag: 1 while the download runs
  std::string temporary_path;       // temporary folder + file name + "_tmp" (and a number)
  std::string content;              // POST content
  bool convert = false;             // the received text is in the game's code page
  int event_context[3] = {0, 0, 0}; // map event, common event, line of the calling command
  std::string proxy;                // "" system settings, "NO" direct, else "host:port"
  std::string user_agent = "MARL RPG EDITOR";
  std::string locale_name; // the game's code page when the download started

  // Progress, written by the worker and read by the poll.
  std::atomic<int> status{-1};   // -1 failed or idle, 0 running, 1 done
  std::atomic<int> received{0};  // bytes
  std::atomic<int> expected{0};  // Content-Length; 100,000,000 when the response gives none
  std::atomic<int> speed{0};     // bytes per second since the start
  std::atomic<int> elapsed{0};   // whole seconds since the start
  std::atomic<int> remaining{0}; // estimated seconds left, when the length is known
  std::atomic<int> http_status{-1};
  std::atomic<bool> finished{false}; // the worker has ended; its result below may be read
  std::atomic<bool> cancel{false};   // asks the worker to stop

  // The worker's result.
  Download_Failure failure = Download_Failure_None;
  std::vector<char> body; // kept for a string variable
  std::string destination_file;

  std::thread worker;
  std::string error_lines[3];
  std::string text; // the received text for the string variable

  Download_State() = default;
  Download_State(const Download_State&) = delete;
  Download_State& operator=(const Download_State&) = delete;
  ~Download_State(); // stops a running worker
};

// The one download of the program.

// The six download values of the system variables, copied by every poll.
struct Download_Progress {
  int received = 0;
  int expected = 0; // -1 when unknown
  int speed = 0;
  int elapsed = 0;
  int remaining = 0;
  int status = -1;

  bool operator==(const Download_Progress&) const = default;
};

// Largest body kept, in bytes; a longer body fails as interrupted.
extern int64_t Download_Body_Limit;

// Starts a download; false when one is already running (nothing changes),
// true otherwise, also when the request was refused and reported.
bool Start_Download(const std::string& url, const std::string& destination, bool no_file, int string_variable,
                    int* wait_flag, bool post, const std::string& content, bool convert);
// Every frame of the game step: publishes the progress and finishes an ended
// download.
void Poll_Download();
// A received text goes to its string variable with its text codes expanded
// for the calling event on the current map, on the game thread when polled
// (expansion reads the variables, the databases and the pictures, and may
// report). The driver installs the delivery over the text expansion and the
// variable store. Without one the text is kept as received and stored
// nowhere.
struct Download_Text_Delivery {
  std::string (*expand)(int map_event_id, int common_event_id, const std::string& text) = nullptr;
  void (*store)(int string_variable, const std::string& text) = nullptr;
};
void Set_Download_Text_Delivery(const Download_Text_Delivery& delivery);
// Ends a running download (shutdown, reset key, a script, a restart): the
// worker stops at its next look, within a piece of its transfer, of a file
// it writes or of a zip entry it unpacks, whatever the download's size; a
// file cut short is not left (its old file stays whole), nor the temporary
// file. Returns once the worker has ended.
void Stop_Download();
// Reports the lines when any is given and releases the current download.
void Download_Cleanup(const char* line1, const char* line2, const char* line3);

// The file name a URL is saved under ("index.htm" for a path ending in "/");
// empty when the URL names no usable file (a separator, a colon, a control
// character, "." or "..").
std::string Download_File_Name(const std::string& url);
