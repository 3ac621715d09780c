/*
 * Runs one HTTP download at a time on a worker thread and brings its result back to the game
 * thread. Start_Download checks the request, fills the shared state and starts the worker, which
 * collects the body in memory and then places it as a file, unpacks it as a zip archive or leaves
 * it for a string variable. Poll_Download publishes the atomic progress values and, once the
 * worker has set its finished flag, joins it and delivers the text or reports the failure.
 * Stop_Download cancels and joins; Download_Cleanup releases a download that was refused, failed
 * or stopped.
 */
#include "shell/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "data/text_convert.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/thread_start.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/zip_unpack.h"

// 512 MiB, or 536,870,912 bytes; a body of exactly this size is still accepted.
int64_t Download_Body_Limit = int64_t(512) << 20;

namespace {

// Length announced when the response gives none.
constexpr int Unknown_Length = 100000000;
// Numbered names tried for the temporary file after the plain one.
constexpr int Temporary_Retries = 99;
// Longest file name or destination accepted, in bytes.
constexpr size_t Longest_Name = 2559;

using Clock = std::chrono::steady_clock;

std::string Format(const char* format, const std::string& value) { return Fill_Message(format, {value}); }

std::string Collapse_Slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  // The search starts over after each erased slash, so longer runs shrink too: "a///b" becomes
  // "a//b", then "a/b".
  size_t at;
  while ((at = path.find("//")) != std::string::npos) path.erase(at, 1);
  return path;
}

// The pointer is forgotten once the flag is 0, so the caller's variable is not written again after
// its download. Until then the variable must stay alive.
void Release_Wait_Flag(Download_State& d) {
  if (d.wait_flag) *d.wait_flag = 0;
  d.wait_flag = nullptr;
}

// Opens the temporary file anew; false when even the numbered names fail.
int Create_Temporary_File(Download_State& d) {
  // The plain name is kept apart so that numbers do not pile up: the tries are "x_tmp", "x_tmp1",
  // "x_tmp2" and so on up to "x_tmp99". The state takes over a name only when its file was
  // created.
  std::string base = d.temporary_path;
  for (int attempt = 0; attempt <= Temporary_Retries; ++attempt) {
    std::string path = attempt == 0 ? base : base + Int_To_Text(attempt);
    // A new file of its own: never an old one, never through a planted link.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      d.temporary_path = path;
      return fd;
    }
  }
  return -1;
}

// The worker's writes after the transfer go in pieces of this size, the stop
// asked before each.
constexpr size_t Write_Piece = size_t(1) << 20;

