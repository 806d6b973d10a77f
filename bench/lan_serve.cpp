// Throughput of the LAN install's file server against nginx serving the same file on loopback.
// Run through bench/lan_serve.sh, which makes the file and starts nginx.
// Usage: bench_lan_serve FILE NGINX_URL [ROUNDS]
//
// The client is bench_http_get_client, a process of its own with large reads, so that it is not the
// limit: one client with 1, 8 and 32 MiB ranges and with whole-file GETs, then four clients at once.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "quorvex/netinstall/lan_install.hpp"
#include "quorvex_testing/fake_lan_console.hpp"

namespace {

using namespace quorvex;
namespace fs = std::filesystem;

struct Case {
  const char* name;
  std::uint64_t range;  // 0: whole-file GETs
  int clients;
};

constexpr std::uint64_t MiB = 1048576;
const Case cases[] = {
    {"1 client, 1 MiB ranges", 1 * MiB, 1},   {"1 client, 8 MiB ranges", 8 * MiB, 1},
    {"1 client, 32 MiB ranges", 32 * MiB, 1}, {"1 client, whole-file GETs", 0, 1},
    {"4 clients, 8 MiB ranges", 8 * MiB, 4},
};

fs::path client_program() { return fs::read_symlink("/proc/self/exe").parent_path() / "bench_http_get_client"; }

// One run of the client process; MiB/s, or 0 on failure.
double client_rate(const std::string& url, std::uint64_t size, const Case& c) {
  std::string command = client_program().string() + " '" + url + "' " + std::to_string(size) + " " +
                        std::to_string(c.range) + " " + std::to_string(c.clients);
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return 0;
  double rate = 0;
  if (std::fscanf(out, "%lf", &rate) != 1) rate = 0;
  return ::pclose(out) == 0 ? rate : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE NGINX_URL [ROUNDS]\n", argv[0]);
    return 2;
  }
  fs::path file = argv[1];
  std::string nginx_url = argv[2];
  int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::uint64_t size = fs::file_size(file);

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

  std::printf("file %.0f MiB on loopback, best of %d rounds, the two servers in turns (order alternating)\n",
              static_cast<double>(size) / MiB, rounds);
  std::printf("%-27s %10s %10s %7s\n", "case", "ours MiB/s", "nginx", "ratio");
  bool failed = false;
  for (const Case& c : cases) {
    double ours = 0, nginx = 0;
    for (int i = 0; i < rounds; ++i) {
      if (i % 2 == 0) {
        ours = std::max(ours, client_rate(ours_url, size, c));
        nginx = std::max(nginx, client_rate(nginx_url, size, c));
      } else {
        nginx = std::max(nginx, client_rate(nginx_url, size, c));
        ours = std::max(ours, client_rate(ours_url, size, c));
      }
    }
    if (ours == 0 || nginx == 0) {
      std::printf("%-27s failed\n", c.name);
      failed = true;
      continue;
    }
    std::printf("%-27s %10.0f %10.0f %7.2f\n", c.name, ours, nginx, ours / nginx);
  }
  std::printf("ratio = our throughput / nginx's (at least 0.9 is on par)\n");
  console.close_link();
  auto status = install.get();
  if (!status) std::fprintf(stderr, "install: %s\n", status.error().text().c_str());
  return failed ? 1 : 0;
}
