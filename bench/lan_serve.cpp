// Throughput of the LAN install's file server against nginx serving the same file on loopback.
// Run through bench/lan_serve.sh, which makes the file and starts nginx.
// Usage: bench_lan_serve FILE NGINX_URL [RANGE_MIB] [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "quorvex/netinstall/lan_install.hpp"
#include "quorvex_testing/fake_lan_console.hpp"
#include "quorvex_testing/http_fetch.hpp"

namespace {

using namespace quorvex;
using Clock = std::chrono::steady_clock;

// Fetches the whole file as consecutive ranged GETs, each on a fresh connection; MiB/s, or 0 on failure.
double fetch_rate(const std::string& url, std::uint64_t size, std::uint64_t range) {
  auto start = Clock::now();
  std::uint64_t got = 0;
  for (std::uint64_t offset = 0; offset < size; offset += range) {
    std::uint64_t last = std::min(size, offset + range) - 1;
    testing::FetchOptions options = testing::ranged(std::to_string(offset) + "-" + std::to_string(last));
    options.keep_body = false;
    options.timeout_ms = 60000;
    auto reply = testing::http_fetch(url, options);
    if (reply.status != 206 || reply.body_bytes != last - offset + 1) {
      std::fprintf(stderr, "%s: status %ld, %llu bytes, %s\n", url.c_str(), reply.status,
                   static_cast<unsigned long long>(reply.body_bytes), reply.error.c_str());
      return 0;
    }
    got += reply.body_bytes;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(got) / 1048576.0 / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE NGINX_URL [RANGE_MIB] [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::filesystem::path file = argv[1];
  std::string nginx_url = argv[2];
  std::uint64_t range = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 8) * 1048576;
  int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  std::uint64_t size = std::filesystem::file_size(file);

  // Our side runs as a real install: the fake console receives the URL and fetches from it.
  testing::FakeLanConsole console;
  auto job = JobContext::standalone(1, "install", file.filename().string());
  LanInstallOptions options;
  options.local_address = "127.0.0.1";
  options.server.bind_address = "127.0.0.1";
  auto install = std::async(std::launch::async, [&] { return install_over_lan({file}, "127.0.0.1", console.port(), job, options); });
  auto urls = console.accept_url_list();
  if (!urls) {
    std::fprintf(stderr, "no URL list from the install\n");
    return 1;
  }
  std::string ours_url = urls->front();

  // Interleaved rounds, best of each, so that neither side alone meets a cold cache or a busy moment.
  double ours = 0, nginx = 0;
  for (int i = 0; i < rounds; ++i) {
    ours = std::max(ours, fetch_rate(ours_url, size, range));
    nginx = std::max(nginx, fetch_rate(nginx_url, size, range));
  }
  console.close_link();
  auto status = install.get();
  if (!status) std::fprintf(stderr, "install: %s\n", status.error().text().c_str());
  if (ours == 0 || nginx == 0) return 1;

  std::printf("file %.0f MiB, ranges of %llu MiB, best of %d rounds\n", static_cast<double>(size) / 1048576.0,
              static_cast<unsigned long long>(range / 1048576), rounds);
  std::printf("ours  %8.0f MiB/s\nnginx %8.0f MiB/s\nratio %8.2f (ours / nginx)\n", ours, nginx, ours / nginx);
  return 0;
}
