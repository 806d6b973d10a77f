#include "local_entries_json.hpp"

#include <fmt/format.h>

#include "quorvex/config/config.hpp"

namespace quorvex::app {

void write_file_entries_json(const std::vector<FileEntry>& entries, std::string& out) {
  out += '[';
  bool first = true;
  for (const FileEntry& entry : entries) {
    if (!first) out += ',';
    first = false;
    out += "{\"name\":";
    write_json_string(entry.name, out);
    out += ",\"path\":";
    write_json_string(entry.path, out);
    out += fmt::format(",\"is_dir\":{},\"size\":{}}}", entry.is_dir, entry.size);
  }
  out += ']';
}

CommandResult write_local_entries_json(const Result<std::vector<FileEntry>>& listing) {
  if (!listing) return answer_error(listing.error());
  std::string out;
  write_file_entries_json(*listing, out);
  return answer_json(std::move(out));
}

}  // namespace quorvex::app
