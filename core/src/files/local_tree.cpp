#include "quorvex/files/local_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "files/dir_stream.hpp"

namespace quorvex {
namespace {

Status walk_local_tree(const std::filesystem::path& folder, const std::filesystem::path& rel,
                       std::vector<LocalTreeEntry>& out) {
  files::DirStream dir = TRY(files::DirStream::open(folder));
  while (auto e = dir.next()) {
    if (e->name.starts_with('.')) continue;
    unsigned char type = e->type;
    if (type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(dir.fd(), e->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(CoreError::last_os_error());
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
    }
    // Links are skipped, and so are pipes, sockets and devices: an upload would block or
    // stream endlessly reading them.
    if (type != DT_DIR && type != DT_REG) continue;
    const bool is_dir = type == DT_DIR;
    out.push_back(LocalTreeEntry{folder / e->name, rel / e->name, is_dir});
    if (is_dir) TRY(walk_local_tree(folder / e->name, rel / e->name, out));
  }
  return {};
}

}  // namespace

Result<std::vector<LocalTreeEntry>> collect_local_files(const std::filesystem::path& root) {
  std::vector<LocalTreeEntry> entries;
  TRY(walk_local_tree(root, {}, entries));
  return entries;
}

}  // namespace quorvex
