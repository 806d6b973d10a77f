#pragma once

#include <sys/types.h>

#include <string>

namespace quorvex::window::testing {

// A private X server for one test process, on the first free display (Xvfb -displayfd).
class Xvfb {
 public:
  // Starts Xvfb; on failure display() is empty and error() says why.
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  [[nodiscard]] const std::string& display() const { return display_; }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

}  // namespace quorvex::window::testing
