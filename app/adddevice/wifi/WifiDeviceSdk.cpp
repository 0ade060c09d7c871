/*
 * Puts the device SDK, the sound player and the OpenAL controller behind one replaceable object.
 * Callers fetch it through shared(), which builds the forwarding version on first use, and
 * install() swaps in another. Both go through one mutex-guarded pointer, while the forwarded calls
 * themselves run outside that lock.
 */
#include "app/adddevice/wifi/WifiDeviceSdk.h"

#include <mutex>

#include "NPlayer/src/nplayer.h"
#include "QLKPlayerSDK/QLKNPlayer.h"
#include "sdk/MyOpenALBufferViewcontroller.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

// Holds no state of its own: every call goes straight to a process-wide object, so dropping this
// instance and building a new one loses nothing.
class FacadeWifiDeviceSdk : public WifiDeviceSdk {
 public:
  // Fetched anew on each call and dereferenced without a test, so the shared SDK object has to
  // exist by then.
  static QLKNimbrelSDK& f() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }

  // The player adapter's soundConfig takes a byte count for its other caller and plays once; the pages need
  // the repetitions, so they ask the media engine for them directly.
  void soundConfig(const std::string& text, int count) override { nplayer_sound_config(text.c_str(), count); }
  void stopSendSound() override { QLKNPlayer::shareQLKNPlayer().stopSendSound(); }
  void initOpenAL() override {
    MyOpenALBufferViewcontroller::shareOpenALBufferViewcontrollerobjInstance()->initOpenAL();
  }
  bool runApWifiSSid(const std::string& s, const std::string& p, int ch) override {
    return f().runApWifiSSid(s, p, ch);
  }
  bool QLKAPSendToDevice(const std::string& n, const std::string& s, const std::string& p, const std::string& u,
                         const std::string& dp, int ch) override {
    return f().QLKAPSendToDevice(n, s, p, u, dp, ch);
  }
  void VTLAPConnectWifi(int ch, const Json::Value& d, const std::string& u, const std::string& p) override {
    f().VTLAPConnectWifi(ch, d, u, p);
  }
  bool disconnect(int ch) override { return f().disconnect(ch); }
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& a) override {
    return f().deviceConnectVideobyDeviceInfoDevType(a);
  }
  void RemoteOperationSendDataToDeviceCommand(int ch, int cmd) override {
    f().RemoteOperationSendDataToDeviceCommand(ch, cmd);
  }
  void RemoteSendDeviceSearchAP(int ch) override { f().RemoteSendDeviceSearchAP(ch); }
  void TurnRemoteGetDeviceWiFiList(int ch, int ct) override { f().TurnRemoteGetDeviceWiFiList(ch, ct); }
  void VTLGetAPWifiList(int ch, const std::string& u, const std::string& p) override { f().VTLGetAPWifiList(ch, u, p); }
  void setOutFrameStaus(bool on, int ch) override { f().setOutFrameStaus(on, ch); }
  void QLKLanSearchDeviceWithConstyle(int c) override { f().QLKLanSearchDeviceWithConstyle(c); }
  void QLKLanSearchAllDeviceWithConstyle(int c) override { f().QLKLanSearchAllDeviceWithConstyle(c); }
  int VTLSearchDeviceWithDeviceType(int t, int ms) override { return f().VTLSearchDeviceWithDeviceType(t, ms); }
  int sendMediaSteamDeviceIdArray(const std::vector<std::string>& ids) override {
    return f().sendMediaSteamDeviceIdArray(ids);
  }
  // The setters from here on pass the facade's own slot and the pointer to setRole. The pointers
  // are weak, so registering a page here does not keep it alive.
  void setLanSearchDelegate(std::weak_ptr<QLKLanSearchDelegate> d) override {
    f().setRole(f().qlkLanSearchDelegate, std::move(d));
  }
  void setCatSearchDelegate(std::weak_ptr<QLKNimbrelCatSearchDelegate> d) override {
    f().setRole(f().qlkNimbrelCatSearchDelegate, std::move(d));
  }
  void setVTLSearchDelegate(std::weak_ptr<VTLDeviceSearchDelegate> d) override {
    f().setRole(f().vTLDeviceSearchDelegate, std::move(d));
  }
  void setVTLDeviceInfoDelegate(std::weak_ptr<VTLGetDeviceInfoDelegate> d) override {
    f().setRole(f().vTLGetDeviceInfoDelegate, std::move(d));
  }
  // The slot's trailing underscore sets it apart from the delegate type, which has the same name
  // without it.
  void setAPNetModeDelegate(std::weak_ptr<QLKAPNetModeDelegate> d) override {
    f().setRole(f().QLKAPNetModeDelegate_, std::move(d));
  }
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override {
    f().setRole(f().vTLSETDEVICEDelegate, std::move(d));
  }
  void setConnectionDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override {
    f().setRole(f().nbrNWHDelegate, std::move(d));
  }
  void setTextDataDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override {
    f().setRole(f().nbrNWTDDelegate, std::move(d));
  }
};

std::mutex g_mu;
// Null until the first shared() call, and again after install(nullptr).
std::shared_ptr<WifiDeviceSdk> g_sdk;  // guarded by g_mu

}  // namespace

// Returns a shared_ptr by value, so an object stays alive through a long call such as soundConfig
// even if install replaces it meanwhile. The lock is released on return, before the caller uses
// the object, so a blocking call does not hold up others.
std::shared_ptr<WifiDeviceSdk> WifiDeviceSdk::shared() {
  std::lock_guard lock(g_mu);
  if (!g_sdk) g_sdk = std::make_shared<FacadeWifiDeviceSdk>();
  return g_sdk;
}

// With nullptr the pointer is merely emptied, and the next shared() builds the facade. Callers
// that kept an earlier pointer go on using the old object. If this drops the last reference, the
// old object is destroyed while the lock is held, so its destructor must not call shared() or
// install(): the mutex is not recursive.
void WifiDeviceSdk::install(std::shared_ptr<WifiDeviceSdk> sdk) {
  std::lock_guard lock(g_mu);
  g_sdk = std::move(sdk);
}
