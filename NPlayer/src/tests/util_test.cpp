// Frame pool, buddy allocator, blocking queue and pile buffer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "NPlayer/src/util/blocked_queue.h"
#include "NPlayer/src/util/buddy.h"
#include "NPlayer/src/util/frame_wrapper.h"
#include "NPlayer/src/util/handler.h"
#include "NPlayer/src/util/pile_buffer.h"

namespace {

TEST(Buddy, SizesRoundUpAndLowestOffsetComesFirst) {
  utils::Buddy b(4);  // 16 units
  EXPECT_EQ(b.size_of_offset(-1), 0);
  EXPECT_EQ(b.alloc(0), 0);  // 0 counts as 1
  EXPECT_EQ(b.alloc(1), 1);
  const int32_t four = b.alloc(3);  // rounded to 4, aligned
  EXPECT_EQ(four, 4);
  EXPECT_EQ(b.size_of_offset(4), 4);
  EXPECT_EQ(b.size_of_offset(5), -2);  // inside a block
  EXPECT_EQ(b.size_of_offset(9), -3);  // never allocated
  EXPECT_EQ(b.size_of_offset(-1), 6);
  EXPECT_EQ(b.alloc(2), 2);  // fills the hole left of the 4-block
  EXPECT_EQ(b.alloc(8), 8);
  EXPECT_EQ(b.alloc(1), -1);  // everything taken
  b.free(1);
  EXPECT_EQ(b.alloc(1), 1);  // the freed slot again
}

TEST(Buddy, FreeingBothHalvesMergesUpToTheRoot) {
  utils::Buddy b(3);
  std::vector<int32_t> got;
  for (int i = 0; i < 8; ++i) got.push_back(b.alloc(1));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[size_t(i)], i);
  EXPECT_EQ(b.alloc(8), -1);
  for (int i = 7; i >= 0; --i) b.free(i);
  EXPECT_EQ(b.size_of_offset(-1), 0);
  EXPECT_EQ(b.alloc(4), 0);
  b.free(5);  // inside no allocated block: nothing changes
  EXPECT_EQ(b.size_of_offset(0), 4);
  EXPECT_EQ(b.size_of_offset(-1), 4);
  b.free(0);
  EXPECT_EQ(b.alloc(8), 0);  // whole range is one block again
}

TEST(Buddy, ResetReportsEveryBlockDepthFirstThenFreesIt) {
  static std::vector<int32_t> seen;
  seen.clear();
  int ctx = 0;
  utils::Buddy b(
      4, [](int32_t off, void* c) { seen.push_back(off + (c ? 0 : 1000)); }, &ctx);
  b.alloc(4);
  b.alloc(1);
  b.alloc(2);
  b.alloc(8);
  b.reset();
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 4, 6, 8}));
  EXPECT_EQ(b.size_of_offset(-1), 0);
  EXPECT_EQ(b.alloc(16), 0);
}

TEST(BuddyDeath, MisuseStops) {
  EXPECT_DEATH(
      {
        utils::Buddy b(3);
        b.alloc(4);
        b.free(1);
      },
      "left == offset");
  EXPECT_DEATH(utils::Buddy(0), "0 < level && 31 > level");
  EXPECT_DEATH(utils::Buddy(31), "0 < level && 31 > level");
}

TEST(FrameWrapper, SlotsInOrderReuseAndRefusal) {
  nplayer::FrameWrapper pool(6, 640);
  std::vector<uint8_t> data(641, 7);
  FrameStamp st{11, 22, 33};
  std::vector<nplayer::_frame*> frames;
  for (int i = 0; i < 64; ++i) {
    nplayer::_frame* f = pool.gen_frame(0, data.data(), 640, &st);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->slot, i);
    frames.push_back(f);
  }
  EXPECT_EQ(frames[5]->stamp->sequence, 33u);
  EXPECT_EQ(frames[5]->data[639], 7);
  testing::internal::CaptureStdout();
  EXPECT_EQ(pool.gen_frame(0, data.data(), 10, nullptr), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("gen_frame: Cannot alloc any more, level = 6"),
            std::string::npos);
  EXPECT_TRUE(pool.release(frames[1]));
  nplayer::_frame* again = pool.gen_frame(0, data.data(), 3, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->slot, 1);
  EXPECT_EQ(again->bytes, 3u);
  EXPECT_EQ(again->stamp->start, 0u);  // no stamp given: zeroes
  EXPECT_EQ(pool.used(), 64);
  pool.reset();
  EXPECT_EQ(pool.used(), 0);
}

TEST(FrameWrapper, RefusesOversizeAndMissingDataWithoutTakingASlot) {
  nplayer::FrameWrapper pool(6, 640);
  std::vector<uint8_t> data(641);
  EXPECT_EQ(pool.gen_frame(0, data.data(), 641, nullptr), nullptr);
  EXPECT_EQ(pool.gen_frame(0, nullptr, 10, nullptr), nullptr);
  EXPECT_EQ(pool.used(), 0);
  EXPECT_FALSE(pool.release(nullptr));
  nplayer::_frame noSlot;
  EXPECT_FALSE(pool.release(&noSlot));
}

