#include <string>

#include "command_bodies.hpp"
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

}  // namespace quorvex::app::commands
