// The client interface end to end against the fake device over loopback: start-up in the adapter's order,
// encrypted login over TCP and RUDP, the services, and the ways a connection ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_ini.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "platform/base/crypto.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/media.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"
#include "vtltp.pb.h"

using tk::vtldev::FakeDevice;
using tk::vtldev::OpenReply;
using tk::vtldev::RpcReply;
namespace rig = tk::vtlrig;
using rig::eventsOf;

namespace {

// Short form for the replies below: the fake device hands back raw bytes, so each protobuf answer
// is serialized first.
std::string packed(const google::protobuf::MessageLite& m) { return m.SerializeAsString(); }

// Fixture for the tests below: one SDK instance per test, with what its callbacks report collected
// in the process-wide rig::rec(). In that record a connection event of type 1 is the login result
// and type 3 the end of the connection; a service event of 0 is a stream's start result and 1 its
// end. The tests wait on those records, as the SDK answers from its own threads.
class VtlcE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record outlives a test, so it is emptied before the SDK starts; events left from an
    // earlier test could otherwise satisfy this one's waits.
    rig::rec().clear();
    names_.add("camera.test", "127.0.0.1");
    ASSERT_EQ(rig::startSdk(dir_.path()), 0);
  }
  // Some tests have already released the SDK themselves when this runs, so a second release has to
  // be harmless. It also runs before the members are destroyed, so the SDK is down before the
  // resolver fake and the directory go.
  void TearDown() override { vtlc_release_sdk(); }

  // Connects and waits for the login event; returns the conn id.
  // Encrypt argument 2 asks for encrypted credentials and trunks.
  int connect(FakeDevice& dev, int flags, const std::string& password = "s3cret", int encrypt = 2) {
    // Flags 0 connects over TCP and 1 over RUDP; the device must have been created with the
    // matching `rudp` option.
    int id = vtlc_connect_by_hostname("camera.test", dev.port(), "admin", password.c_str(), flags, encrypt, 0);
    EXPECT_GE(id, 0);
    // The wait ends on the login event whatever its error, so a refused login comes back from here
    // too and the caller checks the error itself.
    EXPECT_TRUE(rig::waitUntil([&] {
      for (auto& e : rig::rec().conns)
        if (e.conn == id && e.type == 1) return true;
      return false;
    }));
    return id;
  }
  // Opens a live stream that the device accepts with err_code `err`.
  int openLive(FakeDevice& dev, int conn, int err = 0) {
    // The handler stays installed on the device after this returns, so a later open is answered
    // the same way until a test sets another one. `err` is captured by value, as the handler runs
    // after this function has gone.
    dev.onOpen = [err](int, int, const std::string&) {
      VtlVtltpStreamStartResponse r;
      r.set_err_code(err);
      return OpenReply{0, packed(r)};
    };
    int stream = vtlc_stream_open(conn, 1, 1, 0, 1);
    EXPECT_GE(stream, 2);
    // A refusal is also reported as event 0, with the device's code as its error, so this returns
    // for err 5 just as it does for 0.
    EXPECT_TRUE(rig::waitUntil([&] {
      for (auto& s : rig::rec().services)
        if (s.stream == stream && s.event == 0) return true;
      return false;
    }));
    return stream;
  }

  tk::TempDir dir_;
  // Points the SDK's system lookup at the fake names for the life of the fixture, which is how
  // "camera.test" becomes 127.0.0.1.
  tk::FakeNames names_{vtl_resolver_set_system};
};

// The hook is a free function that receives only the connection, so it tells the test that it was
// reached through this global.
std::atomic<int> g_beforeBind{0};
// Holds the connect thread just before it binds its connection, until the application's close has begun.
void waitForTheClose(vtl_conn* c) {
  ++g_beforeBind;
  // At most 500 naps of 10 ms, about 5 seconds, so a close that never comes fails the test instead
  // of hanging the connect thread.
  for (int i = 0; i < 500 && vtl_conn_is_running(c); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The lookup hands out a reference, which must be given back at once: this is polled, and a
// reference kept here would itself hold the connection alive.
bool connGone(int id) {
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, id, -1);
  if (c) vtl_conn_unref(c);
  return c == nullptr;
}

TEST_F(VtlcE2E, ACloseRacingTheConnectThreadLeavesNothingBehind) {
  FakeDevice dev;
  g_beforeBind = 0;
  vtl_conn_set_before_bind_hook(waitForTheClose);
  int id = vtlc_connect_by_hostname("camera.test", dev.port(), "admin", "s3cret", 0, 2, 0);
  ASSERT_GE(id, 0);
  // The close may start only once the connect thread stands in the hook. That makes the race
  // happen on each run instead of by luck of timing.
  ASSERT_TRUE(rig::waitUntil([] { return g_beforeBind.load() == 1; }));
  vtlc_close_conn(id);
  // Removed before the plain connect below, whose thread would otherwise sit in the hook for the
  // full 5 seconds, as nobody closes that connection meanwhile.
  vtl_conn_set_before_bind_hook(nullptr);
  EXPECT_TRUE(rig::waitUntil([&] { return connGone(id); }, 3000)) << "the connection outlives its close";
  // The same without the race, for comparison.
  int plain = connect(dev, 0);
  vtlc_close_conn(plain);
  EXPECT_TRUE(rig::waitUntil([&] { return connGone(plain); }, 3000));
}

TEST_F(VtlcE2E, EncryptedLoginOverTcpAndRudp) {
  struct Case {
    int flags;
    int ctype;
  } cases[] = {{0, 1}, {1, 0}};
  // The two rows pair the connect flags with the transport reported in the event: flags 0 must
  // give ctype 1, flags 1 must give ctype 0. Each row gets its own device.
  for (const auto& c : cases) {
    tk::vtldev::Options o;
    o.rudp = c.flags == 1;
    FakeDevice dev(o);
    int id = connect(dev, c.flags);
    EXPECT_EQ(dev.seenUser(), "admin");
    EXPECT_EQ(dev.seenPassword(), "s3cret");
    EXPECT_EQ(dev.seenEncryptType(), 1u);
    EXPECT_EQ(dev.seenAesKeyCipherLen(), 256u);  // the 32-byte session key under the 2048-bit key
    EXPECT_EQ(dev.seenClientType(), 6u);
    auto ev = eventsOf(id);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].error, 0);
    EXPECT_EQ(ev[0].ctype, c.ctype);
    EXPECT_TRUE(ev[0].hasInfo);
    EXPECT_EQ(ev[0].eid, "134351234564");
    EXPECT_EQ(ev[0].name, "fake camera");
    EXPECT_EQ(ev[0].peer, "127.0.0.1:" + std::to_string(dev.port()));
    vtlc_close_conn(id);
    // The device having seen the disconnect shows that the close went through, so the count of
    // events after it is taken late enough to catch a stray one.
    EXPECT_TRUE(dev.waitFor([&] { return dev.disconnectSeen(); }));
    EXPECT_EQ(eventsOf(id).size(), 1u);  // a close by the caller reports nothing
  }
}

