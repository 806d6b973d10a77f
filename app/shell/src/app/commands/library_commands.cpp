#include <string>

#include "command_bodies.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/library/installed_titles.hpp"
#include "quorvex/library/local_packages.hpp"
#include "quorvex/mtp/mtp_connection.hpp"

namespace quorvex::app::commands {

CommandResult library(AppState& state, const CommandArgs& args) {
  auto source = ARG(args.text("source"));
  Config config = current_config(state);
  std::string out;
  // Exactly "local" reads the download folder; anything else (the page sends "installed") the console.
  if (source == "local") {
    write_library_entries_json(list_local_packages(download_folder(config), config.covers_base), out);
    return answer_json(std::move(out));
  }
  Result<std::vector<LibraryEntry>> titles = [&]() -> Result<std::vector<LibraryEntry>> {
    auto connection = TRY(connect_mtp(config.mtp_serial));
    return list_installed_titles(connection, config.covers_base);
  }();  // the connection is closed here, before the answer is written
  if (!titles) return answer_error(titles.error());
  write_library_entries_json(*titles, out);
  return answer_json(std::move(out));
}

}  // namespace quorvex::app::commands
