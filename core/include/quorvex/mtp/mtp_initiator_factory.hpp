#pragma once

#include <functional>
#include <memory>

#include "quorvex/mtp/mtp_initiator.hpp"

namespace quorvex {

// Makes the initiator connect_mtp opens devices with. Empty: the libmtp initiator.
using MtpInitiatorFactory = std::function<std::unique_ptr<MtpInitiator>()>;

// Installs a factory for the whole process and returns the one it replaces. Tests install
// the in-memory responder here (quorvex::testing::ScopedFakeMtp does it for a scope).
MtpInitiatorFactory replace_mtp_initiator_factory(MtpInitiatorFactory factory);

// A fresh initiator from the installed factory, else the libmtp one.
[[nodiscard]] std::unique_ptr<MtpInitiator> make_mtp_initiator();

// The real initiator over libmtp (devices opened uncached).
[[nodiscard]] std::unique_ptr<MtpInitiator> make_libmtp_initiator();

}  // namespace quorvex
