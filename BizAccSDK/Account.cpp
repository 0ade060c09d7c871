#include "BizAccSDK/Account.h"

#include <cstdio>
#include <filesystem>

#include "BizAccSDK/AccountSessionStore.h"
#include "BizAccSDK/BizAccApi.h"
#include "BizAccSDK/BizAccRandom.h"
#include "BizAccSDK/HVXMLHelp.h"
#include "platform/base/crypto.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/http.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"

namespace {
Account& A() { return Account::sharedAccountHelper(); }

BizAccCallbacks MakeTable() {
  BizAccCallbacks t;
  t.OnLoginResult = [](uint8_t mode, uint8_t result, const char* s, const char* b, void*) {
    A().onLoginResult(mode, result, s ? s : "", b ? b : "");
  };
  t.OnSessionUpdate = [](const char* s, void*) { A().onSessionUpdate(s ? s : ""); };
  t.OnConnectEvent = [](uint8_t e, const char*, uint32_t, void*) { return A().onConnectEvent(e); };
  t.OnServerPush = [](uint8_t type, const uint8_t* d, uint32_t n, void*) { A().onServerPush(type, d, n); };
  t.OnPushResp = [](uint8_t s, void*) { A().onPushResp(s); };
  t.OnLog = [](const char*, const char* line) {
    std::string copy = line ? line : "";
    dispatch_async(dispatch_get_main_queue(), [copy] { A().writefile(copy); });
  };
  t.OnPushSwitchResp = [](uint8_t r, uint8_t v, void*) { A().onPushSwitchResp(r, v); };
  t.OnRemoteLogin = [](uint8_t, const char*, uint16_t, void*) { A().onRemoteLogin(); };
  return t;
}

// Replaces the file at `path` with `data` in one atomic write; empty data changes nothing.
void SaveData(const std::string& path, const std::string& data) {
  if (data.empty()) return;
  tv::writeFileAtomically(path, data);
}
}  // namespace

Account& Account::sharedAccountHelper() {
  static Account* instance = new Account();
  return *instance;
}

#define ACCOUNT_SETTER(name, member, type) \
  void Account::name(type d) {             \
    std::lock_guard<std::mutex> g(mu_);    \
    member = std::move(d);                 \
  }
ACCOUNT_SETTER(setDelegate, delegate_, std::shared_ptr<QLKAccountDelegate>)
ACCOUNT_SETTER(setAccInitdelegate, accInitdelegate_, std::shared_ptr<QLKAccountInitDelegate>)
ACCOUNT_SETTER(setAccLoginDelegate, accLoginDelegate_, std::shared_ptr<QLKAccountloginDelegate>)
ACCOUNT_SETTER(setOnPushRespDelegate, onPushRespDelegate_, std::weak_ptr<QLKOnPushRespDelegate>)
ACCOUNT_SETTER(setGatewayDelegate, gatewayDelegate_, std::weak_ptr<QLKAccountGatewayDelegate>)
ACCOUNT_SETTER(setSubsystemGatewayDelegate, subsystemGatewayDelegate_, std::shared_ptr<QLKSubsystemGatewayDelegate>)
ACCOUNT_SETTER(setPushDelegate, pushDelegate_, std::shared_ptr<QLKPushDelegate>)
ACCOUNT_SETTER(setPushSwitchDelegate, pushSwitchDelegate_, std::shared_ptr<QLKPushSwitchDelegate>)
ACCOUNT_SETTER(setQLKAccountSaveDelegate, saveDelegate_, std::shared_ptr<QLKAccountSaveDelegate>)
ACCOUNT_SETTER(setHooks, hooks_, AccountHooks)
#undef ACCOUNT_SETTER

void Account::BizAccInitWithappid(int /*appid*/) { initAccountSdk(); }

void Account::initAccountSdk() {
  configDownSuccess_.store(initSDK());
  auto d = held(accInitdelegate_);
  if (d) d->accountInitSDKCallBack(configDownSuccess_.load());
}

int Account::initSDK() {
  BizAccCallbacks table = MakeTable();
  std::string docs = tv::sandbox::documents();
  std::string config = getDNSPath();
  return BizAccInit(0, 0, 1, &table, docs.c_str(), config.c_str(), nullptr);
}

int Account::BizAccOnline(const std::string& user, const std::string& password, const std::string& token) {
  loginStatus_.store(0);
  std::string bundleId = NSBundle::mainBundle().bundleIdentifier();
  return ::BizAccOnline(user.c_str(), password.c_str(), token.c_str(), bundleId.c_str());
}

int Account::BizAccExit() { return ::BizAccExit(); }
int Account::BizAccTerm() { return ::BizAccTerm(); }
int Account::TriggerReconnect() { return ::BizAccTriggerReconnect(); }
int Account::BizAccUpdatePushSwitch(int value) { return ::BizAccUpdatePushSwitch(value); }

