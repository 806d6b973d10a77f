#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// Joins the parts in list order into "{out}.part", then renames that to out; returns the bytes copied. The
// parts are kept. A set known to be incomplete (a part missing while a later one exists) and a part that is
// not a regular file are refused before anything is written. The ".part" file is created new: one that
// already exists is refused ("{out}.part already exists") and left alone. On a failure while copying the
// ".part" file this call made is removed; a failed rename leaves it.
[[nodiscard]] Result<std::uint64_t> merge_split_parts(const std::vector<std::string>& parts, std::string_view out,
                                                      const JobContext& job);

}  // namespace quorvex
