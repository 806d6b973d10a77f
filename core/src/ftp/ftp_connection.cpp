#include "quorvex/ftp/ftp_connection.hpp"

#include <algorithm>

#include "tcp.hpp"

namespace quorvex {
namespace {

using ftp::ClientError;
using ftp::ClientResult;
using ftp::Reply;

// A peer that never ends its line or its reply must not grow memory without end.
constexpr std::size_t max_line_bytes = 64 * 1024;
constexpr std::size_t max_reply_lines = 1000;

ClientResult<Reply> expect(Reply reply, std::initializer_list<int> accepted) {
  if (std::find(accepted.begin(), accepted.end(), reply.code) == accepted.end())
    return std::unexpected(ClientError::invalid_response(std::move(reply)));
  return reply;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

FtpConnection::FtpConnection(UniqueFd control) : control_(std::move(control)) {}

ClientResult<void> FtpConnection::read_greeting(std::chrono::milliseconds wait) {
  auto reply = read_reply(std::chrono::steady_clock::now() + wait);
  if (!reply) return std::unexpected(std::move(reply).error());
  if (auto ok = expect(std::move(*reply), {220}); !ok) return std::unexpected(std::move(ok).error());
  return {};
}

bool FtpConnection::set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) {
  return ftp::set_socket_timeouts(control_, read, write);
}

ClientResult<void> FtpConnection::login(std::string_view user, std::string_view password) {
  auto reply = command("USER", user, {230, 331});
  if (!reply) return std::unexpected(std::move(reply).error());
  if (reply->code == 230) return {};
  auto pass = command("PASS", password, {230});
  if (!pass) return std::unexpected(std::move(pass).error());
  return {};
}

ClientResult<void> FtpConnection::binary_type() {
  auto reply = command("TYPE", "I", {200});
  if (!reply) return std::unexpected(std::move(reply).error());
  return {};
}

ClientResult<void> FtpConnection::make_directory(std::string_view path) {
  auto reply = command("MKD", path, {257});
  if (!reply) return std::unexpected(std::move(reply).error());
  return {};
}

ClientResult<std::string> FtpConnection::working_directory() {
  auto reply = command("PWD", {}, {257});
  if (!reply) return std::unexpected(std::move(reply).error());
  auto folder = ftp::parse_quoted_folder(reply->text);
  if (!folder) return std::unexpected(ClientError::bad_syntax());
  return *folder;
}

ClientResult<void> FtpConnection::quit(std::optional<std::chrono::milliseconds> wait) {
  Deadline deadline;
  if (wait) deadline = std::chrono::steady_clock::now() + *wait;
  auto reply = command("QUIT", {}, {221}, deadline);
  if (!reply) return std::unexpected(std::move(reply).error());
  return {};
}

ClientResult<UniqueFd> FtpConnection::begin_store(std::string_view path) {
  auto pasv = command("PASV", {}, {227});
  if (!pasv) return std::unexpected(std::move(pasv).error());
  auto address = ftp::parse_passive_reply(pasv->text);
  if (!address) return std::unexpected(ClientError::invalid_address(pasv->text));
  // Only the port of the reply is used: the data goes to the host we are talking to, so a server cannot
  // point our upload at some other machine (the address it names is often a NAT's anyway).
  auto endpoint = ftp::peer_endpoint(control_, address->port);
  if (!endpoint) return std::unexpected(ClientError::connection(std::move(endpoint).error()));
  auto data = ftp::connect_tcp(*endpoint, data_timeout_);
  if (!data) return std::unexpected(ClientError::connection(std::move(data).error()));
  auto stor = command("STOR", path, {125, 150});
  if (!stor) return std::unexpected(std::move(stor).error());
  return std::move(*data);
}

ClientResult<void> FtpConnection::finish_store(UniqueFd data) {
  data.reset();
  auto reply = read_reply();
  if (!reply) return std::unexpected(std::move(reply).error());
  if (auto ok = expect(std::move(*reply), {226, 250}); !ok) return std::unexpected(std::move(ok).error());
  return {};
}

void FtpConnection::abandon_store(UniqueFd data) {
  data.reset();
  ++replies_to_skip_;
}

ClientResult<Reply> FtpConnection::command(std::string_view verb, std::string_view argument,
                                           std::initializer_list<int> accepted, Deadline deadline) {
  if (auto sent = send_line(verb, argument); !sent) return std::unexpected(std::move(sent).error());
  for (; replies_to_skip_ > 0; --replies_to_skip_) {
    if (auto skipped = read_reply(deadline); !skipped) return std::unexpected(std::move(skipped).error());
  }
  auto reply = read_reply(deadline);
  if (!reply) return std::unexpected(std::move(reply).error());
  return expect(std::move(*reply), accepted);
}

ClientResult<void> FtpConnection::send_line(std::string_view verb, std::string_view argument) {
  // A line break in a name or path would smuggle a second command onto the wire.
  if (has_line_break(argument)) return std::unexpected(ClientError::connection("command argument holds a line break"));
  std::string line(verb);
  if (!argument.empty() || verb == "PASS") {
    line += ' ';
    line += argument;
  }
  line += "\r\n";
  if (auto sent = ftp::send_all(control_, line.data(), line.size()); !sent)
    return std::unexpected(ClientError::connection(std::move(sent).error()));
  return {};
}

ClientResult<Reply> FtpConnection::read_reply(Deadline deadline) {
  ftp::ReplyAssembler assembler;
  for (std::size_t lines = 0; lines < max_reply_lines; ++lines) {
    auto line = read_line(deadline);
    if (!line) return std::unexpected(std::move(line).error());
    switch (assembler.push_line(*line)) {
      case ftp::ReplyAssembler::Step::Done: return assembler.take();
      case ftp::ReplyAssembler::Step::BadSyntax: return std::unexpected(ClientError::bad_syntax());
      case ftp::ReplyAssembler::Step::NeedMore: break;
    }
  }
  return std::unexpected(ClientError::bad_syntax());
}

ClientResult<std::string> FtpConnection::read_line(Deadline deadline) {
  for (;;) {
    auto end = received_.find('\n');
    if (end != std::string::npos) {
      std::string line = received_.substr(0, end);
      received_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (received_.size() > max_line_bytes) return std::unexpected(ClientError::bad_syntax());
    std::optional<std::chrono::milliseconds> wait;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      wait = std::max(left, std::chrono::milliseconds(0));
    }
    char chunk[4096];
    auto got = ftp::receive_some(control_, chunk, sizeof chunk, wait);
    if (!got) return std::unexpected(ClientError::connection(std::move(got).error()));
    if (*got == 0) return std::unexpected(ClientError::connection("connection closed by the server"));
    received_.append(chunk, *got);
  }
}

}  // namespace quorvex
