// The helper client (helper type 2): mirrors the pre-connections of a local helper server in another
// process over its command port, answers searches from the mirror and asks the server for numbers it does
// not hold yet.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "CCWorkerIf.h"
#include "CHelpLink.h"
#include "platform/base/thread.h"

class CCHelpCtrlP : public CCHelpCtrl {
 public:
  explicit CCHelpCtrlP(CCWorkerIf* engine);
  ~CCHelpCtrlP() override;
  CCHelpCtrlP(const CCHelpCtrlP&) = delete;
  CCHelpCtrlP& operator=(const CCHelpCtrlP&) = delete;

  // 0 while not linked or not mirrored (an add request then goes to the server); else the record's
  // connect type with its address copied into the query.
  int SearchNBRNO(STVLINK& query) override;
  int AddRemoteConnect(const char*, int, int, const char*, int) override { return 0; }
  int GetHelpType() const override { return 2; }
  int GetHelpNBRNO(void* out, int* size);

  bool Linked() const { return m_sock.load() > 0; }
  size_t MirrorSize();

 private:
  void KeeperProc();
  void RecvProc(int fd);
  bool Connect();
  bool SendFrame(const uint8_t* frame, int len);

  CCWorkerIf* m_pWorker;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_sock{0};
  std::mutex m_mirrorLock;
  std::map<std::string, HelpVLinkRecord> m_mirror;  // guarded by m_mirrorLock
  std::mutex m_sendLock;  // one frame at a time on the server link (keep-alives and add requests)
  tv::Thread m_keeper, m_recv;
};
