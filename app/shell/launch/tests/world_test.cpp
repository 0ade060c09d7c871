// The simulated world the demo program runs in: what it starts, the servers settings file it writes, the device
// list its web services give, and a camera that sends its clip once asked to play.
#include "testkit/world/world.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "VtlSDK/src/client/vtl_search.h"
#include "VtlSDK/src/client/vtlc.h"
#include "app/shell/launch/explore.h"
#include "app/shell/launch/explore_app.h"
#include "app/shell/launch/server_settings.h"
#include "connectlib/hv_settings.h"
#include "connectlib/secondbrand/zr_stream.h"
#include "platform/foundation/safe_json.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/wire.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/shot_checks.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/world/world_cplayback.h"
#include "testkit/world/world_devices.h"
#include "testkit/world/world_get.h"
#include "testkit/world/world_media.h"
#include "testkit/world/world_settings.h"
#include "vtltp.pb.h"

namespace {

const tk::WorldDevice* byLibrary(const tk::World& w, const std::string& library, const std::string& kind = "camera") {
  for (const auto& d : w.devices())
    if (d.library == library && d.kind == kind) return &d;
  return nullptr;
}

// "host:port" as an IPv4 socket address.
sockaddr_in addrOf(const std::string& hostPort) {
  const size_t colon = hostPort.rfind(':');
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(std::stoi(hostPort.substr(colon + 1))));
  inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &a.sin_addr);
  return a;
}

// A transport link to `to` as the phone's classic library opens one on channel 1: to the device itself, or through a
// relay to the device `group` + `number`. -1 when it does not connect.
UDTSOCKET classicLink(const sockaddr_in& to, const char* group = nullptr, int number = 0) {
  UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
  UDT_LINGER_VALUE off{0, 0};
  UDT::setsockopt(u, 0, UDT_LINGER, &off, sizeof off);
  UDT_CONNECT_PARAM p;
  std::memset(&p, 0, sizeof p);
  p.u = u;
  p.name = reinterpret_cast<const sockaddr*>(&to);
  p.namelen = sizeof to;
  p.nChannel = 1;
  if (group) {
    std::memcpy(p.chRelayGroup, group, 2);
    p.nRelayNbr = number;
  }
  p.nOldVersion = 20130116;
  p.nNewVersion = 20170518;
  p.nTimeoutMs = 3000;
  if (UDT::connect(p) != 0) {
    UDT::close(u);
    return UDTSOCKET(-1);
  }
  return u;
}