// Writes the body to the temporary file; false when a write fails or a stop
// is asked.
bool Write_All(int fd, const std::vector<char>& bytes, const std::atomic<bool>& cancel) {
  // write may take fewer bytes than asked, so the loop goes on from what was really written.
  size_t done = 0;
  while (done < bytes.size()) {
    if (cancel) return false;
    ssize_t n = write(fd, bytes.data() + done, std::min(bytes.size() - done, Write_Piece));
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Places the body as the file `path` through the file layer's write path; a
// stop asked before a piece abandons it (the old file stays).
bool Place_Body(const std::string& path, const std::vector<char>& bytes, const std::atomic<bool>& cancel) {
  return File_Write_Streamed(path, [&](const File_Write_Sink& sink) {
    for (size_t done = 0; done < bytes.size(); done += Write_Piece)
      if (cancel || !sink(bytes.data() + done, std::min(Write_Piece, bytes.size() - done))) return false;
    // Asked once more at the end, so a stop during the last piece counts, as does one with an
    // empty body, for which the loop never runs.
    return !cancel;
  });
}

// Runs on the worker thread. Each way out leaves status at 1, or at -1 with the reason in failure;
// messages are left to the poll.
void Run_Worker(Download_State& d) {
  auto fail = [&](Download_Failure why) {
    d.failure = why;
    d.status = -1;
  };
  // The temporary file is made before the request, so a folder that cannot be written to fails
  // before anything is sent.
  int fd = -1;
  if (!d.no_file) {
    fd = Create_Temporary_File(d);
    if (fd < 0) return fail(Download_Failure_Temporary);
  }

  Http_Request request;
  request.url = d.url;
  request.post = d.post;
  request.user_agent = d.user_agent;
  request.proxy = d.proxy;
  if (d.post) {
    request.content_type = "application/x-www-form-urlencoded";
    request.body = d.content;
    // POST content may carry its own content type between two marks of 11 and 15 characters. For
    // "<<CONTENT>>text/plain<<CONTENT_END>>hi" the marks are at 0 and 21, the type is the 10
    // characters from 11, and the body starts at 36. Without both marks, in this order, the whole
    // content goes out as a form.
    size_t open_mark = d.content.find("<<CONTENT>>");
    size_t close_mark =
        open_mark == std::string::npos ? open_mark : d.content.find("<<CONTENT_END>>", open_mark);
    if (close_mark != std::string::npos) {
      request.content_type = d.content.substr(open_mark + 11, close_mark - open_mark - 11);
      request.body = d.content.substr(close_mark + 15);
    }
  }

  const Clock::time_point start = Clock::now();
  bool length_known = false, too_large = false;
  Http_Handlers handlers;
  handlers.on_response = [&](int code, int64_t length) {
    d.http_status = code;
    if (code != 200) return false;
    // A negative length means the response announced none; a length beyond int is held at INT_MAX.
    length_known = length >= 0;
    d.expected = length_known ? int(length < INT_MAX ? length : INT_MAX) : Unknown_Length;
    d.received = 0;
    // At most 64 MiB is reserved ahead, so a large announced length does not claim its memory
    // before the data arrives.
    if (length_known) d.body.reserve(size_t(length < (int64_t(64) << 20) ? length : (int64_t(64) << 20)));
    d.status = 0;
    return true;
  };
  handlers.on_data = [&](const char* bytes, size_t size) {
    // Tested before the bytes are added, so the body never grows past the limit. The flag tells
    // this refusal apart from other ways a transfer ends.
    if (int64_t(d.body.size() + size) > Download_Body_Limit) {
      too_large = true;
      return false;
    }
    d.body.insert(d.body.end(), bytes, bytes + size);
    int received = int(d.body.size() < size_t(INT_MAX) ? d.body.size() : size_t(INT_MAX));
    // Both divisors are held at 1 or more, so the first second and a stalled transfer do not
    // divide by zero. With 3,000,000 of 9,000,000 bytes after 3 seconds, speed is 1,000,000 and
    // remaining is 6.
    int elapsed = int(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
    int speed = received / (elapsed > 1 ? elapsed : 1);
    d.received = received;
    d.elapsed = elapsed;
    d.speed = speed;
    if (length_known) d.remaining = (d.expected - received) / (speed > 1 ? speed : 1);
    d.status = 0;
    return true;
  };
  handlers.cancelled = [&] { return d.cancel.load(); };
  d.http_status = -1;
  int code = -1;
  Http_Result result = Http_Perform(request, handlers, &code);
  d.http_status = code;

  // Swapping with an empty vector gives the memory back, which clear() would not do.
  auto discard = [&](Download_Failure why) {
    if (fd >= 0) close(fd);
    if (!d.no_file) unlink(d.temporary_path.c_str());
    std::vector<char>().swap(d.body);
    fail(why);
  };
  // Comes before the result codes because the refusal in on_data also ends the transfer, and the
  // player should hear of it whatever code that gave.
  if (too_large) return discard(Download_Failure_Interrupted);
  // A stop or a status other than 200 is no cause for a message; the poll shows nothing for the
  // silent reason.
  if (d.cancel || code != 200 || result == Http_Failed || result == Http_Cancelled)
    return discard(Download_Failure_Silent);
  if (result == Http_Interrupted) return discard(Download_Failure_Interrupted);

  if (!d.no_file) {
    // Only these two values unpack. For a plain file the temporary file stays empty, as its body
    // goes straight from memory to the destination.
    const bool zip = d.string_variable == -5 || d.string_variable == -2;
    // The unpacker reads the archive from the temporary file; a plain file
    // goes from memory through the write path.
    bool written = !zip || (Write_All(fd, d.body, d.cancel) && fsync(fd) == 0);
    // close stands first so that it runs even after a failed write; its own failure counts as a
    // failed write too.
    written = close(fd) == 0 && written;
    fd = -1;
    std::string last =
        d.destination_path.empty() ? "" : d.destination_path.substr(d.destination_path.size() - 1);
    // A destination ending in "/" is a folder and gets the URL's file name: "data/" with "a.png"
    // gives "data/a.png". Otherwise it is the full file path.
    d.destination_file = last == "/" ? d.destination_path + d.file_name : d.destination_path;
    if (zip) {
      // The archive is in the temporary file by now, so the memory is freed before unpacking.
      if (d.string_variable <= 0) std::vector<char>().swap(d.body);
      bool out_of_space = false;
      bool inside = File_Lies_Inside(d.temporary_folder, d.destination_path);
      if (written && inside)
        Unzip_To_Folder(d.temporary_path, d.destination_path + "/", &out_of_space, d.locale_name.c_str(),
                        [&d] { return d.cancel.load(); });
      // Removed before the outcome is looked at, so success, failure and stop alike leave no
      // temporary file.
      unlink(d.temporary_path.c_str());
      // A stop is tested first, because it also makes the writes fail and would otherwise be
      // reported as a copy error.
      if (d.cancel) return fail(Download_Failure_Silent);
      if (!written || !inside) return fail(Download_Failure_Copy);
      if (out_of_space) return fail(Download_Failure_Disk_Full);
      d.status = 1;
      return;
    }
    bool placed = written && File_Lies_Inside(d.temporary_folder, d.destination_file) &&
                  Place_Body(d.destination_file, d.body, d.cancel);
    if (d.string_variable <= 0) std::vector<char>().swap(d.body);
    unlink(d.temporary_path.c_str());
    if (d.cancel) return fail(Download_Failure_Silent);
    if (!placed) return fail(Download_Failure_Copy);
  }
  d.status = 1;
}

// The finished flag must be set last: the game thread takes it as leave to read the plain,
// non-atomic results.
void Worker_Main(Download_State* d) {
  Run_Worker(*d);
  if (d->status != 1 && d->status != -1) d->status = -1; // the worker always ends with a result
  d->finished = true;
}

Download_Text_Delivery Text_Delivery;

} // namespace

// Destroying a std::thread that is still joinable ends the program, so the worker is told to stop
// and waited for.
Download_State::~Download_State() {
  cancel = true;
  if (worker.joinable()) worker.join();
}

std::string Download_File_Name(const std::string& url) {
  // The query is cut off before the last slash is looked for, so slashes in it do not count:
  // "get/a.zip?p=x/y" gives "a.zip".
  std::string part = url.substr(0, url.find('?'));
  size_t slash = part.rfind('/');
  std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  if (!part.empty() && part.back() == '/') name = "index.htm";
  if (name == "." || name == ".." || name.size() > Longest_Name) return "";
  // Read as unsigned, so bytes of 0x80 and above are not negative and do not fall under the
  // control character test.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == ':' || c == '/') return "";
  return name;
}

// Ends the current download on the game thread, with a report if a line has text and silently if
// none has. It frees the body and removes the temporary file, so it may only run while no worker
// is using them. Clearing busy lets the next download start.
void Download_Cleanup(const char* line1, const char* line2, const char* line3) {
  Download_State& d = The_Download_State;
  bool any = (line1 && *line1) || (line2 && *line2) || (line3 && *line3);
  if (any) {
    if (line3 && *line3)
      Show_Error_Box(true, line1 ? line1 : "", line2 ? line2 : "", line3);
    else if (line2 && *line2)
      Show_Error_Box(true, line1 ? line1 : "", line2, "");
    else
      Show_Error_Box(true, line1 ? line1 : "", "", "");
  }
  std::vector<char>().swap(d.body);
  if (!d.no_file && !d.temporary_path.empty()) unlink(d.temporary_path.c_str());
  d.expected = -1;
  d.received = -1;
  d.status = -1;
  d.busy = false;
  Release_Wait_Flag(d);
}

// Once busy is set, each refusal goes through Download_Cleanup, which clears busy and the wait
// flag again; a script waiting on the flag is not left hanging.
bool Start_Download(const std::string& url, const std::string& destination, bool no_file, int string_variable,
                    int* wait_flag, bool post, const std::string& content, bool convert) {
  Download_State& d = The_Download_State;
  if (d.busy) return false;
  // A thread object must be joined before a new thread can be assigned to it.
  if (d.worker.joinable()) d.worker.join(); // an ended worker not yet polled
  d.busy = true;
  if (wait_flag) {
    d.wait_flag = wait_flag;
    *wait_flag = 1;
  }
  d.post = post;
  d.url = url;
  d.no_file = no_file;
  d.content = content;
  d.convert = convert;
  // Emptied before the checks, so a refused request does not make the cleanup delete a file under
  // the previous download's name.
  d.temporary_path.clear();
  d.failure = Download_Failure_None;
  d.destination_file.clear();
  std::vector<char>().swap(d.body);
  d.text.clear();

  std::string name = Download_File_Name(url);
  // Decided before any folder is created: a colon, "..", a leading slash or backslash, or too long
  // a name refuses the request. Only test play explains why.
  bool outside = destination.find(':') != std::string::npos || destination.find("..") != std::string::npos ||
                 (!destination.empty() && (destination[0] == '/' || destination[0] == '\\')) ||
                 destination.size() > Longest_Name;
  if (outside) {
    if (The_Run_Settings.test_play) {
      std::string location = Get_Error_Location_Text();
      Download_Cleanup(
          Message_Text(u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
          Message_Text(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
          location.c_str());
    } else {
      Download_Cleanup(nullptr, nullptr, nullptr);
    }
    return true;
  }
  if (name.empty()) {
    std::string second = Format("URL : %s", url);
    Download_Cleanup(Message_Text(u"URLにファイル名が指定されていません"), second.c_str(), nullptr);
    return true;
  }
  d.file_name = name;
  d.destination = destination;
  Create_Folders(destination, The_Game_Paths.exe_folder);
  d.destination_path = Collapse_Slashes(The_Game_Paths.exe_folder + destination);
  d.temporary_folder = The_Game_Paths.exe_folder;
  d.temporary_path = The_Game_Paths.exe_folder + name + "_tmp";
  // "NO" and an empty setting are passed on as they are; a real host gets its port added, as in
  // "host:8080".
  d.proxy = The_Config_Settings.Proxy == "NO" || The_Config_Settings.Proxy.empty()
                ? The_Config_Settings.Proxy
                : The_Config_Settings.Proxy + ":" + The_Config_Settings.ProxyPort;

  // Looked up here on the game thread, so the worker only reads a copy.
  d.locale_name = Game_Locale_Name();
  d.string_variable = string_variable;
  d.received = 0;
  d.speed = 0;
  d.elapsed = 0;
  d.remaining = 0;
  d.status = 0;
  d.http_status = -1;
  // A flag left over from the last download would make the next poll finish this one while its
  // worker runs, so it is reset before the thread starts.
  d.finished = false;
  d.cancel = false;
  for (auto& line : d.error_lines) line.clear();
  // The request still counts as taken when no thread can be started; the cleanup has then released
  // it.
  if (!Start_Thread(d.worker, [state = &d] { Worker_Main(state); }))
    Download_Cleanup(nullptr, nullptr, nullptr);
  return true;
}

void Set_Download_Text_Delivery(const Download_Text_Delivery& delivery) { Text_Delivery = delivery; }

// The progress is copied on each call, even when idle. The part after the busy test runs once per
// download, since both ways out of it clear busy.
void Poll_Download() {
  Download_State& d = The_Download_State;
  Download_Published.received = d.received;
  int expected = d.expected;
  Download_Published.expected = expected == Unknown_Length ? -1 : expected;
  Download_Published.speed = d.speed;
  Download_Published.elapsed = d.elapsed;
  Download_Published.remaining = d.remaining;
  Download_Published.status = d.status;
  The_Runtime_State.download_value = d.http_status;
  if (!d.busy || !d.finished) return;
  // After the join the worker can no longer touch the state, so its results can be read without a
  // lock.
  if (d.worker.joinable()) d.worker.join();
  if (d.status == -1) {
    switch (d.failure) {
    case Download_Failure_Interrupted:
      d.error_lines[0] =
          Format(Message_Text(u"ファイル %s のダウンロードが途中中断されてしまいました"), d.file_name);
      break;
    case Download_Failure_Temporary:
      d.error_lines[0] = Message_Text(u"ネット接続エラー：一時ファイルが作成できませんでした");
      d.error_lines[1] = Message_Text(u"アクセス制限などの設定をご確認ください");
      d.error_lines[2] = Game_File_Name(d.temporary_path);
      break;
    case Download_Failure_Copy:
      d.error_lines[0] = "[ダウンロード] "
                         "ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていない"
                         "かご確認下さい。";
      d.error_lines[1] = Game_File_Name(d.destination_file);
      break;
    case Download_Failure_Disk_Full:
      d.error_lines[0] = Format(Message_Text(u"ファイル %s のダウンロードに失敗しました"), d.file_name);
      d.error_lines[1] = Message_Text(u"不要なデータを削除して、ファイル容量を増やしてください");
      break;
    default: break;
    }
    // Lines left empty, as for the silent reason, make this a cleanup without a message.
    Download_Cleanup(d.error_lines[0].c_str(), d.error_lines[1].c_str(), d.error_lines[2].c_str());
    return;
  }
  if (d.string_variable > 0) {
    std::string text;
    // The text ends at the first zero byte. The body has no terminator of its own, so the search
    // is bounded by its size.
    if (!d.body.empty()) text.assign(d.body.data(), strnlen(d.body.data(), d.body.size()));
    if (d.convert) text = Code_Page_To_Utf8(Game_Locale_Name(), text.c_str());
    // Expanded here on the game thread, never on the worker.
    d.text = Text_Delivery.expand ? Text_Delivery.expand(d.event_context[0], d.event_context[1], text) : text;
    if (Text_Delivery.store) Text_Delivery.store(d.string_variable, d.text);
  }
  std::vector<char>().swap(d.body);
  d.busy = false;
  // Released after the text is stored, so an event that waited for the flag finds the variable
  // already filled.
  Release_Wait_Flag(d);
}

void Stop_Download() {
  Download_State& d = The_Download_State;
  if (!d.worker.joinable()) return;
  // Taken before the stop is asked, to tell a worker cut short from one that had already ended.
  bool running = !d.finished;
  d.cancel = true;
  // The worker stops at its next look: the transfer's progress check, or
  // the next piece of the file it writes or of the zip entry it unpacks.
  d.worker.join();
  // A download that ended but was not polled is still busy; it is dropped here too, and its text
  // is not delivered.
  if (running || d.busy) {
    Download_Cleanup(nullptr, nullptr, nullptr);
    // Set at once, so readers do not see the download as running until the next poll.
    Download_Published.status = -1;
  }
}
