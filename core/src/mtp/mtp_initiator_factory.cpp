#include "quorvex/mtp/mtp_initiator_factory.hpp"

#include <mutex>
#include <utility>

namespace quorvex {
namespace {

std::mutex factory_mutex;  // taken alone, never with another lock of the system
MtpInitiatorFactory installed_factory;

}  // namespace

MtpInitiatorFactory replace_mtp_initiator_factory(MtpInitiatorFactory factory) {
  std::lock_guard guard(factory_mutex);
  std::swap(installed_factory, factory);
  return factory;
}

std::unique_ptr<MtpInitiator> make_mtp_initiator() {
  MtpInitiatorFactory factory;
  {
    std::lock_guard guard(factory_mutex);
    factory = installed_factory;
  }
  return factory ? factory() : make_libmtp_initiator();
}

}  // namespace quorvex
