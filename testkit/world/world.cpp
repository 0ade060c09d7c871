#include "testkit/world/world.h"

#include <json/writer.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "BizAccSDK/BizAccCore.h"
#include "platform/base/clock.h"
#include "platform/base/thread.h"
#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_account_server.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/channel/stream_device.h"
#include "testkit/cloud/tls_front.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/connectlib/wire.h"
#include "testkit/foundation/http_server.h"
#include "testkit/player/classic_layouts.h"
#include "testkit/servers/server_farm.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/world/world_accessories.h"
#include "testkit/world/world_account.h"
#include "testkit/world/world_adddevice.h"
#include "testkit/world/world_alarms.h"
#include "testkit/world/world_alarmsettings.h"
#include "testkit/world/world_album.h"
#include "testkit/world/world_bellsettings.h"
#include "testkit/world/world_book.h"
#include "testkit/world/world_cameras.h"
#include "testkit/world/world_cateye.h"
#include "testkit/world/world_cloud.h"
#include "testkit/world/world_cplayback.h"
#include "testkit/world/world_devices.h"
#include "testkit/world/world_doorbell.h"
#include "testkit/world/world_experience.h"
#include "testkit/world/world_face.h"
#include "testkit/world/world_firmware.h"
#include "testkit/world/world_gateway.h"
#include "testkit/world/world_gwclient.h"
#include "testkit/world/world_home.h"
#include "testkit/world/world_hotspot.h"
#include "testkit/world/world_k7.h"
#include "testkit/world/world_live.h"
#include "testkit/world/world_media.h"
#include "testkit/world/world_playback.h"
#include "testkit/world/world_qrcamera.h"
#include "testkit/world/world_relay.h"
#include "testkit/world/world_ring.h"
#include "testkit/world/world_settings.h"
#include "testkit/world/world_turn.h"
#include "testkit/world/world_web.h"
#include "testkit/world/world_wifi.h"
#include "testkit/world/world_zones.h"
#include "vtltp.pb.h"

namespace tk {

namespace {

constexpr const char* kDeviceUser = "admin";
constexpr const char* kDevicePassword = "pw";
// The relay camera's id: a valid relay-service id (type 1, enterprise 100, region 101, serial "GARAGE" and its
// check character), which the relay library takes for a connect by id.
constexpr const char* kRelayNumber = "13435GARAGEW";

// "host:port" of a loopback HTTP server.
std::string hostPort(const HttpServer& server) {
  std::string url = server.url("");
  url = url.substr(url.find("//") + 2);
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// `secureWeb` is "host:port" of the web services behind TLS (the help pages open over https only).
std::string addressList(const std::string& web, const std::string& secureWeb, const FakeAccountServer& account) {
  std::string xml = "<root><retcode>0</retcode><domainlist>";
  for (const char* name : {"deviceService", "accountService", "alarmService", "otherService", "ThirdService", "csPlay"})
    xml += std::string("<domain name=\"") + name + "\"><url>" + web + "</url></domain>";
  xml += world::WebSide::addressDomains(web, secureWeb);
  xml += std::string("<domain name=\"mall\"><url>http://") + web + world::CloudService::kShopPath + "</url></domain>";
  xml += "<domain name=\"" + BizAccAccessHostName() + "\" port=\"" + std::to_string(account.port()) +
         "\" timeout=\"10\"><ip>" + account.host() + "</ip></domain>";
  return xml + "</domainlist></root>";
}

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// The classic camera's live stream: once the channel asks for it (message 0x70), the device serves the clip,
// looped for a few minutes, as numbered chunks announced in buffer maps on the real clock; a later request
// starts it again. Its thread is joined when it is destroyed.
class ClassicStream {
 public:
  ClassicStream(FakeUdtDevice& device, const std::string& clip) : device_(device) {
    const auto frames = world::clipFrames(clip, false);
    std::vector<StreamFrame> stream;
    for (int loop = 0; loop < kLoops && !frames.empty(); ++loop)
      for (const auto& [key, bytes] : frames)
        stream.push_back({uint8_t(key ? 1 : 2), uint32_t(stream.size() * 40), bytes});
    if (stream.empty()) return;
    spanMs_ = int64_t(stream.size()) * 40;
    chunks_ = buildChunks(stream, 1);
    thread_ = std::thread([this] { run(); });
  }
  ~ClassicStream() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return !chunks_.empty(); }

 private:
  static constexpr int kLoops = 30;  // five minutes of a ten-second clip
  // The live requests so far, counted as they come, and the link of the newest (this thread only).
  size_t requests() {
    for (const DeviceMsg& m : device_.messagesFrom(looked_))
      if (m.type == 0x70) {
        ++requests_;
        link_ = m.connection;
      }
    return requests_;
  }
  // Waits up to `ms`; true when asked to stop.
  bool pause(int ms) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return stop_; });
  }
  void run() {
    size_t seen = 0;
    while (!pause(50)) {
      const size_t asked = requests();
      if (asked <= seen) continue;
      seen = asked;
      // It answers the requests that came since the last stream stopped reading, none of that one's again. The
      // stream is the asking link's: the phone's helper keeps a link of its own to the camera and speaks on it
      // (a keep-alive every 5 s), and the device's "link that spoke last" would turn the stream over to it.
      // Another link's questions to a stream (partner list, chunks) are left to the stream that link asks for
      // next, which starts reading at the first of them: a channel asks for its partner list before its 0x70.
      const int link = link_;
      size_t foreign = SIZE_MAX;
      StreamDevice sd([this, link](const std::vector<uint8_t>& b) { return device_.sendTo(link, b); },
                      [this, link, &foreign](size_t& next) {
                        std::vector<DeviceMsg> ms = device_.messagesFrom(next);
                        const size_t first = next - ms.size();
                        for (size_t i = 0; i < ms.size() && foreign == SIZE_MAX; ++i)
                          if (ms[i].connection != link && (ms[i].type == 0x98 || ms[i].type == 0x9D))
                            foreign = first + i;
                        std::erase_if(ms, [link](const DeviceMsg& m) { return m.connection != link; });
                        return ms;
                      },
                      chunks_, tv::systemClock(), streamed_);
      sd.begin();
      const auto begin = std::chrono::steady_clock::now();
      while (!pause(1) && requests() == seen &&
             std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(spanMs_ + 5000))
        sd.step();
      streamed_ = foreign != SIZE_MAX ? foreign : sd.readTo();
    }
  }

  FakeUdtDevice& device_;
  size_t looked_ = 0;    // messages looked at by requests()
  size_t requests_ = 0;  // the live requests among them
  int link_ = 0;         // the device's connection the newest of them came on
  size_t streamed_ = 0;  // the messages the streams so far have read
  std::vector<DeviceChunk> chunks_;
  int64_t spanMs_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mu_
  std::thread thread_;
};

}  // namespace

std::time_t world::phoneNow() { return std::time_t(tv::defaultClock().nowUs() / 1000000); }

struct World::Impl {
  WorldOptions options;
  std::string error;
  std::vector<WorldDevice> devices;
  std::string serversFile;
  Json::Value servers;
  std::string addressList;
  double startSeconds = 0;
  // The phone's time when the world began, down to the whole minute: its records are dated from it.
  std::time_t origin = 0;
  std::set<std::string> routes;  // paths the web services serve

