// Throughput of the Tinfoil USB send path against the fake console with zero-cost transfers,
// over a plain read of the same file through a 1 MiB buffer.
// Usage: bench_tinfoil_send [FILE_MIB] [RANGE_MIB] [ROUNDS]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <vector>

#include "quorvex/tinfoil/usb_install.hpp"
#include "quorvex_testing/fake_usb_console.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace {

using namespace quorvex;
using Clock = std::chrono::steady_clock;

double mib_per_s(std::uint64_t bytes, Clock::duration took) {
  return static_cast<double>(bytes) / 1048576.0 / std::chrono::duration<double>(took).count();
}

double plain_read_rate(const std::filesystem::path& path) {
  std::vector<char> buffer(1048576);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint64_t total = 0;
  auto start = Clock::now();
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::uint64_t>(n);
  auto took = Clock::now() - start;
  ::close(fd);
  return mib_per_s(total, took);
}

// One exchange in which the console asks for the whole file in consecutive ranges.
double send_rate(const std::filesystem::path& path, std::uint64_t size, std::uint64_t range, bool padded) {
  quorvex::testing::FakeUsbBus bus;
  auto& console = bus.add_device();
  console.discard_data(true);
  auto job = JobContext::standalone(1);
  auto exchange = std::async(std::launch::async, [&] { return install_from_usb(bus, {path}, job); });
  auto title = console.read_title_list().at(0);
  auto start = Clock::now();
  for (std::uint64_t offset = 0; offset < size; offset += range) {
    std::uint64_t count = std::min(range, size - offset);
    console.send_range_request(padded ? 2 : 1, title, offset, count);
    console.read_reply(count, padded);
  }
  auto took = Clock::now() - start;
  console.send_command(0);
  auto status = exchange.get();
  if (!status) {
    std::fprintf(stderr, "exchange: %s\n", status.error().text().c_str());
    return 0;
  }
  return mib_per_s(size, took);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t size = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024) * 1048576;
  std::uint64_t range = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 8) * 1048576;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 3;

  quorvex::testing::TempDir dir;
  auto path = dir / "game.nsp";
  quorvex::testing::write_file(path, quorvex::testing::pattern_bytes(static_cast<std::size_t>(size), 1));

  double read = 0, plain = 0, padded = 0;
  for (int i = 0; i < rounds; ++i) {
    read = std::max(read, plain_read_rate(path));
    plain = std::max(plain, send_rate(path, size, range, false));
    padded = std::max(padded, send_rate(path, size, range, true));
  }
  if (read == 0 || plain == 0 || padded == 0) return 1;
  std::printf("file %llu MiB, ranges of %llu MiB, best of %d rounds\n", static_cast<unsigned long long>(size / 1048576),
              static_cast<unsigned long long>(range / 1048576), rounds);
  std::printf("plain read     %8.0f MiB/s\n", read);
  std::printf("tinfoil plain  %8.0f MiB/s  ratio %.2f\n", plain, plain / read);
  std::printf("tinfoil padded %8.0f MiB/s  ratio %.2f\n", padded, padded / read);
  return 0;
}
