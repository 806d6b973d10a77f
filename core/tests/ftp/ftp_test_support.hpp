#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "quorvex/config/config.hpp"
#include "quorvex/jobs/job_context.hpp"

// Helpers of the FTP tests only.
namespace quorvex::ftp_test {

inline Host loopback_host(std::uint16_t port, std::string user = "anonymous", std::string password = "",
                          std::string addr = "127.0.0.1") {
  Host host;
  host.id = addr + ":" + std::to_string(port);
  host.name = "console";
  host.addr = std::move(addr);
  host.ftp_port = port;
  host.ftp_user = std::move(user);
  host.ftp_pass = std::move(password);
  return host;
}

// Records every progress report of the process while alive.
class ProgressRecorder {
 public:
  using Report = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;  // id, done, total

  ProgressRecorder() {
    set_progress_hook([this](std::uint64_t id, std::uint64_t done, std::uint64_t total) {
      std::lock_guard lock(mutex_);
      reports_.emplace_back(id, done, total);
    });
  }
  ~ProgressRecorder() { set_progress_hook({}); }
  ProgressRecorder(const ProgressRecorder&) = delete;
  ProgressRecorder& operator=(const ProgressRecorder&) = delete;

  std::vector<Report> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
};

}  // namespace quorvex::ftp_test
