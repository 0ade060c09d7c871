// The send rules byte by byte on a TCP link and on the helper link, SendCMD, and the file upload.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A channel whose connect ended at once (unknown connect mode), given a link the test reads.
class LinkedChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    STCONNECTPARAM p;
    p.nConnectMode = 5;
    p.nLocalChannel = 3;
    ch = std::make_unique<CCChannel>(p, &eng);
    while (!ch->m_bConnThreadEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    fcntl(sv[1], F_SETFL, O_NONBLOCK);
    ch->m_nProtocolType = 2;
    ch->m_nSocket = sv[0];
  }
  void TearDown() override {
    ch.reset();
    ::close(sv[1]);
  }
  Bytes drain() {
    Bytes out;
    uint8_t buf[65536];
    while (true) {
      ssize_t n = ::recv(sv[1], buf, sizeof buf, 0);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
  tk::FakeEngine eng;
  std::unique_ptr<CCChannel> ch;
  int sv[2] = {-1, -1};
};

Bytes frame(uint8_t t, const Bytes& p) {
  Bytes f;
  f.reserve(5 + p.size());
  f.assign({t, uint8_t(p.size()), uint8_t(p.size() >> 8), uint8_t(p.size() >> 16), 0});
  f.insert(f.end(), p.begin(), p.end());
  return f;
}

TEST_F(LinkedChannel, SendRulesOnTcp) {
  Bytes b255(255, 0xAB), b256(256, 0xAB), twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Bytes b28(28, 7), b4 = {1, 2, 3, 4}, ka = {0x96, 4, 0, 0, 0, 9, 8, 7, 6};
  struct Case {
    const char* name;
    uint8_t t;
    const Bytes* data;
    int n;
    Bytes want;
  } cases[] = {
      {"download 256 refused", 0x20, &b256, 256, {}},
      {"download 255", 0x20, &b255, 255, frame(0x20, b255)},
      {"ack cut to 9 bytes", 0x06, &twelve, 12, {0x06, 10, 0, 0, 0, 1, 2, 3, 4}},
      {"empty type ignores data", 0x70, &b4, 4, {0x70, 0, 0, 0, 0}},
      {"text while off", 0x51, &b4, 4, {}},
      {"search request", 0x10, &b28, 28, frame(0x10, b28)},
      {"search request wrong size", 0x10, &b28, 27, {}},
      {"four-byte type", 0x44, &b4, 4, frame(0x44, b4)},
      {"optional payload absent", 0x61, nullptr, 0, {0x61, 0, 0, 0, 0}},
      {"keep-alive as given", 0x96, &ka, 9, ka},
      {"upload piece", 0xB2, &b4, 4, frame(0xB2, b4)},
      {"unknown type", 0x99, &b4, 4, {}},
      {"0x63 without data", 0x63, nullptr, 0, {}},
  };
  for (auto& c : cases) {
    EXPECT_TRUE(ch->SendData(c.t, c.data ? c.data->data() : nullptr, c.n)) << c.name;
    EXPECT_EQ(drain(), c.want) << c.name;
  }
  EXPECT_TRUE(ch->m_bPlayOrDownload);
  ch->SendData(0x36, nullptr, 0);
  EXPECT_FALSE(ch->m_bPlayOrDownload);
  drain();
  ch->SendData(0x52, nullptr, 0);
  EXPECT_TRUE(ch->SendData(0x51, b4.data(), 4));
  EXPECT_EQ(drain(), (Bytes{0x52, 0, 0, 0, 0, 0x51, 4, 0, 0, 0, 1, 2, 3, 4}));
  // Voice data of the largest size goes out whole.
  Bytes big(30714, 1);
  ch->SendData(0x42, nullptr, 0);
  drain();
  std::thread reader([&] {
    Bytes got;
    while (got.size() < 30719) {
      Bytes d = drain();
      got.insert(got.end(), d.begin(), d.end());
    }
    EXPECT_EQ(got, frame(0x41, big));
  });
  EXPECT_TRUE(ch->SendData(0x41, big.data(), 30714));
  reader.join();
  EXPECT_TRUE(ch->SendData(0x41, big.data(), 30715));
  EXPECT_TRUE(drain().empty());
}

TEST_F(LinkedChannel, FailedSendClosesTheLink) {
  ::close(sv[1]);
  sv[1] = -1;
  EXPECT_FALSE(ch->SendData(0x70, nullptr, 0));
  EXPECT_EQ(ch->m_nSocket.load(), 0);
  EXPECT_TRUE(ch->SendData(0x70, nullptr, 0));
}

// A link that takes nothing of a whole frame for the stall limit counts as failed: the frame's sender
// is not held (nor the send lock with it) for ever.
TEST_F(LinkedChannel, WholeFrameSendGivesUpWhenTheLinkStalls) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  Bytes junk(65536, 0xEE);
  while (::send(sv[0], junk.data(), junk.size(), MSG_DONTWAIT) > 0) {
  }
  Bytes payload(1000, 0x33);
  std::atomic<bool> done{false};
  bool result = true;
  std::thread t([&] {
    result = ch->SendData(0x08, payload.data(), int(payload.size()));
    done = true;
  });
  // The sender reads its start time at some moment: it can only give up once the limit has passed after
  // that, so the virtual time moved before it returns is at least the limit.
  int64_t moved = 0;
  for (int i = 0; i < 20000 && !done; ++i) {
    clock.advanceMs(100);
    moved += 100;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  t.join();
  EXPECT_FALSE(result);
  EXPECT_GE(moved, CCChannel::kSendStallMs);
  EXPECT_EQ(ch->m_nSendStalls.load(), 1u);
  EXPECT_EQ(ch->m_nSocket.load(), 0);
}

// The engine's requests, the receive thread's acknowledgements and echoes and the partner thread's chunk
// requests share one TCP stream: whole frames never interleave, however the socket splits the writes.
TEST_F(LinkedChannel, ConcurrentSendsOnTcpKeepWholeFrames) {
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const int kThreads = 4, kFrames = 60, kLen = 20000;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> senders;
  for (int k = 0; k < kThreads; ++k)
    senders.emplace_back([&, k] {
      Bytes payload(kLen, uint8_t(0x10 + k));
      for (int i = 0; i < kFrames; ++i) EXPECT_TRUE(ch->SendData(0x08, payload.data(), kLen));
      --running;
    });
  Bytes got;
  uint8_t buf[65536];
  while (true) {
    pollfd p{sv[1], POLLIN, 0};
    if (poll(&p, 1, running > 0 ? 100 : 20) <= 0) {
      if (running == 0) break;
      continue;
    }
    ssize_t n = ::recv(sv[1], buf, sizeof buf, 0);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  for (auto& t : senders) t.join();
  ASSERT_EQ(got.size(), size_t(kThreads * kFrames * (kLen + 5)));
  std::vector<int> perThread(kThreads, 0);
  for (size_t off = 0; off < got.size(); off += kLen + 5) {
    ASSERT_EQ(got[off], 0x08) << off;
    ASSERT_EQ(got[off + 1] | got[off + 2] << 8 | got[off + 3] << 16 | got[off + 4] << 24, kLen) << off;
    uint8_t fill = got[off + 5];
    ASSERT_GE(fill, 0x10);
    ASSERT_LT(fill, 0x10 + kThreads);
    for (int i = 0; i < kLen; ++i) ASSERT_EQ(got[off + 5 + size_t(i)], fill) << "frame at " << off << " mixed";
    ++perThread[fill - 0x10];
  }
  EXPECT_EQ(perThread, std::vector<int>(kThreads, kFrames));
}

// A one-shot frame on a TCP link is dropped whole when the socket takes none of it; once a part went out,
// the rest follows: the device's stream never loses its step, however the socket splits the writes.
TEST_F(LinkedChannel, OneShotTcpFramesAreWholeOrAbsent) {
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const int kFrames = 40, kLen = 20000;
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    Bytes payload(kLen, 0x5C);
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(ch->SendData(0x3F, payload.data(), kLen));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sending = false;
  });
  Bytes got;
  uint8_t buf[1024];
  while (true) {
    pollfd p{sv[1], POLLIN, 0};
    if (poll(&p, 1, sending ? 100 : 20) <= 0) {
      if (!sending) break;
      continue;
    }
    ssize_t n = ::recv(sv[1], buf, sizeof buf, 0);  // a slow reader: the socket fills up now and then
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  sender.join();
  got = [&] {
    Bytes rest = drain();
    got.insert(got.end(), rest.begin(), rest.end());
    return got;
  }();
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got.size() % size_t(kLen + 5), 0u);
  for (size_t off = 0; off < got.size(); off += kLen + 5) {
    ASSERT_EQ(got[off], 0x3F) << off;
    ASSERT_EQ(got[off + 1] | got[off + 2] << 8 | got[off + 3] << 16 | got[off + 4] << 24, kLen) << off;
    for (int i = 0; i < kLen; ++i) ASSERT_EQ(got[off + 5 + size_t(i)], 0x5C) << "frame at " << off << " cut";
  }
}

