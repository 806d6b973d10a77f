#pragma once

#include <cstdint>
#include <filesystem>

#include "quorvex/core/error.hpp"
#include "quorvex/core/fd.hpp"

namespace quorvex {

// A file opened for reading, known to be a regular file; size is its length when it was opened.
struct RegularFile {
  UniqueFd fd;
  std::uint64_t size = 0;
};

// Opens a path that a person, the page or the assistant named, for reading. Anything but a regular file
// (links followed): a FIFO, a socket, a device, a folder, is refused with InvalidData "{path} is not a
// regular file" without ever waiting on it: the open cannot block, and what it opened is checked again,
// so a path swapped in between is refused too. Other failures: Io with the system's error.
[[nodiscard]] Result<RegularFile> open_regular_file(const std::filesystem::path& path);

// The same refusal for a check made before the work starts, opening nothing: a path that exists but is not a
// regular file fails as above; one that cannot be looked at passes, for its reader to report later.
[[nodiscard]] Status refuse_non_regular_file(const std::filesystem::path& path);

}  // namespace quorvex
