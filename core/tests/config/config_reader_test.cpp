#include <chrono>
#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quorvex/config/config.hpp"

namespace quorvex {
namespace {

using nlohmann::json;

std::string error_of(const Result<Config>& r) { return r ? std::string("<ok>") : r.error().text(); }

TEST(ConfigReader, EmptyObjectAndEmptyArrayGiveDefaults) {
  EXPECT_EQ(config_from_json_text("{}").value(), config_defaults());
  EXPECT_EQ(config_from_json_text(" [] ").value(), config_defaults());
  EXPECT_EQ(config_from_value(json::object()).value(), config_defaults());
  EXPECT_EQ(config_from_value(json::array()).value(), config_defaults());
}

TEST(ConfigReader, TextCases) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads
  };
  const Case cases[] = {
      {R"({"syscon_port":5000,"other":{"deep":[1,2,{"x":null}]}})", nullptr},
      {R"({"mcp_port":1,"mcp_port":1})", "json: duplicate field `mcp_port`"},
      {R"({"zz":1,"zz":2,"zz":3})", nullptr},
      {R"({"MCP_PORT":"x"})", nullptr},
      {R"({"syscon_port":65535})", nullptr},
      {R"({"syscon_port":65536})", "json: invalid value: integer `65536`, expected u16"},
      {R"({"syscon_port":-1})", "json: invalid value: integer `-1`, expected u16"},
      {R"({"syscon_port":5000.0})", "json: invalid type: floating point `5000.0`, expected u16"},
      {R"({"syscon_port":"5000"})", "json: invalid type: string \"5000\", expected u16"},
      {R"({"split_bytes":0})", nullptr},
      {R"({"split_bytes":-1})", "json: invalid value: integer `-1`, expected u64"},
      {R"({"mtp_serial":null})", "json: invalid type: null, expected a string"},
      {R"({"mcp_enabled":"true"})", "json: invalid type: string \"true\", expected a boolean"},
      {R"({"install_target":"NAND"})",
       "json: unknown variant `NAND`, expected one of `sd`, `nand`, `tinfoil`, `network`"},
      {R"({"install_target":" sd"})",
       "json: unknown variant ` sd`, expected one of `sd`, `nand`, `tinfoil`, `network`"},
      {R"({"install_target":"usb"})",
       "json: unknown variant `usb`, expected one of `sd`, `nand`, `tinfoil`, `network`"},
      {R"({"install_target":{"tinfoil":1}})", "json: invalid type: integer `1`, expected unit"},
      {R"({"hosts":null})", "json: invalid type: null, expected a sequence"},
      {R"({"hosts":[{"id":"a","addr":"x"}]})", "json: missing field `name`"},
      {R"({"hosts":[{"addr":"x"}]})", "json: missing field `id`"},
      {R"({"hosts":[["a","b"]]})", "json: invalid length 2, expected struct Host with 6 elements"},
      {R"({"hosts":[1]})", "json: invalid type: integer `1`, expected struct Host"},
      {R"({"hosts":[{"id":"a","id":"b","name":"n","addr":"x"}]})", "json: duplicate field `id`"},
      {"5", "json: invalid type: integer `5`, expected struct Config"},
  };
  for (const auto& c : cases) {
    auto r = config_from_json_text(c.text);
    if (c.error)
      EXPECT_EQ(error_of(r), c.error) << c.text;
    else
      EXPECT_TRUE(r.has_value()) << c.text << " -> " << error_of(r);
  }
}

