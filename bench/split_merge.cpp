// Runs one split or merge of a package file through the same code the jobs use; bench/split_merge.sh times
// it against coreutils. Not a test.
//
//   bench_split_merge split <file> <split-bytes>   writes <file>.00, <file>.01, ...
//   bench_split_merge merge <base> <out>           joins <base>.00, ... into <out>

#include <chrono>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "quorvex/jobs/job_context.hpp"
#include "quorvex/packages/merge_split_parts.hpp"
#include "quorvex/packages/split_names.hpp"
#include "quorvex/packages/split_package.hpp"

int main(int argc, char** argv) {
  using namespace quorvex;
  if (argc != 4) {
    fmt::print(stderr, "usage: {} split <file> <split-bytes> | merge <base> <out>\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const auto ctx = JobContext::standalone(1, mode, argv[2]);
  std::uint64_t reports = 0;
  set_progress_hook([&](std::uint64_t, std::uint64_t, std::uint64_t) { ++reports; });

  const auto start = std::chrono::steady_clock::now();
  std::string outcome;
  if (mode == "split") {
    const auto parts = split_package(argv[2], std::strtoull(argv[3], nullptr, 10), ctx);
    if (!parts) {
      fmt::print(stderr, "split failed: {}\n", parts.error());
      return 1;
    }
    outcome = fmt::format("{} parts", parts->size());
  } else if (mode == "merge") {
    const auto written = merge_split_parts(find_split_parts(argv[2]), argv[3], ctx);
    if (!written) {
      fmt::print(stderr, "merge failed: {}\n", written.error());
      return 1;
    }
    outcome = fmt::format("{} bytes", *written);
  } else {
    fmt::print(stderr, "unknown mode {}\n", mode);
    return 2;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  fmt::print(stderr, "{}: {} in {:.3f} s, {} progress reports\n", mode, outcome, took.count(), reports);
  return 0;
}
