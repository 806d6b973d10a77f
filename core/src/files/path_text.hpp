#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::files {

// The last name of a path as text (trailing "/" and "." ignored); none for the root, for a
// path ending in "..", or for an empty one.
[[nodiscard]] std::optional<std::string> last_name_text(const std::filesystem::path& path);

// A console path from a folder and a relative local path: the folder without its trailing
// "/", one "/", then the relative path with every "\" turned into "/".
[[nodiscard]] std::string join_console_path(std::string_view base, const std::filesystem::path& relative);

}  // namespace quorvex::files
