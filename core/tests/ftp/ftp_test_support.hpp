#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/config/config.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex_testing/ftp_test_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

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

// A real FTP server on loopback serving `served_`, and a folder of local files to send.
class ServedFolderTest : public ::testing::Test {
 protected:
  ServedFolderTest() : served_(dir_ / "served"), local_(dir_ / "local") {
    std::filesystem::create_directories(served_);
    std::filesystem::create_directories(local_);
    server_.emplace(served_);
  }

  testing::TempDir dir_;
  std::filesystem::path served_;
  std::filesystem::path local_;
  std::optional<testing::FtpTestServer> server_;
};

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