// The device's own refusal code, -10, must reach the application unchanged; a link that breaks
// gives -11 instead, as the connection-end test shows.
TEST_F(VtlcE2E, WrongPasswordGivesOneEventWithTheDeviceCode) {
  FakeDevice dev;
  int id = connect(dev, 0, "wrong");
  vtlc_release_sdk();  // every SDK thread joined: no event can follow the one seen
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].type, 1);
  EXPECT_EQ(ev[0].error, -10);
  EXPECT_EQ(dev.seenPassword(), "wrong");
}

// The encryption type that succeeded for a device has to be remembered beyond the connection that
// used it: the second connect passes 0 instead of 2, and the device must still see type 1.
TEST_F(VtlcE2E, EncryptTypeThatWorkedIsNeverDowngraded) {
  FakeDevice dev;
  int first = vtlc_connect_by_hostname("camera.test", dev.port(), "admin", "s3cret", 0, 2, 0);
  ASSERT_TRUE(rig::waitUntil([&] { return !rig::rec().conns.empty(); }));
  vtlc_close_conn(first);
  // The caller now asks the device's type (0 here, no search answer): credentials still go encrypted.
  int again = vtlc_connect_by_hostname("camera.test", dev.port(), "admin", "s3cret", 0, 0, 0);
  // Two records mean two login results, because the close of the first connection by the caller
  // adds none.
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().conns.size() == 2; }, 10000));
  EXPECT_EQ(eventsOf(again).at(0).error, 0);
  EXPECT_EQ(dev.seenEncryptType(), 1u);
  vtlc_close_conn(again);
}

TEST_F(VtlcE2E, LiveStreamFramesArriveByteIdenticalAndInOrder) {
  const auto* video = tk::h264Clip();
  const auto* audio = tk::alawClip();
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  FakeDevice dev;
  int conn = connect(dev, 0);
  int stream = openLive(dev, conn);
  ASSERT_TRUE(dev.waitFor([&] { return !dev.journal().empty(); }));

  // Ten seconds at 25 frames per second, each video frame followed by its audio frame.
  std::vector<std::pair<int, std::string>> sent;
  // The metadata goes first and arrives as a frame record of type 1; video is type 2 and audio
  // type 3. That is why the comparison below is shifted by one.
  dev.sendMetadata(stream, 1, 0, 320, 240, 250000, 1);
  for (int i = 0; i < 250; ++i) {
    // Both clips are shorter or longer than 250 frames as it happens, so the index wraps around;
    // the key flag is looked up with the same wrapped index, which keeps it with its frame.
    const auto& vf = video->frames[size_t(i) % video->frames.size()];
    const auto& af = audio->frames[size_t(i) % audio->frames.size()];
    std::string v(vf.begin(), vf.end()), a(af.begin(), af.end());
    uint32_t type = video->key[size_t(i) % video->frames.size()] ? 1 : 0;
    dev.sendVideo(stream, 1, type, v, uint64_t(i) * 40);
    dev.sendAudio(stream, 1, a, uint64_t(i) * 40);
    sent.emplace_back(2, v);
    sent.emplace_back(3, a);
  }
  // 501 records are 1 metadata and 250 pairs of video and audio. The exact count is asserted again
  // on the copy, so a duplicate seen by then fails too.
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().frames.size() >= 501; }, 20000)) << rig::rec().frames.size();
  auto frames = rig::copyOf(rig::rec().frames);
  ASSERT_EQ(frames.size(), 501u);
  EXPECT_EQ(frames[0].type, 1);
  EXPECT_TRUE(frames[0].userDefinedNull);
  for (size_t i = 0; i < sent.size(); ++i) {
    // Asserts, not expectations: one lost frame shifts all that follow, and the first mismatch is
    // the one that tells something.
    ASSERT_EQ(frames[i + 1].type, sent[i].first) << i;
    ASSERT_EQ(frames[i + 1].data, sent[i].second) << i;
  }
  EXPECT_EQ(frames[1].videoType, 1u);

  // The two notices travel on one connection in call order, so the device's list can be read by
  // position: the key frame request is 513, the mode change 514.
  ASSERT_EQ(vtlc_stream_insert_keyframe(conn, stream), 0);
  ASSERT_EQ(vtlc_stream_set_mode(conn, stream, 1), 0);
  ASSERT_TRUE(dev.waitFor([&] { return dev.notifies().size() >= 2; }));
  auto n = dev.notifies();
  EXPECT_EQ(n[0].command, 513);
  EXPECT_EQ(n[1].command, 514);
  VtlVtltpStreamSetMode mode;
  ASSERT_TRUE(mode.ParseFromString(n[1].data));
  EXPECT_TRUE(mode.only_key_frame());

  // A close by the application ends the stream in two records: a last frame callback of type 0,
  // then service event 1.
  vtlc_stream_close(conn, stream);
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().frames.back().type == 0; }));
  ASSERT_TRUE(rig::waitUntil([&] {
    for (auto& s : rig::rec().services)
      if (s.stream == stream && s.event == 1) return true;
    return false;
  }));
  vtlc_close_conn(conn);
}