int connectTo(const std::string& hostPort) {
  sockaddr_in a = addrOf(hostPort);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Each test's own world in a fresh folder, with the devices' clips or without them.
struct FreshWorld {
  explicit FreshWorld(bool clips = true) : world(options(dir, clips)) {}
  tk::TempDir dir;
  tk::World world;

 private:
  static tk::WorldOptions options(const tk::TempDir& dir, bool clips) {
    tk::WorldOptions o;
    o.dir = dir.file("world");
    o.clips = clips;
    return o;
  }
};

TEST(World, StartsEveryFamilyAndWritesTheServersFileTheApplicationReads) {
  FreshWorld fresh;
  tk::World& world = fresh.world;
  ASSERT_TRUE(world.ok()) << world.error();
  ASSERT_GE(world.devices().size(), 6u);
  std::set<std::string> names;
  for (const auto& d : world.devices()) {
    names.insert(d.name);
    EXPECT_EQ(d.record["deviceGuid"].asString(), d.number);
    EXPECT_EQ(d.record["deviceName"].asString(), d.name);
    EXPECT_EQ(d.address.rfind("127.", 0), 0u) << d.name << " listens on " << d.address;
    EXPECT_TRUE(std::filesystem::file_size(d.clip) > 1000) << d.clip;
  }
  EXPECT_EQ(names.size(), world.devices().size());
  EXPECT_EQ(byLibrary(world, "relay")->record["constyle"].asString(), "3");
  // The application reaches the relay camera by its number, which the relay library takes only as a valid id.
  EXPECT_EQ(vtlc_verify_eid(byLibrary(world, "relay")->number.c_str()), 0);
  EXPECT_EQ(byLibrary(world, "connect-new")->record["constyle"].asString(), "1");
  EXPECT_EQ(byLibrary(world, "classic")->record["constyle"].asString(), "0");

  // The settings file points the connect library at the world's look-up server, through the application's reader.
  const hv_settings saved = hv_get_settings();
  const CCWorkerSettings classic = QlmcWorkerSettings();
  ShellSettings shell;
  std::string error;
  ASSERT_TRUE(launch::applyServerSettingsFile(world.serversFile(), shell, error)) << error;
  EXPECT_EQ(hv_get_settings().lookupHost, world.servers()["connectLookupHost"].asString());
  EXPECT_EQ(hv_get_settings().lookupHost.rfind("127.", 0), 0u);
  EXPECT_EQ(world.servers()["relayConfigServers"][0]["host"].asString().rfind("127.", 0), 0u);
  // No LAN search of the application leaves loopback.
  EXPECT_EQ(hv_get_settings().searchHost.rfind("127.", 0), 0u);
  EXPECT_EQ(QlmcWorkerSettings().lanBroadcastAddr.rfind("127.", 0), 0u);
  EXPECT_EQ(vtl_search_broadcast_addr().rfind("127.", 0), 0u);
  hv_set_settings(saved);
  QlmcWorkerSettings() = classic;
  vtl_search_set_broadcast_addr(nullptr);
}

// The old-engine camera answers a play request (107) with its clip: a key frame (68) with the parameter sets
// first, then frames 40 ms apart.
TEST(World, TheOldEngineCameraSendsItsClipOnceAskedToPlay) {
  FreshWorld fresh;
  tk::World& world = fresh.world;
  ASSERT_TRUE(world.ok()) << world.error();
  const tk::WorldDevice* cam = byLibrary(world, "connect-old");
  ASSERT_TRUE(cam && cam->streams);
  const int fd = connectTo(cam->address);
  ASSERT_GE(fd, 0);
  const tk::hv::Bytes play = tk::hv::msg(107, tk::hv::Out().text("client").text("user").text(cam->number).b);
  ASSERT_EQ(::send(fd, play.data(), play.size(), MSG_NOSIGNAL), ssize_t(play.size()));
  tk::hv::Bytes buf;
  std::vector<tk::hv::Msg> got;
  while (got.size() < 30) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 5000), 0) << "no frames after " << got.size();
    uint8_t chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    ASSERT_GT(n, 0);
    buf.insert(buf.end(), chunk, chunk + n);
    for (auto& m : tk::hv::cutMessages(buf))
      if (m.type == 68 || m.type == 69) got.push_back(m);  // frames; the play request's answer comes first
  }
  ::close(fd);
  ASSERT_EQ(got[0].type, 68);
  tk::hv::In key(got[0].body);
  EXPECT_EQ(key.u32(), 0u);
  EXPECT_EQ(key.u64(), 0u);
  EXPECT_EQ(got[1].type, 69);
  tk::hv::In next(got[1].body);
  EXPECT_EQ(next.u64(), 40u);
}

// The second brand's camera is reached through the world's stream-media server: a client that logs in with
// the identifier the device list gives gets the camera's clip, decoded to 640x360 pictures.
TEST(World, TheSecondBrandsStreamMediaServerSendsItsClip) {
  FreshWorld fresh;
  tk::World& world = fresh.world;
  ASSERT_TRUE(world.ok()) << world.error();
  const tk::WorldDevice* shed = byLibrary(world, "second-brand");
  ASSERT_TRUE(shed && shed->streams);
  const std::string id = shed->record["streamMediaId"].asString();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(zr_stream_init("13800138000", "1.0.0"));
  const int h = zr_stream_connect(id.c_str());
  ASSERT_GT(h, 0);
  std::vector<uint8_t> buf(4 << 20);
  int width = 0, height = 0;
  for (int i = 0; i < 1000 && width == 0; ++i) {
    int len = int(buf.size()), y, u, v, ys, uvs, err = 0;
    if (!zr_stream_get_frame(h, buf.data(), &len, &y, &u, &v, &width, &height, &ys, &uvs, &err)) {
      width = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_EQ(zr_stream_state(h), 0);
  zr_stream_disconnect(h);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 360);
}

// The cat-eye viewer answers a login on its media server's link with its clip as data frames, once the login is
// taken: type 1 (key) or 2, the stamp, the frame, each behind the link's 8-byte head.
TEST(World, TheCatEyeViewerSendsItsClipAfterTheLogin) {
  FreshWorld fresh;
  tk::World& world = fresh.world;
  ASSERT_TRUE(world.ok()) << world.error();
  const tk::WorldDevice* eye = byLibrary(world, "connect-old", "cateye");
  ASSERT_TRUE(eye && eye->streams);
  const int fd = connectTo(eye->address);
  ASSERT_GE(fd, 0);
  tk::hv::Bytes login = tk::hv::Out().u32(1).u32(202).u8(53).raw(eye->number).b;
  login.resize(210, 0);
  ASSERT_EQ(::send(fd, login.data(), login.size(), MSG_NOSIGNAL), ssize_t(login.size()));
  tk::hv::Bytes buf;
  std::vector<tk::hv::Bytes> frames;  // bodies of the data frames of types 1 and 2
  while (frames.size() < 30) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 5000), 0) << "no frames after " << frames.size();
    uint8_t chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    ASSERT_GT(n, 0);
    buf.insert(buf.end(), chunk, chunk + n);
    size_t at = 0;
    while (buf.size() - at >= 8) {
      tk::hv::In head(buf, at);
      const uint32_t kind = head.u32(), len = head.u32();
      if (buf.size() - at - 8 < len) break;
      const tk::hv::Bytes body(buf.begin() + long(at + 8), buf.begin() + long(at + 8 + len));
      at += 8 + len;
      if (kind != 1 && !body.empty() && (body[0] == 1 || body[0] == 2)) frames.push_back(body);
    }
    buf.erase(buf.begin(), buf.begin() + long(at));
  }
  ::close(fd);
  tk::hv::In key(frames[0]);
  EXPECT_EQ(key.u8(), 1u);
  EXPECT_EQ(key.u64(), 0u);
  EXPECT_GT(frames[0].size(), 100u);
  tk::hv::In next(frames[1]);
  EXPECT_EQ(next.u8(), 2u);
  EXPECT_EQ(next.u64(), 40u);
}

