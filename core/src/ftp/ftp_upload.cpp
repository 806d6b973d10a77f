#include "quorvex/ftp/ftp_upload.hpp"

#include <sys/stat.h>

#include <optional>

#include "quorvex/config/folders.hpp"
#include "quorvex/ftp/ftp_put_file.hpp"

namespace quorvex {
namespace {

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

Result<std::string> upload_file(FtpConnection& connection, const std::filesystem::path& local,
                                std::string_view remote_folder, const JobContext& job) {
  auto name = last_component(local);
  if (!name) return fail(CoreError::invalid_data("file has no name"));
  std::string dest = std::string(without_trailing_slashes(remote_folder)) + "/" + *name;
  ftp_make_folder(connection, remote_folder);
  struct stat info {};
  if (::stat(local.c_str(), &info) != 0) return fail(CoreError::last_os_error());
  TRY(ftp_put_file(connection, local, dest, job));
  return dest;
}

}  // namespace

Result<std::string> ftp_upload(const Host& host, const std::filesystem::path& local, std::string_view remote_folder,
                               std::uint64_t /*split_size*/, const JobContext& job, const FtpTimeouts& timeouts) {
  auto connection = TRY(ftp_connect(host, timeouts));
  auto result = upload_file(connection, local, remote_folder, job);
  // The server learns the session is over even when the upload failed.
  (void)connection.quit();
  return result;
}

}  // namespace quorvex
