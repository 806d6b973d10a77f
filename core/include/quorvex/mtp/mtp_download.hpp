#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/storage_kind.hpp"

namespace quorvex {

// Copies the console file remote_path of the storage of that kind to dest_path and returns
// its size. Bytes go to dest_path + ".part" as they arrive (progress after every piece,
// cancel tested after every piece), which takes the destination's name only once every
// listed byte arrived; on failure it is removed. Failures: those of storage_of_kind and
// resolve_mtp_path, Message "MTP list: {}", NotFound (remote_path as given),
// Message "MTP download: {}", Io, Cancelled, Message "download ended early: {} of {} bytes".
[[nodiscard]] Result<std::uint64_t> mtp_download(const MtpConnection& connection, StorageKind kind,
                                                 std::string_view remote_path,
                                                 const std::filesystem::path& dest_path, const JobContext& job);

}  // namespace quorvex
