#include "packages/path_name.hpp"

namespace quorvex::packages {

std::string_view final_component(std::string_view path) {
  std::size_t end = path.size();
  while (true) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return path.substr(0, 0);
    const auto slash = path.rfind('/', end - 1);
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const auto component = path.substr(start, end - start);
    if (component == "..") return path.substr(0, 0);
    if (component != ".") return component;
    end = start;
  }
}

}  // namespace quorvex::packages
