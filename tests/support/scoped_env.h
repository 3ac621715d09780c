// An environment variable set for a test's time.
#pragma once

#include <cstdlib>
#include <string>

// Sets an environment variable for the test's time and puts it back after.
class Scoped_Env {
public:
  Scoped_Env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) had_ = true, old_ = old;
    setenv(name, value, 1);
  }
  ~Scoped_Env() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  Scoped_Env(const Scoped_Env&) = delete;
  Scoped_Env& operator=(const Scoped_Env&) = delete;

private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};
