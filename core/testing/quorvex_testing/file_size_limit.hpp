#pragma once

#include <cstdint>
#include <functional>

namespace quorvex::testing {

// Runs `body` in a forked child whose files cannot grow beyond `limit` bytes (RLIMIT_FSIZE, with SIGXFSZ
// ignored so an oversized write fails with EFBIG instead of killing the child). Returns the child's exit
// code (body's result), or -1 when it did not exit normally. Use no test assertions inside `body`.
[[nodiscard]] int run_with_file_size_limit(std::uint64_t limit, const std::function<int()>& body);

}  // namespace quorvex::testing
