// The device-side branches of the connection layer: an accepted socket answers a plain login from the
// client side of the same SDK, checks the user through its callback and sends its device information.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <string>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtldev/sdk_rig.h"

namespace rig = tk::vtlrig;

namespace {

std::atomic<int> g_verified{0};
std::string g_user, g_pwd;

int verify(int, const char* user, const char* pwd, const char*) {
  g_user = user;
  g_pwd = pwd;
  g_verified++;
  return strcmp(pwd, "pw") == 0 ? 0 : -10;
}

int devInfo(int, vtlc_dev_info* out) {
  *out = vtlc_dev_info{"134351234564", "edk camera", 3, 1, 4, 2, "{}"};
  return 0;
}

TEST(VtlDeviceSide, AcceptedSocketAnswersALogin) {
  tk::TempDir dir;
  rig::rec().clear();
  ASSERT_EQ(rig::startSdk(dir.path()), 0);
  ASSERT_EQ(vtl_conn_side_init(VTL_SIDE_EDK, 0), 0);
  vtl_conn_set_device_callbacks(verify, devInfo);

  vtl_sock* listener = vtl_sock_create(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(listener, nullptr);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(vtl_sock_bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(vtl_sock_listen(listener, 4), 0);
  socklen_t len = sizeof a;
  vtl_sock_getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);

  for (const char* pwd : {"pw", "bad"}) {
    g_verified = 0;
    rig::rec().clear();
    int id = vtlc_connect_by_hostname("127.0.0.1", ntohs(a.sin_port), "viewer", pwd, 0, 1, 0);
    ASSERT_GE(id, 0);
    ASSERT_GT(vtl_sock_wait_readable(listener, 3000), 0);
    vtl_sock* accepted = vtl_sock_accept(listener, nullptr, nullptr);
    ASSERT_NE(accepted, nullptr);
    vtl_conn* dev = vtl_conn_alloc(VTL_SIDE_EDK);
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(vtl_conn_start_accepted(dev, accepted), 0);
    ASSERT_TRUE(rig::waitUntil([] { return !rig::rec().conns.empty(); }));
    auto ev = rig::copyOf(rig::rec().conns);
    EXPECT_EQ(g_verified.load(), 1);
    EXPECT_EQ(g_user, "viewer");
    EXPECT_EQ(g_pwd, pwd);
    if (std::string(pwd) == "pw") {
      EXPECT_EQ(ev[0].error, 0);
      EXPECT_TRUE(ev[0].hasInfo);
      EXPECT_EQ(ev[0].name, "edk camera");
      EXPECT_EQ(ev[0].channels, 4u);
      vtlc_close_conn(id);
    } else {
      EXPECT_EQ(ev[0].error, -10);
    }
    vtl_conn_set_closed_by_caller(dev);
    vtl_conn_close(dev);
    vtl_conn_unref(dev);
  }
  vtl_sock_close(listener);
  vtlc_release_sdk();
  vtl_conn_side_release(VTL_SIDE_EDK);
}

}  // namespace
