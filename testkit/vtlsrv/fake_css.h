// A configuration server: HTTP POST "/get_dsidx" carrying head {1, 1, 1, 1} and a GetDsidxReq, answered
// with head {1, 1, 1, 2} and a scripted GetDsidxResp. Modes for failing (HTTP 500), silent (reads, never
// answers), raw (any bytes as the body) and closing servers. Binds the given loopback address on port 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/core/received_log.h"
#include "vtlpcss_adk.pb.h"

namespace tk::vtlsrv {

// Packs the 8-byte common head and a body, as a server writes them.
std::string serverMessage(uint8_t kind, uint8_t number, uint8_t direction, const std::string& body);

class FakeCss {
 public:
  enum class Mode { Answer, HttpError, Silent, Raw, Close };
  struct Request {
    std::string path;
    std::string head;  // the 8 head bytes as received
    uint32_t msgId = 0;
    std::string country;
    bool parsed = false;
  };

  explicit FakeCss(const std::string& host = "127.0.0.2");
  ~FakeCss();
  int port() const { return port_; }
  const std::string& host() const { return host_; }

  void setReply(const vtlpcss::adk::GetDsidxResp& r);
  void setMode(Mode m);
  void setRaw(const std::string& body);
  // The requests kept (every one, unless a bound was set) and how many came since the start.
  std::vector<Request> requests();
  size_t requestCount();
  // Keeps only about the newest `n` requests, for a server that a world keeps up for hours.
  void keepAtMost(size_t n);

 private:
  void run();
  void serve(int fd);

  std::string host_;
  int port_ = 0;
  int lfd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  vtlpcss::adk::GetDsidxResp reply_;  // guarded by mu_
  Mode mode_ = Mode::Answer;          // guarded by mu_
  std::string raw_;                   // guarded by mu_
  ReceivedLog<Request> requests_;     // guarded by mu_
  std::vector<int> held_;             // silent connections kept open; run thread only
};

// Helpers to build replies.
void addIpv4(vtlp::base::Address* a, const std::string& dotted);
void addCssGroup(vtlpcss::adk::GetDsidxResp* r, uint32_t region, const std::string& name, const std::string& ip,
                 uint32_t port);
void addDsidx(vtlpcss::adk::GetDsidxResp* r, bool first, const std::string& name, const std::string& ip,
              uint32_t tcpPort, uint32_t udpPort);
void addEts(vtlpcss::adk::GetDsidxResp* r, const std::string& ip, uint32_t port);

}  // namespace tk::vtlsrv
