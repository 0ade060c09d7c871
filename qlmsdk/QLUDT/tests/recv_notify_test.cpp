// A reader that does not block in the transport waits on an event descriptor the transport signals: for every
// message that becomes readable and for the end of the connection, never after the registration ended.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "qlmsdk/QLUDT/udt.h"
#include "testkit/udt/udt_connect_fixture.h"
#include "testkit/udt/udt_responder.h"

namespace {

// True once the descriptor was signalled within `ms` (real time), its count consumed.
bool signalled(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  uint64_t n = 0;
  return read(fd, &n, sizeof n) == sizeof n && n > 0;
}

struct Linked {
  tk::UdtResponder resp;
  UDTSOCKET u = -1;
  tk::UdtResponder::Conn* c = nullptr;
  int efd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  Linked() {
    tk::UdtConnectOptions o;
    o.timeoutMs = 3000;
    u = tk::udtConnect(resp.address(), o);
    if (u > 0) c = resp.accept(2000);
  }
  ~Linked() {
    UDT::close(u);
    close(efd);
  }
  // Reads one message, waiting only on the descriptor between tries; "" when the wait ran out.
  std::string next() {
    char buf[256];
    for (int i = 0; i < 100; ++i) {
      int n = UDT::recvmsg(u, buf, sizeof buf);
      if (n > 0) return std::string(buf, size_t(n));
      if (n < 0 || !signalled(efd, 8000)) return "";
    }
    return "";
  }
};

TEST(UdtRecvNotify, SignalsEachReadableMessageAndTheEndOfTheLink) {
  Linked l;
  ASSERT_GT(l.u, 0);
  ASSERT_NE(l.c, nullptr);
  ASSERT_GE(l.efd, 0);
  EXPECT_EQ(UDT::setrecvnotify(l.u + 1000, l.efd), -1);  // no such socket
  ASSERT_EQ(UDT::setrecvnotify(l.u, l.efd), 0);

  for (const char* m : {"one", "two", "three"}) {
    ASSERT_TRUE(l.c->sendMsg(m, int(std::strlen(m))));
    EXPECT_EQ(l.next(), m);
  }
  // Messages sent together: one signal may cover several; none is left unread behind it.
  ASSERT_TRUE(l.c->sendMsg("a", 1));
  ASSERT_TRUE(l.c->sendMsg("b", 1));
  EXPECT_EQ(l.next(), "a");
  EXPECT_EQ(l.next(), "b");

  // The peer's shutdown wakes the reader, who then finds the link ended.
  l.c->sendControl(5, 0, {});
  ASSERT_TRUE(signalled(l.efd, 8000));
  char buf[16];
  int n = 0;
  for (int i = 0; i < 100 && (n = UDT::recvmsg(l.u, buf, sizeof buf)) == 0; ++i) signalled(l.efd, 100);
  EXPECT_EQ(n, -1);
}

TEST(UdtRecvNotify, NoSignalOnceTheRegistrationEndedOrTheSocketClosed) {
  Linked l;
  ASSERT_GT(l.u, 0);
  ASSERT_NE(l.c, nullptr);
  ASSERT_EQ(UDT::setrecvnotify(l.u, l.efd), 0);
  ASSERT_TRUE(l.c->sendMsg("x", 1));
  EXPECT_EQ(l.next(), "x");
  signalled(l.efd, 0);  // a signal that came after the read

  ASSERT_EQ(UDT::setrecvnotify(l.u, -1), 0);
  // A signal written before the registration ended may still sit in the counter (the data can be read
  // before its signal lands): it is taken here, so what follows is only what came after.
  uint64_t before = 0;
  (void)!read(l.efd, &before, sizeof before);
  ASSERT_TRUE(l.c->sendMsg("y", 1));
  char buf[16];
  int n = 0;
  for (int i = 0; i < 8000 && (n = UDT::recvmsg(l.u, buf, sizeof buf)) == 0; ++i) usleep(1000);
  ASSERT_EQ(n, 1);
  uint64_t count = 0;
  EXPECT_EQ(read(l.efd, &count, sizeof count), -1) << "signalled after the registration ended";

  // Closing drops a registration and refuses a new one.
  ASSERT_EQ(UDT::setrecvnotify(l.u, l.efd), 0);
  UDT::close(l.u);
  signalled(l.efd, 0);  // the close itself wakes a reader
  EXPECT_EQ(UDT::setrecvnotify(l.u, l.efd), -1);
  EXPECT_EQ(read(l.efd, &count, sizeof count), -1);
}

}  // namespace
