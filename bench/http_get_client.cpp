// A fast HTTP client for the LAN serve benchmark, run as a process of its own so that the client's
// work never shares a process (or an allocator, or a libcurl buffer) with the server under test.
// Every request goes on a fresh connection with "Connection: close", as a console's installer does.
// The body's bytes are counted, not copied out of the kernel.
//
//   bench_http_get_client URL SIZE RANGE_BYTES CLIENTS
//
// RANGE_BYTES 0 fetches the whole file with plain GETs; otherwise the file is fetched as consecutive
// ranged GETs. With CLIENTS > 1 each client thread fetches its own share of the file at the same time.
// Prints the throughput of all clients together in MiB/s on standard output; exits 1 on any failure.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t read_buffer = 4 << 20;  // large reads: a few system calls per MiB, not 64

struct Url {
  std::string host, port, path;
};

bool parse_url(const std::string& text, Url& url) {
  const std::string scheme = "http://";
  if (text.rfind(scheme, 0) != 0) return false;
  const auto slash = text.find('/', scheme.size());
  const std::string authority = text.substr(scheme.size(), slash - scheme.size());
  url.path = slash == std::string::npos ? "/" : text.substr(slash);
  const auto colon = authority.rfind(':');
  url.host = authority.substr(0, colon);
  url.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
  return !url.host.empty();
}

int connect_to(const Url& url) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

// One GET; true when the answer has the expected status and exactly `expected` body bytes.
bool fetch(const Url& url, std::uint64_t first, std::uint64_t last, bool ranged, std::uint64_t expected,
           std::vector<char>& buffer) {
  const int fd = connect_to(url);
  if (fd < 0) return false;
  std::string request = "GET " + url.path + " HTTP/1.1\r\nHost: " + url.host + ":" + url.port + "\r\n";
  if (ranged) request += "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last) + "\r\n";
  request += "Connection: close\r\n\r\n";
  bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());

  std::string head;
  std::uint64_t body = 0;
  while (ok) {
    // Once the head is in, the body is counted and dropped inside the kernel (MSG_TRUNC on TCP):
    // copying it out would make this client, not the server, the limit.
    const bool in_body = !head.empty() && head.find("\r\n\r\n") != std::string::npos;
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), in_body ? MSG_TRUNC : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (head.empty() || head.find("\r\n\r\n") == std::string::npos) {
      head.append(buffer.data(), static_cast<std::size_t>(n));
      const auto end = head.find("\r\n\r\n");
      if (end != std::string::npos) {
        body += head.size() - end - 4;
        head.resize(end + 4);
      }
    } else {
      body += static_cast<std::uint64_t>(n);
    }
  }
  ::close(fd);
  const char* status = ranged ? "HTTP/1.1 206" : "HTTP/1.1 200";
  if (!ok || head.rfind(status, 0) != 0 || body != expected) {
    std::fprintf(stderr, "%s bytes %llu-%llu: %.40s..., %llu body bytes\n", url.path.c_str(),
                 static_cast<unsigned long long>(first), static_cast<unsigned long long>(last), head.c_str(),
                 static_cast<unsigned long long>(body));
    return false;
  }
  return true;
}

// Fetches [begin, end) of the file in ranges of `range` bytes (0: one whole-file GET).
bool fetch_share(const Url& url, std::uint64_t size, std::uint64_t begin, std::uint64_t end, std::uint64_t range) {
  std::vector<char> buffer(read_buffer);
  if (range == 0) return fetch(url, 0, size - 1, false, size, buffer);
  for (std::uint64_t offset = begin; offset < end; offset += range) {
    const std::uint64_t last = std::min(end, offset + range) - 1;
    if (!fetch(url, offset, last, true, last - offset + 1, buffer)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s URL SIZE RANGE_BYTES CLIENTS\n", argv[0]);
    return 2;
  }
  Url url;
  if (!parse_url(argv[1], url)) {
    std::fprintf(stderr, "not an http:// URL: %s\n", argv[1]);
    return 2;
  }
  const std::uint64_t size = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t range = std::strtoull(argv[3], nullptr, 10);
  const int clients = std::max(1, std::atoi(argv[4]));

  // Whole-file GETs: every client fetches the whole file. Ranges: each client its own share.
  const std::uint64_t share = range == 0 ? size : (size / clients + range - 1) / range * range;
  std::vector<char> results(static_cast<std::size_t>(clients), 0);
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < clients; ++i) {
    const std::uint64_t begin = range == 0 ? 0 : std::min(size, share * static_cast<std::uint64_t>(i));
    const std::uint64_t end = range == 0 ? size : std::min(size, begin + share);
    threads.emplace_back([&, i, begin, end] { results[static_cast<std::size_t>(i)] = fetch_share(url, size, begin, end, range); });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const char ok : results) {
    if (!ok) return 1;
  }
  const double bytes = range == 0 ? static_cast<double>(size) * clients : static_cast<double>(size);
  std::printf("%.1f\n", bytes / 1048576.0 / seconds);
  return 0;
}
