// The stream-media client against fake stream-media servers on loopback addresses sharing one port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "connectlib/secondbrand/zr_stream.h"
#include "platform/base/process_end.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/process_stats.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "testkit/secondbrand/stream_media_peer.h"

namespace {

using namespace tk::sb;
using namespace std::chrono_literals;

// Plays the server side of the stream-media protocol from scripts on listener threads and checks
// what the client makes of it: login, the race between several servers, pacing, reports, lost
// links and the end of its threads. A test packs port, servers and name into an identifier,
// connects, polls the state and pulls pictures. Sockets and threads run in real time while the
// client's timers read a fake clock that the test moves, so long timeouts pass quickly. The client
// is process-wide, so a test must disconnect its handle and stop its servers before it ends.
constexpr const char* kPhone = "13800138000";

// Tests in one process call this again and again, so starting a client that already runs has to
// succeed.
void initOnce() { ASSERT_TRUE(zr_stream_init(kPhone, "3.2.1")); }

// Polls for up to 5 s of real time and returns the last state seen, so a failed check prints where
// the stream got stuck. With a clock, each miss also moves fake time by stepMs, which lets the
// client's own timeouts run out.
int waitState(int h, int want, tk::FakeClock* clock = nullptr, int stepMs = 0) {
  int st = -1;
  for (int i = 0; i < 500; ++i) {
    st = zr_stream_state(h);
    if (st == want) break;
    if (clock != nullptr) clock->advanceMs(stepMs);
    std::this_thread::sleep_for(10ms);
  }
  return st;
}

// Pulls `count` pictures, moving the fake clock so every call finds its picture due.
struct Picture {
  std::vector<uint8_t> data;
  // Sizes count whole planes including the stride's padding; width and height are the visible
  // part.
  int ySize, uSize, vSize, width, height, yStride, uvStride;
};
std::vector<Picture> pullPictures(int h, size_t count, tk::FakeClock& clock) {
  std::vector<Picture> out;
  std::vector<uint8_t> buf(4 << 20);
  for (int i = 0; i < 3000 && out.size() < count; ++i) {
    Picture p;
    int len = int(buf.size()), err = 0;
    // 100 ms is more than the 56 ms (1.4 x 40) that pictures stamped 40 ms apart wait at most, so
    // pacing does not hold back a decoded picture.
    clock.advanceMs(100);
    if (zr_stream_get_frame(h, buf.data(), &len, &p.ySize, &p.uSize, &p.vSize, &p.width, &p.height, &p.yStride,
                            &p.uvStride, &err)) {
      // len now holds the size of the picture, which is far less than the buffer.
      p.data.assign(buf.begin(), buf.begin() + len);
      out.push_back(std::move(p));
    } else {
      // No picture yet: gives the network and decode threads real time to work.
      std::this_thread::sleep_for(2ms);
    }
  }
  return out;
}

void expectSameAsFfmpeg(const std::vector<Picture>& got, const tk::VideoClip& clip) {
  auto ref = tk::ffmpegDecodeYuv(clip.esPath, clip.width, clip.height);
  ASSERT_GE(ref.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const Picture& p = got[i];
    ASSERT_EQ(p.width, clip.width);
    ASSERT_EQ(p.height, clip.height);
    // The sizes must follow from the strides, because the plane offsets below are built from them:
    // U begins at ySize and V at ySize + uSize.
    EXPECT_EQ(p.ySize, p.yStride * p.height);
    EXPECT_EQ(p.uSize, p.uvStride * p.height / 2);
    EXPECT_TRUE(tk::samePlane(p.data.data(), p.yStride, ref[i].y, p.width, p.height)) << "Y of picture " << i;
    EXPECT_TRUE(tk::samePlane(p.data.data() + p.ySize, p.uvStride, ref[i].u, p.width / 2, p.height / 2))
        << "U of picture " << i;
    EXPECT_TRUE(tk::samePlane(p.data.data() + p.ySize + p.uSize, p.uvStride, ref[i].v, p.width / 2, p.height / 2))
        << "V of picture " << i;
  }
}

// Sends the stream's header and its first `frames` frames, stamps 40 ms apart from `stamp0`.
bool sendClip(PeerConn& c, const SmStream& sm, size_t frames, uint64_t stamp0 = 1000) {
  // The header goes first, since frames that come before it cannot be decoded. A false result
  // means the client has closed the link.
  if (!c.sendAll(smHeader(sm.header))) return false;
  // Sequence numbers start at 1 and leave no gap. With stamp0 1000 the stamps are 1000, 1040, 1080
  // and so on.
  for (size_t i = 0; i < frames && i < sm.frames.size(); ++i)
    if (!c.sendAll(smFrame(sm.key[i], uint32_t(i + 1), stamp0 + 40 * i, sm.frames[i]))) return false;
  return true;
}

// The parameter chooses the codec: true is H.265, false H.264.
class StreamMediaPictures : public ::testing::TestWithParam<bool> {};

TEST_P(StreamMediaPictures, EqualFfmpegsDecode) {
  initOnce();
  const bool hevc = GetParam();
  const tk::VideoClip* clip = hevc ? tk::h265Clip() : tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  SmStream sm = smStreamFromClip(*clip);
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  SmLogin login;
  std::atomic<bool> loginOk{false};
  PeerListener srv;
  ASSERT_TRUE(srv.listen("127.0.0.2", 0, [&](PeerConn& c) {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
    if (!readSmMessage(c, &type, &payload) || type != 101 || !parseSmLogin(payload, &login)) return;
    loginOk = true;
    c.sendAll(smLoginReply(0, 1));
    // The top byte of a stamp carries another number the player ignores.
    sendClip(c, sm, 12, (uint64_t(0x5A) << 56) | 1000);
    // Keeps the link open until the client hangs up. Returning earlier would close it and turn the
    // state to 2 while pictures are still being pulled.
    c.waitClosed(20000);
  }));
  // The flag 0x80 has only bit 7 set and must come back as serverFlag 1 in the login.
  std::string id = smIdentifier(srv.port(), {{0x80, "127.0.0.2"}}, "cam01");
  int h = zr_stream_connect(id.c_str());
  ASSERT_GT(h, 1048576);
  EXPECT_EQ(waitState(h, 0), 0);
  // The H.265 decoder finishes a picture only once the following frames' start codes have come.
  const size_t want = hevc ? 10 : 12;
  auto pics = pullPictures(h, want, clock);
  // Disconnecting before stop lets the script's waitClosed end at once instead of after 20 s.
  zr_stream_disconnect(h);
  srv.stop();
  ASSERT_TRUE(loginOk);
  EXPECT_EQ(login.phone, kPhone);
  EXPECT_EQ(login.name, "cam01");
  EXPECT_EQ(login.appVersion, "3.2.1");
  EXPECT_EQ(login.clientVersion, "2017111601");
  EXPECT_EQ(login.versionField, "version=2017111601;type=ios");
  EXPECT_EQ(login.kind, 1);
  EXPECT_EQ(login.serverFlag, 1u);  // bit 7 of the flag byte
  EXPECT_EQ(login.localIp[0], 127);
  EXPECT_NE(login.localPort, 0);
  ASSERT_EQ(pics.size(), want);
  expectSameAsFfmpeg(pics, *clip);
}

// Names the two runs H264 and H265 in the test output instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Codecs, StreamMediaPictures, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("H265") : std::string("H264"); });

// A client test: the client started, the H.264 clip cut into stream-media frames, a fake clock.
class StreamMediaClient : public ::testing::Test {
 protected:
  void SetUp() override {
    initOnce();
    clip = tk::h264Clip();
    ASSERT_NE(clip, nullptr);
    sm = smStreamFromClip(*clip);
  }
  const tk::VideoClip* clip = nullptr;
  SmStream sm;
  tk::FakeClock clock;
  // Must stay below clock: members are built in order and destroyed in reverse, so the clock
  // exists for as long as it is the default.
  tv::ScopedDefaultClock use{clock};
};

TEST_F(StreamMediaClient, SecondServerWinsTheRaceAndTheOthersAreClosed) {
  std::mutex mu;
  std::condition_variable cv;
  bool committed = false;
  // The login kinds each server received, in order. Written under mu by the server threads and
  // read after the servers have stopped.
  std::vector<int> kinds[3];
  std::atomic<bool> closed[3] = {false, false, false};
  std::unique_ptr<PeerListener> srv[3];
  const char* addrs[3] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
  auto script = [&](int i) {
    // i is captured by value, because the returned script runs long after this call has ended; the
    // rest belongs to the test body and outlives the servers.
    return [&, i](PeerConn& c) {
      uint8_t type = 0;
      std::vector<uint8_t> payload;
      SmLogin login;
      if (!readSmMessage(c, &type, &payload) || !parseSmLogin(payload, &login)) return;
      {
        std::lock_guard<std::mutex> g(mu);
        kinds[i].push_back(login.kind);
      }
      if (i == 1) {
        c.sendAll(smLoginReply(0, 2));  // "log in again here"
        if (!readSmMessage(c, &type, &payload) || !parseSmLogin(payload, &login)) return;
        {
          std::lock_guard<std::mutex> g(mu);
          kinds[i].push_back(login.kind);
          // Set only when the second login has arrived, which proves that the client has chosen
          // this server. The other two hold back their replies until then.
          committed = true;
        }
        cv.notify_all();
        c.sendAll(smLoginReply(0, 1));
        sendClip(c, sm, 3);
        c.waitClosed(20000);
        return;
      }
      {
        std::unique_lock<std::mutex> g(mu);
        // The limit of 10 s keeps a failed race from blocking the servers for good.
        cv.wait_for(g, 10s, [&] { return committed; });
      }
      // Leaves the client time to act on the second server's acceptance before the late ones
      // arrive.
      std::this_thread::sleep_for(100ms);
      c.sendAll(smLoginReply(0, 1));  // too late: the stream has committed to the second server
      // True only if the client itself hung up within 10 s.
      closed[i] = c.waitClosed(10000);
    };
  };
  uint16_t port = 0;
  // The three servers share one port: take a free one on the first address, retry when it is busy on another.
  for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
    // New listeners for every attempt, so a port half taken in the last one is released.
    for (auto& s : srv) s = std::make_unique<PeerListener>();
    if (!srv[0]->listen(addrs[0], 0, script(0))) continue;
    uint16_t p = srv[0]->port();
    if (srv[1]->listen(addrs[1], p, script(1)) && srv[2]->listen(addrs[2], p, script(2))) port = p;
  }
  ASSERT_NE(port, 0);
  std::string id = smIdentifier(port, {{0, addrs[0]}, {0, addrs[1]}, {0, addrs[2]}}, "frontdoor");
  int h = zr_stream_connect(id.c_str());
  ASSERT_GT(h, 0);
  EXPECT_EQ(waitState(h, 0), 0);
  // Pictures can come only from the second server; the others never send any.
  auto pics = pullPictures(h, 3, clock);
  EXPECT_EQ(pics.size(), 3u);
  for (int i = 0; i < 300 && !(closed[0] && closed[2]); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(closed[0]);
  EXPECT_TRUE(closed[2]);
  EXPECT_EQ(zr_stream_state(h), 0);
  zr_stream_disconnect(h);
  for (auto& s : srv) s->stop();
  // Kind 2 is sent while several servers race, kind 1 to the one chosen. The winner therefore sees
  // 2 and then 1, the losers just 2.
  EXPECT_EQ(kinds[0], std::vector<int>{2});
  EXPECT_EQ(kinds[1], (std::vector<int>{2, 1}));
  EXPECT_EQ(kinds[2], std::vector<int>{2});
}

TEST_F(StreamMediaClient, OnceAStreamHasItsDataLinkALaterAcceptanceIsClosed) {
  std::atomic<int> accepted{0}, closedByClient{0};
  std::atomic<bool> first{false};
  auto script = [&](PeerConn& c) {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
    if (!readSmMessage(c, &type, &payload)) return;
    // The two servers answer one after the other, both while still in the race.
    bool isFirst = !first.exchange(true);
    // The delay fixes the order: the other link has been accepted and carries data when this
    // acceptance arrives.
    if (!isFirst) std::this_thread::sleep_for(200ms);
    c.sendAll(smLoginReply(0, 1));
    ++accepted;
    if (isFirst) {
      // Only the first link sends pictures, so the pull below shows that it was the one kept.
      sendClip(c, sm, 3);
      c.waitClosed(3000);
    } else if (c.waitClosed(5000)) {
      ++closedByClient;
    }
  };
  std::unique_ptr<PeerListener> a, b;
  uint16_t port = 0;
  for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
    a = std::make_unique<PeerListener>();
    b = std::make_unique<PeerListener>();
    if (a->listen("127.0.0.2", 0, script) && b->listen("127.0.0.3", a->port(), script)) port = a->port();
  }
  ASSERT_NE(port, 0);
  int h = zr_stream_connect(smIdentifier(port, {{0, "127.0.0.2"}, {0, "127.0.0.3"}}, "twodoors").c_str());
  EXPECT_EQ(waitState(h, 0), 0);
  // Waits up to 5 s for the client to close the later link.
  for (int i = 0; i < 500 && closedByClient == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(accepted, 2);
  EXPECT_EQ(closedByClient, 1);
  EXPECT_EQ(pullPictures(h, 3, clock).size(), 3u);  // the first link still delivers
  EXPECT_EQ(zr_stream_state(h), 0);
  zr_stream_disconnect(h);
  a->stop();
  b->stop();
}

TEST_F(StreamMediaClient, ResultOneLogsInAgainHalfASecondLater) {
  std::atomic<int64_t> repliedAt{0}, secondAt{0};
  std::atomic<int> secondKind{0};
  PeerListener srv;
  ASSERT_TRUE(srv.listen("127.0.0.2", 0, [&](PeerConn& c) {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
    SmLogin login;
    if (!readSmMessage(c, &type, &payload)) return;
    // Noted before the reply goes out, so the measured delay cannot come out too short through a
    // late reading.
    repliedAt = clock.nowMs();
    c.sendAll(smLoginReply(1, 0, "busy"));
    if (!readSmMessage(c, &type, &payload, 10000) || !parseSmLogin(payload, &login)) return;
    secondAt = clock.nowMs();
    secondKind = login.kind;
  }));
  int h = zr_stream_connect(smIdentifier(srv.port(), {{0, "127.0.0.2"}}, "porch").c_str());
  for (int i = 0; i < 500 && secondAt == 0; ++i) {
    // Fake time stands still until the reply is on its way and then moves in steps of 50 ms. The
    // client's half second can pass only through these steps.
    if (repliedAt != 0) clock.advanceMs(50);
    std::this_thread::sleep_for(10ms);
  }
  srv.stop();
  zr_stream_disconnect(h);
  ASSERT_NE(secondAt, 0);
  // Measured on the fake clock. There is no upper limit, since the clock keeps moving while the
  // login travels.
  EXPECT_GE(secondAt - repliedAt, 500);
  // With a single server there is no race, so the login is of kind 1.
  EXPECT_EQ(secondKind, 1);
}

TEST_F(StreamMediaClient, ReportAnswersEachRequestAndSequenceGapsArePrinted) {
  std::vector<std::string> reports;
  std::atomic<bool> done{false};
  int requests = 0;
  PeerListener srv;
  ASSERT_TRUE(srv.listen("127.0.0.2", 0, [&](PeerConn& c) {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
    if (!readSmMessage(c, &type, &payload)) return;
    c.sendAll(smLoginReply(0, 1));
    c.sendAll(smHeader(sm.header));
    c.sendAll(smFrame(true, 5, 1000, sm.frames[0]));
    // Jumps from 5 to 8. The printed loss is the difference of the two numbers, 8 - 5 = 3.
    c.sendAll(smFrame(false, 8, 1040, sm.frames[1]));
    // Carries on right after 8, so no second gap arises from the filler frames.
    uint32_t seq = 9;
    for (int i = 0; i < 2000 && reports.size() < 3; ++i) {
      c.sendAll(smFrame(false, seq, 1000 + 40 * seq, sm.frames[2]));  // keeps the link busy
      ++seq;
      // The short wait of 20 lets the loop go on sending frames while no report has come. 103 is
      // the type of a report, 104 the request for the next one.
      if (readSmMessage(c, &type, &payload, 20) && type == 103) {
        // The report's text starts after three leading bytes.
        if (payload.size() >= 3) reports.emplace_back(payload.begin() + 3, payload.end());
        // The first report comes unasked, so one more report than requests is right: 1 report and
        // 0 requests pass, and so do 2 and 1. With 1 request a third report would break off here,
        // and the request count below would not reach 3.
        if (reports.size() > size_t(requests + 1)) break;  // a report nobody asked for
        c.sendAll(smMessage(104, {}));
        ++requests;
      }
    }
    done = true;
  }));
  testing::internal::CaptureStdout();
  int h = zr_stream_connect(smIdentifier(srv.port(), {{0, "127.0.0.2"}}, "garage").c_str());
  for (int i = 0; i < 3000 && !done; ++i) {
    // Time moves only while the stream is connected, so the steps of 200 ms cannot run out a timer
    // of the login.
    if (zr_stream_state(h) == 0) clock.advanceMs(200);
    std::this_thread::sleep_for(5ms);
  }
  srv.stop();
  zr_stream_disconnect(h);
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("lost 3\n"), std::string::npos);
  ASSERT_EQ(reports.size(), 3u);
  // The third report is answered too before the loop ends, hence three requests for three reports.
  EXPECT_EQ(requests, 3);
  EXPECT_EQ(reports[0].substr(0, 4), "init");
}

