// libcurl stays out of the process until the first request.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/http.h"

namespace {

// RTLD_NOLOAD gives a handle only when the library is already in the process, so asking does not
// load it. Such a handle still counts as a reference, which dlclose gives back.
bool Curl_Mapped() {
  for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4"}) {
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(handle);
      return true;
    }
  }
  return false;
}

TEST(Http_Library, Is_Opened_By_The_First_Request) {
  if (Curl_Mapped()) GTEST_SKIP() << "an earlier test in this process made a request";
  Http_Request bad_scheme;
  bad_scheme.url = "ftp://127.0.0.1/x";
  // This goes before the real request, since afterwards the library would be mapped either way.
  EXPECT_EQ(Http_Perform(bad_scheme, {}, nullptr), Http_Failed);
  EXPECT_FALSE(Curl_Mapped()) << "a refused address opens nothing";
  Http_Request refused;
  refused.url = "http://127.0.0.1:1/"; // nothing listens on port 1
  refused.proxy = "NO";
  refused.connect_timeout_s = 5;
  int status = 0;
  EXPECT_EQ(Http_Perform(refused, {}, &status), Http_Failed);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(Curl_Mapped());
}

} // namespace
