// The mobile helper links: for every device number the application names, a ready transport link through a
// relay is prepared in the background (index servers, then the servers they name, which tell the relays,
// then a connect to a relay), so that a light channel to that device can start from a link that exists.
// The engine keeps the newest one; it stops its walk and relay-connect threads and closes what it holds
// when it is deleted (at the latest when the engine is released).
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MobileChannel.h"
#include "platform/base/thread.h"

class CCWorkerIf;

class CMobileHelp : public CMobileHelpIf {
 public:
  static constexpr int kRecordSize = 12;  // group (4 bytes), number, device channel (LE int32 each)

  explicit CMobileHelp(CCWorkerIf* engine);
  ~CMobileHelp() override;
  CMobileHelp(const CMobileHelp&) = delete;
  CMobileHelp& operator=(const CMobileHelp&) = delete;

  // Adds an entry per 12-byte record unless one exists; the record count, 0 when `len` is no multiple of 12.
  int SetNewHelp(const void* records, int len);
  int GetStatus(const _CONNECT_DATA& key, int* sock, CMobileChannel* channel) override;
  int Reconnect(const _CONNECT_DATA& key) override;

  // For tests: the entries and one entry's state and ready link (-1: no such entry).
  size_t EntryCount();
  int State(const char* group, int nbr, int channel);
  int LinkSocket(const char* group, int nbr, int channel);

 private:
  struct TurnThread {
    tv::Thread thread;
    std::atomic<bool> done{false};
  };

  static std::string Key(const char* group, int nbr, int channel);
  _CONNECT_DATA* Find(const _CONNECT_DATA& key);  // m_lock held
  void AddEntry(const char group[4], int nbr, int channel);
  void ConnProc();
  void ConnTurnProc(_CONNECT_DATA* e);
  bool LoadIndexServers(_CONNECT_DATA& e);
  void SendIndexQuery(_CONNECT_DATA& e);
  int RecvIndexReply(_CONNECT_DATA& e);
  bool SendTurnQuery(_CONNECT_DATA& e);
  int RecvTurnReply(_CONNECT_DATA& e);
  int ConnectTurn(const _CONNECT_DATA& e, const sockaddr_in& relay);
  bool WaitStop(int ms);
  void CloseLink(int& sock);

  CCWorkerIf* const m_pWorker;
  std::mutex m_lock;
  std::map<std::string, std::unique_ptr<_CONNECT_DATA>> m_entries;  // guarded by m_lock
  std::vector<std::unique_ptr<TurnThread>> m_turnThreads;           // guarded by m_lock

  std::mutex m_stopLock;
  std::condition_variable m_stopCv;
  std::atomic<bool> m_bStop{false};
  tv::Thread m_walkThread;
};
