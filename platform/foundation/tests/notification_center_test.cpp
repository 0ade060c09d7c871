/*
 * Tests that a post calls the matching observers directly, on the posting thread and in the order
 * they registered. The centre does not keep observers alive: a registration ends when it is
 * removed or when its observer is released. Callbacks append to local records, which the tests
 * compare after the post returns. The later tests change registrations during delivery, first from
 * within a callback and then from another thread while several threads post.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testkit/foundation/foundation_fixture.h"

namespace {

class NotificationCenterTest : public tk::FoundationTest {
 protected:
  NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
};

// Serves as an observer with member functions and notes what arrived and on which thread. It has
// no lock, so a test may read it only once the posting thread has finished.
struct Screen {
  std::vector<std::string> got;
  Json::Value lastInfo;
  NotificationObject lastObject;
  std::thread::id thread;
  void onNote(const NSNotification& n) {
    got.push_back(n.name);
    lastInfo = n.userInfo;
    lastObject = n.object;
    thread = std::this_thread::get_id();
  }
  // Takes no argument, which shows that member functions can be registered with or without the
  // notification parameter.
  void refresh() { got.push_back("refresh"); }
};

struct App {};

TEST_F(NotificationCenterTest, TargetAndBlockObserversGetObjectAndUserInfoSynchronouslyOnThePostingThread) {
  auto screen = std::make_shared<Screen>();
  center.addObserver(screen, &Screen::onNote, "addBellGetData");
  center.addObserver(screen, &Screen::refresh, "refreshList");
  std::vector<std::string> blockGot;
  std::thread::id blockThread;
  // With a null object filter the block hears posts that carry any object. The returned token is
  // what later removes it.
  auto token = center.addObserverForName("addBellGetData", nullptr, [&](const NSNotification& n) {
    blockGot.push_back(n.object.value()["deviceGuid"].asString());
    blockThread = std::this_thread::get_id();
  });

  Json::Value dict;
  dict["deviceGuid"] = "A12345";
  Json::Value info;
  info["stopPlayBack"] = "1";
  std::thread poster([&] { center.postNotificationName("addBellGetData", dict, info); });
  // The id must be read before the join, since a joined thread no longer has one.
  auto posterId = poster.get_id();
  poster.join();
  // Delivered before postNotificationName returned, on the poster's thread; no run loop involved.
  ASSERT_EQ(screen->got, std::vector<std::string>{"addBellGetData"});
  EXPECT_EQ(screen->thread, posterId);
  EXPECT_EQ(blockThread, posterId);
  EXPECT_EQ(screen->lastInfo["stopPlayBack"].asString(), "1");
  EXPECT_EQ(screen->lastObject.value()["deviceGuid"].asString(), "A12345");
  EXPECT_EQ(blockGot, std::vector<std::string>{"A12345"});

  center.postNotificationName("refreshList");
  EXPECT_EQ(screen->got.back(), "refresh");
  // Only the block goes. The last post therefore leaves blockGot at 1, while the screen reaches 3
  // entries: the first note, the refresh and this note.
  center.removeObserver(token);
  center.postNotificationName("addBellGetData", dict);
  EXPECT_EQ(blockGot.size(), 1u);
  EXPECT_EQ(screen->got.size(), 3u);
}

TEST_F(NotificationCenterTest, AReleasedObserverIsNeverCalledAndItsRegistrationsGo) {
  int calls = 0;
  std::weak_ptr<Screen> weak;
  {
    auto screen = std::make_shared<Screen>();
    weak = screen;
    // The callback captures only the counter. Capturing the shared pointer would keep the screen
    // alive and the release below would never happen.
    center.addObserver(
        std::weak_ptr<void>(screen), [&calls](const NSNotification&) { ++calls; }, "showWait");
    center.addObserver(screen, &Screen::refresh, "showWait");
    center.postNotificationName("showWait");
    EXPECT_EQ(calls, 1);
    // Two registrations of the same observer under the same name count separately.
    EXPECT_EQ(center.observerCount(), 2u);
  }
  ASSERT_TRUE(weak.expired());
  // After the release this post must reach neither registration, and both must be gone from the
  // count without an explicit removal.
  center.postNotificationName("showWait");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(NotificationCenterTest, ObjectFiltersAndSelectiveRemoval) {
  // The two objects have no contents, so only their identity can tell them apart in the filter.
  auto app = std::make_shared<App>();
  auto otherApp = std::make_shared<App>();
  auto screen = std::make_shared<Screen>();
  std::vector<std::string> got;
  auto note = [&](const char* tag) {
    return [&got, tag](const NSNotification& n) { got.push_back(std::string(tag) + ":" + n.name); };
  };
  center.addObserver(std::weak_ptr<void>(screen), note("app"), "didBecomeActive", app);
  center.addObserver(std::weak_ptr<void>(screen), note("any"), "didBecomeActive");
  // A text filter compares by value: "0" is passed over and "1" is delivered.
  center.addObserver(std::weak_ptr<void>(screen), note("text"), "playindex", "1");
  center.addObserver(std::weak_ptr<void>(screen), note("all"), "");

  center.postNotificationName("didBecomeActive", otherApp);
  center.postNotificationName("didBecomeActive", app);
  center.postNotificationName("playindex", "0");
  center.postNotificationName("playindex", "1");
  // The four posts reach 2, 3, 1 and 2 registrations, eight entries in all. Within each post the
  // order is that of registration, and the "all" registration hears both names.
  EXPECT_EQ(got, (std::vector<std::string>{"any:didBecomeActive", "all:didBecomeActive", "app:didBecomeActive",
                                           "any:didBecomeActive", "all:didBecomeActive", "all:playindex",
                                           "text:playindex", "all:playindex"}));

  got.clear();
  // Observer, name and object together narrow the removal. The registration for the same name
  // without an object filter stays.
  center.removeObserver(screen.get(), "didBecomeActive", app);  // only the app-filtered registration
  center.postNotificationName("didBecomeActive", app);
  EXPECT_EQ(got, (std::vector<std::string>{"any:didBecomeActive", "all:didBecomeActive"}));

  got.clear();
  // Given the observer alone, removal takes every registration it still has.
  center.removeObserver(screen);
  center.postNotificationName("didBecomeActive", app);
  EXPECT_TRUE(got.empty());
}

TEST_F(NotificationCenterTest, AnObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
  auto first = std::make_shared<Screen>();
  auto second = std::make_shared<Screen>();
  int secondCalls = 0;
  // The first observer registers first and so runs first, removing the second while the same post
  // is under way. Delivery must therefore look again before each call, and must let a callback
  // call back into the centre without a deadlock.
  center.addObserver(
      std::weak_ptr<void>(first), [&](const NSNotification&) { center.removeObserver(second); }, "backToRootView");
  center.addObserver(
      std::weak_ptr<void>(second), [&](const NSNotification&) { ++secondCalls; }, "backToRootView");
  center.postNotificationName("backToRootView");
  EXPECT_EQ(secondCalls, 0);
}

TEST_F(NotificationCenterTest, ConcurrentPostsAndReleasesNeverReachADeadObserver) {
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < 4; ++i)
    posters.emplace_back([&] {
      while (!stop) center.postNotificationName("tick");
    });
  for (int round = 0; round < 300; ++round) {
    // The vector itself is the observer. Its callback reads the last of the 64 elements through a
    // raw pointer, which is valid only while the centre holds the observer during the call.
    auto screen = std::make_shared<std::vector<int>>(64, round);
    center.addObserver(
        std::weak_ptr<void>(screen),
        [raw = screen.get(), &delivered](const NSNotification&) {
          // The centre keeps the observer alive for the whole call; under ASan a call into a released
          // observer would stop the test here.
          delivered += (*raw)[63] >= 0 ? 1 : 0;
        },
        "tick");
    std::this_thread::yield();
    // A poster may be inside the callback at this moment. The centre's temporary hold then becomes
    // the last one, and the vector is freed when that call ends.
    screen.reset();  // released without removing itself
  }
  stop = true;
  for (auto& t : posters) t.join();
  // Counted after the joins, when no running call can still hold an observer.
  EXPECT_EQ(center.observerCount(), 0u);
}

}  // namespace
