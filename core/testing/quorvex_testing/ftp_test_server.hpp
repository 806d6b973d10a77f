#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvex::testing {

struct FtpAccount {
  std::string user;
  std::string password;
};

struct FtpTestServerOptions {
  // Any address of 127.0.0.0/8.
  std::string bind = "127.0.0.1";
  // 0: a free port.
  std::uint16_t port = 0;
  bool anonymous = true;
  std::vector<FtpAccount> accounts{};
};

// Debian's pyftpdlib serving `root` with write access, run as a child process for one test.
// Stopped and reaped when destroyed.
class FtpTestServer {
 public:
  explicit FtpTestServer(std::filesystem::path root, FtpTestServerOptions options = {});
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  // Every command line the server has received so far, in order.
  [[nodiscard]] std::vector<std::string> commands() const;
  // Freezes the server process (SIGSTOP), as a console that sleeps mid-transfer; resume() thaws it.
  void pause();
  void resume();
  // The commands of one verb ("MKD", "STOR", ...), arguments only.
  [[nodiscard]] std::vector<std::string> arguments_of(const std::string& verb) const;

 private:
  void stop();

  std::filesystem::path root_;
  std::filesystem::path log_;
  std::string address_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
};

}  // namespace quorvex::testing