TEST_F(VtlcE2E, DeviceRefusalAndHostileFrames) {
  FakeDevice dev;
  int conn = connect(dev, 0);
  int refused = openLive(dev, conn, 5);
  auto svc = rig::copyOf(rig::rec().services);
  ASSERT_EQ(svc.size(), 1u);
  EXPECT_EQ(svc[0].event, 0);
  EXPECT_EQ(svc[0].error, 5);
  // The application does not close the refused stream here; the SDK sends the close for it on its
  // own.
  ASSERT_TRUE(dev.waitFor([&] {
    for (auto& j : dev.journal())
      if (j == "close:" + std::to_string(refused)) return true;
    return false;
  }));
  // A refused stream delivers nothing to the frame callback, not even the type 0 record that ends
  // an accepted one.
  EXPECT_TRUE(rig::copyOf(rig::rec().frames).empty());

  // A frame whose payload runs past its message, then a good one: the stream goes on.
  int stream = openLive(dev, conn);
  VtlVtltpStreamFrame f;
  f.mutable_video()->set_type(1);
  f.mutable_video()->set_playload(1000);
  std::string head = packed(f);
  // The message starts with the head's length in four bytes, high byte first; the head is short
  // enough for the last one alone. The explicit count of 3 is needed because a plain literal of
  // zero bytes would give an empty string. The head announces 1000 payload bytes, and only the 5
  // of "short" follow.
  std::string msg = std::string("\0\0\0", 3) + char(head.size()) + head + "short";
  dev.sendStreamMessage(stream, 1, msg);
  dev.sendVideo(stream, 1, 1, "good", 7);
  ASSERT_TRUE(rig::waitUntil([&] { return !rig::rec().frames.empty(); }));
  auto frames = rig::copyOf(rig::rec().frames);
  // Exactly one record: the bad frame is dropped whole, with no partial or empty delivery, and
  // does not end the stream.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, "good");
  vtlc_close_conn(conn);
}

// A device's close of a stream the phone does not hold (never opened, or closed and freed here already) is
// answered, and the connection goes on: its next stream opens and carries frames.
TEST_F(VtlcE2E, ADevicesCloseOfAStreamThePhoneDoesNotHoldIsAnsweredAndTheConnectionGoesOn) {
  for (const bool closedHere : {false, true}) {
    SCOPED_TRACE(closedHere ? "closed by the phone before" : "never opened");
    FakeDevice dev;
    int conn = connect(dev, 0);
    // No stream has been opened on this connection yet, so 9 is an id the phone does not know.
    int stream = 9;
    if (closedHere) {
      stream = openLive(dev, conn);
      vtlc_stream_close(conn, stream);
      ASSERT_TRUE(rig::waitUntil([&] {
        for (auto& s : rig::rec().services)
          if (s.stream == stream && s.event == 1) return true;
        return false;
      })) << "the phone's close did not end its stream";
    }
    dev.closeStream(stream);
    EXPECT_TRUE(dev.waitFor([&] {
      for (auto& j : dev.journal())
        if (j == "closed:" + std::to_string(stream)) return true;
      return false;
    })) << "the device's close went unanswered";
    int next = openLive(dev, conn);
    dev.sendVideo(next, 1, 1, "after", 7);
    // The match is by stream id alone, so the record has to be free of the previous round's
    // frames; the clear at the end of the loop sees to that.
    ASSERT_TRUE(rig::waitUntil([&] {
      for (auto& f : rig::rec().frames)
        if (f.stream == next) return true;
      return false;
    })) << "the connection did not go on";
    for (auto& e : eventsOf(conn)) EXPECT_NE(e.type, 3) << "the connection was dropped";
    vtlc_close_conn(conn);
    rig::rec().clear();
  }
}

