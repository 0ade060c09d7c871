// Connection statistics: records set and ended on the virtual clock, the statistics file read back with
// the test's own reader and C++ protobuf, the daily take, the forbidden flag and damaged files.
#include "VtlSDK/src/client/vtl_stat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_stat.h"
#include "VtlSDK/src/kernel/vtl_ini.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/net/vtl_serv.h"
#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_ets.h"
#include "testkit/vtlsrv/stats_file.h"
#include "testkit/vtlsrv/tcp_listen.h"
#include "vtlpadk_base.pb.h"
#include "vtlpets_adk.pb.h"

namespace {

using tk::vtlsrv::readStatsFile;

class VtlStat : public ::testing::Test {
 protected:
  tk::FakeClock clock;
  tv::ScopedDefaultClock use{clock};
  tk::TempDir dir;
  std::string path;

  void SetUp() override {
    ASSERT_EQ(vtl_conn_stats_init(dir.path().c_str()), 0);
    char p[4200];
    vtl_conn_stats_file_path(p, sizeof p);
    path = p;
  }
  void TearDown() override {
    vtl_conn_stats_set_forbidden(0);
    vtl_conn_stats_free();
  }
  std::vector<vtlpadk::base::ConnStatistics> records() {
    bool clean = false;
    auto r = readStatsFile(path, &clean);
    EXPECT_TRUE(clean);
    return r;
  }
  static void setText(int conn, int item, const char* t) {
    vtl_conn_stats_set(kVtlStatClientSide, conn, 1, item, t, 0);
  }
  static void setInt(int conn, int item, int v) { vtl_conn_stats_set(kVtlStatClientSide, conn, 1, item, nullptr, v); }
};

TEST_F(VtlStat, RelayedConnectionWritesOneRecordWithRelayFields) {
  int64_t t0 = clock.nowUs() / 1000;
  ASSERT_EQ(vtl_conn_stats_start(kVtlStatClientSide, 7, 1), 0);
  setText(7, VTL_STAT_EDK_EID, "123221234515");
  const char* ids[] = {"css-1", "dsidx-1", "dms-1", "mts-1"};
  for (int i = 0; i < 4; ++i) setText(7, VTL_STAT_CSS_EID + i, ids[i]);
  setText(7, VTL_STAT_ADK_RELAY_IP, "198.51.100.7");
  setInt(7, VTL_STAT_ADK_RELAY_PORT, 4000);
  setText(7, VTL_STAT_EDK_RELAY_IP, "203.0.113.9");
  setInt(7, VTL_STAT_EDK_RELAY_PORT, 5000);
  clock.advanceMs(350);
  setInt(7, VTL_STAT_CONNECT_RESULT, VTL_STAT_RUDP_RELAY);
  clock.advanceMs(150);
  vtl_conn_stats_set(kVtlStatClientSide, 7, 1, VTL_STAT_VIDEO, nullptr, 0);
  vtl_conn_stats_set(kVtlStatClientSide, 7, 1, 16, "ignored", 1);  // past the last item
  clock.advanceMs(62000);
  vtl_conn_stats_end(kVtlStatClientSide, 7, 1, 0);
  vtl_conn_stats_end(kVtlStatClientSide, 7, 1, -11);  // a second end finds no record

  auto r = records();
  ASSERT_EQ(r.size(), 1u);
  const auto& m = r[0];
  EXPECT_EQ(m.edk_eid(), "123221234515");
  EXPECT_EQ(m.date_time(), uint32_t(t0 / 1000));
  EXPECT_EQ(m.connect_result(), 4);
  EXPECT_EQ(m.connect_time(), 350u);
  EXPECT_EQ(m.vedio_appear_time(), 500u);
  EXPECT_EQ(m.conn_duration(), 62u);
  EXPECT_EQ(m.p2p_connect_result(), 0u);
  EXPECT_EQ(m.css_eid(), "css-1");
  EXPECT_EQ(m.dsidx_eid(), "dsidx-1");
  EXPECT_EQ(m.dms_eid(), "dms-1");
  EXPECT_EQ(m.mts_eid(), "mts-1");
  EXPECT_EQ(m.adk_relay_ip().hostname(), "198.51.100.7");
  EXPECT_EQ(m.adk_relay_port(), 4000u);
  EXPECT_EQ(m.edk_relay_ip().hostname(), "203.0.113.9");
  EXPECT_EQ(m.edk_relay_port(), 5000u);
  EXPECT_FALSE(m.has_adk_p2p_ip());
  EXPECT_FALSE(m.has_edk_p2p_port());
}

TEST_F(VtlStat, PathsAndOutcomes) {
  // Never connected: the end code stands as the result. Direct RUDP switched to peer-to-peer: the p2p
  // fields and three server ids, no relay fields.
  ASSERT_EQ(vtl_conn_stats_start(kVtlStatClientSide, 1, 1), 0);
  clock.advanceMs(10000);
  vtl_conn_stats_end(kVtlStatClientSide, 1, 1, -8);

  ASSERT_EQ(vtl_conn_stats_start(kVtlStatClientSide, 2, 1), 0);  // reuses the freed record
  setText(2, VTL_STAT_MTS_EID, "mts-x");
  setText(2, VTL_STAT_DMS_EID, "dms-x");
  setInt(2, VTL_STAT_CONNECT_RESULT, VTL_STAT_RUDP_DIRECT);
  clock.advanceMs(4000);
  setInt(2, VTL_STAT_P2P_RESULT, 3);
  setText(2, VTL_STAT_ADK_P2P_IP, "192.0.2.1");
  setInt(2, VTL_STAT_ADK_P2P_PORT, 1111);
  setText(2, VTL_STAT_EDK_P2P_IP, std::string(400, 'h').c_str());  // cut to its field
  setInt(2, VTL_STAT_EDK_P2P_PORT, 2222);
  setText(2, VTL_STAT_ADK_RELAY_IP, "198.51.100.1");
  vtl_conn_stats_end(kVtlStatClientSide, 2, 1, 0);

  // A connection by address has no record; the device side never records.
  vtl_conn_stats_set(kVtlStatClientSide, 99, 1, VTL_STAT_CONNECT_RESULT, nullptr, 1);
  vtl_conn_stats_end(kVtlStatClientSide, 99, 1, 0);
  EXPECT_EQ(vtl_conn_stats_start(0, 3, 1), -1);
  vtl_conn_stats_end(0, 3, 1, 0);

  auto r = records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].connect_result(), -8);
  EXPECT_EQ(r[0].connect_time(), 0u);
  EXPECT_EQ(r[0].conn_duration(), 0u);
  EXPECT_FALSE(r[0].has_css_eid());
  EXPECT_EQ(r[1].connect_result(), 2);
  EXPECT_EQ(r[1].p2p_connect_result(), 3u);
  EXPECT_EQ(r[1].p2p_connect_time(), 4u);
  EXPECT_EQ(r[1].adk_p2p_ip().hostname(), "192.0.2.1");
  EXPECT_EQ(r[1].adk_p2p_port(), 1111u);
  EXPECT_EQ(r[1].edk_p2p_ip().hostname(), std::string(255, 'h'));
  EXPECT_EQ(r[1].edk_p2p_port(), 2222u);
  EXPECT_EQ(r[1].dms_eid(), "dms-x");
  EXPECT_FALSE(r[1].has_mts_eid());
  EXPECT_FALSE(r[1].has_adk_relay_ip());
}

