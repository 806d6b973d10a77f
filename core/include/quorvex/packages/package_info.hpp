#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvex/core/error.hpp"
#include "quorvex/packages/package_format.hpp"

namespace quorvex {

// What inspecting one local file tells.
struct PackageInfo {
  std::string path;                     // as the caller passed it
  std::string name;                     // final component, empty when the path has none
  std::uint64_t size = 0;               // of this file only, links followed
  PackageFormat format = PackageFormat::Unknown;
  std::optional<std::string> title_id;  // from the name without its part suffix
  std::uint64_t parts = 0;              // for a split part: parts of its set found from .00 on; else 0
  bool is_part = false;

  bool operator==(const PackageInfo&) const = default;
};

// Format from the name, refined by the first 288 bytes (zstd frame, "PFS0", "HEAD" at 0x100). Fails with Io,
// or InvalidData for a path that is not a regular file.
[[nodiscard]] Result<PackageInfo> inspect_package(std::string_view path);

// Compact JSON object, keys in field order.
void write_package_info_json(const PackageInfo& info, std::string& out);

}  // namespace quorvex
