#include "core/json_read.hpp"

#include "core/json_depth.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvex::json_read {
namespace {

using ojson = nlohmann::ordered_json;

// Builds an ordered value; a key an object already holds is kept under the duplicate marker.
class DuplicateKeepingSax {
 public:
  explicit DuplicateKeepingSax(ojson& root) : root_(root) {}

  bool null() { return put(ojson(nullptr)); }
  bool boolean(bool v) { return put(ojson(v)); }
  bool number_integer(ojson::number_integer_t v) { return put(ojson(v)); }
  bool number_unsigned(ojson::number_unsigned_t v) { return put(ojson(v)); }
  bool number_float(ojson::number_float_t v, const std::string&) { return put(ojson(v)); }
  bool string(std::string& v) { return put(ojson(std::move(v))); }
  bool binary(ojson::binary_t& v) { return put(ojson::binary(std::move(v))); }

  bool start_object(std::size_t) {
    ojson* obj = add(ojson::object());
    stack_.push_back({obj, {}, {}});
    return true;
  }
  bool key(std::string& k) {
    Open& obj = stack_.back();
    // Stored names stay unique and keep the whole document key, NUL bytes included.
    if (!obj.names.insert(k).second)
      key_ = std::string(duplicate_marker) + std::to_string(obj.repeats[k]++) + ':' + k;
    else if (k.starts_with(duplicate_marker))
      key_ = std::string(duplicate_marker) + '=' + k;
    else
      key_ = std::move(k);
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    ojson* arr = add(ojson::array());
    stack_.push_back({arr, {}, {}});
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    error_position_ = position;
    error_ = ex.what();
    return false;
  }

  std::size_t error_position_ = 0;
  std::string error_;

 private:
  bool put(ojson v) {
    add(std::move(v));
    return true;
  }
  ojson* add(ojson v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    ojson& parent = *stack_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // key() made the name unique, so the ordered map's own lookup (linear per insert) is not needed.
    auto& members = static_cast<ojson::object_t::Container&>(parent.get_ref<ojson::object_t&>());
    members.emplace_back(key_, std::move(v));
    return &members.back().second;
  }

  // An object or array being filled; for objects, the document keys met so far and the repeats per key.
  struct Open {
    ojson* value;
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::size_t> repeats;
  };

  ojson& root_;
  std::vector<Open> stack_;
  std::string key_;
};

// nlohmann's messages start with "[json.exception.parse_error.101] parse error at line 1, column 2: ...".
std::string describe(const std::string& what, std::string_view text, std::size_t position) {
  std::string desc = what;
  if (auto colon = desc.find(": "); colon != std::string::npos && desc.starts_with("[json.exception"))
    desc = desc.substr(colon + 2);
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return desc + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

Result<nlohmann::ordered_json> parse_keeping_duplicates(std::string_view text) {
  // Bounded on the text, before any value exists: a deeper one would overflow the stack when copied or destroyed.
  TRY(check_json_depth(text));
  ojson root;
  DuplicateKeepingSax sax(root);
  bool ok = ojson::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false);
  if (!ok) return fail(CoreError::json(describe(sax.error_, text, sax.error_position_)));
  return root;
}

}  // namespace quorvex::json_read
