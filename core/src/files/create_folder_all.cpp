#include "quorvex/files/create_folder_all.hpp"

#include <system_error>

namespace quorvex {

Status create_folder_all(const std::filesystem::path& folder) {
  // An empty path names nothing to create.
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(CoreError::io_errno(ec.value()));
  return {};
}

}  // namespace quorvex
