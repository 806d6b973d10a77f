#include <algorithm>
#include <string>

#include "command_bodies.hpp"
#include "quorvex/ftp/discovery.hpp"

namespace quorvex::app::commands {

CommandResult host_add(AppState& state, const CommandArgs& args) {
  auto value = ARG(args.value("host"));
  auto read = host_from_value(value);
  if (!read) return std::unexpected(args.refusal("host", read.error().detail()));
  Host host = std::move(*read);
  // The id the host came with is not used: the same address and port always make the same host.
  host.id = host_id(host.addr, host.ftp_port);
  Config config = current_config(state);
  std::erase_if(config.hosts, [&](const Host& h) { return h.id == host.id; });
  if (!config.active_host) config.active_host = host.id;
  config.hosts.push_back(std::move(host));
  return answer_config(commit_config(state, std::move(config)));
}

CommandResult host_remove(AppState& state, const CommandArgs& args) {
  auto id = ARG(args.text("id"));
  Config config = current_config(state);
  std::erase_if(config.hosts, [&](const Host& h) { return h.id == id; });
  // The active host moves on even when no host had that id.
  if (config.active_host == id)
    config.active_host = config.hosts.empty() ? std::nullopt : std::optional<std::string>(config.hosts.front().id);
  return answer_config(commit_config(state, std::move(config)));
}

CommandResult host_set_active(AppState& state, const CommandArgs& args) {
  auto id = ARG(args.text("id"));
  Config config = current_config(state);
  config.active_host = std::move(id);
  return answer_config(commit_config(state, std::move(config)));
}

// Slow (up to half a minute): the window runs it on a thread of its own.
CommandResult discover(AppState&, const CommandArgs& args) {
  auto subnet = ARG(args.text("subnet"));
  auto port = ARG(args.u16("port"));
  auto hosts = run_discover(subnet, port);
  if (!hosts) return answer_error(hosts.error());
  return answer_json(std::move(*hosts));
}

}  // namespace quorvex::app::commands
