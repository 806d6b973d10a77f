#include "quorvex/config/config.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "core/json_read.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace jr = json_read;

constexpr std::array<std::string_view, 17> config_keys = {
    "hosts",         "active_host", "mtp_serial",  "install_target",  "syscon_addr", "syscon_port",
    "download_dir",  "rd_api_key",  "tb_api_key",  "gamesearch_base", "covers_base", "aria2_path",
    "split_bytes",   "mcp_port",    "mcp_enabled", "auto_install",    "pad_release_first"};

constexpr std::size_t mcp_enabled_index = 14;
static_assert(config_keys[mcp_enabled_index] == "mcp_enabled");

constexpr std::array<std::string_view, 6> host_keys = {"id", "name", "addr", "ftp_port", "ftp_user", "ftp_pass"};

constexpr std::array<std::string_view, 4> target_names = {"sd", "nand", "tinfoil", "network"};

template <class J>
Result<InstallTarget> read_install_target(const J& v) {
  auto by_name = [](const std::string& name) -> Result<InstallTarget> {
    for (std::size_t i = 0; i < target_names.size(); ++i)
      if (name == target_names[i]) return static_cast<InstallTarget>(i);
    return fail(CoreError::json("unknown variant `" + name +
                                "`, expected one of `sd`, `nand`, `tinfoil`, `network`"));
  };
  if (v.is_string()) return by_name(v.template get<std::string>());
  if (v.is_object()) {
    if (v.size() != 1) return fail(CoreError::json("invalid value: map, expected map with a single key"));
    auto it = v.begin();
    bool repeated = false;
    const std::string key(jr::document_key(it.key(), repeated));
    auto target = TRY(by_name(key));
    if (!it.value().is_null()) return fail(jr::invalid_type(it.value(), "unit"));
    return target;
  }
  return fail(jr::invalid_type(v, "string or map"));
}

template <class J>
Result<Host> read_host(const J& v) {
  Host host;
  auto field = [&host](std::size_t index, const J& value) -> Status {
    switch (index) {
      case 0: host.id = TRY(jr::read_string(value)); break;
      case 1: host.name = TRY(jr::read_string(value)); break;
      case 2: host.addr = TRY(jr::read_string(value)); break;
      case 3: host.ftp_port = TRY(jr::read_u16(value)); break;
      case 4: host.ftp_user = TRY(jr::read_string(value)); break;
      case 5: host.ftp_pass = TRY(jr::read_string(value)); break;
    }
    return {};
  };
  if (v.is_object()) {
    std::array<bool, host_keys.size()> seen{};
    TRY(jr::read_object_fields(v, std::span<const std::string_view>(host_keys), std::span<bool>(seen), field));
    for (std::size_t i = 0; i < 3; ++i)
      if (!seen[i]) return fail(CoreError::json("missing field `" + std::string(host_keys[i]) + "`"));
    return host;
  }
  if (v.is_array()) {
    if (v.size() < 3) return fail(jr::invalid_length(v.size(), "struct Host with 6 elements"));
    if (v.size() > host_keys.size()) return fail(jr::invalid_length(v.size(), "fewer elements in array"));
    for (std::size_t i = 0; i < v.size(); ++i) TRY(field(i, v[i]));
    return host;
  }
  return fail(jr::invalid_type(v, "struct Host"));
}

template <class J>
Result<std::vector<Host>> read_hosts(const J& v) {
  if (!v.is_array()) return fail(jr::invalid_type(v, "a sequence"));
  std::vector<Host> hosts;
  hosts.reserve(v.size());
  for (const auto& element : v) hosts.push_back(TRY(read_host(element)));
  return hosts;
}

