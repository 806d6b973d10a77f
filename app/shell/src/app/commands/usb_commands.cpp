#include <string>

#include "../usb_console_json.hpp"
#include "command_bodies.hpp"
#include "quorvex/tinfoil/usb_console.hpp"

namespace quorvex::app::commands {

// A bus that cannot be listed counts as no console.
CommandResult tinfoil_attached(AppState&, const CommandArgs&) {
  std::string out;
  write_usb_console_json(find_usb_console(), out);
  return answer_json(std::move(out));
}

}  // namespace quorvex::app::commands
