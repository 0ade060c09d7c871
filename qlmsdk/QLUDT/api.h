// The socket table behind the UDT functions: socket ids, states, multiplexers (one per UDP port), the last
// error of each thread and the garbage-collection thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "cache.h"
#include "channel.h"
#include "common.h"
#include "core.h"
#include "platform/base/thread.h"
#include "queue.h"
#include "udt.h"

class CUDTSocket {
 public:
  CUDTSocket();
  ~CUDTSocket();
  CUDTSocket(const CUDTSocket&) = delete;
  CUDTSocket& operator=(const CUDTSocket&) = delete;

  int m_iUDPSock = 0;
  // Written under the control lock by close and the garbage collector while queries read it without it.
  std::atomic<int> m_Status{INIT};
  // Under the control lock: set by the one close that runs, so a second close of the socket from another
  // thread, or the broken-socket sweep, leaves it to that one.
  bool m_bClosing = false;
  uint64_t m_TimeStamp = 0;  // under the control lock
  int m_iIPversion = AF_INET;
  sockaddr* m_pSelfAddr = nullptr;
  sockaddr* m_pPeerAddr = nullptr;
  UDTSOCKET m_SocketID = 0;
  CUDT* m_pUDT = nullptr;
  int m_iMuxID = 0;
  int m_iPeerOldVer = 0;
  int m_iPeerNewVer = 0;
  int m_bPeerFlag = 0;
};

struct CMultiplexer {
  CSndQueue* m_pSndQueue = nullptr;
  CRcvQueue* m_pRcvQueue = nullptr;
  CChannel* m_pChannel = nullptr;
  CTimer* m_pTimer = nullptr;
  int m_iPort = 0;
  int m_iIPversion = AF_INET;
  int m_iMSS = 0;
  int m_iRefCount = 0;
  bool m_bReusable = false;
};

class CUDTUnited {
 public:
  CUDTUnited();
  ~CUDTUnited();
  CUDTUnited(const CUDTUnited&) = delete;
  CUDTUnited& operator=(const CUDTUnited&) = delete;

  int startup();
  int cleanup();
  UDTSOCKET newSocket(int af, int type);
  int bind(UDTSOCKET u, const sockaddr* name, int namelen, int hook);
  int bind2(UDTSOCKET u, int udpsock, int hook);
  int connect(const UDT_CONNECT_PARAM& param);
  int close(UDTSOCKET u);
  int getsockname(UDTSOCKET u, sockaddr* name, int* namelen);
  UDTSTATUS getStatus(UDTSOCKET u);
  CUDTSocket* locate(UDTSOCKET u);
  CUDT* lookup(UDTSOCKET u);
  void setError(const CUDTException& e);
  CUDTException& getError();

  // For tests: the multiplexer count and the reference count of the one on `port`.
  int multiplexerCount();
  int multiplexerRefCount(int port);
  size_t closedCount();
  int32_t idSeed() const { return m_SocketIDSeed; }

 private:
  void updateMux(CUDTSocket* s, const sockaddr* addr, const int* udpsock, int hook);
  void checkBrokenSockets();
  void removeSocket(UDTSOCKET u);
  void garbageCollect();

  std::map<UDTSOCKET, CUDTSocket*> m_Sockets;
  std::mutex m_ControlLock;
  std::mutex m_IDLock;
  int32_t m_SocketIDSeed;
  std::vector<CMultiplexer> m_vMultiplexer;
  CCache* m_pCache;
  bool m_bClosing = false;
  std::mutex m_GCStopLock;
  std::condition_variable m_GCStopCond;
  std::mutex m_InitLock;
  bool m_bGCStatus = false;
  tv::Thread m_GCThread;
  std::map<UDTSOCKET, CUDTSocket*> m_ClosedSockets;
};

// The process's socket table.
CUDTUnited& UDTTable();
