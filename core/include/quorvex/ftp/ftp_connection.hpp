#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "quorvex/ftp/client_error.hpp"
#include "quorvex/ftp/reply.hpp"
#include "quorvex/core/fd.hpp"

namespace quorvex {

// One FTP control connection (RFC 959) with passive data connections only. Blocking; used by one thread.
// Dropping it closes the socket without QUIT.
class FtpConnection {
 public:
  // Takes a connected control socket; nothing has been read from it yet.
  explicit FtpConnection(UniqueFd control);
  FtpConnection(FtpConnection&&) noexcept = default;
  FtpConnection& operator=(FtpConnection&&) noexcept = default;

  // Reads the server's greeting (220), giving up when the whole reply has not arrived within `wait`.
  [[nodiscard]] ftp::ClientResult<void> read_greeting(std::chrono::milliseconds wait);
  // Read and write time-outs of the control socket; false when the socket refused them.
  bool set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write);

  // A data connection that takes no data for this long ends the transfer; it also bounds the data connect.
  void set_data_timeout(std::chrono::milliseconds timeout) { data_timeout_ = timeout; }
  [[nodiscard]] std::chrono::milliseconds data_timeout() const { return data_timeout_; }

  // USER, then PASS only when the server asks for it (331).
  [[nodiscard]] ftp::ClientResult<void> login(std::string_view user, std::string_view password);
  // TYPE I.
  [[nodiscard]] ftp::ClientResult<void> binary_type();
  // MKD path (257).
  [[nodiscard]] ftp::ClientResult<void> make_directory(std::string_view path);
  // PWD: the quoted folder of the 257 reply.
  [[nodiscard]] ftp::ClientResult<std::string> working_directory();
  // QUIT (221); with `wait`, its reply (and any skipped one) is waited for that long at most.
  [[nodiscard]] ftp::ClientResult<void> quit(std::optional<std::chrono::milliseconds> wait = {});

  // PASV, a connection to the address of its reply, then STOR path (125 or 150): the open data connection.
  [[nodiscard]] ftp::ClientResult<UniqueFd> begin_store(std::string_view path);
  // Closes the data connection and reads the store's reply (226 or 250).
  [[nodiscard]] ftp::ClientResult<void> finish_store(UniqueFd data);
  // Closes the data connection without waiting; the store's reply is skipped before the next command's.
  void abandon_store(UniqueFd data);

 private:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  ftp::ClientResult<ftp::Reply> command(std::string_view verb, std::string_view argument,
                                        std::initializer_list<int> accepted, Deadline deadline = {});
  ftp::ClientResult<void> send_line(std::string_view verb, std::string_view argument);
  ftp::ClientResult<ftp::Reply> read_reply(Deadline deadline = {});
  ftp::ClientResult<std::string> read_line(Deadline deadline);

  UniqueFd control_;
  std::string received_;
  std::size_t replies_to_skip_ = 0;
  std::chrono::milliseconds data_timeout_{20000};
};

}  // namespace quorvex
