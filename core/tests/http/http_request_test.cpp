#include "quorvex/http/http_request.hpp"

#include <gtest/gtest.h>

#include "quorvex/http/json_reply.hpp"
#include "quorvex_testing/child_process.hpp"
#include "quorvex_testing/closed_port.hpp"
#include "quorvex_testing/scripted_http_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using testing::RecordedRequest;
using testing::ScopedEnv;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;

HttpRequest get(std::string url, std::chrono::milliseconds timeout = 5s) {
  HttpRequest request;
  request.url = std::move(url);
  request.timeout = timeout;
  return request;
}

ScriptedReply redirect_to(std::string location) {
  ScriptedReply reply;
  reply.status = 302;
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

class HttpRequestTest : public ::testing::Test {
 protected:
  ScriptedHttpServer server_;
};

TEST_F(HttpRequestTest, GetKeepsStatusHeadersAndBodyAndIgnoresProxySettings) {
  ScriptedReply reply = ScriptedReply::text("hello");
  reply.headers.emplace_back("X-Thing", "one");
  reply.headers.emplace_back("x-thing", "two");
  server_.route("GET", "/a", reply);
  // A proxy from the environment would swallow the request: nothing listens there.
  std::string proxy = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  ScopedEnv p1("http_proxy", proxy), p2("HTTP_PROXY", proxy), p3("ALL_PROXY", proxy), p4("no_proxy", std::nullopt);

  auto result = http_request(get(server_.url("/a?q=1")));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(result->head.status, 200);
  EXPECT_EQ(result->head.url, server_.url("/a?q=1"));
  EXPECT_EQ(result->body, "hello");
  ASSERT_NE(result->head.header("X-THING"), nullptr);
  EXPECT_EQ(*result->head.header("X-THING"), "two");
  EXPECT_EQ(result->head.content_length(), 5u);
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/a?q=1");
  EXPECT_EQ(requests[0].query, "q=1");
  // The client adds no identity of its own.
  EXPECT_EQ(requests[0].header("User-Agent"), nullptr);
}

TEST_F(HttpRequestTest, AnErrorStatusNamesTheAddressAndTheRedirectStart) {
  server_.route("GET", "/missing", ScriptedReply::text("gone", 404));
  server_.route("GET", "/moved", redirect_to("/missing"));

  auto direct = http_request(get(server_.url("/missing")));
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().kind, HttpError::Kind::Status);
  EXPECT_EQ(direct.error().status, 404);
  EXPECT_EQ(direct.error().text, server_.url("/missing") + ": status code 404");
  EXPECT_EQ(direct.error().to_core_error(), CoreError::request(direct.error().text));

  auto redirected = http_request(get(server_.url("/moved")));
  ASSERT_FALSE(redirected);
  EXPECT_EQ(redirected.error().text,
            server_.url("/missing") + ": status code 404 (redirected from " + server_.url("/moved") + ")");
}

TEST_F(HttpRequestTest, FollowsAtMostFiveRedirects) {
  for (int i = 0; i < 6; ++i) server_.route("GET", "/r" + std::to_string(i), redirect_to("/r" + std::to_string(i + 1)));
  server_.route("GET", "/r6", ScriptedReply::text("end"));

  auto five = http_request(get(server_.url("/r1")));
  ASSERT_TRUE(five) << five.error().text;
  EXPECT_EQ(five->body, "end");
  EXPECT_EQ(five->head.url, server_.url("/r6"));

  auto six = http_request(get(server_.url("/r0")));
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error().kind, HttpError::Kind::Transport);
  EXPECT_EQ(server_.count("GET", "/r6"), 1u);
}

