// What one multiplexer shares among the RUDP sockets bound to its UDP port: the channel (RUDP packets
// in and out, every other datagram to the hook), the packet units, the paced send queue (a heap of
// connections by next send time) and the receive queue (finds the connection of every packet, runs
// handshakes and timers).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "VtlSDK/src/rudp/packet.h"

namespace VTL_UDT {

class CUDT;

// The process-wide timer event: wakes selects and waiting senders when buffers change.
void triggerTimerEvent();
void waitForTimerEvent();  // at most 10 ms

class CTimerWait {
 public:
  // Sleeps until the tick clock reaches `nextTime`, in steps of at most 10 ms; interrupt() ends it.
  void sleepto(uint64_t nextTime);
  void interrupt();
  void tick();

 private:
  std::atomic<uint64_t> m_ullSchedTime{0};
  std::mutex m_TickLock;
  std::condition_variable m_TickCond;
};

// Receive hook for datagrams that are not RUDP packets.
using PacketHook = void (*)(int fd, const char* data, int len, const sockaddr* from, int fromlen);
void setPacketHook(PacketHook hook);

class CChannel {
 public:
  explicit CChannel(int version = AF_INET) : m_iIPversion(version), m_iSockAddrSize(version == AF_INET ? 16 : 28) {}
  void open(const sockaddr* addr = nullptr);  // throws CUDTException
  void open(int udpsock);
  void close();
  void getSockAddr(sockaddr* addr) const;
  int sendto(const sockaddr* addr, CPacket& packet) const;
  int recvfrom(sockaddr* addr, CPacket& packet) const;
  void setSndBufSize(int n) { m_iSndBufSize = n; }
  void setRcvBufSize(int n) { m_iRcvBufSize = n; }
  int getSocket() const { return m_iSocket; }
  int ipVersion() const { return m_iIPversion; }

 private:
  void setUDPSockOpt();
  int m_iIPversion;
  int m_iSockAddrSize;
  int m_iSocket = -1;
  int m_iSndBufSize = 65536;
  int m_iRcvBufSize = 65536;
};

struct CUnit {
  CPacket m_Packet;
  // 0 free, 1 holds data, 3 dropped message. The receive worker fills a free unit; the reader hands it
  // back by storing 0 after its last read of the packet.
  std::atomic<int> m_iFlag{0};
};

class CUnitQueue {
 public:
  int init(int size, int mss, int version);
  ~CUnitQueue();
  CUnit* getNextAvailUnit();
  void release(CUnit* u) {
    u->m_iFlag = 0;
    --m_iCount;
  }
  std::atomic<int> m_iCount{0};  // units in use
  int size() const { return m_iSize; }

 private:
  void increase();
  struct Block {
    std::vector<CUnit> units;
    std::vector<char> storage;
    Block(int n, int mss) : units(size_t(n)), storage(size_t(n) * size_t(mss)) {
      for (int i = 0; i < n; ++i) units[size_t(i)].m_Packet.m_pcData = &storage[size_t(i) * size_t(mss)];
    }
  };
  std::vector<Block*> m_Blocks;
  size_t m_iBlock = 0;
  size_t m_iUnit = 0;
  int m_iSize = 0;
  int m_iMSS = 0;
  int m_iBlockSize = 0;
};

struct CSNode {
  CUDT* m_pUDT;
  uint64_t m_llTimeStamp = 1;
  int m_iHeapLoc = -1;
};

class CSndUList {
 public:
  CSndUList();
  void update(CUDT* u, bool reschedule = true);
  int pop(sockaddr_storage& addr, CPacket& pkt);
  void remove(CUDT* u);
  uint64_t getNextProcTime();
  void insert(uint64_t ts, CUDT* u);

  std::mutex* m_pStateLock = nullptr;  // the send queue's state lock, taken by pop before m_ListLock
  std::mutex* m_pWindowLock = nullptr;
  std::condition_variable* m_pWindowCond = nullptr;
  CTimerWait* m_pTimer = nullptr;

 private:
  void insert_(uint64_t ts, CUDT* u);
  void remove_(CUDT* u);
  std::vector<CSNode*> m_pHeap;  // grows when more connections are due than it holds
  std::vector<char> m_Payload;   // the packet pop returned last (used by the send worker only)
  int m_iLastEntry = -1;
  std::mutex m_ListLock;
};

class CSndQueue {
 public:
  ~CSndQueue();
  void init(CChannel* c, CTimerWait* t);
  int sendto(const sockaddr* addr, CPacket& packet);
  // Serialises the data-path state of the multiplexer's connections (see CUDT::stateLock); taken before
  // the send list's lock.
  std::mutex m_StateLock;
  CSndUList* m_pSndUList = nullptr;
  CChannel* m_pChannel = nullptr;
  CTimerWait* m_pTimer = nullptr;

 private:
  void worker();
  std::thread m_WorkerThread;
  std::mutex m_WindowLock;
  std::condition_variable m_WindowCond;
  std::atomic<bool> m_bClosing{false};
};

struct CRNode {
  CUDT* m_pUDT;
  uint64_t m_llTimeStamp = 1;
  CRNode* m_pPrev = nullptr;
  CRNode* m_pNext = nullptr;
  std::atomic<bool> m_bOnList{false};  // cleared by the receive worker; the collector frees the core after
};

class CRcvUList {
 public:
  void insert(CUDT* u);
  void remove(CUDT* u);
  void update(CUDT* u);
  CRNode* m_pUList = nullptr;

 private:
  CRNode* m_pLast = nullptr;
};

class CRcvQueue {
 public:
  ~CRcvQueue();
  // Ends the worker thread (idempotent); the unit queue stays until destruction.
  void stop();
  void init(int qsize, int payload, int version, CChannel* c, CTimerWait* t);
  int recvfrom(int32_t id, CPacket& packet);  // a stored handshake for a blocking connect (waits 1 s)
  int setListener(CUDT* u);
  void removeListener(const CUDT* u);
  void registerConnector(int32_t id, CUDT* u, int version, const sockaddr* addr, uint64_t ttl);
  void removeConnector(int32_t id);
  void setNewEntry(CUDT* u);
  bool ifNewEntry();
  bool onList(const CUDT* u);

  CUnitQueue m_UnitQueue;
  CRcvUList* m_pRcvUList = nullptr;
  CChannel* m_pChannel = nullptr;
  CTimerWait* m_pTimer = nullptr;
  int m_iPayloadSize = 0;

 private:
  void worker();
  void storePkt(int32_t id, CPacket* pkt);
  CUDT* retrieveConnector(const sockaddr* addr, int32_t& id);
  void updateConnStatus();
  void dispatch(const sockaddr_storage& addr, CUnit* unit);
  void dropLog(const sockaddr_storage& addr, const CPacket& pkt);

  struct Connector {
    int32_t id;
    CUDT* u;
    int version;
    sockaddr_storage addr;
    uint64_t ttl;
  };

  std::thread m_WorkerThread;
  std::atomic<bool> m_bClosing{false};
  std::unordered_map<int32_t, CUDT*> m_Hash;  // used by the worker only
  std::mutex m_LSLock;
  CUDT* m_pListener = nullptr;  // guarded by m_LSLock
  std::mutex m_RendezvousLock;
  std::list<Connector> m_Connectors;  // guarded by m_RendezvousLock
  std::mutex m_IDLock;
  std::vector<CUDT*> m_vNewEntry;  // guarded by m_IDLock
  std::mutex m_PassLock;
  std::condition_variable m_PassCond;
  std::map<int32_t, std::deque<CPacket*>> m_mBuffer;  // guarded by m_PassLock
};

}  // namespace VTL_UDT