TEST_F(VtlcE2E, PlaybackByTimeSendsUtcSeconds) {
  // A zone far from UTC makes a conversion through local time visible: New York is 5 hours behind
  // in December, so such a result would be off by 18000 seconds.
  setenv("TZ", "America/New_York", 1);
  tzset();
  tk::vtldev::Options o;
  o.rudp = true;
  FakeDevice dev(o);
  int conn = connect(dev, 1);
  std::string request;
  dev.onOpen = [&](int, int service, const std::string& req) {
    EXPECT_EQ(service, 5);
    request = req;
    VtlVtltpVod2StartResponse r;
    r.set_err_code(0);
    return OpenReply{0, packed(r)};
  };
  // The fields are taken as UTC: 2019-12-31 13:37:13 is 1577836800 (the start of 2020) minus 37367
  // seconds, which is 1577799433. The trailing 999 must not round the second up.
  vtlc_date_time start{2019, 12, 31, 13, 37, 13, 999};
  int stream = vtlc_vod2_open(conn, 2, &start);
  ASSERT_GE(stream, 2);
  // The start result follows the device's answer, so `request` has been filled by then and can be
  // read here.
  ASSERT_TRUE(rig::waitUntil([&] { return !rig::rec().services.empty(); }));
  VtlVtltpVod2StartRequest q;
  ASSERT_TRUE(q.ParseFromString(request));
  EXPECT_EQ(q.start_pos(), 1577799433u);
  EXPECT_EQ(q.channel(), 2u);
  // The skip converts its time the same way as the open, so the same start must give the same
  // position in the notice.
  ASSERT_EQ(vtlc_vod2_skip_to(conn, stream, &start), 0);
  // A negative speed checks that the sign survives the way to the device.
  ASSERT_EQ(vtlc_vod2_set_speed(conn, stream, -2), 0);
  ASSERT_TRUE(dev.waitFor([&] { return dev.notifies().size() >= 2; }));
  VtlVtltpVod2CmdSkipTo skip;
  ASSERT_TRUE(skip.ParseFromString(dev.notifies()[0].data));
  EXPECT_EQ(skip.pos(), 1577799433u);
  VtlVtltpVod2CmdSetSpeed speed;
  ASSERT_TRUE(speed.ParseFromString(dev.notifies()[1].data));
  EXPECT_EQ(speed.speed(), -2);

  // Playback by file: the request carries path and position; frames arrive as live ones do.
  dev.onOpen = [&](int, int service, const std::string& req) {
    request = req;
    EXPECT_EQ(service, 2);
    VtlVtltpVodStartResponse r;
    return OpenReply{0, packed(r)};
  };
  int vod = vtlc_vod_open(conn, "/rec/a.mp4", 12);
  ASSERT_GE(vod, 2);
  // The by-time stream's start result is the first service record, so the second one belongs to
  // this stream.
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().services.size() >= 2; }));
  VtlVtltpVodStartRequest vq;
  ASSERT_TRUE(vq.ParseFromString(request));
  EXPECT_EQ(vq.path(), "/rec/a.mp4");
  EXPECT_EQ(vq.start_pos(), 12u);
  dev.sendAudio(vod, 2, "pcm", 5);
  ASSERT_TRUE(rig::waitUntil([&] { return !rig::rec().frames.empty(); }));
  EXPECT_EQ(rig::copyOf(rig::rec().frames)[0].data, "pcm");
  vtlc_close_conn(conn);
  // The zone belongs to the whole process, and tzset is needed for the C library to take up the
  // change.
  unsetenv("TZ");
  tzset();
}

