#include "quorvex/files/create_folder_all.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace quorvex {
namespace {

bool is_folder(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// mkdir first and its parents only when missing, so the error is the system's own for the
// path asked for (a file in the way reads "File exists", not "Not a directory").
Status create_folder_all(const std::filesystem::path& folder) {
  // An empty path names nothing to create.
  if (folder.empty()) return {};
  if (::mkdir(folder.c_str(), 0777) == 0) return {};
  int err = errno;
  if (err == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
    TRY(create_folder_all(folder.parent_path()));
    if (::mkdir(folder.c_str(), 0777) == 0) return {};
    err = errno;
  }
  if (is_folder(folder)) return {};
  return fail(CoreError::io_errno(err));
}

}  // namespace quorvex