TEST_F(LinkedChannel, HelperLinkWrapsEveryFrame) {
  auto* help = new tk::FakeHelpConn();
  help->maxTake = 3;  // the whole helper frame is still written
  ch->m_pHelp = help;
  ch->m_nProtocolType = 1;
  Bytes b2 = {'a', 'b'}, b4 = {1, 2, 3, 4};
  EXPECT_TRUE(ch->SendData(0x70, nullptr, 0));
  EXPECT_TRUE(ch->SendData(0x06, b4.data(), 4));
  EXPECT_TRUE(ch->SendData(0x65, b4.data(), 4));
  help->maxTake = 0;  // a single attempt: what the link takes at once
  EXPECT_TRUE(ch->SendData(0x3E, b2.data(), 2));
  std::lock_guard<std::mutex> lk(help->mu);
  EXPECT_EQ(help->written, (Bytes{5, 5, 0, 0, 0, 0x70, 0, 0, 0, 0, 5, 7, 0, 0, 0, 0x3E, 2, 0, 0, 0, 'a', 'b'}));
}

TEST_F(LinkedChannel, CommandsCheckThePeerVersion) {
  Bytes b4 = {1, 2, 3, 4};
  ch->m_nFNBRVER = 20130730;
  EXPECT_EQ(ch->SendCMD(0x61, b4.data(), 4), 2);
  ch->m_nFNBRVER = 20130731;
  EXPECT_EQ(ch->SendCMD(0x61, b4.data(), 4), 1);
  ch->m_nFNBRVER = 20170518;
  EXPECT_EQ(ch->SendCMD(0x65, b4.data(), 4), 2);  // direct link
  ch->m_bRelayLink = true;
  EXPECT_EQ(ch->SendCMD(0x65, b4.data(), 4), 1);
  EXPECT_TRUE(ch->m_bStampedAudio);
  EXPECT_EQ(ch->SendCMD(0x70, nullptr, 0), 0);
  EXPECT_EQ(drain(), (Bytes{0x61, 4, 0, 0, 0, 1, 2, 3, 4, 0x65, 4, 0, 0, 0, 1, 2, 3, 4}));
}