  // The relay camera's newest opened live stream and how many were opened (set on its connection thread).
  std::atomic<int> relayStream{-1};
  std::atomic<size_t> relayOpens{0};

  // The account side.
  std::unique_ptr<FakeAccountServer> account;
  // The cloud-storage services (world_cloud.h), declared before the web services
  // that call them, so they outlive the server.
  std::unique_ptr<world::CloudService> cloud;
  std::unique_ptr<HttpServer> web;
  // The web services over TLS on 127.0.0.1, with the accessory catalogue's certificate, which the phone trusts there.
  std::unique_ptr<cloud::TlsFront> webTls;
  // Registration, verification codes and the visit answer (testkit/world/world_account.h).
  std::unique_ptr<world::AccountRoutes> accountRoutes;
  // The account that logged in last, and the accounts' devices and groups (world_book.h).
  world::WhoIsIn whoIsIn;
  std::unique_ptr<world::DeviceBook> book;
  // The classic camera and the maker's servers that find it by number.
  std::unique_ptr<FakeUdtDevice> classic;
  std::unique_ptr<IndexServer> index;
  std::unique_ptr<OnlineServer> online1, online2;
  std::unique_ptr<HttpListServer> listServer;
  // The maker's relay that reaches the classic camera, for a phone that finds it by number before the LAN does.
  std::unique_ptr<world::TurnRelay> classicTurn;
  // The relay-service camera, its configuration server and the servers that find it by its id.
  std::unique_ptr<vtldev::FakeDevice> relayCamera;
  std::unique_ptr<vtlsrv::FakeCss> relayConfig;
  std::unique_ptr<world::RelayService> relayService;
  // The connect library's look-up servers (old and new engine) and devices.
  std::unique_ptr<hv::LookupServer> lookup;
  std::unique_ptr<hv::NewLookupServer> newLookup;
  std::unique_ptr<hv::PlayDevice> oldCamera;
  std::unique_ptr<hv::NewDevice> newCamera;
  std::unique_ptr<hv::CatEyeServer> catEye;
  // The second brand's media server.
  std::unique_ptr<world::RtmpSide> rtmp;
  // The connect-library cameras' clips, sent once they are asked to play (declared last: stopped first).
  std::unique_ptr<world::ClipPump> oldPump, newPump, relayPump, catEyePump;
  std::unique_ptr<ClassicStream> classicStream;
  // The new camera N of the Wi-Fi road: a classic camera with the login of a reset device (admin, no password)
  // at an address of its own, which the LAN search and the online servers give for N.
  std::unique_ptr<FakeUdtDevice> wifiCamera;
  std::unique_ptr<world::LegacyCameraLink> wifiCameraLink;
  // Method 0: the same camera as H, answering on its own hotspot (world_hotspot.h).
  std::unique_ptr<world::HotspotDevice> hotspot;
  std::unique_ptr<world::HotspotLink> hotspotLink;
  // Method 6: the same camera as Q, reading the phone's screen (world_qrcamera.h).
  std::unique_ptr<world::QrCamera> qrCamera;
  // The playback road's camera: a classic camera at an address of its own that plays its card by time over the
  // legacy channel; the online servers give its address.
  std::unique_ptr<FakeUdtDevice> playbackCamera;
  std::unique_ptr<world::PlaybackSide> playbackSide;
  std::unique_ptr<world::ClassicDirectStream> classicDirect;  // the live journeys' direct link (world_live.h)
  // The account's cameras on the classic legacy channel (world_cameras.h), each link before its device goes.
  std::vector<std::unique_ptr<FakeUdtDevice>> legacyCameras;
  std::vector<std::unique_ptr<world::LegacyCameraLink>> legacyLinks;
  std::unique_ptr<world::ViewPoints> viewPoints;
  // The devices' firmware versions and the newest firmware (world_firmware.h).
  std::unique_ptr<world::FirmwareService> firmware;
  // The cat-eye's family members and their face photos (world_face.h).
  std::unique_ptr<world::FaceService> faces;
  // What the devices answer beyond their stream (world_devices.h), and the second brand's stream-media
  // server; stopped before the devices they use.
  std::unique_ptr<world::StreamMediaSide> streamMedia;
  std::unique_ptr<world::ClassicDeviceSide> classicSide;
  // The classic camera's alarm accessories and the maker's accessory catalogue over HTTPS (world_accessories.h).
  std::shared_ptr<world::AccessoryCamera> accessoryCamera = std::make_shared<world::AccessoryCamera>();
  std::unique_ptr<world::AccessoryCatalogue> accessoryCatalogue;
  std::unique_ptr<world::RelayDeviceSide> relaySide;
  // The connect-library cameras' card frames and downloads (world_cplayback.h), stopped after their sides.
  std::unique_ptr<world::ConnectCardSide> oldCard, newCard;
  std::unique_ptr<world::ConnectDeviceSide> oldSide, newSide;
  // The alarm service of the classic camera (world_alarms.h).
  std::unique_ptr<world::AlarmService> alarms;
  // The sharing side of the device service (world_album.h).
  std::unique_ptr<world::ShareService> shares;
  // The door bell, its alarm service and its cloud clips (world_doorbell.h).
  std::unique_ptr<world::DoorbellSide> doorbell;
  // The door bell's live side for its call screen (world_ring.h).
  std::unique_ptr<world::RingSide> ring;
  // The cat-eye viewer's call and settings side (world_cateye.h).
  std::unique_ptr<world::CatEyeSide> catEyeSide;
  // The stand-alone ZigBee gateway behind the account server (world_gateway.h).
  std::unique_ptr<world::GatewaySide> gateway;
  // The K7 routes of the device service (world_k7.h).
  world::K7Side k7;
  // Answers the classic LAN search for the classic camera, and its text chat.
  std::unique_ptr<FakeLanPeer> lanResponder;
  std::unique_ptr<world::HomeClassicTexts> classicTexts;
  // The phone on the home Wi-Fi and a device's ears beside it, on the Wi-Fi and add-device roads (world_wifi.h).
  std::unique_ptr<world::ToneListener> tones;
  // Adding a device: the new viewers, their answers and the camera showing their codes (world_adddevice.h).
  std::unique_ptr<world::AddDeviceService> adding;
  // Giving the new camera N the home Wi-Fi, on the Wi-Fi road only (world_wifi.h).
  std::unique_ptr<world::WifiSide> wifi;
  // The fresh-air device of the Wi-Fi road's method 8 (world_wifi.h).
  std::unique_ptr<world::EasyLinkSide> easyLink;
  // The older gateway family's server and gateway (world_gwclient.h).
  std::unique_ptr<world::LegacyGatewaySide> legacyGateway;

  // The web services stop first: their routes call into the sides declared after them.
  ~Impl() {
    if (web) web->stop();
  }

  bool fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }
  bool start();
  void route(const std::string& path, HttpServer::Response response) {
    routes.insert(path);
    web->route("GET", path, std::move(response));
  }
  void addDevice(WorldDevice d);
  bool addLegacyCamera(const world::ListedCamera& camera);
  bool startDeviceSides();
  void startAlarms();
  void startFirmware();
};

