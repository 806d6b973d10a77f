#include "quorvex/usb/usb_bus.hpp"

namespace quorvex {

std::optional<UsbError> check_bulk_endpoint(const UsbInterfaceInfo& interface, std::uint8_t address, bool want_in,
                                            bool already_open) {
  for (const auto& endpoint : interface.endpoints) {
    if (endpoint.address != address) continue;
    if (usb_endpoint_is_in(address) != want_in) return UsbError{UsbFault::Failed, "incorrect endpoint direction"};
    if (endpoint.type != UsbTransferType::Bulk) return UsbError{UsbFault::Failed, "incorrect endpoint type"};
    if (already_open) return UsbError{UsbFault::Failed, "endpoint already in use"};
    return std::nullopt;
  }
  return UsbError{UsbFault::Failed, "specified endpoint does not exist on this interface"};
}

}  // namespace quorvex