// Reads config_keys[index] into config; on a failure that field is left as it was.
template <class J>
Status read_config_field(Config& config, std::size_t index, const J& value) {
  switch (index) {
    case 0: config.hosts = TRY(read_hosts(value)); break;
    case 1: config.active_host = TRY(jr::read_optional_string(value)); break;
    case 2: config.mtp_serial = TRY(jr::read_string(value)); break;
    case 3: config.install_target = TRY(read_install_target(value)); break;
    case 4: config.syscon_addr = TRY(jr::read_string(value)); break;
    case 5: config.syscon_port = TRY(jr::read_u16(value)); break;
    case 6: config.download_dir = TRY(jr::read_string(value)); break;
    case 7: config.rd_api_key = TRY(jr::read_string(value)); break;
    case 8: config.tb_api_key = TRY(jr::read_string(value)); break;
    case 9: config.gamesearch_base = TRY(jr::read_string(value)); break;
    case 10: config.covers_base = TRY(jr::read_string(value)); break;
    case 11: config.aria2_path = TRY(jr::read_string(value)); break;
    case 12: config.split_bytes = TRY(jr::read_u64(value)); break;
    case 13: config.mcp_port = TRY(jr::read_u16(value)); break;
    case 14: config.mcp_enabled = TRY(jr::read_bool(value)); break;
    case 15: config.auto_install = TRY(jr::read_bool(value)); break;
    case 16: config.pad_release_first = TRY(jr::read_bool(value)); break;
  }
  return {};
}

template <class J>
Result<Config> read_config(const J& v) {
  Config config = config_defaults();
  auto field = [&config](std::size_t index, const J& value) { return read_config_field(config, index, value); };
  if (v.is_object()) {
    std::array<bool, config_keys.size()> seen{};
    TRY(jr::read_object_fields(v, std::span<const std::string_view>(config_keys), std::span<bool>(seen), field));
    return config;
  }
  if (v.is_array()) {
    if (v.size() > config_keys.size()) return fail(jr::invalid_length(v.size(), "fewer elements in array"));
    for (std::size_t i = 0; i < v.size(); ++i) TRY(field(i, v[i]));
    return config;
  }
  return fail(jr::invalid_type(v, "struct Config"));
}

// As read_config, but a key that cannot be read (wrong type, given twice) keeps its default and a
// host that cannot be read is left out; each is named in reset, in document order.
template <class J>
Result<ConfigReading> read_config_by_key(const J& v) {
  if (!v.is_object() && !v.is_array()) return fail(jr::invalid_type(v, "struct Config"));
  if (v.is_array() && v.size() > config_keys.size())
    return fail(jr::invalid_length(v.size(), "fewer elements in array"));

  std::array<const J*, config_keys.size()> value_of{};
  std::array<bool, config_keys.size()> twice{};
  std::vector<std::size_t> order;
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      bool repeated = false;
      const std::string_view key = jr::document_key(it.key(), repeated);
      const auto known = std::find(config_keys.begin(), config_keys.end(), key);
      if (known == config_keys.end()) continue;
      const auto index = static_cast<std::size_t>(known - config_keys.begin());
      if (value_of[index]) {
        twice[index] = true;
        continue;
      }
      value_of[index] = &it.value();
      order.push_back(index);
    }
  } else {
    for (std::size_t i = 0; i < v.size(); ++i) {
      value_of[i] = &v[i];
      order.push_back(i);
    }
  }

  ConfigReading out{config_defaults(), {}};
  for (std::size_t index : order) {
    const std::string key(config_keys[index]);
    const J& value = *value_of[index];
    if (twice[index]) {
      out.reset.push_back({key, "duplicate field `" + key + "`"});
    } else if (index == 0 && value.is_array()) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (auto host = read_host(value[i]))
          out.config.hosts.push_back(std::move(*host));
        else
          out.reset.push_back({fmt::format("hosts[{}]", i), host.error().detail()});
      }
    } else if (auto read = read_config_field(out.config, index, value); !read) {
      out.reset.push_back({key, read.error().detail()});
    }
  }
  // The switch opens a server: one the user wrote but that cannot be read is taken as off, never as on.
  if (std::ranges::any_of(out.reset, [](const ConfigReset& r) { return r.key == config_keys[mcp_enabled_index]; }))
    out.config.mcp_enabled = false;
  return out;
}

std::string dump(const ordered_json& value, int indent = -1) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string_view install_target_name(InstallTarget target) {
  auto i = static_cast<std::size_t>(target);
  return i < target_names.size() ? target_names[i] : target_names[0];
}

