#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

enum class PackageFormat : std::uint8_t { Nsp = 0, Xci = 1, Nsz = 2, Xcz = 3, Nro = 4, Unknown = 5 };

// "nsp", "xci", "nsz", "xcz", "nro" or "unknown".
[[nodiscard]] std::string_view package_format_name(PackageFormat format);

// By the name alone; the ".nsp." infix keeps split parts in their format.
[[nodiscard]] PackageFormat format_from_name(std::string_view name);

// Appends the member "format":"<name>".
void write_package_format_field(PackageFormat format, std::string& out);

}  // namespace quorvex
