#include "quorvex/packages/split_package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "packages/chunk_copier.hpp"
#include "quorvex/core/fd.hpp"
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

}  // namespace

Result<std::vector<std::string>> split_package(std::string_view source, std::uint64_t split_size,
                                               const JobContext& job) {
  if (split_size == 0) return fail(CoreError::invalid_data("split size must be greater than zero"));
  const std::string source_path(source);
  struct stat st{};
  if (::stat(source_path.c_str(), &st) != 0) return fail(CoreError::last_os_error());
  const auto total = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t parts_needed = total == 0 ? 0 : (total - 1) / split_size + 1;
  if (parts_needed > max_split_parts)
    return fail(CoreError::invalid_data(
        fmt::format("splitting {} at {} bytes would make {} parts, more than the {} that can be merged back; "
                    "choose a larger split size",
                    source, split_size, parts_needed, max_split_parts)));

  UniqueFd in(::open(source_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return fail(CoreError::last_os_error());

  packages::ChunkCopier copier;
  report_progress(job, 0, total);
  CreatedParts parts;
  std::uint64_t done = 0;
  for (std::size_t n = 0; done < total; ++n) {
    TRY(check_cancelled(job));
    std::string part_path = split_part_path(source, n);
    UniqueFd out(::open(part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out) return fail(CoreError::last_os_error());
    parts.add(part_path);
    std::uint64_t left = std::min(split_size, total - done);
    while (left > 0) {
      TRY(check_cancelled(job));
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, packages::copy_chunk_bytes));
      const std::size_t got = TRY(copier.copy(in.get(), out.get(), want));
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
