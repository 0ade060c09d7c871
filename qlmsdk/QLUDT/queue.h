// Per-port send and receive queues: the unit pool, the send schedule ring and its worker, the receive worker
// that routes datagrams to sockets, the socket hash and the list of sockets still connecting.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "channel.h"
#include "common.h"
#include "packet.h"
#include "platform/base/thread.h"

class CUDT;

struct CUnit {
  CPacket m_Packet;
  // 0 free, 1 holding data in a receive buffer, 2 read ahead of acknowledgement, 3 dropped, 4 taken by the
  // receive worker for the batch it is receiving (only ever seen under the receive lock).
  std::atomic<int> m_iFlag{0};
};

// The unit pool's in-use count: units with a non-zero flag. The receive worker raises it for every packet it
// places (under the receive lock, the one writer of that side) and resets it when it recounts; the readers
// lower it from their own threads as they free units. Each side counts on a cache line of its own, so the
// worker's raise is a plain store that neither locks the bus nor waits for the line a reader just lowered
// (a locked increment there was the costliest instruction of placing a packet with 32 connections).
class CUnitCount {
 public:
  int load() const {
    return int(m_uRaised.load(std::memory_order_relaxed) - m_uLowered.load(std::memory_order_relaxed));
  }
  operator int() const { return load(); }
  CUnitCount& operator++() {
    m_uRaised.store(m_uRaised.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return *this;
  }
  CUnitCount& operator--() {
    m_uLowered.fetch_add(1, std::memory_order_relaxed);
    return *this;
  }
  CUnitCount& operator=(int v) {
    m_uRaised.store(uint32_t(v) + m_uLowered.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

 private:
  alignas(64) std::atomic<uint32_t> m_uRaised{0};
  alignas(64) std::atomic<uint32_t> m_uLowered{0};
};

class CUnitQueue {
 public:
  CUnitQueue();
  ~CUnitQueue();
  CUnitQueue(const CUnitQueue&) = delete;
  CUnitQueue& operator=(const CUnitQueue&) = delete;

  int init(int size, int mss, int version);
  int increase();
  void shrink();
  CUnit* getNextAvailUnit();
  // A free unit for a datagram that came joined to others in one read: as getNextAvailUnit, and when none is
  // free, the pool grows once its units (the receive worker's taken ones included) are 90 % busy.
  CUnit* getSpareUnit();

  // Links one more block of as many units as the first behind the last; 0, or -1 when out of memory.
  int addBlock();

  struct CQEntry {
    CUnit* m_pUnit;
    char* m_pBuffer;
    int m_iSize;
    CQEntry* m_pNext;
  };

  CQEntry* m_pQEntry = nullptr;
  CQEntry* m_pCurrQueue = nullptr;
  CQEntry* m_pLastQueue = nullptr;
  CUnit* m_pAvailUnit = nullptr;
  int m_iSize = 0;
  CUnitCount m_iCount;
  int m_iMSS = 0;
  int m_iIPversion = 0;
};

struct CSNode {
  CUDT* m_pUDT = nullptr;
  uint64_t m_llTimeStamp = 1;
  int m_iHeapLoc = -1;
};

struct CRNode {
  CUDT* m_pUDT = nullptr;
  uint64_t m_llTimeStamp = 1;
  CRNode* m_pPrev = nullptr;
  CRNode* m_pNext = nullptr;
  std::atomic<bool> m_bOnList{false};
};

class CSndUList {
  friend class CSndQueue;

 public:
  CSndUList();
  ~CSndUList();
  CSndUList(const CSndUList&) = delete;
  CSndUList& operator=(const CSndUList&) = delete;

  void update(const CUDT* u, bool reschedule = true, uint64_t ts = 0);
  // Packs the head socket's next packet and puts the socket back for the one after it. `next` is the time stamp
  // of the head that follows (0: the ring was empty), read under the lock of the same hold that put the socket
  // back, so the worker needs no hold of its own to learn whether to go on.
  int pop(sockaddr*& addr, CPacket& pkt, sockaddr*& fwd, uint64_t& next);
  void remove(const CUDT* u);
  uint64_t getNextProcTime();
  int size();

  static const int m_iArrayCapacity = 4096;

 private:
  void add_head_(uint64_t ts, const CUDT* u);
  void add_head_no_wakeup_worker_(uint64_t ts, const CUDT* u);
  void add_tail_(uint64_t ts, const CUDT* u);
  void add_tail_no_wakeup_worker_(uint64_t ts, const CUDT* u);
  void remove_head_();
  void remove_(const CUDT* u);
  void try_wakeup_worker_();

  CSNode** m_pHeap;
  int m_iArrayLength;
  int m_iHead;
  int m_iTail;
  // Guards the whole ring (head, tail, slots and the entries' positions): each of its steps touches both
  // ends, and one lock held once for them costs a packet one acquisition instead of two.
  std::mutex m_ListLock;
  std::mutex* m_pWindowLock = nullptr;
  std::condition_variable* m_pWindowCond = nullptr;
  CTimer* m_pTimer = nullptr;
  std::atomic<int> m_iWaiting{0};
  // Runs of packets one socket sends in a row while its packets keep coming due (see pop): a run of
  // kMinRun or more ends where a train does, and none is longer than a send batch.
  static const int kMinRun = 24;
  static const int kMaxRun = CChannel::m_iMaxSendBatch;
  // Touched only by pop, on the send worker:
  CUDT* m_pLastPopped = nullptr;  // the socket of the last packet made
  int m_iRun = 0;                 // packets it made in a row
  bool m_bRunGoesOn = false;      // it kept the head for its next packet
};

class CSndQueue {
  friend class CUDT;
  friend class CUDTUnited;

 public:
  CSndQueue();
  ~CSndQueue();
  CSndQueue(const CSndQueue&) = delete;
  CSndQueue& operator=(const CSndQueue&) = delete;

  // Throws CUDTException(3, 1, -1) when the worker cannot start.
  void init(CChannel* c, CTimer* t);
  // Ends and joins the worker (idempotent). After it returns the queue touches no socket any more, so
  // an owner can free its sockets before the queue itself.
  void stop();
  // Sends one control or handshake packet at once, or, on a thread that holds its control packets
  // (holdControl), keeps a copy to send with the others at releaseControl. Gives the packet's length.
  int sendto(const sockaddr* addr, CPacket& packet, const sockaddr* fwd = nullptr, int nbr = 0,
             const char* group = nullptr);
  // From here until releaseControl, control packets that the calling thread sends through any send queue wait
  // (copied) and then leave together, one system call for each port, as offloaded trains where several of
  // the same size go to one peer. The receive worker holds what it makes while it works through one batch
  // of datagrams: an ACK every 5 packets of each connection, which one at a time cost a system call and a
  // crossing of both stacks each. A packet with the number prefix, or too long to copy, goes at once, after
  // what is held, so the order stays. Only the calling thread is held.
  static void holdControl();
  static void releaseControl();
  // Takes the socket out of the schedule and waits until a packet of it that the worker is making or sending
  // is gone; after it returns the worker holds nothing of the socket, so it can be freed.
  void forget(const CUDT* u);
  // Sends the socket's next packet on the calling thread when the worker would send it at once anyway: the
  // socket is not scheduled, the ring is empty and the worker is not sending. Saves the hand-over to the
  // worker (a wake-up) for a message that goes out alone. The packet is made and paced exactly as the worker
  // makes it; the socket joins the ring for what follows. False when the worker must do it.
  bool sendNow(CUDT* u);
  // The shortest time between two pacing wake-ups of the worker, microseconds: a sleep costs a system call
  // and a context switch, more than the gap between two packets of a fast link, so packets due within one
  // quantum leave together.
  static constexpr uint64_t kPacingQuantumUs = 50;
  // System calls the queue's port has made to send, by any thread.
  uint64_t sendCalls() const { return m_pChannel ? m_pChannel->sendCalls() : 0; }
  void setPacing1(bool on) { m_bPacing1 = on; }
  void setPacing2(bool on) { m_bPacing2 = on; }

  CSndUList* m_pSndUList = nullptr;
  // Room for the payload of a packet sent again: a copy of the block, which the socket may reuse as soon as
  // it is acknowledged. No datagram is larger.
  static const int m_iMaxPayload = 65536;

 private:
  void worker();

  tv::Thread m_WorkerThread;
  CChannel* m_pChannel = nullptr;
  CTimer* m_pTimer = nullptr;
  std::mutex m_WindowLock;
  std::condition_variable m_WindowCond;
  // Held by the worker from taking a socket's packet until it is sent.
  std::mutex m_SendingLock;
  // The worker's batch: packets with their payload buffers, destinations and forwarding records.
  std::vector<std::unique_ptr<char[]>> m_Payloads = std::vector<std::unique_ptr<char[]>>(CChannel::m_iMaxSendBatch);
  std::vector<CPacket> m_Batch = std::vector<CPacket>(CChannel::m_iMaxSendBatch);
  std::vector<CPacket*> m_BatchPtr = std::vector<CPacket*>(CChannel::m_iMaxSendBatch);
  std::vector<sockaddr*> m_BatchAddr = std::vector<sockaddr*>(CChannel::m_iMaxSendBatch);
  std::vector<sockaddr*> m_BatchFwd = std::vector<sockaddr*>(CChannel::m_iMaxSendBatch);
  // The socket each packet of the batch came from: what it handed out as it is is released once sent.
  std::vector<CUDT*> m_BatchUDT = std::vector<CUDT*>(CChannel::m_iMaxSendBatch);
  // Releases the send buffer blocks that the first `n` packets of the batch were sent from.
  void releaseBatch(int n);
  std::atomic<bool> m_bClosing{false};
  std::atomic<bool> m_bPacing1{true};
  std::atomic<bool> m_bPacing2{true};
};

class CRcvUList {
 public:
  void insert(const CUDT* u);
  void remove(const CUDT* u);
  void update(const CUDT* u);

  CRNode* m_pUList = nullptr;
  CRNode* m_pLast = nullptr;
};

class CHash {
 public:
  CHash();
  ~CHash();
  CHash(const CHash&) = delete;
  CHash& operator=(const CHash&) = delete;

  void init(int size);
  CUDT* lookup(int32_t id);
  void insert(int32_t id, CUDT* u);
  void remove(int32_t id);

 private:
  struct CBucket {
    int32_t m_iID;
    CUDT* m_pUDT;
    CBucket* m_pNext;
  };
  CBucket** m_pBucket = nullptr;
  int m_iHashSize = 0;
};

class CRendezvousQueue {
 public:
  CRendezvousQueue();
  ~CRendezvousQueue();

  void insert(int32_t id, int ipv, const sockaddr* addr);
  void remove(int32_t id);
  // Id of the first entry with that source address (and that id, unless id is 0); 0 when none.
  bool retrieve(const sockaddr* addr, int32_t& id);
  bool empty();

  struct CRL {
    int32_t m_iID;
    int m_iIPversion;
    sockaddr_in6 m_PeerAddr;
  };

 private:
  std::vector<CRL> m_vRendezvousID;
  std::mutex m_RIDVectorLock;
};

// Takes connection requests addressed to socket id 0 (only the test kit's responder sets one).
class CListener {
 public:
  virtual ~CListener() {}
  virtual int listen(const sockaddr* addr, CPacket& packet) = 0;
};

class CRcvQueue {
  friend class CUDT;
  friend class CUDTUnited;

 public:
  CRcvQueue();
  ~CRcvQueue();
  CRcvQueue(const CRcvQueue&) = delete;
  CRcvQueue& operator=(const CRcvQueue&) = delete;

  // Throws CUDTException(3, 1, -1) when the worker cannot start.
  void init(int size, int payload, int version, int hsize, CChannel* c, CTimer* t);
  // Ends and joins the worker (idempotent). After it returns the queue touches no socket any more; the
  // unit pool stays until the queue is deleted, so sockets whose receive buffers hold units go first.
  void stop();
  int recvfrom(int32_t id, CPacket& packet);
  void setNewEntry(CUDT* u);
  void removeConnector(int32_t id);
  void insertConnector(int32_t id, int ipv, const sockaddr* addr);
  int setListener(CListener* l);
  void removeListener(const CListener* l);
  // Shrinks the unit pool (under the receive lock).
  void shrinkUnits();
  int storedPackets();

  CUnitQueue m_UnitQueue;

 private:
  void worker();
  // Runs the timer check of each socket whose ACK was left pending; keeps those whose tick has not passed.
  void sendDueAcks(std::vector<int32_t>& ackPending);
  // `last`: the packet is the batch's last one.
  // `joined`: a further datagram of a joined train, after the one dispatched just before it; `taken`: when
  // its batch was read.
  void dispatch(sockaddr* addr, CUnit* unit, std::vector<int32_t>& ackPending, uint64_t arrival, bool last,
                bool joined = false, uint64_t taken = 0);
  // Sockets whose blocked reader or sender the current batch must wake (receive worker only).
  std::vector<CUDT*> m_Wake;
  // Units offered to a batch that follows a quiet spell: enough for a burst, few enough to leave a small
  // pool room for the units the sockets hold.
  static const int kQuietBatch = 8;
  bool ifNewEntry();
  CUDT* getNewEntry();
  void storePkt(int32_t id, CPacket* pkt);

  tv::Thread m_WorkerThread;
  CRcvUList* m_pRcvUList = nullptr;
  CHash* m_pHash = nullptr;
  CChannel* m_pChannel = nullptr;
  CTimer* m_pTimer = nullptr;
  int m_iPayloadSize = 0;
  std::atomic<bool> m_bClosing{false};

  std::mutex m_LSLock;
  CListener* m_pListener = nullptr;
  CRendezvousQueue* m_pRendezvousQueue = nullptr;

  std::vector<CUDT*> m_vNewEntry;
  std::mutex m_IDLock;

  std::map<int32_t, CPacket*> m_mBuffer;
  std::mutex m_PassLock;
  std::condition_variable m_PassCond;

  std::mutex m_ConnectorLock;
  std::mutex m_RecvLock;
};
