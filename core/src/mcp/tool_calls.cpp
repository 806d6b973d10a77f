#include "quorvex/mcp/tool_calls.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorvex/catalog/homebrew_catalog.hpp"
#include "quorvex/catalog/install_homebrew.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/doctor/doctor.hpp"
#include "quorvex/gameindex/game_index.hpp"
#include "quorvex/install/install_package.hpp"
#include "quorvex/library/installed_titles.hpp"
#include "quorvex/library/local_packages.hpp"
#include "quorvex/mcp/tool_results.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/mtp_list_folder.hpp"
#include "quorvex/packages/merge_split_parts.hpp"
#include "quorvex/packages/split_names.hpp"
#include "quorvex/packages/split_package.hpp"
#include "quorvex/pad/pad_sender.hpp"
#include "quorvex/probe/console_probe.hpp"

namespace quorvex {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t default_chunk_bytes = 4095ULL * 1048576ULL;
constexpr std::uint64_t mib = 1048576;

// The arguments of one call, each member read only with the type the tool expects.
class ToolArgs {
 public:
  explicit ToolArgs(const json& value) : value_(value) {}

  [[nodiscard]] const json* member(const char* name) const {
    if (!value_.is_object()) return nullptr;
    auto it = value_.find(name);
    return it == value_.end() ? nullptr : &*it;
  }
  [[nodiscard]] std::optional<std::string> text(const char* name) const {
    const json* m = member(name);
    return m && m->is_string() ? std::optional(m->get<std::string>()) : std::nullopt;
  }
  [[nodiscard]] std::optional<bool> flag(const char* name) const {
    const json* m = member(name);
    return m && m->is_boolean() ? std::optional(m->get<bool>()) : std::nullopt;
  }
  // A JSON integer that is not negative.
  [[nodiscard]] std::optional<std::uint64_t> count(const char* name) const {
    const json* m = member(name);
    if (!m) return std::nullopt;
    if (m->is_number_unsigned()) return m->get<std::uint64_t>();
    if (m->is_number_integer() && m->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(m->get<std::int64_t>());
    return std::nullopt;
  }
  [[nodiscard]] const json* array(const char* name) const {
    const json* m = member(name);
    return m && m->is_array() ? m : nullptr;
  }
  [[nodiscard]] Result<std::string> required_text(const char* name) const {
    auto value = text(name);
    if (!value) return fail(CoreError::invalid_data(fmt::format("{} is required", name)));
    return std::move(*value);
  }

 private:
  const json& value_;
};

json paths_value(const std::vector<std::string>& paths) {
  json out = json::array();
  for (const auto& p : paths) out.push_back(lossy_utf8(p));
  return out;
}

Result<json> list_storage_tool(const Config& config, const ToolArgs& args) {
  StorageKind kind = TRY(parse_storage_kind(args.text("storage").value_or("sd")));
  MtpConnection connection = TRY(connect_mtp(config.mtp_serial));
  std::vector<FileEntry> entries = TRY(mtp_list_folder(connection, kind, args.text("path").value_or("/")));
  return file_entries_to_value(entries);
}

Result<json> library_tool(const Config& config, const ToolArgs& args) {
  if (args.text("source") == "local")
    return library_entries_to_value(list_local_packages(download_folder(config), config.covers_base));
  MtpConnection connection = TRY(connect_mtp(config.mtp_serial));
  std::vector<LibraryEntry> titles = TRY(list_installed_titles(connection, config.covers_base));
  return library_entries_to_value(titles);
}

Result<json> install_file_tool(const Config& config, const ToolArgs& args, const JobContext& job) {
  std::string path = TRY(args.required_text("path"));
  Config target = copy_config(config);
  if (auto via = args.text("via")) target.install_target = TRY(parse_install_target(*via));
  SendResult sent = TRY(install_package(target, std::filesystem::path(path), job));
  return send_result_to_value(sent);
}

Result<json> list_storages_tool(const Config& config) {
  MtpConnection connection = TRY(connect_mtp(config.mtp_serial));
  return storage_entries_to_value(summarize_storages(connection.storages()));
}

// x, y of a stick member: numbers where given, 0 elsewhere.
std::pair<float, float> stick_of(const json& value) {
  auto at = [&](std::size_t i) {
    return i < value.size() && value[i].is_number() ? static_cast<float>(value[i].get<double>()) : 0.0f;
  };
  return {at(0), at(1)};
}

Result<json> pad_tool(const Config& config, const ToolArgs& args) {
  const std::string& address = config.syscon_addr;
  std::uint16_t port = config.syscon_port;
  if (args.flag("release") == true) {
    TRY(send_pad_packet(address, port, PadState{}));
    return json{{"connected", false}};
  }
  PadState state;
  state.active = 1;
  if (const json* buttons = args.array("buttons")) {
    for (const auto& b : *buttons)
      if (!b.is_string()) return fail(CoreError::invalid_data("buttons must be strings"));
    for (const auto& b : *buttons) state.buttons |= pad_button_mask(TRY(parse_pad_button(b.get<std::string>())));
  }
  for (auto [name, stick] : {std::pair{"left", "l"}, std::pair{"right", "r"}}) {
    if (const json* value = args.array(name)) {
      auto [x, y] = stick_of(*value);
      state = TRY(parse_pad_stick(state, stick, x, y));
    }
  }
  auto hold = args.count("hold_ms");
  if (hold && *hold > 0) {
    TRY(send_pad_packet(address, port, state));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<std::uint64_t>(*hold, 30, 5000)));
    PadState neutral;
    neutral.active = 1;
    TRY(send_pad_packet(address, port, neutral));
    return json{{"connected", true}, {"released", true}};
  }
  TRY(send_pad_packet(address, port, state));
  return json{{"buttons", state.buttons}, {"connected", true}};
}

