#pragma once

#include <filesystem>
#include <string_view>

namespace quorvex::testing {

// Things that are no regular file, as a reader may meet them under a package's name.
enum class SpecialFile { Fifo, Socket, Folder, Device };

inline constexpr SpecialFile special_files[] = {SpecialFile::Fifo, SpecialFile::Socket, SpecialFile::Folder,
                                                SpecialFile::Device};

[[nodiscard]] std::string_view special_file_name(SpecialFile kind);

// Makes one at path: a FIFO that nobody writes (an open for reading would wait for ever), a Unix socket left
// bound on disk, an empty folder, or a link to /dev/null (a device without needing root to make one).
void make_special_file(SpecialFile kind, const std::filesystem::path& path);

}  // namespace quorvex::testing
