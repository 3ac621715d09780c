#include "platform/http.h"

#include <curl/curl.h>

#include <mutex>

namespace {

struct Transfer {
  const Http_Handlers* handlers = nullptr;
  bool response_seen = false;
  bool stopped = false; // a handler asked to stop
  CURL* curl = nullptr;
};

bool Announce_Response(Transfer& t) {
  if (t.response_seen) return true;
  t.response_seen = true;
  long code = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (t.handlers->on_response && !t.handlers->on_response(int(code), int64_t(length))) {
    t.stopped = true;
    return false;
  }
  return true;
}

size_t On_Header(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  // The blank line that ends a header block; redirects and 1xx answers have
  // their own blocks, only the final one is announced.
  if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    char* location = nullptr;
    curl_easy_getinfo(t.curl, CURLINFO_REDIRECT_URL, &location);
    bool interim = code < 200 || (code >= 300 && code < 400 && location);
    if (!interim && !Announce_Response(t)) return 0;
  }
  return n;
}

size_t On_Write(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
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

int On_Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& t = *static_cast<Transfer*>(user);
  if (t.handlers->cancelled && t.handlers->cancelled()) {
    t.stopped = true;
    return 1;
  }
  return 0;
}

} // namespace

Http_Result Http_Perform(const Http_Request& request, const Http_Handlers& handlers, int* status_code) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (status_code) *status_code = -1;
  if (request.url.rfind("http://", 0) != 0 && request.url.rfind("https://", 0) != 0) return Http_Failed;
  CURL* curl = curl_easy_init();
  if (!curl) return Http_Failed;
  Transfer t;
  t.handlers = &handlers;
  t.curl = curl;
  curl_slist* headers = nullptr;
  if (request.post) {
    headers = curl_slist_append(headers, ("Content-Type: " + request.content_type).c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  } else {
    headers = curl_slist_append(headers, "Accept: */*");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(request.connect_timeout_s));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(request.stall_timeout_s));
  if (request.proxy == "NO") {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  } else if (!request.proxy.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, On_Header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, On_Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, On_Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = curl_easy_perform(curl);
  long response = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
  if (code == CURLE_OK) Announce_Response(t); // an empty body has had no write
  if (status_code && response > 0) *status_code = int(response);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  if (t.stopped || code == CURLE_ABORTED_BY_CALLBACK) return Http_Cancelled;
  if (code == CURLE_OK) return Http_Done;
  return t.response_seen || response > 0 ? Http_Interrupted : Http_Failed;
}