std::string default_ftp_user() { return "anonymous"; }

Config config_defaults() {
  Config c;
  c.gamesearch_base = "http://127.0.0.1:3011";
  c.covers_base = "https://tinfoil.media";
  return c;
}

Result<Config> config_from_json_text(std::string_view text) {
  auto value = TRY(jr::parse_keeping_duplicates(text));
  return read_config(value);
}

Result<ConfigReading> config_from_json_text_by_key(std::string_view text) {
  auto value = TRY(jr::parse_keeping_duplicates(text));
  return read_config_by_key(value);
}

Result<Config> config_from_value(const json& value) { return read_config(value); }

Result<std::vector<Host>> hosts_from_json_text(std::string_view text) {
  auto value = TRY(jr::parse_keeping_duplicates(text));
  return read_hosts(value);
}

Result<std::vector<Host>> hosts_from_value(const json& value) { return read_hosts(value); }

Result<Host> host_from_value(const json& value) { return read_host(value); }

ordered_json hosts_to_ordered_value(const std::vector<Host>& hosts) {
  ordered_json arr = ordered_json::array();
  for (const auto& h : hosts) {
    ordered_json o = ordered_json::object();
    o["id"] = h.id;
    o["name"] = h.name;
    o["addr"] = h.addr;
    o["ftp_port"] = h.ftp_port;
    o["ftp_user"] = h.ftp_user;
    o["ftp_pass"] = h.ftp_pass;
    arr.push_back(std::move(o));
  }
  return arr;
}

ordered_json config_to_ordered_value(const Config& c) {
  ordered_json o = ordered_json::object();
  o["hosts"] = hosts_to_ordered_value(c.hosts);
  o["active_host"] = c.active_host ? ordered_json(*c.active_host) : ordered_json(nullptr);
  o["mtp_serial"] = c.mtp_serial;
  o["install_target"] = std::string(install_target_name(c.install_target));
  o["syscon_addr"] = c.syscon_addr;
  o["syscon_port"] = c.syscon_port;
  o["download_dir"] = c.download_dir;
  o["rd_api_key"] = c.rd_api_key;
  o["tb_api_key"] = c.tb_api_key;
  o["gamesearch_base"] = c.gamesearch_base;
  o["covers_base"] = c.covers_base;
  o["aria2_path"] = c.aria2_path;
  o["split_bytes"] = c.split_bytes;
  o["mcp_port"] = c.mcp_port;
  o["mcp_enabled"] = c.mcp_enabled;
  o["auto_install"] = c.auto_install;
  o["pad_release_first"] = c.pad_release_first;
  return o;
}

json config_to_value(const Config& config) { return json::parse(dump(config_to_ordered_value(config))); }

void write_config_json(const Config& config, std::string& out) { out += dump(config_to_ordered_value(config)); }

void write_hosts_json(const std::vector<Host>& hosts, std::string& out) { out += dump(hosts_to_ordered_value(hosts)); }

std::string write_config_json_pretty(const Config& config) { return dump(config_to_ordered_value(config), 2); }

void write_json_string(std::string_view text, std::string& out) { out += dump(ordered_json(std::string(text))); }

Config copy_config(const Config& config) { return config; }
Host copy_host(const Host& host) { return host; }

std::string host_id(std::string_view addr, std::uint16_t port) {
  return fmt::format("{}:{}", text::trim_unicode_whitespace(addr), port);
}
std::vector<Host> copy_host_list(const std::vector<Host>& hosts) { return hosts; }

void merge_json(json& target, json patch) {
  if (target.is_object() && patch.is_object()) {
    for (auto& [key, value] : patch.items()) {
      auto it = target.find(key);
      if (it != target.end())
        merge_json(*it, std::move(value));
      else
        target[key] = std::move(value);
    }
    return;
  }
  target = std::move(patch);
}

Status apply_config_patch(Config& config, json patch) {
  json value = config_to_value(config);
  merge_json(value, std::move(patch));
  config = TRY(config_from_value(value));
  return {};
}

}  // namespace quorvex
