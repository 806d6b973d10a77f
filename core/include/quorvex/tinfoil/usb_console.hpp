#pragma once

#include <optional>
#include <string>

#include "quorvex/usb/usb_bus.hpp"

namespace quorvex {

// A console found in Tinfoil USB install mode.
struct UsbConsole {
  std::string product;  // "Nintendo Switch" when the device reports none
  std::string serial;   // empty when the device reports none

  bool operator==(const UsbConsole&) const = default;
};

// The first attached device with the console's ids; none when there is none or the bus cannot be listed.
// Opens nothing.
[[nodiscard]] std::optional<UsbConsole> find_usb_console();
[[nodiscard]] std::optional<UsbConsole> find_usb_console(UsbBus& bus);

}  // namespace quorvex