TEST(BlockedQueue, OrderClearAndWakeOnDestruction) {
  int a = 1, b = 2, c = 3;
  static std::vector<int> released;
  released.clear();
  {
    utils::BlockedQueue<int> q([](int* e) { released.push_back(*e); });
    q.push(&a);
    q.push(&b);
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.poll(), &a);
    q.clear();
    EXPECT_EQ(released, std::vector<int>{2});
    EXPECT_EQ(q.poll(), nullptr);  // the post of b is still counted: an empty take
    q.push(&c);
  }
  EXPECT_EQ(released, (std::vector<int>{2, 3}));  // destruction hands back what is left

  // A consumer blocked in poll is woken by a post and sees nothing.
  utils::BlockedQueue<int> q;
  std::atomic<bool> done{false};
  int* got = &a;
  std::thread t([&] {
    got = q.poll();
    done = true;
  });
  q.post();
  t.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(got, nullptr);
}

TEST(PileBuffer, CutsUnitsAndKeepsTheTail) {
  struct Sink {
    std::vector<std::vector<uint8_t>> units;
  } sink;
  utils::PileBuffer pile(640, &sink, [](uint8_t* u, uint64_t n, void* owner, const FrameStamp*) -> uint8_t* {
    static_cast<Sink*>(owner)->units.emplace_back(u, u + n);
    return nullptr;
  });
  std::vector<uint8_t> in(2000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i);
  EXPECT_TRUE(pile.append(in.data(), 1000, nullptr));
  ASSERT_EQ(sink.units.size(), 1u);
  EXPECT_EQ(pile.pending(), 360u);
  EXPECT_TRUE(pile.append(in.data() + 1000, 280, nullptr));
  ASSERT_EQ(sink.units.size(), 2u);
  EXPECT_EQ(sink.units[1][0], uint8_t(640));
  EXPECT_EQ(sink.units[1][639], uint8_t(1279));
  EXPECT_TRUE(pile.append(in.data(), 1300, nullptr));  // two whole units through the unit buffer
  EXPECT_EQ(sink.units.size(), 4u);
  EXPECT_EQ(pile.pending(), 20u);
  pile.flush(nullptr);
  ASSERT_EQ(sink.units.size(), 5u);
  EXPECT_EQ(sink.units[4].size(), 20u);
  EXPECT_FALSE(pile.append(in.data(), 0, nullptr));
  EXPECT_FALSE(pile.append(nullptr, 5, nullptr));
}

class Recording : public utils::Handler {
 public:
  ~Recording() override { stopDispatch(); }
  int32_t handle(uint32_t id, uint32_t event, uint32_t code, uint64_t) override {
    std::lock_guard lock(mu);
    got.push_back({id, event, code});
    return 0;
  }
  std::mutex mu;
  std::vector<std::array<uint32_t, 3>> got;
};

TEST(Handler, DeliversInOrderOnceRunning) {
  Recording h;
  for (int i = 0; i < 2000 && !h.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(h.running());
  for (uint32_t i = 0; i < 10; ++i) EXPECT_TRUE(h.post(7, i, 1));
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(h.mu);
      if (h.got.size() == 10) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(h.mu);
  ASSERT_EQ(h.got.size(), 10u);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(h.got[i], (std::array<uint32_t, 3>{7, i, 1}));
}

// Posters on several threads while the dispatcher frees the slots it has handled: every post the handler took is
// handled once, with its own fields, in each poster's order (a slot handed out twice would lose one message and
// deliver another twice).
TEST(Handler, PostsFromManyThreadsAreEachHandledOnce) {
  Recording h;
  for (int i = 0; i < 2000 && !h.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(h.running());
  constexpr uint32_t kPosters = 4, kEach = 3000;
  std::vector<std::thread> posters;
  for (uint32_t t = 0; t < kPosters; ++t)
    posters.emplace_back([&h, t] {
      for (uint32_t i = 0; i < kEach; ++i)
        while (!h.post(t, i, t * 7 + 1)) std::this_thread::yield();  // all 32 slots taken: try again
    });
  for (auto& p : posters) p.join();
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard lock(h.mu);
      if (h.got.size() >= kPosters * kEach) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(h.mu);
  ASSERT_EQ(h.got.size(), size_t(kPosters * kEach));
  std::vector<uint32_t> next(kPosters, 0);
  for (const auto& m : h.got) {
    ASSERT_LT(m[0], kPosters);
    ASSERT_EQ(m[2], m[0] * 7 + 1) << "a message with another's fields";
    ASSERT_EQ(m[1], next[m[0]]) << "poster " << m[0] << " lost or repeated a message";
    ++next[m[0]];
  }
}

}  // namespace
