// Figures of the shared host resolver, each beside an anchor measured in the same run:
//  - 1,000 look-ups of distinct names and 1,000 of one name, all asked while the stand-in resolver holds, then
//    answered: the time from the first call to the last answer and the most look-up threads alive at once
//    (anchor: the same 1,000 answers looked up one after another on the calling thread, no thread at all);
//  - 200 bounded waits of 50 ms that give up on a resolver that hangs: the look-up threads left behind;
//  - the exit of a process whose look-up never answers (anchor: the same process exiting without a look-up).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/resolve.h"
#include "testkit/core/held_resolver.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

int resolveThreads() {
  int n = 0;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream f(t.path() / "comm");
    std::string name;
    std::getline(f, name);
    if (name.rfind("tv-resolve", 0) == 0) ++n;
  }
  return n;
}

void waitNoneInFlight() {
  for (int i = 0; i < 30000 && tv::resolvesInFlight() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// 1,000 look-ups asked while the resolver holds (distinct names, or one name 1,000 times), then let go.
void thousand(bool distinct) {
  constexpr int kLookups = 1000;
  tk::HeldResolver names;
  for (int i = 0; i < kLookups; ++i) names.answer("cam" + std::to_string(i) + ".example", "127.0.0.9");
  auto name = [&](int i) { return "cam" + std::to_string(distinct ? i : 0) + ".example"; };

  // The anchor: the same answers, one after another on this thread.
  const auto a0 = Clock::now();
  for (int i = 0; i < kLookups; ++i) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* res = nullptr;
    if (getaddrinfo("127.0.0.9", nullptr, &hints, &res) == 0) freeaddrinfo(res);
  }
  const double anchorMs = msSince(a0);

  std::mutex mu;
  std::condition_variable cv;
  int answered = 0, found = 0;
  int peakThreads = 0;
  names.hold();
  const auto t0 = Clock::now();
  int refused = 0;
  for (int i = 0; i < kLookups; ++i) {
    const bool queued = tv::resolveAsync(name(i), AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses r) {
      std::lock_guard<std::mutex> g(mu);
      ++answered;
      if (!r.empty()) ++found;
      cv.notify_all();
    });
    if (!queued) ++refused;
    if (i % 50 == 0) peakThreads = std::max(peakThreads, resolveThreads());
  }
  const double askMs = msSince(t0);
  peakThreads = std::max(peakThreads, resolveThreads());
  names.letGo();
  {
    std::unique_lock<std::mutex> lk(mu);
    cv.wait_for(lk, std::chrono::seconds(60), [&] { return answered + refused >= kLookups; });
  }
  const double totalMs = msSince(t0);
  waitNoneInFlight();
  std::printf(
      "1,000 look-ups of %-15s %8.1f ms to ask, %8.1f ms to the last answer (%d found, %d refused); "
      "at most %d look-up threads\n",
      distinct ? "distinct names" : "one name", askMs, totalMs, found, refused, peakThreads);
  std::printf("  anchor: the same answers on the caller's thread %.2f ms; ratio %.1fx\n", anchorMs,
              anchorMs > 0 ? totalMs / anchorMs : 0.0);
}

// 200 bounded waits that give up on a resolver that hangs: the threads they leave behind.
void givenUp() {
  tk::HeldResolver names;
  names.hold();
  const auto t0 = Clock::now();
  for (int i = 0; i < 200; ++i) tv::resolveHost("gone" + std::to_string(i) + ".example", AF_INET, SOCK_STREAM, 50);
  const double ms = msSince(t0);
  const int left = resolveThreads();
  const size_t inFlight = tv::resolvesInFlight();
  names.letGo();
  waitNoneInFlight();
  std::printf(
      "200 waits of 50 ms given up on a hanging resolver: %.0f ms (anchor 200 x 50 ms = 10000 ms, ratio "
      "%.2fx); %d look-up threads and %zu look-ups left behind\n",
      ms, ms / 10000.0, left, inFlight);
}

// A look-up that never answers.
int g_neverFd = -1;
int never(const char*, const addrinfo*, addrinfo**) {
  pollfd p{g_neverFd, POLLIN, 0};
  while (true) ::poll(&p, 1, -1);
}

// The child's exit time, killed after `limitMs`; -1 when it had to be killed.
double childExit(bool withLookup, int limitMs) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return -2;
  const pid_t pid = fork();
  if (pid == 0) {
    g_neverFd = pipeFd[0];
    if (withLookup) {
      tv::setResolveFunction(&never);
      tv::resolveAsync("hangs.example", AF_INET, SOCK_STREAM, [](tv::ResolvedAddresses) {});
      for (int i = 0; i < 2000 && resolveThreads() == 0; ++i) usleep(1000);
    }
    std::exit(0);
  }
  const auto t0 = Clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (msSince(t0) > limitMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(pipeFd[0]);
      close(pipeFd[1]);
      return -1;
    }
    usleep(200);
  }
  close(pipeFd[0]);
  close(pipeFd[1]);
  return msSince(t0);
}

void exitWithHangingLookup() {
  constexpr int kLimitMs = 10000;
  const double plain = childExit(false, kLimitMs);
  const double hanging = childExit(true, kLimitMs);
  if (hanging < 0)
    std::printf("exit with a look-up that never answers: still held after %d ms (killed); anchor %.1f ms\n", kLimitMs,
                plain);
  else
    std::printf("exit with a look-up that never answers: %.1f ms (anchor: no look-up %.1f ms, ratio %.1fx)\n", hanging,
                plain, plain > 0 ? hanging / plain : 0.0);
}

}  // namespace

int main() {
  // The exit is measured first, from a process that has started no look-up thread yet.
  exitWithHangingLookup();
  thousand(true);
  tv::endResolves();  // each run starts with no look-up thread
  thousand(false);
  tv::endResolves();
  givenUp();
  return 0;
}
