#include "quorvex/packages/package_info.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "packages/path_name.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/files/regular_file.hpp"
#include "quorvex/packages/split_names.hpp"
#include "quorvex/packages/title_id.hpp"

namespace quorvex {
namespace {

constexpr std::size_t head_bytes = 288;
constexpr std::size_t xci_magic_offset = 0x100;

bool bytes_at(const std::array<char, head_bytes>& head, std::size_t offset, std::string_view magic) {
  return std::memcmp(head.data() + offset, magic.data(), magic.size()) == 0;
}

PackageFormat format_from_content(const std::array<char, head_bytes>& head, std::size_t n, PackageFormat by_name) {
  if (n >= 4 && bytes_at(head, 0, "\x28\xB5\x2F\xFD"))  // zstd frame
    return by_name == PackageFormat::Xcz ? PackageFormat::Xcz : PackageFormat::Nsz;
  if (n >= 12 && bytes_at(head, 0, "PFS0")) return PackageFormat::Nsp;
  if (n >= xci_magic_offset + 4 && bytes_at(head, xci_magic_offset, "HEAD")) return PackageFormat::Xci;
  return by_name;
}

}  // namespace

Result<PackageInfo> inspect_package(std::string_view path) {
  std::array<char, head_bytes> head{};
  std::size_t n = 0;
  std::uint64_t size = 0;
  {
    const RegularFile file = TRY(open_regular_file(std::filesystem::path(path)));
    size = file.size;
    while (n < head.size()) {
      const ssize_t got = ::read(file.fd.get(), head.data() + n, head.size() - n);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail(CoreError::last_os_error());
      if (got == 0) break;
      n += static_cast<std::size_t>(got);
    }
  }

  const std::string_view name = packages::final_component(path);
  const std::string base = split_base_name(name);
  const auto index = split_part_index(name);

  PackageInfo info;
  info.path = lossy_utf8(path);
  info.name = lossy_utf8(name);
  info.size = size;
  info.format = format_from_content(head, n, format_from_name(name));
  info.title_id = title_id_from_name(base);
  info.is_part = index.has_value();
  if (index) {
    const std::string base_path = std::string(path.substr(0, static_cast<std::size_t>(name.data() - path.data()))) + base;
    info.parts = find_split_parts(base_path).size();
  }
  return info;
}

void write_package_info_json(const PackageInfo& info, std::string& out) {
  nlohmann::ordered_json value;
  value["path"] = info.path;
  value["name"] = info.name;
  value["size"] = info.size;
  value["format"] = std::string(package_format_name(info.format));
  value["title_id"] = info.title_id ? nlohmann::ordered_json(*info.title_id) : nlohmann::ordered_json(nullptr);
  value["parts"] = info.parts;
  value["is_part"] = info.is_part;
  out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quorvex
