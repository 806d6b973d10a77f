#include "quorvex/library/installed_titles.hpp"

#include "quorvex/library/cover_url.hpp"
#include "quorvex/mtp/mtp_list_folder.hpp"
#include "quorvex/mtp/storage_kind.hpp"
#include "quorvex/packages/split_names.hpp"
#include "quorvex/packages/title_id.hpp"

namespace quorvex {

LibraryEntry title_from_mtp_entry(const FileEntry& entry, std::string_view covers_base) {
  LibraryEntry title;
  title.name = split_base_name(entry.name);
  title.title_id = title_id_from_name(title.name);
  title.size = entry.size;
  title.kind = LibraryKind::Installed;
  title.format = format_from_name(entry.name);
  title.location = "Installed games";
  title.path = entry.path;
  if (title.title_id) title.cover = cover_url(covers_base, *title.title_id);
  return title;
}

Result<std::vector<LibraryEntry>> list_installed_titles(const MtpConnection& connection, std::string_view covers_base) {
  const auto listing = TRY(mtp_list_folder(connection, StorageKind::Installed, "/"));
  std::vector<LibraryEntry> titles;
  for (const auto& entry : listing)
    if (!entry.is_dir) titles.push_back(title_from_mtp_entry(entry, covers_base));
  sort_library_entries(titles);
  return titles;
}

}  // namespace quorvex
