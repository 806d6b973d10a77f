#include "core/json_depth.hpp"

#include <string>

namespace quorvex::json_read {

Status check_json_depth(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  std::size_t line = 1;
  std::size_t line_start = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_depth)
          return fail(CoreError::json("recursion limit exceeded at line " + std::to_string(line) + " column " +
                                      std::to_string(i + 1 - line_start)));
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case '\n':
        ++line;
        line_start = i + 1;
        break;
      default: break;
    }
  }
  return {};
}

}  // namespace quorvex::json_read
