// The relay adapter's reach through the relay service, on the real relay SDK: a camera known only by its relay
// number connects through the fake configuration, status-index and device-management servers and a fake relay
// that forwards to the fake device; the static codes that ask the relay service or the LAN (search, scan,
// device information, online state, app description, region name, pre-connection by number) are driven
// through the player interface and checked against what the fake servers and LAN devices hold.
#include <arpa/inet.h>
#include <json/json.h>

#include <cstring>
#include <memory>

#include "QLKPlayerSDK/tests/player_rig.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_search.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/pub/vtl_sdk.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtllan/fake_lan.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_ets.h"
#include "testkit/vtlsrv/fake_relay.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "testkit/vtlsrv/relay_route.h"
#include "vtlpdms_adk.pb.h"
#include "vtlpdsidx_adk.pb.h"
#include "vtltp.pb.h"

namespace {

using ptest::Events;
using tk::vtlsrv::Datagram;

constexpr const char* kEid = "134351234564";

// The servers of the relay service and the camera behind the relay, for the whole suite: the relay SDK reads
// its configuration servers once, when it starts.
struct Service {
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  tk::vtlsrv::FakeCss css{"127.0.0.2"};
  tk::vtlsrv::FakeUdp dsidx{"127.0.0.3"};
  tk::vtlsrv::FakeUdp dms{"127.0.0.4"};
  tk::vtlsrv::FakeEts ets{"127.0.0.7"};
  // The camera and the relay in front of it, new for each test (a relay session serves one connection).
  std::unique_ptr<tk::vtldev::FakeDevice> dev;
  std::unique_ptr<tk::vtlsrv::FakeRelay> relay;
  std::mutex relayMu;  // guards the relay's address the device-management server hands out
  std::string relayHost;
  int relayPort = 0;

  void newCamera() {
    tk::vtldev::Options d;
    d.rudp = true;
    dev = std::make_unique<tk::vtldev::FakeDevice>(d);
    dev->onOpen = [](int, int, const std::string&) {
      VtlVtltpStreamStartResponse s;
      s.set_err_code(0);
      return tk::vtldev::OpenReply{0, s.SerializeAsString()};
    };
    tk::vtlsrv::FakeRelay::Options o;
    o.device = tk::loopbackAddr("127.0.0.1", uint16_t(dev->port()));
    relay = std::make_unique<tk::vtlsrv::FakeRelay>("127.0.0.6", o);
    std::lock_guard<std::mutex> lk(relayMu);
    relayHost = relay->host();
    relayPort = relay->port();
  }

