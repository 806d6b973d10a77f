#include "quorvex/app/command_table.hpp"

#include <algorithm>

#include "command_table_entries.hpp"
#include "commands/command_bodies.hpp"

namespace quorvex::app {
namespace {

namespace c = commands;

// A null body is a command that is not built yet: it answers as an unknown name does.
constexpr std::array<CommandEntry, command_count> entries{{
    {"snapshot", c::snapshot},
    {"probe", c::probe},
    {"doctor_run", c::doctor_run},
    {"discover", nullptr},
    {"host_add", nullptr},
    {"host_remove", c::host_remove},
    {"host_set_active", c::host_set_active},
    {"config_get", nullptr},
    {"config_set", nullptr},
    {"mcp_info", nullptr},
    {"open_data_dir", nullptr},
    {"storages", c::storages},
    {"list_storage", c::list_storage},
    {"storage_mkdir", c::storage_mkdir},
    {"storage_delete", c::storage_delete},
    {"tinfoil_attached", c::tinfoil_attached},
    {"library", c::library},
    {"install_path", nullptr},
    {"download_push", nullptr},
    {"upload_local", nullptr},
    {"download_remote", nullptr},
    {"download_url", nullptr},
    {"store_download", nullptr},
    {"homebrew_install", nullptr},
    {"convert_split", nullptr},
    {"convert_merge", nullptr},
    {"jobs", c::jobs},
    {"job_cancel", c::job_cancel},
    {"jobs_clear", c::jobs_clear},
    {"pad_set", c::pad_set},
    {"pad_release", c::pad_release},
    {"downloads_list", c::downloads_list},
    {"download_open", c::download_open},
    {"download_delete", c::download_delete},
    {"fm_local", c::fm_local},
    {"fm_mkdir", c::fm_mkdir},
    {"fm_delete", c::fm_delete},
    {"convert_inspect", c::convert_inspect},
    {"local_root", c::local_root},
    {"reveal", c::reveal},
    {"homebrew_catalog", nullptr},
    {"store_search", c::store_search},
    {"ia_search", c::ia_search},
    {"ia_files", c::ia_files},
}};

constexpr std::array<std::string_view, command_count> names_of(const std::array<CommandEntry, command_count>& table) {
  std::array<std::string_view, command_count> out{};
  for (std::size_t i = 0; i < table.size(); ++i) out[i] = table[i].name;
  return out;
}

constexpr auto names = names_of(entries);

}  // namespace

const std::array<std::string_view, command_count>& command_names() { return names; }

const CommandEntry* find_command(std::string_view name) {
  // Exact, whole and case-sensitive.
  auto it = std::find_if(entries.begin(), entries.end(), [&](const CommandEntry& e) { return e.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

bool command_available(std::string_view name) {
  const CommandEntry* entry = find_command(name);
  return entry && entry->body;
}

}  // namespace quorvex::app
