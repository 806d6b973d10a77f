#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex/tinfoil/usb_link.hpp"
#include "quorvex/usb/usb_bus.hpp"

namespace quorvex {

// The console's request for one byte range of a listed title.
struct RangeRequest {
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t name_len = 0;

  bool operator==(const RangeRequest&) const = default;
};

inline constexpr std::size_t tinfoil_header_size = 32;
inline constexpr std::size_t tinfoil_chunk = 1048576;
inline constexpr std::size_t tinfoil_padded_chunk = 0xFF000;
inline constexpr std::size_t tinfoil_padding = 4096;
// Titles are local paths; anything longer is not one of ours.
inline constexpr std::uint64_t tinfoil_max_name_len = 65536;

// Announces the files to the console in Tinfoil USB install mode, then serves the ranges it asks
// for until it sends the exit command. Progress is data bytes sent of the files' total size.
[[nodiscard]] Status install_from_usb(const std::vector<std::filesystem::path>& paths, const JobContext& job);
[[nodiscard]] Status install_from_usb(UsbBus& bus, const std::vector<std::filesystem::path>& paths,
                                      const JobContext& job);

// The data of one range, after its response header; returns the data bytes sent.
[[nodiscard]] Result<std::uint64_t> send_file_range(UsbLink& link, const std::filesystem::path& path,
                                                    const RangeRequest& request, bool padded, const JobContext& job);

// size, offset and name_len from the first 24 bytes, little-endian.
[[nodiscard]] RangeRequest parse_range_header(std::span<const std::uint8_t, tinfoil_header_size> header);
// Sum of the files' sizes, links followed; a file whose size cannot be read adds 0.
[[nodiscard]] std::uint64_t total_size_of_paths(const std::vector<std::filesystem::path>& paths);

}  // namespace quorvex
