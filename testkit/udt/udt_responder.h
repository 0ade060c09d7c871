// A transport responder for tests: answers the requester's handshake (cookie round, then the final answer)
// on a loopback UDP port and runs the transport's real data path for each connection it accepts.
#pragma once

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "qlmsdk/QLUDT/cache.h"
#include "qlmsdk/QLUDT/channel.h"
#include "qlmsdk/QLUDT/common.h"
#include "qlmsdk/QLUDT/queue.h"

class CUDT;

namespace tk {

class UdtResponder : public CListener {
 public:
  struct Options {
    uint32_t bindAddr = htonl(INADDR_LOOPBACK);
    int mss = 1280;
    int flightWindow = 25600;
    int rcvBufPackets = 8192;
    int version = 20170518;
    int version2 = 20170518;
    uint8_t flag = 1;
    int udpRcvBuf = 8 * 1024 * 1024;
    int udpSndBuf = 4 * 1024 * 1024;
  };

  // One accepted connection; only its responder may use or free it.
  class Conn {
   public:
    int32_t id() const;
    int32_t peerId() const;
    // Blocks until the whole message is queued; false when the connection failed.
    bool sendMsg(const char* data, int len);
    // Waits up to timeoutMs (real time) for one whole message; its length, 0 on time-out, -1 when broken.
    int recvMsg(char* buf, int len, int timeoutMs);
    // Sends a control packet of any type with the given words (host order) to the requester.
    void sendControl(int type, uint32_t addInfo, const std::vector<uint32_t>& words);
    bool broken() const;
    // Microseconds between two new data packets, as the connection's congestion control last set it.
    uint64_t sendIntervalUs() const;
    // Readable whenever a message may have come (-1 where the transport refused it); whoever polls it reads it.
    int wakeFd() const { return wakeFd_; }
    // The handshake request that created this connection (its fields as the requester sent them).
    std::vector<uint8_t> requestBytes;
    int32_t requestChannel = 0;
    char requestGroup[4] = {0, 0, 0, 0};
    int32_t requestNbr = 0;
    int32_t requestVersion = 0;
    int32_t requestVersion2 = 0;
    uint8_t requestFlag = 0;

   private:
    friend class UdtResponder;
    UdtResponder* owner_ = nullptr;
    CUDT* udt_ = nullptr;
    // Signalled by the transport whenever a message becomes readable (-1 where it refused one).
    int wakeFd_ = -1;
  };

  UdtResponder();
  explicit UdtResponder(const Options& o);
  ~UdtResponder() override;
  UdtResponder(const UdtResponder&) = delete;
  UdtResponder& operator=(const UdtResponder&) = delete;

  int port() const { return port_; }
  sockaddr_in address() const;
  // Waits up to timeoutMs (real time) for the next accepted connection; null on time-out.
  Conn* accept(int timeoutMs);
  // The caller is done with `c`: it is closed (a shutdown goes out unless it is broken already) and freed with its
  // descriptor once the transport's workers have let it go (at a later accept or release, or the destructor). The
  // pointer is not used again. A device that serves many short links releases each one, so they do not pile up.
  void release(Conn* c);
  // Connections accepted and not yet freed.
  int liveCount();
  // Stops answering and sending anything at all (no shutdown): the peer only sees silence.
  void goSilent();
  // Off the network (true) and back (false), as a device unplugged and plugged in again: while away every link it
  // has ends as broken (nothing more goes out on it, nothing that comes is taken, no shutdown) and no handshake is
  // answered; back, it answers handshakes again and serves new links.
  void setAway(bool away);
  int acceptedCount();

  int listen(const sockaddr* addr, CPacket& packet) override;

 private:
  Conn* findConn(const sockaddr* addr, int32_t peerId);
  // Frees the released connections the workers no longer list (caller holds no lock of the responder).
  void reapReleased();
  void answer(const sockaddr* addr, CHandShake& hs, int32_t destId);
  void stop(bool polite);

  Options opt_;
  CChannel* channel_ = nullptr;
  CTimer* timer_ = nullptr;
  CSndQueue* sndQueue_ = nullptr;
  CRcvQueue* rcvQueue_ = nullptr;
  CCache cache_;
  int port_ = 0;
  int32_t nextId_;
  uint32_t cookieSecret_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Conn>> conns_;     // guarded by mu_
  std::deque<Conn*> pending_;                    // guarded by mu_
  std::vector<std::unique_ptr<Conn>> released_;  // guarded by mu_: closed, waiting for the workers to let go
  bool stopped_ = false;
  bool away_ = false;  // guarded by mu_
};

}  // namespace tk