TEST_F(HttpRequestTest, FormPostSendsFieldsInOrderAndKeepsHeaderValuesOutOfErrors) {
  server_.route("POST", "/ok", ScriptedReply::json(R"({"ok":true})"));
  server_.route("POST", "/denied", ScriptedReply::json(R"({"error":"bad token"})", 401));
  const std::string secret = "Bearer s3cret-key";

  HttpRequest ok = form_post(server_.url("/ok"), {{"magnet", "magnet:?xt=urn:btih:AB&dn=a b"}, {"seed", "2"}});
  ok.headers.emplace_back("Authorization", secret);
  auto sent = http_request(ok);
  ASSERT_TRUE(sent) << sent.error().text;
  auto recorded = server_.requests().back();
  EXPECT_EQ(recorded.body, "magnet=magnet%3A%3Fxt%3Durn%3Abtih%3AAB%26dn%3Da+b&seed=2");
  EXPECT_EQ(*recorded.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(*recorded.header("Authorization"), secret);
  EXPECT_EQ(recorded.header("Expect"), nullptr);

  HttpRequest denied = ok;
  denied.url = server_.url("/denied");
  auto status = http_request(denied);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().status, 401);
  EXPECT_EQ(status.error().text.find("s3cret"), std::string::npos);

  HttpRequest refused = ok;
  refused.url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/x";
  auto transport = http_request(refused);
  ASSERT_FALSE(transport);
  EXPECT_EQ(transport.error().kind, HttpError::Kind::Transport);
  EXPECT_TRUE(transport.error().text.starts_with(refused.url + ": ")) << transport.error().text;
  EXPECT_EQ(transport.error().text.find("s3cret"), std::string::npos);
}

TEST_F(HttpRequestTest, JsonPostCarriesItsType) {
  server_.route("POST", "/j", ScriptedReply::json("{}"));
  ASSERT_TRUE(http_request(json_post(server_.url("/j"), R"({"a":1})")));
  auto recorded = server_.requests().back();
  EXPECT_EQ(recorded.body, R"({"a":1})");
  EXPECT_EQ(*recorded.header("Content-Type"), "application/json");
}

TEST_F(HttpRequestTest, TimeOutsAndShortBodiesTellWhetherTheHeadArrived) {
  ScriptedReply slow_head = ScriptedReply::text("late");
  slow_head.delay = 8s;
  server_.route("GET", "/slow-head", slow_head);
  ScriptedReply slow_body = ScriptedReply::bytes(std::string(4000, 'x'));
  slow_body.piece_size = 1000;
  slow_body.piece_pause = 5s;
  server_.route("GET", "/slow-body", slow_body);
  ScriptedReply cut = ScriptedReply::bytes(std::string(4000, 'x'));
  cut.cut_after = 1000;
  server_.route("GET", "/cut", cut);

  struct Case {
    const char* path;
    bool after_head;
  };
  for (Case c : {Case{"/slow-head", false}, Case{"/slow-body", true}, Case{"/cut", true}}) {
    SCOPED_TRACE(c.path);
    // Long enough for a loaded machine to see the head of /slow-body, far below the server's pauses.
    auto result = http_request(get(server_.url(c.path), 1500ms));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpError::Kind::Transport);
    EXPECT_EQ(result.error().after_head, c.after_head);
    EXPECT_TRUE(result.error().text.starts_with(server_.url(c.path) + ": ")) << result.error().text;
  }
}

TEST_F(HttpRequestTest, BodyLimitAndBodiesWithoutLength) {
  ScriptedReply unsized = ScriptedReply::bytes(std::string(10, 'y'));
  unsized.send_length = false;
  server_.route("GET", "/unsized", unsized);

  HttpRequest fits = get(server_.url("/unsized"));
  fits.body_limit = 10;
  auto whole = http_request(fits);
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->body, std::string(10, 'y'));
  EXPECT_EQ(whole->head.content_length(), std::nullopt);

  HttpRequest tight = fits;
  tight.body_limit = 9;
  auto over = http_request(tight);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, HttpError::Kind::BodyTooLarge);
}

TEST_F(HttpRequestTest, OnlyHttpAndHttpsAreFetched) {
  testing::TempDir tmp;
  testing::write_file(tmp / "f", "local");
  auto result = http_request(get("file://" + (tmp / "f").string()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpError::Kind::Transport);

  server_.route("GET", "/to-file", redirect_to("file://" + (tmp / "f").string()));
  EXPECT_FALSE(http_request(get(server_.url("/to-file"))));
}

// A real TLS server on loopback with a certificate of its own: no system root vouches for it.
TEST(HttpsRequest, ACertificateTheSystemDoesNotTrustIsRefused) {
  testing::TempDir tmp;
  const std::string key = (tmp / "key.pem").string(), cert = (tmp / "cert.pem").string();
  ASSERT_TRUE(testing::wait_success(testing::spawn_quiet({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                          key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                                                          "-addext", "subjectAltName=IP:127.0.0.1"})));
  std::uint16_t port = testing::closed_port();
  pid_t server = testing::spawn_quiet({"openssl", "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + std::to_string(port),
                                       "-cert", cert, "-key", key});
  ASSERT_TRUE(testing::wait_for_listener(server, port, 10s));

  auto result = http_request(get("https://127.0.0.1:" + std::to_string(port) + "/"));
  testing::stop_child(server);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpError::Kind::Transport);
  EXPECT_NE(result.error().text.find("certificate"), std::string::npos) << result.error().text;
}

