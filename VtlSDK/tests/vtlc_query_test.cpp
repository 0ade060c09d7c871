// Device information and online-status queries against fake information servers (TCP) and status-index
// servers (UDP), each on its own loopback address, with the region table learnt by the client worker from
// fake configuration servers. Regions: 65, 66 (local), 67, in that table order.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_eid.h"
#include "VtlSDK/src/client/vtl_query.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_ini.h"
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_ets.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "vtlpdsidx_adk.pb.h"

namespace {

using tk::vtlsrv::Datagram;
using tk::vtlsrv::FakeCss;
using tk::vtlsrv::FakeEts;
using tk::vtlsrv::FakeUdp;

std::atomic<int> g_ticks{0};
void onTick() { g_ticks++; }

// A valid device id of region `region` (two alphabet characters) with serial character `s`.
std::string eid(const char* region, char s) {
  static const char kAlphabet[] = "I123456789ABCDEFGHJKLMNPQRTUVWXY";
  std::string t = std::string("123") + region + "12345" + s;
  t.push_back(kAlphabet[vtl_eid_check_char(t.c_str(), 11)]);
  return t;
}
const std::string kA1 = eid("22", '1'), kA2 = eid("22", '2');  // local region 66
const std::string kB1 = eid("21", '3');                        // region 65
const std::string kN1 = eid("II", '4'), kN2 = eid("II", '5');  // no region

vtlpcss::adk::GetDsidxResp regionReply(uint32_t region, const std::string& etsIp, int etsPort,
                                       const std::vector<FakeUdp*>& dsidx) {
  vtlpcss::adk::GetDsidxResp r;
  r.set_region_code(region);
  for (size_t i = 0; i < dsidx.size(); ++i)
    tk::vtlsrv::addDsidx(&r, i < 2, "dsidx-" + std::to_string(i), dsidx[i]->host(), 1, uint32_t(dsidx[i]->port()));
  if (etsPort) tk::vtlsrv::addEts(&r, etsIp, uint32_t(etsPort));
  return r;
}

std::string onlineReply(uint32_t msgId, bool ok, const std::vector<std::string>& eids) {
  vtlpdsidx::adk::GetDevStatusResp r;
  r.set_msg_id(msgId);
  r.set_code(ok ? vtlpdsidx::base::RC_SUCCESS : vtlpdsidx::base::RespCode(1));
  for (auto& e : eids) r.add_uoid_eid_list(e);
  return tk::vtlsrv::serverMessage(3, 2, 2, r.SerializeAsString());
}

std::vector<std::string> statusEids(const Datagram& d, uint32_t* msgId) {
  vtlpdsidx::adk::GetDevStatusReq q;
  if (!q.ParseFromString(d.body)) return {};
  *msgId = q.msg_id();
  return {q.uoid_eid_list().begin(), q.uoid_eid_list().end()};
}

class VtlQuery : public ::testing::Test {
 protected:
  tk::FakeClock clock;
  tv::ScopedDefaultClock use{clock};
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  FakeCss css7{"127.0.0.2"}, css9{"127.0.0.3"}, css5{"127.0.0.4"};
  FakeEts ets7{"127.0.0.11"}, ets7b{"127.0.0.14"}, ets9{"127.0.0.12"}, ets5{"127.0.0.13"};
  FakeUdp ds7a{"127.0.0.21"}, ds7b{"127.0.0.22"}, ds7c{"127.0.0.23"}, ds9{"127.0.0.24"}, ds5{"127.0.0.25"};

