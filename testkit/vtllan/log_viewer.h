// A log viewer on loopback: registers with the SDK's log service at a level and reads the log-line
// datagrams it is sent, decoding them with its own message reader.
#pragma once

#include <string>

#include "testkit/vtllan/lan_wire.h"

namespace tk {

class LogViewer {
 public:
  explicit LogViewer(const std::string& bindAddr = "127.0.0.1");
  ~LogViewer();
  LogViewer(const LogViewer&) = delete;
  LogViewer& operator=(const LogViewer&) = delete;

  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  bool registerAt(int servicePort, uint32_t level, const std::string& host = "127.0.0.1");
  bool sendRaw(int servicePort, const Bytes& bytes, const std::string& host = "127.0.0.1");
  // Reads one datagram, waiting up to `ms` (real time): false when none came. `line.ok` is false for
  // a datagram that is not a well-formed log line.
  bool receive(LogLine* line, int ms);
  // Reads until the first line whose text contains `needle` (other lines are kept in `skipped`).
  bool receiveUntil(const std::string& needle, LogLine* line, int ms, std::vector<LogLine>* skipped = nullptr);

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tk
