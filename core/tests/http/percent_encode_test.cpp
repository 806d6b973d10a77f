#include <string>

#include <gtest/gtest.h>

#include "quorvex/http/percent_encode.hpp"

namespace quorvex {
namespace {

TEST(PercentEncode, KeepsUnreservedBytesOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"game one.nsp", "game%20one.nsp"},
      {"zelda botw", "zelda%20botw"},
      {" mario ", "%20mario%20"},
      {"a/b", "a%2Fb"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"\xC3\xA9", "%C3%A9"},
      {"a/b?c#d&e+f%=", "a%2Fb%3Fc%23d%26e%2Bf%25%3D"},
      {"\xEF\xBF\xBD", "%EF%BF%BD"},
      {std::string("\0\x7f", 2), "%00%7F"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorvex
