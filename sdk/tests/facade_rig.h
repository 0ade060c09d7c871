// What the facade tests share: one virtual clock for the process (the device libraries' threads use it
// too), a sandbox of their own, the main loop driven by the test, the connect library kept on loopback,
// the static functions recorded (and answered, as the relay SDK and the classic static codes are not
// behind this adapter), and the recording screen in every role.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/pub/vtl_logsvc.h"
#include "connectlib/hv_settings.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/view.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKStaticCall.h"
#include "testkit/connectlib/rig.h"
#include "testkit/core/temp_dir.h"
#include "testkit/facade/recording_screen.h"
#include "testkit/media/media.h"
#include "testkit/player/fake_qlk.h"

namespace ftest {

// openal-soft reads its driver list once, when the process first uses it: every OpenAL user of this
// program plays to the null output, whatever test runs first.
inline const bool kNullAudioOutput = [] {
  ::setenv("ALSOFT_DRIVERS", "null", 0);
  return true;
}();

struct StaticCall {
  int code;
  std::vector<QLKStaticArg> args;
};

inline std::mutex& staticLock() {
  static std::mutex m;
  return m;
}
inline std::vector<StaticCall>& staticCalls() {
  static std::vector<StaticCall> v;
  return v;
}
// A stand-in for the library behind a static code, run on the calling thread (set by a test).
inline std::function<void(int code, const std::vector<QLKStaticArg>& args)>& staticPeer() {
  static std::function<void(int, const std::vector<QLKStaticArg>&)> f;
  return f;
}
// The answer a static code gets (set by a test; 0 when unset).
inline std::function<int(int code)>& staticAnswer() {
  static std::function<int(int)> f;
  return f;
}
inline std::vector<StaticCall> takeStaticCalls() {
  std::lock_guard<std::mutex> lk(staticLock());
  auto out = staticCalls();
  staticCalls().clear();
  return out;
}

inline tk::FakeClock& clock() { return rig::clock(); }

// Sandbox, settings and the main loop on the process clock; the libraries are not started.
inline void prepareProcess() {
  static bool done = [] {
    // openal-soft picks its output once per process: the null output, whichever test opens it first.
    setenv("ALSOFT_DRIVERS", "null", 1);
    static tk::TempDir dir;
    const std::string home = dir.path() + "/home";
    ::mkdir(home.c_str(), 0700);
    tv::Environment::setSandboxRoot(home);
    tv::Environment::setTimeZoneName("Asia/Shanghai");
    tv::Environment::setLanguage("en");
    tv::RunLoop& l = tv::RunLoop::main();
    l.reset();
    l.setVirtualClock(&clock(), [](int64_t us) { clock().advanceUs(us); });
    l.bindToCurrentThread();
    hv_set_settings(rig::loopback());
    QLKStaticObserver o;
    o.onCall = [](int code, const std::vector<QLKStaticArg>& args, int* answer) {
      {
        std::lock_guard<std::mutex> lk(staticLock());
        staticCalls().push_back({code, args});
      }
      if (auto peer = staticPeer()) peer(code, args);
      auto given = staticAnswer();
      *answer = given ? given(code) : 0;
      return true;
    };
    qlkSetStaticObserver(o);
    return true;
  }();
  (void)done;
}

inline void startLibraries() {
  prepareProcess();
  vtl_log_serv_set_default_port(0);  // the relay SDK's log service on a free port, never the fixed one
  QLKNimbrelSDK::shareQLKNimbrelSDK()->initNimbrelSdk(tv::Environment::sandboxRoot() + "/NimbrelLOG", true, 0);
}

inline size_t runMain() { return tv::RunLoop::main().runUntilIdle(); }

// Runs the main loop until `done` holds (bounded by real time; the loop's own timers move virtual time).
template <typename F>
bool pumpUntil(F done, int limitMs = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    runMain();
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits until the relay questions asked so far on `localChannel` have been asked (and answered, as the relay
// library answers before its call returns), then delivers the answers they sent to the main queue.
inline bool settleRelayQuestions(int localChannel) {
  auto asked = std::make_shared<std::atomic<bool>>(false);
  dispatch_async(QLKNimbrelSDK::shareQLKNimbrelSDK()->relayQuestionQueue(localChannel), [asked] { *asked = true; });
  const bool ok = pumpUntil([&] { return asked->load(); });
  runMain();
  return ok;
}

// Raises `raise` on a thread of its own (as a library would) and moves virtual time while it waits on the
// clock, so a facade wait on the raising thread passes.
template <typename F>
void raiseFromLibraryThread(F raise) {
  std::atomic<bool> finished{false};
  std::thread t([&] {
    raise();
    finished = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!finished && std::chrono::steady_clock::now() < until) {
    if (clock().waiters() > 0) clock().advanceMs(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  t.join();
}

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startLibraries();
    NSUserDefaults::resetStandardUserDefaults();
    tk::FakeQlk::instance().reset();
    takeStaticCalls();
    screen = std::make_shared<tk::RecordingScreen>();
    tk::RecordingScreen::takeAllRoles(screen, sdk());
  }
  void TearDown() override {
    sdk().clearChannelTable();
    runMain();
    tk::RecordingScreen::dropAllRoles(sdk());
    sdk().closeDownloadHandle(0);  // a download a test left open would take the next test's bytes
    staticPeer() = nullptr;
    staticAnswer() = nullptr;
  }
  QLKNimbrelSDK& sdk() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }
  tk::FakeQlk& qlk() { return tk::FakeQlk::instance(); }

  // Opens classic channel `local` to device `number` and returns its helper (status 1, player made).
  std::shared_ptr<QLKNimbrelManagerHelper> open(int local, const std::string& number,
                                                std::shared_ptr<UIView> view = nullptr) {
    QLKConnectArgs a;
    a.devType = 1;
    a.nLocalChannel = local;
    a.nRemoteChannel = 1;
    a.isWithoutIp = 1;
    a.deviceUserName = "admin";
    a.devicePassword = "pw";
    a.deviceNbrNumber = number;
    a.showView = std::move(view);
    EXPECT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(a));
    return sdk().returnCurrentChannelBynLocalChannel(local);
  }

  // Opens live channel `local` to device `number` in a view of the clip's size, connects its player and gives it the
  // clip's stream header: its pull loops run, waiting for frames.
  std::shared_ptr<QLKNimbrelManagerHelper> playingLive(int local, const std::string& number,
                                                       const tk::VideoClip& clip) {
    auto h = open(local, number, std::make_shared<UIView>(CGRectMake(0, 0, clip.width, clip.height)));
    if (!h) return nullptr;
    const int id = h->playerID;
    qlk().connectChange(id, 1, "");
    runMain();  // the pull loops start on the main queue
    raiseFromLibraryThread([&] {
      qlk().normalData(id, 8,
                       tk::classicStreamHeader(0x10, uint32_t(clip.width), uint32_t(clip.height), true, 1, 25, 1));
    });
    return h;
  }

  // Opens live channel `local`, records the first `frames` pictures of the test clip through the facade
  // as user `user` and returns the saved file's path ("" when the recording did not start).
  std::string recordClip(int local, const std::string& number, const std::string& user, size_t frames) {
    const tk::VideoClip* clip = tk::h264Clip();
    if (!clip) return "";
    auto h = playingLive(local, number, *clip);
    if (!h) return "";
    const int id = h->playerID;
    tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
    NSUserDefaults::standardUserDefaults().setObject(Json::Value(user), "userId");
    sdk().operationPlayVideo(true, local);
    if (!pumpUntil([&] { return !screen->named("videoStartCallBack").empty(); })) return "";
    const std::string path = sdk().savePath();
    for (size_t i = 0; i < frames && i < clip->frames.size(); ++i)
      qlk().normalData(id, clip->key[i] ? 1 : 2, clip->frames[i]);
    sdk().operationPlayVideo(false, local);
    return path;
  }

  std::shared_ptr<tk::RecordingScreen> screen;
};

}  // namespace ftest