// The "root" of a web reply of the world's services to a GET of `target` ("path?query").
Json::Value webRoot(const std::string& hostPort, const std::string& target) {
  return tk::worldWebRoot(hostPort, target);
}

// The cat-eye's sensor-alarm link: the third service tells the gateway bound to it, binds one and releases it, and
// refuses a release of a gateway it is not bound to.
TEST(World, TheCatEyesGatewayLinkIsKeptFromItsBindToItsRelease) {
  tk::TempDir dir;
  tk::WorldOptions o;
  o.dir = dir.file("world");
  o.clips = false;
  tk::World world(o);
  ASSERT_TRUE(world.ok()) << world.error();
  const std::string web = world.webHostPort();
  const std::string binder = "/gateWay/gcBinder?sid=s&deviceGuid=C100005&deviceType=cat";
  const auto bound = [&] {
    return safe::text(safe::objectForKey(webRoot(web, binder), "data"), "deviceGuid").value_or("");
  };
  EXPECT_EQ(safe::text(webRoot(web, binder), "result").value_or(""), "true");
  EXPECT_EQ(bound(), "");
  EXPECT_EQ(safe::text(webRoot(web, "/gateWay/gcBind?sid=s&gwId=R0001&catId=C100005"), "result").value_or(""), "true");
  EXPECT_EQ(bound(), "R0001");
  EXPECT_EQ(safe::text(webRoot(web, "/gateWay/gcRelease?sid=s&gwId=R0002&catId=C100005"), "result").value_or(""),
            "false");
  EXPECT_EQ(bound(), "R0001");
  EXPECT_EQ(safe::text(webRoot(web, "/gateWay/gcRelease?sid=s&gwId=R0001&catId=C100005"), "result").value_or(""),
            "true");
  EXPECT_EQ(bound(), "");
  EXPECT_TRUE(world.unservedRequests().empty()) << world.unservedRequests()[0];
}

