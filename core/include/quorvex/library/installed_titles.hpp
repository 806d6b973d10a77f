#pragma once

#include <string_view>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/files/file_entry.hpp"
#include "quorvex/library/library_entry.hpp"
#include "quorvex/mtp/mtp_connection.hpp"

namespace quorvex {

// The files at the root of the responder's "Installed games" storage as titles, sorted by name. Only the
// listing's errors reach the caller (DeviceRequired when the responder shows no such storage).
[[nodiscard]] Result<std::vector<LibraryEntry>> list_installed_titles(const MtpConnection& connection,
                                                                      std::string_view covers_base);

// One console file as a title; never fails.
[[nodiscard]] LibraryEntry title_from_mtp_entry(const FileEntry& entry, std::string_view covers_base);

}  // namespace quorvex