TEST_F(VtlStat, ForbiddenStopsAllRecording) {
  ASSERT_EQ(vtl_conn_stats_start(kVtlStatClientSide, 4, 1), 0);
  vtl_conn_stats_set_forbidden(1);
  EXPECT_EQ(vtl_conn_stats_forbidden(), 1);
  vtl_conn_stats_end(kVtlStatClientSide, 4, 1, 0);
  EXPECT_EQ(vtl_conn_stats_start(kVtlStatClientSide, 5, 1), -1);
  vtl_conn_stats_end(kVtlStatClientSide, 5, 1, 0);
  FILE* f = fopen(path.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) fclose(f);
}

TEST_F(VtlStat, DailyTakeReadsAndDeletesTheFile) {
  uint8_t* data = nullptr;
  int len = 0;
  EXPECT_EQ(vtl_conn_stats_take_file(&data, &len), -1);  // no file yet
  for (int c = 1; c <= 2; ++c) {
    ASSERT_EQ(vtl_conn_stats_start(kVtlStatClientSide, c, 1), 0);
    vtl_conn_stats_end(kVtlStatClientSide, c, 1, -9);
  }
  ASSERT_EQ(vtl_conn_stats_take_file(&data, &len), 0);
  EXPECT_EQ(vtl_conn_stats_read_records(data, len, nullptr, nullptr), 2);

  vtlc_app_info app{3, "dev-1", nullptr, "Tollivane", "1.0", "phone", 2, "14", 1, "isp"};
  EXPECT_EQ(vtlc_set_app_info(&app), 0);
  app.app_dev_id = nullptr;  // keeps the stored one
  app.app_name = "Tollivane2";
  EXPECT_EQ(vtlc_set_app_info(&app), 0);
  int upLen = 0;
  uint8_t* up = vtl_conn_stats_pack_upload(data, len, &upLen);
  ASSERT_NE(up, nullptr);
  vtlpadk::base::ClientStatistics cs;
  ASSERT_TRUE(cs.ParseFromArray(up, upLen));
  EXPECT_EQ(cs.app_dev_id(), "dev-1");
  EXPECT_EQ(cs.app_name(), "Tollivane2");
  EXPECT_EQ(cs.app_type(), 3u);
  ASSERT_EQ(cs.conn_info_size(), 2);
  EXPECT_EQ(cs.conn_info(1).connect_result(), -9);
  VTL_FREE(up);
  VTL_FREE(data);

  FILE* f = fopen(path.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) fclose(f);
  ASSERT_EQ(vtl_conn_stats_start(kVtlStatClientSide, 3, 1), 0);
  vtl_conn_stats_end(kVtlStatClientSide, 3, 1, 0);
  EXPECT_EQ(vtl_conn_stats_take_file(&data, &len), -1);  // not a day yet
  clock.advanceMs(kVtlStatTakeEveryMs - 1);
  EXPECT_EQ(vtl_conn_stats_take_file(&data, &len), -1);
  clock.advanceMs(1);
  ASSERT_EQ(vtl_conn_stats_take_file(&data, &len), 0);
  EXPECT_EQ(vtl_conn_stats_read_records(data, len, nullptr, nullptr), 1);
  VTL_FREE(data);
}

