#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "quorvex/core/error.hpp"

namespace quorvex {

// One complete gamepad state as sys-con takes it.
struct PadState {
  std::uint32_t buttons = 0;  // bit mask, bit numbers per PadButton
  std::int16_t left_x = 0;
  std::int16_t left_y = 0;
  std::int16_t right_x = 0;
  std::int16_t right_y = 0;
  std::uint8_t active = 0;  // 1 for a pressed state, 0 for the released one

  bool operator==(const PadState&) const = default;
};

// Each value is the bit the button sets in PadState::buttons.
enum class PadButton : std::uint8_t {
  X = 1,
  A = 2,
  B = 3,
  Y = 4,
  LStick = 5,
  RStick = 10,
  L = 15,
  R = 16,
  Zl = 17,
  Zr = 18,
  Minus = 19,
  Plus = 20,
  Up = 21,
  Right = 22,
  Down = 23,
  Left = 24,
  Capture = 25,
  Home = 26,
};

[[nodiscard]] constexpr std::uint32_t pad_button_mask(PadButton button) {
  return std::uint32_t{1} << static_cast<unsigned>(button);
}

// Trimmed and ASCII-lowercased, then matched exactly ("a", "zr", "lstick", "-", ...).
[[nodiscard]] Result<PadButton> parse_pad_button(std::string_view name);

// Sets stick "l" or "r" (ASCII case ignored) from x, y in -1..1: clamped, scaled by 32767, rounded half away
// from zero.
[[nodiscard]] Result<PadState> parse_pad_stick(PadState state, std::string_view stick, float x, float y);

inline constexpr std::size_t pad_datagram_size = 44;
using PadDatagram = std::array<std::uint8_t, pad_datagram_size>;

// The little-endian "SCNP" datagram of a state.
[[nodiscard]] PadDatagram encode_pad_datagram(const PadState& state);

}  // namespace quorvex
