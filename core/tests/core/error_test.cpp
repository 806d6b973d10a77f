#include "quorvex/core/error.hpp"

#include <cerrno>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(CoreError, TextsOfEveryVariant) {
  struct Case {
    CoreError error;
    const char* text;
  };
  const Case cases[] = {
      {CoreError::io("disk gone"), "io: disk gone"},
      {CoreError::json("missing field `addr` at line 3 column 14"), "json: missing field `addr` at line 3 column 14"},
      {CoreError::http(""), "http: "},
      {CoreError::request("http://x/: status code 404"), "http://x/: status code 404"},
      {CoreError::ftp("PASV failed"), "ftp: PASV failed"},
      {CoreError::device_required("no FTP host is configured; add one on the Devices page"),
       "device required: no FTP host is configured; add one on the Devices page"},
      {CoreError::not_found("x"), "not found: x"},
      {CoreError::invalid_data("unknown target y"), "invalid data: unknown target y"},
      {CoreError::cancelled(7), "job 7 was cancelled"},
      {CoreError::message(""), ""},
      {CoreError::message("as is"), "as is"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core_error_text(c.error), c.text);
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
  }
}

TEST(CoreError, OsErrorsCarryDescriptionAndNumber) {
  EXPECT_EQ(CoreError::io_errno(ENOENT).text(), "io: No such file or directory (os error 2)");
}

Result<int> half(int v) {
  if (v % 2) return fail(CoreError::invalid_data("odd"));
  return v / 2;
}

Status check_even(int v) {
  if (v % 2) return fail(CoreError::invalid_data("odd"));
  return {};
}

Result<int> quarter(int v) {
  TRY(check_even(v));
  int h = TRY(half(v));
  return TRY(half(h));
}

TEST(CoreError, TryPropagatesFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  EXPECT_EQ(quarter(6).error().text(), "invalid data: odd");
  EXPECT_EQ(quarter(3).error().kind(), ErrorKind::InvalidData);
}

}  // namespace
}  // namespace quorvex
