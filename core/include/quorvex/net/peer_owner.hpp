#pragma once

#include <sys/types.h>

#include "quorvex/core/error.hpp"

namespace quorvex {

// The user owning the other end of a TCP connection made on this machine: in the kernel's socket table, the
// socket whose local address and port are the connection's remote ones names its owner. Asks the sock_diag
// netlink interface; reads /proc/net/tcp and tcp6 when that gives no answer.
// Failure: NotFound "no local socket for the peer" when no live socket has that address (the peer has closed,
// or it is on another machine); InvalidData "not a TCP/IP connection"; the I/O error of reading the table.
[[nodiscard]] Result<uid_t> local_peer_owner(int connection);

// The two readings on their own, for tests.
[[nodiscard]] Result<uid_t> peer_owner_by_sock_diag(int connection);
[[nodiscard]] Result<uid_t> peer_owner_by_proc_tables(int connection);

}  // namespace quorvex
