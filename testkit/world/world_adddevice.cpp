/*
 * Plays the device service, the camera picture and the LAN responder for two viewers that can be
 * added. Requests about a new viewer that isn't bound yet are answered here, and other list
 * requests go on to the handlers of the DeviceBook. A bind notes the number in bound_ and gives
 * the book a record, after which the book's lists take over. The camera thread and isBind() share
 * codes_ and showing_ under mu_: the question about the code on show is what moves the thread to
 * the next one.
 */
#include "testkit/world/world_adddevice.h"

#include <json/writer.h>

#include <cctype>

#include "platform/media/capture.h"
#include "platform/media/qr_code.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/connectlib/peers.h"
#include "testkit/world/world_book.h"
#include "testkit/world/world_wifi.h"

namespace tk::world {

namespace {

// Test values only: the real ones belong to the maker and live outside the source tree.
constexpr const char* kProductSuffix = "Wq7Lm2Z";
constexpr const char* kNumberPrefix = "T3stPrefix0Only9";
// record() hands this login out, checks() writes it to the settings and userBind() demands it, so
// the three have to keep using the same pair.
constexpr const char* kFamilyUser = "world-family";
constexpr const char* kFamilyPassword = "world-family-pw";

// Compares exactly, so callers that take a number from a request put it through upperText() first.
bool isNew(const std::string& number) { return number == kNewViewer1 || number == kNewViewer2; }

}  // namespace

// The book's handlers for the two list paths are fetched here because install() puts this class's
// own answers on the same paths and falls back to them.
AddDeviceService::AddDeviceService(DeviceBook& book, const ToneListener* ears)
    : book_(book),
      bookOnline_(book.handler("/deviceManage/deviceOnlineList.do")),
      bookInfo_(book.handler("/deviceManage/deviceInfoList.do")),
      ears_(ears),
      search_("127.0.0.1", 0) {
  // The cat-eye search's probe; C2 answers it once configured, with its number and private information.
  search_.setHandler([this](const LanDatagram& d) -> std::vector<std::vector<uint8_t>> {
    static const std::string kProbe = "10000002cateye";
    // heard() is asked for each datagram, so the same probe goes unanswered at first and is
    // answered once the tones were heard. The whole datagram has to equal the probe.
    if (!heard() || std::string(d.data.begin(), d.data.end()) != kProbe) return {};
    return {tk::hv::catEyeAnswer1(kNewViewer2, "timer_count=1;")};
  });
}

bool AddDeviceService::heard() const { return ears_ && ears_->heardHomeWifi(); }

AddDeviceService::~AddDeviceService() {
  {
    // Set under the mutex so that the camera thread can't miss it between testing stop_ and going
    // to sleep.
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // Not joinable when startCamera() was never called. The join must come before the members the
  // thread uses are destroyed.
  if (camera_.joinable()) camera_.join();
}

Json::Value AddDeviceService::checks() {
  Json::Value c(Json::objectValue);
  c["productSuffix"] = kProductSuffix;
  c["numberPrefix"] = kNumberPrefix;
  c["catEyeUser"] = kFamilyUser;
  c["catEyePassword"] = kFamilyPassword;
  return c;
}

std::vector<std::string> AddDeviceService::bound() const {
  std::lock_guard<std::mutex> g(mu_);
  return {bound_.begin(), bound_.end()};
}

// Any number other than the first viewer's gets the second one's name and time, so callers check
// isNew() before. It takes no lock and can be called with mu_ held, as infoList() does.
Json::Value AddDeviceService::record(const std::string& number) const {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = number;
  r["deviceName"] = number == kNewViewer1 ? kNewViewer1Name : kNewViewer2Name;
  r["deviceUsername"] = kFamilyUser;
  r["devicePassword"] = kFamilyPassword;
  r["deviceAddTime"] = number == kNewViewer1 ? "2026-02-01 10:00:00" : "2026-02-02 10:00:00";
  r["online"] = "1";
  r["deviceSdcard"] = "0";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = "1";
  r["deviceType"] = "cateye";
  r["csSwitch"] = "0";
  r["cloudStorage"] = "0";
  return r;
}

void AddDeviceService::install(const Route& route) {
  // `route` is captured by reference for use during this call only. The handler inside keeps
  // `this` and the member pointer, so the service must outlive the use of its routes.
  auto on = [this, &route](const char* path, HttpServer::Response (AddDeviceService::*answer)(
                                                 const std::map<std::string, std::string>&)) {
    route(path, [this, answer](const HttpServer::Request& r) { return (this->*answer)(queryOf(r.query)); });
  };
  on("/deviceManage/deviceIsBind.do", &AddDeviceService::isBind);
  route("/deviceManage/deviceOnlineList.do", [this](const HttpServer::Request& r) { return onlineList(r); });
  route("/deviceManage/deviceInfoList.do", [this](const HttpServer::Request& r) { return infoList(r); });
  on("/deviceManage/deviceConf_Net.do", &AddDeviceService::confNet);
  on("/deviceManage/deviceuserBind.do", &AddDeviceService::userBind);
  on("/deviceManage/deviceResetBind.do", &AddDeviceService::resetBind);
  route("/deviceManage/deviceShareAdd.do", [](const HttpServer::Request&) { return webOk("{}"); });
  route("/csManage/csFreeOpen.do", [](const HttpServer::Request&) { return webOk(R"({"isOpen": 0})"); });
}

HttpServer::Response AddDeviceService::isBind(const std::map<std::string, std::string>& q) {
  const std::string number = valueOf(q, "deviceGuid");
  std::lock_guard<std::mutex> g(mu_);
  // The camera moves on to its next code once the phone asked about the one it shows.
  if (showing_ < codes_.size() && upperText(codes_[showing_]).find(upperText(number)) != std::string::npos) ++showing_;
  // The book is asked while mu_ is held, so nothing it does in holds() may come back for mu_.
  if (bound_.count(upperText(number)) || book_.holds(number)) return webError("204", "bound to this account");
  return webOk("{}");
}

HttpServer::Response AddDeviceService::onlineList(const HttpServer::Request& r) {
  const std::string asked = upperText(valueOf(queryOf(r.query), "deviceGuidArr"));
  {
    std::lock_guard<std::mutex> g(mu_);
    // Only a request for exactly one new number is answered here; a list of several numbers
    // matches neither viewer and goes to the book.
    if (isNew(asked) && !bound_.count(asked)) {
      Json::Value o(Json::objectValue);
      o["deviceGuid"] = asked;
      o["online"] = asked == kNewViewer1 || (asked == kNewViewer2 && heard());
      Json::Value out(Json::arrayValue);
      out.append(o);
      return webOk(compactJson(out));
    }
  }
  // The block above has ended, so the book's handler runs without mu_.
  return bookOnline_(r);
}

HttpServer::Response AddDeviceService::infoList(const HttpServer::Request& r) {
  const std::string asked = upperText(valueOf(queryOf(r.query), "deviceGuidArr"));
  {
    std::lock_guard<std::mutex> g(mu_);
    if (isNew(asked) && !bound_.count(asked)) {
      Json::Value out(Json::arrayValue);
      out.append(record(asked));
      return webOk(compactJson(out));
    }
  }
  return bookInfo_(r);
}

HttpServer::Response AddDeviceService::confNet(const std::map<std::string, std::string>& q) {
  if (valueOf(q, "deviceGuid") == kNewViewer2) return webOk(R"({"netStyle": 1})");
  return webOk("{}");
}

HttpServer::Response AddDeviceService::userBind(const std::map<std::string, std::string>& q) {
  const std::string number = upperText(valueOf(q, "deviceGuid"));
  if (!isNew(number)) return webError("201", "unknown device");
  if (valueOf(q, "deviceUsername") != kFamilyUser || valueOf(q, "devicePassword") != kFamilyPassword)
    return webError("206", "wrong device login");
  {
    std::lock_guard<std::mutex> g(mu_);
    bound_.insert(number);
  }
  book_.bind(record(number));
  return webOk("{}");
}

// Binds as userBind() does, but without asking for the device login. bound_ is a set, so a
// repeated bind leaves one entry there.
HttpServer::Response AddDeviceService::resetBind(const std::map<std::string, std::string>& q) {
  const std::string number = upperText(valueOf(q, "deviceGuid"));
  if (!isNew(number)) return webError("201", "unknown device");
  {
    std::lock_guard<std::mutex> g(mu_);
    bound_.insert(number);
  }
  book_.bind(record(number));
  return webOk("{}");
}

// Call it once per object: assigning a new thread to camera_ while the old one is still joinable
// terminates the program.
void AddDeviceService::startCamera(std::vector<std::string> codes) {
  {
    std::lock_guard<std::mutex> g(mu_);
    codes_ = std::move(codes);
    showing_ = 0;
  }
  tv::media::setCameraSource(true, true);
  camera_ = std::thread([this] { cameraLoop(); });
}

void AddDeviceService::cameraLoop() {
  std::map<std::string, std::shared_ptr<UIImage>> pictures;
  std::unique_lock<std::mutex> lk(mu_);
  // The wait is also the frame timer: it returns false after 200 ms without a stop, and true ends
  // the loop. The first frame therefore comes after one interval.
  while (!cv_.wait_for(lk, std::chrono::milliseconds(200), [this] { return stop_; })) {
    // Past the last code the thread sends no more frames but keeps waiting for the stop.
    if (showing_ >= codes_.size()) continue;
    const std::string code = codes_[showing_];
    // Drawing and delivering go on without the lock so that isBind() isn't held up; the code was
    // copied for that reason. Each code is drawn once and its picture reused from the map.
    lk.unlock();
    auto& picture = pictures[code];
    if (!picture) picture = tv::media::qrImage(code, 480);
    tv::media::deliverCameraFrame(picture);
    lk.lock();
  }
}

}  // namespace tk::world
