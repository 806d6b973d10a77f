#include "quorvex/http/service_base.hpp"

namespace quorvex {

std::string ServiceBase::get() const {
  std::lock_guard lock(mutex_);
  return override_ ? *override_ : default_;
}

void ServiceBase::override_for_tests(std::optional<std::string> address) {
  std::lock_guard lock(mutex_);
  override_ = std::move(address);
}

}  // namespace quorvex
