// The local helper server (helper type 1): keeps pre-connections to a list of device numbers and serves
// other processes of the same user on the phone: on the command port they read its pre-connections and add
// numbers, on the data port a device channel has the server connect to a device over a pre-connection's
// address and relays through it. Clients of another user are refused at accept, and credentials never go
// out in the records the command port sends.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CCWorkerIf.h"
#include "CHelpCtrl.h"
#include "CHelpLink.h"
#include "CVirtualChannel.h"
#include "QLMCTypes.h"
#include "platform/base/thread.h"

// The channel that serves one data client (by default a device channel of the engine whose events go back
// to the client as helper frames).
class CHelpServed {
 public:
  virtual ~CHelpServed() = default;
  virtual bool Send(uint8_t type, const uint8_t* data, int len) = 0;
  // Writes the link information record into `out` (at most `room` bytes); its length, or -1 when none.
  virtual int LinkInfo(uint8_t* out, int room) = 0;
};

// True when the TCP peer of `fd` (a loopback connection) belongs to this process's user.
bool QlmPeerIsSameUser(int fd);

class CCHelpCtrlH : public CCHelpCtrl {
 public:
  // Makes the channel that serves a data client's connect request (the local channel is the client's
  // socket). Tests replace it.
  static std::function<std::unique_ptr<CHelpServed>(CCWorkerIf*, const STCONNECTPARAM&)> s_makeServed;

  explicit CCHelpCtrlH(CCWorkerIf* engine);
  ~CCHelpCtrlH() override;
  CCHelpCtrlH(const CCHelpCtrlH&) = delete;
  CCHelpCtrlH& operator=(const CCHelpCtrlH&) = delete;

  int SearchNBRNO(STVLINK&) override { return 0; }
  int AddRemoteConnect(const char*, int, int, const char*, int) override { return 0; }
  int GetHelpType() const override { return 1; }

  // Adds (or, while unused, updates) pre-connections from 528-byte list records; returns 0.
  int SetHelpNBRNO(const void* list, int size);
  // Copies the list out: 1, -1 when `*size` is too small, 0 while the server is not listening.
  int GetHelpNBRNO(void* out, int* size);
  void DelHelpNBRNO(const char* group, int nbr);
  // A pre-connection's connect change (on its thread; never waits for the table lock).
  void GetVirtualIP(int localChannel, int changeType, const char* message);

  bool Listening() const { return m_cmdSock.load() > 0 && m_dataSock.load() > 0; }
  // Keep-alives taken from command clients so far.
  uint64_t KeepAlivesTaken() const { return m_keepAlives.load(); }
  // Data clients whose worker has started its silence count so far.
  uint64_t DataClientsStarted() const { return m_dataStarted.load(); }

 private:
  struct Entry {
    char group[4] = {};
    int32_t nbr = 0;
    int32_t channel = 0;
    // The credentials stay whole here: a restart uses these, not the record's short fields.
    char user[256] = {};
    char password[256] = {};
    int32_t connectType = 0;
    int32_t reconnects = 0;
    uint64_t keepAliveTime = 0;
    std::unique_ptr<CCVirtualChannel> vc;
  };
  struct CmdClient {
    int fd = 0;
    uint64_t lastKeepAlive = 0;
    uint64_t lastSeen = 0;  // last keep-alive, or the accept before the first
  };
  struct DataClient {
    int fd = 0;
    uint64_t start = 0, lastRecv = 0;
    std::unique_ptr<CHelpServed> served;  // data-client thread only
    tv::Thread thread;
    std::atomic<bool> done{false};
  };

  bool Listen(int port, std::atomic<int>& out);
  void CmdAcceptProc();
  void DataAcceptProc();
  void UpkeepProc();
  void WorkDataProc(DataClient* c);
  void CmdClientPass();
  void PreconnectPass();
  void ApplyNotices();
  void AddNbr(const char* group, int nbr, int channel, const char* user, const char* password);
  STCONNECTPARAM Params(const Entry& e, int localChannel, int pathMode) const;
  void ServeRequest(DataClient* c, const uint8_t* req);
  void ReapDataClients(bool all);
  // Reads a frame head: 1 with type and length, 0 when nothing came or the type is not in `types`,
  // -1 when the receive failed.
  int ReadHead(int fd, const std::vector<uint8_t>& types, uint8_t& type, int32_t& len);
  bool ReadExact(int fd, uint8_t* out, int len);

  CCWorkerIf* m_pWorker;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_cmdSock{0}, m_dataSock{0};
  std::atomic<uint64_t> m_keepAlives{0};
  std::atomic<uint64_t> m_dataStarted{0};

  std::mutex m_preLock;
  std::map<std::string, Entry> m_table;   // guarded by m_preLock
  std::map<int, CmdClient> m_cmdClients;  // guarded by m_preLock

  std::mutex m_dataLock;
  std::list<std::unique_ptr<DataClient>> m_dataClients;  // guarded by m_dataLock

  std::mutex m_noticeLock;
  std::vector<std::pair<int, int>> m_notices;  // guarded by m_noticeLock: (local channel, change type)

  tv::Thread m_upkeep, m_cmdAccept, m_dataAccept;
};

// The engine's glue for the helpers of types 1 (this server) and 2 (its client, CHelpClient.h): makes one,
// and forwards the list calls to a helper of type 1 (the list copy also to type 2). Other helpers: false, 0
// and nothing.
std::unique_ptr<CCHelpCtrl> MakeLocalHelper(CCWorkerIf* engine, int type);
bool LocalHelperSetNbr(CCHelpCtrl* help, const void* list, int size);
int LocalHelperGetNbr(CCHelpCtrl* help, void* out, int* size);
void LocalHelperDelNbr(CCHelpCtrl* help, const char* group, int nbr);

// Writes one list record per table entry, in key order, when `*size` has room for them all: 1 with `*size`
// set to their length, else -1 with nothing written.
template <class Map, class ToRecord>
int QlmCopyHelpList(const Map& table, void* out, int* size, ToRecord toRecord) {
  const int need = kHelpNbrRecordSize * int(table.size());
  if (*size < need) return -1;
  auto* b = static_cast<uint8_t*>(out);
  int i = 0;
  for (const auto& [key, e] : table) QlmPutHelpNbr(toRecord(e), b + kHelpNbrRecordSize * i++);
  *size = need;
  return 1;
}
