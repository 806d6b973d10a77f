#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvex::testing {

class ScriptedFtpServer;

// One accepted control connection as a script sees it. Reads give up after a few seconds, so a
// script never outlives its test.
class ScriptedPeer {
 public:
  ScriptedPeer(int fd, ScriptedFtpServer& server) : fd_(fd), server_(server) {}
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // Sends one reply line; CRLF is added.
  void send(std::string_view line);
  // The next command line (recorded by the server); nullopt when the client closed or went quiet.
  std::optional<std::string> read_command();
  // Reads commands until the client closes the connection.
  void drain();

  // Listens for one data connection on 127.0.0.1 and answers the last PASV with its port and the
  // host given ("h1,h2,h3,h4").
  void reply_passive(const std::string& host = "127,0,0,1");
  // Accepts the data connection of reply_passive and reads it to its end.
  std::string receive_data();

 private:
  int fd_;
  ScriptedFtpServer& server_;
  std::string buffer_;
  int data_listener_ = -1;
};

// A loopback TCP server on a thread of its own that runs `script` for each accepted connection, one
// connection at a time: for replies a real FTP server will not give. Stopped and joined when destroyed.
class ScriptedFtpServer {
 public:
  using Script = std::function<void(ScriptedPeer&)>;

  // port 0: a free port.
  explicit ScriptedFtpServer(Script script, const std::string& bind = "127.0.0.1", std::uint16_t port = 0);
  ~ScriptedFtpServer();
  ScriptedFtpServer(const ScriptedFtpServer&) = delete;
  ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Every command line received, over all connections, in order.
  [[nodiscard]] std::vector<std::string> commands() const;
  [[nodiscard]] int connections() const { return connections_.load(); }

 private:
  friend class ScriptedPeer;
  void serve();
  void record(std::string line);

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

}  // namespace quorvex::testing
