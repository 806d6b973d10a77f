#pragma once

#include <string_view>

#include "quorvex/core/error.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/mtp_initiator.hpp"
#include "quorvex/mtp/storage_kind.hpp"

namespace quorvex {

// Console names match when they have the same length in bytes and are equal once A to Z
// are lowered on both sides; every other byte must be identical.
[[nodiscard]] bool mtp_names_match(std::string_view a, std::string_view b);

// A console path split at its last "/" after every leading and trailing "/" is stripped.
struct ConsolePathParts {
  std::string_view folder;  // empty: the storage root
  std::string_view name;
};
[[nodiscard]] ConsolePathParts split_console_path(std::string_view path);
// path without its leading and trailing "/".
[[nodiscard]] std::string_view strip_console_slashes(std::string_view path);

// The folder a "/"-separated path names, walked one listing at a time from the storage root
// (none); empty components are skipped. With create, missing folders are made.
// Failures: Message "MTP list: {}", InvalidData "{} is a file, not a folder",
// NotFound "/{}" (the path as given), Message "MTP mkdir {}: {}".
[[nodiscard]] Result<MtpFolderHandle> resolve_mtp_path(const MtpStorage& storage, std::string_view path, bool create);

// Creates every missing folder of path on the storage of that kind.
[[nodiscard]] Status mtp_make_folder(const MtpConnection& connection, StorageKind kind, std::string_view path);

// Deletes the file or folder at path with one delete request. Failures beside those of
// resolve_mtp_path: NotFound with the path as given, Message "MTP delete: {}".
[[nodiscard]] Status mtp_delete(const MtpConnection& connection, StorageKind kind, std::string_view path);

}  // namespace quorvex
