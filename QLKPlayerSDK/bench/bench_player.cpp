// Player costs, each against an anchor measured in the same run:
// - frame queue: throughput and wake-up of the player's queue against a plain mutex and condition-variable
//   queue of byte vectors;
// - live pipeline at 720p25 through the classic adapter's stand-in: callback-to-picture latency (p50/p99),
//   and sixteen players fed in real time (pictures per second and deepest queue) against the decoder's
//   decode-only rate on the same frames;
// - cloud recordings: object download MB/s against `curl -o` from the same store, and the memory a cloud
//   minute takes in the frame stores against the size of its transport stream files.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "QDEC05/QLD05.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "QLKPlayerSDK/QhlsPlay.h"
#include "QLKPlayerSDK/utils/DataBuffer.h"
#include "connectlib/hv_settings.h"
#include "libObss/src/obss.h"
#include "testkit/bench/bench_args.h"
#include "testkit/cloud/cloud_fakes.h"
#include "testkit/connectlib/rig.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "testkit/player/fake_qlk.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The anchor queue: what a straightforward mutex and condition-variable queue does.
class PlainQueue {
 public:
  void push(const uint8_t* d, size_t n) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      q_.emplace_back(d, d + n);
    }
    cv_.notify_one();
  }
  std::vector<uint8_t> pop() {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [&] { return !q_.empty(); });
    std::vector<uint8_t> v = std::move(q_.front());
    q_.pop_front();
    return v;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::vector<uint8_t>> q_;
};

void benchQueues() {
  const int n = 200000;
  std::vector<uint8_t> payload(1024, 7);
  HVFrame f{};
  f.nType = HV_FRAME_P;
  f.nSize = int(payload.size());
  f.pBuf = payload.data();

  CDataBuffer ours("bench");
  ours.pop();  // the count starts one ahead
  auto t0 = Clock::now();
  std::thread prod([&] {
    for (int i = 0; i < n; ++i) ours.push(&f);
  });
  for (int got = 0; got < n;)
    if (HVFrame* x = ours.pop()) {
      CDataBuffer::releaseFrame(x);
      ++got;
    }
  prod.join();
  const double oursMs = msSince(t0);

  PlainQueue plain;
  t0 = Clock::now();
  std::thread prod2([&] {
    for (int i = 0; i < n; ++i) plain.push(payload.data(), payload.size());
  });
  for (int i = 0; i < n; ++i) plain.pop();
  prod2.join();
  const double plainMs = msSince(t0);
  std::printf("queue throughput: ours %.0f frames/s, mutex+cv queue %.0f frames/s, ratio %.2f\n", n / oursMs * 1000,
              n / plainMs * 1000, plainMs / oursMs);

  // Wake-up: a blocked taker, one frame pushed, time until the taker has it.
  auto wake = [&](auto push, auto pop) {
    std::vector<double> v;
    for (int i = 0; i < 2000; ++i) {
      std::atomic<bool> waiting{false};
      Clock::time_point pushed;
      std::thread taker([&] {
        waiting = true;
        pop();
        v.push_back(msSince(pushed));
      });
      while (!waiting) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      pushed = Clock::now();
      push();
      taker.join();
    }
    return v;
  };
  auto o = wake([&] { ours.push(&f); },
                [&] {
                  while (HVFrame* x = ours.pop()) {
                    CDataBuffer::releaseFrame(x);
                    return;
                  }
                });
  auto p = wake([&] { plain.push(payload.data(), payload.size()); }, [&] { plain.pop(); });
  std::printf("queue wake-up: ours p50 %.3f ms p99 %.3f ms; mutex+cv queue p50 %.3f ms p99 %.3f ms; p50 ratio %.2f\n",
              pct(o, 0.5), pct(o, 0.99), pct(p, 0.5), pct(p, 0.99), pct(o, 0.5) / std::max(1e-6, pct(p, 0.5)));
}

void onConnect(int32_t, const HVConnectInfo*) {}
void onNormal(int32_t, int32_t, int32_t, const uint8_t*, int32_t) {}
void onText(HV_CALLBACK_TYPE, int32_t, int32_t, const uint8_t*, int32_t) {}

std::vector<uint8_t> streamHeader(int w, int h) {
  return tk::classicStreamHeader(0x10, uint32_t(w), uint32_t(h), true, 1, 25, 1, 2);
}

