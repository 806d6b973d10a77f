#pragma once

#include <string_view>

namespace quorvex::packages {

// The last normal component of a path text, as a view into it: "a/b/" and "a/b/." give "b"; "/", "." and
// a path ending in ".." give an empty view.
[[nodiscard]] std::string_view final_component(std::string_view path);

}  // namespace quorvex::packages
