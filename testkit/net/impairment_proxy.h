// A UDP proxy on loopback that damages traffic on purpose: it drops, reorders, duplicates, delays and
// rate-limits datagrams between one client and one server, with a seeded generator so a run repeats.
//
// The proxy listens on one socket. The first sender that is not the server becomes the client; datagrams
// from the client go to the server ("up"), datagrams from the server go to the client ("down"). The
// server therefore sees the proxy's address as its peer. Datagrams from anyone else are counted and
// ignored. Delays and the rate cap run on the real clock: the proxy sits under end-to-end tests of real
// sockets, independent of any virtual clock the code under test uses.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/base/thread.h"

namespace tk {

// Drops the first `count` datagrams whose first 32-bit word (network order) equals `value` under `mask`: for
// the transport, mask 0x80000000 with value 0 picks its data packets, mask 0xFFFF0000 one control type.
struct DropFirst {
  uint32_t mask = 0;
  uint32_t value = 0;
  int count = 0;
};

struct Impairment {
  double drop = 0;                // probability that a datagram is lost
  double reorder = 0;             // probability that a datagram is held back and sent after later ones
  int reorderDepth = 3;           // a held datagram goes out after 1..reorderDepth later datagrams
  int64_t reorderHoldUs = 20000;  // ...or after this long when no later datagram comes
  double duplicate = 0;           // probability that a datagram is sent twice
  int64_t delayUs = 0;            // extra one-way delay
  uint64_t rateBytesPerSec = 0;   // bottleneck rate (0: none)
  size_t queueLimitBytes = 0;     // bytes waiting for the bottleneck beyond which datagrams drop (0: no limit)
  // Applied before the settings above (a datagram they drop draws its values all the same); counted from when
  // they are set.
  std::vector<DropFirst> dropFirst;
};

struct ImpairmentCounters {
  uint64_t received = 0;   // datagrams that came in for this direction
  uint64_t forwarded = 0;  // datagrams sent out (duplicates included)
  uint64_t bytesForwarded = 0;
  uint64_t dropped = 0;  // lost on purpose
  uint64_t duplicated = 0;
  uint64_t reordered = 0;     // held back
  uint64_t queueDropped = 0;  // lost because the bottleneck queue was full
};

class ImpairmentProxy {
 public:
  // Forwards to `server`; listens on `listenIp`:`listenPort` (0: the kernel picks). Nothing runs until
  // start().
  ImpairmentProxy(const sockaddr_in& server, uint64_t seed, const std::string& listenIp = "127.0.0.1",
                  uint16_t listenPort = 0);
  ~ImpairmentProxy();  // stops
  ImpairmentProxy(const ImpairmentProxy&) = delete;
  ImpairmentProxy& operator=(const ImpairmentProxy&) = delete;

  // Opens the socket and starts the proxy thread. False when the socket could not be bound.
  bool start();
  // Stops the thread and closes the socket; datagrams still held or queued are discarded.
  void stop();

  // The address clients send to (valid after start()).
  sockaddr_in address() const { return listen_; }
  uint16_t port() const;

  // Settings per direction; may change while running (they apply to datagrams that arrive later).
  void setUp(const Impairment& s);    // client -> server
  void setDown(const Impairment& s);  // server -> client
  void setBoth(const Impairment& s) {
    setUp(s);
    setDown(s);
  }

  ImpairmentCounters up() const;
  ImpairmentCounters down() const;
  uint64_t strangers() const;  // datagrams from neither the client nor the server
  bool hasClient() const;
  sockaddr_in client() const;

 private:
  struct Held {
    std::vector<uint8_t> data;
    int remaining;       // later datagrams still to pass before this one goes
    int64_t deadlineUs;  // goes out at this time at the latest
  };
  struct Pending {
    std::vector<uint8_t> data;
    int64_t dueUs;
  };
  struct Direction {
    Impairment cfg;
    std::vector<int> dropFirstSeen;  // datagrams each of cfg.dropFirst matched so far
    ImpairmentCounters n;
    std::mt19937_64 rng;
    std::deque<Held> held;
    std::deque<Pending> queue;  // in departure order
    int64_t linkFreeUs = 0;     // when the bottleneck finishes the datagram ahead
    size_t queuedBytes = 0;
  };

  void run();
  void arrive(Direction& d, std::vector<uint8_t> data, int64_t nowUs);
  void admit(Direction& d, std::vector<uint8_t> data, int64_t nowUs);
  void flush(Direction& d, const sockaddr_in& to, bool haveTo, int64_t nowUs);
  int64_t nextWakeUs(const Direction& d) const;

  sockaddr_in server_;
  sockaddr_in listen_{};
  std::string listenIp_;
  uint16_t listenPort_;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stop_{false};
  tv::Thread thread_;

  mutable std::mutex mu_;
  Direction up_, down_;
  bool haveClient_ = false;
  sockaddr_in client_{};
  uint64_t strangers_ = 0;
};

}  // namespace tk
