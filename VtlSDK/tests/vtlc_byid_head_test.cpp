// The common server head, server entries, random picks and the hand-over of non-RUDP datagrams.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/client/vtl_srv_head.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/proto/vtlpcss_adk.pb-c.h"

namespace {

TEST(VtlServerHead, GoldenBytesBothWays) {
  // The configuration reply's first word reads 0x02010101 little-endian; a relay connect reply 0x02020401.
  const uint8_t css[] = {1, 1, 1, 2, 0x00, 0x01, 0x02, 0x03};
  vtl_server_head h;
  ASSERT_EQ(vtl_server_head_parse(css, 8, &h), 8);
  uint32_t le;
  memcpy(&le, css, 4);
  EXPECT_EQ(le, 0x02010101u);
  EXPECT_EQ(h.version, 1);
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.number, 1);
  EXPECT_EQ(h.direction, 2);
  EXPECT_EQ(h.body_len, 0x010203u);
  EXPECT_EQ(vtl_server_head_parse(css, 7, &h), 0);

  vtl_server_head w;
  w.version = 1;
  w.kind = 4;
  w.number = 2;
  w.direction = 2;
  w.body_len = 0xA1B2C3D4;
  uint8_t out[8];
  EXPECT_EQ(vtl_vtltp_forward_head_write(out, 7, &w), 0);
  ASSERT_EQ(vtl_vtltp_forward_head_write(out, 8, &w), 8);
  const uint8_t want[] = {1, 4, 2, 2, 0xA1, 0xB2, 0xC3, 0xD4};
  EXPECT_EQ(memcmp(out, want, 8), 0);
  memcpy(&le, out, 4);
  EXPECT_EQ(le, 0x02020401u);
  EXPECT_EQ(vtl_read_u32_be(want + 4), 0xA1B2C3D4u);
}

TEST(VtlServerHead, BodyOnlyWhenHeadAndLengthMatch) {
  struct Case {
    std::vector<uint8_t> bytes;
    int want;
  } cases[] = {
      {{1, 1, 1, 2, 0, 0, 0, 2, 0xAA, 0xBB}, 0},
      {{1, 1, 1, 2, 0, 0, 0, 0}, 0},                      // empty body is a body
      {{1, 1, 1, 2, 0, 0, 0, 3, 0xAA, 0xBB}, -19},        // announces more than arrived
      {{1, 1, 1, 2, 0, 0, 0, 1, 0xAA, 0xBB}, -19},        // trailing bytes
      {{2, 1, 1, 2, 0, 0, 0, 0}, -19},                    // version
      {{1, 3, 1, 2, 0, 0, 0, 0}, -19},                    // kind
      {{1, 1, 2, 2, 0, 0, 0, 0}, -19},                    // number
      {{1, 1, 1, 1, 0, 0, 0, 0}, -19},                    // direction
      {{1, 1, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA}, -19},  // length past any buffer
      {{1, 1, 1, 2, 0, 0, 0}, -19},                       // short head
  };
  for (auto& c : cases) {
    const uint8_t* body = nullptr;
    int blen = -1;
    EXPECT_EQ(vtl_server_msg_body(c.bytes.data(), int(c.bytes.size()), 1, 1, 2, &body, &blen), c.want);
    if (c.want == 0) {
      EXPECT_EQ(body, c.bytes.data() + 8);
      EXPECT_EQ(blen, int(c.bytes.size()) - 8);
    }
  }
}

TEST(VtlServerHead, PackPutsHeadBeforeMessage) {
  Vtlpcss__Adk__GetDsidxReq req = VTLPCSS__ADK__GET_DSIDX_REQ__INIT;
  req.has_msg_id = 1;
  req.msg_id = 0x1234;
  req.country_code = const_cast<char*>("NL");
  int len = 0, err = 1;
  uint8_t* m = vtl_server_msg_pack(1, 1, 1, &req.base, &len, &err);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(err, 0);
  // field 1 varint 0x1234 (b4 24), field 2 "NL"
  const uint8_t want[] = {1, 1, 1, 1, 0, 0, 0, 7, 0x08, 0xB4, 0x24, 0x12, 0x02, 'N', 'L'};
  ASSERT_EQ(len, int(sizeof want));
  EXPECT_EQ(memcmp(m, want, sizeof want), 0);
  VTL_FREE(m);
}

