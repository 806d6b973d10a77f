#pragma once

#include <chrono>
#include <string>

namespace quorvex {

// How long a torrent wait pauses between polls and when it gives up.
struct DebridWait {
  std::chrono::milliseconds pause;
  std::chrono::milliseconds deadline;
};

// Where the debrid services answer and how their torrent waits are paced; tests point the bases
// at loopback servers and shorten the waits.
struct DebridServices {
  std::string real_debrid_base = "https://api.real-debrid.com/rest/1.1";
  std::string torbox_base = "https://api.torbox.app/v1/api";
  DebridWait real_debrid_wait{std::chrono::seconds(3), std::chrono::seconds(240)};
  DebridWait torbox_wait{std::chrono::seconds(4), std::chrono::seconds(300)};
};

}  // namespace quorvex
