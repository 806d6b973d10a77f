#include "quorvex/net/peer_owner.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "quorvex/core/fd.hpp"

namespace quorvex {
namespace {

// IPv4 addresses are held in their IPv4-mapped IPv6 form, as an IPv6 socket connected over IPv4 shows them.
struct SocketEnd {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
  bool operator==(const SocketEnd&) const = default;
};

struct ConnectionEnds {
  SocketEnd local;
  SocketEnd remote;
};

constexpr std::array<std::uint8_t, 12> v4_mapped_prefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Kernel TCP states whose table entries are not connected sockets: they name no owner (or the listener's).
constexpr unsigned tcp_time_wait = 6;
constexpr unsigned tcp_listen = 10;
constexpr unsigned tcp_new_syn_recv = 12;

// Only a socket that a process still holds open (it has an inode) names its owner: a closed one left to finish
// its shutdown reads as root's.
bool names_owner(unsigned state, unsigned long inode) {
  return inode != 0 && state != tcp_time_wait && state != tcp_listen && state != tcp_new_syn_recv;
}

CoreError no_peer_socket() { return CoreError::not_found("no local socket for the peer"); }

bool is_v4(const SocketEnd& end) {
  return std::equal(v4_mapped_prefix.begin(), v4_mapped_prefix.end(), end.address.begin());
}

void set_v4(SocketEnd& end, const void* four_bytes) {
  std::copy(v4_mapped_prefix.begin(), v4_mapped_prefix.end(), end.address.begin());
  std::memcpy(end.address.data() + 12, four_bytes, 4);
}

Result<SocketEnd> socket_end(const sockaddr_storage& address) {
  SocketEnd end;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    set_v4(end, &v4.sin_addr);
    end.port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(end.address.data(), &v6.sin6_addr, 16);
    end.port = ntohs(v6.sin6_port);
  } else {
    return fail(CoreError::invalid_data("not a TCP/IP connection"));
  }
  return end;
}

Result<ConnectionEnds> connection_ends(int connection) {
  sockaddr_storage local{};
  sockaddr_storage remote{};
  socklen_t local_length = sizeof local;
  socklen_t remote_length = sizeof remote;
  if (::getsockname(connection, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
      ::getpeername(connection, reinterpret_cast<sockaddr*>(&remote), &remote_length) != 0)
    return fail(CoreError::last_os_error());
  return ConnectionEnds{TRY(socket_end(local)), TRY(socket_end(remote))};
}

void put_address(__be32 (&field)[4], const SocketEnd& end, bool v4) {
  if (v4)
    std::memcpy(&field[0], end.address.data() + 12, 4);
  else
    std::memcpy(field, end.address.data(), 16);
}

SocketEnd reply_end(std::uint8_t family, const __be32 (&address)[4], __be16 port) {
  SocketEnd end;
  if (family == AF_INET)
    set_v4(end, &address[0]);
  else
    std::memcpy(end.address.data(), address, 16);
  end.port = ntohs(port);
  return end;
}

// "0100007F:1F90": the kernel prints each 32-bit word of the address as a number in host byte order, so its
// bytes in memory are the address's bytes; the port is a plain number.
bool parse_proc_end(std::string_view text, SocketEnd& end) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || (colon != 8 && colon != 32)) return false;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t word = 0; word < colon / 8; ++word) {
    std::uint32_t value = 0;
    const char* first = text.data() + word * 8;
    if (std::from_chars(first, first + 8, value, 16).ptr != first + 8) return false;
    std::memcpy(bytes.data() + word * 4, &value, 4);
  }
  if (colon == 8)
    set_v4(end, bytes.data());
  else
    end.address = bytes;
  std::string_view port = text.substr(colon + 1);
  return std::from_chars(port.data(), port.data() + port.size(), end.port, 16).ptr == port.data() + port.size();
}

// The uid of the table's live socket whose local end is `local` and remote end `remote`.
std::optional<uid_t> find_in_proc_table(std::istream& table, const SocketEnd& local, const SocketEnd& remote) {
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_text, remote_text, state_text, queues, timer, retransmits;
    unsigned long uid = 0, timeout = 0, inode = 0;
    if (!(fields >> slot >> local_text >> remote_text >> state_text >> queues >> timer >> retransmits >> uid >>
          timeout >> inode))
      continue;
    SocketEnd entry_local, entry_remote;
    if (!parse_proc_end(local_text, entry_local) || entry_local != local) continue;
    if (!parse_proc_end(remote_text, entry_remote) || entry_remote != remote) continue;
    unsigned state = 0;
    if (std::from_chars(state_text.data(), state_text.data() + state_text.size(), state, 16).ec != std::errc() ||
        !names_owner(state, inode))
      continue;
    return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

}  // namespace

Result<uid_t> peer_owner_by_sock_diag(int connection) {
  ConnectionEnds ends = TRY(connection_ends(connection));
  bool v4 = is_v4(ends.local) && is_v4(ends.remote);
  UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!netlink) return fail(CoreError::last_os_error());

  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = v4 ? AF_INET : AF_INET6;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  // One socket by its exact addresses: the peer's, whose local end is our remote one.
  request.body.id.idiag_sport = htons(ends.remote.port);
  request.body.id.idiag_dport = htons(ends.local.port);
  put_address(request.body.id.idiag_src, ends.remote, v4);
  put_address(request.body.id.idiag_dst, ends.local, v4);
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(netlink.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return fail(CoreError::last_os_error());

  // The kernel answers while handling the request, so the answer is there already.
  alignas(nlmsghdr) char buffer[8192];
  ssize_t length = ::recv(netlink.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (length < 0) return fail(CoreError::last_os_error());
  auto remaining = static_cast<unsigned>(length);
  for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
       message = NLMSG_NEXT(message, remaining)) {
    if (message->nlmsg_type == NLMSG_ERROR) {
      const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
      if (error->error == -ENOENT) return fail(no_peer_socket());
      return fail(CoreError::io_errno(-error->error));
    }
    if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
      continue;
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
    // The lookup falls back to a listening socket on the peer's port; only the connected socket counts.
    if (!names_owner(found->idiag_state, found->idiag_inode) ||
        reply_end(found->idiag_family, found->id.idiag_src, found->id.idiag_sport) != ends.remote ||
        reply_end(found->idiag_family, found->id.idiag_dst, found->id.idiag_dport) != ends.local)
      return fail(no_peer_socket());
    return static_cast<uid_t>(found->idiag_uid);
  }
  return fail(CoreError::io("no answer from sock_diag"));
}

Result<uid_t> peer_owner_by_proc_tables(int connection) {
  ConnectionEnds ends = TRY(connection_ends(connection));
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream table(path);
    if (!table) return fail(CoreError::io(std::string(path) + ": cannot be read"));
    if (auto uid = find_in_proc_table(table, ends.remote, ends.local)) return *uid;
  }
  return fail(no_peer_socket());
}

Result<uid_t> local_peer_owner(int connection) {
  auto uid = peer_owner_by_sock_diag(connection);
  if (uid || uid.error().kind() == ErrorKind::InvalidData) return uid;
  // A kernel without TCP sock_diag answers with an error too; the /proc tables then decide.
  return peer_owner_by_proc_tables(connection);
}

}  // namespace quorvex
