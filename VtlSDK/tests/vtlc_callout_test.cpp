// What the client interface tells the application runs with no lock of the SDK held: a callback that waits for
// another thread's call into the SDK on its own connection and stream sees that call return, what a callback was
// handed stays valid while the connection is closed under it, and once the close has returned nothing more of that
// connection begins. Against the fake device over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"
#include "vtltp.pb.h"

using tk::vtldev::FakeDevice;
using tk::vtldev::OpenReply;

namespace {

constexpr int kWaitMs = 5000;

// One trigger: the first callback of its kind runs `action` on a thread of its own and waits (bounded) for it, as
// an application that hands work to another thread and waits for the answer does.
enum class Trigger { kConnected, kStarted, kVideo, kOther };

struct Probe {
  std::mutex mu;
  std::condition_variable cv;
  Trigger trigger = Trigger::kConnected;
  std::function<int(int conn, int stream)> action;
  bool armed = false;         // guarded by mu
  bool finished = false;      // guarded by mu
  bool inTime = false;        // guarded by mu: the action returned while the callback waited
  bool waited = false;        // guarded by mu: the callback's wait is over
  int result = 0;             // guarded by mu
  std::string before, after;  // guarded by mu: a video frame's bytes before and after the action
  std::thread helper;
  // Every callback, and the ones of the closed connection that began after its close returned.
  int conn = -1;               // guarded by mu: the connection the events came for
  int connected = 0;           // guarded by mu
  int started = 0;             // guarded by mu: start results
  int startedStream = -1;      // guarded by mu
  int videos = 0;              // guarded by mu
  bool closeReturned = false;  // guarded by mu
  int afterClose = 0;          // guarded by mu

  // Called at the start of every callback; true when this one is the trigger.
  bool note(int c, Trigger kind) {
    std::lock_guard<std::mutex> g(mu);
    if (closeReturned && c == conn) ++afterClose;
    conn = c;
    if (kind == Trigger::kConnected) ++connected;
    if (kind == Trigger::kVideo) ++videos;
    cv.notify_all();
    if (!armed || kind != trigger) return false;
    armed = false;
    return true;
  }
  void fire(int c, int stream) {
    std::unique_lock<std::mutex> g(mu);
    helper = std::thread([this, c, stream] {
      const int r = action(c, stream);
      std::lock_guard<std::mutex> h(mu);
      result = r;
      finished = true;
      cv.notify_all();
    });
    inTime = cv.wait_for(g, std::chrono::milliseconds(kWaitMs), [this] { return finished; });
    waited = true;
    cv.notify_all();
  }
  template <class P>
  bool waitFor(P pred, int ms = kWaitMs) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, std::chrono::milliseconds(ms), pred);
  }
};

Probe* g_probe = nullptr;

void onConn(int conn, int type, int, int error, const char*, const char*, int, const vtlc_dev_info*) {
  if (type != 1 || error != 0) return;
  if (g_probe->note(conn, Trigger::kConnected)) g_probe->fire(conn, -1);
}

void onService(int conn, int stream, int event, int error, const char*) {
  if (event != 0) return;
  {
    std::lock_guard<std::mutex> g(g_probe->mu);
    ++g_probe->started;
    g_probe->startedStream = error == 0 ? stream : -1;
  }
  if (g_probe->note(conn, Trigger::kStarted)) g_probe->fire(conn, stream);
}

void onFrame(int conn, int stream, int type, const void* frame) {
  if (type != 2) {
    g_probe->note(conn, Trigger::kOther);
    return;
  }
  auto* v = static_cast<const vtlc_video_frame*>(frame);
  if (!g_probe->note(conn, Trigger::kVideo)) return;
  {
    std::lock_guard<std::mutex> g(g_probe->mu);
    g_probe->before.assign(reinterpret_cast<const char*>(v->data), v->len);
  }
  g_probe->fire(conn, stream);
  // The frame is read again after the action (a close of the connection among them) has run.
  std::lock_guard<std::mutex> g(g_probe->mu);
  g_probe->after.assign(reinterpret_cast<const char*>(v->data), v->len);
}

