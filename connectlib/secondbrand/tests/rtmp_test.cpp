// RTMP pull: URL handling, unit storage and pacing, and whole streams from a fake RTMP server (with
// its redirect) and from ffmpeg's own RTMP server in listen mode.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "connectlib/secondbrand/zr_player.h"
#include "connectlib/secondbrand/zr_rtmp.h"
#include "testkit/core/fake_clock.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "testkit/secondbrand/rtmp_peer.h"
#include "testkit/secondbrand/stream_media_peer.h"

// Follows the RTMP pull from URL to picture: how a URL is split and rebuilt, how stored units are
// paced by their stamps, and whether whole streams decode to the same planes as ffmpeg's. The
// pacing tests drive CVideoData directly on a fake clock. The pull tests go through the one
// CZRPlayer, which needs Init before Connect and a Disconnect for each handle, and then wait for
// the reader threads to end. The environment declared here is handed to the ffmpeg process that
// one test starts as its server.
extern char** environ;

namespace {

using namespace std::chrono_literals;

TEST(SecondBrandRtmpUrl, SplitsIntoBaseStreamPortAndApplication) {
  // The rebuilt URL does not keep the application from the input: "app" becomes "live", and at
  // port 22010 the stream name takes its place, giving cam/cam, while 23000 gets "live" again. A
  // URL with a scheme but no port gives port 0; a bare name gives 1935 and serves as both base and
  // stream.
  const struct {
    const char* url;
    const char* base;
    const char* stream;
    int port;
    const char* full;
  } cases[] = {
      {"rtmp://host:1935/live/cam", "rtmp://host:1935", "cam", 1935, "rtmp://host:1935/live/cam"},
      {"rtmp://host:22010/live/cam", "rtmp://host:22010", "cam", 22010, "rtmp://host:22010/cam/cam"},
      {"rtmp://host/app/cam", "rtmp://host", "cam", 0, "rtmp://host/live/cam"},
      {"rtmp://host:23000/app/cam", "rtmp://host:23000", "cam", 23000, "rtmp://host:23000/live/cam"},
      {"justaname", "justaname", "justaname", 1935, "justaname/live/justaname"},
  };
  for (const auto& c : cases) {
    std::string base, stream;
    int port = -1;
    CRtmp::SplitUrl(c.url, &base, &stream, &port);
    EXPECT_EQ(base, c.base) << c.url;
    EXPECT_EQ(stream, c.stream) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    // AppUrl takes the three parts just split off, so this checks that the two functions fit
    // together.
    EXPECT_EQ(CRtmp::AppUrl(base, stream, port) + "/" + stream, c.full) << c.url;
  }
}

TEST(SecondBrandRtmpUrl, EmptyStreamPartStaysUnstartedAndIsFreedOnDisconnect) {
  CZRPlayer* p = CZRPlayer::instance();
  ASSERT_TRUE(p->Init("13800138000", "3.2.1"));
  for (const char* url : {"", "rtmp://127.0.0.1:9/live/"}) {
    int h = p->Connect(url);
    EXPECT_GE(h, 1);
    // State 4 marks a reader that was created but never started; after Disconnect the handle is
    // unknown and reads as 0.
    EXPECT_EQ(p->GetState(h), 4) << url;
    p->Disconnect(h);  // freed here: no thread owns it (the leak checker would tell)
    EXPECT_EQ(p->GetState(h), 0);
  }
}

// Annex-B units as the reader hands them over: key = parameter sets + IDR, others one slice each.
std::vector<std::vector<uint8_t>> annexBUnits(const tk::sb::SmStream& sm) {
  std::vector<std::vector<uint8_t>> units;
  for (size_t i = 0; i < sm.frames.size(); ++i) {
    std::vector<uint8_t> u;
    // The first header byte names the codec and is not part of the stream, so it is skipped. What
    // follows already carries its own start codes.
    if (sm.key[i]) u.assign(sm.header.begin() + 1, sm.header.end());
    // The frames come without a start code, so each gets one here. A key unit thus reads:
    // parameter sets, 00 00 00 01, IDR slice.
    u.insert(u.end(), {0, 0, 0, 1});
    u.insert(u.end(), sm.frames[i].begin(), sm.frames[i].end());
    units.push_back(std::move(u));
  }
  return units;
}

TEST(SecondBrandRtmpPacing, UnitsAreGivenOutByTheirStampsScaledByBacklog) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  auto units = annexBUnits(tk::sb::smStreamFromClip(*clip));
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  CVideoData v;
  // Units before the first key unit are refused.
  v.OnVideoData(2, units[1].data(), uint32_t(units[1].size()), 960);
  EXPECT_EQ(v.count(), 0u);
  // Ten units with stamps 1000 to 1360. Only the first is passed as type 1, the key unit that
  // opens the store.
  for (uint32_t i = 0; i < 10; ++i)
    v.OnVideoData(i == 0 ? 1 : 2, units[i].data(), uint32_t(units[i].size()), 1000 + 40 * i);
  // A stamp that does not increase is dropped.
  v.OnVideoData(2, units[10].data(), uint32_t(units[10].size()), 1000);
  EXPECT_EQ(v.count(), 10u);
  std::vector<uint8_t> buf(1 << 20);
  // Fake times at which units came out. The gap between the first two is not checked; the steady
  // distance is tested from the third unit on.
  std::vector<int64_t> outAt;
  // One round is 1 ms, so a gap is measured to the millisecond. Five gaps of 56 ms take 280 ms,
  // well inside the 700.
  for (int ms = 0; ms < 700 && outAt.size() < 6; ++ms) {
    // len goes in as the room in the buffer and is passed by address, so it is set afresh for
    // every call.
    int len = int(buf.size()), a, b, c, d, e, f, g, err;
    if (v.Fetch(buf.data(), &len, &a, &b, &c, &d, &e, &f, &g, &err)) outAt.push_back(clock.nowMs());
    clock.advanceMs(1);
  }
  ASSERT_EQ(outAt.size(), 6u);
  // 40 ms stamps, up to 9 units waiting at 25 fps (ratio below 1): 1.4 x 40 = 56 ms apart.
  for (size_t i = 2; i < outAt.size(); ++i) EXPECT_EQ(outAt[i] - outAt[i - 1], 56) << i;
}

