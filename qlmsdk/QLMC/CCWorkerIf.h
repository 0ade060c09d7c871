// What a device channel calls in the engine, in the helper and in the legacy channel. The engine, the helper
// and the legacy channel implement these; the channel knows them only through this header.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "QLMCTypes.h"

class CCChannel;
class CRunLog;

// The helper's pre-connection record as the channel fills and reads it.
struct STVLINK {
  int32_t nGroup = 0;  // the group letters as a 32-bit value
  int32_t nNbrNo = 0;
  int32_t nChannel = 0;
  char chUser[256] = {};
  char chPassword[256] = {};
  sockaddr_in devAddr{};    // out: the device's socket address
  int32_t nLinkSocket = 0;  // out: the helper link's socket
};

// The engine's active helper.
class CCHelpCtrl {
 public:
  virtual ~CCHelpCtrl() = default;
  // 0 nothing known; 1 reachable on the LAN or a link the helper holds; 2 use the relay; 3 reachable through
  // the helper over the wide-area network.
  virtual int SearchNBRNO(STVLINK& link) = 0;
  virtual int AddRemoteConnect(const char* group, int nbr, int udpSock, const char* ip, int port) = 0;
  virtual int GetHelpType() const = 0;
};

// The channel side of a link through the local helper.
class CCHelpConnCtrlIf {
 public:
  virtual ~CCHelpConnCtrlIf() = default;
  virtual bool ConnectHelper(const uint8_t* request, int len) = 0;
  virtual int RecvConnectResult(uint8_t* reply, int len) = 0;
  // Bytes the helper link's socket took (0 when it would block), negative on failure.
  virtual int SendData(const uint8_t* data, int len) = 0;
  virtual int SendKeepAlive() = 0;
  virtual int RecvData(uint8_t* buf, int len) = 0;
  virtual void DisConnect() = 0;
  virtual int Socket() const = 0;
};

// The legacy channel that takes over a link whose device speaks the older protocol.
class CCOldChannelIf {
 public:
  virtual ~CCOldChannelIf() = default;
  virtual bool SendData(uint8_t type, const uint8_t* data, int len) = 0;
  virtual bool DisConnect() = 0;
  // True once the legacy channel's link has ended for good (the engine then removes its owner).
  virtual bool HasEnded() { return false; }
  // True on one of the legacy channel's own threads (the engine then defers deleting its owner).
  virtual bool IsOwnThread() const { return false; }
};

// The engine (one per process).
class CCWorkerIf {
 public:
  virtual ~CCWorkerIf() = default;

  // Settings and fields.
  virtual int GetUdpSocket() = 0;  // the engine's one local UDP descriptor; 0 or less: none
  // Copies the application's user connect data (0 to 128 bytes) into `out`; returns its length.
  virtual int GetUserConnectData(uint8_t* out, int size) = 0;
  virtual void GetVersion(int16_t parts[4]) = 0;  // 2.0.0.22
  virtual int GetDropMode() = 0;
  virtual int GetMTU() = 0;
  virtual CCHelpCtrl* GetHelpCtrl() = 0;
  virtual CRunLog* GetRunLog() = 0;  // the engine's per-day run log

  // Notifications (each runs on the caller's thread).
  virtual void NotifyConnectChange(int localChannel, uint8_t type, const char* msg, int value, const char* file,
                                   int line, const char* func, int userDataLen, const char* userData) = 0;
  virtual void NotifyNormalData(int localChannel, uint8_t type, const uint8_t* data, int size, int v1, int v2) = 0;
  virtual void NotifyCheckResult(int localChannel, const uint8_t* data, int size) = 0;
  virtual void NotifyChatData(int localChannel, uint8_t type, const uint8_t* data, int size) = 0;
  virtual void NotifyTextData(int localChannel, uint8_t type, const uint8_t* data, int size) = 0;
  virtual void NotifyDownload(int localChannel, uint8_t type, const uint8_t* data, int size, int fileLen) = 0;
  virtual void NotifyPlayData(int localChannel, uint8_t type, const uint8_t* data, int size, int v1, int v2, int count,
                              uint8_t rawType, const uint8_t* rawData, int rawSize, uint64_t time, int frameSeq) = 0;
  virtual void NotifyBufRate(int localChannel, uint8_t type, const uint8_t* data, int size, int rate) = 0;

