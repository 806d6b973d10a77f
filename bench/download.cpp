// Downloads one large file from nginx on loopback through download_to_folder, with aria2c and with
// the single connection, and in the same run with `curl -o` and with aria2c alone (the same
// arguments), then prints our time over theirs. Not a test.
//
//   bench_download [size-MiB (default 1024)] [rounds (default 3)]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quorvex/aria2/run_aria2c.hpp"
#include "quorvex/downloads/download_to_folder.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex_testing/child_process.hpp"
#include "quorvex_testing/nginx_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using quorvex::testing::TempDir;

// Runs a program without a shell, its output thrown away; true when it exits 0.
bool run(std::vector<std::string> args) { return quorvex::testing::wait_success(quorvex::testing::spawn_quiet(std::move(args))); }

void write_source(const fs::path& path, std::uint64_t size) {
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::uint64_t done = 0; done < size; done += block.size()) {
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::exit(1);
  }
  ::close(fd);
}

struct Contender {
  std::string name;
  std::function<bool(const fs::path& out)> download;
  std::vector<double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvex;
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::uint64_t size = mib << 20;
  const std::string aria2c = "/usr/bin/aria2c";
  const std::string curl = "/usr/bin/curl";

  TempDir tmp;
  fs::create_directories(tmp / "served");
  write_source(tmp / "served" / "big.bin", size);
  testing::NginxServer nginx(tmp / "served");
  const std::string url = nginx.url("/big.bin");
  fs::create_directories(tmp / "out");
  fs::create_directories(tmp / "empty");
  set_progress_hook([](std::uint64_t, std::uint64_t, std::uint64_t) {});

  auto ours = [&](bool with_aria2c) {
    return [&, with_aria2c](const fs::path& out) {
      Config config;
      config.aria2_path = with_aria2c ? aria2c : (tmp / "empty" / "none").string();
      // Without aria2c on PATH either, the single connection is taken.
      std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
      if (!with_aria2c) ::setenv("PATH", (tmp / "empty").c_str(), 1);
      auto ctx = JobContext::standalone(1, "download", "big.bin");
      auto result = download_to_folder(url, out.parent_path(), out.filename().string(), config, ctx);
      ::setenv("PATH", saved_path.c_str(), 1);
      if (!result) fmt::print(stderr, "download failed: {}\n", result.error());
      return result.has_value();
    };
  };
  std::vector<Contender> contenders = {
      {"curl -o", [&](const fs::path& out) { return run({curl, "-s", "--noproxy", "*", "-o", out.string(), url}); }},
      {"download_to_folder, single connection", ours(false)},
      {"aria2c alone",
       [&](const fs::path& out) {
         std::vector<std::string> args = {aria2c};
         for (auto& a : aria2c_arguments(out.parent_path(), out.filename().string(), url)) args.push_back(a);
         return run(args);
       }},
      {"download_to_folder, aria2c", ours(true)},
  };

  for (int round = 0; round < rounds; ++round) {
    for (auto& c : contenders) {
      const fs::path out = tmp / "out" / "big.bin";
      fs::remove(out);
      fs::remove(tmp / "out" / "big.bin.aria2");
      const auto start = std::chrono::steady_clock::now();
      bool ok = c.download(out);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (!ok || fs::file_size(out) != size) {
        fmt::print(stderr, "{}: download incomplete\n", c.name);
        return 1;
      }
      c.seconds.push_back(took.count());
    }
  }

  auto best = [](const Contender& c) { return *std::min_element(c.seconds.begin(), c.seconds.end()); };
  fmt::print("download of {} MiB from nginx on loopback, best of {} rounds:\n", mib, rounds);
  for (const auto& c : contenders)
    fmt::print("  {:<40} {:7.3f} s  {:7.1f} MiB/s\n", c.name, best(c), static_cast<double>(mib) / best(c));
  fmt::print("single connection / curl -o:      {:.3f} (aim <= 1.10)\n", best(contenders[1]) / best(contenders[0]));
  fmt::print("aria2c path / aria2c alone:       {:.3f} (aim <= 1.05)\n", best(contenders[3]) / best(contenders[2]));
  return 0;
}