  Service() {
    newCamera();
    vtlc_eid_parts parts{};
    vtlc_parse_eid(kEid, &parts);
    const uint32_t region = uint32_t(parts.region_code);
    tk::vtlsrv::scriptRelayRoute(css, dsidx, dms, kEid, region, [this] {
      std::lock_guard<std::mutex> lk(relayMu);
      return tk::vtlsrv::RelayEndpoint{relayHost, relayPort};
    });
    // The same region also names its information server and its region name.
    vtlpcss::adk::GetDsidxResp r;
    r.set_region_code(region);
    r.set_isp_code(5);
    r.set_region_name("Europe");
    tk::vtlsrv::addCssGroup(&r, region, "css-a", css.host(), uint32_t(css.port()));
    tk::vtlsrv::addDsidx(&r, true, "dsidx-a", dsidx.host(), 0, uint32_t(dsidx.port()));
    tk::vtlsrv::addEts(&r, ets.host(), uint32_t(ets.port()));
    css.setReply(r);
    ets.setScript([](const tk::vtlsrv::FakeEts::Request& q) {
      std::vector<std::pair<std::string, std::string>> devs;
      for (auto& e : q.eids)
        if (e == kEid) devs.emplace_back(e, "porch camera");
      return tk::vtlsrv::etsInfoReply(q.msgId, devs);
    });
    // The status index answers the device-management look-up of a connect and the online question.
    std::string dmsHost = dms.host();
    int dmsPort = dms.port();
    dsidx.setScript([dmsHost, dmsPort](const Datagram& d) {
      std::vector<std::string> out;
      if (d.kind == 3 && d.number == 2) {
        vtlpdsidx::adk::GetDevStatusReq q;
        if (!q.ParseFromString(d.body)) return out;
        vtlpdsidx::adk::GetDevStatusResp a;
        a.set_msg_id(q.msg_id());
        a.set_code(vtlpdsidx::base::RC_SUCCESS);
        for (auto& e : q.uoid_eid_list())
          if (e == kEid) a.add_uoid_eid_list(e);
        out.push_back(tk::vtlsrv::serverMessage(3, 2, 2, a.SerializeAsString()));
        return out;
      }
      return tk::vtlsrv::answerDeviceManagement(d, kEid, dmsHost, dmsPort);
    });
  }
};
Service* g_service = nullptr;

Json::Value parse(const std::string& s) {
  Json::Value v;
  Json::Reader().parse(s, v);
  return v;
}

std::vector<Json::Value> textsOf(int type) {
  std::vector<Json::Value> out;
  for (auto& e : Events::get().ofType(2, type)) out.push_back(parse(e.text));
  return out;
}

bool connectedNumbersInclude(const std::string& eid) {
  auto e = Events::get().ofType(2, 32);
  return !e.empty() && parse(e.back().text)["NbrID"].asString().find(eid) != std::string::npos;
}

// The LAN as the search service sees it: one local address and a broadcast address on loopback.
std::vector<vtl_ifaddr_entry> lanTable() {
  vtl_ifaddr_entry e;
  e.ifname = "eth0";
  auto* a = reinterpret_cast<sockaddr_in*>(&e.addr);
  a->sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.5", &a->sin_addr);
  return {e};
}

void releaseRelaySdk() {
  while (vtl_sdk_ref_count() > 0) vtlc_release_sdk();
}

class RelayById : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ptest::initOnce();
    // Start the relay SDK anew on these servers, through the adapter's own start-up (every earlier start-up
    // of the process is undone first, so nothing of it stays). The earlier start-up ran on the virtual
    // clock: it ends while that clock moves, so none of its threads is left asleep on it.
    {
      tk::ClockPump pump(rig::clock());
      releaseRelaySdk();
    }
    ptest::useRealClock();
    g_service = new Service;
    vtl_client_worker_set_builtin_css(1, g_service->css.host().c_str(), g_service->css.port());
    for (int i = 2; i < 6; ++i) vtl_client_worker_set_builtin_css(i, nullptr, 0);
    vtl_log_serv_set_default_port(0);  // the relay SDK's log service on a free port, never the fixed one
    HVPlayer_Init(ptest::detail::onConnect, ptest::detail::onNormal, ptest::detail::onText, 9200,
                  g_service->dir.path().c_str(), 0, 0, 0);
  }
  static void TearDownTestSuite() {
    releaseRelaySdk();
    vtl_client_worker_set_builtin_css(1, nullptr, 0);
    delete g_service;
    g_service = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ptest::eventually([] { return vtl_local_region_index() >= 0; }, 4000));
    g_service->newCamera();
    Events::get().clear();
  }
  Service& s() { return *g_service; }
};

HVDevInfo byNumber(int flags = 0) {
  HVDevInfo d;
  d.devType = HV_DEV_VANTREL;
  d.VANTREL.host = "";
  d.VANTREL.port = 0;
  d.VANTREL.user = "admin";
  d.VANTREL.pwd = "s3cret";
  d.VANTREL.flags = flags;
  d.VANTREL.eid = kEid;
  d.VANTREL.channel = 1;
  d.VANTREL.sub_stream = 1;
  return d;
}