// The connect-library camera answers a direct transmission (message 117: client, user id, number, login, id, then
// the 1024-byte universal record) the way it answers on its channel: a parameter read (2/1) with its parameters,
// a set with the value it now keeps, each as the JSON object of a normal-data answer.
TEST(World, TheConnectLibraryCameraAnswersDirectTransmissionsWithItsParameters) {
  FreshWorld fresh(false);
  tk::World& world = fresh.world;
  ASSERT_TRUE(world.ok()) << world.error();
  const tk::WorldDevice* cam = byLibrary(world, "connect-old");
  ASSERT_TRUE(cam);
  const int fd = connectTo(cam->address);
  ASSERT_GE(fd, 0);
  auto transmit = [&](uint32_t id, uint8_t cmd, uint8_t packet, const std::string& text) {
    tk::hv::Bytes record = tk::hv::Out().u32(1).u8(cmd).u8(packet).u32(0).u32(uint32_t(text.size())).raw(text).b;
    record.resize(1024, 0);
    const tk::hv::Bytes m = tk::hv::msg(
        117,
        tk::hv::Out().text("client").text("user").text(cam->number).text("admin").text("pw").u32(id).raw(record).b);
    EXPECT_EQ(::send(fd, m.data(), m.size(), MSG_NOSIGNAL), ssize_t(m.size()));
    tk::hv::Bytes buf;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return Json::Value();
      uint8_t chunk[65536];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return Json::Value();
      buf.insert(buf.end(), chunk, chunk + n);
      for (auto& a : tk::hv::cutMessages(buf)) {
        if (a.type != 118) continue;
        tk::hv::In in(a.body);
        in.text(), in.text();
        EXPECT_EQ(in.u32(), id);
        EXPECT_EQ(in.u32(), 0u);  // the transmission's result
        const tk::hv::Bytes payload = in.rest();
        Json::Value v;
        EXPECT_TRUE(Json::Reader().parse(std::string(payload.begin(), payload.end()), v));
        return v;
      }
    }
  };
  const Json::Value read = transmit(7, 2, 1, "");
  EXPECT_EQ(read["nCmd"].asInt(), 2);
  EXPECT_EQ(read["nPacketType"].asInt(), 1);
  EXPECT_EQ(read["result"].asInt(), 1);
  Json::Value params;
  ASSERT_TRUE(Json::Reader().parse(read["data"].asString(), params)) << read.toStyledString();
  EXPECT_EQ(params["bAlarmEnable"].asString(), "1");

  const Json::Value set = transmit(8, 8, 9, "bAlarmEnable=0");
  EXPECT_EQ(set["nPacketType"].asInt(), 9);
  EXPECT_EQ(set["result"].asInt(), 1);
  EXPECT_EQ(world.connectSide(false)->param("bAlarmEnable"), "0");

  // Card messages are kept in order for the journeys' checks; the other messages are not among them.
  const std::string seek = R"({"day":5,"hour":5,"method":"remoteSeek","minute":17,"month":3,"second":4,"year":2026})";
  EXPECT_EQ(transmit(9, 16, 17, seek)["result"].asInt(), 1);
  EXPECT_EQ(transmit(10, 16, 6, "")["result"].asInt(), 1);
  const Json::Value told = world.connectCardMessages();
  ASSERT_EQ(told[cam->number].size(), 2u) << told.toStyledString();
  EXPECT_EQ(told[cam->number][0]["cmd"].asInt(), 16);
  EXPECT_EQ(told[cam->number][0]["packet"].asInt(), 17);
  EXPECT_EQ(told[cam->number][0]["text"].asString(), seek);
  EXPECT_EQ(told[cam->number][1]["packet"].asInt(), 6);
  EXPECT_TRUE(told[byLibrary(world, "connect-new")->number].empty());
  // The cancel of a play request (109: client, user, number, request id) ends what it played: kept among them.
  const tk::hv::Bytes cancel = tk::hv::msg(109, tk::hv::Out().text("client").text("user").text(cam->number).u32(7).b);
  EXPECT_EQ(::send(fd, cancel.data(), cancel.size(), MSG_NOSIGNAL), ssize_t(cancel.size()));
  ASSERT_TRUE(tk::hv::waitUntil([&] { return world.connectCardMessages()[cam->number].size() == 3; }, 5000));
  const Json::Value ended = world.connectCardMessages()[cam->number][2];
  EXPECT_EQ(safe::boolean(ended, "cancel"), std::optional<bool>(true)) << ended.toStyledString();
  EXPECT_EQ(safe::integer<int>(ended, "cmd"), std::optional<int>(0));
  ::close(fd);
}

// The connect-library camera's card ends every playback with the end mark: the recording's own end, or a stop
// before it (which the phone waits for before it leaves or plays on); a stop after the end adds none, nor does a
// play or a seek that takes another's place.
TEST(World, TheConnectCameraReportsTheEndOfAStoppedPlaybackOnce) {
  tk::TempDir dir;
  const std::string clip = dir.file("clip.h264");
  ASSERT_TRUE(tk::world::makeClip(clip, "card", false));
  std::mutex mu;
  std::string kinds;  // guarded by mu
  tk::world::ConnectCardSide::Wire wire;
  wire.record = [&](char kind, uint64_t, const std::vector<uint8_t>&) {
    std::lock_guard<std::mutex> lk(mu);
    if (kind != 'P') kinds += kind;
    return true;
  };
  wire.fileHead = [](const std::string&, uint32_t) { return true; };
  wire.fileData = [](const std::vector<uint8_t>&) { return true; };
  wire.fileTail = [](uint32_t) { return true; };
  const std::vector<tk::CardRecording> card{{"20260305", "000500", 10, 'N'}};
  tk::world::ConnectCardSide side(card, clip, false, true, wire);
  auto seen = [&] {
    std::lock_guard<std::mutex> lk(mu);
    return kinds;
  };
  auto at = [](int second) {
    return R"({"day":5,"hour":0,"method":"remoteSeek","minute":5,"month":3,"second":)" + std::to_string(second) +
           R"(,"year":2026})";
  };
  auto waitFor = [&](const std::string& want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen() != want && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return seen();
  };

  side.message(16, 17, at(0));
  side.message(16, 17, at(5));  // takes the first one's place: no end between them
  side.message(16, 6, "");
  std::string got = seen();
  got.erase(std::remove(got.begin(), got.end(), 'K'), got.end());
  EXPECT_EQ(got, "HHE");
  // Near the end of the recording: it runs out and reports its end itself; the later stop adds nothing.
  {
    std::lock_guard<std::mutex> lk(mu);
    kinds.clear();
  }
  side.message(16, 17, at(9));
  EXPECT_EQ(waitFor("HKE"), "HKE");
  side.message(16, 6, "");
  EXPECT_EQ(seen(), "HKE");
}

