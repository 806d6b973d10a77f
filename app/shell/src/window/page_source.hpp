#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::window {

struct PageFile {
  std::string content_type;  // MIME type without parameters
  std::string body;
};

// Answers a path of the app scheme ("/index.html"), or nothing when there is no such file.
using PageSource = std::function<std::optional<PageFile>(std::string_view path)>;

// The MIME type that a file's extension gives.
[[nodiscard]] std::string_view content_type_for(std::string_view path);

}  // namespace quorvex::window
