// A fake local helper server's data port, written from the helper link's frame layout: it accepts links on
// 127.0.0.1 (port 0), records every frame a device channel sends ([type][length LE][payload]) and sends
// whatever bytes a test scripts, hostile ones included.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tk {

struct HelpFrame {
  uint8_t type = 0;
  int32_t length = 0;  // as announced
  std::vector<uint8_t> payload;
};

class FakeHelpServer {
 public:
  FakeHelpServer();
  ~FakeHelpServer();
  FakeHelpServer(const FakeHelpServer&) = delete;
  FakeHelpServer& operator=(const FakeHelpServer&) = delete;

  int port() const { return port_; }
  // Bytes sent to the current link (waits up to 2 s for one to be accepted); false when none.
  bool send(const std::vector<uint8_t>& bytes);
  // Closes the current link.
  void dropLink();
  std::vector<HelpFrame> frames();
  int accepted();
  // Waits until `n` links in all were accepted (sends then go to the newest).
  bool waitAccepted(int n, std::chrono::milliseconds limit = std::chrono::milliseconds(4000));
  bool waitFrames(size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(4000));

  // Builders, byte by byte.
  static std::vector<uint8_t> Change(int8_t changeType, int32_t value, const std::string& text);
  static std::vector<uint8_t> ChangeAnnouncing(int8_t changeType, int32_t textLen, const std::string& text);

 private:
  void run();
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  int client_ = -1;  // guarded by mu_
  int accepted_ = 0;
  std::vector<uint8_t> inbox_;
  std::vector<HelpFrame> frames_;
};

}  // namespace tk
