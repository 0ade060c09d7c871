// The settings port hands the facade its listeners under the facade's role lock: the facade reads them on the
// player's threads while a page sets them on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

struct Listener : nbrNetWorkHelpTextDataDelegate {
  std::atomic<int> calls{0};
  void turnNetWorkHelpTextChatCallBack(int, int, const Json::Value&) override { ++calls; }
};

// An empty normal-data callback, as the player raises it on its own thread, tells the text listener.
void libraryCallback() { QLKNimbrelSDK::DEV_Callback_NormalData(17, -1, 0, nullptr, 0); }

}  // namespace

TEST(SettingsSdk, TheTextListenerIsSetWhileThePlayersThreadReadsIt) {
  auto listener = std::make_shared<Listener>();
  DevSettingsSdk settings;
  AlarmSettingsSdk alarm;
  std::atomic<bool> stop{false};
  std::thread player([&] {
    while (!stop) libraryCallback();
  });
  // ThreadSanitizer sees an unguarded write here at once; the other builds check that the listener is heard.
  for (int i = 0; i < 500; ++i) {
    settings.setNbrNWTDDelegate(listener);
    alarm.setNbrNWTDDelegate({});
    alarm.setNbrNWTDDelegate(listener);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (listener->calls == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  stop = true;
  player.join();
  settings.setNbrNWTDDelegate({});
  EXPECT_GT(listener->calls.load(), 0);
}
