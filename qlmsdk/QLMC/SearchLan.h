// Finding devices on the local network: the LAN search server (broadcast search requests, replies turned into
// device records), the broadcast server the application exchanges its own datagrams through, and the
// engine's list of devices recently seen on the LAN.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/thread.h"
#include "qlmsdk/QLMC/QlClient.h"

class CCWorker;

constexpr int QLMC_LAN_REQUEST_MAX = 1024;
constexpr int QLMC_LAN_NAME_MAX = 100;

// What a search asks for; the first criterion set wins (number, card type, name, else all of a variety).
struct LanSearchCriteria {
  char group[4] = {};
  int nbr = 0;
  int cardType = 0;
  int variety = 0;
  std::string name;
  bool Empty() const { return nbr < 1 && cardType < 1 && variety < 1 && name.empty(); }
};

// Writes the search request into `out` (QLMC_LAN_REQUEST_MAX bytes) and gives its size; a size above the
// maximum means the request does not fit (nothing past the maximum is written).
int BuildLanSearchRequest(uint8_t* out, int port, int seq, const LanSearchCriteria& c);
// A device's search reply (first word 2) as a record. `queryForm`: the device query's reading (no number
// text, private data only when its size field lies inside the datagram). False when it is not a reply.
bool ParseLanSearchReply(const uint8_t* data, int len, const char* ip, bool queryForm, STLANDEVICE& out);
// The compact reply of small devices: false when `data` is not one.
bool ParseLanCompactReply(const uint8_t* data, int len, const char* ip, STLANDEVICE& out);

class CSearchLan {
 public:
  enum { MODE_SEARCH = 0, MODE_BROADCAST = 2 };
  // `bindAddr`: local IPv4 text for the search socket, null or empty for the default.
  CSearchLan(int localPort, int devicePort, CCWorker* engine, int mode, const char* bindAddr);
  virtual ~CSearchLan();
  CSearchLan(const CSearchLan&) = delete;
  CSearchLan& operator=(const CSearchLan&) = delete;

  bool IsRunning() const { return m_bRunning; }
  int LocalPort() const { return m_nLANSPort.load(); }
  int AnyPort() const { return m_nAnyPort.load(); }
  int Sequence() const { return m_nSeq.load(); }
  int SearchType() const { return m_nSearchType.load(); }

  bool StartSearch(const char* group, int nbr, int cardType, int variety, const char* name, int timeoutMs, int flag,
                   int frequency, bool normal);
  void SetSearchType(int type);
  int SetLocalNetCard(const char* addr);
  bool SendBroadcast(const uint8_t* data, int len, const char* ip, int port);
  void SetChannelBit(int loch, bool connecting);
  bool ChannelBit(int loch) const;

  // The engine sets when the current search ends (GetTimeMs milliseconds, 0: none pending).
  // A new end time belongs to a new search, which is not closed yet.
  void SetEndTime(uint64_t ms) {
    std::lock_guard<std::mutex> lk(m_reqLock);
    m_bEnded = false;
    m_nEndTime = ms;
  }
  uint64_t EndTime() const { return m_nEndTime.load(); }
  // Reads and clears the flag a search sets when it noticed the local address changed.
  bool TakeClearFlag() { return m_bClearCacheFlag.exchange(false); }
  bool ClearFlag() const { return m_bClearCacheFlag.load(); }

 private:
  int ReCreateLANSocket(uint8_t localOut[4], const char* addr);
  void CreateAnySocket(const char* addr);
  int OpenUdp(const char* addr, int port, bool retryAnyPort);
  void SendDefaultSearch();
  int SendTo(int sock, const uint8_t* data, int len, const char* ip, int port);
  bool StartRecv();
  void RecvSearchProc();
  void SendSearchProc();
  void StopThreads();
  void ParseSearchReply(const uint8_t* data, int len, const char* ip);
  void RunLog(const char* text);

  CCWorker* m_pWorker;
  const int m_nMode;
  std::string m_strBindAddr;
  std::atomic<int> m_nLANSPort{0};
  const int m_nDevicePort;
  std::atomic<int> m_nAnyPort{0};
  std::atomic<int> m_nSearchType{2};
  std::atomic<int> m_nSeq{1};
  std::atomic<uint64_t> m_nEndTime{0};
  std::atomic<bool> m_bClearCacheFlag{false};
  std::atomic<bool> m_bRunning{false};
  std::atomic<uint32_t> m_channelBits[8] = {};

  // Sockets and the remembered addresses: replaced only under m_sockLock, which every use of a socket holds.
  std::mutex m_sockLock;
  int m_SocketLANS = 0;
  int m_SocketAny = 0;
  uint8_t m_localIP[4] = {};
  uint8_t m_gateway[4] = {};
  uint8_t m_defaultReq[32] = {};
  int m_nDefaultLen = 0;

  // The current search: guarded by m_reqLock.
  std::mutex m_reqLock;
  uint8_t m_uchSearchData[QLMC_LAN_REQUEST_MAX] = {};
  int m_nNeedSend = 0;
  LanSearchCriteria m_criteria;
  int m_nTimeout = 0;
  uint64_t m_nSendTime = 0;
  bool m_bEnded = false;

  tv::Thread m_recvThread, m_sendThread;
  std::atomic<bool> m_bStopRecv{false}, m_bStopSend{false};
  // The sender's 100 ms wait between its looks at the network, ended at once by its stop.
  std::mutex m_sendWaitLock;
  std::condition_variable m_sendWait;
};

// The engine's list of devices recently seen on the LAN, keyed by number text ("A12").
class CCHelper {
 public:
  CCHelper() = default;
  virtual ~CCHelper();
  CCHelper(const CCHelper&) = delete;
  CCHelper& operator=(const CCHelper&) = delete;

  bool StartLanSearchThread(CCWorker* engine);
  void StopThread() { m_bStop = true; }
  bool FindDevice(const char* group, int nbr, char* ipOut, int* portOut);
  bool FindDeviceByNbrText(const char* text, char* ipOut, int* portOut);
  void ClearList();
  size_t Size();
  // Calls `cb` for every fresh entry in key order.
  void ReportDevices(qlkLANSerchCallBack cb);

  static std::string Key(const char* group, int nbr);

 private:
  struct Entry {
    STLANDEVICE device;
    uint64_t seen;
  };
  static bool Fresh(const Entry& e);

  CCWorker* m_pWorker = nullptr;
  std::mutex m_lock;
  std::map<std::string, Entry> m_list;  // guarded by m_lock
  tv::Thread m_thread;
  std::atomic<bool> m_bStop{false};
};
