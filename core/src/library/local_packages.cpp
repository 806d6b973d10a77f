#include "quorvex/library/local_packages.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "quorvex/config/folders.hpp"
#include "quorvex/library/cover_url.hpp"
#include "quorvex/packages/split_names.hpp"
#include "quorvex/packages/title_id.hpp"

namespace quorvex {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::vector<LibraryEntry> list_local_packages(const std::filesystem::path& folder, std::string_view covers_base) {
  std::vector<LibraryEntry> entries;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return entries;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view raw_name = item->d_name;
    if (raw_name == "." || raw_name == "..") continue;
    const std::filesystem::path path = folder / raw_name;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string name = lossy_utf8(raw_name);
    const PackageFormat format = format_from_name(name);
    if (format == PackageFormat::Unknown || split_part_index(name)) continue;

    LibraryEntry entry;
    struct stat own{};
    // A link is listed with its own size.
    entry.size = ::lstat(path.c_str(), &own) == 0 ? static_cast<std::uint64_t>(own.st_size) : 0;
    entry.name = split_base_name(name);
    entry.title_id = title_id_from_name(entry.name);
    entry.kind = format == PackageFormat::Nro ? LibraryKind::Homebrew : LibraryKind::Package;
    entry.format = format;
    entry.location = "local";
    entry.path = path_text(path);
    if (entry.title_id) entry.cover = cover_url(covers_base, *entry.title_id);
    entries.push_back(std::move(entry));
  }
  sort_library_entries(entries);
  return entries;
}

}  // namespace quorvex
