#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "quorvex_testing/temp_dir.hpp"

namespace quorvex::testing {

struct NginxOptions {
  // Bytes per second per connection; 0: no limit.
  std::uint64_t limit_rate = 0;
};

// Debian's nginx serving `root` (byte ranges included) on 127.0.0.1, run as a child process in the
// foreground with a configuration of its own in a temporary folder; the system's nginx service is
// never touched. Stopped and reaped when destroyed.
class NginxServer {
 public:
  explicit NginxServer(std::filesystem::path root, NginxOptions options = {});
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}" followed by path.
  [[nodiscard]] std::string url(std::string_view path) const;

 private:
  bool start(std::uint16_t port, const NginxOptions& options);
  void stop();

  std::filesystem::path root_;
  TempDir prefix_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace quorvex::testing
