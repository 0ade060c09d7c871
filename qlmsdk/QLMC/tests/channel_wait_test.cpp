// The channel's work threads sleep until their next task: a stop, a closed link or partner data must end
// such a sleep at once, whatever its length.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/loopback_setup.h"

namespace {

using namespace std::chrono_literals;

std::unique_ptr<CCChannel> IdleChannel(tk::FakeEngine& eng) {
  auto keep = CCChannel::s_startThread;
  CCChannel::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return true; };
  auto ch = std::make_unique<CCChannel>(tk::LoopbackParam(3, 1, 7, 1, "admin", "pw"), &eng);
  CCChannel::s_startThread = keep;
  ch->m_bConnThreadEnded = true;
  return ch;
}

// A sleeper far longer than the test may take: it ends early only when woken. The waker repeats its wake
// until the sleeper has returned, so a wake that came before the sleep began does not count as lost.
TEST(ChannelWait, EveryWakeEndsAPartnerThreadsSleep) {
  struct Case {
    const char* name;
    std::function<void(CCChannel&)> wake;
  } cases[] = {
      {"stop of the work threads", [](CCChannel& c) { c.WakeWorkThreads(); }},
      {"partner threads only", [](CCChannel& c) { c.WakePartnerThreads(); }},
      {"link closed", [](CCChannel& c) { c.CloseLinkSocket(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::FakeEngine eng;
    auto ch = IdleChannel(eng);
    std::atomic<bool> returned{false};
    std::thread sleeper([&] {
      ch->WaitForWork(60000, [] { return false; });
      returned = true;
    });
    for (int i = 0; i < 5000 && !returned; ++i) {
      c.wake(*ch);
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(returned.load());
    sleeper.join();
  }
}

}  // namespace
