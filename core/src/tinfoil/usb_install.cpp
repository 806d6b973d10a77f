#include "quorvex/tinfoil/usb_install.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "quorvex/config/folders.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/files/regular_file.hpp"
#include "quorvex/usb/console_usb_ids.hpp"
#include "files/path_text.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

std::uint64_t read_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::uint32_t read_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_le(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The text a path is listed under: its canonical form, or the path itself when it has none.
std::string title_text(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return path_text(ec ? path : canonical);
}

struct TitleTable {
  std::string list;                     // every title followed by "\n", duplicates kept
  std::map<std::string, fs::path> map;  // a later path with the same text wins
};

TitleTable build_title_table(const std::vector<fs::path>& paths) {
  TitleTable table;
  for (const auto& path : paths) {
    std::string text = title_text(path);
    table.list += text;
    table.list += '\n';
    table.map.insert_or_assign(std::move(text), path);
  }
  return table;
}

std::array<std::uint8_t, 16> title_list_header(std::size_t list_length) {
  std::array<std::uint8_t, 16> header{};
  std::memcpy(header.data(), "TUL0", 4);
  put_le(header.data() + 4, list_length, 4);
  return header;
}

std::array<std::uint8_t, tinfoil_header_size> response_header(std::uint32_t command, std::uint64_t size) {
  std::array<std::uint8_t, tinfoil_header_size> header{};
  std::memcpy(header.data(), "TUC0", 4);
  header[4] = 1;
  put_le(header.data() + 8, command, 4);
  put_le(header.data() + 12, size, 8);
  return header;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Status read_fully(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(CoreError::last_os_error());
    }
    if (n == 0) return fail(CoreError::io("failed to fill whole buffer"));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Answers one range request: the response header, then its data.
Result<std::uint64_t> serve_range(UsbLink& link, const TitleTable& table, std::uint32_t command,
                                  const JobContext& job) {
  auto raw = TRY(usb_read_exact(link, tinfoil_header_size, job));
  RangeRequest request = parse_range_header(std::span<const std::uint8_t, tinfoil_header_size>(raw.data(), raw.size()));
  if (request.name_len > tinfoil_max_name_len)
    return fail(CoreError::invalid_data(fmt::format("title name of {} bytes is too long", request.name_len)));
  auto name_bytes = TRY(usb_read_exact(link, static_cast<std::size_t>(request.name_len), job));
  std::string name(name_bytes.begin(), name_bytes.end());
  if (!text::is_valid_utf8(name)) return fail(CoreError::invalid_data("title name is not UTF-8"));
  auto found = table.map.find(name);
  if (found == table.map.end()) return fail(CoreError::not_found(fmt::format("console asked for unknown file {}", name)));
  const fs::path& path = found->second;
  set_job_message(job, fmt::format("serving {} at {}+{}", files::last_name_text(path).value_or(""), request.offset, request.size));
  TRY(usb_write_all(link, response_header(command, request.size), job));
  return send_file_range(link, path, request, command == 2, job);
}

}  // namespace

RangeRequest parse_range_header(std::span<const std::uint8_t, tinfoil_header_size> header) {
  return {read_le64(header.data()), read_le64(header.data() + 8), read_le64(header.data() + 16)};
}

std::uint64_t total_size_of_paths(const std::vector<fs::path>& paths) {
  std::uint64_t total = 0;
  for (const auto& path : paths) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (!ec) total += size;
  }
  return total;
}

Result<std::uint64_t> send_file_range(UsbLink& link, const fs::path& path, const RangeRequest& request, bool padded,
                                      const JobContext& job) {
  const RegularFile opened = TRY(open_regular_file(path));
  const UniqueFd& file = opened.fd;
  const std::uint64_t file_size = opened.size;
  if (request.offset >= file_size)
    return fail(CoreError::invalid_data(
        fmt::format("console asked for offset {} past the {} byte file", request.offset, file_size)));
  std::uint64_t count = std::min(request.size, file_size - request.offset);
  if (::lseek(file.get(), static_cast<off_t>(request.offset), SEEK_SET) < 0) return fail(CoreError::last_os_error());
  if (count == 0) return 0;

  static const std::array<std::uint8_t, tinfoil_padding> zeros{};
  std::size_t chunk = padded ? tinfoil_padded_chunk : tinfoil_chunk;
  std::vector<std::uint8_t>& buffer = link.file_buffer;
  if (buffer.size() < chunk) buffer.resize(chunk);
  std::uint64_t sent = 0;
  while (count > 0) {
    TRY(check_cancelled(job));
    auto c = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk));
    TRY(read_fully(file.get(), buffer.data(), c));
    if (padded) TRY(usb_write_all(link, zeros, job));
    TRY(usb_write_all(link, std::span(buffer.data(), c), job));
    count -= c;
    sent += c;
  }
  return sent;
}

Status install_from_usb(UsbBus& bus, const std::vector<fs::path>& paths, const JobContext& job) {
  if (paths.empty()) return fail(CoreError::invalid_data("no files selected"));
  // Nothing that is no regular file is announced to the console.
  for (const auto& path : paths) TRY(refuse_non_regular_file(path));
  auto devices = bus.devices();
  if (!devices) return fail(CoreError::message(fmt::format("USB enumeration: {}", devices.error().text)));
  auto device = std::find_if(devices->begin(), devices->end(), [](const UsbDeviceInfo& d) {
    return d.vendor_id == console_usb_vendor_id && d.product_id == tinfoil_usb_product_id;
  });
  if (device == devices->end())
    return fail(CoreError::device_required("no console in Tinfoil USB install mode; open the installer and pick USB"));
  UsbLink link = TRY(open_usb_link(bus, *device));

  TitleTable table = build_title_table(paths);
  std::vector<fs::path> distinct;
  for (const auto& entry : table.map) distinct.push_back(entry.second);
  std::uint64_t total = total_size_of_paths(distinct);

  set_job_message(job, "sending the title list");
  TRY(usb_write_all(link, title_list_header(table.list.size()), job));
  TRY(usb_write_all(link, as_bytes(table.list), job));
  report_progress(job, 0, total);

  std::uint64_t sent = 0;
  for (;;) {
    TRY(check_cancelled(job));
    auto header = TRY(usb_read_exact(link, tinfoil_header_size, job));
    if (std::memcmp(header.data(), "TUC0", 4) != 0) continue;
    std::uint32_t command = read_le32(header.data() + 8);
    if (command == 0) {
      report_progress(job, total, total);
      return {};
    }
    if (command != 1 && command != 2) continue;
    sent += TRY(serve_range(link, table, command, job));
    report_progress(job, std::min(sent, total), total);
  }
}

Status install_from_usb(const std::vector<fs::path>& paths, const JobContext& job) {
  auto bus = make_system_usb_bus();
  return install_from_usb(*bus, paths, job);
}

}  // namespace quorvex
