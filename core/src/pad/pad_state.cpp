#include "quorvex/pad/pad_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

constexpr std::pair<std::string_view, PadButton> button_names[] = {
    {"x", PadButton::X},          {"a", PadButton::A},          {"b", PadButton::B},
    {"y", PadButton::Y},          {"ls", PadButton::LStick},    {"lstick", PadButton::LStick},
    {"rs", PadButton::RStick},    {"rstick", PadButton::RStick}, {"l", PadButton::L},
    {"r", PadButton::R},          {"zl", PadButton::Zl},        {"zr", PadButton::Zr},
    {"minus", PadButton::Minus},  {"-", PadButton::Minus},      {"plus", PadButton::Plus},
    {"+", PadButton::Plus},       {"up", PadButton::Up},        {"right", PadButton::Right},
    {"down", PadButton::Down},    {"left", PadButton::Left},    {"capture", PadButton::Capture},
    {"home", PadButton::Home},
};

std::int16_t stick_axis(float v) {
  if (std::isnan(v)) return 0;
  const float scaled = std::round(std::clamp(v, -1.0F, 1.0F) * 32767.0F);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
}

void put_u16(PadDatagram& d, std::size_t at, std::uint16_t v) {
  d[at] = static_cast<std::uint8_t>(v);
  d[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(PadDatagram& d, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

Result<PadButton> parse_pad_button(std::string_view name) {
  const std::string key = text::ascii_lowercase(text::trim_unicode_whitespace(name));
  for (const auto& [text, button] : button_names)
    if (text == key) return button;
  return fail(CoreError::invalid_data(fmt::format("unknown button '{}'", key)));
}

Result<PadState> parse_pad_stick(PadState state, std::string_view stick, float x, float y) {
  const std::string key = text::ascii_lowercase(stick);
  if (key == "l") {
    state.left_x = stick_axis(x);
    state.left_y = stick_axis(y);
  } else if (key == "r") {
    state.right_x = stick_axis(x);
    state.right_y = stick_axis(y);
  } else {
    return fail(CoreError::invalid_data(fmt::format("unknown stick '{}'", key)));
  }
  return state;
}

PadDatagram encode_pad_datagram(const PadState& state) {
  PadDatagram d{};
  d[0] = 'S', d[1] = 'C', d[2] = 'N', d[3] = 'P';
  put_u16(d, 4, 1);
  d[6] = state.active;
  put_u32(d, 8, state.buttons);
  put_u16(d, 12, static_cast<std::uint16_t>(state.left_x));
  put_u16(d, 14, static_cast<std::uint16_t>(state.left_y));
  put_u16(d, 16, static_cast<std::uint16_t>(state.right_x));
  put_u16(d, 18, static_cast<std::uint16_t>(state.right_y));
  // The motion fields: at rest, gravity along y.
  put_u32(d, 24, std::bit_cast<std::uint32_t>(9.80665F));
  return d;
}

}  // namespace quorvex
