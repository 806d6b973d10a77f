#pragma once

#include <cstdint>

namespace quorvex {

// The console's vendor id on USB, whatever mode it is in (MTP responder, Tinfoil USB install).
inline constexpr std::uint16_t console_usb_vendor_id = 0x057E;
// The product id the console shows in Tinfoil USB install mode.
inline constexpr std::uint16_t tinfoil_usb_product_id = 0x3000;

}  // namespace quorvex
