#include "quorvex/net/peer_owner.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/core/fd.hpp"

namespace quorvex {
namespace {

struct Reader {
  const char* name;
  std::function<Result<uid_t>(int)> lookup;
};

const std::vector<Reader> readers = {
    {"sock_diag", peer_owner_by_sock_diag},
    {"/proc tables", peer_owner_by_proc_tables},
    {"both", local_peer_owner},
};

class LoopbackListener {
 public:
  LoopbackListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_.get(), 8) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("loopback listener");
    port_ = ntohs(address.sin_port);
  }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] UniqueFd accept() const { return UniqueFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC)); }

 private:
  UniqueFd fd_;
  std::uint16_t port_ = 0;
};

// A client of 127.0.0.1:port, over IPv4 or as an IPv6 socket through its IPv4-mapped address; -1 on failure.
// Only calls that are safe in a forked child.
int connect_client(std::uint16_t port, bool mapped) {
  int fd = ::socket(mapped ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int result;
  if (mapped) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr.s6_addr[10] = address.sin6_addr.s6_addr[11] = 0xff;
    address.sin6_addr.s6_addr[12] = 127;
    address.sin6_addr.s6_addr[15] = 1;
    result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (result != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(PeerOwner, NamesTheUserOfTheClientSocketForIpv4AndMappedClients) {
  LoopbackListener listener;
  for (bool mapped : {false, true}) {
    UniqueFd client(connect_client(listener.port(), mapped));
    ASSERT_TRUE(client) << mapped;
    UniqueFd served = listener.accept();
    for (const auto& reader : readers) {
      auto uid = reader.lookup(served.get());
      ASSERT_TRUE(uid) << reader.name << " mapped=" << mapped << ": " << uid.error().text();
      EXPECT_EQ(*uid, ::geteuid()) << reader.name << " mapped=" << mapped;
    }
  }
}

TEST(PeerOwner, AClientThatHasClosedNamesNoOwner) {
  LoopbackListener listener;
  UniqueFd client(connect_client(listener.port(), false));
  ASSERT_TRUE(client);
  UniqueFd served = listener.accept();
  client.reset();
  for (const auto& reader : readers) {
    auto uid = reader.lookup(served.get());
    ASSERT_FALSE(uid) << reader.name << " gave " << *uid;
    EXPECT_EQ(uid.error().kind(), ErrorKind::NotFound) << reader.name << ": " << uid.error().text();
  }
}

TEST(PeerOwner, ASocketThatIsNotTcpIsRefused) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd a(pair[0]), b(pair[1]);
  for (const auto& reader : readers) {
    auto uid = reader.lookup(a.get());
    ASSERT_FALSE(uid) << reader.name;
    EXPECT_EQ(uid.error().kind(), ErrorKind::InvalidData) << reader.name;
  }
}

TEST(PeerOwner, NamesAnotherUserOfTheMachine) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  constexpr uid_t nobody = 65534;
  LoopbackListener listener;
  int ready[2], done[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    char status = 'x';
    if (::setgid(nobody) == 0 && ::setuid(nobody) == 0 && connect_client(listener.port(), false) >= 0) status = 'y';
    (void)!::write(ready[1], &status, 1);
    // Holds the connection until the parent is done with it.
    (void)!::read(done[0], &status, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  UniqueFd ready_end(ready[0]), done_end(done[1]);
  char status = 0;
  ASSERT_EQ(::read(ready_end.get(), &status, 1), 1);
  ASSERT_EQ(status, 'y');
  UniqueFd served = listener.accept();
  for (const auto& reader : readers) {
    auto uid = reader.lookup(served.get());
    ASSERT_TRUE(uid) << reader.name << ": " << uid.error().text();
    EXPECT_EQ(*uid, nobody) << reader.name;
  }
  done_end.reset();
  int wait_status = 0;
  EXPECT_EQ(::waitpid(child, &wait_status, 0), child);
}

}  // namespace
}  // namespace quorvex
