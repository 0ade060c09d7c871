// The client worker against fake configuration servers on their own loopback addresses, on the virtual
// clock: first request and fail-over, the region table, the cache, refresh settings, back-off and the
// local address watch.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_ini.h"
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/retained_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtlsrv/fake_css.h"

namespace {

using tk::vtlsrv::FakeCss;

std::atomic<int> g_ticks{0};
std::atomic<int> g_addrCalls{0};
std::atomic<int> g_addrReason{-1};
void onTick() { g_ticks++; }
void onAddr(int reason) {
  g_addrReason = reason;
  g_addrCalls++;
}

std::mutex g_ifMu;
std::vector<std::string> g_ifs;  // guarded by g_ifMu
std::vector<vtl_ifaddr_entry> ifTable() {
  std::lock_guard<std::mutex> g(g_ifMu);
  std::vector<vtl_ifaddr_entry> out;
  for (auto& ip : g_ifs) {
    vtl_ifaddr_entry e;
    e.ifname = "eth0";
    auto* a = reinterpret_cast<sockaddr_in*>(&e.addr);
    a->sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &a->sin_addr);
    out.push_back(e);
  }
  return out;
}

vtlpcss::adk::GetDsidxResp goodReply(const FakeCss& regionCss, uint32_t interval) {
  vtlpcss::adk::GetDsidxResp r;
  r.set_region_code(7);
  r.set_region_name("Europe");
  r.set_isp_code(3);
  if (interval) r.set_update_dsidx_interval(interval);
  tk::vtlsrv::addCssGroup(&r, 9, "css-9", regionCss.host(), uint32_t(regionCss.port()));
  tk::vtlsrv::addCssGroup(&r, 7, "css-7", regionCss.host(), uint32_t(regionCss.port()));
  tk::vtlsrv::addDsidx(&r, true, "dsidx-a", "10.1.0.1", 4001, 5001);
  tk::vtlsrv::addDsidx(&r, true, "dsidx-b", "10.1.0.2", 4002, 5002);
  tk::vtlsrv::addDsidx(&r, false, "dsidx-c", "10.1.0.3", 4003, 5003);
  tk::vtlsrv::addEts(&r, "10.2.0.1", 6001);
  return r;
}

class VtlClientWorker : public ::testing::Test {
 protected:
  // The transport's threads of earlier tests read the default clock while they wind down.
  tk::FakeClock& clock = tk::retainedFakeClock();
  tv::ScopedDefaultClock use{clock};
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};

  void SetUp() override {
    vtl_ini_set_system_path(dir.file("none.ini").c_str());
    vtl_ini_set_config_dir(dir.path().c_str());
    ASSERT_EQ(vtl_resolver_start(86400, 60), 0);
    vtl_client_worker_set_tick_handler(2, onTick);
    vtl_client_worker_set_addr_handler(1, onAddr);
    {
      std::lock_guard<std::mutex> g(g_ifMu);
      g_ifs = {"192.168.5.10"};
    }
    vtl_set_ifaddr_source(ifTable);
    g_addrCalls = 0;
  }
  void TearDown() override {
    vtl_client_worker_stop();
    vtl_client_worker_set_tick_handler(2, nullptr);
    vtl_client_worker_set_addr_handler(1, nullptr);
    for (int i = 1; i < 6; ++i) vtl_client_worker_set_builtin_css(i, nullptr, 0);
    vtl_set_ifaddr_source(nullptr);
    vtl_resolver_stop();
  }
  void useServers(const std::vector<FakeCss*>& list) {
    for (int i = 1; i < 6; ++i) {
      FakeCss* f = size_t(i - 1) < list.size() ? list[size_t(i - 1)] : nullptr;
      vtl_client_worker_set_builtin_css(i, f ? f->host().c_str() : nullptr, f ? f->port() : 0);
    }
  }
  // Waits (real time, bounded) for `n` more worker turns.
  void turns(int n) {
    int target = g_ticks.load() + n;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_ticks.load() < target && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  template <class P>
  bool turnsUntil(P pred, int maxTurns = 100) {
    for (int i = 0; i < maxTurns && !pred(); ++i) turns(1);
    return pred();
  }
  // One worker run against an answering server: it leaves css_cache behind.
  void writeCacheThroughAGoodServer() {
    FakeCss css("127.0.0.2");
    css.setReply(goodReply(css, 0));
    useServers({&css});
    ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
    ASSERT_TRUE(turnsUntil([] { return vtl_local_region_index() >= 0; }));
    vtl_client_worker_stop();
  }
  void advance(int64_t ms) {
    clock.advanceMs(ms);
    turns(2);
  }
};

