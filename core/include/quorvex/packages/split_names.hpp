#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// Two-digit part numbers only: .00 to .99.
inline constexpr std::size_t max_split_parts = 100;

// "game.nsp.07" -> 7: a last "." and exactly two digits after a stem ending in a package extension.
[[nodiscard]] std::optional<unsigned> split_part_index(std::string_view name);

// The name without its ".NN" when it is a split-part name, else the name itself.
[[nodiscard]] std::string split_base_name(std::string_view name);

// "{base}.{n:02}".
[[nodiscard]] std::string split_part_path(std::string_view base_path, std::size_t index);

// base.00, base.01, ... that are regular files (links followed), up to the first gap and at most 100.
[[nodiscard]] std::vector<std::string> find_split_parts(std::string_view base_path);

}  // namespace quorvex
