/*
 * Runs one blocking HTTP or HTTPS request through a libcurl that is loaded at run time.
 * Http_Perform checks the scheme, gets the shared function table from Curl(), sets up an easy
 * handle and hands it to Perform, which drives it until it ends or is cancelled. Meanwhile libcurl
 * calls On_Header, On_Write and On_Progress, which reach the caller's handlers through one
 * Transfer on Http_Perform's stack. That Transfer also records why a transfer ended, so a stop
 * asked for by a handler can be told from a network error when the result is chosen.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

namespace {

// libcurl is opened when the first transfer starts, not with the player:
// its dynamic linking, with its TLS, SSH, LDAP and Kerberos libraries,
// would cost every start, though most games never download.
struct Curl_Library {
  // Set only when the functions from global_init to slist_free_all were found and global_init
  // succeeded; the other pointers may be called only then.
  bool ok = false;
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  // Variadic, so the compiler converts no argument to the type an option expects: numbers must be
  // passed as long (1L) or curl_off_t, as the calls below do.
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
  // The multi interface, through which a transfer waits in short polls so
  // that a cancel is seen while no byte comes (libcurl's progress callback
  // comes only once a second then). A library without it performs plainly.
  bool multi = false;
  CURLM* (*multi_init)() = nullptr;
  CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned, int, int*) = nullptr;
  CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
  CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
};

// How long a transfer waits for its sockets before it looks at the cancel test.
constexpr int Cancel_Poll_Ms = 50;

// Fn is deduced from the field passed in, so the cast always matches its declared type. A missing
// symbol leaves the field null, which Open_Curl tests afterwards.
template <typename Fn> void Find(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
}

Curl_Library Open_Curl() {
  Curl_Library c;
  void* library = nullptr;
  // Tried in order; once one opens, the remaining names are skipped.
  for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"})
    if (!library) library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) return c; // kept open for the rest of the run
  Find(library, "curl_global_init", c.global_init);
  Find(library, "curl_easy_init", c.easy_init);
  Find(library, "curl_easy_setopt", c.easy_setopt);
  Find(library, "curl_easy_getinfo", c.easy_getinfo);
  Find(library, "curl_easy_perform", c.easy_perform);
  Find(library, "curl_easy_cleanup", c.easy_cleanup);
  Find(library, "curl_slist_append", c.slist_append);
  Find(library, "curl_slist_free_all", c.slist_free_all);
  Find(library, "curl_multi_init", c.multi_init);
  Find(library, "curl_multi_add_handle", c.multi_add_handle);
  Find(library, "curl_multi_remove_handle", c.multi_remove_handle);
  Find(library, "curl_multi_perform", c.multi_perform);
  Find(library, "curl_multi_poll", c.multi_poll);
  Find(library, "curl_multi_info_read", c.multi_info_read);
  Find(library, "curl_multi_cleanup", c.multi_cleanup);
  c.multi = c.multi_init && c.multi_add_handle && c.multi_remove_handle && c.multi_perform && c.multi_poll &&
            c.multi_info_read && c.multi_cleanup;
  // The && chain makes global_init run last, and only when the needed functions were all found.
  c.ok = c.global_init && c.easy_init && c.easy_setopt && c.easy_getinfo && c.easy_perform &&
         c.easy_cleanup && c.slist_append && c.slist_free_all &&
         c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return c;
}

// Opened once, by the first caller (thread-safe).
const Curl_Library& Curl() {
  // A failed opening is kept too: later requests fail at once without trying again.
  static const Curl_Library library = Open_Curl();
  return library;
}

struct Transfer {
  // Borrowed from the caller, who is blocked in Http_Perform while it is used.
  const Http_Handlers* handlers = nullptr;
  bool response_seen = false;
  bool stopped = false; // a handler asked to stop
  CURL* curl = nullptr;
};

// Calls on_response at most once per transfer, since the flag is set before the handler runs. It
// is reached from the header end, the first body chunk or the end of a successful transfer,
// whichever comes first.
bool Announce_Response(Transfer& t) {
  if (t.response_seen) return true;
  t.response_seen = true;
  long code = 0;
  Curl().easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
  curl_off_t length = -1;
  Curl().easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (t.handlers->on_response && !t.handlers->on_response(int(code), int64_t(length))) {
    t.stopped = true;
    return false;
  }
  return true;
}

// libcurl takes any return other than the byte count as an error and ends the transfer, so 0 stops
// it here and in On_Write.
size_t On_Header(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  // The blank line that ends a header block; redirects and 1xx answers have
  // their own blocks, only the final one is announced.
  if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
    long code = 0;
    Curl().easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    char* location = nullptr;
    Curl().easy_getinfo(t.curl, CURLINFO_REDIRECT_URL, &location);
    bool interim = code < 200 || (code >= 300 && code < 400 && location);
    if (!interim && !Announce_Response(t)) return 0;
  }
  return n;
}

size_t On_Write(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  // Announced before the data is passed on, so on_response always precedes on_data.
  if (!Announce_Response(t)) return 0;
  if (t.handlers->cancelled && t.handlers->cancelled()) {
    t.stopped = true;
    return 0;
  }
  if (t.handlers->on_data && !t.handlers->on_data(data, n)) {
    t.stopped = true;
    return 0;
  }
  return n;
}

// A nonzero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK. This is the cancel test that
// still works between chunks when Perform falls back to easy_perform.
int On_Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& t = *static_cast<Transfer*>(user);
  if (t.handlers->cancelled && t.handlers->cancelled()) {
    t.stopped = true;
    return 1;
  }
  return 0;
}

// Runs the transfer to its end, looking at the cancel test at least every
// Cancel_Poll_Ms; its result (CURLE_ABORTED_BY_CALLBACK when cancelled).
CURLcode Perform(const Curl_Library& c, CURL* curl, Transfer& t) {
  CURLM* multi = c.multi ? c.multi_init() : nullptr;
  // Without a usable multi handle the transfer runs through easy_perform, with only the callbacks
  // to notice a cancel.
  if (!multi || c.multi_add_handle(multi, curl) != CURLM_OK) {
    if (multi) c.multi_cleanup(multi);
    return c.easy_perform(curl);
  }
  // Stays the result if a multi call fails before the transfer reports its own.
  CURLcode code = CURLE_FAILED_INIT;
  for (int running = 1;;) {
    if (c.multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    bool done = false;
    while (CURLMsg* message = c.multi_info_read(multi, &queued))
      if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
        code = message->data.result;
        done = true;
      }
    // Comes before the cancel test, so a transfer that has just finished keeps its real result.
    if (done || running == 0) break;
    if (t.handlers->cancelled && t.handlers->cancelled()) {
      t.stopped = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Returns early when a socket has activity, so the limit delays no data.
    if (c.multi_poll(multi, nullptr, 0, Cancel_Poll_Ms, nullptr) != CURLM_OK) break;
  }
  // The easy handle is detached before the multi handle goes; it stays alive for Http_Perform to
  // query and clean up.
  c.multi_remove_handle(multi, curl);
  c.multi_cleanup(multi);
  return code;
}

} // namespace

Http_Result Http_Perform(const Http_Request& request, const Http_Handlers& handlers, int* status_code) {
  // Set first, so the early returns below leave -1.
  if (status_code) *status_code = -1;
  if (request.url.rfind("http://", 0) != 0 && request.url.rfind("https://", 0) != 0) return Http_Failed;
  const Curl_Library& c = Curl();
  if (!c.ok) return Http_Failed;
  CURL* curl = c.easy_init();
  if (!curl) return Http_Failed;
  Transfer t;
  t.handlers = &handlers;
  t.curl = curl;
  curl_slist* headers = nullptr;
  if (request.post) {
    headers = c.slist_append(headers, ("Content-Type: " + request.content_type).c_str());
    c.easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so request.body must stay unchanged until Perform
    // returns. The explicit size lets the body contain zero bytes.
    c.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  } else {
    headers = c.slist_append(headers, "Accept: */*");
    c.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  c.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  c.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  c.easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
  // several threads.
  c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(request.connect_timeout_s));
  // Together with the next option: under 1 byte a second for stall_timeout_s seconds ends the
  // transfer with an error.
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(request.stall_timeout_s));
  if (request.proxy == "NO") {
    c.easy_setopt(curl, CURLOPT_PROXY, "");
    c.easy_setopt(curl, CURLOPT_NOPROXY, "*");
  } else if (!request.proxy.empty()) {
    c.easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
  }
  c.easy_setopt(curl, CURLOPT_HEADERFUNCTION, On_Header);
  c.easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, On_Write);
  c.easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, On_Progress);
  c.easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // Progress calls are off by default; without this On_Progress would not run.
  c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = Perform(c, curl, t);
  long response = 0;
  // Must be read before easy_cleanup frees the handle.
  c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
  if (code == CURLE_OK) Announce_Response(t); // an empty body has had no write
  if (status_code && response > 0) *status_code = int(response);
  c.slist_free_all(headers);
  c.easy_cleanup(curl);

  // Tested before the code, because a handler's stop in On_Write reaches here as a write error and
  // would otherwise count as Http_Interrupted.
  if (t.stopped || code == CURLE_ABORTED_BY_CALLBACK) return Http_Cancelled;
  if (code == CURLE_OK) return Http_Done;
  // A refused connection leaves response at 0 and gives Http_Failed; a 200 whose body breaks off
  // gives Http_Interrupted.
  return t.response_seen || response > 0 ? Http_Interrupted : Http_Failed;
}