// The classic camera's alarms; the cloud picture the service points at is a JPEG made once with ffmpeg, and the
// camera's card holds it as the newest alarm's picture.
void World::Impl::startAlarms() {
  std::string picture, bytes;
  if (options.clips) {
    bytes = world::alarmPicture(options.dir);
    if (!bytes.empty()) {
      route("/alarmPictures/picture.jpg", webRaw(200, "image/jpeg", bytes));
      // The address holds two "%" (its query), as the service's addresses do.
      picture = "http://" + hostPort(*web) + "/alarmPictures/picture.jpg?k=%25%25";
    }
  }
  // Its token service shares the cloud salt written to the servers file (`cloudSignSalt`).
  alarms = std::make_unique<world::AlarmService>(devices[0].number, origin, picture, world::DoorbellSide::kSalt);
  if (classicSide) alarms->putCardPicture(*classicSide, bytes);
  alarms->install([this](const std::string& path, HttpServer::Handler handler) {
    routes.insert(path);
    if (doorbell) handler = doorbell->share(path, std::move(handler));
    if (catEyeSide) handler = catEyeSide->share(path, std::move(handler));
    web->route("GET", path, std::move(handler));
  });
  if (doorbell)
    doorbell->install([this](const std::string& method, const std::string& path, HttpServer::Handler handler) {
      routes.insert(path);
      web->route(method, path, std::move(handler));
    });
}

// The firmware versions the device service knows, and how each device takes the newest: the cameras of the classic,
// relay and old connect engines and the cat-eye viewer install it, the new-engine camera refuses it.
void World::Impl::startFirmware() {
  firmware = std::make_unique<world::FirmwareService>(
      [this](const std::string& number) { return book && book->holds(number); },
      std::map<std::string, std::string>{{devices[0].number, "ipc"},
                                         {devices[1].number, "ipc"},
                                         {devices[2].number, "ipc"},
                                         {devices[3].number, "ipc"},
                                         {devices[4].number, "cateye"},
                                         {world::DoorbellSide::kNumber, "bell"}});
  world::FirmwareService* f = firmware.get();
  auto installs = [f](const std::string& number) { return [f, number] { f->installed(number); }; };
  classicSide->devsystem().setInstalled(installs(devices[0].number));
  relaySide->setInstalled(installs(devices[1].number));
  oldSide->setFirmware({true, "", installs(devices[2].number)});
  newSide->setFirmware({false, "The camera is recording to its card; upgrade it when it is idle", nullptr});
  catEyeSide->setFirmware({true, "", [f, side = catEyeSide.get(), number = devices[4].number] {
                             f->installed(number);
                             side->setParam("Version", f->version(number));  // what it tells of itself from now on
                           }});
  firmware->install([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    web->route("GET", path, std::move(h));
  });
}

