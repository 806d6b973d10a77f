#include "quorvex/app/command_table.hpp"

#include <algorithm>

#include "command_table_entries.hpp"
#include "commands/command_bodies.hpp"

namespace quorvex::app {
namespace {

namespace c = commands;
// Waits on the network only: a thread of its own, so several may run at once.
constexpr auto apart = CommandThreading::own_thread;
// Waits on the console: off the command thread, in order with the other console commands.
constexpr auto console = CommandThreading::console_queue;

// A null body is a command that is not built yet: it answers as an unknown name does.
constexpr std::array<CommandEntry, command_count> entries{{
    {"snapshot", c::snapshot, console},
    {"probe", c::probe, console},
    {"doctor_run", c::doctor_run, console},
    {"discover", c::discover, apart},
    {"host_add", c::host_add},
    {"host_remove", c::host_remove},
    {"host_set_active", c::host_set_active},
    {"config_get", c::config_get},
    {"config_set", c::config_set},
    {"mcp_info", c::mcp_info},
    {"open_data_dir", c::open_data_dir},
    {"storages", c::storages, console},
    {"list_storage", c::list_storage, console},
    {"storage_mkdir", c::storage_mkdir, console},
    {"storage_delete", c::storage_delete, console},
    {"tinfoil_attached", c::tinfoil_attached},
    {"library", c::library, console},
    {"install_path", c::install_path},
    {"download_push", c::download_push},
    {"upload_local", c::upload_local},
    {"download_remote", c::download_remote},
    {"download_url", c::download_url},
    {"store_download", c::store_download},
    {"homebrew_install", c::homebrew_install},
    {"convert_split", c::convert_split},
    {"convert_merge", c::convert_merge},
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
    {"homebrew_catalog", c::homebrew_catalog, apart},
    {"store_search", c::store_search, apart},
    {"ia_search", c::ia_search, apart},
    {"ia_files", c::ia_files, apart},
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

CommandThreading command_threading(std::string_view name) {
  const CommandEntry* entry = find_command(name);
  return entry ? entry->threading : CommandThreading::in_turn;
}

bool command_available(std::string_view name) {
  const CommandEntry* entry = find_command(name);
  return entry && entry->body;
}

}  // namespace quorvex::app
