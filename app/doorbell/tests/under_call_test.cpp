// The door-bell page under a call screen: a call answered over it connects its device on channel 1 and takes the
// facade's roles, and what the page then hears of its own (the network lost, its clip's end) leaves the call its
// session, its picture and its talk. In front, the page stops its clip on channel 1 as before.
#include <gtest/gtest.h>

#include "app/devices/tests/call_over_page.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/tests/doorbell_fixture.h"
#include "platform/foundation/notification_center.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

using belltest::BellTest;

class UnderCall : public BellTest {};

// The network lost while a call covers the page, with the page's clip still marked as playing: it disconnected
// channel 1 and hid its picture, the call's by then.
TEST_F(UnderCall, TheNetworkLostUnderACallLeavesTheCallItsChannel) {
  show();
  settle();
  screen->videoView->videoStatus = bell::kClipPlaying;
  screen->soundButton->setSelected(true);
  auto call = std::make_shared<callover::CallOverPage>();
  nav->pushViewController(call, false);
  runUntilIdle();
  NSNotificationCenter::defaultCenter().postNotificationName(bell::kShowNoNet);
  runUntilIdle();
  EXPECT_EQ(screen->videoView->videoStatus, bell::kClipIdle) << "the page's own clip is over";
  EXPECT_FALSE(screen->soundButton->isSelected());
  call->expectIntact();
  callover::CallOverPage::hangUp();
  nav->popViewControllerAnimated(false);
  runUntilIdle();

  // In front, the page's stop ends what channel 1 carries.
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = 1;
  a.nRemoteChannel = 1;
  a.isWithoutIp = 1;
  a.deviceNbrNumber = belltest::kBell;
  sdk->deviceConnectVideobyDeviceInfoDevType(a);
  ASSERT_TRUE(sdk->channelCarriesLiveConnection(1, belltest::kBell));
  screen->videoView->videoStatus = bell::kClipPlaying;
  NSNotificationCenter::defaultCenter().postNotificationName(bell::kShowNoNet);
  runUntilIdle();
  EXPECT_FALSE(sdk->channelCarriesLiveConnection(1, belltest::kBell));
}

}  // namespace
