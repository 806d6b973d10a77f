#include "quorvex/mtp/mtp_paths.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace quorvex {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const MtpObjectInfo* find_name(const std::vector<MtpObjectInfo>& listing, std::string_view name) {
  const auto it = std::ranges::find_if(listing, [&](const MtpObjectInfo& o) { return mtp_names_match(o.name, name); });
  return it == listing.end() ? nullptr : &*it;
}

}  // namespace

bool mtp_names_match(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string_view strip_console_slashes(std::string_view path) {
  const auto begin = path.find_first_not_of('/');
  if (begin == std::string_view::npos) return {};
  const auto end = path.find_last_not_of('/');
  return path.substr(begin, end - begin + 1);
}

ConsolePathParts split_console_path(std::string_view path) {
  const std::string_view stripped = strip_console_slashes(path);
  const auto slash = stripped.rfind('/');
  if (slash == std::string_view::npos) return {{}, stripped};
  return {stripped.substr(0, slash), stripped.substr(slash + 1)};
}

Result<MtpFolderHandle> resolve_mtp_path(const MtpStorage& storage, std::string_view path, bool create) {
  MtpFolderHandle current;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const auto slash = std::min(path.find('/', pos), path.size());
    const std::string_view component = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (component.empty()) continue;

    auto listing = storage.device->list_folder(storage.id(), current);
    if (!listing) return fail(CoreError::message(fmt::format("MTP list: {}", listing.error().text())));
    if (const MtpObjectInfo* match = find_name(*listing, component)) {
      if (!match->is_folder()) return fail(CoreError::invalid_data(fmt::format("{} is a file, not a folder", component)));
      current = match->handle;
      continue;
    }
    if (!create) return fail(CoreError::not_found(fmt::format("/{}", path)));
    auto made = storage.device->create_folder(storage.id(), current, component);
    if (!made) return fail(CoreError::message(fmt::format("MTP mkdir {}: {}", component, made.error().text())));
    current = *made;
  }
  return current;
}

Status mtp_make_folder(const MtpConnection& connection, StorageKind kind, std::string_view path) {
  const MtpStorage* storage = TRY(storage_of_kind(connection, kind));
  TRY(resolve_mtp_path(*storage, path, true));
  return {};
}

Status mtp_delete(const MtpConnection& connection, StorageKind kind, std::string_view path) {
  const MtpStorage* storage = TRY(storage_of_kind(connection, kind));
  const ConsolePathParts parts = split_console_path(path);
  const MtpFolderHandle parent = TRY(resolve_mtp_path(*storage, parts.folder, false));
  auto listing = storage->device->list_folder(storage->id(), parent);
  if (!listing) return fail(CoreError::message(fmt::format("MTP list: {}", listing.error().text())));
  const MtpObjectInfo* target = find_name(*listing, parts.name);
  if (target == nullptr) return fail(CoreError::not_found(std::string(path)));
  if (auto deleted = storage->device->delete_object(target->handle); !deleted) {
    return fail(CoreError::message(fmt::format("MTP delete: {}", deleted.error().text())));
  }
  return {};
}

}  // namespace quorvex