TEST_F(VtlcE2E, DownloadAcknowledgesEachPackageBeforeDelivery) {
  FakeDevice dev;
  int conn = connect(dev, 0);
  // Each delivery records which acknowledgements the device had seen by then.
  std::vector<size_t> acksAtDelivery;
  // The callback blocks the SDK's worker while it waits: an acknowledgement that was only queued, not
  // sent, could never arrive meanwhile.
  std::function<void(const rig::DownRec&)> hook = [&](const rig::DownRec& d) {
    // The delivery that ends the download has null data and no package id to acknowledge, so it is
    // left out of the tally.
    if (d.null) return;
    std::string want = "ack:" + std::to_string(d.id);
    // Waits up to 2 seconds for this package's own acknowledgement in the device's journal. A
    // timeout is recorded as 0 and judged at the end, outside the SDK's callback.
    bool seen = dev.waitFor(
        [&] {
          for (auto& l : dev.journal())
            if (l == want) return true;
          return false;
        },
        2000);
    acksAtDelivery.push_back(seen ? 1 : 0);
  };
  {
    // The hook is read on an SDK thread, so it is installed under the record's lock, and before
    // the stream opens so that the first package meets it.
    std::lock_guard<std::mutex> g(rig::rec().inMu);
    rig::rec().onDown = hook;
  }
  dev.onOpen = [](int, int service, const std::string&) {
    EXPECT_EQ(service, 3);
    VtlVtltpDownStartResponse r;
    r.set_err_code(0);
    return OpenReply{0, packed(r)};
  };
  int stream = vtlc_down_open(conn, "/rec/big.bin", -1);
  ASSERT_GE(stream, 2);
  ASSERT_TRUE(rig::waitUntil([&] { return !rig::rec().services.empty(); }));
  // 20 MiB of random bytes, written four at a time (the size is a multiple of 4, so the last copy
  // ends exactly at the end). With random content a swapped or repeated package cannot go
  // unnoticed in the hash.
  std::string file(20 << 20, '\0');
  for (size_t i = 0; i < file.size(); i += 4) {
    uint32_t v = tv::randomU32();
    memcpy(&file[i], &v, 4);
  }
  const size_t pkg = 60000;
  uint32_t id = 0;
  // 20971520 bytes in pieces of 60000 make 350 packages, ids 0 to 349; the last holds the
  // remaining 31520 bytes. After the loop `id` is the number of packages.
  for (size_t off = 0; off < file.size(); off += pkg, ++id)
    dev.sendDownPackage(stream, id, file.substr(off, pkg), file.size(), off);
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().downs.size() == id; }, 60000)) << rig::rec().downs.size();
  // The device's close adds one more delivery, with null data, which brings the count to 351.
  dev.closeStream(stream);
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().downs.size() == id + 1; }));
  auto downs = rig::copyOf(rig::rec().downs);
  std::string got;
  // Stops before the closing record, which carries no bytes. The packages are joined in order of
  // arrival, so the hash below checks order as well as content.
  for (size_t i = 0; i < id; ++i) got += downs[i].data;
  EXPECT_EQ(tv::sha256(got.data(), got.size()), tv::sha256(file.data(), file.size()));
  EXPECT_TRUE(downs.back().null);
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().services.size() == 2; }));
  EXPECT_FALSE(rig::copyOf(rig::rec().services)[1].textNull);  // event 1 carries an empty text
  std::vector<size_t> late;
  for (size_t i = 0; i < acksAtDelivery.size(); ++i)
    if (!acksAtDelivery[i]) late.push_back(i);
  EXPECT_TRUE(late.empty()) << late.size() << " late, first " << (late.empty() ? 0 : late[0]);
  // The acknowledgement is queued before delivery; it has reached the device by the next package.
  ASSERT_TRUE(dev.waitFor([&] { return dev.notifies().size() == id; }));
  // The request carries the start position widened from 32 bits.
  {
    // The hook refers to locals of this test, so it is taken out before they go; TearDown still
    // has SDK threads to stop after that.
    std::lock_guard<std::mutex> g(rig::rec().inMu);
    rig::rec().onDown = nullptr;
  }
  vtlc_close_conn(conn);
}

// The fake device sends talk audio back on the same stream, so one run checks both directions:
// bytes, order and timestamps.
TEST_F(VtlcE2E, TalkFramesComeBack) {
  tk::vtldev::Options o;
  o.rudp = true;
  FakeDevice dev(o);
  int conn = connect(dev, 1);
  dev.onOpen = [](int, int service, const std::string&) {
    EXPECT_EQ(service, 4);
    VtlVtltpChatStartResponse r;
    r.set_err_code(0);
    r.set_audio_codec(1);
    r.set_audio_sample_rate(8000);
    return OpenReply{0, packed(r)};
  };
  int stream = vtlc_chat_open(conn, 0);
  ASSERT_GE(stream, 2);
  // The first chat event is the start result; frames are sent only after it.
  ASSERT_TRUE(rig::waitUntil([&] { return !rig::rec().chatEvents.empty(); }));
  const auto* audio = tk::alawClip();
  ASSERT_NE(audio, nullptr);
  for (int i = 0; i < 500; ++i) {
    const auto& f = audio->frames[size_t(i) % audio->frames.size()];
    ASSERT_EQ(vtlc_chat_send_frame(conn, stream, f.data(), int(f.size()), uint64_t(i)), 0);
  }
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().chats.size() == 500; }, 30000));
  auto chats = rig::copyOf(rig::rec().chats);
  for (int i = 0; i < 500; ++i) {
    const auto& f = audio->frames[size_t(i) % audio->frames.size()];
    ASSERT_EQ(chats[size_t(i)].data, std::string(f.begin(), f.end())) << i;
    ASSERT_EQ(chats[size_t(i)].ts, uint64_t(i));
  }
  // A null frame of length 0 is accepted with 0 and is not an error.
  EXPECT_EQ(vtlc_chat_send_frame(conn, stream, nullptr, 0, 1), 0);
  vtlc_chat_close(conn, stream);
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().chatEvents.size() == 2; }));
  // Closing the talk stream ends it with a callback whose data is null, and that has to be the
  // last one recorded.
  EXPECT_TRUE(rig::copyOf(rig::rec().chats).back().nullData);
  vtlc_close_conn(conn);
}

