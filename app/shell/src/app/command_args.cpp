#include "quorvex/app/command_args.hpp"

#include <limits>

#include <fmt/format.h>

#include "json_mismatch.hpp"

namespace quorvex::app {

using nlohmann::json;

std::string CommandArgs::refusal(std::string_view key, std::string_view cause) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, cause);
}

ArgResult<const json*> CommandArgs::lookup(std::string_view key, bool optional) const {
  if (args_.is_binary())
    return std::unexpected(refusal(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command_, key)));
  if (args_.is_object()) {
    auto it = args_.find(key);
    if (it != args_.end()) return &*it;
  }
  if (optional) return nullptr;
  return std::unexpected(refusal(key, fmt::format("command {} missing required key {}", command_, key)));
}

ArgResult<std::string> CommandArgs::text(std::string_view key) const {
  auto found = lookup(key, false);
  if (!found) return std::unexpected(found.error());
  const json& v = **found;
  if (!v.is_string()) return std::unexpected(refusal(key, invalid_type(v, "a string")));
  return v.get<std::string>();
}

ArgResult<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  auto found = lookup(key, true);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr || (*found)->is_null()) return std::optional<std::string>{};
  const json& v = **found;
  if (!v.is_string()) return std::unexpected(refusal(key, invalid_type(v, "a string")));
  return std::optional<std::string>{v.get<std::string>()};
}

template <class T>
ArgResult<T> CommandArgs::whole_number(std::string_view key, std::string_view type_name) const {
  auto found = lookup(key, false);
  if (!found) return std::unexpected(found.error());
  const json& v = **found;
  if (!v.is_number_integer()) return std::unexpected(refusal(key, invalid_type(v, type_name)));
  // Values built in code may hold a non-negative number as signed; parsed text never does.
  if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0)
    return std::unexpected(refusal(key, invalid_value(v, type_name)));
  auto n = v.get<std::uint64_t>();
  if (n > std::numeric_limits<T>::max()) return std::unexpected(refusal(key, invalid_value(v, type_name)));
  return static_cast<T>(n);
}

ArgResult<std::uint16_t> CommandArgs::u16(std::string_view key) const { return whole_number<std::uint16_t>(key, "u16"); }
ArgResult<std::uint32_t> CommandArgs::u32(std::string_view key) const { return whole_number<std::uint32_t>(key, "u32"); }
ArgResult<std::uint64_t> CommandArgs::u64(std::string_view key) const { return whole_number<std::uint64_t>(key, "u64"); }

ArgResult<bool> CommandArgs::boolean(std::string_view key) const {
  auto found = lookup(key, false);
  if (!found) return std::unexpected(found.error());
  const json& v = **found;
  if (!v.is_boolean()) return std::unexpected(refusal(key, invalid_type(v, "a boolean")));
  return v.get<bool>();
}

ArgResult<std::vector<std::string>> CommandArgs::text_list(std::string_view key) const {
  auto found = lookup(key, false);
  if (!found) return std::unexpected(found.error());
  const json& v = **found;
  if (!v.is_array()) return std::unexpected(refusal(key, invalid_type(v, "a sequence")));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const json& item : v) {
    if (!item.is_string()) return std::unexpected(refusal(key, invalid_type(item, "a string")));
    out.push_back(item.get<std::string>());
  }
  return out;
}

ArgResult<std::optional<StickArg>> CommandArgs::stick(std::string_view key) const {
  constexpr std::string_view pair = "a tuple of size 2";
  auto found = lookup(key, true);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr || (*found)->is_null()) return std::optional<StickArg>{};
  const json& v = **found;
  if (!v.is_array()) return std::unexpected(refusal(key, invalid_type(v, pair)));
  float axes[2] = {0.0f, 0.0f};
  for (std::size_t i = 0; i < 2; ++i) {
    if (i >= v.size()) return std::unexpected(refusal(key, invalid_length(i, pair)));
    const json& axis = v[i];
    if (!axis.is_number()) return std::unexpected(refusal(key, invalid_type(axis, "f32")));
    axes[i] = axis.get<float>();
  }
  if (v.size() > 2) return std::unexpected(refusal(key, invalid_length(v.size(), "fewer elements in array")));
  return std::optional<StickArg>{StickArg{axes[0], axes[1]}};
}

ArgResult<json> CommandArgs::value(std::string_view key) const {
  auto found = lookup(key, false);
  if (!found) return std::unexpected(found.error());
  return **found;
}

}  // namespace quorvex::app