TEST(SecondBrandRtmpPacing, UnitsSecondsApartStillPace) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  auto units = annexBUnits(tk::sb::smStreamFromClip(*clip));
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  CVideoData v;
  v.OnVideoData(1, units[0].data(), uint32_t(units[0].size()), 1000);
  v.OnVideoData(2, units[1].data(), uint32_t(units[1].size()), 4000);  // 3 s later: 0 fps would divide by 0
  std::vector<uint8_t> buf(1 << 20);
  int got = 0;
  // 100 rounds of 100 ms give 10 s of fake time, enough for a gap of 3 s between stamps.
  for (int i = 0; i < 100 && got < 2; ++i) {
    int len = int(buf.size()), a, b, c, d, e, f, g, err;
    if (v.Fetch(buf.data(), &len, &a, &b, &c, &d, &e, &f, &g, &err)) ++got;
    clock.advanceMs(100);
  }
  EXPECT_EQ(got, 2);
}

struct Pulled {
  std::vector<tk::YuvFrame> frames;
};

// Pulls pictures through the player core until `want` arrived or the stream ended.
std::vector<std::vector<uint8_t>> pull(CZRPlayer* p, int h, size_t want, tk::FakeClock* clock, int* w, int* ht,
                                       int* yst, int* uvst) {
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> buf(4 << 20);
  // Bounds the wait: 4000 rounds with a 2 ms sleep are at least 8 s before a stalled stream gives
  // a short result. Callers check the count.
  for (int i = 0; i < 4000 && out.size() < want; ++i) {
    int len = int(buf.size()), ys, us, vs, err = 0;
    if (p->GetFrame(h, buf.data(), &len, &ys, &us, &vs, w, ht, yst, uvst, &err)) {
      out.emplace_back(buf.begin(), buf.begin() + len);
      // Asks again at once, without moving the clock; time moves only when no picture was due.
      continue;
    }
    // Error 2 means the link is gone, so waiting longer brings nothing.
    if (err == 2) break;
    // A null clock means the stream is paced in real time, and the sleep below is the only passing
    // of time.
    if (clock != nullptr) clock->advanceMs(20);
    // Real sleep is needed even with a fake clock, since the reader thread needs time to receive.
    std::this_thread::sleep_for(2ms);
  }
  return out;
}

void expectSame(const std::vector<std::vector<uint8_t>>& got, const tk::VideoClip& clip, int w, int h, int yst,
                int uvst) {
  // The reference is ffmpeg's own decode of the same clip, compared picture by picture from the
  // first, so a dropped or repeated picture shows as a mismatch.
  auto ref = tk::ffmpegDecodeYuv(clip.esPath, clip.width, clip.height);
  ASSERT_GE(ref.size(), got.size());
  ASSERT_EQ(w, clip.width);
  ASSERT_EQ(h, clip.height);
  for (size_t i = 0; i < got.size(); ++i) {
    const uint8_t* y = got[i].data();
    // The planes lie one after another, padded to their strides. With yst 384, h 240 and uvst 192,
    // U starts at 92160 and V another 23040 bytes on, at 115200.
    const uint8_t* u = y + yst * h;
    const uint8_t* v = u + uvst * h / 2;
    EXPECT_TRUE(tk::samePlane(y, yst, ref[i].y, w, h)) << "Y " << i;
    EXPECT_TRUE(tk::samePlane(u, uvst, ref[i].u, w / 2, h / 2)) << "U " << i;
    EXPECT_TRUE(tk::samePlane(v, uvst, ref[i].v, w / 2, h / 2)) << "V " << i;
  }
}