TEST_F(StreamMediaClient, LostLinkGivesStateTwoAndErrorTwo) {
  struct Case {
    const char* what;
    bool serverCloses;
  } cases[] = {{"server closes", true}, {"10 s without traffic", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::atomic<bool> release{false};
    PeerListener srv;
    ASSERT_TRUE(srv.listen("127.0.0.2", 0, [&](PeerConn& c) {
      uint8_t type = 0;
      std::vector<uint8_t> payload;
      if (!readSmMessage(c, &type, &payload)) return;
      c.sendAll(smLoginReply(0, 1));
      // Waiting for the first report shows that the client has taken the login before the link is
      // dropped or goes quiet.
      readSmMessage(c, &type, &payload);  // the first report
      if (k.serverCloses) return;
      // Holds the socket open without sending, so that only the client's own timeout can end the
      // link.
      for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
    }));
    int h = zr_stream_connect(smIdentifier(srv.port(), {{0, "127.0.0.2"}}, "hallway").c_str());
    ASSERT_EQ(waitState(h, 0), 0);
    // In the silent case each poll adds 500 ms, so the 10 s pass in about 20 polls. When the
    // server closes, fake time stands still and the state must change without any timeout.
    EXPECT_EQ(waitState(h, 2, &clock, k.serverCloses ? 0 : 500), 2);
    // No picture is expected, so a tiny buffer will do; the call must report the lost link and not
    // a lack of room.
    uint8_t buf[16];
    int len = sizeof buf, a, b, c, d, e, f, g, err = 0;
    EXPECT_FALSE(zr_stream_get_frame(h, buf, &len, &a, &b, &c, &d, &e, &f, &g, &err));
    EXPECT_EQ(err, 2);
    // Ends the silent script early, so that stopping the server need not wait out its 10 s.
    release = true;
    zr_stream_disconnect(h);
    srv.stop();
  }
}

TEST_F(StreamMediaClient, AllServersFailingGivesStateOne) {
  PeerListener srv;
  ASSERT_TRUE(srv.listen("127.0.0.2", 0, [&](PeerConn& c) {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
    if (readSmMessage(c, &type, &payload)) c.sendAll(smLoginReply(7, 0, "no such stream"));
    c.waitClosed(3000);
  }));
  // The second server refuses the connection outright (nothing listens on 127.0.0.3 at that port).
  int h = zr_stream_connect(smIdentifier(srv.port(), {{0, "127.0.0.2"}, {0, "127.0.0.3"}}, "attic").c_str());
  // State 1 needs both failures: one server answers the login with result 7, the other refuses the
  // connection.
  EXPECT_EQ(waitState(h, 1), 1);
  zr_stream_disconnect(h);
  // Here a handle that is no longer known reads as 4, while CZRPlayer::GetState gives 0 for the
  // same case.
  EXPECT_EQ(zr_stream_state(h), 4);
  srv.stop();
}

// The client's network and decode threads end with the process's end, before the statics they use go, and a
// later start runs the client again. The end stops every library's process-wide threads, so it runs in a
// process of its own.
int endAndStartAgain() {
  // "2" is too short to be an identifier, so it opens no stream and the client is left running
  // with just its threads. Each return code from 1 to 4 names the stage that failed.
  if (!zr_stream_init(kPhone, "3.2.1") || zr_stream_connect("2") != -1) return 1;
  const size_t running = tk::otherThreadNames().size();
  tv::runProcessEnd();
  const size_t ended = tk::otherThreadNames().size();
  // Both client threads must be gone: with 5 running before, at most 3 may remain, as 3 + 2 is not
  // above 5. Other libraries' threads may end as well, so fewer is fine.
  if (ended + 2 > running) return 2;  // the network and decode threads are still there
  int len = 0, err = 0, n = 0;
  // After the end the calls must still answer: 1048577 lies in the handle range but belongs to no
  // stream, which gives state 4 and error 2.
  if (zr_stream_state(1048577) != 4 || zr_stream_get_frame(1048577, nullptr, &len, &n, &n, &n, &n, &n, &n, &n, &err) ||
      err != 2)
    return 3;
  // The new start must bring back exactly two threads over the count taken after the end.
  if (!zr_stream_init(kPhone, "3.2.1") || tk::otherThreadNames().size() != ended + 2) return 4;
  // A second end has to work as well, now on the client that was started again.
  tv::runProcessEnd();
  return 0;
}

TEST(StreamMediaEnd, TheProcessEndJoinsTheClientsThreadsAndALaterStartRunsAgain) {
  // In this style the child runs the test program anew rather than going on from a fork, so it
  // does not inherit a process in which other threads were already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // _Exit skips static destructors and exit handlers, so the result depends only on the ends that
  // endAndStartAgain runs itself.
  EXPECT_EXIT(std::_Exit(endAndStartAgain()), ::testing::ExitedWithCode(0), "");
}

TEST(StreamMediaIdentifier, MalformedIdentifiersAreRefused) {
  initOnce();
  // One server group: two digits of flags (00), then the four address bytes with the last one
  // first. C0 at the end is 192, the first number of the address, and A8 before it is 168.
  const std::string group = "000101A8C0";
  // The accepted name length is 5 to 19, and the whole text must have at least 20 and at most 250
  // characters. The last row has a good name and a trailing part that would otherwise be ignored;
  // its 262 characters alone rule it out.
  const struct {
    const char* what;
    std::string id;
  } bad[] = {
      {"19 characters", "21F8F" + group + ":cam"},
      {"no colon", "21F8F" + group + "cam01xx"},
      {"name of 4", "21F8F" + group + "0000000000:cam4"},
      {"name of 21", "21F8F" + group + ":" + std::string(21, 'n')},
      {"name of 20 (the login holds 19)", "21F8F" + group + ":" + std::string(20, 'n')},
      {"incomplete server group", "21F8F" + group + "00010:cam01"},
      {"no server group", "21F8F:cam01cam01cam01cam01"},
      {"not hexadecimal", "21F8F" + std::string("0001G1A8C0") + ":cam01"},
      {"does not begin with 2", "31F8F" + group + ":cam01"},
      {"longer than 250", "21F8F" + group + ":cam01:" + std::string(240, 'x')},
  };
  for (const auto& b : bad) EXPECT_EQ(zr_stream_connect(b.id.c_str()), -1) << b.what;
  EXPECT_EQ(zr_stream_connect(nullptr), -1);

  ZrStreamAddress a;
  ASSERT_TRUE(zr_parse_stream_id(("21F8F" + group + ":cam01").c_str(), &a));
  // The four digits after the leading 2 are the port in hexadecimal, stored one lower: 1F8F is
  // 8079 and stands for 8080.
  EXPECT_EQ(a.port, 8080);
  EXPECT_EQ(a.servers, std::vector<std::string>{"192.168.1.1"});
  EXPECT_EQ(a.serverFlags, std::vector<int>{0});
  EXPECT_EQ(a.name, "cam01");
  // The second group has flags 81 and the bytes 04 00 10 AC, read backwards as 172, 16, 0, 4. Text
  // after a second colon is not part of the name.
  ASSERT_TRUE(zr_parse_stream_id(("21F8F" + group + "81040010AC:cam01:rest").c_str(), &a));
  EXPECT_EQ(a.servers, (std::vector<std::string>{"192.168.1.1", "172.16.0.4"}));
  EXPECT_EQ(a.serverFlags, (std::vector<int>{0, 0x81}));
  EXPECT_EQ(a.name, "cam01");
  // Checks the test kit's own writer against the text parsed above, since the other tests build
  // their identifiers with it.
  EXPECT_EQ(smIdentifier(8080, {{0, "192.168.1.1"}}, "cam01"), "21F8F" + group + ":cam01");
}

// The text is cut at the question mark, so a token in the query is not printed; without one it
// stays as it is.
TEST(StreamMediaIdentifier, LoggableTextDropsTheQuery) {
  EXPECT_EQ(zr_loggable("rtmp://h:1935/live/cam?token=secret"), "rtmp://h:1935/live/cam");
  EXPECT_EQ(zr_loggable("21F8F000101A8C0:cam01"), "21F8F000101A8C0:cam01");
}

}  // namespace
