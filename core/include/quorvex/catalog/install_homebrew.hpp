#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// Downloads the NRO of a catalog entry's latest release into the download folder and sends it to
// /switch on the console. The downloaded file's path. Failures: NotFound "unknown homebrew '{}'",
// Message "{} has no NRO asset in its latest release", and those of the download and the send.
[[nodiscard]] Result<std::filesystem::path> install_homebrew(const Config& config, std::string_view id,
                                                             const JobContext& ctx);

// Puts a local NRO into /switch of the SD card over MTP; with no MTP responder, over FTP to the
// active host when there is one. "/switch", or the FTP upload's remote path.
[[nodiscard]] Result<std::string> send_nro(const Config& config, const std::filesystem::path& path, const JobContext& ctx);

}  // namespace quorvex
