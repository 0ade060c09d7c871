// The in-process mobile helper (helper type 3, the kind the application enables): keeps pre-connections to
// its device numbers alive inside this process and publishes, for each connected one, the device's address
// and the bound UDP socket its link runs on, so a channel to that number can start from them. One per
// engine; its command thread is stopped and joined when it is stopped or deleted.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "CCWorkerIf.h"
#include "CVirtualChannel.h"
#include "platform/base/thread.h"

// The 528-byte device-number list record (integers little-endian): group (4), number, channel, user name
// (256), password (256), connect type (filled on the way out, ignored on the way in).
struct HelpNbrRecord {
  char chGroup[4] = {};  // up to 3 letters, terminated
  int32_t nNbrNo = 0;
  int32_t nChannel = 0;
  char chUser[256] = {};  // terminated
  char chPassword[256] = {};
  int32_t nConnectType = 0;
};
constexpr int kHelpNbrRecordSize = 528;
HelpNbrRecord QlmGetHelpNbr(const uint8_t* in);
void QlmPutHelpNbr(const HelpNbrRecord& r, uint8_t* out);

// A helper entry's connect parameters: a number connect with a local try and the entry's credentials.
template <class Entry>
STCONNECTPARAM HelpEntryParams(const Entry& e, int localChannel, int pathMode, int linkKind) {
  STCONNECTPARAM p;
  p.nConnectMode = 1;
  p.nLocalChannel = localChannel;
  p.nChannel = e.channel;
  p.nNbrNo = e.nbr;
  std::memcpy(p.chGroup, e.group, sizeof p.chGroup);
  p.bLocalTry = 1;
  std::memcpy(p.chUser, e.user, sizeof p.chUser);
  std::memcpy(p.chPassword, e.password, sizeof p.chPassword);
  p.nPathMode = pathMode;
  p.nLinkKind = linkKind;
  return p;
}

class CCHelpCtrlM : public CCHelpCtrl {
 public:
  static constexpr int kOldMs = 30000;       // a link older than this is no longer restarted at once
  static constexpr int kKeepAliveMs = 5000;  // keep-alive period of a connected link
  static constexpr int kCycleMs = 50;
  // The network card whose address change restarts the links (a setting; the engine's card by default).
  static std::string s_netCard;

  CCHelpCtrlM(CCWorkerIf* engine, int extra);
  ~CCHelpCtrlM() override;
  CCHelpCtrlM(const CCHelpCtrlM&) = delete;
  CCHelpCtrlM& operator=(const CCHelpCtrlM&) = delete;

  int GetHelpType() const override { return 3; }
  // 1 with the link address and bound UDP socket, 2 relayed, 0 nothing yet.
  int SearchNBRNO(STVLINK& query) override;
  int AddRemoteConnect(const char* group, int nbr, int sock, const char* ip, int port) override;

  int SetHelpNBRNO(const void* list, int size);
  int GetHelpNBRNO(void* out, int* size);
  void DelHelpNBRNO(const char* group, int nbr);
  // Ends the command thread (joined) and frees every pre-connection; the engine then deletes the helper.
  void StopHelp();

  // For tests: an entry's connect type and reconnect count (-1: no such entry), and the cycles run.
  int ConnectType(const char* group, int nbr);
  int Reconnects(const char* group, int nbr);
  size_t Size();
  uint32_t Cycles() const { return m_nCycles.load(); }

 private:
  struct Entry {
    char group[4] = {};
    int32_t nbr = 0;
    int32_t channel = 0;
    // Credentials stay whole here: a restart builds its parameters from these.
    char user[256] = {};
    char password[256] = {};
    sockaddr_in addr{};
    int32_t connectType = 0;
    int32_t reconnects = 4;
    int32_t udpSocket = 0;
    bool ipChanged = false;
    uint64_t keepAliveTime = 0;
    std::unique_ptr<CCVirtualChannel> vc;
  };

  static std::string Key(const char* group, int nbr);
  STCONNECTPARAM Params(const Entry& e, int localChannel) const;
  CCVirtualChannel::Notice Notice();
  void WorkCmdProc();
  void CheckIPChange();
  void VirtualConnect();
  void Publish();
  void Restart(Entry& e);
  void StopAll();
  bool WaitStop(int ms);

  CCWorkerIf* const m_pWorker;
  const int m_nExtra;  // kept, not acted on
  std::mutex m_lock;
  std::map<std::string, Entry> m_table;  // guarded by m_lock
  uint8_t m_localIP[4] = {};             // command thread only
  std::atomic<bool> m_bThreadEnded{false};
  std::atomic<uint32_t> m_nCycles{0};
  std::mutex m_stopLock;
  std::condition_variable m_stopCv;
  std::atomic<bool> m_bStopping{false};
  tv::Thread m_cmdThread;
};

// The engine's glue for helper type 3: makes one, and forwards the list calls and the stop to it (false, 0
// and nothing for other helpers).
std::unique_ptr<CCHelpCtrl> MakeMobileHelper(CCWorkerIf* engine, int extra);
bool MobileHelperSetNbr(CCHelpCtrl* help, const void* list, int size);
int MobileHelperGetNbr(CCHelpCtrl* help, void* out, int* size);
void MobileHelperDelNbr(CCHelpCtrl* help, const char* group, int nbr);
void MobileHelperStop(CCHelpCtrl* help);
