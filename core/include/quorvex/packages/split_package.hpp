#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// Writes source.00, source.01, ... of split_size bytes each (the last holds the rest) and returns their paths.
// An empty source gives no part. Refused before anything is written: a source that is not a regular file, a
// set that would need more than 100 parts (it could not be found or merged whole), and a source with any of
// its part names .00 to .99 already taken, since new parts would overwrite that file or join with stale ones.
// Parts are created new, never over an existing file. Progress and the cancel test per chunk of 1 MiB; on any
// failure every part this call created is removed, and nothing else.
[[nodiscard]] Result<std::vector<std::string>> split_package(std::string_view source, std::uint64_t split_size,
                                                             const JobContext& job);

}  // namespace quorvex
