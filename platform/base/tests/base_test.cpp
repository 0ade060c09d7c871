#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "platform/base/crypto.h"
#include "platform/base/thread.h"
#include "testkit/core/fake_clock.h"

TEST(ByteOrder, RoundTripsBothOrders) {
  uint8_t b[8];
  tv::putBE32(b, 0x01020304);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[3], 4);
  EXPECT_EQ(tv::getBE32(b), 0x01020304u);
  tv::putLE32(b, 0x01020304);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(tv::getLE32(b), 0x01020304u);
  tv::putLE64(b, 0x1122334455667788ULL);
  EXPECT_EQ(b[0], 0x88);
  EXPECT_EQ(tv::getLE64(b), 0x1122334455667788ULL);
  tv::putBE64(b, 0x1122334455667788ULL);
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(tv::getBE64(b), 0x1122334455667788ULL);
  tv::putBE16(b, 0xABCD);
  EXPECT_EQ(tv::getBE16(b), 0xABCD);
  EXPECT_EQ(tv::getLE16(b), 0xCDAB);
}

TEST(Crypto, KnownVectors) {
  EXPECT_EQ(tv::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  auto s1 = tv::sha1("abc", 3);
  EXPECT_EQ(tv::toHex(s1.data(), s1.size()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  auto s2 = tv::sha256("abc", 3);
  EXPECT_EQ(tv::toHex(s2.data(), s2.size()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const uint8_t txt[] = "foobar";
  EXPECT_EQ(tv::base64Encode(txt, 6), "Zm9vYmFy");
  std::vector<uint8_t> back;
  ASSERT_TRUE(tv::base64Decode("Zm9vYg==", back));
  EXPECT_EQ(std::string(back.begin(), back.end()), "foob");
  EXPECT_FALSE(tv::base64Decode("Zm9v!!==", back));
}

TEST(Crypto, AesRoundTripAndFips197Vector) {
  // FIPS-197 appendix C.1
  const uint8_t key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const uint8_t pt[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  uint8_t ct[16], back[16];
  ASSERT_TRUE(tv::aesEcb(true, key, 16, pt, 16, ct));
  EXPECT_EQ(tv::toHex(ct, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
  ASSERT_TRUE(tv::aesEcb(false, key, 16, ct, 16, back));
  EXPECT_EQ(0, memcmp(back, pt, 16));
  uint8_t iv[16] = {}, iv2[16] = {};
  uint8_t c2[32], p2[32];
  uint8_t in[32];
  for (int i = 0; i < 32; ++i) in[i] = uint8_t(i);
  ASSERT_TRUE(tv::aesCbc(true, key, 16, iv, in, 32, c2));
  ASSERT_TRUE(tv::aesCbc(false, key, 16, iv2, c2, 32, p2));
  EXPECT_EQ(0, memcmp(in, p2, 32));
  EXPECT_FALSE(tv::aesEcb(true, key, 15, pt, 16, ct));
  EXPECT_FALSE(tv::aesEcb(true, key, 16, pt, 15, ct));
}

// The published AES-256-GCM test vector (256-bit key, no additional data); a sealed text opens only with its own key
// and nonce and with every byte as it was sealed.
TEST(Crypto, AesGcmSealsTheStandardVectorAndOpensOnlyWhatItSealed) {
  auto bytes = [](const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  };
  const auto key = bytes("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const auto nonce = bytes("cafebabefacedbaddecaf888");
  const auto plain = bytes(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
      "ba637b391aafd255");
  std::vector<uint8_t> sealed, back;
  ASSERT_TRUE(tv::aesGcmSeal(key.data(), key.size(), nonce.data(), plain, sealed));
  EXPECT_EQ(tv::toHex(sealed.data(), sealed.size()),
            "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393"
            "ba7a0abcc9f662898015adb094dac5d93471bdec1a502270e3cc6c");
  ASSERT_TRUE(tv::aesGcmOpen(key.data(), key.size(), nonce.data(), sealed, back));
  EXPECT_EQ(back, plain);
  auto otherKey = key;
  otherKey[31] ^= 1;
  auto otherNonce = nonce;
  otherNonce[0] ^= 1;
  EXPECT_FALSE(tv::aesGcmOpen(otherKey.data(), otherKey.size(), nonce.data(), sealed, back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(tv::aesGcmOpen(key.data(), key.size(), otherNonce.data(), sealed, back));
  for (size_t at : {size_t(0), plain.size() - 1, plain.size(), sealed.size() - 1}) {
    auto changed = sealed;
    changed[at] ^= 0x80;
    EXPECT_FALSE(tv::aesGcmOpen(key.data(), key.size(), nonce.data(), changed, back)) << at;
  }
  EXPECT_FALSE(tv::aesGcmOpen(key.data(), key.size(), nonce.data(), std::vector<uint8_t>(15), back));
}

TEST(Thread, NamedThreadRunsAndJoins) {
  tv::Thread t;
  std::string name;
  std::atomic<bool> ran{false};
  ASSERT_TRUE(t.start("worker-name-that-is-long", 512 * 1024, [&] {
    name = tv::currentThreadName();
    ran = true;
  }));
  t.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(name, "worker-name-tha");
  EXPECT_FALSE(t.joinable());
}

// A started thread carries its name from the moment start() returns, before it has run at all: code that
// takes a census of the process's threads right after starting one must find it under its name. The test
// runs on one core, where the new thread seldom gets to run before its starter looks.
TEST(Thread, NamedAsSoonAsStarted) {
  cpu_set_t before, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &before)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  auto named = [] {
    int n = 0;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream f(t.path() / "comm");
      std::string name;
      std::getline(f, name);
      n += name == "census-probe";
    }
    return n;
  };
  std::atomic<bool> go{false};
  std::vector<tv::Thread> threads(20);
  int seen = 0;
  for (auto& t : threads) {
    ASSERT_TRUE(t.start("census-probe", 0, [&] {
      while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    seen += named() == int(&t - threads.data()) + 1;
  }
  go = true;
  for (auto& t : threads) t.join();
  sched_setaffinity(0, sizeof before, &before);
  EXPECT_EQ(seen, 20);
}

// A group mark in a thread's name passes to the threads it starts and names, whichever way they are named, and a
// thread without one gives none; a name that carries its own mark keeps it. The test thread's own name is put
// back at the end, so later tests see the program's name.
TEST(Thread, GroupMarkPassesToTheThreadsAMarkedThreadStartsAndNames) {
  const std::string own = tv::currentThreadName();
  struct Case {
    const char* starter;
    const char* asked;
    const char* expected;
  } cases[] = {
      {"w:world", "udt_rcv", "w:udt_rcv"},               // started by a marked thread
      {"w:world", "garbageCollect", "w:garbageCollec"},  // the mark counts towards the 15 bytes
      {"w:world", "x:other", "x:other"},                 // a name with a mark of its own keeps it
      {"plain-starter", "udt_rcv", "udt_rcv"},           // no mark, none given
      {"a:b", "tv.global.1", "a:tv.global.1"},           // any letter makes a mark
      {":odd", "tv.global.1", "tv.global.1"},            // a colon first is no mark
  };
  for (const Case& c : cases) {
    std::string started, named, renamed;
    std::thread starter([&] {
      pthread_setname_np(pthread_self(), c.starter);
      tv::Thread t;
      ASSERT_TRUE(t.start(c.asked, 0, [&] {
        started = tv::currentThreadName();
        // Naming itself again keeps what it was started with.
        tv::setCurrentThreadName(c.asked);
        renamed = tv::currentThreadName();
      }));
      t.join();
      // A thread started plainly and named by its starter. It lives until its name is read: a thread that has
      // already ended has no name to set or read.
      std::atomic<bool> read{false};
      std::thread plain([&read] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!read.load() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
      tv::setThreadName(plain.native_handle(), c.asked);
      char buf[32] = {};
      pthread_getname_np(plain.native_handle(), buf, sizeof buf);
      named = buf;
      read = true;
      plain.join();
    });
    starter.join();
    EXPECT_EQ(started, c.expected) << c.starter << " starting " << c.asked;
    EXPECT_EQ(renamed, c.expected) << c.starter << " starting " << c.asked;
    EXPECT_EQ(named, c.expected) << c.starter << " naming " << c.asked;
  }
  EXPECT_EQ(tv::currentThreadName(), own);
}

TEST(FakeClock, WaitsEndOnlyWhenTimeIsMoved) {
  tk::FakeClock clock;
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<bool> done{false};
  // The virtual time at the waiter's latest return from a wait; stored after `done`, so a test that sees a
  // return at some time also sees what that return said.
  std::atomic<int64_t> returnedAtUs{0};
  int64_t deadline = clock.steadyUs() + 3'000'000;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lk(mu);
    while (true) {
      const std::cv_status status = clock.waitUntil(cv, lk, deadline);
      const int64_t now = clock.steadyUs();
      if (status == std::cv_status::timeout) done = true;
      returnedAtUs = now;
      if (status == std::cv_status::timeout) break;
    }
  });
  while (clock.waiters() == 0) std::this_thread::yield();
  clock.advanceMs(2999);
  // Once the waiter has looked at the moved time, 1 ms short of its deadline, it must still be waiting.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (returnedAtUs.load() < deadline - 1000 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_GE(returnedAtUs.load(), deadline - 1000) << "the waiter never looked at the moved time";
  EXPECT_FALSE(done);
  clock.advanceMs(1);
  waiter.join();
  EXPECT_TRUE(done);

  std::thread sleeper([&] { clock.sleepFor(500'000); });
  while (clock.waiters() == 0) std::this_thread::yield();
  clock.advanceMs(500);
  sleeper.join();
}

TEST(Clock, DefaultClockCanBeReplaced) {
  tk::FakeClock fake;
  {
    tv::ScopedDefaultClock scoped(fake);
    EXPECT_EQ(&tv::defaultClock(), &fake);
  }
  EXPECT_EQ(&tv::defaultClock(), &tv::systemClock());
}

// A phone set eleven hours back: its wall time moves by the offset, its steady time and waits stay the machine's.
TEST(Clock, TheSystemClocksWallTimeMovesByItsOffsetAndItsSteadyTimeDoesNot) {
  using namespace std::chrono;
  tv::Clock& c = tv::systemClock();
  const int64_t offset = -11LL * 3600 * 1000000;
  tv::setSystemWallOffset(offset);
  const int64_t machine = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  const int64_t phone = c.nowUs();
  const int64_t steady = c.steadyUs();
  const int64_t machineSteady = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  tv::setSystemWallOffset(0);
  EXPECT_NEAR(double(phone - machine), double(offset), 1e6);
  EXPECT_NEAR(double(steady), double(machineSteady), 1e6);
  EXPECT_NEAR(double(c.nowUs()), double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()),
              1e6);
}
