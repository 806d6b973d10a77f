#include "files/dir_stream.hpp"

#include <cerrno>
#include <cstring>

namespace quorvex::files {

Result<DirStream> DirStream::open(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return fail(CoreError::last_os_error());
  return DirStream(dir);
}

std::optional<DirStream::Entry> DirStream::next() {
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir_.get());
    if (e == nullptr) return std::nullopt;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    return Entry{e->d_name, e->d_type};
  }
}

}  // namespace quorvex::files
