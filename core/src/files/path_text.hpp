#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::files {

// The last name of a path as text (trailing "/" and "." ignored); none for the root, for a
// path ending in "..", or for an empty one.
[[nodiscard]] std::optional<std::string> last_name_text(const std::filesystem::path& path);

}  // namespace quorvex::files