class VtlcCallout : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::vtlrig::rec().clear();
    names_.add("camera.test", "127.0.0.1");
    g_probe = &probe_;
    ASSERT_EQ(tk::vtlrig::startSdk(dir_.path()), 0);
    vtlc_register_callbacks(onConn);
    ASSERT_EQ(vtlc_stream_init_module(onService, onFrame), 0);
  }
  void TearDown() override {
    vtlc_release_sdk();
    if (probe_.helper.joinable()) probe_.helper.join();
    g_probe = nullptr;
  }
  void arm(Trigger t, std::function<int(int, int)> action) {
    std::lock_guard<std::mutex> g(probe_.mu);
    probe_.trigger = t;
    probe_.action = std::move(action);
    probe_.armed = true;
  }
  int connect(FakeDevice& dev) {
    const int id = vtlc_connect_by_hostname("camera.test", dev.port(), "admin", "s3cret", 0, 2, 0);
    EXPECT_GE(id, 0);
    EXPECT_TRUE(probe_.waitFor([&] { return probe_.connected > 0; }));
    return id;
  }
  static void acceptLive(FakeDevice& dev) {
    dev.onOpen = [](int, int, const std::string&) {
      VtlVtltpStreamStartResponse r;
      r.set_err_code(0);
      return OpenReply{0, r.SerializeAsString()};
    };
  }
  int openLive(int conn) {
    const int stream = vtlc_stream_open(conn, 1, 1, 0, 1);
    EXPECT_GE(stream, 2);
    EXPECT_TRUE(probe_.waitFor([&] { return probe_.started > 0; }));
    return stream;
  }
  // The action's result once the trigger's callback has come back.
  bool actionReturnedInTime(int& result) {
    EXPECT_TRUE(probe_.waitFor([&] { return probe_.waited; }, 20000)) << "the trigger never came";
    if (probe_.helper.joinable()) probe_.helper.join();
    std::lock_guard<std::mutex> g(probe_.mu);
    result = probe_.result;
    return probe_.inTime;
  }

  tk::TempDir dir_;
  tk::FakeNames names_{vtl_resolver_set_system};
  Probe probe_;
};

// A callback hands a call on its own connection and stream to another thread and waits for it: the connection's
// event opens a live stream, the stream's start result asks for a key frame, a video frame turns to key frames only.
// Each call returns while the callback waits, as no lock of the SDK is held around the callback.
TEST_F(VtlcCallout, ACallOnTheSameStreamFromAnotherThreadReturnsWhileTheCallbackWaits) {
  const struct {
    const char* what;
    Trigger trigger;
    std::function<int(int, int)> action;
  } cases[] = {
      {"open a stream from the connected event", Trigger::kConnected,
       [](int conn, int) { return vtlc_stream_open(conn, 1, 1, 0, 1) >= 2 ? 0 : -1; }},
      {"ask a key frame from the start result", Trigger::kStarted,
       [](int conn, int stream) { return vtlc_stream_insert_keyframe(conn, stream); }},
      {"set the mode from a video frame", Trigger::kVideo,
       [](int conn, int stream) { return vtlc_stream_set_mode(conn, stream, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDevice dev;
    acceptLive(dev);
    {
      std::lock_guard<std::mutex> g(probe_.mu);
      probe_.connected = probe_.started = probe_.videos = 0;
      probe_.finished = probe_.inTime = probe_.waited = false;
    }
    arm(c.trigger, c.action);
    const int conn = connect(dev);
    if (c.trigger != Trigger::kConnected) {
      const int stream = openLive(conn);
      if (c.trigger == Trigger::kVideo) dev.sendVideo(stream, 1, 1, "key frame", 40);
    }
    int result = -99;
    EXPECT_TRUE(actionReturnedInTime(result)) << "the call waited for the callback to return";
    EXPECT_EQ(result, 0);
    // What the other thread asked reached the device: the stream's open, or the notice on the stream.
    const bool opened = c.trigger == Trigger::kConnected;
    EXPECT_TRUE(dev.waitFor([&] {
      if (!opened) return !dev.notifies().empty();
      for (const auto& l : dev.journal())
        if (l == "open:1") return true;
      return false;
    }));
    vtlc_close_conn(conn);
  }
}

// A video frame's callback has another thread close the connection and waits for the close: the close returns,
// the frame's bytes are still the frame's (the callback's copy outlives the stream's buffer, which the close frees),
// and no callback of the connection begins after the close returned, though the device had sent more frames.
TEST_F(VtlcCallout, TheConnectionClosesUnderAFrameCallbackThatStillReadsItsFrame) {
  FakeDevice dev;
  acceptLive(dev);
  arm(Trigger::kVideo, [this](int conn, int) {
    vtlc_close_conn(conn);
    std::lock_guard<std::mutex> g(probe_.mu);
    probe_.closeReturned = true;
    return 0;
  });
  const int conn = connect(dev);
  const int stream = openLive(conn);
  const std::string first(70000, 'k');  // longer than a trunk: the message is put together in the stream's buffer
  dev.sendVideo(stream, 1, 1, first, 40);
  for (int i = 0; i < 40; ++i) dev.sendVideo(stream, 1, 0, std::string(2000, char('a' + i % 26)), uint64_t(80 + i));
  int result = -99;
  EXPECT_TRUE(actionReturnedInTime(result)) << "the close waited for the callback to return";
  EXPECT_TRUE(dev.waitFor([&] { return dev.disconnectSeen(); }));
  vtlc_release_sdk();  // every SDK thread joined: nothing can be told later
  std::lock_guard<std::mutex> g(probe_.mu);
  EXPECT_EQ(probe_.before, first);
  EXPECT_EQ(probe_.after, first);
  EXPECT_EQ(probe_.afterClose, 0) << "callbacks after the close returned";
}

}  // namespace