Result<json> nsp_split_tool(const ToolArgs& args, const JobContext& job) {
  std::string path = TRY(args.required_text("path"));
  std::uint64_t size = default_chunk_bytes;
  if (auto chunk = args.count("chunk_mb"))
    size = *chunk > std::numeric_limits<std::uint64_t>::max() / mib ? std::numeric_limits<std::uint64_t>::max()
                                                                      : *chunk * mib;
  // Never TRY inside a braced list: an early return there would skip the list's destructors.
  std::vector<std::string> parts = TRY(split_package(path, size, job));
  return json{{"parts", paths_value(parts)}};
}

Result<json> nsp_merge_tool(const ToolArgs& args, const JobContext& job) {
  std::string path = TRY(args.required_text("path"));
  std::string out = TRY(args.required_text("out"));
  std::uint64_t bytes = TRY(merge_split_parts(find_split_parts(path), out, job));
  return json{{"bytes", bytes}, {"out", out}};
}

Result<json> search_games_tool(const Config& config, const ToolArgs& args) {
  // A larger limit keeps its low 32 bits.
  auto limit = static_cast<std::uint32_t>(args.count("limit").value_or(10));
  std::vector<GameHit> hits = TRY(search_game_index(config.gamesearch_base, args.text("query").value_or(""), limit));
  return game_hits_to_value(hits);
}

Result<json> homebrew_tool(const Config& config, const ToolArgs& args, const JobContext& job) {
  // Any string installs, the empty one too; otherwise the catalog, refreshed only for a real true.
  if (auto id = args.text("install")) {
    std::filesystem::path nro = TRY(install_homebrew(config, *id, job));
    return json{{"installed", *id}, {"path", path_text(nro)}};
  }
  return catalog_entries_to_value(load_homebrew_catalog(args.flag("refresh") == true));
}

}  // namespace

JobContext tool_job_context() { return JobContext::standalone(0, "test", "test"); }

Result<json> call_mcp_tool(const Config& config, std::string_view name, const json& arguments) {
  JobContext job = tool_job_context();
  ToolArgs args(arguments);
  if (name == "switch_status") return probe_report_to_value(probe_console(config));
  if (name == "doctor") return doctor_checks_to_value(probe_and_run_doctor(config));
  if (name == "list_storage") return list_storage_tool(config, args);
  if (name == "library") return library_tool(config, args);
  if (name == "install_file") return install_file_tool(config, args, job);
  if (name == "list_storages") return list_storages_tool(config);
  if (name == "pad") return pad_tool(config, args);
  if (name == "search_games") return search_games_tool(config, args);
  if (name == "homebrew") return homebrew_tool(config, args, job);
  if (name == "nsp_split") return nsp_split_tool(args, job);
  if (name == "nsp_merge") return nsp_merge_tool(args, job);
  return fail(CoreError::invalid_data(fmt::format("unknown tool '{}'", name)));
}

}  // namespace quorvex
