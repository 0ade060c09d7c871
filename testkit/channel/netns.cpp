#include "testkit/channel/netns.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tk {

namespace {
bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
std::atomic<int> g_counter{0};
}  // namespace

bool NetNs::Available(std::string* why) {
  auto no = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (geteuid() != 0) return no("network namespaces need root; this test runs only as root");
  if (!Sh("command -v ip")) return no("iproute2 (`ip`) is not installed");
  NetNs probe;
  if (!probe.ok()) return no("this machine refuses to make network namespaces (`ip netns add` failed)");
  if (!probe.run([] {})) return no("this machine refuses to enter a network namespace (setns failed)");
  return true;
}

NetNs::NetNs() {
  name_ = "tvt-" + std::to_string(getpid()) + "-" + std::to_string(g_counter++);
  ok_ = Sh("ip netns add " + name_);
  if (ok_) ok_ = ip("link set lo up");
}

NetNs::~NetNs() {
  if (!name_.empty()) Sh("ip netns del " + name_);
}

bool NetNs::ip(const std::string& args) const { return Sh("ip -n " + name_ + " " + args); }

namespace {
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

bool NetNs::exec(const std::string& cmd) const { return Sh("ip netns exec " + name_ + " sh -c " + Quoted(cmd)); }

std::string NetNs::output(const std::string& cmd) const {
  std::string out;
  FILE* f = ::popen(("ip netns exec " + name_ + " sh -c " + Quoted(cmd) + " 2>/dev/null").c_str(), "r");
  if (f == nullptr) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

bool NetNs::run(const std::function<void()>& fn) const {
  bool entered = false;
  std::thread t([&] {
    const std::string path = "/run/netns/" + name_;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    if (entered) fn();
  });
  t.join();
  return entered;
}

bool LinkNamespaces(const NetNs& a, const std::string& cidrA, const NetNs& b, const std::string& cidrB) {
  const std::string ea = "va" + std::to_string(g_counter++), eb = "vb" + std::to_string(g_counter++);
  if (!(a.ip("link add " + ea + " type veth peer name " + eb + " netns " + b.name()) &&
        a.ip("addr add " + cidrA + " dev " + ea) && b.ip("addr add " + cidrB + " dev " + eb) &&
        a.ip("link set " + ea + " up") && b.ip("link set " + eb + " up")))
    return false;
  // A datagram sent before both ends have carrier is lost.
  return WaitLinkUp(a, ea) && WaitLinkUp(b, eb);
}

bool WaitLinkUp(const NetNs& ns, const std::string& dev) {
  for (int i = 0; i < 500; ++i) {
    if (Sh("ip -n " + ns.name() + " -o link show " + dev + " | grep -q 'state UP'")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace tk