TEST_F(VtlClientWorker, FirstRequestFillsTheRegionTable) {
  FakeCss css("127.0.0.2");
  css.setReply(goodReply(css, 60));
  useServers({&css});
  EXPECT_EQ(vtlc_get_local_region_name(), nullptr) << "no reply yet";
  ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
  ASSERT_TRUE(turnsUntil([] { return vtl_local_region_index() >= 0; }));
  ASSERT_NE(vtlc_get_local_region_name(), nullptr);
  EXPECT_STREQ(vtlc_get_local_region_name(), "Europe");
  auto reqs = css.requests();
  ASSERT_GE(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/get_dsidx");
  EXPECT_EQ(reqs[0].head.substr(0, 4), std::string("\x01\x01\x01\x01", 4));
  EXPECT_TRUE(reqs[0].parsed);
  EXPECT_EQ(reqs[0].country, "NL");
  EXPECT_LT(reqs[0].msgId, 65536u);

  uint32_t codes[8];
  ASSERT_EQ(vtl_region_codes(codes, 8), 2);
  EXPECT_EQ(codes[0], 9u);
  EXPECT_EQ(codes[1], 7u);
  EXPECT_EQ(vtl_local_region_index(), 1);  // the group of the reply's region code
  vtl_server_entry first[4], second[4];
  int n1 = 0, n2 = 0;
  vtl_region_dsidx_lists(0, first, &n1, second, &n2);
  ASSERT_EQ(n1, 2);
  ASSERT_EQ(n2, 1);
  EXPECT_STREQ(first[1].name, "dsidx-b");
  EXPECT_STREQ(first[1].host, "10.1.0.2");
  EXPECT_EQ(first[1].port, 4002u);
  EXPECT_EQ(first[1].udp_port, 5002u);
  EXPECT_STREQ(second[0].host, "10.1.0.3");
  vtl_region_dsidx_lists(12345, first, &n1, second, &n2);  // unknown region: empty
  EXPECT_EQ(n1 + n2, 0);
  vtl_server_entry ets[4];
  ASSERT_EQ(vtl_region_ets_list(7, ets), 1);
  EXPECT_STREQ(ets[0].host, "10.2.0.1");
  EXPECT_STREQ(ets[0].name, "");
  EXPECT_EQ(ets[0].port, 6001u);
  char name[64];
  vtl_region_find_dsidx_name(9, "10.1.0.2", name, sizeof name);  // found in another region's lists
  EXPECT_STREQ(name, "dsidx-b");
  vtl_region_find_dsidx_name(0, "10.9.9.9", name, sizeof name);
  EXPECT_STREQ(name, "");
  char region[64];
  ASSERT_EQ(vtl_local_region_name(region, sizeof region), 1);
  EXPECT_STREQ(region, "Europe");
  EXPECT_EQ(vtl_local_isp_code(), 3u);
  EXPECT_EQ(vtl_client_worker_refresh_interval(), 60000);
  vtl_server_entry cur;
  ASSERT_EQ(vtl_region_current_css(7, &cur), 0);
  EXPECT_STREQ(cur.name, "css-7");
}

TEST_F(VtlClientWorker, RefreshIntervalBelowSixtySecondsIsIgnored) {
  for (uint32_t interval : {59u, 60u, 3600u}) {
    FakeCss css("127.0.0.2");
    css.setReply(goodReply(css, interval));
    useServers({&css});
    ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
    ASSERT_TRUE(turnsUntil([] { return vtl_local_region_index() >= 0; }));
    EXPECT_EQ(vtl_client_worker_refresh_interval(), interval < 60 ? 900000 : int64_t(interval) * 1000) << interval;
    vtl_client_worker_stop();
  }
}

TEST_F(VtlClientWorker, FirstRequestFailsOverAlongTheServersThenReadsTheCache) {
  ASSERT_NO_FATAL_FAILURE(writeCacheThroughAGoodServer());
  EXPECT_EQ(vtl_local_region_index(), -1);  // a stopped worker has no table

  std::vector<std::unique_ptr<FakeCss>> fakes;
  std::vector<FakeCss*> list;
  const FakeCss::Mode modes[] = {FakeCss::Mode::HttpError, FakeCss::Mode::Close, FakeCss::Mode::HttpError,
                                 FakeCss::Mode::Raw, FakeCss::Mode::HttpError};
  for (int i = 0; i < 5; ++i) {
    fakes.push_back(std::make_unique<FakeCss>("127.0.0." + std::to_string(2 + i)));
    if (modes[i] == FakeCss::Mode::Raw)
      fakes.back()->setRaw(std::string("\x01\x01\x01\x02\x00\x00\x00\x05xx", 10));  // length lies
    else
      fakes.back()->setMode(modes[i]);
    list.push_back(fakes.back().get());
  }
  useServers(list);
  ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
  ASSERT_TRUE(turnsUntil([] { return vtl_local_region_index() >= 0; }));
  for (auto& f : fakes) EXPECT_EQ(f->requestCount(), 1u);
  uint32_t codes[8];
  ASSERT_EQ(vtl_region_codes(codes, 8), 2);
  EXPECT_EQ(codes[1], 7u);
  EXPECT_EQ(vtl_local_region_index(), 1);
  vtl_server_entry cur;
  ASSERT_EQ(vtl_region_current_css(9, &cur), 0);
  vtl_region_info info;
  ASSERT_EQ(vtl_region_info_copy(9, &info), 0);
  ASSERT_EQ(info.css_count, 1u);
  EXPECT_STREQ(info.css[0].name, "css-9");
}

TEST_F(VtlClientWorker, DamagedCacheIsIgnored) {
  ASSERT_NO_FATAL_FAILURE(writeCacheThroughAGoodServer());
  std::ifstream f(dir.file("css_cache"), std::ios::binary);
  std::string good((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(good.size(), 12u + 2 * sizeof(vtl_region_info));
  EXPECT_EQ(good.substr(0, 4), std::string("css\x01", 4));
  EXPECT_EQ(good.substr(4, 8), std::string("\0\0\0\x01\0\0\0\x02", 8));
  EXPECT_EQ(good.find("css-7"), std::string::npos);  // records are masked

  auto withCount = [&](uint32_t n) {
    std::string s = good;
    s[8] = char(n >> 24);
    s[9] = char(n >> 16);
    s[10] = char(n >> 8);
    s[11] = char(n);
    return s;
  };
  std::string badSig = good;
  badSig[3] = 2;
  std::string badLocal = good;
  badLocal[7] = 2;  // past the two regions
  struct Case {
    std::string bytes;
    int want;
  } cases[] = {{good, 2},
               {withCount(0), -1},
               {withCount(256), -1},
               {badSig, -1},
               {good + "x", -1},
               {good.substr(0, good.size() - 1), -1},
               {good.substr(0, 11), -1},
               {withCount(1), -1},
               {badLocal, -1}};
  std::vector<vtl_region_info> out(255);
  for (auto& c : cases) {
    int local = -7;
    EXPECT_EQ(vtl_css_cache_parse(reinterpret_cast<const uint8_t*>(c.bytes.data()), int(c.bytes.size()), &local,
                                  out.data(), 255),
              c.want);
    if (c.want > 0) {
      EXPECT_EQ(local, 1);
      EXPECT_EQ(out[1].region_code, 7u);
      EXPECT_STREQ(out[1].css[0].name, "css-7");
      EXPECT_EQ(out[1].css_count, 1u);
    }
  }
}

TEST_F(VtlClientWorker, EmptyReplyKeepsAskingEveryFifteenSeconds) {
  FakeCss css("127.0.0.2");
  css.setReply(vtlpcss::adk::GetDsidxResp());
  useServers({&css});
  ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
  ASSERT_TRUE(turnsUntil([&] { return css.requestCount() == 1; }));
  turns(5);
  EXPECT_EQ(vtl_local_region_index(), -1);
  advance(14000);
  turns(3);
  EXPECT_EQ(css.requestCount(), 1u);
  advance(1000);
  ASSERT_TRUE(turnsUntil([&] { return css.requestCount() == 2; }));
}

TEST_F(VtlClientWorker, FailingRegionBacksOffByDoubling) {
  FakeCss css("127.0.0.2");
  FakeCss other("127.0.0.3");  // region 9's configuration server, failing
  other.setMode(FakeCss::Mode::HttpError);
  vtlpcss::adk::GetDsidxResp r = goodReply(css, 0);
  r.mutable_all_css(0)->mutable_css_list(0)->mutable_addr()->clear_ipv4();
  tk::vtlsrv::addIpv4(r.mutable_all_css(0)->mutable_css_list(0)->mutable_addr(), "127.0.0.3");
  r.mutable_all_css(0)->mutable_css_list(0)->set_port(uint32_t(other.port()));
  css.setReply(r);
  useServers({&css});
  ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
  ASSERT_TRUE(turnsUntil([&] { return other.requestCount() == 1; }));
  // Time moves only once the first failure came back: a request still in flight when it is due again is
  // not sent, and its region waits a whole interval more (a loaded machine returned it that late).
  ASSERT_TRUE(turnsUntil([&] {
    vtl_region_info i;
    return vtl_region_info_copy(9, &i) == 0 && i.in_flight == 0 && i.interval == 30000u;
  }));
  int64_t start = clock.nowUs() / 1000;
  std::vector<int64_t> at;
  size_t seen = 1;
  while (at.size() < 3 && clock.nowUs() / 1000 - start < 400000) {
    advance(15000);
    // A request sent in that turn is in flight until its failure came back; the fake has recorded it by then.
    // Move on only once the region is settled and either asked again or not yet due: a loaded machine may
    // start a due request any number of turns late.
    ASSERT_TRUE(turnsUntil([&] {
      vtl_region_info i;
      if (vtl_region_info_copy(9, &i) != 0 || i.in_flight != 0) return false;
      return other.requestCount() > seen || vtl_time_since(i.last_update) < int64_t(i.interval);
    }));
    if (other.requestCount() > seen) {
      seen = other.requestCount();
      at.push_back(clock.nowUs() / 1000 - start);
    }
  }
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0], 30000);
  EXPECT_EQ(at[1] - at[0], 60000);
  EXPECT_EQ(at[2] - at[1], 120000);
  vtl_region_info info;
  ASSERT_EQ(vtl_region_info_copy(9, &info), 0);
  turns(3);
  ASSERT_EQ(vtl_region_info_copy(9, &info), 0);
  EXPECT_EQ(info.interval, 240000u);
}

TEST_F(VtlClientWorker, ChangedLocalAddressesCallTheHooks) {
  FakeCss css("127.0.0.2");
  css.setMode(FakeCss::Mode::Silent);
  useServers({&css});
  ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
  ASSERT_TRUE(turnsUntil([] { return g_addrCalls.load() == 1; }));
  advance(15000);
  EXPECT_EQ(g_addrCalls.load(), 1);  // unchanged
  {
    std::lock_guard<std::mutex> g(g_ifMu);
    g_ifs = {"192.168.5.10", "10.0.0.9"};
  }
  advance(14000);
  EXPECT_EQ(g_addrCalls.load(), 1);  // not yet looked at
  advance(1000);
  ASSERT_TRUE(turnsUntil([] { return g_addrCalls.load() == 2; }));
  EXPECT_EQ(g_addrReason.load(), 0);
}

}  // namespace
