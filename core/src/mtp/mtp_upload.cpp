#include "quorvex/mtp/mtp_upload.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "files/path_text.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/files/local_tree.hpp"
#include "quorvex/files/regular_file.hpp"
#include "quorvex/mtp/mtp_paths.hpp"

namespace quorvex {
namespace {

// The file is streamed, never held whole: each read fills as much of the initiator's piece as it asks
// for (about 1 MiB), so the upload costs one system call per piece, not one per page.
class FileSource final : public MtpByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}

  MtpResult<std::size_t> read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      const int err = errno;
      if (err == EINTR) continue;
      // The system's own text, as the initiator passes it on inside "MTP upload: {}".
      return mtp_fail(MtpError::io(CoreError::io_errno(err).detail()));
    }
  }

 private:
  int fd_;
};

}  // namespace

Result<std::uint64_t> mtp_upload(const MtpConnection& connection, StorageKind kind, std::string_view remote_dir,
                                 const std::filesystem::path& local_path, const JobContext& job) {
  const MtpStorage* storage = TRY(storage_of_kind(connection, kind));
  // The name first: a path without one ("/", "x/..") names a folder, and that is the clearer refusal.
  const std::optional<std::string> name = files::last_name_text(local_path);
  if (!name) return fail(CoreError::invalid_data("file has no name"));
  // Opened before the console is asked for anything: a path that is no regular file is refused here.
  const RegularFile file = TRY(open_regular_file(local_path));
  const std::uint64_t size = file.size;

  set_job_message(job, fmt::format("uploading {} to {}", *name, storage_kind_display_name(kind)));
  report_progress(job, 0, size);

  const MtpFolderHandle parent = TRY(resolve_mtp_path(*storage, remote_dir, true));
  FileSource source(file.fd.get());
  const JobProgressCallback progress = job_progress_callback(job, size);
  const MtpNewObject object{storage->id(), parent, *name, size, mtp_object_format_for_name(*name)};
  auto sent = storage->device->send_object(object, source, [&](std::uint64_t n) { return progress(n); });
  if (!sent) {
    // A half-written object would look complete on the console: remove it, whatever else failed.
    if (const auto created = sent.error().created_object()) (void)storage->device->delete_object(*created);
    if (job.cancel_requested() || sent.error().kind() == MtpErrorKind::Cancelled) {
      return fail(CoreError::cancelled(job_id(job)));
    }
    return fail(CoreError::message(fmt::format("MTP upload: {}", sent.error().text())));
  }
  report_progress(job, size, size);
  return size;
}

Result<std::uint64_t> mtp_upload_tree(const MtpConnection& connection, StorageKind kind, std::string_view remote_dir,
                                      const std::filesystem::path& local_path, const JobContext& job) {
  struct stat st{};
  if (::stat(local_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return mtp_upload(connection, kind, remote_dir, local_path, job);
  }
  const std::optional<std::string> name = files::last_name_text(local_path);
  if (!name) return fail(CoreError::invalid_data("folder has no name"));
  std::string_view dir = remote_dir;
  while (dir.ends_with('/')) dir.remove_suffix(1);
  const std::string base = fmt::format("{}/{}", dir, *name);

  const std::vector<LocalTreeEntry> entries = TRY(collect_local_files(local_path));
  std::uint64_t total = 0;
  for (const LocalTreeEntry& entry : entries) {
    const std::string console_path = join_remote_path(entry.rel_path, base);
    if (entry.is_dir) {
      TRY(mtp_make_folder(connection, kind, console_path));
      continue;
    }
    const auto slash = console_path.rfind('/');
    const std::string_view folder =
        slash == std::string::npos ? std::string_view{} : std::string_view(console_path).substr(0, slash);
    total += TRY(mtp_upload(connection, kind, folder, entry.path, job));
  }
  return total;
}

}  // namespace quorvex
