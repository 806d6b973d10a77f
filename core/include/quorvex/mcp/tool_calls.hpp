#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// Runs one tool on the calling thread with the server's settings and answers its result as a free JSON value.
// Arguments count only as members of an object and of the type the tool reads; others take the defaults.
// Failure: the operation's error, or InvalidData "unknown tool '{}'", "path is required", "out is required",
// "buttons must be strings".
[[nodiscard]] Result<nlohmann::json> call_mcp_tool(const Config& config, std::string_view name,
                                                   const nlohmann::json& arguments);

// Job 0 of kind and label "test", outside every job table, with a cancel flag nothing sets.
[[nodiscard]] JobContext tool_job_context();

}  // namespace quorvex
