#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/storage_kind.hpp"

namespace quorvex {

// Sends one local file into remote_dir of the storage of that kind (missing folders made)
// and returns its size. The job's status line reads "uploading {} to {}"; progress runs from
// 0 to the file's size; a cancelled job ends the transfer at its next progress report and the
// half-written object is deleted when the initiator names it. Failures: those of
// storage_of_kind and resolve_mtp_path, Io, InvalidData "file has no name", Cancelled,
// Message "MTP upload: {}".
[[nodiscard]] Result<std::uint64_t> mtp_upload(const MtpConnection& connection, StorageKind kind,
                                               std::string_view remote_dir, const std::filesystem::path& local_path,
                                               const JobContext& job);

// A folder is recreated under remote_dir with its own name and everything in it (hidden
// names and links left out), folder by folder and file by file; anything else is mtp_upload.
// Returns the bytes of every file sent; the first failure ends it (InvalidData "folder has
// no name" for a folder path without a name).
[[nodiscard]] Result<std::uint64_t> mtp_upload_tree(const MtpConnection& connection, StorageKind kind,
                                                    std::string_view remote_dir,
                                                    const std::filesystem::path& local_path, const JobContext& job);

}  // namespace quorvex
