#pragma once

// The bodies of the commands, one function per command name.

#include "../command_support.hpp"

namespace quorvex::app::commands {

// Console probe and preflight checks.
CommandResult snapshot(AppState& state, const CommandArgs& args);
CommandResult probe(AppState& state, const CommandArgs& args);
CommandResult doctor_run(AppState& state, const CommandArgs& args);

// Job list.
CommandResult jobs(AppState& state, const CommandArgs& args);
CommandResult job_cancel(AppState& state, const CommandArgs& args);
CommandResult jobs_clear(AppState& state, const CommandArgs& args);

// Hosts of the settings, and the subnet scan that finds them.
CommandResult host_add(AppState& state, const CommandArgs& args);
CommandResult host_remove(AppState& state, const CommandArgs& args);
CommandResult host_set_active(AppState& state, const CommandArgs& args);
CommandResult discover(AppState& state, const CommandArgs& args);

// Settings, the MCP server's handle and the data folder.
CommandResult config_get(AppState& state, const CommandArgs& args);
CommandResult config_set(AppState& state, const CommandArgs& args);
CommandResult mcp_info(AppState& state, const CommandArgs& args);
CommandResult open_data_dir(AppState& state, const CommandArgs& args);

// Commands that start a job and answer its id at once.
CommandResult install_path(AppState& state, const CommandArgs& args);
CommandResult download_push(AppState& state, const CommandArgs& args);
CommandResult upload_local(AppState& state, const CommandArgs& args);
CommandResult download_remote(AppState& state, const CommandArgs& args);
CommandResult convert_split(AppState& state, const CommandArgs& args);
CommandResult convert_merge(AppState& state, const CommandArgs& args);

// Local folders and paths.
CommandResult local_root(AppState& state, const CommandArgs& args);
CommandResult reveal(AppState& state, const CommandArgs& args);
CommandResult download_open(AppState& state, const CommandArgs& args);
CommandResult fm_mkdir(AppState& state, const CommandArgs& args);
CommandResult fm_local(AppState& state, const CommandArgs& args);
CommandResult fm_delete(AppState& state, const CommandArgs& args);
CommandResult downloads_list(AppState& state, const CommandArgs& args);
CommandResult download_delete(AppState& state, const CommandArgs& args);

// Console storages over MTP.
CommandResult storages(AppState& state, const CommandArgs& args);
CommandResult list_storage(AppState& state, const CommandArgs& args);
CommandResult storage_mkdir(AppState& state, const CommandArgs& args);
CommandResult storage_delete(AppState& state, const CommandArgs& args);

// The console on USB in Tinfoil install mode.
CommandResult tinfoil_attached(AppState& state, const CommandArgs& args);

// Packages, library and gamepad.
CommandResult library(AppState& state, const CommandArgs& args);
CommandResult convert_inspect(AppState& state, const CommandArgs& args);
CommandResult pad_set(AppState& state, const CommandArgs& args);
CommandResult pad_release(AppState& state, const CommandArgs& args);

// Downloads and the homebrew catalog.
CommandResult download_url(AppState& state, const CommandArgs& args);
CommandResult homebrew_install(AppState& state, const CommandArgs& args);
CommandResult homebrew_catalog(AppState& state, const CommandArgs& args);

// The game index and the Internet Archive: searches and the store download.
CommandResult store_search(AppState& state, const CommandArgs& args);
CommandResult ia_search(AppState& state, const CommandArgs& args);
CommandResult ia_files(AppState& state, const CommandArgs& args);
CommandResult store_download(AppState& state, const CommandArgs& args);

}  // namespace quorvex::app::commands
