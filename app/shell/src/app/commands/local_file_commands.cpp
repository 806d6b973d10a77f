#include <string>

#include "../local_entries_json.hpp"
#include "command_bodies.hpp"
#include "quorvex/files/local_files.hpp"
#include "quorvex/app/open_external.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/files/create_folder_all.hpp"

namespace quorvex::app::commands {

CommandResult local_root(AppState& state, const CommandArgs&) {
  std::string out;
  write_json_string(path_text(download_folder(current_config(state))), out);
  return answer_json(std::move(out));
}

CommandResult reveal(AppState&, const CommandArgs& args) {
  auto path = ARG(args.text("path"));
  return answer_status(open_external(std::move(path)));
}

CommandResult download_open(AppState&, const CommandArgs& args) {
  auto path = ARG(args.text("path"));
  return answer_status(open_external(std::move(path)));
}

CommandResult fm_mkdir(AppState&, const CommandArgs& args) {
  auto dir = ARG(args.text("dir"));
  return answer_status(create_folder_all(dir));
}

CommandResult fm_local(AppState&, const CommandArgs& args) {
  auto dir = ARG(args.text("dir"));
  return write_local_entries_json(list_local_folder(dir));
}

CommandResult fm_delete(AppState&, const CommandArgs& args) {
  auto path = ARG(args.text("path"));
  return answer_status(delete_local_path(path));
}

CommandResult downloads_list(AppState& state, const CommandArgs&) {
  auto folder = download_folder(current_config(state));
  if (auto made = create_folder_all(folder); !made) return answer_error(made.error());
  return write_local_entries_json(list_local_folder(folder));
}

// Any path, as fm_delete: the page only offers files of the download folder.
CommandResult download_delete(AppState&, const CommandArgs& args) {
  auto path = ARG(args.text("path"));
  return answer_status(delete_local_path(path));
}

}  // namespace quorvex::app::commands