TEST_F(VtlStat, ReaderStopsAtTheFirstDamagedRecord) {
  auto rec = [](std::string body) {
    uint32_t n = uint32_t(body.size());
    return std::string("\0\x08\0\0", 4) + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + body;
  };
  std::string good = rec("\x08\x01");
  std::string huge = std::string("\0\x08\0\0\x7f\xff\xff\xff", 8) + "xx";
  struct Case {
    std::string bytes;
    int want;
  } cases[] = {
      {good + good, 2},
      {good + good.substr(0, 9), 1},                // cut body
      {good + good.substr(0, 5), 1},                // cut head
      {good + huge, 1},                             // length past the file and past any record
      {std::string("\x01\x08\0\0\0\0\0\0", 8), 0},  // wrong head bytes
      {rec(""), 0},                                 // an empty record ends the file
      {good + rec("") + good, 1},
      {"", 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(vtl_conn_stats_read_records(reinterpret_cast<const uint8_t*>(c.bytes.data()), int(c.bytes.size()),
                                          nullptr, nullptr),
              c.want);
}

TEST(VtlStatPath, FileNameFromTheDirectory) {
  struct Case {
    const char* dir;
    const char* want;
  } cases[] = {{"C:\\sdk\\dir", "C:/sdk/dir/client_statistics"},
               {"/tmp/x/", "/tmp/x/client_statistics"},
               {"", "/client_statistics"}};
  for (auto& c : cases) {
    ASSERT_EQ(vtl_conn_stats_init(c.dir), 0);
    char p[4200];
    vtl_conn_stats_file_path(p, sizeof p);
    EXPECT_STREQ(p, c.want);
  }
  EXPECT_EQ(vtl_conn_stats_init(std::string(5000, 'd').c_str()), -16);
  vtl_conn_stats_free();
}

// What the upload tests stand on: the virtual clock, a temporary SDK directory holding the ini, names that
// resolve only as the test says, no interface addresses, and a fake configuration server; the statistics
// set up in the directory.
class UploadRig : public ::testing::Test {
 protected:
  tk::FakeClock clock;
  tv::ScopedDefaultClock use{clock};
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  tk::vtlsrv::FakeCss css{"127.0.0.2"};
  std::string path;

  void startRig() {
    vtl_ini_set_system_path(dir.file("none.ini").c_str());
    vtl_ini_set_config_dir(dir.path().c_str());
    ASSERT_EQ(vtl_resolver_start(86400, 60), 0);
    vtl_set_ifaddr_source([] { return std::vector<vtl_ifaddr_entry>{}; });
    ASSERT_EQ(vtl_conn_stats_init(dir.path().c_str()), 0);
    char p[4200];
    vtl_conn_stats_file_path(p, sizeof p);
    path = p;
  }
  void TearDown() override {
    vtl_client_worker_stop();
    vtl_client_worker_set_stats_upload(1);
    vtl_client_worker_set_builtin_css(1, nullptr, 0);
    vtl_set_ifaddr_source(nullptr);
    vtl_resolver_stop();
    vtl_conn_stats_set_forbidden(0);
    vtl_conn_stats_free();
  }
  bool fileExists() {
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
  }
};

// The daily upload on a private socket set standing in for the client worker's, against fake information
// servers of the local region (learnt by the worker from a fake configuration server).
class VtlStatUpload : public UploadRig {
 protected:
  tk::vtlsrv::FakeEts etsA{"127.0.0.11"}, etsB{"127.0.0.12"};
  vtl_serv* set = nullptr;

  void start(bool resolvable) {
    vtl_client_worker_set_stats_upload(0);  // this test drives the upload itself
    ASSERT_NO_FATAL_FAILURE(startRig());
    vtlpcss::adk::GetDsidxResp r;
    r.set_region_code(66);
    tk::vtlsrv::addCssGroup(&r, 66, "css-66", css.host(), uint32_t(css.port()));
    if (resolvable) {
      tk::vtlsrv::addEts(&r, etsA.host(), uint32_t(etsA.port()));
      tk::vtlsrv::addEts(&r, etsB.host(), uint32_t(etsB.port()));
    } else {
      auto* e = r.add_all_ets();
      e->mutable_addr()->mutable_addr()->set_hostname("ets.unknown.test");
      e->mutable_addr()->set_port(1);
    }
    css.setReply(r);
    vtl_client_worker_set_builtin_css(1, css.host().c_str(), css.port());
    ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
    vtl_server_entry e[kVtlRegionServers];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (vtl_region_ets_list(0, e) < (resolvable ? 2 : 1) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(vtl_region_ets_list(0, e), resolvable ? 2 : 1);
    vtlc_app_info app{1, nullptr, "user", "Tollivane", "1.0", "phone", 2, "14", 1, nullptr};
    vtl_conn_stats_set_app_info(&app);
    for (int c = 1; c <= 2; ++c) {
      ASSERT_EQ(vtl_conn_stats_start(kVtlStatClientSide, c, 1), 0);
      vtl_conn_stats_end(kVtlStatClientSide, c, 1, -8);
    }
    set = vtl_serv_create(0);
  }
  void TearDown() override {
    vtl_conn_stats_upload_stop();
    if (set) vtl_serv_destroy(set);
    UploadRig::TearDown();
  }
  // Worker turns until `done` holds (bounded in real time).
  template <class P>
  bool turnsUntil(P done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
      vtl_conn_stats_upload_tick(set);
      vtl_serv_poll(set, 5);
    }
    vtl_conn_stats_upload_tick(set);
    return done();
  }
  static std::string uploadReply(uint32_t errCode) {
    vtlpets::adk::ClientUploadStatisticsResp r;
    r.set_msg_id(1);
    r.set_err_code(errCode);
    return tk::vtlsrv::serverMessage(5, 2, 2, r.SerializeAsString());
  }
};

TEST_F(VtlStatUpload, ReachesTheServerAndErrCodeOneStopsRecording) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  // Whichever server is asked first answers with a damaged reply; the next one takes the upload.
  std::atomic<int> calls{0};
  auto script = [&calls](const tk::vtlsrv::FakeEts::Request&) -> std::string {
    if (calls++ == 0) return tk::vtlsrv::serverMessage(5, 2, 2, "\xff\xff");
    return uploadReply(1);
  };
  etsA.setScript(script);
  etsB.setScript(script);
  ASSERT_TRUE(turnsUntil([] { return vtl_conn_stats_forbidden() == 1; }));
  EXPECT_FALSE(fileExists());
  auto reqs = etsA.requests();
  auto more = etsB.requests();
  reqs.insert(reqs.end(), more.begin(), more.end());
  ASSERT_EQ(reqs.size(), 2u);
  const auto& q = reqs.back();
  EXPECT_EQ(q.kind, 5);
  EXPECT_EQ(q.number, 2);
  EXPECT_EQ(q.direction, 1);
  vtlpets::adk::ClientUploadStatisticsReq up;
  ASSERT_TRUE(up.ParseFromString(q.body));
  EXPECT_EQ(up.msg_id(), 1u);
  vtlpadk::base::ClientStatistics cs;
  ASSERT_TRUE(cs.ParseFromString(up.client_statistics_info()));
  EXPECT_EQ(cs.username(), "user");
  EXPECT_EQ(cs.vtl_sdk_ver(), "1.0.6.9");
  ASSERT_EQ(cs.conn_info_size(), 2);
  EXPECT_EQ(cs.conn_info(0).connect_result(), -8);
  // Forbidden from now on: nothing is recorded and the file stays away.
  EXPECT_EQ(vtl_conn_stats_start(kVtlStatClientSide, 9, 1), -1);
  vtl_conn_stats_end(kVtlStatClientSide, 9, 1, 0);
  EXPECT_FALSE(fileExists());
}

TEST_F(VtlStatUpload, RecordsGoBackWhenNoServerResolves) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  std::ifstream f(path, std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  f.close();
  // The look-up of the unknown name waits on the virtual clock: let time run while the turn asks.
  std::atomic<bool> done{false};
  std::thread advance([&] {
    for (int i = 0; i < 5000 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      clock.advanceMs(100);
    }
  });
  vtl_conn_stats_upload_tick(set);
  done = true;
  advance.join();
  vtl_conn_stats_upload_tick(set);  // not a day yet: nothing more happens
  std::ifstream g(path, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, before);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(vtl_conn_stats_forbidden(), 0);
}

// The client worker's own daily step: the worker thread (on the virtual clock) learns the local region from
// a fake configuration server and uploads the statistics file to the region's information server once a
// day, after its tick hooks. A tick hook counts the worker's turns, so the test knows when a step has run.
std::atomic<int> g_turns{0};

class VtlStatWorkerUpload : public UploadRig {
 protected:
  tk::vtlsrv::FakeEts ets{"127.0.0.11"};
  std::atomic<uint32_t> errCode{0};

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startRig());
    vtlc_app_info app{1, "dev-9", nullptr, "Tollivane", "1.0", "phone", 2, "14", 1, nullptr};
    vtl_conn_stats_set_app_info(&app);
    ets.setScript([this](const tk::vtlsrv::FakeEts::Request&) {
      vtlpets::adk::ClientUploadStatisticsResp r;
      r.set_msg_id(1);
      r.set_err_code(errCode.load());
      return tk::vtlsrv::serverMessage(5, 2, 2, r.SerializeAsString());
    });
    g_turns = 0;
    vtl_client_worker_set_tick_handler(2, [] { g_turns++; });
  }
  void TearDown() override {
    UploadRig::TearDown();
    vtl_client_worker_set_tick_handler(2, nullptr);
  }
  void startWorker(const std::string& etsHost, int etsPort) {
    vtlpcss::adk::GetDsidxResp r;
    r.set_region_code(66);
    tk::vtlsrv::addCssGroup(&r, 66, "css-66", css.host(), uint32_t(css.port()));
    tk::vtlsrv::addEts(&r, etsHost, uint32_t(etsPort));
    css.setReply(r);
    vtl_client_worker_set_builtin_css(1, css.host().c_str(), css.port());
    ASSERT_EQ(vtl_client_worker_start(dir.path().c_str(), "NL"), 0);
  }
  static void record(int conn, int code) {
    ASSERT_EQ(vtl_conn_stats_start(kVtlStatClientSide, conn, 1), 0);
    vtl_conn_stats_end(kVtlStatClientSide, conn, 1, code);
  }
  // Real time, bounded: the worker paces its turns itself.
  template <class P>
  static bool waitFor(P done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  }
  // Two more whole turns of the worker: every step of a turn has run at least once since the call.
  static bool turns() {
    int from = g_turns.load();
    return waitFor([from] { return g_turns.load() >= from + 2; });
  }
  std::vector<vtlpadk::base::ClientStatistics> uploads() {
    std::vector<vtlpadk::base::ClientStatistics> out;
    for (auto& q : ets.requests()) {
      vtlpets::adk::ClientUploadStatisticsReq up;
      vtlpadk::base::ClientStatistics cs;
      EXPECT_EQ(q.kind, 5);
      EXPECT_EQ(q.number, 2);
      EXPECT_TRUE(up.ParseFromString(q.body) && cs.ParseFromString(up.client_statistics_info()));
      out.push_back(cs);
    }
    return out;
  }
};

