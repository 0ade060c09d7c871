// The host side of push delivery as a test sees it: connects to the application's local push socket,
// writes raw bytes (a payload, or anything hostile), closes its sending half and returns the one-line answer.
#pragma once

#include <string>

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

}  // namespace tk
