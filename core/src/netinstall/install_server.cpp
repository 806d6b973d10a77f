#include "quorvex/netinstall/install_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>

#include "quorvex/files/regular_file.hpp"
#include "quorvex/net/line_reader.hpp"
#include "quorvex/net/request_head.hpp"
#include "quorvex/net/socket_io.hpp"
#include "quorvex/netinstall/http_range.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_head_line = 8192;
constexpr std::size_t body_block = 1048576;
constexpr std::chrono::milliseconds accept_poll{20};
// How long a connection thread with nothing to serve waits for the next connection before it ends.
constexpr std::chrono::seconds idle_thread_wait{10};
// How long a body send waits for the client before it tests the cancel flag again.
constexpr std::chrono::milliseconds send_wait_slice{200};

// The file index of a request target: leading "/" dropped, up to the next "/".
std::optional<std::uint64_t> target_index(std::string_view target) {
  while (!target.empty() && target.front() == '/') target.remove_prefix(1);
  return parse_decimal_u64(target.substr(0, target.find('/')));
}

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (!inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text)) return {};
    return text;
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      if (!inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text)) return {};
    } else if (!inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text)) {
      return {};
    }
    return text;
  }
  return {};
}

void set_cork(int connection, bool on) {
  int value = on ? 1 : 0;
  (void)::setsockopt(connection, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

// Streams count bytes from start with sendfile, testing the cancel flag before every block and while the
// client takes nothing; a client that takes nothing for `stall` is dropped.
void send_body(int connection, int file, std::uint64_t start, std::uint64_t count, const JobContext& job,
               std::atomic<std::uint64_t>& sent, std::chrono::milliseconds stall) {
  using Clock = std::chrono::steady_clock;
  // Non-blocking, so that a client that stops reading cannot hold this thread inside sendfile.
  int flags = ::fcntl(connection, F_GETFL);
  if (flags < 0 || ::fcntl(connection, F_SETFL, flags | O_NONBLOCK) != 0) return;
  auto offset = static_cast<off_t>(start);
  auto last_progress = Clock::now();
  while (count > 0) {
    if (job.cancel_requested()) return;
    auto block = static_cast<std::size_t>(std::min<std::uint64_t>(count, body_block));
    while (block > 0) {
      ssize_t n = ::sendfile(connection, file, &offset, block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (job.cancel_requested() || Clock::now() - last_progress > stall) return;
        pollfd writable{connection, POLLOUT, 0};
        ::poll(&writable, 1, static_cast<int>(send_wait_slice.count()));
        continue;
      }
      if (n <= 0) return;  // write error, or the file ended early
      last_progress = Clock::now();
      sent.fetch_add(static_cast<std::uint64_t>(n));
      block -= static_cast<std::size_t>(n);
      count -= static_cast<std::uint64_t>(n);
    }
  }
}

}  // namespace

void ConsoleGate::allow(std::string address) {
  std::lock_guard lock(mutex_);
  allowed_ = std::move(address);
}

bool ConsoleGate::allows(const std::string& address) const {
  std::lock_guard lock(mutex_);
  return allowed_ && !address.empty() && *allowed_ == address;
}

std::string peer_address_text(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return address_text(address);
}

void serve_install_connection(UniqueFd connection, const std::vector<fs::path>& files, const JobContext& job,
                              std::atomic<std::uint64_t>& sent, std::chrono::milliseconds send_stall_timeout) {
  // sendfile has no MSG_NOSIGNAL: a peer gone mid-body must give EPIPE here, not end the process.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);

  SocketSource source(connection.get());
  LineReader reader(source, max_head_line);
  auto line = read_text_line(reader);
  if (!line) return;
  auto fields = read_header_fields(reader);
  if (!fields) return;
  RequestLine request = parse_request_line(*line);
  auto index = target_index(request.target);
  if (!index || *index >= files.size()) return;
  // Opened before the head is written: a path that is no regular file (or none at all) gets no answer.
  auto file = open_regular_file(files[*index]);
  if (!file) return;
  const std::uint64_t file_size = file->size;
  const std::string* range_value = find_header(*fields, "range");
  auto range = parse_byte_range(range_value ? *range_value : std::string_view{}, file_size);
  std::string head = write_response_head(file_size, range);
  // HEAD gets the same head and no body; every other method is answered like GET.
  bool body = request.method != "HEAD";
  // Corked, the head and the body leave in full segments: without it every sendfile step ends in a
  // short segment pushed at once, and one client got 0.5 to 0.7 of nginx's throughput (which corks too).
  if (body) set_cork(connection.get(), true);
  if (!send_all(connection.get(), head, body)) return;
  if (!body) return;
  std::uint64_t start = range ? range->start : 0;
  std::uint64_t count = range ? range->end - range->start + 1 : file_size;
  send_body(connection.get(), file->fd.get(), start, count, job, sent, send_stall_timeout);
  set_cork(connection.get(), false);  // the last short segment goes now
}

namespace {

// The server's threads take turns at the listener: the one holding it accepts a connection, hands the
// listener to a thread waiting for it (or to a new one) and serves the connection itself. A console
// fetches range after range, each on a fresh connection: a new thread per connection waits for the
// scheduler far longer than a waiting one does on a busy machine (with 1 MiB ranges that alone left
// one console a third of nginx's throughput), and handing each connection on to another thread would
// add a wake-up to every request.
struct ServerTurns {
  ServerTurns(UniqueFd listening, std::vector<fs::path> served, std::shared_ptr<std::atomic<bool>> stop_flag,
              std::shared_ptr<ConsoleGate> console_gate, std::shared_ptr<std::atomic<std::uint64_t>> sent_bytes,
              JobContext install_job, InstallServerOptions server_options)
      : listener(std::move(listening)),
        files(std::move(served)),
        stop(std::move(stop_flag)),
        gate(std::move(console_gate)),
        sent(std::move(sent_bytes)),
        job(std::move(install_job)),
        options(std::move(server_options)) {}

  UniqueFd listener;  // closed by the server thread once no thread holds it
  const std::vector<fs::path> files;
  const std::shared_ptr<std::atomic<bool>> stop;
  const std::shared_ptr<ConsoleGate> gate;
  const std::shared_ptr<std::atomic<std::uint64_t>> sent;
  const JobContext job;
  const InstallServerOptions options;

  std::mutex mutex;
  std::condition_variable changed;
  bool accepting = false;   // a thread holds the listener
  std::size_t waiting = 0;  // threads waiting for the listener
  bool closed = false;      // no thread takes the listener any more
};

// The next connection from the console; empty once the server stops or the listener fails.
UniqueFd accept_connection(ServerTurns& turns) {
  while (!turns.stop->load()) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int fd = ::accept4(turns.listener.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Waits for the next client at most one poll interval, so the stop flag is still seen in time.
        pollfd ready{turns.listener.get(), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(accept_poll.count()));
        continue;
      }
      // A client that gave up before we took it is no reason to stop serving.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return {};
    }
    UniqueFd connection(fd);
    if (!turns.gate->allows(address_text(peer))) continue;
    (void)set_receive_timeout(connection.get(), turns.options.request_timeout);
    return connection;
  }
  return {};
}

