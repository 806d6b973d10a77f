#include "command_bodies.hpp"
#include "quorvex/pad/pad_sender.hpp"
#include "quorvex/pad/pad_state.hpp"

namespace quorvex::app::commands {

// The address and port come from the page (it passes the settings' sys-con target), not from the settings.
CommandResult pad_set(AppState&, const CommandArgs& args) {
  auto addr = ARG(args.text("addr"));
  auto port = ARG(args.u16("port"));
  auto buttons = ARG(args.text_list("buttons"));
  auto left = ARG(args.stick("left"));
  auto right = ARG(args.stick("right"));
  return answer_status(send_pad_input(addr, port, buttons, left, right));
}

CommandResult pad_release(AppState&, const CommandArgs& args) {
  auto addr = ARG(args.text("addr"));
  auto port = ARG(args.u16("port"));
  // Everything zero, active 0 included: sys-con lets go of the controller.
  return answer_status(send_pad_packet(addr, port, PadState{}));
}

}  // namespace quorvex::app::commands