// Keys compare whole: a NUL byte inside a key is part of it, repeated or not.
TEST(ConfigReader, KeysWithNulBytesCompareWhole) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string error;  // empty: reads, as the defaults but mcp_port
    std::uint16_t mcp_port;
  };
  const Case cases[] = {
      {R"({"mcp_port\u0000x":1,"mcp_port\u0000x":2})", "", 3939},
      {R"({"mcp_port\u0000":1,"mcp_port":7,"mcp_port\u0000":2})", "", 7},
      {R"({"mcp_port":7,"mcp_port\u0000x":1,"mcp_port\u0000x":2,"mcp_port\u0000x":3})", "", 7},
      {R"({"mcp_port\u0000x":1,"mcp_port\u0000x":2,"mcp_port":7,"mcp_port":8})", "json: duplicate field `mcp_port`", 0},
      // Names that look like the reader's own marks for repeats are plain unknown keys.
      {"{\"\\u0000\\u0001dup:mcp_port\":1,\"\\u0000\\u0001dup:0:mcp_port\":2,\"mcp_port\":7}", "", 7},
      {"{\"\\u0000\\u0001dup:0:mcp_port\":1,\"\\u0000\\u0001dup:0:mcp_port\":2,\"mcp_port\":7}", "", 7},
      {"{\"\\u0000\\u0001dup:=mcp_port\":1,\"mcp_port\":7,\"mcp_port\":8}", "json: duplicate field `mcp_port`", 0},
      {"{\"install_target\":{\"\\u0000\\u0001dup:=sd\":null}}",
       "json: unknown variant `\0\x01"s "dup:=sd`, expected one of `sd`, `nand`, `tinfoil`, `network`", 0},
  };
  for (const auto& c : cases) {
    auto r = config_from_json_text(c.text);
    if (!c.error.empty()) {
      EXPECT_EQ(error_of(r), c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(r) << c.text << " -> " << error_of(r);
    Config expected = config_defaults();
    expected.mcp_port = c.mcp_port;
    EXPECT_EQ(*r, expected) << c.text;
  }
}

// At start each key is read on its own: what cannot be read costs only itself.
TEST(ConfigReader, ByKeyKeepsWhatReads) {
  const Host kept{"10.0.0.2:5000", "Living room", "10.0.0.2", 5000, "me", "pw"};
  const std::string host_text =
      R"({"id":"10.0.0.2:5000","name":"Living room","addr":"10.0.0.2","ftp_user":"me","ftp_pass":"pw"})";
  struct Case {
    std::string text;
    std::vector<ConfigReset> reset;
    std::function<void(Config&)> expect;  // the defaults changed by what was read
  };
  const Case cases[] = {
      {R"({"syscon_port":"56789","mcp_port":4000,"hosts":[)" + host_text + "]}",
       {{"syscon_port", "invalid type: string \"56789\", expected u16"}},
       [&](Config& c) {
         c.mcp_port = 4000;
         c.hosts = {kept};
       }},
      {R"({"hosts":[1,)" + host_text + R"(,{"id":"b","addr":"x"}],"install_target":"usb","mcp_enabled":false})",
       {{"hosts[0]", "invalid type: integer `1`, expected struct Host"},
        {"hosts[2]", "missing field `name`"},
        {"install_target", "unknown variant `usb`, expected one of `sd`, `nand`, `tinfoil`, `network`"}},
       [&](Config& c) {
         c.hosts = {kept};
         c.mcp_enabled = false;
       }},
      {R"({"hosts":{},"mcp_port":1,"split_bytes":-1,"mcp_port":2,"active_host":"a","mcp_port":3})",
       {{"hosts", "invalid type: map, expected a sequence"},
        {"mcp_port", "duplicate field `mcp_port`"},
        {"split_bytes", "invalid value: integer `-1`, expected u64"}},
       [](Config& c) { c.active_host = "a"; }},
      {R"([[], null, 7, "nand"])",
       {{"mtp_serial", "invalid type: integer `7`, expected a string"}},
       [](Config& c) { c.install_target = InstallTarget::Nand; }},
      {R"({"mcp_port\u0000x":1,"mcp_port\u0000x":2,"zz":[]})", {}, [](Config&) {}},
      // The switch that opens the tool server: written but unreadable is off, not the default on.
      {R"({"mcp_enabled":"false","mcp_port":4000})",
       {{"mcp_enabled", "invalid type: string \"false\", expected a boolean"}},
       [](Config& c) {
         c.mcp_enabled = false;
         c.mcp_port = 4000;
       }},
      {R"({"mcp_enabled":true,"mcp_enabled":true})", {{"mcp_enabled", "duplicate field `mcp_enabled`"}},
       [](Config& c) { c.mcp_enabled = false; }},
      {R"([[],null,"","sd","",56789,"","","","http://127.0.0.1:3011","https://tinfoil.media","",4293918720,3939,1])",
       {{"mcp_enabled", "invalid type: integer `1`, expected a boolean"}},
       [](Config& c) { c.mcp_enabled = false; }},
  };
  for (const auto& c : cases) {
    auto r = config_from_json_text_by_key(c.text);
    ASSERT_TRUE(r) << c.text << " -> " << r.error().text();
    Config expected = config_defaults();
    c.expect(expected);
    EXPECT_EQ(r->config, expected) << c.text;
    EXPECT_EQ(r->reset, c.reset) << c.text;
  }
  // Only a text that is no settings record at all fails whole.
  for (const char* text : {"{\"a\": }", "5", "\"x\"", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]"})
    EXPECT_FALSE(config_from_json_text_by_key(text)) << text;
}

TEST(ConfigReader, ManyRepeatedKeysAreReadQuickly) {
  // 100000 repeats: a reader slower than linear in them would take hours; these take well under a second.
  std::string unknown = "{";
  std::string known = "{";
  for (int i = 0; i < 100000; ++i) {
    unknown += "\"zz\":1,";
    known += "\"mcp_port\":1,";
  }
  unknown += "\"mcp_port\":7}";
  known += "\"zz\":1}";
  const auto start = std::chrono::steady_clock::now();
  auto passed_over = config_from_json_text(unknown);
  ASSERT_TRUE(passed_over) << error_of(passed_over);
  EXPECT_EQ(passed_over->mcp_port, 7);
  EXPECT_EQ(error_of(config_from_json_text(known)), "json: duplicate field `mcp_port`");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(ConfigReader, FieldValuesAreRead) {
  auto c = config_from_json_text(R"({"install_target":{"tinfoil":null},"active_host":"","syscon_port":5000,
      "hosts":[["a","b","c"],{"id":"d","name":"e","addr":"f","ftp_port":21,"ftp_user":"u","ftp_pass":" p "}]})")
               .value();
  EXPECT_EQ(c.install_target, InstallTarget::Tinfoil);
  EXPECT_EQ(c.active_host, std::optional<std::string>(""));
  EXPECT_EQ(c.syscon_port, 5000);
  ASSERT_EQ(c.hosts.size(), 2u);
  EXPECT_EQ(c.hosts[0], (Host{"a", "b", "c", 5000, "anonymous", ""}));
  EXPECT_EQ(c.hosts[1], (Host{"d", "e", "f", 21, "u", " p "}));
  EXPECT_EQ(c.mcp_port, 3939);
}

TEST(ConfigReader, SyntaxErrorsCarryPosition) {
  auto r = config_from_json_text("{\n  \"a\": 1,\n  \"b\": }");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find(" at line 3 column"), std::string::npos) << r.error().text();
}

TEST(ConfigWriter, CompactAndPrettyLayouts) {
  std::string compact;
  write_config_json(config_defaults(), compact);
  EXPECT_TRUE(compact.starts_with(R"({"hosts":[],"active_host":null,"mtp_serial":"","install_target":"sd",)"));
  EXPECT_TRUE(compact.ends_with(R"("pad_release_first":true})"));
  EXPECT_EQ(compact.find(' '), std::string::npos);

  const std::string pretty = write_config_json_pretty(config_defaults());
  EXPECT_TRUE(pretty.starts_with("{\n  \"hosts\": [],\n  \"active_host\": null,\n"));
  EXPECT_EQ(pretty.back(), '}');
}

TEST(ConfigWriter, RoundTripsAnyText) {
  Config c = config_defaults();
  c.hosts.push_back({"i\"d", "na\\me", "ad\ndr\x01", 1, "ü€😀", "/slash"});
  c.active_host = "i\"d";
  c.rd_api_key = "\b\t\f\r\x1f";
  c.install_target = InstallTarget::Network;
  std::string text;
  write_config_json(c, text);
  EXPECT_NE(text.find(R"(\u0001)"), std::string::npos);
  EXPECT_NE(text.find("ü€😀"), std::string::npos);
  EXPECT_NE(text.find("/slash"), std::string::npos);
  EXPECT_EQ(config_from_json_text(text).value(), c);
  EXPECT_EQ(config_from_json_text(write_config_json_pretty(c)).value(), c);
}

TEST(ConfigPatch, MergesAndReadsBack) {
  Config c = config_defaults();
  c.hosts.push_back({"a", "A", "1.2.3.4"});
  c.active_host = "a";

  ASSERT_TRUE(apply_config_patch(c, json{{"syscon_port", 5000}}));
  Config expected = config_defaults();
  expected.hosts = c.hosts;
  expected.active_host = "a";
  expected.syscon_port = 5000;
  EXPECT_EQ(c, expected);

  ASSERT_TRUE(apply_config_patch(c, json{{"active_host", nullptr}, {"unknown", 1}}));
  EXPECT_FALSE(c.active_host);

  ASSERT_TRUE(apply_config_patch(c, json{{"hosts", json::array({{{"id", "x"}, {"name", "y"}, {"addr", "z"}}})}}));
  ASSERT_EQ(c.hosts.size(), 1u);
  EXPECT_EQ(c.hosts[0], (Host{"x", "y", "z", 5000, "anonymous", ""}));

  ASSERT_TRUE(apply_config_patch(c, json{{"hosts", json::array()}}));
  EXPECT_TRUE(c.hosts.empty());

  // An array replaces the whole value and is read in the array form.
  ASSERT_TRUE(apply_config_patch(c, json::array()));
  EXPECT_EQ(c, config_defaults());
}

TEST(ConfigPatch, RefusedPatchesChangeNothing) {
  struct Case {
    json patch;
    const char* error;
  };
  const Case cases[] = {
      {json{{"mtp_serial", nullptr}}, "json: invalid type: null, expected a string"},
      {json{{"syscon_port", "x"}}, "json: invalid type: string \"x\", expected u16"},
      {json(5), "json: invalid type: integer `5`, expected struct Config"},
      {json("text"), "json: invalid type: string \"text\", expected struct Config"},
      {json(true), "json: invalid type: boolean `true`, expected struct Config"},
      {json(false), "json: invalid type: boolean `false`, expected struct Config"},
      {json(nullptr), "json: invalid type: null, expected struct Config"},
      {json::array({json::array(), nullptr, "", "sd", "", 1, "", "", "", "", "", "", 1, 1, true, true, true, 1}),
       "json: invalid length 18, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    Config config = config_defaults();
    config.syscon_addr = "keep";
    auto r = apply_config_patch(config, c.patch);
    ASSERT_FALSE(r) << c.patch.dump();
    EXPECT_EQ(r.error().text(), c.error);
    EXPECT_EQ(config.syscon_addr, "keep");
  }
}

TEST(MergeJson, ObjectsMergeEverythingElseReplaces) {
  json target = {{"a", {{"b", 1}, {"c", 2}}}, {"arr", {1, 2, 3}}, {"keep", 1}};
  merge_json(target, json{{"a", {{"c", 3}, {"d", 4}}}, {"arr", {9}}, {"new", nullptr}});
  EXPECT_EQ(target, (json{{"a", {{"b", 1}, {"c", 3}, {"d", 4}}}, {"arr", {9}}, {"keep", 1}, {"new", nullptr}}));
  merge_json(target, json("x"));
  EXPECT_EQ(target, json("x"));
}

}  // namespace
}  // namespace quorvex
