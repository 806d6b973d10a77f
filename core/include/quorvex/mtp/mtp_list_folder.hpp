#pragma once

#include <string_view>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/files/file_entry.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/storage_kind.hpp"

namespace quorvex {

// The console folder's entries sorted by listing_order; each path is "/", the folder path
// without its outer slashes, "/" and the name ("/" and the name at the root). is_dir is the
// association format; size is what the responder reports. Failures: those of
// storage_of_kind and resolve_mtp_path, Message "MTP list: {}".
[[nodiscard]] Result<std::vector<FileEntry>> mtp_list_folder(const MtpConnection& connection, StorageKind kind,
                                                             std::string_view folder);

}  // namespace quorvex
