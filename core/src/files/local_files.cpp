#include "quorvex/files/local_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "files/dir_stream.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {

Result<std::vector<FileEntry>> list_local_folder(const std::filesystem::path& folder) {
  files::DirStream dir = TRY(files::DirStream::open(folder));
  std::vector<FileEntry> entries;
  while (auto e = dir.next()) {
    if (e->name.starts_with('.')) continue;
    struct stat st{};
    if (::fstatat(dir.fd(), e->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(CoreError::last_os_error());
    const bool is_dir = S_ISDIR(st.st_mode);
    entries.push_back(FileEntry{text::lossy_utf8_text(e->name), text::lossy_utf8_text((folder / e->name).native()),
                                is_dir, is_dir ? 0 : static_cast<std::uint64_t>(st.st_size)});
  }
  sort_listing(entries);
  return entries;
}

Status delete_local_path(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return fail(CoreError::io_errno(ec.value()));
    return {};
  }
  if (::unlink(path.c_str()) != 0) return fail(CoreError::last_os_error());
  return {};
}

}  // namespace quorvex
