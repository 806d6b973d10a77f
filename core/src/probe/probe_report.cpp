#include "quorvex/probe/probe_report.hpp"

#include <fmt/format.h>

#include "quorvex/config/config.hpp"

namespace quorvex {
namespace {

void write_bool(bool value, std::string& out) { out += value ? "true" : "false"; }

}  // namespace

void write_probe_report_json(const ProbeReport& report, std::string& out) {
  out += "{\"mtp_ok\":";
  write_bool(report.mtp_ok, out);
  out += ",\"mtp_serial\":";
  write_json_string(report.mtp_serial, out);
  out += ",\"mtp_product\":";
  write_json_string(report.mtp_product, out);
  out += ",\"storages\":";
  write_storages_json(report.storages, out);
  out += ",\"tinfoil_ok\":";
  write_bool(report.tinfoil_ok, out);
  out += ",\"ftp_ok\":";
  write_bool(report.ftp_ok, out);
  out += fmt::format(",\"ftp_ms\":{}", report.ftp_ms);
  out += ",\"syscon_ok\":";
  write_bool(report.syscon_ok, out);
  out += ",\"message\":";
  write_json_string(report.message, out);
  out += '}';
}

}  // namespace quorvex
