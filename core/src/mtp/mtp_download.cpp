#include "quorvex/mtp/mtp_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "quorvex/core/fd.hpp"
#include "quorvex/mtp/mtp_object_stream.hpp"
#include "quorvex/mtp/mtp_paths.hpp"

namespace quorvex {
namespace {

// Removes the temporary file unless the download kept it (renamed, or rename failed).
class PartFileGuard {
 public:
  explicit PartFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  PartFileGuard(const PartFileGuard&) = delete;
  PartFileGuard& operator=(const PartFileGuard&) = delete;
  ~PartFileGuard() {
    if (armed_) ::unlink(path_.c_str());
  }
  void keep() { armed_ = false; }

 private:
  std::filesystem::path path_;
  bool armed_ = true;
};

Status write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(CoreError::last_os_error());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<std::uint64_t> mtp_download(const MtpConnection& connection, StorageKind kind, std::string_view remote_path,
                                   const std::filesystem::path& dest_path, const JobContext& job) {
  const MtpStorage* storage = TRY(storage_of_kind(connection, kind));
  MtpDevice& device = *storage->device;
  const ConsolePathParts parts = split_console_path(remote_path);
  const MtpFolderHandle folder = TRY(resolve_mtp_path(*storage, parts.folder, false));
  auto listing = device.list_folder(storage->id(), folder);
  if (!listing) return fail(CoreError::message(fmt::format("MTP list: {}", listing.error().text())));
  const auto entry = std::ranges::find_if(*listing, [&](const MtpObjectInfo& o) { return mtp_names_match(o.name, parts.name); });
  if (entry == listing->end()) return fail(CoreError::not_found(std::string(remote_path)));
  const std::uint64_t listed_size = entry->size;

  std::filesystem::path part_path = dest_path;
  part_path += ".part";
  // From here every failure removes the temporary file, a stale one from an earlier run included.
  PartFileGuard guard(part_path);

  auto stream = MtpObjectStream::open(device, entry->handle);
  if (!stream) return fail(CoreError::message(fmt::format("MTP download: {}", stream.error().text())));
  UniqueFd fd(::open(part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return fail(CoreError::last_os_error());

  std::uint64_t written = 0;
  std::optional<CoreError> stopped;
  auto pumped = stream->pump([&](std::span<const char> piece) {
    if (auto w = write_all(fd.get(), piece); !w) {
      stopped = std::move(w).error();
      return false;
    }
    written += piece.size();
    report_progress(job, written, listed_size);
    if (auto c = check_cancelled(job); !c) {
      stopped = std::move(c).error();
      return false;
    }
    return true;
  });
  if (stopped) return fail(std::move(*stopped));
  if (!pumped) return fail(CoreError::message(fmt::format("MTP download: {}", pumped.error().text())));
  if (written != listed_size) {
    return fail(CoreError::message(fmt::format("download ended early: {} of {} bytes", written, listed_size)));
  }
  if (fd.close() != 0) return fail(CoreError::last_os_error());
  if (std::rename(part_path.c_str(), dest_path.c_str()) != 0) {
    guard.keep();
    return fail(CoreError::last_os_error());
  }
  guard.keep();
  return written;
}

}  // namespace quorvex
