#include "quorvex/aria2/find_aria2c.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace quorvex {
namespace {

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  // A place that cannot be examined is passed over.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::optional<std::filesystem::path> find_aria2c(std::string_view aria2_path) {
  namespace fs = std::filesystem;
  if (!aria2_path.empty()) {
    fs::path given{std::string(aria2_path)};
    if (names_regular_file(given)) return given;
  }

  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) {
    fs::path folder = exe.parent_path();
    for (fs::path candidate : {folder / "aria2c", folder / "../Resources/aria2c"})
      if (names_regular_file(candidate)) return candidate;
  }

  if (const char* path_env = std::getenv("PATH")) {
    std::string_view rest = path_env;
    while (true) {
      auto colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      // An empty entry means the current folder.
      fs::path candidate = entry.empty() ? fs::path("aria2c") : fs::path(std::string(entry)) / "aria2c";
      if (names_regular_file(candidate)) return candidate;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

}  // namespace quorvex
