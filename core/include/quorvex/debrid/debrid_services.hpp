#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "quorvex/http/service_base.hpp"

namespace quorvex {

// API bases: https://api.real-debrid.com/rest/1.1 and https://api.torbox.app/v1/api.
[[nodiscard]] ServiceBase& real_debrid_base();
[[nodiscard]] ServiceBase& torbox_base();

// How a torrent wait paces its polls and when it gives up.
struct DebridWait {
  std::chrono::milliseconds pause;
  std::chrono::milliseconds deadline;
};

// One service's wait: a constant that tests can shorten.
class DebridWaitSetting {
 public:
  explicit DebridWaitSetting(DebridWait wait) : default_(wait) {}
  DebridWaitSetting(const DebridWaitSetting&) = delete;
  DebridWaitSetting& operator=(const DebridWaitSetting&) = delete;

  [[nodiscard]] DebridWait get() const;
  // Tests only: nullopt restores the constant.
  void override_for_tests(std::optional<DebridWait> wait);

 private:
  DebridWait default_;
  mutable std::mutex mutex_;
  std::optional<DebridWait> override_;
};

// Real-Debrid: a poll every 3 s for 240 s. TorBox: every 4 s for 300 s.
[[nodiscard]] DebridWaitSetting& real_debrid_wait();
[[nodiscard]] DebridWaitSetting& torbox_wait();

}  // namespace quorvex
