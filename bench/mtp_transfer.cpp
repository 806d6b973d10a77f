// Pushes a 1 GiB file through the MTP upload and download paths against the in-memory
// responder (a link that costs nothing), and measures in the same run a peer doing the same
// work on the PC's side: the upload only reads the file (the responder drops what it receives:
// storing 1 GiB would time page faults of the fake, not the upload), so its peer is a plain
// read; the download only writes a file (the responder holds the object in memory), so its
// peer is a plain write. Prints each throughput and its ratio to its peer.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "quorvex/jobs/job_context.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/mtp_download.hpp"
#include "quorvex/mtp/mtp_paths.hpp"
#include "quorvex/mtp/mtp_upload.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace quorvex;

namespace {

constexpr std::size_t MiB = 1 << 20;
constexpr std::size_t file_bytes = 1024 * MiB;
constexpr int rounds = 3;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_mtp_transfer: %s\n", what.c_str());
  std::exit(1);
}

void write_source(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot create " + path.string());
  std::string block = testing::pattern_bytes(MiB);
  for (std::size_t i = 0; i < file_bytes / MiB; ++i) {
    std::memcpy(block.data(), &i, sizeof i);  // every MiB differs
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) die("write failed");
  }
  ::close(fd);
}

// The upload's peer: read the file 1 MiB at a time and keep nothing.
void plain_read(const fs::path& from) {
  const int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) die("plain read: open failed");
  std::vector<char> buf(MiB);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) die("plain read: read failed");
    if (n == 0) break;
  }
  ::close(in);
}

// The download's peer: write 1 GiB held in memory to a new file, 1 MiB at a time.
void plain_write(const fs::path& to, const std::string& block) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) die("plain write: open failed");
  for (std::size_t i = 0; i < file_bytes / MiB; ++i) {
    if (::write(out, block.data(), block.size()) != static_cast<ssize_t>(block.size())) die("plain write: write failed");
  }
  ::close(out);
}

bool same_content(const fs::path& a, const fs::path& b) {
  const int fa = ::open(a.c_str(), O_RDONLY), fb = ::open(b.c_str(), O_RDONLY);
  std::vector<char> x(MiB), y(MiB);
  bool same = fa >= 0 && fb >= 0;
  while (same) {
    const ssize_t n = ::read(fa, x.data(), x.size()), m = ::read(fb, y.data(), y.size());
    same = n == m && n >= 0 && std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) == 0;
    if (n <= 0) break;
  }
  ::close(fa);
  ::close(fb);
  return same;
}

// Best of a few rounds, in seconds.
double best_seconds(const std::function<void()>& run, const std::function<void()>& between) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    between();
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

double mib_per_s(double seconds) { return static_cast<double>(file_bytes) / MiB / seconds; }

}  // namespace

int main() {
  const testing::TempDir tmp;
  const fs::path source = tmp / "game.nsp";
  const fs::path copy = tmp / "copy.nsp";
  const fs::path fetched = tmp / "fetched.nsp";
  write_source(source);

  const double read_only = best_seconds([&] { plain_read(source); }, [] {});
  const std::string block = testing::pattern_bytes(MiB);
  const double write_only = best_seconds([&] { plain_write(copy, block); }, [&] { fs::remove(copy); });
  fs::remove(copy);

  testing::FakeMtpResponder console;
  const auto storage = console.add_storage("SD Card install", 0x0000, 64ULL << 30, 64ULL << 30);
  console.set_store_content(false);
  const testing::ScopedFakeMtp bus(console);
  auto conn = connect_mtp("");
  if (!conn) die(conn.error().text());
  const JobContext job = JobContext::standalone(1, "upload", "bench");

  const double upload = best_seconds(
      [&] {
        if (auto sent = mtp_upload(*conn, StorageKind::SdInstall, "/", source, job); !sent) die(sent.error().text());
      },
      [&] { (void)mtp_delete(*conn, StorageKind::SdInstall, "game.nsp"); });

  (void)mtp_delete(*conn, StorageKind::SdInstall, "game.nsp");
  console.add_file(storage, "game.nsp", testing::read_file(source));
  const double download = best_seconds(
      [&] {
        if (auto got = mtp_download(*conn, StorageKind::SdInstall, "game.nsp", fetched, job); !got) {
          die(got.error().text());
        }
      },
      [&] { fs::remove(fetched); });
  if (!same_content(source, fetched)) die("downloaded bytes differ from the source");

  std::printf("file: 1 GiB, best of %d rounds; ratio = ours / the peer's throughput\n", rounds);
  std::printf("MTP upload   %8.1f MiB/s   plain read  %8.1f MiB/s   ratio %.2f\n", mib_per_s(upload),
              mib_per_s(read_only), read_only / upload);
  std::printf("MTP download %8.1f MiB/s   plain write %8.1f MiB/s   ratio %.2f\n", mib_per_s(download),
              mib_per_s(write_only), write_only / download);
  return 0;
}
