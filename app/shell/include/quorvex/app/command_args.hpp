#pragma once

// Reading a command's arguments by key, with the shell's refusal texts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvex::app {

// A refused argument: the full text the page receives.
template <class T>
using ArgResult = std::expected<T, std::string>;

// A stick position [x, y], as the gamepad sender takes it.
using StickArg = std::pair<float, float>;

// The arguments of one call: a JSON object, or raw bytes (a binary value), which carry no keys.
// Each reader refuses with "invalid args `{key}` for command `{command}`: {cause}".
class CommandArgs {
 public:
  // Keeps references: both must outlive the reader.
  CommandArgs(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  [[nodiscard]] ArgResult<std::string> text(std::string_view key) const;
  // Missing and null are both none.
  [[nodiscard]] ArgResult<std::optional<std::string>> optional_text(std::string_view key) const;
  [[nodiscard]] ArgResult<std::uint16_t> u16(std::string_view key) const;
  [[nodiscard]] ArgResult<std::uint32_t> u32(std::string_view key) const;
  [[nodiscard]] ArgResult<std::uint64_t> u64(std::string_view key) const;
  [[nodiscard]] ArgResult<bool> boolean(std::string_view key) const;
  [[nodiscard]] ArgResult<std::vector<std::string>> text_list(std::string_view key) const;
  // Missing and null are both none; otherwise exactly two numbers.
  [[nodiscard]] ArgResult<std::optional<StickArg>> stick(std::string_view key) const;
  // Any JSON value, for records and free JSON; a record's reader checks it further.
  [[nodiscard]] ArgResult<nlohmann::json> value(std::string_view key) const;

  // The refusal text for a cause found by a record's reader.
  [[nodiscard]] std::string refusal(std::string_view key, std::string_view cause) const;

 private:
  // The value under key; nullptr when the key is missing and optional is set.
  [[nodiscard]] ArgResult<const nlohmann::json*> lookup(std::string_view key, bool optional) const;
  template <class T>
  [[nodiscard]] ArgResult<T> whole_number(std::string_view key, std::string_view type_name) const;

  std::string_view command_;
  const nlohmann::json& args_;
};

}  // namespace quorvex::app
