// The host side of push delivery as a test sees it: connects to the application's local push socket,
// writes raw bytes (a payload, or anything hostile), closes its sending half and returns the one-line answer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tk {

// The answer line without its newline ("ok", "too-large", "bad-payload", ...), or "connect-failed".
std::string injectPush(const std::string& socketPath, const std::string& bytes);

// A push client that stays connected and sends when told: a slow or silent writer.
class PushConnection {
 public:
  explicit PushConnection(const std::string& socketPath);
  ~PushConnection();
  PushConnection(const PushConnection&) = delete;
  PushConnection& operator=(const PushConnection&) = delete;
  bool connected() const { return fd_ >= 0; }
  // Sends `bytes` and waits (at most 5 s of real time) until the application has read them.
  bool send(const std::string& bytes);
  // True when an answer is waiting, without waiting for one.
  bool answered();
  // Waits up to 5 s of real time for the answer line; empty when none came.
  std::string answer();

 private:
  int fd_ = -1;
};

// How a sender's connect waits while the socket's queue is full: until it has room, or not at all (EAGAIN).
enum class PushConnect { Blocking, NonBlocking };

// What sendPush saw: the last answer line (as injectPush gives it; "connect-full" when a connect that does not block
// found the socket's queue full, "not-sent" when the socket went before the payload did), how many times the push
// was sent, and how many of those found the queue full.
struct PushSent {
  std::string answer;
  int tries = 0;
  int queueFull = 0;
};

// A push as a sender makes it: connect, the whole payload, the sending half closed; then the answer line. What the
// socket took nothing of (its queue full, "busy", "not-sent") is sent again, every millisecond for at most
// `patienceMs` of real time. The answer is awaited 20 ms at a time, at most 400 times; `waitTurn` runs after each
// (a test moves its clock there).
PushSent sendPush(const std::string& socketPath, const std::string& bytes, PushConnect how, int patienceMs,
                  const std::function<void()>& waitTurn = {});

// Clients that hold the push socket as a slowloris does, on a thread of their own: each sends "{" and then a byte
// every second of `nowUs` (microseconds; the steady clock by default), never finishing (or, silent, sends nothing
// at all), and connects again the moment it is answered or dropped; its connects do not block.
class PushFlood {
 public:
  enum class Kind { Trickling, Silent };
  PushFlood(const std::string& socketPath, size_t count, Kind kind, std::function<int64_t()> nowUs = {});
  ~PushFlood();
  PushFlood(const PushFlood&) = delete;
  PushFlood& operator=(const PushFlood&) = delete;
  // How often its clients were answered, and with "ok" (never: none of them ever finishes).
  size_t answers() const { return answers_; }
  size_t oks() const { return oks_; }
  // Waits (at most 10 s of real time) until every client has tried to connect at least twice, so that whatever
  // room the socket's queue had is taken; false when that did not happen in time.
  bool settle() const;

 private:
  void run();
  std::string path_;
  Kind kind_;
  std::function<int64_t()> nowUs_;
  std::vector<int> fds_;
  std::vector<int64_t> lastUs_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> answers_{0}, oks_{0}, turns_{0};
  std::thread thread_;
};

}  // namespace tk