TEST_F(VtlcE2E, CommandsAndRemoteConfiguration) {
  FakeDevice dev;
  int conn = connect(dev, 0);
  // Application commands run from 1025 to 2048 inclusive. The numbers just outside are refused
  // with -3 and nothing is sent, which the device's count of exactly 2 notices confirms.
  EXPECT_EQ(vtlc_cmd_send_notify(conn, 1024, nullptr, 0), -3);
  EXPECT_EQ(vtlc_cmd_send_notify(conn, 2049, nullptr, 0), -3);
  const uint8_t hello[] = "hi";
  EXPECT_EQ(vtlc_cmd_send_notify(conn, 1025, hello, 2), 0);
  EXPECT_EQ(vtlc_cmd_send_notify(conn, 2048, hello, 2), 0);
  ASSERT_TRUE(dev.waitFor([&] { return dev.notifies().size() == 2; }));
  EXPECT_EQ(dev.notifies()[0].command, 1025);
  EXPECT_EQ(dev.notifies()[1].data, "hi");

  // Device commands: 2048 reaches the application, 2049 and 1024 do not.
  dev.sendCommandRequest(1, 2049, 1, "x");
  dev.sendCommandRequest(1, 1024, 2, "y");
  dev.sendCommandRequest(1, 2048, 3, "z");
  // 2048 went last on the same connection: the two before it were handled (and dropped) before it.
  ASSERT_TRUE(rig::waitUntil([&] { return !rig::rec().cmds.empty(); }));
  auto cmds = rig::copyOf(rig::rec().cmds);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].first, 2048);

  // One handler serves the three requests made below: 259 is the remote configuration, 258 the
  // recording list, and 260 falls through to an empty reply.
  dev.onRpc = [](int cmd, uint32_t, const std::string& param) {
    if (cmd == 259) {
      VtlVtltpAppCmdRemoteConfigRequest q;
      q.ParseFromString(param);
      VtlVtltpAppCmdRemoteConfigResponse r;
      // The request data is put in without quotes, so the caller's JSON object nests in the answer
      // and the expected text shows both data and command number arriving.
      r.set_data("{\"echo\":" + q.data() + ",\"cmd\":" + std::to_string(q.command()) + "}");
      return RpcReply{true, 0, packed(r)};
    }
    if (cmd == 258) {
      VtlVtltpAppCmdGetRecFileListResponse r;
      auto* f = r.add_file_list();
      f->set_name("a.mp4");
      f->set_path("/rec/a.mp4");
      f->set_file_size(1234);
      f->set_start_time(1577799433);
      return RpcReply{true, 0, packed(r)};
    }
    return RpcReply{true, 0, {}};  // 260: an empty list
  };
  std::string json = "{\"a\":1}";
  // The request only points into `json`, which therefore has to stay alive and unchanged until the
  // call returns.
  vtlc_remote_config_request req{reinterpret_cast<const uint8_t*>(json.data()), int(json.size())};
  vtlc_remote_config_result res{};
  ASSERT_EQ(vtlc_cmd_remote_config(conn, 77, 1, &req, &res), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(res.data), size_t(res.len)), "{\"echo\":{\"a\":1},\"cmd\":77}");
  // The free also clears the pointer in the caller's struct, so a result that was freed can be
  // told from one that holds data.
  vtlc_cmd_free_remote_config_result(&res);
  EXPECT_EQ(res.data, nullptr);

  vtlc_rec_query query{1, {2019, 12, 31, 0, 0, 0, 0}, {2020, 1, 1, 0, 0, 0, 0}};
  vtlc_rec_file_list files{};
  // Success is a positive return when there are entries and 0 when the list is empty, as the date
  // list below shows; 0 is not a failure here.
  ASSERT_GT(vtlc_cmd_get_rec_file_list(conn, &query, &files), 0);
  ASSERT_EQ(files.count, 1);
  EXPECT_STREQ(files.entries[0].path, "/rec/a.mp4");
  // The device's 1577799433 is 13:37:13 UTC, so hour 13 means the time came back without a shift
  // to a local zone.
  EXPECT_EQ(files.entries[0].start_time.hour, 13);
  vtlc_cmd_free_rec_file_list_result(&files);
  vtlc_rec_file_date_list dates{};
  EXPECT_EQ(vtlc_cmd_get_rec_file_date_list(conn, &query, &dates), 0);
  EXPECT_EQ(dates.count, 0);
  EXPECT_EQ(dates.entries, nullptr);
  // Freeing a result without entries is part of the contract too: a caller need not check the
  // count first.
  vtlc_cmd_free_rec_file_date_list_result(&dates);
  vtlc_close_conn(conn);
}

TEST_F(VtlcE2E, TwoRequestsInFlightCompleteIndependently) {
  FakeDevice dev;
  int conn = connect(dev, 0);
  // The handler runs on the device's side while the test reads the list, so both go through this
  // lock.
  std::mutex mu;
  std::vector<std::pair<uint32_t, std::string>> held;
  dev.onRpc = [&](int, uint32_t reqId, const std::string& param) {
    VtlVtltpAppCmdRemoteConfigRequest q;
    q.ParseFromString(param);
    std::lock_guard<std::mutex> g(mu);
    held.emplace_back(reqId, q.data());
    return RpcReply{false, 0, {}};  // answered below, in reverse order
  };
  // The request blocks until its answer comes, so each one needs its own thread. The result is
  // freed on failure as well, which works because it starts out zeroed.
  auto ask = [&](const std::string& text, std::string* out) {
    vtlc_remote_config_request req{reinterpret_cast<const uint8_t*>(text.data()), int(text.size())};
    vtlc_remote_config_result res{};
    int r = vtlc_cmd_remote_config(conn, 5, 1, &req, &res);
    if (r == 0) out->assign(reinterpret_cast<char*>(res.data), size_t(res.len));
    vtlc_cmd_free_remote_config_result(&res);
    return r;
  };
  std::string a, b;
  int ra = -100, rb = -100;
  std::thread ta([&] { ra = ask("first", &a); });
  std::thread tb([&] { rb = ask("second", &b); });
  // Both requests must be held by the device before the first answer goes out; otherwise they
  // could run one after the other and the test would prove nothing.
  ASSERT_TRUE(dev.waitFor([&] {
    std::lock_guard<std::mutex> g(mu);
    return held.size() == 2;
  }));
  EXPECT_EQ(held[0].first + 1, held[1].first);  // consecutive ids
  // The later request is answered first, so pairing answers by arrival would swap them; only the
  // request id tells them apart. Each answer repeats its request's text, so it does not matter
  // which thread got in first.
  for (int i = 1; i >= 0; --i) {
    VtlVtltpAppCmdRemoteConfigResponse r;
    r.set_data("re:" + held[size_t(i)].second);
    dev.sendRpcResponse(1, 259, held[size_t(i)].first, 0, packed(r));
  }
  ta.join();
  tb.join();
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(rb, 0);
  EXPECT_EQ(a, "re:first");
  EXPECT_EQ(b, "re:second");
  vtlc_close_conn(conn);
}