// The relay camera's card: its record names the card a format must name; a format is reported running on the first
// question and finished from the second, and a format or a question naming another disk is refused.
TEST(World, TheRelayCamerasCardFormatFinishesOnTheSecondQuestion) {
  Json::Value config(Json::objectValue), result;
  tk::world::settingsRelayConfig(config, 5);
  int error = 0;
  ASSERT_TRUE(tk::world::settingsRelayAnswer("storage_get_info", Json::Value(), config, result, error));
  const Json::Value disk = result["disk"][0];
  EXPECT_EQ(disk["status"].asString(), "using");
  EXPECT_EQ(disk["usedMB"].asInt(), 64 + 15);
  Json::Value card(Json::objectValue);
  card["diskNum"] = disk["diskNum"];
  card["diskName"] = disk["devName"];
  card["partionNum"] = -1;
  Json::Value other = card;
  other["diskName"] = "sda1";

  EXPECT_TRUE(tk::world::settingsRelayAnswer("storage_format_get_progress", card, config, result, error));
  EXPECT_NE(error, 0) << "a question before any format";
  EXPECT_TRUE(tk::world::settingsRelayAnswer("storage_format", other, config, result, error));
  EXPECT_NE(error, 0);
  ASSERT_TRUE(tk::world::settingsRelayAnswer("storage_format", card, config, result, error));
  EXPECT_EQ(error, 0);
  for (bool finished : {false, true, true}) {
    result = Json::Value(Json::objectValue);
    ASSERT_TRUE(tk::world::settingsRelayAnswer("storage_format_get_progress", card, config, result, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(result["status"].asString(), "normal");
    EXPECT_EQ(result["finished"].asBool(), finished);
  }
  EXPECT_TRUE(tk::world::settingsRelayAnswer("storage_format_get_progress", other, config, result, error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(tk::world::settingsRelayAnswer("record_get", card, config, result, error));
}

// One datagram to `to` and the first answer within 2 s (empty when none came).
std::vector<uint8_t> askUdp(const sockaddr_in& to, const std::vector<uint8_t>& q) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  std::vector<uint8_t> got(1500);
  ::sendto(fd, q.data(), q.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  pollfd p{fd, POLLIN, 0};
  const ssize_t n = ::poll(&p, 1, 2000) == 1 ? ::recv(fd, got.data(), got.size(), 0) : -1;
  ::close(fd);
  got.resize(n > 0 ? size_t(n) : 0);
  return got;
}

// A phone that knows the classic camera only by its number, before its LAN search answers: the maker's list
// names the index, the index the online servers, an online server the relay (TURN), and the relay carries the
// link to the camera. The phone keeps a spare link ready beside the one in use, as the phone's helper does; the
// camera answers on the link that spoke.
TEST(World, TheClassicCameraByNumberIsReachedThroughTheMakersRelay) {
  FreshWorld fresh;
  tk::World& world = fresh.world;
  ASSERT_TRUE(world.ok()) << world.error();
  const tk::WorldDevice* cam = byLibrary(world, "classic");
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->number, "AB100001");

  // The list server's index file: "IP:host:port".
  const std::optional<std::string> listHost = safe::text(world.servers(), "classicListHost");
  const std::optional<int> listPort = safe::integer<int>(world.servers(), "classicListPort", 1, 65535);
  ASSERT_TRUE(listHost && listPort);
  const std::string list = *listHost + ":" + std::to_string(*listPort);
  const int http = connectTo(list);
  ASSERT_GE(http, 0) << list;
  const std::string get = "GET /down/NBR/AB/nbr_index.txt HTTP/1.0\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(http, get.data(), get.size(), 0), ssize_t(get.size()));
  std::string page;
  char buf[2048];
  for (ssize_t n; (n = ::recv(http, buf, sizeof buf, 0)) > 0;) page.append(buf, size_t(n));
  ::close(http);
  const size_t at = page.find("IP:");
  ASSERT_NE(at, std::string::npos) << page;
  const std::string entry = page.substr(at + 3, page.find('\r', at) - at - 3);
  const sockaddr_in index = addrOf(entry);

  // Index: 'A', 8 (big-endian), the group, the number (big-endian); the answer lists the online servers.
  const std::vector<uint8_t> online = askUdp(index, {'A', 0, 0, 0, 8, 'A', 'B', 0, 0, 0x00, 0x01, 0x86, 0xA1});
  ASSERT_GE(online.size(), 5u + 16);
  ASSERT_EQ(online[0], 'A');
  sockaddr_in server{};
  server.sin_family = AF_INET;
  std::memcpy(&server.sin_port, &online[7], 2);
  std::memcpy(&server.sin_addr, &online[9], 4);

  // The relay list (532): count at byte 8, then address, port (little-endian), load, mark.
  const std::vector<uint8_t> relays = askUdp(server, {0x14, 0x02, 0, 0, 0xA1, 0x86, 0x01, 0x00, 0});
  ASSERT_GE(relays.size(), 12u + 8);
  EXPECT_EQ(relays[8], 1);
  sockaddr_in relay{};
  relay.sin_family = AF_INET;
  std::memcpy(&relay.sin_addr, &relays[12], 4);
  relay.sin_port = htons(uint16_t(relays[16] | relays[17] << 8));
  // Another number has no relay.
  const std::vector<uint8_t> none = askUdp(server, {0x14, 0x02, 0, 0, 0x02, 0, 0, 0, 0});
  ASSERT_GE(none.size(), 12u);
  EXPECT_EQ(none[8], 0);

  ASSERT_EQ(UDT::startup(), 0);
  auto link = [&](const char* group, int number) { return classicLink(relay, group, number); };
  // The relay opens no way to a device it does not serve.
  EXPECT_EQ(link("AB", 100002), -1);
  const UDTSOCKET inUse = link("AB", 100001);
  ASSERT_GT(inUse, 0) << UDT::getlasterror().getErrorMessage();
  const UDTSOCKET spare = link("AB", 100001);
  ASSERT_GT(spare, 0) << UDT::getlasterror().getErrorMessage();
  const int waitMs = 100;
  ASSERT_EQ(UDT::setsockopt(inUse, 0, UDT_RCVTIMEO, &waitMs, sizeof waitMs), 0);

  // Text chat (0x50, no payload) on the link in use: the camera accepts it there (0x52).
  const char ask[] = {0x50, 0, 0, 0, 0};
  ASSERT_EQ(UDT::sendmsg(inUse, ask, sizeof ask, -1, true), int(sizeof ask));
  bool accepted = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!accepted && std::chrono::steady_clock::now() < end) {
    char in[4096];
    const int n = UDT::recvmsg(inUse, in, sizeof in);  // waits at most its 100 ms receive time-out
    if (n < 0) break;
    for (int off = 0; off + 5 <= n && !accepted;) {
      accepted = uint8_t(in[off]) == 0x52;
      off += 5 + int(uint8_t(in[off + 1]) | uint8_t(in[off + 2]) << 8);
    }
  }
  EXPECT_TRUE(accepted) << "the camera did not answer on the link in use";
  UDT::close(spare);
  UDT::close(inUse);
  UDT::cleanup();
}

// The classic camera's live stream goes to the link that asked for it (0x70), however its other links speak: the
// phone's helper keeps a link of its own to the camera and sends an empty keep-alive on it every 5 s, and a stream
// that followed the link that spoke last went to the helper from then on, leaving the channel with its stream's
// first chunks and nothing after (explorer seed 14301).
TEST(World, TheClassicCamerasStreamStaysOnTheLinkThatAskedForIt) {
  FreshWorld fresh;
  tk::World& world = fresh.world;
  ASSERT_TRUE(world.ok()) << world.error();
  const tk::WorldDevice* cam = byLibrary(world, "classic");
  ASSERT_TRUE(cam);
  const sockaddr_in camera = addrOf(cam->address);

  ASSERT_EQ(UDT::startup(), 0);
  auto link = [&] {
    const UDTSOCKET u = classicLink(camera);
    const int waitMs = 100;
    if (u >= 0) UDT::setsockopt(u, 0, UDT_RCVTIMEO, &waitMs, sizeof waitMs);
    return u;
  };
  // Waits (at most 10 s) for `want` messages of `type` on `u`; a transport message holds whole frames.
  auto waitFor = [](UDTSOCKET u, uint8_t type, int want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<char> in(1 << 20);
    int seen = 0;
    while (seen < want && std::chrono::steady_clock::now() < end) {
      const int n = UDT::recvmsg(u, in.data(), int(in.size()));  // waits at most its 100 ms receive time-out
      if (n < 0) return false;
      for (int off = 0; off + 5 <= n;) {
        seen += uint8_t(in[size_t(off)]) == type;
        uint32_t len = 0;
        std::memcpy(&len, &in[size_t(off) + 1], 4);
        off += 5 + int(len);
      }
    }
    return seen >= want;
  };
  const UDTSOCKET channel = link();
  ASSERT_GT(channel, 0) << UDT::getlasterror().getErrorMessage();
  const UDTSOCKET helper = link();
  ASSERT_GT(helper, 0) << UDT::getlasterror().getErrorMessage();

  const char live[] = {0x70, 0, 0, 0, 0};
  ASSERT_EQ(UDT::sendmsg(channel, live, sizeof live, -1, true), int(sizeof live));
  ASSERT_TRUE(waitFor(channel, 0x94, 1)) << "no buffer map came on the link that asked for the stream";
  // The helper's keep-alive is answered on the helper's link; the stream's buffer maps still come on the channel's.
  const char keepAlive[] = {char(0x96), 0, 0, 0, 0};
  ASSERT_EQ(UDT::sendmsg(helper, keepAlive, sizeof keepAlive, -1, true), int(sizeof keepAlive));
  ASSERT_TRUE(waitFor(helper, 0x96, 1));
  // A map goes out every 40 ms: a second's worth cannot be what was already on its way before the keep-alive.
  EXPECT_TRUE(waitFor(channel, 0x94, 25)) << "the stream left the link that asked for it";

  // A later channel on a link of its own asks for its partner list, then the stream: both go to it.
  const UDTSOCKET next = link();
  ASSERT_GT(next, 0) << UDT::getlasterror().getErrorMessage();
  const char partners[] = {char(0x98), 0, 0, 0, 0};
  ASSERT_EQ(UDT::sendmsg(next, partners, sizeof partners, -1, true), int(sizeof partners));
  ASSERT_EQ(UDT::sendmsg(next, live, sizeof live, -1, true), int(sizeof live));
  EXPECT_TRUE(waitFor(next, 0x98, 1)) << "the later channel's partner list went unanswered";
  EXPECT_TRUE(waitFor(next, 0x94, 25)) << "the stream did not follow the later request";
  UDT::close(next);
  UDT::close(helper);
  UDT::close(channel);
  UDT::cleanup();
}

// Every family's camera told to start its card's playback after the stop its page sent reaches the explorer's check
// through the walk's feed of what the devices were told: the classic camera over its channel, the relay camera's
// playback stream, the connect-library camera's card messages and the cat-eye's stored clip, each a start, a stop
// and a start again; with no page that plays them open, the check names each of them.
TEST(World, EveryFamilysStartAfterItsStopReachesTheExplorersCheck) {
  FreshWorld fresh(false);
  tk::World& world = fresh.world;
  ASSERT_TRUE(world.ok()) << world.error();
  const steps::StepsHooks hooks = explore::worldHooks(world);
  ASSERT_TRUE(hooks.deviceTold);
  explore::ToldSince feed;
  // The feed's words of one device, as the walk takes them from the world.
  const auto words = [&](const std::string& number) {
    std::string out;
    const Json::Value all = hooks.deviceTold();
    for (const auto& w : safe::elements(safe::objectForKey(all, number)))
      out += safe::text(w, "what").value_or("?") + " ";
    return out;
  };
  const auto toldAll = [&](const std::string& number) {
    return tk::hv::waitUntil([&] {
      const std::string w = words(number);
      return w.size() >= 17 && w.compare(w.size() - 17, 17, "start stop start ") == 0;
    });
  };
  // Nothing of the start is seen yet: the feed's first look takes what came before.
  (void)feed.take(hooks.deviceTold());

  // The classic camera: 0x30 plays a recording by its path, 0x36 stops it.
  const tk::WorldDevice* classic = byLibrary(world, "classic");
  ASSERT_TRUE(classic);
  ASSERT_EQ(UDT::startup(), 0);
  const UDTSOCKET channel = classicLink(addrOf(classic->address));
  ASSERT_GT(channel, 0) << UDT::getlasterror().getErrorMessage();
  const auto classicSend = [&](uint8_t type, const std::string& text) {
    std::string m(5, '\0');
    m[0] = char(type);
    for (int i = 0; i < 4; ++i) m[size_t(1 + i)] = char((text.size() >> (8 * i)) & 0xFF);
    m += text;
    return UDT::sendmsg(channel, m.data(), int(m.size()), -1, true) == int(m.size());
  };
  const std::string path = "./rec/00/20260305/000500.mp4";
  ASSERT_TRUE(classicSend(0x30, path) && classicSend(0x36, "") && classicSend(0x30, path));
  EXPECT_TRUE(toldAll(classic->number)) << words(classic->number);

  // The relay camera: a playback stream opened, closed by the phone, opened again.
  const tk::WorldDevice* relay = byLibrary(world, "relay");
  ASSERT_TRUE(relay && world.relayCamera());
  tk::vtldev::FakeDevice& camera = *world.relayCamera();
  VtlVtltpVod2StartRequest vod;
  vod.set_start_pos(uint64_t(world.origin()));
  camera.onOpen(7, 5, vod.SerializeAsString());
  camera.onClose(7);
  camera.onOpen(9, 5, vod.SerializeAsString());
  EXPECT_TRUE(toldAll(relay->number)) << words(relay->number);

  // The connect-library camera: 16/1 plays a recording, 16/6 stops it, in direct transmissions.
  const tk::WorldDevice* connect = byLibrary(world, "connect-old");
  ASSERT_TRUE(connect);
  const int fd = connectTo(connect->address);
  ASSERT_GE(fd, 0);
  auto transmit = [&](uint32_t id, uint8_t packet, const std::string& text) {
    tk::hv::Bytes record = tk::hv::Out().u32(1).u8(16).u8(packet).u32(0).u32(uint32_t(text.size())).raw(text).b;
    record.resize(1024, 0);
    const tk::hv::Bytes m = tk::hv::msg(
        117,
        tk::hv::Out().text("client").text("user").text(connect->number).text("admin").text("pw").u32(id).raw(record).b);
    return ::send(fd, m.data(), m.size(), MSG_NOSIGNAL) == ssize_t(m.size());
  };
  const std::string file = "filePath=/mnt/sd/20260305/000500.mp4";
  ASSERT_TRUE(transmit(1, 1, file) && transmit(2, 6, "") && transmit(3, 1, file));
  EXPECT_TRUE(toldAll(connect->number)) << words(connect->number);

  // The cat-eye: its stored clip played (16/1), stopped (16/6) and played again, on its media link.
  const tk::WorldDevice* eye = byLibrary(world, "connect-old", "cateye");
  ASSERT_TRUE(eye);
  const int link = connectTo(eye->address);
  ASSERT_GE(link, 0);
  tk::hv::Bytes login = tk::hv::Out().u32(1).u32(202).u8(53).raw(eye->number).b;
  login.resize(210, 0);
  ASSERT_EQ(::send(link, login.data(), login.size(), MSG_NOSIGNAL), ssize_t(login.size()));
  auto universal = [&](uint8_t packet, const std::string& text) {
    const tk::hv::Bytes block = tk::hv::Out().u32(1).u8(16).u8(packet).u32(0).u32(uint32_t(text.size())).raw(text).b;
    const tk::hv::Bytes f = tk::hv::Out().u32(0xFFFFFFFFu).u32(uint32_t(block.size() + 1)).u8(5).raw(block).b;
    return ::send(link, f.data(), f.size(), MSG_NOSIGNAL) == ssize_t(f.size());
  };
  const std::string clip = "filePath=/mnt/misc/20260305/000500.mp4";
  ASSERT_TRUE(universal(1, clip) && universal(6, "") && universal(1, clip));
  EXPECT_TRUE(toldAll(eye->number)) << words(eye->number);

  // The walk's next shot, on the home list: each of them was told to start after its stop.
  Json::Value tree;
  tree["page"]["controller"] = "DEMOHomeViewController";
  tree["page"]["stack"].append("DEMOHomeViewController");
  tree["told"] = feed.take(hooks.deviceTold());
  tk::checks::Shot shot;
  shot.tree = tree;
  std::map<std::string, std::string> stopped;
  std::string told;
  for (const auto& f : tk::checks::noStartAfterStop(shot, stopped)) told += f.detail + "\n";
  for (const std::string& number : {classic->number, relay->number, connect->number, eye->number})
    EXPECT_NE(told.find("the device " + number + " was told to start"), std::string::npos) << number << "\n" << told;
  // Taken once: the next shot has nothing new to tell.
  shot.tree["told"] = feed.take(hooks.deviceTold());
  EXPECT_TRUE(safe::keys(shot.tree["told"]).empty()) << shot.tree["told"].toStyledString();
  ::close(link);
  ::close(fd);
  UDT::close(channel);
  UDT::cleanup();
}

}  // namespace
