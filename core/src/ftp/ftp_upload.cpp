#include "quorvex/ftp/ftp_upload.hpp"

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "quorvex/config/folders.hpp"
#include "quorvex/files/local_tree.hpp"
#include "quorvex/files/regular_file.hpp"
#include "quorvex/ftp/ftp_put_file.hpp"
#include "quorvex/packages/split_package.hpp"

namespace quorvex {
namespace {

constexpr std::chrono::milliseconds quit_wait_after_failure{500};

// The last component of a path as text; none for "/", "..", or a path ending in "..".
std::optional<std::string> last_component(const std::filesystem::path& path) {
  std::string_view text = path.native();
  for (;;) {
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    if (text.size() > 2 && text.ends_with("/.")) {
      text.remove_suffix(2);
      continue;
    }
    break;
  }
  auto slash = text.rfind('/');
  std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return lossy_utf8(name);
}

std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

std::uint64_t file_length(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// The folder itself gets no MKD: the MKDs of its entries make it on the way, so an empty folder makes nothing.
Result<std::string> upload_folder(FtpConnection& connection, const std::filesystem::path& local,
                                  std::string_view remote_folder, const JobContext& job) {
  auto name = last_component(local);
  if (!name) return fail(CoreError::invalid_data("folder has no name"));
  std::string root = std::string(without_trailing_slashes(remote_folder)) + "/" + *name;
  auto entries = TRY(collect_local_files(local));
  std::uint64_t sent = 0;
  for (const auto& entry : entries) {
    TRY(check_cancelled(job));
    const std::string target = join_remote_path(entry.rel_path, root);
    if (entry.is_dir) {
      ftp_make_folder(connection, target);
      continue;
    }
    TRY(ftp_put_file(connection, entry.path, target, job));
    sent += file_length(entry.path);
    // Between files the job shows the running total as complete.
    report_progress(job, sent, sent);
  }
  return root;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Parts "{name}.00", "{name}.01", ... land beside each other in the remote folder; each local part goes
// once it is sent, and all of them when one fails.
Status upload_parts(FtpConnection& connection, const std::filesystem::path& local, std::string_view remote_folder,
                    std::string_view name, std::uint64_t split_size, const JobContext& job) {
  set_job_message(job, fmt::format("splitting {} for FAT32", name));
  auto parts = TRY(split_package(local.native(), split_size, job));
  for (const auto& part : parts) {
    const std::filesystem::path part_path(part);
    const std::string target =
        fmt::format("{}/{}", without_trailing_slashes(remote_folder), lossy_utf8(part_path.filename().native()));
    if (auto sent = ftp_put_file(connection, part_path, target, job); !sent) {
      for (const auto& other : parts) remove_quietly(other);
      return fail(std::move(sent).error());
    }
    remove_quietly(part_path);
  }
  return {};
}

Result<std::string> upload_file(FtpConnection& connection, const std::filesystem::path& local,
                                std::string_view remote_folder, std::uint64_t split_size, const JobContext& job) {
  auto name = last_component(local);
  if (!name) return fail(CoreError::invalid_data("file has no name"));
  std::string dest = std::string(without_trailing_slashes(remote_folder)) + "/" + *name;
  ftp_make_folder(connection, remote_folder);
  // Only its size is wanted here; the open refuses a path that is no regular file before any STOR.
  const std::uint64_t size = TRY(open_regular_file(local)).size;
  // A file of exactly the split size still fits FAT32 whole.
  if (split_size != 0 && size > split_size) {
    TRY(upload_parts(connection, local, remote_folder, *name, split_size, job));
    return dest;
  }
  TRY(ftp_put_file(connection, local, dest, job));
  return dest;
}

}  // namespace

Result<std::string> ftp_upload(const Host& host, const std::filesystem::path& local, std::string_view remote_folder,
                               std::uint64_t split_size, const JobContext& job, const FtpTimeouts& timeouts) {
  auto connection = TRY(ftp_connect(host, timeouts));
  struct stat info {};
  const bool is_folder = ::stat(local.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  auto result = is_folder ? upload_folder(connection, local, remote_folder, job)
                          : upload_file(connection, local, remote_folder, split_size, job);
  // The server learns the session is over even when the upload failed; after a failure (a stalled
  // server, a cancel) its answer is not worth more than a moment.
  if (result)
    (void)connection.quit();
  else
    (void)connection.quit(quit_wait_after_failure);
  return result;
}

}  // namespace quorvex