TEST_F(VtlcE2E, AHundredThousandByteMessageOverFourTrunksArrivesOnce) {
  FakeDevice dev;
  int conn = connect(dev, 0);
  dev.onRpc = [](int, uint32_t, const std::string&) {
    VtlVtltpAppCmdRemoteConfigResponse r;
    std::string big(100000, 'q');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    r.set_data(big);
    return RpcReply{true, 0, packed(r)};
  };
  // A request without data is allowed: null with length 0.
  vtlc_remote_config_request req{nullptr, 0};
  vtlc_remote_config_result res{};
  ASSERT_EQ(vtlc_cmd_remote_config(conn, 1, 1, &req, &res), 0);
  ASSERT_EQ(res.len, 100000);
  // The letter depends on the position: 99999 % 26 is 3, so the last byte must be 'd'. Together
  // with the exact length this catches a part that is lost or joined twice.
  EXPECT_EQ(res.data[99999], uint8_t('a' + 99999 % 26));
  vtlc_cmd_free_remote_config_result(&res);
  vtlc_close_conn(conn);
}

TEST_F(VtlcE2E, EndsOfAConnection) {
  struct Case {
    const char* what;
    // The error the end of the connection must report: 0 when the device says goodbye, -11 when it
    // breaks the protocol or the link just drops.
    int error;
  } cases[] = {{"malformed", -11}, {"disconnect", 0}, {"drop", -11}};
  for (const auto& c : cases) {
    FakeDevice dev;
    int conn = connect(dev, 0);
    std::string what = c.what;
    // The length is given with the bytes because they contain zeros, at which a plain literal
    // would be cut off.
    if (what == "malformed")
      dev.sendRaw(std::string("\x01\x07\x00\x01\x00\x00\x00\x10", 8));
    else if (what == "disconnect")
      dev.sendDisconnect(0);
    else
      dev.dropConnection();
    ASSERT_TRUE(rig::waitUntil([&] {
      for (auto& e : rig::rec().conns)
        if (e.conn == conn && e.type == 3) return true;
      return false;
    })) << c.what;
    // Once the connection object is gone no event can come for it.
    EXPECT_TRUE(rig::waitUntil([&] { return vtl_conn_exists(VTL_SIDE_ADK, conn, -1) == 0; })) << c.what;
    auto ev = eventsOf(conn);
    // Exactly two events: the login and one end. A broken link must not be reported a second time
    // by whichever part of the SDK notices it next.
    ASSERT_EQ(ev.size(), 2u) << c.what;
    EXPECT_EQ(ev[1].error, c.error) << c.what;
    vtlc_close_conn(conn);  // the connection is gone: only logged
    {
      // The clear is done under the record's lock, after pending entries have been drained into
      // it, so none of this round turns up in the next.
      std::lock_guard<std::mutex> g(rig::rec().mu);
      rig::rec().drainLocked();
      rig::rec().conns.clear();
    }
  }
}

// The application's last words on a connection: a stream closed right before the connection is closed reaches
// the device ahead of the disconnect notice, while the device is still streaming (so the phone's socket holds
// unread bytes when it closes, which resets the link at once).
TEST_F(VtlcE2E, AStreamClosedRightBeforeTheConnectionReachesTheDeviceAheadOfTheDisconnect) {
  const auto* video = tk::h264Clip();
  ASSERT_NE(video, nullptr);
  for (int flags : {0, 1}) {
    // The outcome depends on timing between the close and the device's sending, so each transport
    // gets several tries.
    for (int round = 0; round < 3; ++round) {
      tk::vtldev::Options o;
      o.rudp = flags == 1;
      FakeDevice dev(o);
      int conn = connect(dev, flags);
      int stream = openLive(dev, conn);
      std::atomic<bool> stop{false};
      // Keeps the device sending across both closes. The thread uses `dev` and `stop` by
      // reference, so it has to be joined before either goes out of scope.
      std::thread pump([&] {
        for (size_t i = 0; !stop; ++i) {
          const auto& f = video->frames[i % video->frames.size()];
          dev.sendVideo(stream, 1, 0, std::string(f.begin(), f.end()), uint64_t(i) * 40);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
      // Waits until frames are really flowing; without that the closes could run on a quiet link
      // and miss the case.
      ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().frames.size() >= 20; }));
      vtlc_stream_close(conn, stream);
      vtlc_close_conn(conn);
      EXPECT_TRUE(dev.waitFor([&] { return dev.disconnectSeen(); }, 5000)) << "transport " << flags;
      stop = true;
      pump.join();
      const auto j = dev.journal();
      const auto closed = std::find(j.begin(), j.end(), "close:" + std::to_string(stream));
      EXPECT_NE(closed, j.end()) << "transport " << flags << ": " << testing::PrintToString(j);
      // Compares positions in the journal: the stream's close has to stand before the disconnect.
      // If it is missing, its position is the journal's length and this fails too.
      EXPECT_LT(closed - j.begin(), std::find(j.begin(), j.end(), "disconnect") - j.begin());
      // The next round waits for 20 frames by count alone, so this round's frames must not be left
      // in the record.
      rig::rec().clear();
    }
  }
}