TEST_F(RelayById, ACameraConnectedByItsRelayNumberDeliversItsFirstFrame) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  HVDevInfo d = byNumber();
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 4096);
  EXPECT_EQ(s().relay->lastConnectEid(), kEid);
  EXPECT_EQ(s().dev->seenUser(), "admin");
  // Told from the connect event's thread once the create has been woken: it may come just after.
  EXPECT_TRUE(ptest::eventually([] { return connectedNumbersInclude(kEid); }, 4000));

  int stream = HVPlayer_Start(id);
  ASSERT_GE(stream, 0);
  ASSERT_TRUE(ptest::eventually([&] {
    for (auto& e : Events::get().ofType(0, 1))
      if (e.id == id) return true;
    return false;
  }));
  HVVideoFrame v{};
  EXPECT_EQ(ptest::pullVideo(id, &v).result, 0);  // the wake-up marker after the status
  s().dev->sendMetadata(stream, 1, 1, uint32_t(clip->width), uint32_t(clip->height), 250000, 1);
  EXPECT_EQ(ptest::pullVideo(id, &v).info.nType, HV_FRAME_HEADER);
  // Frame-threaded decoding holds back the first pictures for a while.
  size_t matched = ptest::sendPullAndMatch(id, &v, ref, 30, [&](size_t i) {
    s().dev->sendVideo(stream, 1, clip->key[i] ? 1 : 2, std::string(clip->frames[i].begin(), clip->frames[i].end()),
                       i * 40);
    return true;
  });
  EXPECT_GE(matched, 1u) << "the first pictures equal ffmpeg's decode";

  EXPECT_EQ(HVPlayer_End(id), 1);
  EXPECT_EQ(HVPlayer_Destory(id), 0);
  EXPECT_FALSE(connectedNumbersInclude(kEid));
}

TEST_F(RelayById, PreConnectionByNumberIsUsedByCreateAndClosedOnRequest) {
  char eids[10][20] = {}, users[10][20] = {}, pwds[10][20] = {}, hosts[10][20] = {};
  int ports[10] = {}, keeps[10] = {1};
  std::strcpy(eids[0], kEid);
  std::strcpy(users[0], "admin");
  std::strcpy(pwds[0], "s3cret");
  const int before = s().relay->connectRequests();
  ASSERT_EQ(HVPlayer_CallStaticFun(235, eids, users, pwds, hosts, ports, keeps, 1), 0);
  ASSERT_TRUE(ptest::eventually([] { return connectedNumbersInclude(kEid); }, 4000));
  EXPECT_GT(s().relay->connectRequests(), before);
  const int asked = s().relay->connectRequests();

  HVDevInfo d = byNumber();
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 4096);
  EXPECT_EQ(s().relay->connectRequests(), asked) << "the create takes the kept connection";
  EXPECT_EQ(HVPlayer_End(id), 1);
  EXPECT_TRUE(connectedNumbersInclude(kEid)) << "a kept connection outlives its players";
  EXPECT_EQ(HVPlayer_Destory(id), 0);
  ASSERT_EQ(HVPlayer_CallStaticFun(236, 1, eids), 0);
  EXPECT_FALSE(connectedNumbersInclude(kEid));
}

