#include "platform/base/own_port.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <vector>

namespace {

int udpPort(int fd) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) == 0 ? ntohs(a.sin_port) : -1;
}

int reusingSocket() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return fd;
}

// Counts the sockets, opened with address reuse and bound to any port `binds` times, that were handed a port
// one of the holders has: holders bind first and turn reuse on afterwards, as the engine's own sockets do.
int sharedPorts(const std::set<int>& held, int binds, bool ownPort) {
  int shared = 0;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  for (int i = 0; i < binds; ++i) {
    const int fd = reusingSocket();
    const auto* a = reinterpret_cast<const sockaddr*>(&any);
    const int rc = ownPort ? tv::bindOwnPort(fd, a, sizeof any) : ::bind(fd, a, sizeof any);
    if (rc == 0 && held.count(udpPort(fd))) ++shared;
    close(fd);
  }
  return shared;
}

}  // namespace

TEST(OwnPort, AnyPortIsNeverOneAnotherReusingSocketHolds) {
  std::vector<int> holders;
  std::set<int> held;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  for (int i = 0; i < 400; ++i) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    holders.push_back(fd);
    held.insert(udpPort(fd));
  }
  // The plain bind shows the hazard is real on this system (about one bind in seventy lands on a held port).
  EXPECT_GT(sharedPorts(held, 4000, false), 0);
  EXPECT_EQ(sharedPorts(held, 4000, true), 0);

  // A named port is bound as asked: it may be shared, and the option stays on.
  auto reuseOn = [](int s) {
    int reuse = 0;
    socklen_t l = sizeof reuse;
    return getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, &l) == 0 && reuse != 0;
  };
  const int sharing = reusingSocket();
  sockaddr_in named = any;
  named.sin_port = htons(uint16_t(*held.begin()));
  EXPECT_EQ(tv::bindOwnPort(sharing, reinterpret_cast<sockaddr*>(&named), sizeof named), 0);
  EXPECT_TRUE(reuseOn(sharing));
  close(sharing);
  for (int h : holders) close(h);
}

// The other end of the hazard: sockets that asked for reuse and bound to any port through the helper are left
// with the option off, so a later reusing bind that skips the helper (a plain bind with the option on) is never
// handed one of their ports.
TEST(OwnPort, AnAnyPortSocketIsNeverHandedToALaterReusingBind) {
  std::vector<int> holders;
  std::set<int> held;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  for (int i = 0; i < 400; ++i) {
    const int fd = reusingSocket();
    ASSERT_EQ(tv::bindOwnPort(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    int reuse = 1;
    socklen_t l = sizeof reuse;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, &l), 0);
    EXPECT_EQ(reuse, 0);
    holders.push_back(fd);
    held.insert(udpPort(fd));
  }
  EXPECT_EQ(sharedPorts(held, 4000, false), 0);
  for (int h : holders) close(h);
}