  // Sockets and links.
  virtual void CloseUDTSocket(int sock) = 0;
  virtual uint32_t GetNetCardIP() = 0;  // network byte order; 0 when unknown
  virtual void AddRemoteConnect(const char* group, int nbr, int udpSock, const char* ip, int port) = 0;
  virtual int FindHelperDevice(const char* group, int nbr, int* unused, char* ipOut, int* portOut) = 0;
  virtual int FindHelperDeviceByNbrText(const char* text, char* ipOut, int* portOut) = 0;

  // Server lists and the device-number caches.
  virtual int GetGroupSvrList(const char* group, CNbrSvrList& out) = 0;
  virtual bool ReadSvrListFile(const char* name, const char* group, std::vector<STCSERVER>& out) = 0;
  virtual bool DownLoadFile(const char* host, const char* path, int port, uint8_t* buf, int* len, int size,
                            int resolveMode, const std::atomic<bool>* stop) = 0;
  // The hosts the server-list files are downloaded from (0 first, 1 second); "" when none.
  virtual const char* GetSvrListHost(int which) = 0;
  // The suffix of the online-server list's download path for the engine's list kind ("/nbr_home.txt", ...).
  virtual const char* GetOnlineListSuffix() = 0;
  virtual bool IgnoreCachedRelay() = 0;
  virtual bool ParseSvrListData(const char* name, const char* group, const uint8_t* body, int len) = 0;
  virtual int GetNbrNoInfo(const char* group, int nbr, std::vector<STCSERVER>& servers, sockaddr_in* addr, char* ipText,
                           int* port, int* sock, int* linkKind) = 0;
  virtual void SetNbrNoAddr(const char* group, int nbr, const std::vector<STCSERVER>& servers, const sockaddr_in& addr,
                            int sock) = 0;
  virtual void UpdateNbrNoInfo(const char* group, int nbr, const std::vector<STCSERVER>& servers,
                               const sockaddr_in& addr, int delta, int sock, int64_t kindAndState) = 0;
  virtual int UpdateNbrLinkList(const char* group, int nbr, int delta) = 0;
  virtual int CheckNbrLinkState(const char* key, char* ipOut, int* port, int* sock) = 0;
  virtual int SetNbrLinkState(const char* key, const char* ip, int port, int sock, int state, bool relay) = 0;
  virtual void ReportConnectTime(const char* group, int nbr, int kind, int holeTime, int64_t startMs,
                                 const sockaddr_in& server) = 0;

  // NAT probes and hole punching.
  // Merges the engine's NAT records into 6-byte probe entries (IPv4 address, port); returns their count.
  virtual int GetNatList(std::vector<uint8_t>& probeList, const sockaddr_in& server) = 0;
  virtual int SendNatProbe(int udpSock, const sockaddr_in& server, int nbr, const uint8_t* list, int len) = 0;
  virtual int TakeNatReplies(int udpSock, int nbr, std::vector<UDP_PACKAGE>& out) = 0;
  // Starts (or finds) the hole punch for the number; its result comes back through CCChannel::OnHoleResult.
  virtual void* AddHole(CCChannel* channel, const char* group, int nbr, int devChannel, bool localTry,
                        const std::vector<STCSERVER>& servers, int natType) = 0;

  // Makers of the objects a channel owns.
  virtual CCOldChannelIf* NewOldChannel(CCChannel* owner, int flag) = 0;
  virtual CCHelpConnCtrlIf* NewHelpConnCtrl() = 0;
};