void take_turns(std::shared_ptr<ServerTurns> turns) {
  for (;;) {
    {
      std::unique_lock lock(turns->mutex);
      ++turns->waiting;
      // A thread that waited long for its turn ends; the one holding the listener never does.
      const bool turn = turns->changed.wait_for(lock, idle_thread_wait,
                                                [&] { return turns->closed || !turns->accepting; });
      --turns->waiting;
      if (turns->closed || !turn) return;
      turns->accepting = true;
    }
    UniqueFd connection = accept_connection(*turns);
    bool next_waits = false;
    {
      std::lock_guard lock(turns->mutex);
      turns->accepting = false;
      if (!connection) turns->closed = true;  // stopped, or the listener failed
      next_waits = turns->waiting > 0;
    }
    turns->changed.notify_all();
    if (!connection) return;
    if (!next_waits) {
      try {
        std::thread(take_turns, turns).detach();
      } catch (const std::system_error&) {
        // No thread to take the listener: this one keeps it, and the connection closes unanswered.
        continue;
      }
    }
    serve_install_connection(std::move(connection), turns->files, turns->job, *turns->sent,
                             turns->options.send_stall_timeout);
  }
}

}  // namespace

void run_install_server(UniqueFd listener, std::vector<fs::path> files, std::shared_ptr<std::atomic<bool>> stop,
                        std::shared_ptr<ConsoleGate> gate, std::shared_ptr<std::atomic<std::uint64_t>> sent,
                        JobContext job, InstallServerOptions options) {
  auto turns = std::make_shared<ServerTurns>(std::move(listener), std::move(files), std::move(stop), std::move(gate),
                                             std::move(sent), std::move(job), std::move(options));
  try {
    std::thread(take_turns, turns).detach();
  } catch (const std::system_error&) {
    return;  // nobody to serve: the listener closes, and the console's requests are refused
  }
  // Once stopped, no thread takes the listener again; it closes as soon as the one holding it lets go,
  // which it does within one poll interval.
  std::unique_lock lock(turns->mutex);
  while (!turns->stop->load()) turns->changed.wait_for(lock, accept_poll);
  turns->closed = true;
  turns->changed.notify_all();
  turns->changed.wait(lock, [&] { return !turns->accepting; });
  turns->listener.reset();
}

Result<InstallServer> start_install_server(std::vector<fs::path> files, const JobContext& job,
                                           const InstallServerOptions& options) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return fail(CoreError::last_os_error());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  if (::inet_pton(AF_INET, options.bind_address.c_str(), &address.sin_addr) != 1)
    return fail(CoreError::io_errno(EINVAL));
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 128) != 0)
    return fail(CoreError::last_os_error());
  socklen_t length = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return fail(CoreError::last_os_error());
  int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail(CoreError::last_os_error());

  InstallServer server;
  server.port_ = ntohs(address.sin_port);
  server.stop_ = std::make_shared<std::atomic<bool>>(false);
  server.gate_ = std::make_shared<ConsoleGate>();
  server.sent_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  try {
    server.thread_ = std::thread(run_install_server, std::move(listener), std::move(files), server.stop_, server.gate_,
                                 server.sent_, job, options);
  } catch (const std::system_error& e) {
    return fail(CoreError::io_errno(e.code().value()));
  }
  return server;
}

void stop_install_server(InstallServer& server) {
  if (!server.thread_.joinable()) return;
  server.stop_->store(true);
  // Wakes the loop at once; it would see the flag within one poll anyway.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(server.port_);
  if (::getaddrinfo("127.0.0.1", port.c_str(), &hints, &found) == 0) {
    for (addrinfo* a = found; a; a = a->ai_next) {
      UniqueFd nudge(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
      if (nudge && ::connect(nudge.get(), a->ai_addr, a->ai_addrlen) == 0) break;
    }
    ::freeaddrinfo(found);
  }
  server.thread_.join();
}

InstallServer::~InstallServer() { stop_install_server(*this); }

}  // namespace quorvex
