#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

inline constexpr std::chrono::seconds single_connection_timeout{3600};

// One HTTP GET of url into destination, reporting (bytes written, Content-Length or 0) at most
// every 200 ms and at the end. The body goes to "{destination}.part", renamed to destination
// only once the whole body arrived; a failed or cancelled download removes it and leaves
// destination as it was. Failures: Http "download failed: {}" (no reply, error status),
// Io (file errors, a body cut short or timed out), Cancelled.
[[nodiscard]] Result<std::filesystem::path> download_single_connection(const std::string& url,
                                                                       const std::filesystem::path& destination,
                                                                       const JobContext& ctx);

}  // namespace quorvex
