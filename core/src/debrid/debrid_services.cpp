#include "quorvex/debrid/debrid_services.hpp"

namespace quorvex {

ServiceBase& real_debrid_base() {
  static ServiceBase base("https://api.real-debrid.com/rest/1.1");
  return base;
}

ServiceBase& torbox_base() {
  static ServiceBase base("https://api.torbox.app/v1/api");
  return base;
}

DebridWait DebridWaitSetting::get() const {
  std::lock_guard lock(mutex_);
  return override_.value_or(default_);
}

void DebridWaitSetting::override_for_tests(std::optional<DebridWait> wait) {
  std::lock_guard lock(mutex_);
  override_ = wait;
}

DebridWaitSetting& real_debrid_wait() {
  static DebridWaitSetting wait({std::chrono::seconds(3), std::chrono::seconds(240)});
  return wait;
}

DebridWaitSetting& torbox_wait() {
  static DebridWaitSetting wait({std::chrono::seconds(4), std::chrono::seconds(300)});
  return wait;
}

}  // namespace quorvex
