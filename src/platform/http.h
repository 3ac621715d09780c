// HTTP and HTTPS requests on libcurl, for the download worker: one blocking
// request per call, the body handed over in chunks as it arrives, with a
// cancel test that a stop from another thread sets. libcurl is opened at
// the first request (a request fails as Http_Failed when it cannot be).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct Http_Request {
  std::string url;          // "http://" or "https://" only
  bool post = false;        // POST with `body`, else GET
  std::string content_type; // POST only
  std::string body;         // POST only
  std::string user_agent;
  // "" the system's settings (the proxy environment variables), "NO" a
  // direct connection, anything else "host:port".
  std::string proxy;
  int connect_timeout_s = 30; // seconds to reach the server
  int stall_timeout_s = 60;   // seconds without a byte before the transfer counts as broken
};

enum Http_Result {
  Http_Done = 0,        // the response arrived whole (any status code)
  Http_Failed = 1,      // no response: bad address, scheme, connection, request
  Http_Interrupted = 2, // the response began but its body broke off
  Http_Cancelled = 3,   // the cancel test or the body sink stopped it
};

struct Http_Handlers {
  // Once the status line and headers of the final response are in: its
  // status code and Content-Length (-1 when none). False stops the transfer
  // (Http_Cancelled).
  std::function<bool(int status_code, int64_t content_length)> on_response;
  // A chunk of the body; false stops the transfer (Http_Cancelled).
  std::function<bool(const char* bytes, size_t size)> on_data;
  // Polled while the transfer runs, every 50 ms or faster (also while no
  // byte comes); true stops it.
  std::function<bool()> cancelled;
};

// Performs the request. `status_code` receives the final response's status
// code, or -1 when none arrived.
Http_Result Http_Perform(const Http_Request& request, const Http_Handlers& handlers, int* status_code);
