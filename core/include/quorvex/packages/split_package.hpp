#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// Writes source.00, source.01, ... of split_size bytes each (the last holds the rest) and returns their paths.
// An empty source gives no part. A set that would need more than 100 parts is refused before anything is
// written, since it could not be found or merged whole. Progress and the cancel test per chunk of 1 MiB; on
// any failure every part this call created is removed.
[[nodiscard]] Result<std::vector<std::string>> split_package(std::string_view source, std::uint64_t split_size,
                                                             const JobContext& job);

}  // namespace quorvex
