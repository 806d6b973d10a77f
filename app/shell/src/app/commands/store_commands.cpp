#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_bodies.hpp"
#include "quorvex/archive/internet_archive.hpp"
#include "quorvex/gameindex/game_index.hpp"
#include "quorvex/gameindex/store_download_job.hpp"

namespace quorvex::app::commands {
namespace {

using nlohmann::ordered_json;

// A JSON array of the records in the order the service gave them.
template <class Record, class Write>
CommandResult answer_list(const Result<std::vector<Record>>& records, Write write) {
  if (!records) return answer_error(records.error());
  ordered_json out = ordered_json::array();
  for (const auto& record : *records) out.push_back(write(record));
  return answer_json(out.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

}  // namespace

CommandResult store_search(AppState& state, const CommandArgs& args) {
  auto query = ARG(args.text("query"));
  auto limit = ARG(args.u32("limit"));
  const Config config = current_config(state);
  return answer_list(search_game_index(config.gamesearch_base, query, limit == 0 ? 20 : limit), game_hit_to_json);
}

CommandResult ia_search(AppState&, const CommandArgs& args) {
  auto query = ARG(args.text("query"));
  auto rows = ARG(args.u32("rows"));
  return answer_list(search_ia_items(query, rows == 0 ? 15 : rows), ia_item_to_json);
}

CommandResult ia_files(AppState&, const CommandArgs& args) {
  auto id = ARG(args.text("id"));
  return answer_list(list_ia_files(id), ia_file_to_json);
}

CommandResult store_download(AppState& state, const CommandArgs& args) {
  auto slug = ARG(args.text("slug"));
  auto prepared = prepare_store_download_job(current_config(state), std::move(slug));
  return answer_json(std::to_string(submit_app_job(state, std::move(prepared))));
}

}  // namespace quorvex::app::commands