// Each static code that asks the relay service or the LAN: its answer and the text it raises.
TEST_F(RelayById, StaticCodesReachTheRelayServiceAndTheLan) {
  tk::FakeLan lan{"0.0.0.0", 0};
  ASSERT_TRUE(lan.ok());
  lan.setBroadcastAddress("127.0.1.255");
  auto lanDevice = [](const std::string& ip, const std::string& eid) {
    tk::FakeLanDevice d;
    d.address = ip;
    d.info.eid = eid;
    d.info.name = "cam " + eid;
    d.info.devType = 3;
    d.info.subType = 2;
    d.info.channels = 4;
    d.info.subStreams = 1;
    d.info.props = "p=" + eid;
    d.info.transPort = 34000;
    return d;
  };
  lan.addDevice(lanDevice("127.0.1.1", "VTL-000001-AAAAA"));
  lan.addDevice(lanDevice("127.0.2.7", "VTL-000007-SCANS"));
  vtl_set_ifaddr_source(lanTable);
  vtl_search_set_broadcast_addr("127.0.1.255");
  const char* numbers[] = {kEid};
  char region[64] = {};

  // A search's texts, once its closing text (result 1) came.
  auto searchTexts = [] {
    std::vector<Json::Value> t;
    EXPECT_TRUE(ptest::eventually(
        [&] {
          t = textsOf(27);
          return !t.empty() && t.back()["result"].asInt() == 1;
        },
        4000));
    return t;
  };
  auto expectFound = [](const std::vector<Json::Value>& t, const std::string& eid, const std::string& ip) {
    ASSERT_GE(t.size(), 2u);
    const Json::Value& f = t[0];
    EXPECT_EQ(f["result"].asInt(), 0);
    EXPECT_EQ(f["eid"].asString(), eid);
    EXPECT_EQ(f["dev_name"].asString(), "cam " + eid);
    EXPECT_EQ(f["ip"].asString(), ip);
    EXPECT_EQ(f["dev_type"].asUInt(), 3u);
    EXPECT_EQ(f["dev_sub_type"].asUInt(), 2u);
    EXPECT_EQ(f["channel_num"].asInt(), 4);
    EXPECT_EQ(f["sub_stream_num"].asInt(), 1);
    EXPECT_EQ(f["props"].asString(), "p=" + eid);
    EXPECT_EQ(f["trans_port"].asInt(), 34000);
  };

  struct Case {
    const char* what;
    std::function<int()> call;
    int want;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"203 starts the LAN search service", [&] { return HVPlayer_CallStaticFun(203, 0, lan.port(), nullptr); }, 0,
       [] {}},
      {"205 searches by broadcast", [] { return HVPlayer_CallStaticFun(205, 0, 1000); }, 0,
       [&] { expectFound(searchTexts(), "VTL-000001-AAAAA", "127.0.1.1"); }},
      {"221 scans a range of addresses", [] { return HVPlayer_CallStaticFun(221, 0, "127.0.2.1", "127.0.2.9", 1000); },
       0, [&] { expectFound(searchTexts(), "VTL-000007-SCANS", "127.0.2.7"); }},
      {"204 stops the service", [] { return HVPlayer_CallStaticFun(204); }, 0,
       [] { EXPECT_EQ(vtl_search_device_port(), 0); }},
      {"228 asks the information server", [&] { return HVPlayer_CallStaticFun(228, 1, numbers); }, 1,
       [] {
         auto t = textsOf(22);
         ASSERT_EQ(t.size(), 1u);
         EXPECT_EQ(t[0]["dev_num"].asInt(), 1);
         ASSERT_EQ(t[0]["dev_list"].size(), 1u);
         EXPECT_EQ(t[0]["dev_list"][0]["uoid_eid"].asString(), kEid);
         EXPECT_EQ(t[0]["dev_list"][0]["name"].asString(), "porch camera");
         EXPECT_EQ(Events::get().ofType(2, 22)[0].id, -1);
       }},
      {"229 asks the status index", [&] { return HVPlayer_CallStaticFun(229, 1, numbers); }, 1,
       [] {
         auto t = textsOf(23);
         ASSERT_EQ(t.size(), 1u);
         EXPECT_EQ(t[0]["dev_num"].asInt(), 1);
         ASSERT_EQ(t[0]["dev_list"].size(), 1u);
         EXPECT_EQ(t[0]["dev_list"][0]["uoid_eid"].asString(), kEid);
         EXPECT_EQ(t[0]["dev_list"][0]["online"].asInt(), 1);
       }},
      {"232 describes the application",
       [] {
         return HVPlayer_CallStaticFun(232, 1, "phone-1", "alice", "Tollivane", "1.0", "model", 2, "12", 1, "isp");
       },
       0, [] {}},
      {"233 gives the region's name", [&] { return HVPlayer_CallStaticFun(233, region); }, 0,
       [&] { EXPECT_STREQ(region, "Europe"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Events::get().clear();
    EXPECT_EQ(c.call(), c.want);
    c.check();
  }
  vtl_search_set_broadcast_addr(nullptr);
  vtl_set_ifaddr_source(nullptr);
}

}  // namespace
