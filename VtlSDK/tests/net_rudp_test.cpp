#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/net/vtl_sock.h"

TEST(VtlSockRudp, HandlesOverTheReliableUdpTransport) {
  ASSERT_EQ(vtl_net_init(0), 0);
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t l = sizeof a;
  getsockname(udp, reinterpret_cast<sockaddr*>(&a), &l);

  vtl_sock* listener = vtl_sock_create_rudp_on(AF_INET, SOCK_STREAM, 0, udp);
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(vtl_sock_get_type(listener), VTL_SOCK_RUDP);
  EXPECT_EQ(vtl_sock_get_fd(listener), -1);
  EXPECT_GE(vtl_sock_get_rudp_id(listener), 0);
  EXPECT_EQ(vtl_sock_detach_fd(listener), -1);
  ASSERT_EQ(vtl_sock_listen(listener, 4), 0);

  vtl_sock* client = vtl_sock_create_rudp(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(vtl_sock_check_connect(client), 1);
  ASSERT_EQ(vtl_sock_connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(vtl_sock_wait_connect(client, 3000), 1);
  EXPECT_EQ(vtl_sock_check_connect(client), 0);
  ASSERT_GT(vtl_sock_wait_readable(listener, 3000), 0);
  vtl_sock* server = vtl_sock_accept(listener, nullptr, nullptr);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(vtl_sock_get_type(server), VTL_SOCK_RUDP);

  char buf[64];
  EXPECT_EQ(vtl_sock_recv(server, buf, sizeof buf, 0, 0), 0);  // nothing yet
  EXPECT_EQ(vtl_sock_send(client, "ping", 4, 1000), 4);
  EXPECT_EQ(vtl_sock_recv(server, buf, sizeof buf, 3000, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");

  vtl_iovec v[10];
  for (int i = 0; i < 10; ++i) v[i] = {"abcdefghij" + i, 1};
  EXPECT_EQ(vtl_socket_send2(client, v, 10), 8);  // only the first eight go
  int got = 0;
  while (got < 8) {
    int n = vtl_sock_recv(server, buf + got, sizeof buf - size_t(got), 3000, 0);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(std::string(buf, 8), "abcdefgh");

  EXPECT_EQ(vtl_sock_set_nodelay(client, 1), -1);
  EXPECT_EQ(vtl_sock_sendto(client, "x", 1, reinterpret_cast<sockaddr*>(&a), sizeof a, 0), -1);
  EXPECT_GE(vtl_sock_rudp_send_pending(client), 0);
  vtl_sock tcp{VTL_SOCK_SYSTEM, 0};
  EXPECT_EQ(vtl_sock_rudp_send_pending(&tcp), -1);
  vtl_sock_ready mixed[2] = {{client, 1, 0}, {&tcp, 1, 0}};
  EXPECT_EQ(vtl_sock_select_many(mixed, 2, 1000), -1);
  vtl_sock_ready both[2] = {{client, 0, 1}, {server, 1, 0}};
  EXPECT_GT(vtl_sock_select_many(both, 2, 1000), 0);
  EXPECT_EQ(both[0].writable, 1);

  vtl_sock_close(server);
  vtl_sock_close(client);
  vtl_sock_close(listener);
  vtl_resolver_stop();
}
