#include "quorvex/tinfoil/usb_console.hpp"

#include "quorvex/usb/console_usb_ids.hpp"

namespace quorvex {

std::optional<UsbConsole> find_usb_console(UsbBus& bus) {
  auto devices = bus.devices();
  if (!devices) return std::nullopt;
  for (const auto& device : *devices) {
    if (device.vendor_id != console_usb_vendor_id || device.product_id != tinfoil_usb_product_id) continue;
    return UsbConsole{device.product.value_or("Nintendo Switch"), device.serial.value_or("")};
  }
  return std::nullopt;
}

std::optional<UsbConsole> find_usb_console() {
  auto bus = make_system_usb_bus();
  return find_usb_console(*bus);
}

}  // namespace quorvex