// Parameters, talk, PTZ and card recordings of the classic and relay cameras, the connect-library cameras'
// parameters, talk and PTZ, and the second brand's
// stream-media server (the camera's address becomes that server's).
bool World::Impl::startDeviceSides() {
  const int clipSeconds = 10;
  for (auto* d : {&devices[0], &devices[1]})
    if (options.clips) d->card = world::cardRecordings(origin, clipSeconds);
  classicSide = std::make_unique<world::ClassicDeviceSide>(*classic, devices[0].clip, devices[0].name, devices[0].card);
  // Its card keeps each recording as an MP4 of its clip, which a download of the recording sends.
  if (options.clips && !devices[0].clip.empty()) {
    const std::string mp4 = devices[0].clip + ".mp4";
    if (!world::makeClipMp4(devices[0].clip, mp4))
      return fail("ffmpeg could not make the card recording of " + devices[0].name);
    std::ifstream in(mp4, std::ios::binary);
    classicSide->setRecordingFile(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  classicSide->setAccessories(
      [camera = accessoryCamera](int packetType, const std::string& text) { return camera->answer(packetType, text); });
  relaySide = std::make_unique<world::RelayDeviceSide>(*relayCamera, devices[1].clip, devices[1].name, kDeviceUser,
                                                       kDevicePassword, devices[1].card);
  // Its card keeps each recording as an MP4 of its clip too, which a download of the recording sends.
  if (options.clips && !devices[1].clip.empty()) {
    const std::string mp4 = devices[1].clip + ".mp4";
    if (!world::makeClipMp4(devices[1].clip, mp4))
      return fail("ffmpeg could not make the card recording of " + devices[1].name);
    std::ifstream in(mp4, std::ios::binary);
    relaySide->setRecordingFile(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  hv::PlayDevice* old = oldCamera.get();
  oldSide = std::make_unique<world::ConnectDeviceSide>(
      71, 0, world::ConnectDeviceSide::of(*old), [old](const std::vector<uint8_t>& b) { return old->sendMsg(71, b); },
      devices[2].name);
  // Its direct transmissions (sent without a channel, from the device list) get the answers of its channel.
  old->setTransmitScript(oldSide->directAnswers());
  // The cancel requests of both engines (109 and 'w') end what the phone's channel played.
  oldSide->setCancelType(109);
  hv::NewDevice* neu = newCamera.get();
  newSide = std::make_unique<world::ConnectDeviceSide>(
      'W', 4, world::ConnectDeviceSide::of(*neu),
      [neu](const std::vector<uint8_t>& b) { return neu->sendMsg('W', hv::NewDevice::normal(b)); }, devices[3].name);
  // Its direct transmissions get the answers of its channel too.
  neu->setTransmitScript(newSide->directAnswers());
  newSide->setCancelType('w');
  // The picture settings of both connect-library cameras: upright, night colour off, day and night automatic, the
  // indicator light automatic, lens correction off.
  for (auto* side : {oldSide.get(), newSide.get()}) {
    for (const auto& [key, value] : std::vector<std::pair<const char*, int>>{{"nEffectFlag", 0},
                                                                             {"bSupportRedWhiteCtrl", 1},
                                                                             {"bSupportAlarmLight", 1},
                                                                             {"bRedWhiteCtrlEnabled", 0},
                                                                             {"bSupportLDC", 1},
                                                                             {"daynightMode", 0},
                                                                             {"LedControl", 0},
                                                                             {"bLDCEnable", 0}})
      side->setNumber(key, value);
  }
  if (options.clips) {
    world::addConnectPlayback(devices[2], devices[3], origin, clipSeconds);
    oldSide->setCard(devices[2].card);
    newSide->setCard(devices[3].card);
    oldCard = world::oldEngineCard(*oldSide, *old, devices[2]);
    newCard = world::newEngineCard(*newSide, *neu, devices[3]);
  }
  WorldDevice& shed = devices.back();
  streamMedia = std::make_unique<world::StreamMediaSide>();
  std::string why;
  if (!streamMedia->start(shed.clip, "127.0.0.6", why)) return fail(why);
  shed.address = "127.0.0.6:" + std::to_string(streamMedia->port());
  shed.record["streamMediaId"] = streamMedia->identifier(shed.number);
  return true;
}

// A camera of the account on the classic legacy channel at an address of its own, which the online servers give for
// its number; its clip carries its name.
bool World::Impl::addLegacyCamera(const world::ListedCamera& camera) {
  WorldDevice d{camera.number,
                camera.name,
                "camera",
                "classic",
                "number: index, online, then the device on the legacy channel",
                "h264",
                "",
                "",
                false,
                world::listedCameraRecord(camera),
                {}};
  if (options.clips) {
    d.clip = (std::filesystem::path(options.dir) / (d.number + "." + d.codec)).string();
    if (!world::makeClip(d.clip, d.name, false)) return fail("ffmpeg could not make the clip of " + d.name);
  }
  legacyCameras.push_back(std::make_unique<FakeUdtDevice>(world::listedCameraScript()));
  FakeUdtDevice& device = *legacyCameras.back();
  device.keepAtMost(world::kDeviceLogKeep);
  legacyLinks.push_back(
      std::make_unique<world::LegacyCameraLink>(device, d.clip, world::kListedUser, world::kListedPassword));
  d.address = "127.0.0.1:" + std::to_string(device.port());
  d.streams = options.clips;
  for (auto* on : {online1.get(), online2.get()})
    on->devicePublicOf[camera.digits] = LoopbackAddr("127.0.0.1", device.port());
  devices.push_back(std::move(d));
  return true;
}

void World::Impl::addDevice(WorldDevice d) {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = d.number;
  r["deviceName"] = d.name;
  r["deviceUsername"] = kDeviceUser;
  r["devicePassword"] = kDevicePassword;
  r["deviceAddTime"] = "2026-01-0" + std::to_string(devices.size() + 1) + " 10:00:00";
  r["online"] = "1";
  r["deviceSdcard"] = "1";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = d.library == "relay" ? "3" : (d.library.rfind("connect", 0) == 0 ? "1" : "0");
  r["deviceType"] = d.library == "second-brand" ? "secondBrand" : (d.kind == "cateye" ? "cateye" : "ipc");
  d.record = r;
  devices.push_back(std::move(d));
}

bool World::Impl::start() {
  std::error_code ec;
  std::filesystem::create_directories(options.dir, ec);
  if (ec) return fail("cannot make the world's folder " + options.dir);

  // --- Account server, web services and the address list -------------------------------------------------------
  account = std::make_unique<FakeAccountServer>("127.0.0.2");
  if (!account->ok()) return fail("the fake account server could not listen on 127.0.0.2");
  // The session blocks it hands out are the ones the web services accept.
  account->setSessionKey(world::WorldSession::kKey);
  account->setSessionToken(world::WorldSession::kToken);
  FakeAccountServer* server = account.get();
  whoIsIn = [server] {
    const auto logins = server->packetsWithRid(1);
    FakeAccountServer::Login login;
    for (auto it = logins.rbegin(); it != logins.rend(); ++it)
      if (FakeAccountServer::parseLogin(*it, login)) return login.user;
    return std::string();
  };
  book = std::make_unique<world::DeviceBook>(world::AccountRoutes::kDemoUser, whoIsIn);
  // A login is let in with the password the account service keeps for the account.
  account->setLoginCheck([this](const FakeAccountServer::Login& login) -> uint8_t {
    if (!accountRoutes || !accountRoutes->registered(login.user)) return 8;
    return accountRoutes->password(login.user) == login.password ? 0 : 9;
  });
  web = std::make_unique<HttpServer>();
  accountRoutes = std::make_unique<world::AccountRoutes>(
      [this](const std::string& path, HttpServer::Handler h) {
        routes.insert(path);
        web->route("GET", path, std::move(h));
      },
      whoIsIn);

  // --- Servers and devices, one family at a time -----------------------------------------------------------------
  DeviceScript classicScript = PartnerModeDevice(kDeviceUser, kDevicePassword);
  classicScript.answerKeepAlive = true;  // the helper's link to the camera stays up
  classic = std::make_unique<FakeUdtDevice>(classicScript);
  classic->keepAtMost(world::kDeviceLogKeep);
  index = std::make_unique<IndexServer>();
  online1 = std::make_unique<OnlineServer>();
  online2 = std::make_unique<OnlineServer>();
  listServer = std::make_unique<HttpListServer>();
  index->online = {online1->addr(), online2->addr()};
  classicTurn = std::make_unique<world::TurnRelay>("AB", 100001, LoopbackAddr("127.0.0.1", classic->port()));
  if (!classicTurn->ok()) return fail("the classic camera's relay could not listen on loopback");
  for (auto* on : {online1.get(), online2.get()}) {
    on->devicePublic = LoopbackAddr("127.0.0.1", classic->port());
    on->natType = 1;
    on->routeCode = 3;
    on->turnRelaysOf[100001] = {classicTurn->address()};
  }
  UdpServer::SyncScripts();
  listServer->put("/down/NBR/AB/nbr_index.txt", "IP:" + index->host() + ":" + std::to_string(index->port()) + "\r\n");
  addDevice({"AB100001",
             "Front door",
             "camera",
             "classic",
             "number: index, online, then the device",
             "h264",
             "",
             "127.0.0.1:" + std::to_string(classic->port()),
             false,
             {},
             {}});

  vtldev::Options ro;
  ro.user = kDeviceUser;
  ro.password = kDevicePassword;
  ro.name = "Garage";
  ro.eid = kRelayNumber;
  relayCamera = std::make_unique<vtldev::FakeDevice>(ro);
  relayCamera->keepAtMost(world::kDeviceLogKeep);
  relayConfig = std::make_unique<vtlsrv::FakeCss>("127.0.0.2");
  relayConfig->keepAtMost(world::kDeviceLogKeep);
  relayService = std::make_unique<world::RelayService>(*relayConfig, kRelayNumber, relayCamera->port());
  addDevice({kRelayNumber,
             "Garage",
             "camera",
             "relay",
             "relay service: configuration server, status index, device management, then a TCP relay to the device",
             "h264",
             "",
             "127.0.0.1:" + std::to_string(relayCamera->port()),
             false,
             {},
             {}});

  lookup = std::make_unique<hv::LookupServer>("127.0.0.7");
  newLookup = std::make_unique<hv::NewLookupServer>("127.0.0.7");
  oldCamera = std::make_unique<hv::PlayDevice>("127.0.0.3");
  oldCamera->user = kDeviceUser;
  oldCamera->password = kDevicePassword;
  newCamera = std::make_unique<hv::NewDevice>("127.0.0.8");
  catEye = std::make_unique<hv::CatEyeServer>("127.0.0.5");
  oldCamera->keepAtMost(world::kDeviceLogKeep);
  newCamera->keepAtMost(world::kDeviceLogKeep);
  catEye->keepAtMost(world::kDeviceLogKeep);
  lookup->texts["HV100003"] = rig::playAddr(oldCamera->ip(), oldCamera->port());
  // The cat-eye viewer is a "PH1" device (type 2) whose look-up answer names its media server.
  lookup->texts["C100005"] = rig::catEyeAddr(catEye->ip(), catEye->port());
  newLookup->setType("C100005", 2);
  // Every other number's type is looked up first (1 old engine, 3 new-engine IP camera); a relay answer names
  // the port two below the one the device's relay listens on.
  newLookup->setType("HV100003", 1);
  newLookup->setType("PH100004", 3);
  newLookup->setRelay("PH100004", newCamera->ip() + ":" + std::to_string(newCamera->port() - 2));
  addDevice({"HV100003",
             "Living room",
             "camera",
             "connect-old",
             "look-up server, then the play server",
             "h264",
             "",
             oldCamera->ip() + ":" + std::to_string(oldCamera->port()),
             false,
             {},
             {}});
  addDevice({"PH100004",
             "Nursery",
             "camera",
             "connect-new",
             "type and relay look-up, then the device as its relay",
             "h265",
             "",
             newCamera->ip() + ":" + std::to_string(newCamera->port()),
             false,
             {},
             {}});
  addDevice({"C100005",
             "Hall viewer",
             "cateye",
             "connect-old",
             "look-up server, then the cat-eye media server",
             "h264",
             "",
             catEye->ip() + ":" + std::to_string(catEye->port()),
             false,
             {},
             {}});
  addDevice(
      {"SB100006", "Shed", "camera", "second-brand", "stream-media server, then RTMP", "h264", "", "", false, {}, {}});

  // --- Clips, made side by side ------------------------------------------------------------------------------------
  if (options.clips) {
    std::vector<std::thread> makers;
    std::vector<char> made(devices.size(), 0);
    for (size_t i = 0; i < devices.size(); ++i) {
      auto& d = devices[i];
      d.clip = (std::filesystem::path(options.dir) / (d.number + "." + d.codec)).string();
      makers.emplace_back([&d, &made, i] { made[i] = world::makeClip(d.clip, d.name, d.codec == "h265"); });
    }
    for (auto& t : makers) t.join();
    for (size_t i = 0; i < devices.size(); ++i)
      if (!made[i]) return fail("ffmpeg could not make the clip of " + devices[i].name);
  }

  if (options.clips) {
    classicStream = std::make_unique<ClassicStream>(*classic, devices[0].clip);
    classicDirect = std::make_unique<world::ClassicDirectStream>(*classic, devices[0].clip);
    devices[0].streams = classicStream->ok();
  }

  // The connect-library cameras send their clips once asked to play: the old engine's frames after a play
  // request (107) as its header (67), key (68: a zero word, the stamp, the frame) and other frames (69: the stamp,
  // the frame); the new engine's after its play request ('u') as 'S' (header), 'T' (key) and 'U' frames.
  if (options.clips) {
    WorldDevice& living = devices[2];
    WorldDevice& nursery = devices[3];
    hv::PlayDevice* old = oldCamera.get();
    oldPump = std::make_unique<world::ClipPump>(
        living.clip, false, [old] { return old->count(107); },
        [old](bool key, uint64_t stamp, const std::vector<uint8_t>& frame) {
          // A (re)started stream begins with its header (67): H.264 640x360, 25 frames a second.
          if (stamp == 0) old->sendMsg(67, hv::Out().u64(0).raw(classicStreamHeader(0x10, 640, 360, true, 1)).b);
          hv::Out o;
          if (key) o.u32(0);
          o.u64(stamp).raw(frame);
          return old->sendMsg(key ? 68 : 69, o.b);
        });
    hv::NewDevice* neu = newCamera.get();
    newPump = std::make_unique<world::ClipPump>(
        nursery.clip, true, [neu] { return neu->count('u'); },
        [neu](bool key, uint64_t stamp, const std::vector<uint8_t>& frame) {
          // A (re)started stream begins with its header ('S'): H.265 640x360, 25 frames a second.
          if (stamp == 0) neu->sendMsg('S', hv::NewDevice::frame(0, 0, classicStreamHeader(0x10, 640, 360, true, 2)));
          return neu->sendMsg(key ? 'T' : 'U', hv::NewDevice::frame(0, stamp, frame));
        });
    living.streams = oldPump->ok();
    nursery.streams = newPump->ok();
    // The cat-eye viewer's clip after each login (one per play) as data frames: its header (type 3), then type 1
    // (key) or 2, the stamp, the frame.
    WorldDevice& hall = devices[4];
    hv::CatEyeServer* eye = catEye.get();
    catEyePump = std::make_unique<world::ClipPump>(
        hall.clip, false, [eye] { return eye->logins(); },
        [eye](bool key, uint64_t stamp, const std::vector<uint8_t>& frame) {
          // A (re)started stream begins with its header (type 3): H.264 640x360, 25 frames a second.
          if (stamp == 0) eye->sendFrame(0, hv::Out().u8(3).u64(0).raw(classicStreamHeader(0x10, 640, 360, true, 1)).b);
          return eye->sendFrame(0, hv::Out().u8(key ? 1 : 2).u64(stamp).raw(frame).b);
        });
    hall.streams = catEyePump->ok();
  }

  // The relay-service camera accepts a live stream and sends its clip on it: its metadata, then each frame a
  // 4-byte big-endian length, the stream frame head (video, its type, payload length and stamp) and the frame.
  relayCamera->onOpen = [this](int stream, int, const std::string&) {
    VtlVtltpStreamStartResponse r;
    r.set_err_code(0);
    relayStream = stream;
    ++relayOpens;
    return vtldev::OpenReply{0, r.SerializeAsString()};
  };
  if (options.clips) {
    WorldDevice& garage = devices[1];
    vtldev::FakeDevice* dev = relayCamera.get();
    relayPump = std::make_unique<world::ClipPump>(
        garage.clip, false, [this] { return relayOpens.load(); },
        [this, dev](bool key, uint64_t stamp, const std::vector<uint8_t>& frame) {
          // A (re)started stream first tells its codec, size and rate (H.264 640x360 at 25 frames a second).
          if (stamp == 0) dev->sendMetadata(relayStream.load(), 1, 1, 640, 360, 250000, 1);
          VtlVtltpStreamFrame f;
          f.mutable_video()->set_type(key ? 1 : 2);
          f.mutable_video()->set_playload(uint32_t(frame.size()));
          f.mutable_video()->set_timestamp(stamp);
          const std::string head = f.SerializeAsString();
          std::string msg;
          for (int shift : {24, 16, 8, 0}) msg += char((head.size() >> shift) & 0xFF);
          msg += head;
          msg.append(reinterpret_cast<const char*>(frame.data()), frame.size());
          dev->sendStreamMessage(relayStream.load(), 1, msg);
          return true;
        });
    garage.streams = relayPump->ok();
  }

  // The second brand's RTMP server sends its clip, as FLV tags, to whoever plays it.
  rtmp = std::make_unique<world::RtmpSide>();
  WorldDevice& shed = devices.back();
  std::string why;
  if (!rtmp->start(shed.clip, why)) return fail(why);
  shed.streams = rtmp->streams();
  shed.address = "127.0.0.1:" + std::to_string(rtmp->port());

  if (!startDeviceSides()) return false;
  catEyeSide = std::make_unique<world::CatEyeSide>(*catEye, devices[4].clip);
  startFirmware();
  // --- What the home screen's journey adds ---------------------------------------------------------------------------
  world::homeRecords(devices);
  // The second brand's camera plays only in the experience mode: no page opens it from the device list.
  devices[5].listed = false;
  world::liveRecords(devices);
  // After the live journeys' network-library version: these cameras are reached through the classic helper.
  for (const auto& camera : world::kListedCameras)
    if (!addLegacyCamera(camera)) return false;
  world::cloudRecords(devices);
  if (options.wifiRoad || options.addRoad) tones = std::make_unique<world::ToneListener>();
  if (options.wifiRoad) {
    const std::string suffix = safe::text(world::AddDeviceService::checks(), "productSuffix").value_or("");
    wifi = std::make_unique<world::WifiSide>(suffix, *tones,
                                             options.wifiMethod == 1   ? world::kSmartCamera
                                             : options.wifiMethod == 0 ? world::kHotspotCamera
                                             : options.wifiMethod == 6 ? world::kQrCamera
                                                                       : world::kSoundWaveCamera);
    if (options.wifiMethod == 8) {
      easyLink = std::make_unique<world::EasyLinkSide>(suffix, [this](const Json::Value& r) { book->bind(r); });
      if (!easyLink->ok()) return fail("the fresh-air device's DNS-SD responder could not listen on 127.0.0.1");
    }
    wifiCamera = std::make_unique<FakeUdtDevice>(world::LegacyCameraLink::script());
    wifiCamera->keepAtMost(world::kDeviceLogKeep);
    wifiCameraLink = std::make_unique<world::LegacyCameraLink>(*wifiCamera, options.clips ? devices[0].clip : "");
    if (options.wifiMethod == 0) {
      hotspot = std::make_unique<world::HotspotDevice>(world::ToneListener::kSsid, world::ToneListener::kPassword,
                                                       world::hotspotNeighbourhood());
      wifi->holdsBy([h = hotspot.get()] { return h->holdsWifi(); });
      hotspotLink = std::make_unique<world::HotspotLink>(*wifiCamera, *hotspot, world::leaveHotspot);
      web->setUnreachable(world::phoneOnHotspot);  // the hotspot has no way out
    }
    if (options.wifiMethod == 6) {
      qrCamera = std::make_unique<world::QrCamera>(
          world::ToneListener::kSsid, world::ToneListener::kPassword,
          safe::text(world::WifiSide::signalSettings(), "qrScrambleKey").value_or(""));
      wifi->holdsBy([q = qrCamera.get()] { return q->holdsWifi(); });
      qrCamera->start();
    }
    for (auto* on : {online1.get(), online2.get()})
      on->devicePublicOf[wifi->camera().digits] = LoopbackAddr("127.0.0.1", wifiCamera->port());
  }
  if (options.playbackRoad) {
    WorldDevice yard{world::PlaybackSide::kNumber,
                     world::PlaybackSide::kName,
                     "camera",
                     "classic",
                     "number: index, online, then the device, which hands the link to the legacy channel",
                     "h264",
                     "",
                     "",
                     false,
                     world::PlaybackSide::record(kDeviceUser, kDevicePassword),
                     {}};
    if (options.clips) {
      yard.clip = (std::filesystem::path(options.dir) / (yard.number + "." + yard.codec)).string();
      if (!world::makeClip(yard.clip, yard.name, false)) return fail("ffmpeg could not make the clip of " + yard.name);
      yard.card = world::cardRecordings(origin, 10);
    }
    playbackCamera = std::make_unique<FakeUdtDevice>(world::PlaybackSide::script());
    playbackCamera->keepAtMost(world::kDeviceLogKeep);
    playbackSide =
        std::make_unique<world::PlaybackSide>(*playbackCamera, yard.clip, yard.card, kDeviceUser, kDevicePassword);
    yard.address = "127.0.0.1:" + std::to_string(playbackCamera->port());
    yard.streams = options.clips;
    for (auto* on : {online1.get(), online2.get()})
      on->devicePublicOf[world::PlaybackSide::kNumberDigits] = LoopbackAddr("127.0.0.1", playbackCamera->port());
    devices.push_back(std::move(yard));
  }
  // The online servers' answers for the cameras added since, published to their threads.
  UdpServer::SyncScripts();
  world::LanAnswer wifiAnswer;
  if (wifi)
    wifiAnswer = [side = wifi.get(), port = wifiCamera->port()](const std::vector<uint8_t>& request) {
      return side->lanAnswer(request, port);
    };
  lanResponder = world::homeLanResponder(classic->port(), wifiAnswer);
  if (!lanResponder) return fail("the LAN search responder could not listen on 127.0.0.1");
  // The classic camera's text chat is its device side's (world_devices.h), which answers the parameters the home
  // screen reads as well; a second reader of the same link would take half of its messages.

  // --- The device list, as the web services give it ----------------------------------------------------------------
  doorbell = std::make_unique<world::DoorbellSide>(options.dir, options.clips, hostPort(*web), origin);
  // The classic camera's cloud alarms play the door bell's clip.
  doorbell->serveCloudClipsOf(devices[0].number, world::AlarmService::cloudClips(devices[0].number));
  Json::Value list(Json::arrayValue);
  for (const auto& d : devices)
    if (d.listed) list.append(d.record);
  list.append(doorbell->record());
  // Before the stand-alone gateway: the two families share the "/gateWay/" paths, each answering for its own.
  legacyGateway = std::make_unique<world::LegacyGatewaySide>();
  if (!legacyGateway->ok()) return fail("the older gateway's server could not listen on 127.0.0.12");
  legacyGateway->install([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    web->route("GET", path, std::move(h));
  });
  gateway = std::make_unique<world::GatewaySide>(*account);
  list.append(gateway->record());
  list.append(world::GatewaySide::freshAirRecord());
  gateway->install([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    h = legacyGateway->share(path, std::move(h));
    web->route("GET", path, easyLink ? easyLink->share(path, std::move(h)) : std::move(h));
  });
  for (const auto& r : list) book->add(r);
  // The older gateway and the Wi-Fi road's camera join the lists once bound.
  book->install([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    web->route("GET", path, legacyGateway->share(path, wifi ? wifi->share(path, std::move(h)) : std::move(h)));
  });
  route("/deviceManage/deviceSharedStatus.do", webOk("[]"));
  route("/deviceManage/deviceUnreadAlarmNum.do", webOk("[]"));
  startAlarms();
  ring = std::make_unique<world::RingSide>(options.dir, options.clips, *lookup, *newLookup);
  ring->install([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    web->route("GET", path, std::move(h));
  });
  catEyeSide->install([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    web->route("GET", path, std::move(h));
  });
  k7.install([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    web->route("GET", path, std::move(h));
  });
  world::installBellSettings([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    web->route("GET", path, std::move(h));
  });
  world::installAlarmSettings([this](const std::string& path, HttpServer::Response r) { route(path, std::move(r)); },
                              classicSide.get(), relaySide.get());
  world::installZones(relaySide.get());
  // After the alarm settings' answers: the cloud service's own detail and query replace theirs.
  cloud = std::make_unique<world::CloudService>(hostPort(*web));
  cloud->install([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    // The Wi-Fi road's camera answers for its own free trial once it is granted.
    web->route("GET", path, wifi ? wifi->share(path, std::move(h)) : std::move(h));
  });
  shares = std::make_unique<world::ShareService>();
  shares->install([this](const std::string& path, HttpServer::Handler handler) {
    routes.insert(path);
    web->route("GET", path, std::move(handler));
  });
  adding = std::make_unique<world::AddDeviceService>(*book, options.addRoad ? tones.get() : nullptr);
  if (!adding->searchPort()) return fail("the cat-eye search responder could not listen on 127.0.0.1");
  adding->install([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    web->route("GET", path, legacyGateway->share(path, wifi ? wifi->share(path, std::move(h)) : std::move(h)));
  });
  if (options.gatewayRoad) {
    adding->startCamera({});
  } else if (wifi) {
    adding->startCamera(
        {easyLink ? easyLink->printedCode() : wifi->printedCode(), world::kNewViewer1, world::kNewViewer2});
  } else {
    adding->startCamera({world::kNewViewer1, world::kNewViewer2});
  }
  if (tones) tones->start(options.wifiRoad && options.wifiMethod == 1);
  world::installSettingsRoutes([this](const std::string& path, HttpServer::Handler h) {
    routes.insert(path);
    web->route("GET", path, std::move(h));
  });
  // What the shell asks at start: switches, adverts and the account's details, all empty or off.
  for (const char* path : {"/otherManage/hvAdPower.do", "/otherManage/getAdsURL.do", "/csManage/csShowAds.do"})
    route(path, webOk("{}"));
  for (const char* path : {"/otherManage/getwzList.do", "/otherManage/getAdsList.do"}) route(path, webOk("[]"));
  world::installExperience(
      [this](const std::string& path, HttpServer::Handler handler) {
        routes.insert(path);
        web->route("GET", path, std::move(handler));
      },
      rtmp->port());
  viewPoints = std::make_unique<world::ViewPoints>([this](const std::string& number) { return book->record(number); });
  viewPoints->install([this](const std::string& path, HttpServer::Handler handler) {
    routes.insert(path);
    web->route("GET", path, std::move(handler));
  });
  faces = std::make_unique<world::FaceService>(
      [this](const std::string& number) {
        const Json::Value r = book ? book->record(number) : Json::Value();
        return safe::text(r, "deviceType").value_or("") == "cateye";
      },
      hostPort(*web));
  faces->install([this](const std::string& method, const std::string& path, HttpServer::Handler handler) {
    routes.insert(path);
    web->route(method, path, std::move(handler));
  });
  world::WebSide::install(
      [this](const std::string& method, const std::string& path, HttpServer::Handler handler) {
        routes.insert(path);
        web->route(method, path, std::move(handler));
      },
      hostPort(*web));

  accessoryCatalogue = std::make_unique<world::AccessoryCatalogue>(options.dir);
  if (!accessoryCatalogue->ok()) return fail("the accessory catalogue could not serve HTTPS on 127.0.0.1");
  webTls = std::make_unique<cloud::TlsFront>(web->port(), accessoryCatalogue->certificateFile(),
                                             accessoryCatalogue->keyFile());
  if (!webTls->ok() || webTls->port() == 0) return fail("the web services could not serve HTTPS on 127.0.0.1");
  const std::string secureWeb = "127.0.0.1:" + std::to_string(webTls->port());
  addressList = tk::addressList(hostPort(*web), secureWeb, *account);
  route("/publicService/ipManage/getaccdns.do", webRaw(200, "text/xml", addressList));

  // --- The servers settings file -----------------------------------------------------------------------------------
  Json::Value& s = servers;
  s = Json::Value(Json::objectValue);
  s["accountAddressList"] = "http://" + hostPort(*web);
  s["classicListHost"] = listServer->host();
  s["classicListPort"] = listServer->port();
  s["classicNetCard"] = "lo";
  s["connectLookupHost"] = lookup->ip();
  s["connectLookupPort"] = lookup->port();
  s["connectNewLookupPort"] = newLookup->port();
  s["connectSearchHost"] = adding->searchHost();
  s["connectSearchPort"] = adding->searchPort();
  Json::Value css(Json::objectValue);
  css["host"] = relayConfig->host();
  css["port"] = relayConfig->port();
  s["relayConfigServers"].append(css);
  s["publicProbeHost"] = "127.0.0.1";
  s["makerProbeHost"] = "127.0.0.1";
  s["accountSigning"] = accountRoutes->signing().json();
  s["classicLanHost"] = lanResponder->ip();
  s["classicLanPort"] = lanResponder->port();
  // The relay SDK's LAN search asks loopback too (no relay device of the world answers one).
  s["relaySearchHost"] = lanResponder->ip();
  // Its answers come to a port the system picks, so worlds side by side never ask for the same one.
  s["relaySearchClientPort"] = 0;
  s["addDeviceChecks"] = world::AddDeviceService::checks();
  s["wifiSignals"] = world::WifiSide::signalSettings();
  if (hotspot) {
    // The hotspot's address is H's link on loopback.
    s["wifiSignals"]["hotspotHost"] = "127.0.0.1";
    s["wifiSignals"]["hotspotPort"] = wifiCamera->port();
  }
  s["bellConfigHost"] = hostPort(*web);
  s["cloudSignSalt"] = world::DoorbellSide::kSalt;
  s["gatewayPinKey"] = world::kGatewayPinKey;
  s["k7StopRingSalt"] = world::K7Side::kSalt;
  s["gatewayClient"] = legacyGateway->settings();
  s["faceSigning"] = faces->signing().json();
  s["accessoryCatalogue"] = accessoryCatalogue->servers();
  if (easyLink) {
    // The phone's DNS-SD questions go to the world's responder on loopback instead of the multicast group.
    s["dnsSdHost"] = easyLink->dnsSdHost();
    s["dnsSdPort"] = easyLink->dnsSdPort();
  }
  if (doorbell->storePort() > 0) s["cloudStorePort"] = doorbell->storePort();
  world::WebSide::addServerSettings(s, hostPort(*web), secureWeb);
  serversFile = (std::filesystem::path(options.dir) / "servers.json").string();
  Json::StreamWriterBuilder w;
  w["indentation"] = "  ";
  std::ofstream out(serversFile, std::ios::trunc);
  out << Json::writeString(w, s) << "\n";
  if (!out.flush()) return fail("cannot write " + serversFile);
  return true;
}

World::World(WorldOptions options) : impl_(std::make_unique<Impl>()) {
  const auto begin = std::chrono::steady_clock::now();
  impl_->options = std::move(options);
  // The servers file names files in the folder (clips, the catalogue's certificate) by their absolute paths, as
  // its readers want them: a relative folder is taken from where the program runs.
  if (!impl_->options.dir.empty()) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(impl_->options.dir, ec);
    if (!ec) impl_->options.dir = absolute.lexically_normal().string();
  }
  impl_->origin = world::phoneNow() / 60 * 60;
  // The world's threads carry its mark ("w:") in their names, so that a census of the process's threads tells
  // them from the application's: a thread takes the name, and the mark, of the thread that starts it.
  char before[32] = {};
  pthread_getname_np(pthread_self(), before, sizeof before);
  tv::setCurrentThreadName("w:world");
  impl_->start();
  pthread_setname_np(pthread_self(), before);
  impl_->startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

World::~World() = default;

bool World::ok() const { return impl_->error.empty(); }
const std::string& World::error() const { return impl_->error; }
const std::vector<WorldDevice>& World::devices() const { return impl_->devices; }
const WorldOptions& World::options() const { return impl_->options; }
Json::Value World::accessoriesHeld() const {
  Json::Value out(Json::objectValue);
  if (impl_->devices.empty()) return out;
  Json::Value& list = out[impl_->devices[0].number] = Json::Value(Json::arrayValue);
  for (const auto& a : impl_->accessoryCamera->accessories()) {
    Json::Value r(Json::objectValue);
    r["guid"] = a.guid;
    r["type"] = a.type;
    r["name"] = a.name;
    r["enable"] = a.enable;
    list.append(r);
  }
  return out;
}

const std::string& World::serversFile() const { return impl_->serversFile; }
const Json::Value& World::servers() const { return impl_->servers; }
const std::string& World::addressList() const { return impl_->addressList; }
FakeAccountServer& World::account() { return *impl_->account; }
std::string World::webHostPort() const { return impl_->web ? hostPort(*impl_->web) : ""; }
std::vector<std::string> World::unservedRequests() const {
  std::vector<std::string> out;
  if (!impl_->web) return out;
  for (const auto& r : impl_->web->requests())
    if (!impl_->routes.count(r.path)) out.push_back(r.method + " " + r.path);
  return out;
}

bool World::setDeviceAway(const std::string& number, bool away, std::string& why) {
  if (number == "AB100001" && impl_->classic) {
    impl_->classic->setAway(away);
    return true;
  }
  if (number == kRelayNumber && impl_->relayCamera) {
    // Back, it has none of the connections it had: they are closed before it reads again.
    if (!away) impl_->relayCamera->dropConnections();
    impl_->relayCamera->setSilent(away);
    return true;
  }
  why = "the world cannot take \"" + number + "\" off the network (only AB100001 and " + kRelayNumber + ")";
  return false;
}

world::ClassicDeviceSide* World::classicSide() { return impl_->classicSide.get(); }
world::RelayDeviceSide* World::relaySide() { return impl_->relaySide.get(); }
vtldev::FakeDevice* World::relayCamera() { return impl_->relayCamera.get(); }
world::RingSide* World::ringSide() { return impl_->ring.get(); }
world::GatewaySide* World::gatewaySide() { return impl_->gateway.get(); }
world::LegacyGatewaySide* World::legacyGatewaySide() { return impl_->legacyGateway.get(); }
world::PlaybackSide* World::playbackSide() { return impl_->playbackSide.get(); }
world::ConnectDeviceSide* World::connectSide(bool newEngine) {
  return newEngine ? impl_->newSide.get() : impl_->oldSide.get();
}
Json::Value World::userSettings() const {
  Json::Value s = world::homeUserSettings();
  world::addCloudPlayerSettings(s);
  const Json::Value more = world::alarmSettingsUserSettings();
  for (const auto& k : safe::keys(more)) s[k] = safe::objectForKey(more, k);
  const Json::Value gateway = world::GatewaySide::userSettings();
  for (const auto& k : safe::keys(gateway)) s[k] = safe::objectForKey(gateway, k);
  if (impl_->options.inChina) {
    s["languages"] = "zh-Hans";
    s["isInChina"] = true;
    s["mall"] = "http://" + webHostPort() + world::CloudService::kShopPath;
  }
  return s;
}

std::string World::language() const { return impl_->options.inChina ? "zh-Hans" : "en"; }

std::map<std::string, std::string> World::phoneDocuments() const { return world::WebSide::phoneDocuments(); }

double World::startSeconds() const { return impl_->startSeconds; }

std::function<void()> World::settingsVisit() const {
  if (impl_->hotspot) return world::joinHotspot;
  return {};
}
std::time_t World::origin() const { return impl_->origin; }

Json::Value World::connectCardMessages() const {
  Json::Value out(Json::objectValue);
  for (const auto& d : impl_->devices) {
    if (d.kind != "camera" || (d.library != "connect-old" && d.library != "connect-new")) continue;
    world::ConnectDeviceSide* side = d.library == "connect-new" ? impl_->newSide.get() : impl_->oldSide.get();
    Json::Value told(Json::arrayValue);
    if (side)
      for (const auto& m : side->cardMessages()) {
        Json::Value v(Json::objectValue);
        v["cmd"] = m.cmd;
        v["packet"] = m.packet;
        v["text"] = m.text;
        if (m.cancel) v["cancel"] = true;
        told.append(v);
      }
    out[d.number] = told;
  }
  return out;
}

Json::Value World::playbackWords() const {
  Json::Value out(Json::objectValue);
  const auto add = [&out](const std::string& number, const std::vector<world::PlaybackWord>& words) {
    Json::Value list(Json::arrayValue);
    for (const auto& w : words) {
      Json::Value e(Json::objectValue);
      e["what"] = w.what;
      e["detail"] = w.detail;
      list.append(e);
    }
    out[number] = list;
  };
  if (impl_->classicSide) add(impl_->devices[0].number, impl_->classicSide->playbackWords());
  if (impl_->relaySide) add(impl_->devices[1].number, impl_->relaySide->playbackWords());
  if (impl_->catEyeSide) add(world::CatEyeSide::kNumber, impl_->catEyeSide->playbackWords());
  return out;
}

Json::Value World::playbackMessages() const {
  Json::Value out(Json::objectValue);
  if (impl_->playbackSide) out[world::PlaybackSide::kNumber] = impl_->playbackSide->told();
  return out;
}

std::string World::deviceLines() const {
  std::string out;
  auto line = [&out](const WorldDevice& d) {
    Json::Value v(Json::objectValue);
    v["number"] = d.number;
    v["name"] = d.name;
    v["kind"] = d.kind;
    v["library"] = d.library;
    v["route"] = d.route;
    v["clip"] = d.clip;
    v["codec"] = d.codec;
    v["address"] = d.address;
    v["streams"] = d.streams;
    v["card"] = Json::UInt(d.card.size());
    v["listed"] = d.listed;
    out += json(v) + "\n";
  };
  for (const auto& d : impl_->devices) line(d);
  if (const auto* ring = impl_->ring.get())
    line({world::DoorbellSide::kNumber,
          world::DoorbellSide::kName,
          "doorbell",
          "connect-old",
          "look-up server, then the bell's own play server",
          "h264",
          ring->clip(),
          ring->address(),
          ring->streams(),
          {},
          {}});
  const std::string session =
      impl_->account ? impl_->account->host() + ":" + std::to_string(impl_->account->port()) : "";
  if (const auto* gateway = impl_->gateway.get()) {
    line({world::GatewaySide::kNumber,
          world::GatewaySide::kName,
          "gateway",
          "account-session",
          "its requests and replies travel as pushes of the account session",
          "",
          "",
          session,
          false,
          {},
          {}});
    for (const auto& z : gateway->devices()) {
      char ieee[17];
      std::snprintf(ieee, sizeof ieee, "%016llX", static_cast<unsigned long long>(z.ieee));
      const char* kind = z.deviceId == 10     ? "door lock"
                         : z.deviceId == 2    ? "switch"
                         : z.deviceId == 9    ? "socket"
                         : z.deviceId == 1026 ? "sensor"
                                              : "zigbee device";
      line({ieee,
            z.location.empty() ? kind : z.location,
            kind,
            "zigbee",
            std::string("behind the gateway ") + world::GatewaySide::kNumber,
            "",
            "",
            "",
            false,
            {},
            {}});
    }
    // The fresh-air device on the account's list, told and asked through the gateway's web service.
    line({world::GatewaySide::kFreshAir,
          world::GatewaySide::kFreshAirName,
          "fresh air",
          "web-service",
          std::string("the gateway's web service (/device/nwControl), behind the gateway ") +
              world::GatewaySide::kNumber,
          "",
          "",
          impl_->web ? hostPort(*impl_->web) : "",
          false,
          {},
          {}});
  }
  if (impl_->options.gatewayRoad)
    line({world::LegacyGatewaySide::kAccount,
          world::LegacyGatewaySide::kName,
          "gateway",
          "older-gateway",
          "the older gateway family's server, once bound",
          "",
          "",
          std::string(world::LegacyGatewaySide::kHost),
          false,
          {},
          {}});
  return out;
}

}  // namespace tk
