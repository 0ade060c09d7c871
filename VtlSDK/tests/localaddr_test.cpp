#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "VtlSDK/src/net/vtl_localaddr.h"

namespace {

vtl_ifaddr_entry V4(const char* ifn, const char* ip) {
  vtl_ifaddr_entry e;
  e.ifname = ifn;
  auto* a = reinterpret_cast<sockaddr_in*>(&e.addr);
  a->sin_family = AF_INET;
  inet_pton(AF_INET, ip, &a->sin_addr);
  return e;
}

vtl_ifaddr_entry V6(const char* ifn, const char* ip) {
  vtl_ifaddr_entry e;
  e.ifname = ifn;
  auto* a = reinterpret_cast<sockaddr_in6*>(&e.addr);
  a->sin6_family = AF_INET6;
  inet_pton(AF_INET6, ip, &a->sin6_addr);
  return e;
}

std::vector<vtl_ifaddr_entry> Table() {
  return {V4("lo", "127.0.0.1"),      V6("lo", "::1"),        V4("eth0", "192.168.1.20"), V6("eth0", "fe80::1"),
          V4("eth0", "192.168.1.21"), V4("wlan0", "10.0.0.5")};
}

std::string Text(const vtl_local_addr& a) {
  char buf[64] = {};
  if (a.addr.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a.addr)->sin_addr, buf, sizeof buf);
  else
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a.addr)->sin6_addr, buf, sizeof buf);
  return buf;
}

struct Case {
  const char* ifname;
  int family;
  int keepLoopback;
  int max;
  std::vector<std::string> want;
};

class VtlLocalAddresses : public ::testing::Test {
 protected:
  void SetUp() override { vtl_set_ifaddr_source(&Table); }
  void TearDown() override { vtl_set_ifaddr_source(nullptr); }
};

TEST_F(VtlLocalAddresses, FiltersByFamilyInterfaceLoopbackAndMaximum) {
  const Case cases[] = {
      {nullptr, 0, 0, 16, {"192.168.1.20", "fe80::1", "192.168.1.21", "10.0.0.5"}},
      {nullptr, 0, 1, 16, {"127.0.0.1", "::1", "192.168.1.20", "fe80::1", "192.168.1.21", "10.0.0.5"}},
      {nullptr, 2, 0, 16, {"192.168.1.20", "192.168.1.21", "10.0.0.5"}},
      {nullptr, 30, 0, 16, {"fe80::1"}},
      {"eth0", 0, 0, 16, {"192.168.1.20"}},  // only the first address of the named interface
      {"eth0", 30, 0, 16, {"fe80::1"}},
      {"ppp0", 0, 0, 16, {}},
      {"", 2, 0, 2, {"192.168.1.20", "192.168.1.21"}},
      {nullptr, 10, 0, 16, {}},  // the system's own AF_INET6 value is not one of ours
  };
  for (const Case& c : cases) {
    vtl_local_addr items[16];
    int n = vtl_local_addresses(items, c.max, c.ifname, c.family, c.keepLoopback);
    std::vector<std::string> got;
    for (int i = 0; i < n; ++i) {
      got.push_back(Text(items[i]));
      EXPECT_EQ(items[i].len, items[i].addr.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    }
    EXPECT_EQ(got, c.want) << (c.ifname ? c.ifname : "(all)") << " family " << c.family;
  }
  vtl_local_addr one[1];
  EXPECT_EQ(vtl_local_addresses(one, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(vtl_local_addresses(nullptr, 4, nullptr, 0, 0), 0);
}

TEST(VtlLocalAddressesSystem, ListsLoopbackOnlyWhenAsked) {
  vtl_local_addr items[64];
  int all = vtl_local_addresses(items, 64, nullptr, 2, 1);
  bool sawLoopback = false;
  for (int i = 0; i < all; ++i) sawLoopback |= Text(items[i]) == "127.0.0.1";
  EXPECT_TRUE(sawLoopback);
  int n = vtl_local_addresses(items, 64, nullptr, 2, 0);
  for (int i = 0; i < n; ++i) EXPECT_NE(Text(items[i]), "127.0.0.1");
}

}  // namespace
