#pragma once

#include <optional>
#include <string>

#include "quorvex/tinfoil/usb_console.hpp"

namespace quorvex::app {

// null, or {"product":…,"serial":…}.
void write_usb_console_json(const std::optional<UsbConsole>& console, std::string& out);

}  // namespace quorvex::app
