// What a call screen does with the device SDK facade as it comes over another page (the door bell's call, the
// cat-eye's, the K7 call): it takes the facade's connection and text-data roles and connects its device on local
// channel 1, on the real facade (over the player adapter's stand-ins). A test pushes it over the page it checks,
// lets that page come to an end of its own underneath, and asks whether the call still has its session, its
// roles and its talk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/AppDelegate.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/QLKNimbrelSDK.h"

namespace callover {

inline constexpr const char* kCallDevice = "A200001";

// A classic connection of `number` on local channel 1, as a page or its opener makes it; `issued` dates it.
inline void connectOnChannelOne(const std::string& number, uint64_t issued = 0) {
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = 1;
  a.nRemoteChannel = 1;
  a.isWithoutIp = 1;
  a.deviceNbrNumber = number;
  a.issued = issued;
  QLKNimbrelSDK::shareQLKNimbrelSDK()->deviceConnectVideobyDeviceInfoDevType(a);
}

class CallOverPage : public ShellNamedScreen, public nbrNetWorkHelpDelegate, public nbrNetWorkHelpTextDataDelegate {
 public:
  CallOverPage() : ShellNamedScreen("HVBellPushAlarmViewController", Json::Value()) {}
  void viewDidLoad() override {
    ShellNamedScreen::viewDidLoad();
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    auto self = std::dynamic_pointer_cast<CallOverPage>(shared_from_this());
    sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(self));
    sdk->setRole(sdk->nbrNWTDDelegate, std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(self));
    connectOnChannelOne(kCallDevice, QLKNimbrelSDK::issueMark());
  }
  // The call as it runs: its session on channel 1 up, both roles its own and its talk not silenced.
  void expectIntact() {
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    EXPECT_TRUE(sdk->channelCarriesLiveConnection(1, kCallDevice)) << "the call's channel was disconnected";
    EXPECT_EQ(sdk->role(sdk->nbrNWHDelegate).get(), static_cast<nbrNetWorkHelpDelegate*>(this))
        << "the call lost its connection role";
    EXPECT_EQ(sdk->role(sdk->nbrNWTDDelegate).get(), static_cast<nbrNetWorkHelpTextDataDelegate*>(this))
        << "the call lost its text-data role";
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("isDisConnect")) << "the call's talk was silenced";
  }
  // The call hangs up: its channel and roles go.
  static void hangUp() {
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    sdk->disconnect(1);
    sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>());
    sdk->setRole(sdk->nbrNWTDDelegate, std::weak_ptr<nbrNetWorkHelpTextDataDelegate>());
  }
};

}  // namespace callover
