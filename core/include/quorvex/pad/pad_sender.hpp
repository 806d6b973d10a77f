#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/pad/pad_state.hpp"

namespace quorvex {

// x, y of one stick, each -1..1.
using PadStick = std::pair<float, float>;

// Sends the state's datagram three times to "{address}:{port}" over UDP, resolving the target before each
// send. A blank address fails before any socket is opened. No answer is awaited.
[[nodiscard]] Status send_pad_packet(std::string_view address, std::uint16_t port, const PadState& state);

// An active state from button names and optional sticks, then send_pad_packet; the first unknown name fails
// and nothing is sent.
[[nodiscard]] Status send_pad_input(std::string_view address, std::uint16_t port, const std::vector<std::string>& buttons,
                                    std::optional<PadStick> left, std::optional<PadStick> right);

}  // namespace quorvex
