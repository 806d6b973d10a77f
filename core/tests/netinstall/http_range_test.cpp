#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quorvex/netinstall/http_range.hpp"
#include "quorvex/netinstall/lan_install.hpp"

namespace quorvex {
namespace {

TEST(ParseByteRange, OnAThousandByteFile) {
  struct Case {
    std::string value;
    std::optional<ByteRange> want;
  } cases[] = {
      {"bytes=0-99", ByteRange{0, 99}},
      {"bytes=900-", ByteRange{900, 999}},
      {"bytes=0-5000", ByteRange{0, 999}},
      {"bytes=999-999", ByteRange{999, 999}},
      {"  bytes= 10 - 20 ", ByteRange{10, 20}},
      {"bytes=+5-+6", ByteRange{5, 6}},
      {"bytes=-100", std::nullopt},
      {"bytes=5-3", std::nullopt},
      {"bytes=1000-", std::nullopt},
      {"bytes=0-99,200-299", std::nullopt},
      {"bytes=0", std::nullopt},
      {"bytes=a-1", std::nullopt},
      {"bytes=+-1", std::nullopt},
      {"Bytes=0-1", std::nullopt},
      {"items=0-1", std::nullopt},
      {"bytes=18446744073709551616-", std::nullopt},
      {"bytes=0-18446744073709551616", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_byte_range(c.value, 1000), c.want) << c.value;
}

TEST(ParseByteRange, EmptyFileHasNoRange) {
  EXPECT_EQ(parse_byte_range("bytes=0-", 0), std::nullopt);
  EXPECT_EQ(parse_byte_range("bytes=0-0", 0), std::nullopt);
}

TEST(ResponseHead, WholeFileAndRange) {
  EXPECT_EQ(write_response_head(1000, std::nullopt),
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000\r\n"
            "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(write_response_head(1000, ByteRange{900, 999}),
            "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Length: 100\r\n"
            "Content-Range: bytes 900-999/1000\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n");
}

TEST(InstallUrlList, OneUrlPerFileInOrder) {
  EXPECT_EQ(install_url_list({"/data/game one.nsp", "rel/b\xff.xci", "/"}, "192.168.1.20", 40123),
            "http://192.168.1.20:40123/0/game%20one.nsp\n"
            "http://192.168.1.20:40123/1/b%EF%BF%BD.xci\n"
            "http://192.168.1.20:40123/2/");
}

TEST(LocalIpv4, IsADottedQuadOrNothing) {
  // Connecting a UDP socket sends nothing; the answer depends on this machine's routes.
  if (auto ip = local_ipv4()) {
    unsigned a, b, c, d;
    char tail;
    EXPECT_EQ(std::sscanf(ip->c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail), 4) << *ip;
  }
}

}  // namespace
}  // namespace quorvex
