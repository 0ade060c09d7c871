// Two network namespaces made for one test and joined by a veth pair: "home" (10.77.0.2/24, default route
// via the gateway) and "gateway" (10.77.0.1/24). Work runs on one thread inside each; threads and child
// processes it starts stay in that namespace, so broadcast and multicast never reach the machine's own
// networks. Needs the right to make namespaces (root) and the `ip` tool of iproute2.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tk::vtlp2p {

class NetnsLab {
 public:
  static constexpr const char* kHomeIp = "10.77.0.2";
  static constexpr const char* kGatewayIp = "10.77.0.1";

  NetnsLab();
  ~NetnsLab();
  NetnsLab(const NetnsLab&) = delete;
  NetnsLab& operator=(const NetnsLab&) = delete;

  // False with the reason when the machine refuses a namespace, the veth pair or an address.
  bool ready(std::string* why) const;
  // Runs `fn` on the namespace's thread and waits for it.
  void inHome(const std::function<void()>& fn) { home_.run(fn); }
  void inGateway(const std::function<void()>& fn) { gateway_.run(fn); }

 private:
  class NsThread {
   public:
    NsThread();
    ~NsThread();
    void run(const std::function<void()>& fn);
    bool ok = false;
    std::string error;
    long tid = 0;

   private:
    void loop();
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    bool started_ = false;
    std::thread thread_;
  };

  NsThread home_, gateway_;
  bool ready_ = false;
  std::string why_;
};

// Runs a command line (through /bin/sh) from the calling thread: its exit status, -1 when it could not run.
int runCommand(const std::string& cmd);

}  // namespace tk::vtlp2p
