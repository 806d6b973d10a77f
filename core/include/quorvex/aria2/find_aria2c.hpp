#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvex {

// Where the aria2c program is: aria2_path when set, beside the running program, its ../Resources,
// then each PATH entry. The first regular file (links followed) wins; being executable is not tested.
[[nodiscard]] std::optional<std::filesystem::path> find_aria2c(std::string_view aria2_path);

}  // namespace quorvex
