#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

// What sending one file to the console did.
struct SendResult {
  std::string transport;    // "mtp", "tinfoil" or "network"
  std::string destination;  // "/switch", "SD install", "NAND install", "USB install" or "{addr}:{port}"
  std::uint64_t bytes = 0;

  bool operator==(const SendResult&) const = default;
};

// Compact JSON object with the keys transport, destination, bytes in this order.
void write_send_result_json(const SendResult& result, std::string& out);

}  // namespace quorvex
