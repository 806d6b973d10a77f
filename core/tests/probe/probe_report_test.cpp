#include "quorvex/probe/probe_report.hpp"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(ProbeReportJson, EmptyReportIsCompactWithEveryKeyInOrder) {
  std::string out = "prefix:";
  write_probe_report_json(ProbeReport{}, out);
  EXPECT_EQ(out,
            "prefix:{\"mtp_ok\":false,\"mtp_serial\":\"\",\"mtp_product\":\"\",\"storages\":[],\"tinfoil_ok\":false,"
            "\"ftp_ok\":false,\"ftp_ms\":0,\"syscon_ok\":false,\"message\":\"\"}");
}

TEST(ProbeReportJson, FullReportWithStoragesAndEscapedTexts) {
  ProbeReport report;
  report.mtp_ok = true;
  report.mtp_serial = "XKW1000";
  report.mtp_product = "Nintendo Switch";
  report.storages = {StorageEntry{65537, "SD Card", StorageKind::Sd, 1024, 4096, true}};
  report.tinfoil_ok = true;
  report.ftp_ok = true;
  report.ftp_ms = 18446744073709551615ULL;
  report.syscon_ok = true;
  report.message = "ftp: \"quoted\"\nline";
  std::string out;
  write_probe_report_json(report, out);
  EXPECT_EQ(out,
            "{\"mtp_ok\":true,\"mtp_serial\":\"XKW1000\",\"mtp_product\":\"Nintendo Switch\",\"storages\":"
            "[{\"id\":65537,\"description\":\"SD Card\",\"kind\":\"sd\",\"free_bytes\":1024,\"total_bytes\":4096,"
            "\"writable\":true}],\"tinfoil_ok\":true,\"ftp_ok\":true,\"ftp_ms\":18446744073709551615,"
            "\"syscon_ok\":true,\"message\":\"ftp: \\\"quoted\\\"\\nline\"}");
}

}  // namespace
}  // namespace quorvex
