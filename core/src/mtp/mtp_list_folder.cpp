#include "quorvex/mtp/mtp_list_folder.hpp"

#include <fmt/format.h>

#include "quorvex/mtp/mtp_paths.hpp"

namespace quorvex {

Result<std::vector<FileEntry>> mtp_list_folder(const MtpConnection& connection, StorageKind kind,
                                               std::string_view folder) {
  const MtpStorage* storage = TRY(storage_of_kind(connection, kind));
  const MtpFolderHandle handle = TRY(resolve_mtp_path(*storage, folder, false));
  auto listing = storage->device->list_folder(storage->id(), handle);
  if (!listing) return fail(CoreError::message(fmt::format("MTP list: {}", listing.error().text())));

  const std::string_view stripped = strip_console_slashes(folder);
  std::vector<FileEntry> entries;
  entries.reserve(listing->size());
  for (MtpObjectInfo& object : *listing) {
    std::string path = stripped.empty() ? fmt::format("/{}", object.name) : fmt::format("/{}/{}", stripped, object.name);
    entries.push_back(FileEntry{std::move(object.name), std::move(path), object.is_folder(), object.size});
  }
  sort_listing(entries);
  return entries;
}

}  // namespace quorvex