// A sink that stops after the first piece; the transfer ends with its own error.
class StoppingSink final : public HttpBodySink {
 public:
  Status head(const HttpHead& head) override {
    heads.push_back(head.status);
    return {};
  }
  Status data(std::string_view bytes) override {
    received += bytes.size();
    return fail(CoreError::cancelled(7));
  }
  std::vector<long> heads;
  std::size_t received = 0;
};

TEST_F(HttpRequestTest, ASinkStopsTheTransferWithItsOwnError) {
  server_.route("GET", "/big", ScriptedReply::bytes(std::string(4 << 20, 'z')));
  StoppingSink sink;
  auto result = http_stream(get(server_.url("/big")), sink);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpError::Kind::Aborted);
  EXPECT_TRUE(result.error().after_head);
  EXPECT_EQ(result.error().to_core_error(), CoreError::cancelled(7));
  EXPECT_EQ(sink.heads, std::vector<long>{200});
  EXPECT_LT(sink.received, std::size_t{4} << 20);

  // An empty body still hands over the head; an error status never does.
  server_.route("GET", "/empty", ScriptedReply::bytes(""));
  server_.route("GET", "/err", ScriptedReply::text("no", 500));
  StoppingSink empty;
  EXPECT_TRUE(http_stream(get(server_.url("/empty")), empty));
  EXPECT_EQ(empty.heads, std::vector<long>{200});
  StoppingSink err;
  EXPECT_FALSE(http_stream(get(server_.url("/err")), err));
  EXPECT_TRUE(err.heads.empty());
}

TEST(FormUrlencoded, EncodesLikeABrowserForm) {
  EXPECT_EQ(form_urlencoded({}), "");
  EXPECT_EQ(form_urlencoded({{"a", ""}}), "a=");
  EXPECT_EQ(form_urlencoded({{"k y", "a+b/c~d*e-f.g_h"}, {"é", "100%"}}),
            "k+y=a%2Bb%2Fc%7Ed*e-f.g_h&%C3%A9=100%25");
}

TEST(JsonReply, ABodyThatIsNotJsonIsAnIoErrorWithTheReadersMessage) {
  auto ok = read_json_reply(" {\"a\": [1, 2]} \n");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["a"][1], 2);
  for (std::string_view body : {"", "{", "{} x", "<html>"}) {
    auto bad = read_json_reply(body);
    ASSERT_FALSE(bad) << body;
    EXPECT_EQ(bad.error().kind(), ErrorKind::Io);
    EXPECT_TRUE(bad.error().text().starts_with("io: Failed to read JSON: ")) << bad.error().text();
  }
  EXPECT_EQ(json_reply_error(CoreError::json("missing field `id`")).text(), "io: Failed to read JSON: missing field `id`");
}

// `depth` arrays or objects, one inside the other, around `inner`.
std::string nested(std::size_t depth, std::string_view inner = "1", char open = '[') {
  const char close = open == '[' ? ']' : '}';
  std::string member = open == '{' ? "\"k\":" : "";
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open + member;
  text += inner;
  text.append(depth, close);
  return text;
}

TEST(JsonReply, ArraysAndObjectsNestAtMost128Deep) {
  struct Case {
    std::string body;
    std::string error;  // empty: read
  } cases[] = {
      {nested(128), ""},
      {nested(128, "1", '{'), ""},
      {nested(64, nested(64, "1", '{')), ""},
      {nested(127, R"("[[[[{{{{\"[")"), ""},  // brackets in strings are text
      {nested(129), "recursion limit exceeded at line 1 column 129"},
      {nested(64, nested(65, "1", '{')), "recursion limit exceeded at line 1 column 385"},
      {"[\n" + nested(128), "recursion limit exceeded at line 2 column 128"},
      {nested(100000), "recursion limit exceeded at line 1 column 129"},
      {nested(129, "x"), "recursion limit exceeded at line 1 column 129"},  // checked before the rest
  };
  for (const auto& c : cases) {
    auto read = read_json_reply(c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << c.body.substr(0, 40) << " " << read.error().text();
    } else {
      ASSERT_FALSE(read) << c.body.substr(0, 40);
      EXPECT_EQ(read.error(), CoreError::io("Failed to read JSON: " + c.error)) << c.body.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace quorvex
