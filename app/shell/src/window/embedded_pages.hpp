#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "page_source.hpp"
#include "quorvex/core/error.hpp"

namespace quorvex::window {

// One file of the page set built into the program: its bytes as one Brotli stream.
struct EmbeddedFile {
  std::string_view path;
  std::span<const std::uint8_t> brotli;
  std::size_t plain_size = 0;
};

// The table generated from the page build's output folder.
[[nodiscard]] std::span<const EmbeddedFile> embedded_files();

[[nodiscard]] Result<std::string> decompress(const EmbeddedFile& file);

// Serves embedded_files(); "/" is "/index.html".
[[nodiscard]] PageSource embedded_page_source();

}  // namespace quorvex::window