TEST_F(VtlStatWorkerUpload, UploadsOnceADayUntilTheServerForbidsIt) {
  record(1, -8);
  record(2, -27);
  ASSERT_NO_FATAL_FAILURE(startWorker(ets.host(), ets.port()));
  // The first upload goes out as soon as the region is known, and takes the file with it.
  ASSERT_TRUE(waitFor([&] { return ets.requests().size() == 1; }));
  auto up = uploads();
  EXPECT_EQ(up[0].app_dev_id(), "dev-9");
  EXPECT_EQ(up[0].vtl_sdk_ver(), "1.0.6.9");
  ASSERT_EQ(up[0].conn_info_size(), 2);
  EXPECT_EQ(up[0].conn_info(1).connect_result(), -27);
  ASSERT_TRUE(turns());
  EXPECT_FALSE(fileExists());

  // Not again within the day, however many turns pass; the day's end takes the new record.
  record(3, -9);
  ASSERT_TRUE(turns());
  clock.advanceMs(kVtlStatTakeEveryMs - 1);
  ASSERT_TRUE(turns());
  EXPECT_EQ(ets.requests().size(), 1u);
  EXPECT_TRUE(fileExists());
  errCode = 1;
  clock.advanceMs(1);
  ASSERT_TRUE(waitFor([&] { return ets.requests().size() == 2; }));
  up = uploads();
  ASSERT_EQ(up[1].conn_info_size(), 1);
  EXPECT_EQ(up[1].conn_info(0).connect_result(), -9);

  // err_code 1: nothing is recorded any more and no upload follows, a day later or not.
  ASSERT_TRUE(waitFor([] { return vtl_conn_stats_forbidden() == 1; }));
  EXPECT_EQ(vtl_conn_stats_start(kVtlStatClientSide, 4, 1), -1);
  clock.advanceMs(kVtlStatTakeEveryMs);
  ASSERT_TRUE(turns());
  EXPECT_EQ(ets.requests().size(), 2u);
  EXPECT_FALSE(fileExists());
}