void waitReadersGone() {
  // Disconnect does not wait for the reader thread, so its end is polled for up to 5 s.
  for (int i = 0; i < 500 && zr_rtmp_threads_running() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(zr_rtmp_threads_running(), 0);
}

TEST(SecondBrandRtmpPull, RedirectThenPlayGivesFfmpegsPictures) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  std::string flv = tk::sb::makeFlv(clip->esPath, "sb_rtmp");
  ASSERT_FALSE(flv.empty());
  tk::sb::RtmpScript playScript;
  playScript.tags = tk::sb::readFlv(flv);
  // More than 20 tags, as the test asks for 20 pictures below.
  ASSERT_GT(playScript.tags.size(), 20u);
  playScript.extraAfter.push_back(tk::sb::FlvTag{9, 99999, {0x17, 1, 0, 0, 0}});  // a 5-byte video tag
  tk::sb::FakeRtmpServer player, redirector;
  ASSERT_TRUE(player.start("127.0.0.3", playScript));
  tk::sb::RtmpScript redirectScript;
  // The target ends at the application; the client has to add the stream name from its first URL.
  redirectScript.redirectTo = "rtmp://127.0.0.3:" + std::to_string(player.port()) + "/live";
  ASSERT_TRUE(redirector.start("127.0.0.2", redirectScript));

  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  CZRPlayer* p = CZRPlayer::instance();
  ASSERT_TRUE(p->Init("13800138000", "3.2.1"));
  // Starts before Connect, so the checks for the token and the phone number cover all that is
  // printed from the handshake on.
  testing::internal::CaptureStdout();
  int h = p->Connect("rtmp://127.0.0.2:" + std::to_string(redirector.port()) + "/live/cam?token=abc");
  int w = 0, ht = 0, yst = 0, uvst = 0;
  auto pics = pull(p, h, 20, &clock, &w, &ht, &yst, &uvst);
  // The client answers the ping behind the last (hostile) tag only after it handled every tag before it.
  for (int i = 0; i < 500 && !player.pongAfterTags; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(player.pongAfterTags);
  EXPECT_EQ(p->GetState(h), 0);
  p->Disconnect(h);
  redirector.stop();
  player.stop();
  // The readers must be gone before the capture ends, or their last lines would escape the log
  // checks.
  waitReadersGone();
  // Pushes out what stdio still buffers, so the captured text is complete.
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();

  auto r = redirector.seen();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].phone, "13800138000");
  EXPECT_EQ(r[0].phoneVersion, "3.2.1");
  EXPECT_EQ(r[0].zerviakid, 2);
  EXPECT_EQ(r[0].app, "live");
  auto s = player.seen();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(s[0].played);
  // The second server sees the redirect's URL as tcUrl, and the play name of the first URL with
  // its query intact.
  EXPECT_EQ(s[0].tcUrl, redirectScript.redirectTo);
  EXPECT_EQ(s[0].playName, "cam?token=abc");
  ASSERT_EQ(pics.size(), 20u);
  expectSame(pics, *clip, w, ht, yst, uvst);
  EXPECT_NE(out.find("video data is too smaller. 5\n"), std::string::npos);
  EXPECT_NE(out.find("recv redirect directive"), std::string::npos);
  // The token did reach the server as part of the play name; it must only stay out of the printed
  // text.
  EXPECT_EQ(out.find("token=abc"), std::string::npos) << "a token reached the log";
  EXPECT_EQ(out.find("13800138000"), std::string::npos) << "the phone number reached the log";
}

TEST(SecondBrandRtmpPull, RefusedConnectGivesStateOne) {
  tk::sb::PeerListener closed;  // accepts and hangs up at once
  ASSERT_TRUE(closed.listen("127.0.0.2", 0, [](tk::sb::PeerConn&) {}));
  CZRPlayer* p = CZRPlayer::instance();
  ASSERT_TRUE(p->Init("13800138000", "3.2.1"));
  int h = p->Connect("rtmp://127.0.0.2:" + std::to_string(closed.port()) + "/live/cam");
  // 3 means still connecting, so the loop below runs until the state is anything else.
  int st = 3;
  for (int i = 0; i < 500 && st == 3; ++i) {
    st = p->GetState(h);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(st, 1);
  p->Disconnect(h);  // the ended thread left the reader: freed here
  closed.stop();
  waitReadersGone();
}

// Binding to port 0 lets the kernel pick a free port, getsockname reads it back, and close
// releases it for ffmpeg. Another process may take it in between, which is why the caller tries
// more than once with a new port.
uint16_t freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  close(fd);
  return ntohs(a.sin_port);
}

