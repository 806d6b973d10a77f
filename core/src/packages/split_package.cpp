#include "quorvex/packages/split_package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "packages/chunk_copier.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/files/regular_file.hpp"
#include "quorvex/packages/split_names.hpp"

namespace quorvex {
namespace {

// Removes the parts created so far unless the split succeeded.
class CreatedParts {
 public:
  CreatedParts() = default;
  CreatedParts(const CreatedParts&) = delete;
  CreatedParts& operator=(const CreatedParts&) = delete;
  ~CreatedParts() {
    for (const auto& path : paths_) ::unlink(path.c_str());
  }
  void add(std::string path) { paths_.push_back(std::move(path)); }
  std::vector<std::string> keep() { return std::exchange(paths_, {}); }

 private:
  std::vector<std::string> paths_;
};

CoreError part_exists(const std::string& part_path) {
  return CoreError::invalid_data(
      fmt::format("{} already exists; remove or merge the existing parts first", part_path));
}

}  // namespace

Result<std::vector<std::string>> split_package(std::string_view source, std::uint64_t split_size,
                                               const JobContext& job) {
  if (split_size == 0) return fail(CoreError::invalid_data("split size must be greater than zero"));
  RegularFile in = TRY(open_regular_file(std::filesystem::path(source)));
  const std::uint64_t total = in.size;
  const std::uint64_t parts_needed = total == 0 ? 0 : (total - 1) / split_size + 1;
  if (parts_needed > max_split_parts)
    return fail(CoreError::invalid_data(
        fmt::format("splitting {} at {} bytes would make {} parts, more than the {} that can be merged back; "
                    "choose a larger split size",
                    source, split_size, parts_needed, max_split_parts)));
  // Any part already there, whether it would be rewritten or left beside the new ones, would make a set
  // that merges into something else.
  for (std::size_t n = 0; n < max_split_parts; ++n) {
    const std::string part_path = split_part_path(source, n);
    struct stat st{};
    if (::lstat(part_path.c_str(), &st) == 0) return fail(part_exists(part_path));
  }

  packages::ChunkCopier copier;
  report_progress(job, 0, total);
  CreatedParts parts;
  std::uint64_t done = 0;
  for (std::size_t n = 0; done < total; ++n) {
    TRY(check_cancelled(job));
    std::string part_path = split_part_path(source, n);
    // O_EXCL: only a file this split made is ever written or removed.
    UniqueFd out(::open(part_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!out) return fail(errno == EEXIST ? part_exists(part_path) : CoreError::last_os_error());
    parts.add(part_path);
    std::uint64_t left = std::min(split_size, total - done);
    while (left > 0) {
      TRY(check_cancelled(job));
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, packages::copy_chunk_bytes));
      const std::size_t got = TRY(copier.copy(in.fd.get(), out.get(), want));
      if (got == 0) return fail(CoreError::invalid_data(fmt::format("{} ended early", source)));
      done += got;
      left -= got;
      report_progress(job, done, total);
    }
    // A failed close can mean lost bytes on some file systems.
    if (::close(out.release()) != 0) return fail(CoreError::last_os_error());
  }
  report_progress(job, total, total);
  return parts.keep();
}

}  // namespace quorvex
