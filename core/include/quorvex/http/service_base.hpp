#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

// The base address of a web service: one constant, which tests can point at a loopback server.
class ServiceBase {
 public:
  explicit ServiceBase(std::string_view address) : default_(address) {}
  ServiceBase(const ServiceBase&) = delete;
  ServiceBase& operator=(const ServiceBase&) = delete;

  // The address in force.
  [[nodiscard]] std::string get() const;
  [[nodiscard]] const std::string& default_address() const { return default_; }
  // Tests only: nullopt restores the constant.
  void override_for_tests(std::optional<std::string> address);

 private:
  std::string default_;
  mutable std::mutex mutex_;
  std::optional<std::string> override_;
};

}  // namespace quorvex
