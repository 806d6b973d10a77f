#include <string>

#include "../local_entries_json.hpp"
#include "command_bodies.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/mtp_list_folder.hpp"
#include "quorvex/mtp/mtp_paths.hpp"
#include "quorvex/mtp/storage_entry.hpp"
#include "quorvex/mtp/storage_kind.hpp"

namespace quorvex::app::commands {
namespace {

struct StorageCall {
  StorageKind kind;
  std::string path;
};

// The selector is checked before the console is touched.
ArgResult<StorageCall> storage_args(const CommandArgs& args) {
  auto storage = ARG(args.text("storage"));
  auto path = ARG(args.text("path"));
  auto kind = parse_storage_kind(storage);
  if (!kind) return std::unexpected(kind.error().text());
  return StorageCall{*kind, std::move(path)};
}

Result<MtpConnection> connect_console(AppState& state) { return connect_mtp(current_config(state).mtp_serial); }

}  // namespace

CommandResult storages(AppState& state, const CommandArgs&) {
  auto connection = connect_console(state);
  if (!connection) return answer_error(connection.error());
  std::string out;
  write_storages_json(summarize_storages(connection->storages()), out);
  return answer_json(std::move(out));
}

CommandResult list_storage(AppState& state, const CommandArgs& args) {
  auto call = ARG(storage_args(args));
  auto connection = connect_console(state);
  if (!connection) return answer_error(connection.error());
  return write_local_entries_json(mtp_list_folder(*connection, call.kind, call.path.empty() ? "/" : call.path));
}

CommandResult storage_mkdir(AppState& state, const CommandArgs& args) {
  auto call = ARG(storage_args(args));
  auto connection = connect_console(state);
  if (!connection) return answer_error(connection.error());
  return answer_status(mtp_make_folder(*connection, call.kind, call.path));
}

CommandResult storage_delete(AppState& state, const CommandArgs& args) {
  auto call = ARG(storage_args(args));
  auto connection = connect_console(state);
  if (!connection) return answer_error(connection.error());
  return answer_status(mtp_delete(*connection, call.kind, call.path));
}

}  // namespace quorvex::app::commands