TEST_F(VtlStatWorkerUpload, NothingGoesUpUntilTheApplicationIsDescribed) {
  // Set up afresh, the description is gone; one without device id, user or name does not count.
  vtl_conn_stats_free();
  ASSERT_EQ(vtl_conn_stats_init(dir.path().c_str()), 0);
  vtlc_app_info bare{1, nullptr, nullptr, "", "1.0", "phone", 2, "14", 1, nullptr};
  vtl_conn_stats_set_app_info(&bare);
  record(1, -8);
  ASSERT_NO_FATAL_FAILURE(startWorker(ets.host(), ets.port()));
  ASSERT_TRUE(waitFor([] { return vtl_local_region_index() >= 0; }));
  ASSERT_TRUE(turns());
  EXPECT_TRUE(ets.requests().empty());
  EXPECT_TRUE(fileExists());
  vtlc_app_info named{1, nullptr, "user-1", "", "1.0", "phone", 2, "14", 1, nullptr};
  vtl_conn_stats_set_app_info(&named);
  ASSERT_TRUE(waitFor([&] { return ets.requests().size() == 1; }));
  EXPECT_EQ(uploads()[0].username(), "user-1");
}

TEST_F(VtlStatWorkerUpload, AnUploadInFlightWhenTheWorkerStopsGoesBackToTheFile) {
  // An information server that takes the connection and the request but never answers.
  uint16_t port = 0;
  int held = tk::vtlsrv::listenTcp("127.0.0.13", &port, "held ets");
  record(1, -8);
  record(2, -28);
  bool clean = false;
  auto before = readStatsFile(path, &clean);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(startWorker("127.0.0.13", port));
  ASSERT_TRUE(waitFor([&] { return !fileExists(); }));  // taken: the upload is out
  ASSERT_TRUE(turns());
  vtl_client_worker_stop();
  auto after = readStatsFile(path, &clean);
  EXPECT_TRUE(clean);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].connect_result(), -28);
  close(held);
}

// The worker's step and a caller driving the upload on a set of its own never take the file twice: with the
// worker's step off, only the caller's upload reaches the server.
TEST_F(VtlStatWorkerUpload, TheWorkerStepCanBeTurnedOffForACallerThatUploadsItself) {
  record(1, -8);
  vtl_client_worker_set_stats_upload(0);
  ASSERT_NO_FATAL_FAILURE(startWorker(ets.host(), ets.port()));
  ASSERT_TRUE(waitFor([] { return vtl_local_region_index() >= 0; }));
  ASSERT_TRUE(turns());
  EXPECT_TRUE(ets.requests().empty());
  EXPECT_TRUE(fileExists());
  vtl_serv* own = vtl_serv_create(0);
  vtl_conn_stats_upload_tick(own);
  EXPECT_FALSE(fileExists());
  ASSERT_TRUE(waitFor([&] {
    vtl_serv_poll(own, 5);
    return ets.requests().size() == 1;
  }));
  vtl_client_worker_set_stats_upload(1);
  ASSERT_TRUE(turns());  // the worker leaves the caller's upload alone
  EXPECT_EQ(ets.requests().size(), 1u);
  vtl_conn_stats_upload_stop_on(own);
  vtl_serv_destroy(own);
}

}  // namespace
