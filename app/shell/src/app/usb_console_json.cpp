#include "usb_console_json.hpp"

#include "quorvex/config/config.hpp"

namespace quorvex::app {

void write_usb_console_json(const std::optional<UsbConsole>& console, std::string& out) {
  if (!console) {
    out += "null";
    return;
  }
  out += "{\"product\":";
  write_json_string(console->product, out);
  out += ",\"serial\":";
  write_json_string(console->serial, out);
  out += '}';
}

}  // namespace quorvex::app
