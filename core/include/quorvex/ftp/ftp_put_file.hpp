#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "quorvex/core/error.hpp"
#include "quorvex/ftp/ftp_connection.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// Sends MKD for every folder of path from the root ("a/b" gives MKD /a, MKD /a/b). Failures are ignored:
// an existing folder answers with an error too.
void ftp_make_folder(FtpConnection& connection, std::string_view path);

// Stores one local file at the remote path (its folders made first), in 256 KiB chunks, testing the
// job's cancel flag before each and reporting progress at most every 120 ms. The bytes sent.
[[nodiscard]] Result<std::uint64_t> ftp_put_file(FtpConnection& connection, const std::filesystem::path& local,
                                                 std::string_view remote, const JobContext& job);

}  // namespace quorvex