TEST(VtlServerEntry, HostFromEachAddressKind) {
  struct Case {
    const char* name;
    int kind;  // 1 hostname, 2 ipv4, 3 ipv6
    std::string bytes;
    const char* wantName;
    const char* wantHost;
  };
  const std::string v4("\x0a\x00\x00\x07", 4), v6(16, '\0'), v6one = std::string(15, '\0') + "\x01";
  std::string longName(80, 'n'), longHost(300, 'h');
  Case cases[] = {
      {"dsidx-1", 2, v4, "dsidx-1", "10.0.0.7"},
      {nullptr, 3, v6one, "", "::1"},
      {"a", 1, "relay.example", "a", "relay.example"},
      {"b", 2, v6, "b", ""},  // 16 bytes in the IPv4 member
      {"c", 3, v4, "c", ""},  // 4 bytes in the IPv6 member
      {"d", 0, "", "d", ""},  // no member
      {longName.c_str(), 1, longHost, nullptr, nullptr},
  };
  for (auto& c : cases) {
    Vtlp__Base__Address a = VTLP__BASE__ADDRESS__INIT;
    if (c.kind == 1) {
      a.addr_case = VTLP__BASE__ADDRESS__ADDR_HOSTNAME;
      a.hostname = const_cast<char*>(c.bytes.c_str());
    } else if (c.kind == 2) {
      a.addr_case = VTLP__BASE__ADDRESS__ADDR_IPV4;
      a.ipv4.data = reinterpret_cast<uint8_t*>(const_cast<char*>(c.bytes.data()));
      a.ipv4.len = c.bytes.size();
    } else if (c.kind == 3) {
      a.addr_case = VTLP__BASE__ADDRESS__ADDR_IPV6;
      a.ipv6.data = reinterpret_cast<uint8_t*>(const_cast<char*>(c.bytes.data()));
      a.ipv6.len = c.bytes.size();
    }
    vtl_server_entry e;
    memset(&e, 0x5A, sizeof e);
    vtl_server_entry_set(&e, c.name, &a, 35553, 35554);
    EXPECT_EQ(e.port, 35553u);
    EXPECT_EQ(e.udp_port, 35554u);
    if (c.wantName) {
      EXPECT_STREQ(e.name, c.wantName);
      EXPECT_STREQ(e.host, c.wantHost);
    } else {
      EXPECT_EQ(strlen(e.name), 63u);
      EXPECT_EQ(strlen(e.host), 255u);
    }
  }
  vtl_server_entry e{};
  vtl_server_entry_set(&e, "x", nullptr, 1, 2);  // no address: untouched
  EXPECT_EQ(e.port, 0u);
  sockaddr_storage out;
  socklen_t olen = sizeof out;
  EXPECT_EQ(vtl_server_entry_resolve(&e, &out, &olen, 1), VTL_ERR_PARSE_ADDR);  // empty host
}

TEST(VtlPickServers, MarksDistinctEntriesAndSpillsToSecondList) {
  uint8_t one[1] = {9};
  EXPECT_EQ(vtl_pick_servers(one, 1, 2), 1);
  EXPECT_EQ(one[0], 1);
  uint8_t second[3] = {7, 7, 7};
  EXPECT_EQ(vtl_pick_servers_two_lists(one, 1, second, 3, 2), 2);
  EXPECT_EQ(one[0], 1);
  EXPECT_EQ(second[0] + second[1] + second[2], 1);
  for (int round = 0; round < 50; ++round) {
    uint8_t four[4];
    EXPECT_EQ(vtl_pick_servers(four, 4, 2), 2);
    EXPECT_EQ(four[0] + four[1] + four[2] + four[3], 2);
    uint8_t s2[2] = {1, 1};
    EXPECT_EQ(vtl_pick_servers_two_lists(four, 4, s2, 2, 2), 2);
    EXPECT_EQ(s2[0] + s2[1], 0);  // the first list had enough
  }
  uint8_t none[2] = {1, 1};
  EXPECT_EQ(vtl_pick_servers_two_lists(nullptr, 0, none, 2, 2), 2);
  EXPECT_EQ(none[0] + none[1], 2);
}

struct Seen {
  int slot;
  std::string head;
  int fd;
  int len;
};
std::vector<Seen> g_seen;
void hook0(const uint8_t* head, int fd, const char*, int len, const sockaddr*, int) {
  g_seen.push_back({0, std::string(reinterpret_cast<const char*>(head), 4), fd, len});
}
void hook1(const uint8_t* head, int fd, const char*, int len, const sockaddr*, int) {
  g_seen.push_back({1, std::string(reinterpret_cast<const char*>(head), 4), fd, len});
}

TEST(VtlCustomData, ShortDatagramsNeverReachHandlersOthersReachBothSlotsInOrder) {
  g_seen.clear();
  vtl_set_custom_data_hook(1, hook1);
  vtl_set_custom_data_hook(0, hook0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  const char seven[7] = {1, 3, 1, 2, 0, 0, 0};
  vtl_custom_data_dispatch(5, seven, 7, reinterpret_cast<sockaddr*>(&from), sizeof from);
  EXPECT_TRUE(g_seen.empty());
  const char eight[8] = {1, 3, 1, 2, 0, 0, 0, 0};
  vtl_custom_data_dispatch(5, eight, 8, reinterpret_cast<sockaddr*>(&from), sizeof from);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].slot, 0);
  EXPECT_EQ(g_seen[1].slot, 1);
  EXPECT_EQ(g_seen[1].head, std::string("\x01\x03\x01\x02", 4));
  EXPECT_EQ(g_seen[1].fd, 5);
  EXPECT_EQ(g_seen[1].len, 8);
  vtl_set_custom_data_hook(0, nullptr);
  vtl_set_custom_data_hook(1, nullptr);
  vtl_set_custom_data_hook(2, hook0);  // not a slot: ignored
  vtl_custom_data_dispatch(5, eight, 8, reinterpret_cast<sockaddr*>(&from), sizeof from);
  EXPECT_EQ(g_seen.size(), 2u);
}

}  // namespace
