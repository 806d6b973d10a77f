#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/ftp/ftp_connect.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// Sends a local file, or a folder with everything below it, into remote_folder on the host's FTP server,
// over one connection that always ends with QUIT. A file longer than split_size (0: never) is sent as
// FAT32-sized parts "{name}.00", "{name}.01", ... whose local copies are removed as they go.
// The remote path of the file or folder written.
[[nodiscard]] Result<std::string> ftp_upload(const Host& host, const std::filesystem::path& local,
                                             std::string_view remote_folder, std::uint64_t split_size,
                                             const JobContext& job, const FtpTimeouts& timeouts = {});

}  // namespace quorvex
