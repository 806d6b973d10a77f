#pragma once

#include <dirent.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "quorvex/core/error.hpp"

namespace quorvex::files {

// An open directory listing, closed when dropped.
class DirStream {
 public:
  struct Entry {
    std::string name;       // raw bytes
    unsigned char type;     // DT_* from the listing, DT_UNKNOWN when it gives none
  };

  [[nodiscard]] static Result<DirStream> open(const std::filesystem::path& folder);

  // The next entry other than "." and "..", or none at the end. A failing read ends the listing.
  [[nodiscard]] std::optional<Entry> next();
  [[nodiscard]] int fd() const { return ::dirfd(dir_.get()); }

 private:
  struct Closer {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  explicit DirStream(DIR* dir) : dir_(dir) {}

  std::unique_ptr<DIR, Closer> dir_;
};

}  // namespace quorvex::files
