#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvex::utf8 {

[[nodiscard]] bool is_valid(std::string_view bytes);
// The path's last component as text (path_text); empty when it has no plain name ("/", "..", "").
[[nodiscard]] std::string file_name_text(const std::filesystem::path& path);

}  // namespace quorvex::utf8
