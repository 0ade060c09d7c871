// Network namespaces that a test makes for itself (broadcast, multicast and NAT need more than loopback):
// each has a unique name, its loopback up, and goes with the object. Traffic inside never leaves it.
#pragma once

#include <functional>
#include <string>

namespace tk {

class NetNs {
 public:
  // Whether this machine lets a test make namespaces (root and a working `ip netns`); `why` says why not.
  static bool Available(std::string* why);

  NetNs();
  ~NetNs();
  NetNs(const NetNs&) = delete;
  NetNs& operator=(const NetNs&) = delete;

  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  // Runs `ip -n <name> <args>`; true when it exits with 0.
  bool ip(const std::string& args) const;
  // Runs `sh -c <cmd>` inside the namespace (`ip netns exec`); true when it exits with 0.
  bool exec(const std::string& cmd) const;
  // The same, giving what the command wrote to standard output ("" when it could not run).
  std::string output(const std::string& cmd) const;
  // Runs `fn` on a thread that entered the namespace (threads it starts stay there) and waits for it.
  // False when the namespace could not be entered (then `fn` did not run).
  bool run(const std::function<void()>& fn) const;

 private:
  std::string name_;
  bool ok_ = false;
};

// Links two namespaces with a veth pair, `cidrA` on a's end and `cidrB` on b's ("10.201.0.1/24"); returns once
// both ends are up.
bool LinkNamespaces(const NetNs& a, const std::string& cidrA, const NetNs& b, const std::string& cidrB);
// Waits (a real-time bound) until the namespace's interface `dev` has carrier; false when it never came.
bool WaitLinkUp(const NetNs& ns, const std::string& dev);

}  // namespace tk