struct UploadCall {
  int loch, code, offset;
  std::string text;
};
std::vector<UploadCall> g_uploads;
void onUpload(int loch, int code, int offset, const char* text) { g_uploads.push_back({loch, code, offset, text}); }

TEST_F(LinkedChannel, UploadInPiecesReportsItsProgress) {
  tk::TempDir dir;
  std::string path = dir.file("fw.bin");
  {
    std::ofstream f(path, std::ios::binary);
    for (int i = 0; i < 2500; ++i) f.put(char(i & 0xFF));
  }
  g_uploads.clear();
  // Asked for before the application started an upload: ignored.
  ch->SendUpFilePiece(1000);
  EXPECT_TRUE(g_uploads.empty());
  EXPECT_TRUE(drain().empty());

  ASSERT_TRUE(ch->StartUpload(path.c_str(), 0, onUpload));
  ch->SendUpFilePiece(0);        // refused
  ch->SendUpFilePiece(1 << 20);  // larger than a frame: refused
  EXPECT_TRUE(g_uploads.empty());
  ch->SendUpFilePiece(1000);
  ch->SendUpFilePiece(1000);
  ch->SendUpFilePiece(1000);
  ASSERT_EQ(g_uploads.size(), 3u);
  EXPECT_EQ(g_uploads[0].code, 1);
  EXPECT_EQ(g_uploads[0].offset, 1000);
  EXPECT_EQ(g_uploads[1].code, 1);
  EXPECT_EQ(g_uploads[1].offset, 2000);
  EXPECT_EQ(g_uploads[2].code, 2);
  EXPECT_EQ(g_uploads[2].offset, 2500);
  EXPECT_EQ(g_uploads[0].loch, 3);
  Bytes sent = drain();
  ASSERT_EQ(sent.size(), 2500u + 15u);
  EXPECT_EQ(sent[0], 0xB2);
  EXPECT_EQ(sent[1005], 0xB2);
  EXPECT_EQ(sent[2010], 0xB2);
  EXPECT_EQ(sent[2011], 500 & 0xFF);
  // The upload is over: further requests are ignored.
  ch->SendUpFilePiece(1000);
  EXPECT_EQ(g_uploads.size(), 3u);

  ASSERT_TRUE(ch->StartUpload(dir.file("missing").c_str(), 0, onUpload));
  ch->SendUpFilePiece(10);
  ASSERT_EQ(g_uploads.size(), 4u);
  EXPECT_EQ(g_uploads[3].code, 3);
  EXPECT_EQ(g_uploads[3].text, dir.file("missing"));
}

TEST_F(LinkedChannel, LinkInformation) {
  uint8_t buf[64];
  std::memset(buf, 0xEE, sizeof buf);
  int size = 44;
  ch->GetLinkInfo(buf, size);
  EXPECT_EQ(size, 44);
  EXPECT_EQ(buf[0], 0xEE);
  size = 45;
  ch->m_bPartnerMode = false;
  ch->GetLinkInfo(buf, size);
  EXPECT_EQ(size, 45);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 1);
  EXPECT_EQ(buf[5], 1);
  EXPECT_STREQ(reinterpret_cast<char*>(buf + 9), "0.0.0.0");
  EXPECT_EQ(buf[9 + 20], 1);  // connected
  EXPECT_EQ(buf[9 + 21], 5);  // direct link
  EXPECT_FALSE(ch->DeviceHasChunk(0));
  ch->m_nChunkFirst = 0;
  ch->m_nChunkCount = 5;
  EXPECT_FALSE(ch->DeviceHasChunk(0));
  EXPECT_TRUE(ch->DeviceHasChunk(4));
  EXPECT_FALSE(ch->DeviceHasChunk(5));
}

}  // namespace
