#include "platform/system.h"

#include "platform/process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

namespace {

bool log_on = false;
int char_code = 65001;

struct Language_Name {
  const char* code;
  const char* name;
};
const Language_Name languages[] = {
    {"ja", "Japanese"},  {"en", "English"},   {"zh", "Chinese"},    {"ko", "Korean"},     {"fr", "French"},
    {"de", "German"},    {"es", "Spanish"},   {"it", "Italian"},    {"pt", "Portuguese"}, {"ru", "Russian"},
    {"pl", "Polish"},    {"nl", "Dutch"},     {"sv", "Swedish"},    {"fi", "Finnish"},    {"da", "Danish"},
    {"nb", "Norwegian"}, {"no", "Norwegian"}, {"cs", "Czech"},      {"hu", "Hungarian"},  {"tr", "Turkish"},
    {"el", "Greek"},     {"th", "Thai"},      {"vi", "Vietnamese"}, {"id", "Indonesian"}, {"uk", "Ukrainian"},
    {"ar", "Arabic"},    {"he", "Hebrew"},    {"ro", "Romanian"},   {"bg", "Bulgarian"},  {"hr", "Croatian"},
    {"sk", "Slovak"},    {"sl", "Slovenian"}, {"ms", "Malay"},      {"ca", "Catalan"},
};

// The address as a browser reads it, with none of the bytes that make the
// desktop's opener take part of it for a file of the working folder (the
// opener is a shell script that reads the address line by line, through an
// echo that turns "\n" into a line end): tabs and line ends go, as a
// browser drops them; a backslash before the query or the fragment is the
// "/" a browser reads there, and after it "%5C", as are the other control
// bytes. Every byte of a well-formed address stays as it is.
std::string Address_For_The_Opener(const std::string& url) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  bool in_path = true; // before the first '?' or '#'
  for (const char c : url) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '?' || c == '#') in_path = false;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '\\' && in_path) {
      out += '/';
    } else if (c == '\\' || byte < 0x20 || byte == 0x7F) {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace

std::string System_Get_Exe_Path() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  buffer[n] = 0;
  return buffer;
}

bool System_Get_Exe_Version(int* major, int* minor) {
#if defined(PLAYER_VERSION_MAJOR) && defined(PLAYER_VERSION_MINOR)
  if (major) *major = PLAYER_VERSION_MAJOR;
  if (minor) *minor = PLAYER_VERSION_MINOR;
  return true;
#else
  if (major) *major = 0;
  if (minor) *minor = 0;
  return false;
#endif
}

std::string System_Language_Name_Of(const std::string& locale) {
  std::string code;
  for (char c : locale) {
    if (c == '_' || c == '.' || c == '@' || c == '-') break;
    code += char((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  }
  for (const auto& l : languages)
    if (code == l.code) return l.name;
  return "English";
}

std::string System_Get_Language_Name() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v && std::strcmp(v, "C") != 0 && std::strcmp(v, "POSIX") != 0)
      return System_Language_Name_Of(v);
    if (v && *v) return "English";
  }
  return "English";
}

int System_Get_Platform_Id() { return 2; }

void Console_Write_Report(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  out += '\n';
  std::fputs(out.c_str(), stderr);
}

bool System_Has_Display() {
  auto headless = [](const char* driver) {
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
  };
  if (const char* driver = SDL_GetCurrentVideoDriver()) return !headless(driver);
  if (headless(std::getenv("SDL_VIDEODRIVER"))) return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

bool System_Open_With_Default_Program(const std::string& path) {
  if (path.empty() || (!Process_Launcher_Replaced() && !System_Has_Display())) return false;
  return Process_Spawn({"xdg-open", path});
}

bool System_Open_Url(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  return System_Open_With_Default_Program(Address_For_The_Opener(url));
}

bool System_Take_Failed_Open(std::string& handed) {
  std::vector<std::string> arguments;
  if (!Process_Take_Failed_Handover(arguments) || arguments.size() < 2) return false;
  handed = arguments.back();
  return true;
}

int Log_Set_Output(int on) {
  log_on = on != 0;
  return 0;
}

bool Log_Get_Output() { return log_on; }

int Text_Set_Char_Code(int code) {
  char_code = code;
  return 0;
}
