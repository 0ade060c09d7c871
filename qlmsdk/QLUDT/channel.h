// The UDP socket of a multiplexer: opens or adopts it, sends packets with an optional forwarding prefix and
// receives them, handing the engine's own small datagrams to the datagram hook.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "packet.h"

// Spreads receive stamps that the system gave several datagrams at once. A train of datagrams that left
// as one offloaded send is cut on arrival and every piece carries the train's one stamp, so taken as they
// stand the gaps inside a train are all zero and say nothing about the pace. The pieces of a train came in
// over the time since the datagram before it, but over one pacing quantum at most: the send worker wakes at
// most once a quantum and sends what came due since as one train, so a train never stands for more of the
// sender's pace, and a quiet time before it (a sender waiting for ACKs, or with nothing to send) is no part
// of that pace. They are laid out evenly over that span, ending at the shared stamp. The rest
// of a train cut across two reads follows its first part at the train's pace. Stamps of 0 (none given)
// are left as they are.
class CArrivalStamps {
 public:
  // Longest span a shared stamp can hide: the send worker's pacing quantum, in microseconds.
  static constexpr int64_t kQuantumUs = 50;
  void spread(int64_t* stamps, int n);

 private:
  int64_t m_iLast = 0;   // last stamp laid out
  int64_t m_iGap = 0;    // gap inside the last train
  int64_t m_iTrain = 0;  // the shared stamp of the last train
};

class CChannel {
 public:
  CChannel(int version = AF_INET, int hook = 0);
  ~CChannel();

  // Creates a datagram socket, bound to addr when given. Throws CUDTException.
  void open(const sockaddr* addr = nullptr);
  // Adopts an open descriptor (left open by close).
  void open(int udpsock);
  void close();

  int getSndBufSize() const { return m_iSndBufSize; }
  int getRcvBufSize() const { return m_iRcvBufSize; }
  void setSndBufSize(int size) { m_iSndBufSize = size; }
  void setRcvBufSize(int size) { m_iRcvBufSize = size; }

  int getSockAddr(sockaddr* addr) const;

  // Sends one packet (header words and control payload in host order; restored after sending). With a
  // forwarding record the 20-byte address prefix goes in front; else with nbr > 0 the 12-byte number prefix.
  int sendto(const sockaddr* addr, CPacket& packet, const sockaddr* fwd = nullptr, int nbr = 0,
             const char* group = nullptr) const;
  // Waits up to 10 ms for one datagram; gives the payload length or -1. Of a joined train it gives the first
  // datagram only.
  int recvfrom(sockaddr* addr, CPacket& packet) const;
  // Takes up to `n` datagrams with one system call, each into its own packet (whose length is its payload
  // capacity) and sender address. Waits up to 10 ms for readiness first unless `queued` says more datagrams
  // are likely waiting already. Every datagram goes through the same checks and hook as recvfrom, in the
  // order received; lengths[i] is its payload length or -1. Gives the number taken, or -1 when none came.
  // With `stamps`, stamps[i] is the wall-clock microsecond at which the system received datagram i, or 0
  // when it gave none. The system may join a train of equal datagrams from one sender into one read (see
  // coalescing()); datagram i is then the train's first, and with `pieces`, pieces[i] is the number of
  // datagrams that came after it in the train, which trainPiece gives (without, they are dropped).
  int recvBatch(sockaddr_in6* addrs, CPacket* const* packets, int* lengths, int n, bool queued,
                int64_t* stamps = nullptr, int* pieces = nullptr) const;
  // Datagram k (1 to pieces[i]) after the first of the train read as datagram i of the last recvBatch, into
  // `packet` (whose length is its payload capacity), through the same checks and hook as any datagram: its
  // payload length or -1. Valid until the next receive; the datagrams of a train share its receive stamp.
  int trainPiece(int i, int k, sockaddr* addr, CPacket& packet) const;
  // True when the system joins trains for this socket (receive offload): a train sent as one offloaded send
  // then crosses the receiving stack once instead of once per datagram.
  bool coalescing() const { return m_bCoalesce; }
  // The clock time to count a datagram as arrived at: the system's receive stamp `stampUs` (wall-clock
  // microseconds, 0 for none) when it is usable, else `nowUs` (the wall clock read after receiving). A
  // stamp later than now or older than a second (the wall clock was set meanwhile) is not usable.
  static uint64_t arrivalTime(int64_t stampUs, uint64_t nowUs);
  // Sends up to `n` packets with one system call (each with its own destination and optional forwarding
  // record, no number prefix), in order. Gives the number of packets handed to the system; a packet the
  // system refuses is dropped like a failed single send, and the rest still go. Consecutive packets for one
  // destination, without prefix and of one size (the last may be shorter) go down the stack as one train
  // that the system cuts into the same datagrams (UDP segmentation offload) where it can.
  int sendBatch(const sockaddr* const* addrs, CPacket* const* packets, const sockaddr* const* fwds, int n) const;
  // Turns segmentation offload off (it also turns itself off when the system refuses it).
  void disableSegmentation() { m_bSegment = false; }
  bool segmenting() const { return m_bSegment; }