void Account::writefile(const std::string& line) {
  std::string path = tv::sandbox::documents() + "/AccountLOGPath.md";
  bool fresh = !std::filesystem::exists(path);
  FILE* f = fopen(path.c_str(), "ab");
  if (!f) return;
  if (fresh) fputs("AccountLOGPath.md", f);
  fputs(("\n" + line).c_str(), f);
  fclose(f);
}

std::string Account::getDNSPath() { return tv::sandbox::documents() + "/accountServiceConfig.md"; }

std::string Account::addressListURL() {
  std::lock_guard<std::mutex> g(mu_);
  if (listURL_.empty()) {
    bool international = hooks_.international && hooks_.international();
    if (international)
      listURL_ = settings_.internationalListBase + "/publicService/ipManage/getaccdns.do";
    else if (NSUserDefaults::standardUserDefaults().boolForKey("adPushTest"))
      listURL_ = settings_.domesticListBase + "/publicService/ipManaget/getaccdns.do";
    else
      listURL_ = settings_.domesticListBase + "/publicService/ipManage/getaccdns.do";
  }
  return listURL_;
}

void Account::downLoadDNSConfig() { tryDownload(); }

void Account::resetForTesting() {
  std::lock_guard<std::mutex> g(mu_);
  listURL_.clear();
  tryCount_ = 0;
}

void Account::tryDownload() {
  Json::Value params(Json::objectValue);
  params["ran"] = std::to_string(BizAccRandom() & 0x7fffffff);
  NSURLRequest request = tv::http::GETRequest(addressListURL(), params);
  request.timeoutInterval = settings_.listTimeoutSeconds;
  // The list names a few service addresses: a longer reply is no list, and fails as one the server did not send.
  request.maximumResponseBytes = 256 << 10;
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
      request, [this](const std::vector<uint8_t>& data, const std::shared_ptr<NSHTTPURLResponse>& response,
                      const std::shared_ptr<NSError>& error) {
        std::string path = getDNSPath();
        auto& defaults = NSUserDefaults::standardUserDefaults();
        bool ok = !error && response && response->statusCode >= 200 && response->statusCode < 300;
        if (ok) {
          SaveData(path, std::string(data.begin(), data.end()));
          defaults.setBool(true, "downloadDNS");
          defaults.synchronize();
          HVXMLHelp::sharedInstance().GetXMLData();
          return;
        }
        if (tryCount_ > 1) {
          std::string bundled = NSBundle::mainBundle().pathForResource("getaccdns", "txt");
          if (!bundled.empty()) SaveData(path, tv::readFile(bundled).value_or(""));
          HVXMLHelp::sharedInstance().GetXMLData();
          defaults.setBool(false, "downloadDNS");
          defaults.synchronize();
          return;
        }
        tryCount_++;
        tryDownload();
      });
  task->resume();
}

void Account::onLoginResult(uint8_t /*mode*/, uint8_t result, const std::string& session,
                            const std::string& brandSession) {
  if (result == 0) {
    // The session is stored before the status says "logged in", so whoever sees the status finds it.
    AccountSessionStore::setUserSession(session);
    AccountSessionStore::setNimbrelUserSession(brandSession);
    loginStatus_.store(1);
  }
  auto d = held(accLoginDelegate_);
  if (d) d->loginCallBackWithStatus(result);
}

void Account::onSessionUpdate(const std::string& session) { AccountSessionStore::setUserSession(session); }

int Account::onConnectEvent(uint8_t event) {
  auto d = held(saveDelegate_);
  if (d) d->QLKAccountSaveStatus(event);
  return 0;
}

void Account::onServerPush(uint8_t type, const uint8_t* data, uint32_t length) {
  std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), length));
  if (type == 7) {
    std::vector<uint8_t> frame;
    // Strict Base64: a line break or any other character outside the alphabet voids the whole text.
    const bool strict = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                        std::string::npos;
    if (!strict || !tv::base64Decode(text, frame) || frame.size() < 4) return;
    if (frame[2] == 19) {
      auto d = held(subsystemGatewayDelegate_);
      if (d) d->subsystemGatewayCallBack(7, frame);
    } else if (frame[2] == 18) {
      auto d = held(gatewayDelegate_);
      if (d) d->getDeviceListPushCallBack(7, frame);
    }
    return;
  }
  std::function<void(const std::string&)> toast;
  std::shared_ptr<QLKPushDelegate> d;
  {
    std::lock_guard<std::mutex> g(mu_);
    toast = hooks_.debugToast;
    d = pushDelegate_;
  }
  if (toast && NSUserDefaults::standardUserDefaults().boolForKey("logDebug")) toast("收到报警" + text);
  if (d) d->serverPushCallBack(type, std::vector<uint8_t>(text.begin(), text.end()));
}

void Account::onPushResp(uint8_t status) {
  auto d = held(onPushRespDelegate_);
  if (d) d->onPushRespCallBackStatus(status);
}

void Account::onPushSwitchResp(uint8_t result, uint8_t /*value*/) {
  auto d = held(pushSwitchDelegate_);
  if (d) d->pushSDKCallBack(result);
}

void Account::onRemoteLogin() {
  auto d = held(delegate_);
  if (d) d->loginOnOtherDevice();
}