int g_nextNumber = 5000;
int openPlayer(int w, int h) {
  HVDevInfo d;
  d.devType = HV_DEV_CLASSIC;
  d.CLASSIC.nNbrNumber = ++g_nextNumber;
  d.CLASSIC.nRemoteChannel = 1;
  d.CLASSIC.group = "ABCD";
  int id = HVPlayer_Create(&d);
  HVPlayer_Start(id);
  tk::FakeQlk::instance().connectChange(id, 1, "");
  tk::FakeQlk::instance().normalData(id, 8, streamHeader(w, h));
  return id;
}

// Feeds `frames` at 25 a second and pulls on a thread of its own; latency from each feed to its picture.
struct LiveRun {
  double picturesPerSecond = 0;
  size_t deepestQueue = 0;
  std::vector<double> latencyMs;
};

LiveRun runLive(const tk::VideoClip& clip, int players, int seconds) {
  std::vector<int> ids;
  for (int i = 0; i < players; ++i) ids.push_back(openPlayer(clip.width, clip.height));
  const size_t total = size_t(seconds) * 25;
  const size_t n = static_cast<size_t>(players);
  std::vector<std::vector<Clock::time_point>> fedAt(n, std::vector<Clock::time_point>(total));
  std::vector<std::atomic<size_t>> fed(n);
  std::vector<std::atomic<size_t>> pulled(n);
  std::atomic<size_t> deepest{0};
  std::mutex latMu;
  LiveRun out;
  std::atomic<long> pictures{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int p = 0; p < players; ++p) {
    threads.emplace_back([&, p] {  // the pull loop
      HVVideoFrame v{};
      HVFrameInfo info{};
      HVPlayer_GetVideoData(ids[size_t(p)], 1, &v, &info);  // the header
      size_t seq = 0, pics = 0;
      for (;;) {
        int r = HVPlayer_GetVideoData(ids[size_t(p)], 1, &v, &info);
        if (info.nType == HV_FRAME_EMPTY && r == 0) break;
        ++seq;
        pulled[size_t(p)] = seq;
        if (r > 0 && v.nWidth) {
          ++pictures;
          // Pictures come out in feed order (frame threads hold a few back): this one is frame `pics`.
          ++pics;
          std::lock_guard<std::mutex> lk(latMu);
          if (p == 0 && pics <= total) out.latencyMs.push_back(msSince(fedAt[0][pics - 1]));
        }
      }
    });
    threads.emplace_back([&, p] {  // the device
      for (size_t i = 0; i < total; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
        fedAt[size_t(p)][i] = Clock::now();
        tk::FakeQlk::instance().normalData(ids[size_t(p)], clip.key[i % clip.frames.size()] ? 1 : 2,
                                           clip.frames[i % clip.frames.size()]);
        fed[size_t(p)] = i + 1;
        const size_t taken = pulled[size_t(p)].load();
        const size_t depth = i + 1 > taken ? i + 1 - taken : 0;
        size_t d = deepest.load();
        while (depth > d && !deepest.compare_exchange_weak(d, depth)) {
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      HVPlayer_PushNULLFrame(ids[size_t(p)]);
    });
  }
  for (auto& t : threads) t.join();
  out.picturesPerSecond = double(pictures) / (msSince(start) / 1000.0);
  out.deepestQueue = deepest;
  for (int id : ids) HVPlayer_Destory(id);
  return out;
}

double decodeOnlyFps(const tk::VideoClip& clip, int frames) {
  QLD05_Handle* h = QLD05_DecodeOpenEx(0, 0);
  auto t0 = Clock::now();
  int got = 0;
  for (int i = 0; i < frames; ++i) {
    const auto& f = clip.frames[size_t(i) % clip.frames.size()];
    QLD05_Packet pkt{int32_t(f.size()), const_cast<uint8_t*>(f.data())};
    QLD05_Picture* pic = nullptr;
    int32_t flush = 0;
    if (QLD05_DecodeOneFrameEx(h, &pkt, &pic, &flush) > 0 && pic && pic->nGotPicture) ++got;
  }
  double s = msSince(t0) / 1000.0;
  QLD05_DecodeCloseEx(h);
  return got / s;
}

void benchLive() {
  std::string es = tk::makeVideoStream(false, 1280, 720, 250, 25, "bench720");
  if (es.empty()) {
    std::printf("live pipeline: ffmpeg could not make the 720p stream; skipped\n");
    return;
  }
  tk::VideoClip clip;
  clip.width = 1280;
  clip.height = 720;
  clip.esPath = es;
  for (auto& f : tk::splitAnnexB(tk::readFile(es), false)) {
    clip.key.push_back(clip.frames.size() % 25 == 0);  // one key frame every 25, no B frames
    clip.frames.push_back(f);
  }
  hv_set_settings(rig::loopback());
  // The libraries' folder in the bench's own TMPDIR, which goes with it.
  std::string sdkDir = tk::bench::folderTemplate("tollivane-bench-sdk");
  if (!mkdtemp(sdkDir.data())) sdkDir = std::filesystem::temp_directory_path().string();
  HVPlayer_Init(onConnect, onNormal, onText, 9200, sdkDir.c_str(), 0, 0, 0);

  LiveRun one = runLive(clip, 1, 10);
  std::printf(
      "callback-to-picture at 720p25: p50 %.2f ms p99 %.2f ms (frame interval 40 ms; ratio p99/interval %.2f)\n",
      pct(one.latencyMs, 0.5), pct(one.latencyMs, 0.99), pct(one.latencyMs, 0.99) / 40.0);
  const double anchor = decodeOnlyFps(clip, 500);
  LiveRun sixteen = runLive(clip, 16, 10);
  std::printf(
      "sixteen 720p25 players: %.1f pictures/s of the 400 fed (ratio %.2f), deepest queue %zu frames; decode-only "
      "%.1f fps on one decoder (sixteen need %.2f of it)\n",
      sixteen.picturesPerSecond, sixteen.picturesPerSecond / 400.0, sixteen.deepestQueue, anchor, 400.0 / anchor);
}

void benchCloud() {
  tk::cloud::ObjectStore store("kid", "secret", "bk");
  std::string big(64 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131);
  store.put("rec/big.ts", big);
  tk::TempDir dir;
  OBSS_Client client;
  client.init(OBSS_OSS, "127.0.0.1", "kid", "secret", "", store.port(), "OBSS-Client");
  OBSS_Operation op;
  op.init(&client, false, 30);
  auto t0 = Clock::now();
  int r = op.getObj2File("bk", "rec/big.ts", dir.file("ours.ts").c_str(), 0, 0);
  const double oursS = msSince(t0) / 1000.0;
  // curl with the same signed request.
  char date[64];
  time_t now = time(nullptr);
  strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", gmtime(&now));
  std::string auth =
      "OSS kid:" + tk::cloud::storeSignature("secret", std::string("GET\n\n\n") + date + "\n/bk/rec/big.ts");
  t0 = Clock::now();
  int c = tk::runProgram({"curl", "-s", "-o", dir.file("curl.ts"), "-H", "Host: bk.127.0.0.1", "-H",
                          std::string("Date: ") + date, "-H", "Authorization: " + auth,
                          "http://127.0.0.1:" + std::to_string(store.port()) + "/rec/big.ts"});
  const double curlS = msSince(t0) / 1000.0;
  const double mb = double(big.size()) / (1 << 20);
  const bool same =
      tk::readFile(dir.file("ours.ts")).size() == big.size() && tk::readFile(dir.file("curl.ts")).size() == big.size();
  std::printf("object download (64 MiB): ours %.0f MB/s (result %d), curl -o %.0f MB/s (exit %d), ratio %.2f%s\n",
              mb / oursS, r, mb / curlS, c, curlS / oursS, same ? "" : " (a file is short: not comparable)");

  // Memory of a cloud minute: the frame stores against the transport stream bytes they came from.
  tk::TempDir rec;
  std::string cmd =
      "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=1280x720:rate=25 -t 60 -c:v libx264 -pix_fmt "
      "yuv420p -preset ultrafast -g 25 -bf 0 -f mpegts '" +
      rec.file("min.ts") + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::printf("cloud minute: ffmpeg failed; skipped\n");
    return;
  }
  std::vector<uint8_t> ts = tk::readFile(rec.file("min.ts"));
  QhlsParse parse(512000);
  for (size_t off = 0; off + 188 <= ts.size(); off += 188) parse.parsePacket(ts.data() + off);
  const size_t stored = parse.m_videoBuffer.bytes() + parse.m_audioBuffer.bytes();
  const size_t perFrame = sizeof(HVFrame) + 64;  // record and map node, roughly
  const size_t total = stored + perFrame * size_t(parse.m_totalVideoFrame + parse.m_totalAudioFrame);
  std::printf("cloud minute at 720p25: %.1f MB in memory for %.1f MB of transport stream (ratio %.2f), %d frames\n",
              double(total) / 1e6, double(ts.size()) / 1e6, double(total) / double(ts.size()), parse.m_totalVideoFrame);
}

}  // namespace

int main() {
  benchQueues();
  benchCloud();
  benchLive();
  return 0;
}
