// Fuzzes what a server sends back to a download: the input after its first
// byte is the whole raw response (status line, headers, body) of a local
// server, taken by the download worker and finished by the game's poll; the
// first byte picks where it goes (a file of the game folder, a string
// variable whose text codes are expanded, a zip archive to unpack, or the
// text only) and whether the text is converted from the code page. Nothing
// may land outside the game folder, and every download ends.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/file_layer.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/fuzz_work_folder.h"
#include "platform/message_box.h"
#include "shell/download.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "variables/variable_store.h"

namespace {

void Run_One(const std::string& game, int mode, bool convert, std::string response);

struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 4);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
};

void Ignore_Report(const std::string&, const std::string&, const std::string&) {}

const std::string& Game_Folder() {
  static const std::string folder = [] {
    const std::string f = Fuzz_Work_Folder("fuzz_http_body") + "/game";
    std::filesystem::create_directories(f);
    std::filesystem::create_directories(f + "/../beside");
    File_Set_Game_Folder(f);
    The_Game_Paths.exe_folder = f + "/";
    The_Config_Settings.Proxy = "NO";
    Download_Body_Limit = int64_t(1) << 20;
    Set_Error_Report_Listener(Ignore_Report);
    Message_Box_Record(true);
    The_Variable_Store.String_Variables.assign(4, std::string());
    // The first download opens the HTTP library, whose allocations live on:
    // taken once here, they are not counted against an input.
    for (int mode = 0; mode < 4; ++mode)
      Run_One(f, mode, true, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    return f;
  }();
  return folder;
}

// Answers the worker's one connection with the raw response.
void Serve(const Listener& listener, const std::string& response) {
  pollfd p{listener.fd, POLLIN, 0};
  if (poll(&p, 1, 3000) <= 0) return;
  int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd q{fd, POLLIN, 0};
    if (poll(&q, 1, 2000) <= 0) break;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, size_t(n));
  }
  size_t sent = 0;
  while (sent < response.size()) {
    ssize_t n = send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

} // namespace

std::vector<std::string> Fuzz_Seeds() {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
  return {
      std::string(1, '\0') + ok + "Content-Length: 5\r\nConnection: close\r\n\r\nhello",
      std::string(1, '\1') + ok + "Content-Length: 16\r\n\r\nvalue \\v[1]\\s[0]",
      std::string(1, '\5') + ok + "Transfer-Encoding: chunked\r\n\r\n5\r\n\x82\xA0\x82\xA2\r\n0\r\n\r\n",
      std::string(1, '\2') + ok +
          "Content-Length: 30\r\n\r\nPK\x03\x04\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
      std::string(1, '\3') + "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!",
      std::string(1, '\0') + ok + "Content-Length: 1000\r\n\r\ncut short",
      std::string(1, '\1') + "HTTP/1.0 200 OK\r\n\r\n\\cself[99999999]\\db[1:2:3]",
  };
}

namespace {

// One download of the response: started, answered, polled to its end; the
// game folder emptied after it.
void Run_One(const std::string& game, int mode, bool convert, std::string response) {
  static Listener listener;
  if (listener.port == 0) return;
  // A redirect would take the worker to other hosts: no "Location" header
  // reaches it (in any letter case), so every request stays on this server.
  for (size_t at = 0; at + 8 <= response.size(); ++at)
    if ((response[at] | 0x20) == 'l' && strncasecmp(response.c_str() + at, "location", 8) == 0)
      response[at] = 'X';
  static const char* const destinations[] = {"got/", "", "unz/", ""};
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port) + "/d/file.txt";
  const int variable = mode == 2 ? -5 : mode == 0 ? 0 : 3000001;
  if (!Start_Download(url, destinations[mode], mode == 3, variable, nullptr, false, "", convert)) return;
  if (The_Download_State.busy) Serve(listener, response);
  for (int i = 0; i < 5000 && The_Download_State.busy; ++i) {
    Poll_Download();
    if (The_Download_State.busy) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (The_Download_State.busy) {
    Stop_Download();
    Poll_Download();
  }
  // Nothing lands beside the game folder; the next input starts from an empty one.
  if (!std::filesystem::is_empty(game + "/../beside")) __builtin_trap();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(game, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  The_Variable_Store.String_Variables.assign(4, std::string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& game = Game_Folder();
  if (size < 1) return 0;
  Run_One(game, data[0] & 3, (data[0] & 4) != 0,
          std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