TEST_F(VtlcE2E, HostileDevicesLeaveTheSdkRunning) {
  std::vector<std::string> hostile = {
      // set max trunk size beyond the 3-byte trunk limit
      tk::vtldev::trunkHead(0, false, 14) + std::string("\x00\x01\x01\x00\x00\x00", 6),
      // a message announcing a 4 GB payload
      tk::vtldev::trunkHead(5, false, 8 + 4 + 7) + std::string("\x00\x00\x00\x07\x08\x01\x10\xFF\xFF\xFF\x0F", 11),
      // a huge trunk length that never completes
      std::string("\x01\x08\x00\x02\x00\xFF\xFF\xFF", 8) + std::string(40000, 'x'),
  };
  for (size_t i = 0; i < hostile.size(); ++i) {
    FakeDevice dev;
    int conn = connect(dev, 0);
    dev.sendRaw(hostile[i]);
    // The SDK has to end the connection on its own: the device stays up, and in the unfinished
    // trunk's case it neither completes the trunk nor closes the link.
    ASSERT_TRUE(rig::waitUntil([&] {
      for (auto& e : rig::rec().conns)
        if (e.conn == conn && e.type == 3) return true;
      return false;
    })) << i;
  }
  // Still running: a fresh device connects.
  FakeDevice dev;
  int conn = connect(dev, 0);
  EXPECT_EQ(eventsOf(conn).at(0).error, 0);
  vtlc_close_conn(conn);
}

std::atomic<int> g_pass{0};  // 1: hold the next pass, 2: a worker is held, 3: let it go, 4: it went on
void holdingPass() {
  // The exchange from 1 to 2 lets a single worker through, once; later passes and other workers
  // return at once and go on working.
  int armed = 1;
  if (!g_pass.compare_exchange_strong(armed, 2)) return;
  // Gives up after 1000 naps of 10 ms, about 10 seconds, so a failing test does not leave the
  // worker stuck.
  for (int i = 0; i < 1000 && g_pass.load() != 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  g_pass = 4;
}

TEST_F(VtlcE2E, AStopThatCannotWaitOutAWorkerLeavesItsStateToIt) {
  // A worker stays inside its pass beyond the stop's wait: the stop returns anyway, frees nothing under it,
  // and the worker's state goes once its thread has returned.
  FakeDevice dev;
  // Gives the SDK a TCP worker with a connection on it, so there is a pass to hold.
  int conn = connect(dev, 0);
  g_pass = 1;
  vtl_conn_workers_set_pass_hook(holdingPass);
  ASSERT_TRUE(rig::waitUntil([] { return g_pass.load() == 2; }));
  vtl_conn_workers_stop();
  // Had the stop waited for the pass, the worker would have gone on and the value would be 4.
  EXPECT_EQ(g_pass.load(), 2) << "the stop waited for the pass to end";
  EXPECT_EQ(vtl_conn_worker_load(1, 0, 0), -1) << "the slot is free for a new worker";
  // The worker that could not be joined is counted as lingering, and it keeps its state until its
  // thread returns; letting it go below must bring the count to 0.
  EXPECT_EQ(vtl_conn_workers_lingering(), 1);
  g_pass = 3;
  EXPECT_TRUE(rig::waitUntil([] { return vtl_conn_workers_lingering() == 0; })) << "the state was freed";
  vtl_conn_workers_set_pass_hook(nullptr);
  vtlc_close_conn(conn);
}

TEST_F(VtlcE2E, RudpConnectionsFillWorkersTwoByTwo) {
  // SetUp has already started the SDK with the default limit, so it is stopped and started again
  // once the ini file is in place.
  vtlc_release_sdk();
  std::string ini = dir_.file("vantrel.ini");
  FILE* f = fopen(ini.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("[core]\nconn_worker_thread_conn_num=2\n", f);
  fclose(f);
  vtl_ini_set_config_dir(dir_.path().c_str());
  ASSERT_EQ(rig::startSdk(dir_.path()), 0);
  tk::vtldev::Options o;
  o.rudp = true;
  FakeDevice dev(o);
  std::vector<int> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(connect(dev, 1));
  // With a limit of 2, five connections fill the workers in order: 2, 2 and 1. The fourth slot
  // reports -1, which means no worker there, not an idle one.
  EXPECT_EQ(vtl_conn_worker_load(1, 1, 0), 2);
  EXPECT_EQ(vtl_conn_worker_load(1, 1, 1), 2);
  EXPECT_EQ(vtl_conn_worker_load(1, 1, 2), 1);
  EXPECT_EQ(vtl_conn_worker_load(1, 1, 3), -1);
  for (int id : ids) vtlc_close_conn(id);
  // The directory and the limit are settings of the process, so both are set again here to keep
  // the limit of 2 from reaching other tests.
  vtl_ini_set_config_dir("");
  vtl_conn_workers_set_max(1024);
}

}  // namespace