  static const int m_iMaxBatch = 32;
  // Packets one sendBatch takes: room for a few full trains.
  static const int m_iMaxSendBatch = 64;
  // Bytes of the buffer the datagram hook is handed.
  static const int kHookBufSize = 2048;

  int getSocket() const { return m_iSocket; }
  int ipVersion() const { return m_iIPversion; }
  bool ownsSocket() const { return m_iOwnSocket != 0; }
  // System calls made so far to send (one per sendto, one per sendmmsg of a batch).
  uint64_t sendCalls() const { return m_llSendCalls.load(std::memory_order_relaxed); }

 private:
  void setUDPSockOpt();
  // Waits up to 10 ms for the socket to become readable (or report an error).
  bool waitReadable() const;
  // The checks after a datagram of `res` bytes has landed in the packet's vectors (capacity: the payload
  // room it had): hook datagrams to the hook, short and oversized ones refused, the rest to host order.
  int takeDatagram(sockaddr* addr, bool haveAddr, CPacket& packet, int capacity, int res) const;
  // The descriptor's bound port in host order, asked of the system once and then kept: a bound UDP port does
  // not change. 0 while not known (an adopted descriptor may be bound only after the channel took it).
  int localPort() const;

  mutable std::atomic<bool> m_bSegment{true};
  mutable std::atomic<uint64_t> m_llSendCalls{0};
  // Receive offload: set by open when the system accepted it; close turns it off on an adopted descriptor.
  bool m_bCoalesce = false;
  // A read lands in a unit and then in this room (kOverflow bytes per datagram of the batch, made at the first
  // read): what a joined train brings after its first datagram. Only the receiving thread touches these.
  static const int kOverflow = 65536;
  mutable std::vector<char> m_Overflow;
  // Per datagram of the last batch that was a train: the datagram size, the train's bytes, and how many bytes
  // of the second datagram on landed in the unit after the first (copied to m_Spill, m_iSpillStride apart).
  struct Train {
    int seg = 0;
    int len = 0;
    int spill = 0;
  };
  mutable Train m_Trains[m_iMaxBatch];
  mutable std::vector<char> m_Spill;
  mutable int m_iSpillStride = 0;
  int m_iOwnSocket;
  int m_iHook;
  int m_iIPversion;
  int m_iSocket;
  int m_iSndBufSize;
  int m_iRcvBufSize;
  // Known bound port of m_iSocket (0: ask the system); reset by open and close.
  mutable std::atomic<int> m_iLocalPort{0};
  // What the hook is handed: zero past the datagram, as a fresh buffer would be. Only the receiving thread
  // touches it; m_iHookUsed bytes at its start hold the last hook datagram and are cleared before the next.
  mutable char m_HookBuf[kHookBufSize] = {};
  mutable int m_iHookUsed = 0;
};
