#include "quorvex/packages/package_format.hpp"

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

bool has_extension(std::string_view lower, std::string_view ext) {
  const std::string infix = std::string(ext) + ".";
  return lower.ends_with(ext) || lower.find(infix) != std::string_view::npos;
}

}  // namespace

std::string_view package_format_name(PackageFormat format) {
  switch (format) {
    case PackageFormat::Nsp: return "nsp";
    case PackageFormat::Xci: return "xci";
    case PackageFormat::Nsz: return "nsz";
    case PackageFormat::Xcz: return "xcz";
    case PackageFormat::Nro: return "nro";
    case PackageFormat::Unknown: return "unknown";
  }
  return "unknown";
}

PackageFormat format_from_name(std::string_view name) {
  const std::string lower = text::ascii_lowercase(name);
  if (has_extension(lower, ".nsp")) return PackageFormat::Nsp;
  if (has_extension(lower, ".xci")) return PackageFormat::Xci;
  if (has_extension(lower, ".nsz")) return PackageFormat::Nsz;
  if (has_extension(lower, ".xcz")) return PackageFormat::Xcz;
  // Homebrew is never split, so only the ending counts.
  if (lower.ends_with(".nro")) return PackageFormat::Nro;
  return PackageFormat::Unknown;
}

void write_package_format_field(PackageFormat format, std::string& out) {
  out += "\"format\":\"";
  out += package_format_name(format);
  out += '"';
}

}  // namespace quorvex
