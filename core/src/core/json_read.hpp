#pragma once

// Field-by-field record reading over nlohmann values, with the reader's messages.
// Text is parsed with duplicate keys kept (under a marker) so a record can refuse them in document order.

#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvex/core/error.hpp"

namespace quorvex::json_read {

// Stored names that are not the document's own key start with this prefix: a repeated key as
// prefix, its repeat count, ':' and the key; a document key that itself starts so as prefix, '=' and the key.
// (Split literal: a hex escape would swallow the letters after it.)
inline constexpr std::string_view duplicate_marker{"\0\x01" "dup:", 6};

// Parses standard JSON text; only whitespace may follow the value.
[[nodiscard]] Result<nlohmann::ordered_json> parse_keeping_duplicates(std::string_view text);

template <class J>
std::string met(const J& v) {
  switch (v.type()) {
    case nlohmann::detail::value_t::null: return "null";
    case nlohmann::detail::value_t::boolean: return v.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::detail::value_t::number_integer:
    case nlohmann::detail::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case nlohmann::detail::value_t::number_float: return "floating point `" + v.dump() + "`";
    case nlohmann::detail::value_t::string:
      return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::detail::value_t::array: return "sequence";
    case nlohmann::detail::value_t::object: return "map";
    default: return "value";
  }
}

template <class J>
CoreError invalid_type(const J& v, std::string_view expected) {
  return CoreError::json("invalid type: " + met(v) + ", expected " + std::string(expected));
}

inline CoreError invalid_length(std::size_t n, std::string_view expected) {
  return CoreError::json("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}

template <class J>
Result<std::string> read_string(const J& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return v.template get<std::string>();
}

template <class J>
Result<std::optional<std::string>> read_optional_string(const J& v) {
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return std::optional<std::string>{v.template get<std::string>()};
}

template <class J>
Result<bool> read_bool(const J& v) {
  if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
  return v.template get<bool>();
}

// A JSON integer of at least 0 (no fraction, no exponent), else none.
template <class J>
std::optional<std::uint64_t> non_negative_integer(const J& v) {
  // Values built in code hold non-negative ints as signed integers.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.template get<std::int64_t>() >= 0))
    return v.template get<std::uint64_t>();
  return std::nullopt;
}

template <class J>
Result<std::uint64_t> read_unsigned(const J& v, std::uint64_t max, std::string_view name) {
  if (auto whole = non_negative_integer(v)) {
    auto n = *whole;
    if (n > max) return fail(CoreError::json("invalid value: integer `" + v.dump() + "`, expected " + std::string(name)));
    return n;
  }
  if (v.is_number_integer())  // negative
    return fail(CoreError::json("invalid value: integer `" + v.dump() + "`, expected " + std::string(name)));
  return fail(invalid_type(v, name));
}

template <class J>
Result<std::uint16_t> read_u16(const J& v) {
  return static_cast<std::uint16_t>(TRY(read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16")));
}

template <class J>
Result<std::uint64_t> read_u64(const J& v) {
  return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

// A member's key as the document spelt it; repeated is set when the object held it before.
inline std::string_view document_key(std::string_view key, bool& repeated) {
  repeated = false;
  if (!key.starts_with(duplicate_marker)) return key;
  key.remove_prefix(duplicate_marker.size());
  if (key.starts_with('=')) return key.substr(1);
  repeated = true;
  return key.substr(key.find(':') + 1);
}

// As read_object_fields, where several keys may name one field: keys[i] reads field field_of[i],
// and messages name a field by field_names[field]. A field met under two of its keys is repeated.
template <class J, class F>
Status read_aliased_object_fields(const J& object, std::span<const std::string_view> keys,
                                  std::span<const std::size_t> field_of, std::span<const std::string_view> field_names,
                                  std::span<bool> seen, F&& on_field) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool repeated = false;
    std::string_view key = document_key(it.key(), repeated);
    std::size_t index = keys.size();
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) index = i;
    if (index == keys.size()) continue;
    std::size_t field = field_of[index];
    if (repeated || seen[field]) return fail(CoreError::json("duplicate field `" + std::string(field_names[field]) + "`"));
    seen[field] = true;
    TRY(on_field(field, it.value()));
  }
  return {};
}

// Walks an object's members in order: unknown keys are passed over, a repeated known key fails.
// on_field(index, value) reads one field; seen[index] is set for each field met.
template <class J, class F>
Status read_object_fields(const J& object, std::span<const std::string_view> keys, std::span<bool> seen, F&& on_field) {
  std::vector<std::size_t> identity(keys.size());
  std::iota(identity.begin(), identity.end(), std::size_t{0});
  return read_aliased_object_fields(object, keys, identity, keys, seen, std::forward<F>(on_field));
}

// A record read from an object or from the array of its values in field order.
struct RecordShape {
  std::string_view name;                     // as messages call it, e.g. "struct GameHit"
  std::span<const std::string_view> fields;  // field names, in order (at most 32)
  std::span<const std::string_view> keys;    // object keys read
  std::span<const std::size_t> field_of;     // the field each key fills
  std::uint32_t required_mask;               // fields an object must hold (bit i: field i)
  std::size_t min_values;                    // values the array form must hold
};

// Reads a record with on_field(field, value); missing fields keep what the caller set before.
template <class J, class F>
Status read_record(const J& v, const RecordShape& shape, F&& on_field) {
  if (v.is_object()) {
    std::array<bool, 32> seen{};
    TRY(read_aliased_object_fields(v, shape.keys, shape.field_of, shape.fields,
                                   std::span<bool>(seen.data(), shape.fields.size()), on_field));
    for (std::size_t i = 0; i < shape.fields.size(); ++i)
      if ((shape.required_mask >> i & 1U) && !seen[i])
        return fail(CoreError::json("missing field `" + std::string(shape.fields[i]) + "`"));
    return {};
  }
  if (v.is_array()) {
    if (v.size() < shape.min_values)
      return fail(invalid_length(v.size(), std::string(shape.name) + " with " + std::to_string(shape.fields.size()) +
                                               " elements"));
    if (v.size() > shape.fields.size()) return fail(invalid_length(v.size(), "fewer elements in array"));
    for (std::size_t i = 0; i < v.size(); ++i) TRY(on_field(i, v[i]));
    return {};
  }
  return fail(invalid_type(v, shape.name));
}

}  // namespace quorvex::json_read
