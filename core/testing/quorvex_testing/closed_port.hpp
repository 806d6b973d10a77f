#pragma once

#include <cstdint>

namespace quorvex::testing {

// A loopback port that nothing listens on (bound, then released).
[[nodiscard]] std::uint16_t closed_port();

}  // namespace quorvex::testing
