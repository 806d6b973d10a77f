#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex/core/fd.hpp"

namespace quorvex {

struct InstallServerOptions {
  std::string bind_address = "0.0.0.0";
  // A client that has not sent its request within this time is dropped.
  std::chrono::milliseconds request_timeout{10000};
  // A client that takes no bytes of a body for this long is dropped.
  std::chrono::milliseconds send_stall_timeout{60000};
};

// The one address the server answers: the console's, once the install's link has reached it.
class ConsoleGate {
 public:
  void allow(std::string address);
  [[nodiscard]] bool allows(const std::string& address) const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> allowed_;
};

// A running file server of one LAN install; stopped on destruction.
class InstallServer {
 public:
  InstallServer() = default;
  InstallServer(InstallServer&&) = default;
  InstallServer& operator=(InstallServer&&) = delete;
  ~InstallServer();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] ConsoleGate& gate() { return *gate_; }
  // Body bytes sent to clients so far, over every connection.
  [[nodiscard]] std::uint64_t bytes_sent() const { return sent_->load(); }

 private:
  friend Result<InstallServer> start_install_server(std::vector<std::filesystem::path> files, const JobContext& job,
                                                    const InstallServerOptions& options);
  friend void stop_install_server(InstallServer& server);

  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<ConsoleGate> gate_;
  std::shared_ptr<std::atomic<std::uint64_t>> sent_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

// Binds a non-blocking listener on an ephemeral port and starts the accept loop; files[i] is served
// under /i/. Connections from any address other than the gate's are closed unanswered.
[[nodiscard]] Result<InstallServer> start_install_server(std::vector<std::filesystem::path> files,
                                                         const JobContext& job,
                                                         const InstallServerOptions& options = {});
// Sets the stop flag, nudges the accept loop and waits for it. Connections still sending finish alone.
void stop_install_server(InstallServer& server);

// The accept loop (the server thread's body).
void run_install_server(UniqueFd listener, std::vector<std::filesystem::path> files,
                        std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<ConsoleGate> gate,
                        std::shared_ptr<std::atomic<std::uint64_t>> sent, JobContext job,
                        InstallServerOptions options);
// One request on one connection; every failure just ends the connection. Body bytes are added to `sent`.
void serve_install_connection(UniqueFd connection, const std::vector<std::filesystem::path>& files,
                              const JobContext& job, std::atomic<std::uint64_t>& sent,
                              std::chrono::milliseconds send_stall_timeout);

// The numeric address of a socket's peer, IPv4-mapped IPv6 shown as IPv4; empty when unknown.
[[nodiscard]] std::string peer_address_text(int fd);

}  // namespace quorvex
