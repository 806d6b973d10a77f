#include "quorvex/packages/merge_split_parts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "packages/chunk_copier.hpp"
#include "packages/path_name.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/files/regular_file.hpp"
#include "quorvex/packages/split_names.hpp"

namespace quorvex {
namespace {

bool is_regular_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The base path of a part path ("x/game.nsp.03" -> "x/game.nsp") with its number, when it is one.
std::optional<std::pair<std::string_view, unsigned>> part_of_set(std::string_view path) {
  const auto name = packages::final_component(path);
  const auto index = split_part_index(name);
  if (!index || name.data() + name.size() != path.data() + path.size()) return std::nullopt;
  return std::pair{path.substr(0, path.size() - 3), *index};
}

// Fails when the parts name one split set in which a part is missing while a later one exists: the join
// would lack bytes in the middle. Lists that are not one split set are taken as given.
Status check_set_complete(const std::vector<std::string>& parts) {
  std::string_view base;
  std::vector<bool> listed(max_split_parts, false);
  for (const auto& part : parts) {
    const auto of_set = part_of_set(part);
    if (!of_set || (!base.empty() && of_set->first != base)) return {};
    base = of_set->first;
    listed[of_set->second] = true;
  }
  const auto unlisted = std::ranges::find(listed, false);
  const auto later_listed = std::find(unlisted, listed.end(), true);
  if (later_listed != listed.end())
    return fail(CoreError::invalid_data(fmt::format(
        "split set is incomplete: {} is not among the parts but {} is",
        split_part_path(base, static_cast<std::size_t>(unlisted - listed.begin())),
        split_part_path(base, static_cast<std::size_t>(later_listed - listed.begin())))));
  std::optional<std::size_t> missing;
  for (std::size_t n = 0; n < max_split_parts; ++n) {
    const std::string path = split_part_path(base, n);
    const bool present = is_regular_file(path);
    if (!present && !missing) {
      missing = n;
    } else if (missing && present) {
      return fail(CoreError::invalid_data(fmt::format("split set is incomplete: {} is missing but {} exists",
                                                      split_part_path(base, *missing), path)));
    }
  }
  return {};
}

// Removes the temporary file unless the copy finished.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  [[nodiscard]] const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// What to do with a "{out}.part" found in the way. Only a file as large as the parts together may be the
// whole package; a merge into the same output may still be writing it, so nothing says that one is over.
std::string leftover_advice(const std::string& temp_path, const std::string& out_path, std::uint64_t total) {
  struct stat st{};
  if (::lstat(temp_path.c_str(), &st) != 0) return fmt::format("{} already exists: remove it", temp_path);
  if (!S_ISREG(st.st_mode)) {
    const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISLNK(st.st_mode)  ? "a link"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return fmt::format("{} already exists and is {}, not a file: remove it", temp_path, kind);
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == total)
    return fmt::format("{} already exists and is as large as the parts together: if no merge into {} is still "
                       "running, rename it to {}, as it holds the whole package",
                       temp_path, out_path, out_path);
  return fmt::format("{} already exists and is {} ({} bytes, the parts hold {}): if no merge into {} is still "
                     "running, remove it",
                     temp_path, size < total ? "incomplete" : "larger than the parts together", size, total,
                     out_path);
}

}  // namespace

Result<std::uint64_t> merge_split_parts(const std::vector<std::string>& parts, std::string_view out,
                                        const JobContext& job) {
  if (parts.empty()) return fail(CoreError::invalid_data("no split parts to merge"));
  if (split_part_index(packages::final_component(out)))
    return fail(CoreError::invalid_data("output path is a split part; choose a whole package name"));
  const std::string out_path(out);
  // The rename would fail only after the whole copy, leaving a full-size temporary file beside the folder.
  if (struct stat st{}; ::stat(out_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return fail(CoreError::invalid_data(fmt::format("{} is a folder", out_path)));
  TRY(check_set_complete(parts));

  // A part that is not a regular file is refused before the temporary file exists; one that cannot be
  // looked at counts 0 and fails the copy.
  std::uint64_t total = 0;
  for (const auto& part : parts) {
    TRY(refuse_non_regular_file(part));
    struct stat st{};
    if (::stat(part.c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_size);
  }

  std::string temp_path = out_path + ".part";
  // O_EXCL: a file of that name is someone else's (or a merge that failed to rename), never ours to replace.
  UniqueFd dest(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!dest) {
    if (errno == EEXIST) return fail(CoreError::invalid_data(leftover_advice(temp_path, out_path, total)));
    return fail(CoreError::last_os_error());
  }
  TemporaryFile temp(std::move(temp_path));

  packages::ChunkCopier copier;
  report_progress(job, 0, total);
  std::uint64_t written = 0;
  for (const auto& part : parts) {
    const RegularFile in = TRY(open_regular_file(part));
    while (true) {
      TRY(check_cancelled(job));
      const std::size_t got = TRY(copier.copy(in.fd.get(), dest.get(), packages::copy_chunk_bytes));
      if (got == 0) break;
      written += got;
      report_progress(job, written, total);
    }
  }
  if (::close(dest.release()) != 0) return fail(CoreError::last_os_error());
  temp.keep();
  if (::rename(temp.path().c_str(), out_path.c_str()) != 0) return fail(CoreError::last_os_error());
  return written;
}

}  // namespace quorvex