  void SetUp() override {
    vtl_ini_set_system_path(dir.file("none.ini").c_str());
    vtl_ini_set_config_dir(dir.path().c_str());
    ASSERT_EQ(vtl_resolver_start(86400, 60), 0);
    vtl_client_worker_set_tick_handler(2, onTick);
    vtl_set_ifaddr_source([] { return std::vector<vtl_ifaddr_entry>{}; });
    auto first = regionReply(66, ets7.host(), ets7.port(), {&ds7a, &ds7b, &ds7c});
    tk::vtlsrv::addEts(&first, ets7b.host(), uint32_t(ets7b.port()));
    first.set_region_name("Europe");
    tk::vtlsrv::addCssGroup(&first, 65, "css-9", css9.host(), uint32_t(css9.port()));
    tk::vtlsrv::addCssGroup(&first, 66, "css-7", css7.host(), uint32_t(css7.port()));
    tk::vtlsrv::addCssGroup(&first, 67, "css-5", css5.host(), uint32_t(css5.port()));
    css7.setReply(first);
    css9.setReply(regionReply(65, ets9.host(), ets9.port(), {&ds9}));
    css5.setReply(regionReply(67, ets5.host(), ets5.port(), {&ds5}));
    vtl_client_worker_set_builtin_css(1, css7.host().c_str(), css7.port());
    for (int i = 2; i < 6; ++i) vtl_client_worker_set_builtin_css(i, nullptr, 0);
    ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
    vtl_server_entry e[kVtlRegionServers];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((vtl_region_ets_list(65, e) < 1 || vtl_region_ets_list(67, e) < 1 || vtl_region_ets_list(66, e) < 2) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(vtl_region_ets_list(65, e), 1);
    ASSERT_EQ(vtl_region_ets_list(67, e), 1);
    // Every information server answers every id it is asked about unless a test says otherwise.
    for (FakeEts* f : {&ets7, &ets7b, &ets9, &ets5}) f->setScript(answerAll(f->host()));
  }
  void TearDown() override {
    vtl_client_worker_stop();
    vtl_client_worker_set_tick_handler(2, nullptr);
    vtl_client_worker_set_builtin_css(1, nullptr, 0);
    vtl_set_ifaddr_source(nullptr);
    vtl_resolver_stop();
  }
  static FakeEts::Script answerAll(const std::string& who) {
    return [who](const FakeEts::Request& r) {
      std::vector<std::pair<std::string, std::string>> devs;
      for (auto& e : r.eids) devs.emplace_back(e, who);
      return tk::vtlsrv::etsInfoReply(r.msgId, devs);
    };
  }
  // Answers with `s` only once `ready` holds (or 5 s passed). The query sends to several servers at once and
  // ends with the answer that completes it, so a request sent beside this one is on record only if this
  // answer waits for it.
  static FakeEts::Script answerAfter(std::function<bool()> ready, FakeEts::Script s) {
    return [ready = std::move(ready), s = std::move(s)](const FakeEts::Request& r) {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return s(r);
    };
  }
  std::vector<std::vector<std::string>> etsAsked(FakeEts& f) {
    std::vector<std::vector<std::string>> out;
    for (auto& r : f.requests()) out.push_back(r.eids);
    return out;
  }
  std::vector<std::vector<std::string>> ets7Asked() {
    auto a = etsAsked(ets7), b = etsAsked(ets7b);
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  int infoQuery(const std::vector<std::string>& ids, vtlc_dev_info_list* out) {
    std::vector<const char*> p;
    for (auto& s : ids) p.push_back(s.c_str());
    return vtlc_get_dev_info(int(p.size()), p.data(), out);
  }
  int onlineQuery(const std::vector<std::string>& ids, vtlc_dev_online_list* out) {
    std::vector<const char*> p;
    for (auto& s : ids) p.push_back(s.c_str());
    return vtlc_get_dev_online_status(int(p.size()), p.data(), out);
  }
};

using Lists = std::vector<std::vector<std::string>>;

TEST_F(VtlQuery, InfoGroupingSendsTheListedRequests) {
  // Two local devices and one without region: one request at the local region carrying all three.
  vtlc_dev_info_list r{};
  EXPECT_EQ(infoQuery({kN1, kA1, kA2}, &r), 3);
  EXPECT_EQ(ets7Asked(), (Lists{{kN1, kA1, kA2}}));
  EXPECT_TRUE(etsAsked(ets9).empty());
  ASSERT_EQ(r.count, 3);
  EXPECT_STREQ(r.list[0].uoid_eid, kN1.c_str());
  EXPECT_STREQ(r.list[2].uoid_eid, kA2.c_str());
  EXPECT_EQ(r.list[1].dev_type, 3u);
  EXPECT_EQ(r.list[1].channel_num, 2u);
  EXPECT_NE(r.list[1].name, nullptr);
  EXPECT_STREQ(r.list[1].props, ("props-" + std::string(r.list[1].name)).c_str());
  vtlc_free_dev_info(&r);
  EXPECT_EQ(r.list, nullptr);

  // One device of region 65 and one without region: group 0 alone to the local region, and region 65's
  // request with both ids.
  ets9.setScript(answerAfter([this] { return ets7Asked().size() >= 2; }, answerAll(ets9.host())));
  EXPECT_EQ(infoQuery({kB1, kN1}, &r), 2);
  EXPECT_EQ(etsAsked(ets9), (Lists{{kN1, kB1}}));
  auto local = ets7Asked();
  EXPECT_EQ(local.size(), 2u);
  EXPECT_NE(std::find(local.begin(), local.end(), std::vector<std::string>{kN1}), local.end());
  EXPECT_STREQ(r.list[0].name, "127.0.0.12");
  vtlc_free_dev_info(&r);
}

TEST_F(VtlQuery, InfoSecondPassAsksEveryRegionNotYetAsked) {
  // Nobody answers the id without region at the local region: regions 65 (before the local entry) and 67
  // (after it) are both asked for it.
  auto onlyRegioned = [](const FakeEts::Request& q) {
    std::vector<std::pair<std::string, std::string>> devs;
    for (auto& e : q.eids)
      if (e != kN1) devs.emplace_back(e, "local");
    return tk::vtlsrv::etsInfoReply(q.msgId, devs);
  };
  ets7.setScript(onlyRegioned);
  ets7b.setScript(onlyRegioned);
  ets9.setScript([](const FakeEts::Request& q) { return tk::vtlsrv::etsInfoReply(q.msgId, {}); });
  ets5.setScript(answerAfter([this] { return !etsAsked(ets9).empty(); }, answerAll(ets5.host())));
  vtlc_dev_info_list r{};
  EXPECT_EQ(infoQuery({kA1, kN1}, &r), 2);
  EXPECT_EQ(etsAsked(ets9), (Lists{{kN1}}));
  EXPECT_EQ(etsAsked(ets5), (Lists{{kN1}}));
  EXPECT_STREQ(r.list[1].name, "127.0.0.13");
  EXPECT_STREQ(r.list[0].name, "local");
  vtlc_free_dev_info(&r);
}

TEST_F(VtlQuery, InfoRepliesFromHostilePeers) {
  // A reply naming a device it was not asked about is ignored; a malformed reply moves to the other
  // server of the region; a region without information server sends nothing.
  std::atomic<int> calls{0};
  auto hostileThenGood = [&calls](const FakeEts::Request& q) -> std::string {
    if (calls++ == 0) return tk::vtlsrv::serverMessage(5, 1, 2, std::string("\xff\xff\xff", 3));
    return tk::vtlsrv::etsInfoReply(q.msgId, {{kA1, "good"}, {kB1, "stolen"}});
  };
  ets7.setScript(hostileThenGood);
  ets7b.setScript(hostileThenGood);
  vtlc_dev_info_list r{};
  EXPECT_EQ(infoQuery({kA1}, &r), 1);
  EXPECT_EQ(ets7Asked().size(), 2u);
  EXPECT_STREQ(r.list[0].name, "good");
  vtlc_free_dev_info(&r);

  // Bad ids, no ids, and a reply whose length field overstates its body.
  const char* bad[] = {"nonsense"};
  EXPECT_EQ(vtlc_get_dev_info(1, bad, &r), -26);
  EXPECT_EQ(vtlc_get_dev_info(0, bad, &r), -2);
  EXPECT_EQ(vtlc_get_dev_info(1, nullptr, &r), -2);
  Vtlpets__Adk__QueryDevInfoRes* m = nullptr;
  std::string longer = tk::vtlsrv::etsInfoReply(1, {{kA1, "x"}});
  longer[4] = char(0x7f);
  EXPECT_EQ(vtl_query_info_reply_parse(reinterpret_cast<const uint8_t*>(longer.data()), int(longer.size()), &m), -19);
  longer = tk::vtlsrv::etsInfoReply(1, {{kA1, "x"}});
  EXPECT_EQ(vtl_query_info_reply_parse(reinterpret_cast<const uint8_t*>(longer.data()), int(longer.size()) - 1, &m), 1);
  EXPECT_EQ(vtl_query_info_reply_parse(reinterpret_cast<const uint8_t*>(longer.data()), int(longer.size()), &m), 0);
  vtl_query_info_reply_free(m);
}

TEST_F(VtlQuery, OnlineGroupingAndEarlyEnd) {
  // Everyone online at once: the wait ends without the clock moving. Region 9's request carries group
  // 0's id too, and group 0 goes alone to the local region (no local device) with the next msg_id.
  auto echo = [](const Datagram& d) {
    uint32_t id = 0;
    auto ids = statusEids(d, &id);
    return std::vector<std::string>{onlineReply(id, true, ids)};
  };
  for (FakeUdp* f : {&ds7a, &ds7b, &ds7c, &ds9}) f->setScript(echo);
  int64_t before = vtl_time_ms();
  vtlc_dev_online_list r{};
  EXPECT_EQ(onlineQuery({kB1, kN1}, &r), 2);
  EXPECT_EQ(vtl_time_ms(), before);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.list[0].online, 1);
  EXPECT_EQ(r.list[1].online, 1);
  vtlc_free_dev_online_status(&r);
  ASSERT_EQ(ds9.count(), 1u);
  uint32_t id = 0;
  EXPECT_EQ(statusEids(ds9.received()[0], &id), (std::vector<std::string>{kN1, kB1}));
  EXPECT_EQ(id, 1u);
  // Two of the local region's first list and its one second-list server (the fakes may still be reading:
  // the query ended as soon as region 65 reported both).
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((ds7a.count() + ds7b.count() < 2 || ds7c.count() < 1) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(ds7a.count() + ds7b.count(), 2u);
  ASSERT_EQ(ds7c.count(), 1u);
  EXPECT_EQ(statusEids(ds7c.received()[0], &id), (std::vector<std::string>{kN1}));
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(ds7c.received()[0].kind, 3);
  EXPECT_EQ(ds7c.received()[0].number, 2);
  EXPECT_EQ(ds7c.received()[0].direction, 1);
}

TEST_F(VtlQuery, OnlineRepliesThatEndTheWait) {
  FakeUdp rogue("127.0.0.30");
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const Datagram&)> script;
    int want;
  } cases[] = {
      // A good reply from an address never asked changes nothing; the asked server's error code ends it.
      {"rogue then error code",
       [&rogue](const Datagram& d) {
         uint32_t id = 0;
         auto ids = statusEids(d, &id);
         rogue.sendTo(d.from, onlineReply(id, true, ids));
         return std::vector<std::string>{onlineReply(id, false, ids)};
       },
       0},
      // A malformed reply ends the wait at once; nobody reported counts as offline.
      {"malformed",
       [](const Datagram&) { return std::vector<std::string>{std::string("\x01\x03\x02\x02\0\0\0\x09x", 9)}; }, 0},
      {"short", [](const Datagram&) { return std::vector<std::string>{std::string("\x01\x03", 2)}; }, -1},
      // Ids the request did not carry are not marked.
      {"foreign ids",
       [](const Datagram& d) {
         uint32_t id = 0;
         statusEids(d, &id);
         return std::vector<std::string>{onlineReply(id, true, {kB1, "x"})};
       },
       0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (FakeUdp* f : {&ds7a, &ds7b, &ds7c}) f->setScript(c.script);
    vtlc_dev_online_list r{};
    if (c.want < 0) {
      // A datagram too short for a head is ignored: the wait runs out on the clock.
      std::thread advance([this] {
        for (int i = 0; i < 200; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          clock.advanceMs(100);
        }
      });
      EXPECT_EQ(onlineQuery({kA1}, &r), 0);
      advance.join();
    } else {
      EXPECT_EQ(onlineQuery({kA1, kA2}, &r), c.want);
    }
    for (int i = 0; i < r.count; ++i) EXPECT_EQ(r.list[i].online, 0);
    vtlc_free_dev_online_status(&r);
  }
}

TEST_F(VtlQuery, OnlineSecondPassAsksEveryRegionNotYetAsked) {
  // The local region knows only the regioned device; the id without region is found in region 67, which
  // comes after the local entry in the table.
  auto localScript = [](const Datagram& d) {
    uint32_t id = 0;
    statusEids(d, &id);
    return std::vector<std::string>{onlineReply(id, true, {kA1})};
  };
  for (FakeUdp* f : {&ds7a, &ds7b, &ds7c}) f->setScript(localScript);
  ds9.setScript([](const Datagram& d) {
    uint32_t id = 0;
    statusEids(d, &id);
    return std::vector<std::string>{onlineReply(id, true, {})};
  });
  ds5.setScript([](const Datagram& d) {
    uint32_t id = 0;
    auto ids = statusEids(d, &id);
    return std::vector<std::string>{onlineReply(id, true, ids)};
  });
  vtlc_dev_online_list r{};
  EXPECT_EQ(onlineQuery({kA1, kN1}, &r), 2);
  EXPECT_EQ(r.list[1].online, 1);
  vtlc_free_dev_online_status(&r);
  // Region 67's answer ends the wait, so region 65's fake may still be reading the request sent beside it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((ds9.count() < 1 || ds5.count() < 1) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(ds9.count(), 1u);
  ASSERT_EQ(ds5.count(), 1u);
  uint32_t id9 = 0, id5 = 0;
  EXPECT_EQ(statusEids(ds9.received()[0], &id9), (std::vector<std::string>{kN1}));
  EXPECT_EQ(statusEids(ds5.received()[0], &id5), (std::vector<std::string>{kN1}));
  EXPECT_NE(id9, id5);
  EXPECT_GT(id9, 1u);
}

TEST_F(VtlQuery, OnlineQueriesAreSerialised) {
  // Two threads query at once; each gets its own complete answer.
  auto echo = [](const Datagram& d) {
    uint32_t id = 0;
    auto ids = statusEids(d, &id);
    return std::vector<std::string>{onlineReply(id, true, ids)};
  };
  for (FakeUdp* f : {&ds7a, &ds7b, &ds7c}) f->setScript(echo);
  std::atomic<int> good{0};
  auto run = [&](const std::string& e) {
    for (int i = 0; i < 5; ++i) {
      vtlc_dev_online_list r{};
      if (onlineQuery({e}, &r) == 1 && r.count == 1 && r.list[0].online == 1) good++;
      vtlc_free_dev_online_status(&r);
    }
  };
  std::thread a(run, kA1), b(run, kA2);
  a.join();
  b.join();
  EXPECT_EQ(good.load(), 10);
}

}  // namespace
