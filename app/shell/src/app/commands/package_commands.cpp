#include <string>

#include "command_bodies.hpp"
#include "quorvex/packages/package_info.hpp"

namespace quorvex::app::commands {

CommandResult convert_inspect(AppState&, const CommandArgs& args) {
  auto path = ARG(args.text("path"));
  auto info = inspect_package(path);
  if (!info) return answer_error(info.error());
  std::string out;
  write_package_info_json(*info, out);
  return answer_json(std::move(out));
}

}  // namespace quorvex::app::commands
