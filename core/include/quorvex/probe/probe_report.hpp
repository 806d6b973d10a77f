#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvex/mtp/storage_entry.hpp"

namespace quorvex {

// What of the console could be reached at one moment.
struct ProbeReport {
  bool mtp_ok = false;
  std::string mtp_serial;
  std::string mtp_product;
  std::vector<StorageEntry> storages;
  bool tinfoil_ok = false;
  bool ftp_ok = false;
  // From the start of the FTP connect to the end of the PWD reply; 0 without a connection.
  std::uint64_t ftp_ms = 0;
  bool syscon_ok = false;
  // The first failure recorded: the MTP one, else the FTP connect one.
  std::string message;

  bool operator==(const ProbeReport&) const = default;
};

// One compact JSON object, keys in the order of the fields.
void write_probe_report_json(const ProbeReport& report, std::string& out);

}  // namespace quorvex