TEST(SecondBrandRtmpPull, PlaysFromFfmpegsListenModeServer) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  std::string flv = tk::sb::makeFlv(clip->esPath, "sb_rtmp_listen");
  ASSERT_FALSE(flv.empty());
  CZRPlayer* p = CZRPlayer::instance();
  ASSERT_TRUE(p->Init("13800138000", "3.2.1"));
  std::vector<std::vector<uint8_t>> pics;
  int w = 0, ht = 0, yst = 0, uvst = 0;
  // Up to three rounds, each with a new port and a new ffmpeg.
  for (int attempt = 0; attempt < 3 && pics.size() < 20; ++attempt) {
    uint16_t port = freePort();
    std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/cam";
    // "-c copy" keeps the clip's own coded frames, so its reference decode still applies. "-re"
    // sends at the clip's own speed, and the timeout of 15000000 microseconds ends ffmpeg's wait
    // for a client after 15 s.
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v",  "error",   "-re", "-i",          flv,        "-c",
                                     "copy",   "-f",       "flv", "-listen", "1",   "-rw_timeout", "15000000", url};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn;
    // the list ends with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ), 0);
    int h = -1;
    // The spawn returns before ffmpeg has opened its port, so early connects fail. Each failed
    // handle is given back before the next try, and -1 stays in h if none succeeds.
    for (int i = 0; i < 100; ++i) {  // until ffmpeg listens
      h = p->Connect(url);
      int st = 3;
      while (st == 3) {
        std::this_thread::sleep_for(10ms);
        st = p->GetState(h);
      }
      if (st == 0) break;
      p->Disconnect(h);
      h = -1;
      std::this_thread::sleep_for(50ms);
    }
    if (h >= 0) {
      // No fake clock here: ffmpeg sends in real time and the pacing follows the real clock.
      pics = pull(p, h, 20, nullptr, &w, &ht, &yst, &uvst);
      p->Disconnect(h);
    }
    kill(pid, SIGTERM);
    // Collects the child so that no zombie stays behind. Until then its process number cannot be
    // reused, so the kill above reaches ffmpeg or nothing.
    waitpid(pid, nullptr, 0);
  }
  waitReadersGone();
  ASSERT_EQ(pics.size(), 20u);
  expectSame(pics, *clip, w, ht, yst, uvst);
}

TEST(SecondBrandPlayerCore, HandlesAndUnknownIdentifiers) {
  CZRPlayer* p = CZRPlayer::instance();
  ASSERT_TRUE(p->Init("13800138000", "3.2.1"));
  // A leading 2 marks a stream-media identifier; this one is malformed and gets no handle.
  EXPECT_EQ(p->Connect("2short"), -1);
  EXPECT_EQ(p->GetState(-1), 0);
  uint8_t buf[8];
  int len = sizeof buf, a, b, c, d, e, f, g, err = 0;
  EXPECT_FALSE(p->GetFrame(-1, buf, &len, &a, &b, &c, &d, &e, &f, &g, &err));
  EXPECT_EQ(err, 2);
  // Handles count from 1 after Init; Init does not restart them while readers are still open.
  ASSERT_TRUE(p->Init("13800138000", "3.2.1"));
  int h1 = p->Connect("");
  int h2 = p->Connect("");
  EXPECT_EQ(h1, 1);
  EXPECT_EQ(h2, 2);
  ASSERT_TRUE(p->Init("13800138000", "3.2.1"));
  // The count goes on at 3 after Init, because h1 and h2 are still open; restarting would hand out
  // 1 twice.
  EXPECT_EQ(p->Connect(""), 3);
  p->Disconnect(h1);
  p->Disconnect(h2);
  p->Disconnect(3);
  ASSERT_TRUE(p->Init("13800138000", "3.2.1"));
  int h = p->Connect("");
  // With all three readers closed, Init starts the count at 1 again.
  EXPECT_EQ(h, 1);
  p->Disconnect(h);
  // A stream-media handle leaves its set on disconnect: the same number again is an unknown handle.
  std::string id = tk::sb::smIdentifier(9, {{0, "127.0.0.9"}}, "cam01");
  int sm = p->Connect(id);
  // Stream-media handles lie above 1048576, apart from the RTMP ones that count from 1, so the
  // number alone tells the two kinds apart.
  ASSERT_GT(sm, 1048576);
  EXPECT_EQ(p->GetState(sm), 3);
  p->Disconnect(sm);
  EXPECT_EQ(p->GetState(sm), 0);
  // Disconnecting a number that is already unknown must do no harm.
  p->Disconnect(sm);
}

}  // namespace
