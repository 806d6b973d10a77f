#include "quorvex/app/command_args.hpp"

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quorvex::app {
namespace {

using nlohmann::json;

// Reads one key with one reader and shows the outcome as text: the value, or "refused: " and the refusal.
using Reader = std::function<std::string(const CommandArgs&)>;

template <class T, class Show>
std::string outcome(const ArgResult<T>& r, Show show) {
  return r ? show(*r) : "refused: " + r.error();
}

std::string show_text(const std::string& s) { return s; }
std::string show_opt(const std::optional<std::string>& s) { return s ? *s : "<none>"; }
std::string show_num(std::uint64_t n) { return std::to_string(n); }

Reader text(std::string key) {
  return [key](const CommandArgs& a) { return outcome(a.text(key), show_text); };
}
Reader optional_text(std::string key) {
  return [key](const CommandArgs& a) { return outcome(a.optional_text(key), show_opt); };
}
Reader u16(std::string key) {
  return [key](const CommandArgs& a) { return outcome(a.u16(key), show_num); };
}
Reader u32(std::string key) {
  return [key](const CommandArgs& a) { return outcome(a.u32(key), show_num); };
}
Reader u64(std::string key) {
  return [key](const CommandArgs& a) { return outcome(a.u64(key), show_num); };
}
Reader boolean(std::string key) {
  return [key](const CommandArgs& a) {
    return outcome(a.boolean(key), [](bool b) { return std::string(b ? "true" : "false"); });
  };
}
Reader text_list(std::string key) {
  return [key](const CommandArgs& a) {
    return outcome(a.text_list(key), [](const std::vector<std::string>& v) {
      std::string s;
      for (auto& x : v) s += "[" + x + "]";
      return s;
    });
  };
}
Reader stick(std::string key) {
  return [key](const CommandArgs& a) {
    return outcome(a.stick(key), [](const std::optional<StickArg>& s) {
      return s ? fmt::format("{},{}", s->first, s->second) : std::string("<none>");
    });
  };
}

struct Case {
  const char* what;
  const char* command;
  json args;
  Reader read;
  std::string expected;
};

class CommandArgsCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandArgsCases, ReadsOrRefusesWithTheShellsText) {
  const Case& c = GetParam();
  CommandArgs args(c.command, c.args);
  EXPECT_EQ(c.read(args), c.expected) << c.what;
}

json bytes_payload() { return json::binary({0x01, 0x02, 0x03}); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, CommandArgsCases,
    ::testing::Values(
        // text
        Case{"text", "reveal", {{"path", "/tmp/a b"}}, text("path"), "/tmp/a b"},
        Case{"text missing", "reveal", json::object(), text("path"),
             "refused: invalid args `path` for command `reveal`: command reveal missing required key path"},
        Case{"text number", "reveal", {{"path", 5}}, text("path"),
             "refused: invalid args `path` for command `reveal`: invalid type: integer `5`, expected a string"},
        Case{"text null", "reveal", {{"path", nullptr}}, text("path"),
             "refused: invalid args `path` for command `reveal`: invalid type: null, expected a string"},
        Case{"text bool", "fm_local", {{"dir", true}}, text("dir"),
             "refused: invalid args `dir` for command `fm_local`: invalid type: boolean `true`, expected a string"},
        Case{"text float", "fm_local", {{"dir", 1.5}}, text("dir"),
             "refused: invalid args `dir` for command `fm_local`: invalid type: floating point `1.5`, expected a string"},
        Case{"text array", "fm_local", {{"dir", json::array({"a"})}}, text("dir"),
             "refused: invalid args `dir` for command `fm_local`: invalid type: sequence, expected a string"},
        Case{"text object", "fm_local", {{"dir", {{"a", 1}}}}, text("dir"),
             "refused: invalid args `dir` for command `fm_local`: invalid type: map, expected a string"},
        Case{"extra keys ignored", "reveal", {{"path", "p"}, {"other", 1}, {"Path", 2}}, text("path"), "p"},
        Case{"key case matters", "reveal", {{"Path", "p"}}, text("path"),
             "refused: invalid args `path` for command `reveal`: command reveal missing required key path"},
        Case{"localDir is the key", "download_remote", {{"localDir", "/tmp/x"}}, text("localDir"), "/tmp/x"},
        Case{"local_dir is not localDir", "download_remote", {{"local_dir", "/tmp/x"}}, text("localDir"),
             "refused: invalid args `localDir` for command `download_remote`: command download_remote missing "
             "required key localDir"},
        Case{"arguments not an object", "reveal", json::array({"p"}), text("path"),
             "refused: invalid args `path` for command `reveal`: command reveal missing required key path"},
        // optional text
        Case{"via missing", "install_path", {{"path", "a.nsp"}}, optional_text("via"), "<none>"},
        Case{"via null", "install_path", {{"via", nullptr}}, optional_text("via"), "<none>"},
        Case{"via text", "install_path", {{"via", "nand"}}, optional_text("via"), "nand"},
        Case{"via number", "install_path", {{"via", 2}}, optional_text("via"),
             "refused: invalid args `via` for command `install_path`: invalid type: integer `2`, expected a string"},
        // whole numbers
        Case{"u16 max", "discover", {{"port", 65535}}, u16("port"), "65535"},
        Case{"u16 too large", "discover", {{"port", 65536}}, u16("port"),
             "refused: invalid args `port` for command `discover`: invalid value: integer `65536`, expected u16"},
        Case{"u16 negative", "pad_set", {{"port", -1}}, u16("port"),
             "refused: invalid args `port` for command `pad_set`: invalid value: integer `-1`, expected u16"},
        Case{"u16 text", "pad_set", {{"port", "80"}}, u16("port"),
             "refused: invalid args `port` for command `pad_set`: invalid type: string \"80\", expected u16"},
        Case{"u16 whole float", "pad_set", {{"port", 80.0}}, u16("port"),
             "refused: invalid args `port` for command `pad_set`: invalid type: floating point `80.0`, expected u16"},
        Case{"u32 too large", "ia_search", {{"rows", 4294967296ULL}}, u32("rows"),
             "refused: invalid args `rows` for command `ia_search`: invalid value: integer `4294967296`, expected u32"},
        Case{"u32 zero", "ia_search", {{"rows", 0}}, u32("rows"), "0"},
        Case{"u64 max", "job_cancel", {{"id", 18446744073709551615ULL}}, u64("id"), "18446744073709551615"},
        Case{"u64 negative", "job_cancel", {{"id", -1}}, u64("id"),
             "refused: invalid args `id` for command `job_cancel`: invalid value: integer `-1`, expected u64"},
        Case{"u64 huge float", "job_cancel", {{"id", 1e20}}, u64("id"),
             "refused: invalid args `id` for command `job_cancel`: invalid type: floating point `1e20`, expected u64"},
        Case{"u64 beyond its range", "job_cancel", json::parse(R"({"id":18446744073709551616})"), u64("id"),
             "refused: invalid args `id` for command `job_cancel`: invalid type: floating point "
             "`1.8446744073709552e19`, expected u64"},
        Case{"u64 null", "job_cancel", {{"id", nullptr}}, u64("id"),
             "refused: invalid args `id` for command `job_cancel`: invalid type: null, expected u64"},
        // boolean
        Case{"bool", "homebrew_catalog", {{"refresh", false}}, boolean("refresh"), "false"},
        Case{"bool as text", "homebrew_catalog", {{"refresh", "true"}}, boolean("refresh"),
             "refused: invalid args `refresh` for command `homebrew_catalog`: invalid type: string \"true\", "
             "expected a boolean"},
        // list of texts
        Case{"list", "pad_set", {{"buttons", json::array({"a", " B "})}}, text_list("buttons"), "[a][ B ]"},
        Case{"empty list", "pad_set", {{"buttons", json::array()}}, text_list("buttons"), ""},
        Case{"list not array", "pad_set", {{"buttons", "a"}}, text_list("buttons"),
             "refused: invalid args `buttons` for command `pad_set`: invalid type: string \"a\", expected a sequence"},
        Case{"list item not text", "pad_set", {{"buttons", json::array({"a", 1})}}, text_list("buttons"),
             "refused: invalid args `buttons` for command `pad_set`: invalid type: integer `1`, expected a string"},
        Case{"list null", "pad_set", {{"buttons", nullptr}}, text_list("buttons"),
             "refused: invalid args `buttons` for command `pad_set`: invalid type: null, expected a sequence"},
        // stick position
        Case{"stick missing", "pad_set", json::object(), stick("left"), "<none>"},
        Case{"stick null", "pad_set", {{"left", nullptr}}, stick("left"), "<none>"},
        Case{"stick pair", "pad_set", {{"left", json::array({2, -0.5})}}, stick("left"), "2,-0.5"},
        Case{"stick one number", "pad_set", {{"left", json::array({1})}}, stick("left"),
             "refused: invalid args `left` for command `pad_set`: invalid length 1, expected a tuple of size 2"},
        Case{"stick empty", "pad_set", {{"right", json::array()}}, stick("right"),
             "refused: invalid args `right` for command `pad_set`: invalid length 0, expected a tuple of size 2"},
        Case{"stick three numbers", "pad_set", {{"left", json::array({1, 2, 3})}}, stick("left"),
             "refused: invalid args `left` for command `pad_set`: invalid length 3, expected fewer elements in array"},
        Case{"stick text axis", "pad_set", {{"left", json::array({"x", 1})}}, stick("left"),
             "refused: invalid args `left` for command `pad_set`: invalid type: string \"x\", expected f32"},
        Case{"stick object", "pad_set", {{"left", {{"x", 1}}}}, stick("left"),
             "refused: invalid args `left` for command `pad_set`: invalid type: map, expected a tuple of size 2"},
        // raw bytes instead of JSON
        Case{"bytes, required key", "reveal", bytes_payload(), text("path"),
             "refused: invalid args `path` for command `reveal`: command reveal expected a value for key path but "
             "the IPC call used a bytes payload"},
        Case{"bytes, optional key", "install_path", bytes_payload(), optional_text("via"),
             "refused: invalid args `via` for command `install_path`: command install_path expected a value for key "
             "via but the IPC call used a bytes payload"}));

TEST(CommandArgs, StringsInRefusalsAreQuotedWithEscapes) {
  json args = {{"port", "a\"b\\c\nd\x1b"}};
  EXPECT_EQ(CommandArgs("pad_set", args).u16("port").error(),
            "invalid args `port` for command `pad_set`: invalid type: string \"a\\\"b\\\\c\\nd\\u{1b}\", expected u16");
}

TEST(CommandArgs, FloatsArePlainInTheMiddleRangeAndExponentialOutsideIt) {
  const std::pair<double, const char*> cases[] = {
      {80.0, "80.0"},
      {1.5, "1.5"},
      {-0.0, "-0.0"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {-2.5e-7, "-2.5e-7"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {1e16, "1e16"},
      {12345678901234567.0, "1.2345678901234568e16"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(CommandArgs("c", json{{"k", value}}).u16("k").error(),
              fmt::format("invalid args `k` for command `c`: invalid type: floating point `{}`, expected u16", text))
        << text;
}

TEST(CommandArgs, ValueTakesAnyJsonButNeedsTheKey) {
  json args = {{"patch", {{"mcp_port", 4000}}}, {"host", nullptr}};
  EXPECT_EQ(*CommandArgs("config_set", args).value("patch"), json({{"mcp_port", 4000}}));
  EXPECT_TRUE(CommandArgs("host_add", args).value("host")->is_null());
  EXPECT_EQ(CommandArgs("config_set", json::object()).value("patch").error(),
            "invalid args `patch` for command `config_set`: command config_set missing required key patch");
}

}  // namespace
}  // namespace quorvex::app
