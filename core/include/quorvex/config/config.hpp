#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quorvex/core/error.hpp"

namespace quorvex {

enum class InstallTarget : std::uint8_t { Sd = 0, Nand = 1, Tinfoil = 2, Network = 3 };

[[nodiscard]] std::string_view install_target_name(InstallTarget target);

struct Host {
  std::string id;
  std::string name;
  std::string addr;
  std::uint16_t ftp_port = 5000;
  std::string ftp_user = "anonymous";
  std::string ftp_pass;

  bool operator==(const Host&) const = default;
};

struct Config {
  std::vector<Host> hosts;
  std::optional<std::string> active_host;
  std::string mtp_serial;
  InstallTarget install_target = InstallTarget::Sd;
  std::string syscon_addr;
  std::uint16_t syscon_port = 56789;
  std::string download_dir;
  std::string rd_api_key;
  std::string tb_api_key;
  std::string gamesearch_base;
  std::string covers_base;
  std::string aria2_path;
  std::uint64_t split_bytes = 4293918720ULL;
  std::uint16_t mcp_port = 3939;
  bool mcp_enabled = true;
  bool auto_install = true;
  bool pad_release_first = true;

  bool operator==(const Config&) const = default;
};

[[nodiscard]] std::string default_ftp_user();
[[nodiscard]] Config config_defaults();

// Readers. A failure is a Json error carrying the reader's message (e.g. "missing field `addr`").
[[nodiscard]] Result<Config> config_from_json_text(std::string_view text);
// A key of the settings that was read as its default (or a host left out, "hosts[i]"), and why.
struct ConfigReset {
  std::string key;
  std::string error;

  bool operator==(const ConfigReset&) const = default;
};
struct ConfigReading {
  Config config;
  std::vector<ConfigReset> reset;
};
// As config_from_json_text, but each key on its own: one that cannot be read keeps its default and
// a host that cannot be read is left out, each named in reset; only an mcp_enabled that is there but
// cannot be read is taken as false, not as its default. Fails only when the text is not
// JSON, or not an object or array of the keys.
[[nodiscard]] Result<ConfigReading> config_from_json_text_by_key(std::string_view text);
[[nodiscard]] Result<Config> config_from_value(const nlohmann::json& value);
[[nodiscard]] Result<std::vector<Host>> hosts_from_json_text(std::string_view text);
[[nodiscard]] Result<std::vector<Host>> hosts_from_value(const nlohmann::json& value);
[[nodiscard]] Result<Host> host_from_value(const nlohmann::json& value);

// Compact writers, keys in declared order.
void write_config_json(const Config& config, std::string& out);
void write_hosts_json(const std::vector<Host>& hosts, std::string& out);
// config.json layout: two-space indent, no trailing newline.
[[nodiscard]] std::string write_config_json_pretty(const Config& config);
// Appends a JSON string literal with the minimal escapes.
void write_json_string(std::string_view text, std::string& out);

// The id a host is known by: "{addr}:{port}", the address trimmed of white space.
[[nodiscard]] std::string host_id(std::string_view addr, std::uint16_t port);

[[nodiscard]] Config copy_config(const Config& config);
[[nodiscard]] Host copy_host(const Host& host);
[[nodiscard]] std::vector<Host> copy_host_list(const std::vector<Host>& hosts);

// The record as a JSON value with its 17 keys in declared order (for writers).
[[nodiscard]] nlohmann::ordered_json config_to_ordered_value(const Config& config);
[[nodiscard]] nlohmann::ordered_json hosts_to_ordered_value(const std::vector<Host>& hosts);
// The record as a free JSON value (keys sorted), the form a patch merges into.
[[nodiscard]] nlohmann::json config_to_value(const Config& config);

// Merges patch into target: objects recursively, anything else replaced, nothing removed.
void merge_json(nlohmann::json& target, nlohmann::json patch);
// Applies a settings patch; config is changed only when the merged value reads back (else Json).
[[nodiscard]] Status apply_config_patch(Config& config, nlohmann::json patch);

}  // namespace quorvex
