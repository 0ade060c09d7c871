/*
 * Builds the two joined namespaces by running `ip` commands on two long-lived threads, each of
 * which unshares its own network namespace. The constructor hands them jobs in turn: home makes
 * the veth pair and gives one end away by the gateway's thread id, the gateway sets that end up,
 * then home adds its default route. One result code runs through all three jobs, so the first
 * failing command stops the rest and its text becomes the reason.
 */
#include "testkit/vtlp2p/netns_lab.h"

#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tk::vtlp2p {

int runCommand(const std::string& cmd) {
  pid_t pid;
  const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

NetnsLab::NsThread::NsThread() {
  thread_ = std::thread([this] { loop(); });
  std::unique_lock<std::mutex> lk(mu_);
  // Waits until loop() has tried unshare, so ok, error and tid are final once the constructor
  // returns.
  cv_.wait(lk, [this] { return started_; });
}

NetnsLab::NsThread::~NsThread() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void NetnsLab::NsThread::loop() {
  // A network namespace of this thread alone: threads it starts inherit it.
  if (unshare(CLONE_NEWNET) == 0) {
    ok = true;
    // The kernel's thread id, because `ip link set ... netns` takes a process id and a
    // std::thread::id has no meaning outside the program.
    tid = long(syscall(SYS_gettid));
  } else {
    error = std::string("unshare(CLONE_NEWNET): ") + strerror(errno);
  }
  std::unique_lock<std::mutex> lk(mu_);
  started_ = true;
  cv_.notify_all();
  for (;;) {
    cv_.wait(lk, [this] { return stop_ || !jobs_.empty(); });
    // An empty queue here means stop_ was set, so jobs already queued still run before the thread
    // ends.
    if (jobs_.empty()) return;
    auto fn = std::move(jobs_.front());
    lk.unlock();
    fn();
    lk.lock();
    // The job leaves the queue only after it has run, since run() takes an empty queue as its sign
    // of completion.
    jobs_.pop_front();
    cv_.notify_all();
  }
}

void NetnsLab::NsThread::run(const std::function<void()>& fn) {
  std::unique_lock<std::mutex> lk(mu_);
  jobs_.push_back(fn);
  cv_.notify_all();
  cv_.wait(lk, [this] { return jobs_.empty(); });
}

NetnsLab::NetnsLab() {
  if (!home_.ok || !gateway_.ok) {
    why_ = home_.ok ? gateway_.error : home_.error;
    return;
  }
  int r = 0;
  home_.run([&] {
    std::string gwNs = std::to_string(gateway_.tid);
    const std::string steps[] = {
        "ip link set lo up",
        "ip link add tkhome0 type veth peer name tkgw0",
        "ip link set tkgw0 netns " + gwNs,
        std::string("ip addr add ") + kHomeIp + "/24 dev tkhome0",
        "ip link set tkhome0 up",
    };
    for (const auto& s : steps)
      if (r == 0 && (r = runCommand(s + " 2>/dev/null")) != 0) why_ = "`" + s + "` failed";
  });
  if (r == 0)
    gateway_.run([&] {
      const std::string steps[] = {
          "ip link set lo up",
          std::string("ip addr add ") + kGatewayIp + "/24 dev tkgw0",
          "ip link set tkgw0 up",
      };
      for (const auto& s : steps)
        if (r == 0 && (r = runCommand(s + " 2>/dev/null")) != 0) why_ = "`" + s + "` failed";
    });
  if (r == 0)
    home_.run([&] {
      std::string s = std::string("ip route add default via ") + kGatewayIp;
      if ((r = runCommand(s + " 2>/dev/null")) != 0) why_ = "`" + s + "` failed";
    });
  ready_ = r == 0;
}

NetnsLab::~NetnsLab() = default;  // the namespaces and their veth pair go with their threads

bool NetnsLab::ready(std::string* why) const {
  if (why) *why = why_;
  return ready_;
}

}  // namespace tk::vtlp2p
