// The channel's side of stream sharing: the partner thread (requests, buffer maps, play pump), the
// partner-connect thread, the device chunk request and the device's buffer maps and partner lists.
#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "CPartnerCtrl.h"
#include "platform/base/byteorder.h"

namespace {

class ChannelPartnerHost : public CCPartnerHost, public CCPartnerLinkHost {
 public:
  explicit ChannelPartnerHost(CCChannel* ch) : ch_(ch) {}
  CCPartnerLinkHost* LinkHost() override { return this; }

  // What the partner links ask of the channel.
  int32_t OwnPartnerNo() override { return int32_t(tv::getLE32(ch_->m_chPartnerNo)); }
  int32_t DeviceNumber() override { return ch_->m_param.nNbrNo; }
  int32_t DeviceChannel() override { return ch_->m_param.nChannel; }
  void DeviceGroup(char out[4]) override { std::memcpy(out, ch_->m_param.chGroup, 4); }
  uint32_t DeviceIPv4() override { return ch_->m_addrReached.sin_addr.s_addr; }
  const char* UserName() override { return ch_->m_param.chUser; }
  const char* Password() override { return ch_->m_param.chPassword; }
  bool PlayOrDownload() override { return ch_->m_bPlayOrDownload; }
  CCBaseBufferCtrl* LinkBufferCtrl() override { return ch_->m_pBuffer; }
  int SendToDevice(const uint8_t* data, int len) override { return ch_->SendBytes(data, len); }
  int EngineUdpSocket() override { return ch_->m_pWorker ? ch_->m_pWorker->GetUdpSocket() : 0; }
  int LibraryMTU() override { return ch_->m_pWorker ? ch_->m_pWorker->GetMTU() : 1400; }
  uint32_t NetCardIP() override { return ch_->m_pWorker ? ch_->m_pWorker->GetNetCardIP() : 0; }
  void EngineVersion(int16_t parts[4]) override {
    if (ch_->m_pWorker)
      ch_->m_pWorker->GetVersion(parts);
    else
      std::fill(parts, parts + 4, int16_t(0));
  }
  // The partner thread and the partner-connect thread both walk the server marks.
  int ServerCount() override {
    std::lock_guard<std::mutex> g(serverLock_);
    return int(ch_->m_SList.size());
  }
  bool ServerMarked(int i) override {
    std::lock_guard<std::mutex> g(serverLock_);
    return i >= 0 && size_t(i) < ch_->m_SList.size() && ch_->m_SList[size_t(i)].bUsable != 0;
  }
  sockaddr_in ServerAddr(int i) override {
    std::lock_guard<std::mutex> g(serverLock_);
    return i >= 0 && size_t(i) < ch_->m_SList.size() ? ch_->m_SList[size_t(i)].addr : sockaddr_in{};
  }
  void UnmarkServer(int i) override {
    std::lock_guard<std::mutex> g(serverLock_);
    if (i >= 0 && size_t(i) < ch_->m_SList.size()) ch_->m_SList[size_t(i)].bUsable = 0;
  }
  void SetRelayAddr(const sockaddr_in& a) override {
    std::lock_guard<std::mutex> g(serverLock_);
    ch_->m_addrRelay = a;
  }
  sockaddr_in RelayAddr() override {
    std::lock_guard<std::mutex> g(serverLock_);
    return ch_->m_addrRelay;
  }
  void RunLog(const char* text, const char* detail) override {
    ChRunLog(ch_->m_pWorker, ch_->m_nLocalChannel, text, __FILE__, __LINE__, detail);
  }

  CCBaseBufferCtrl* PartnerBufferCtrl() override { return ch_->m_pBuffer; }
  bool SendBMDREQ(uint32_t chunk) override { return ch_->SendBMDREQ(chunk); }
  bool DeviceHasChunk(uint32_t chunk) override { return ch_->DeviceHasChunk(chunk); }
  void RequestPartnerList() override { ch_->SendData(QLM_RSP_PARTNERLIST, nullptr, 0); }
  bool ExitRequested() override { return ch_->m_bExit; }
  bool RequestVideoCopy() override { return ch_->m_bReqVideoCopy; }
  bool SecondPartner() override { return ch_->m_bPartner2; }
  void MarkServersForTrial() override {
    std::lock_guard<std::mutex> g(serverLock_);
    for (STCSERVER& s : ch_->m_SList) s.bUsable = 1;
  }

 private:
  CCChannel* ch_;
  std::mutex serverLock_;
};

}  // namespace

void CCChannel::InitPartnerCtrl() {
  m_pPartnerHost = std::make_unique<ChannelPartnerHost>(this);
  m_pPartnerCtrl = std::make_unique<CCPartnerCtrl>(m_pPartnerHost.get());
}

void CCChannel::StopPartners() {
  if (m_pPartnerCtrl) m_pPartnerCtrl->StopPartners();
}

bool CCChannel::StartPartnerThreads() {
  if (!s_startThread(m_ptThread, "PartnerProc", [this] { PartnerProc(); }) ||
      !s_startThread(m_ptcThread, "PTConnectProc", [this] { PTConnectProc(); })) {
    CH_RUNLOG(m_nLocalChannel, "connect failed. create partner thread failed.", nullptr);
    return false;
  }
  return true;
}

bool CCChannel::SendBMDREQ(uint32_t chunk) {
  int s = m_nSocket;
  if (s <= 0 || chunk == 0) return false;
  uint8_t f[9] = {QLM_REQ_CHUNK, 4, 0, 0, 0};
  tv::putLE32(f + 5, chunk);
  if (!SendWhole(f, 9)) {
    CH_RUNLOG(m_nLocalChannel,
              "Send BMDREQ Data failed,INFO:", IsTcpLink() ? std::strerror(errno) : QlmcUdtLastError());
    return false;
  }
  m_pPartnerCtrl->SetChunkRequest(false, chunk, GetTimeMs());
  return true;
}

void CCChannel::OnDeviceBufferMap(uint32_t newest, int32_t count, const uint32_t stamps[10]) {
  if (newest == 0 || count <= 0) return;
  uint32_t prevEnd = m_nChunkFirst + uint32_t(m_nChunkCount);
  uint32_t lastKnown = prevEnd > 0 ? prevEnd - 1 : 0;
  m_nChunkFirst = newest - uint32_t(count) + 1;
  m_nChunkCount = count;
  if (newest > lastKnown && m_pPartnerCtrl) m_pPartnerCtrl->OnDeviceBM(newest, count, stamps, true);
}

bool CCChannel::OnPartnerList(const uint8_t* payload, int32_t n) {
  if (n < 4) return false;
  int32_t count = int32_t(tv::getLE32(payload));
  if (count < 0 || count > 1000) return true;  // consumed without effect
  if (int64_t(n) < 4 + int64_t(count) * STPTLI::kWireSize) return false;
  std::vector<STPTLI> list;
  list.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) list.push_back(STPTLI::Read(payload + 4 + i * STPTLI::kWireSize));
  if (m_bPartnerMode && m_pPartnerCtrl) m_pPartnerCtrl->SetPartnerList(list);
  return true;
}

void CCChannel::SendUdpProbe(const uint8_t* addrText, uint32_t port) {
  std::lock_guard<std::mutex> g(m_sendLock);
  if (m_nSocket <= 0 || !m_pWorker) return;
  int us = m_pWorker->GetUdpSocket();
  if (us <= 0) return;
  char text[17] = {};
  std::memcpy(text, addrText, 16);  // the device's text need not end inside its 16 bytes
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, text, &to.sin_addr) != 1) return;
  uint8_t probe[8];
  tv::putLE32(probe, 0x78);
  tv::putLE32(probe + 4, uint32_t(m_param.nNbrNo));
  UDPSend(us, probe, 8, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to, 0);
}

void CCChannel::NoteRequestChange() {
  uint64_t idleAt = m_nPtIdleAt.load(std::memory_order_acquire);
  if (idleAt == kRoundsOnTime || !m_pBuffer || uint64_t(m_pBuffer->RequestCount()) == idleAt) return;
  // Only the first to see the move wakes the thread; it clears the mark before the wake, so a thread about
  // to sleep finds it cleared and does not sleep.
  if (m_nPtIdleAt.compare_exchange_strong(idleAt, kRoundsOnTime, std::memory_order_acq_rel)) WakePartnerThreads();
}

// Waits as WaitForWork does, telling whether it ended before its time ran out (a wake-up, or `done` held).
bool CCChannel::WaitForPartnerWork(int ms, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lk(m_wakeLock);
  const uint64_t seen = m_nWakeSeq;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  return m_wakeCv.wait_until(lk, until, [&] { return m_nWakeSeq != seen || done(); }) &&
         std::chrono::steady_clock::now() < until;
}

void CCChannel::PartnerProc() {
  g_DbgLog.MarkThread("PartnerProc");
  CCPartnerCtrl& pc = *m_pPartnerCtrl;
  std::vector<uint8_t> scratch(CCMultiBufferCtrl::kMaxBMBytes);
  std::vector<STREQ> reqs;
  reqs.reserve(5000);
  uint64_t start = GetTimeMs();
  uint64_t tManage = start, tChoose = start, tRelay = start, tBM = start, tReq = start;
  auto running = [&] { return m_nSocket > 0 && !m_bExit && !m_bPtStop; };
  // A request round that finds nothing to ask for puts nothing on the wire, and without a change of the ring
  // the next one finds nothing either: the rounds pause until the ring's request count moves.
  auto roundsIdle = [&] {
    uint64_t idleAt = m_nPtIdleAt.load(std::memory_order_acquire);
    return idleAt != kRoundsOnTime && m_pBuffer && uint64_t(m_pBuffer->RequestCount()) == idleAt;
  };
  while (running()) {
    m_nPtPasses.fetch_add(1, std::memory_order_relaxed);
    uint64_t now = GetTimeMs();
    if (int64_t(now) > m_tDeviceBM + 20000) {
      CH_RUNLOG(m_nLocalChannel, "can not recv A BM.return.", nullptr);
      // The receive thread only reports a link whose socket it finds closed, which this thread does a
      // moment later; the loss is reported here so that it is reported at all (and once).
      if (ClaimEnd()) ReportChange(QLMC_CHANGE_LOST, nullptr, 0, __FILE__, __LINE__, __func__);
      m_bExit = true;
      break;
    }
    // Only partners write into the ring from this thread; without any listed, a change came from the
    // receive thread itself and waking it would be a wasted wake-up.
    size_t linked = 0;
    const bool hadPartners = pc.PartnerCount(&linked) > 0;
    const uint32_t changes = m_pBuffer ? m_pBuffer->ChangeCount() : 0;
    if (!pc.ReceivePartners(m_bExit)) break;
    // Chunks and maps from partners may make a frame due: the receive thread waits on its own link only.
    if (hadPartners && m_pBuffer && m_pBuffer->ChangeCount() != changes) WakeRecvThread();
    if (now > tManage + 300) {
      tManage = now;
      m_wake.ptManage.fetch_add(1, std::memory_order_relaxed);
      pc.ManagePartners();
    }
    if (m_bReqVideoCopy && now > tChoose + 30000) {
      tChoose = now;
      pc.ChooseBMReceivers();
    }
    if (!m_bRelayLink && m_bWorking && now > tRelay + 60000) {
      tRelay = now;
      if (m_pBuffer && m_pBuffer->IsSharingPoor()) pc.AddRelayPartner();
    }
    if (!m_bPlayOrDownload && now > tBM + (m_bReqVideoCopy ? 20 : 40)) {
      tBM = now;
      int len = 0;
      if (!m_pBuffer || !m_pBuffer->BuildBM(scratch.data(), &len)) len = 0;
      if (len > 0 && linked > 0) m_wake.ptMaps.fetch_add(1, std::memory_order_relaxed);
      if (!pc.SendBM(scratch.data(), len, m_bExit)) {
        m_bExit = true;
        break;
      }
    }
    if (!running()) break;
    if (!m_bPlayOrDownload && m_bWorking && m_pBuffer && now > tReq + 30) {
      if (roundsIdle()) {
        m_wake.ptRoundsSkipped.fetch_add(1, std::memory_order_relaxed);
      } else {
        tReq = now;
        m_wake.ptRounds.fetch_add(1, std::memory_order_relaxed);
        // Read before the round: a change made while it runs leaves the count moved and the next round on.
        const int64_t before = m_pBuffer->RequestCount();
        int count = 0;
        if (m_pBuffer->SelectRequests(reqs, &count)) {
          m_nPtIdleAt.store(kRoundsOnTime, std::memory_order_release);
          pc.RequestChunks(reqs, count);
        } else {
          m_nPtIdleAt.store(before == CCBaseBufferCtrl::kRequestsUntracked ? kRoundsOnTime : uint64_t(before),
                            std::memory_order_release);
        }
      }
    }
    if (!running()) break;
    if (!m_bPlayOrDownload && m_bWorking) pc.FlushPartners();
    if (running() && !m_bPlayOrDownload && now >= m_tPartnerPump + 30) {
      m_tPartnerPump = now;
      m_wake.ptFrames.fetch_add(uint32_t(PlayOut(false)), std::memory_order_relaxed);
    }
    // Sleep until the next task of this loop comes due. The play pump is a backstop of the receive
    // thread's own play-out and runs at the wake-ups the other tasks make; so does the buffer map while no
    // partner is connected to take it (the partner-connect thread wakes this one when one may be).
    // Listed partners send at any time and are read at least every 20 ms, less than the 30 ms between
    // two rounds of chunk requests; without them the thread sleeps until its next task, and a stop wakes it.
    // Paused request rounds wait for the ring to change, and whoever changes it wakes this thread.
    size_t connected = 0;
    const bool listed = pc.PartnerCount(&connected) > 0;
    int64_t t = int64_t(GetTimeMs());
    int64_t due = std::min({int64_t(tManage) + 301, m_tDeviceBM.load() + 20001});
    if (!m_bPlayOrDownload && connected > 0) due = std::min(due, int64_t(tBM) + (m_bReqVideoCopy ? 20 : 40) + 1);
    const bool paused = roundsIdle();
    if (!m_bPlayOrDownload && m_bWorking && m_pBuffer && !paused) due = std::min(due, int64_t(tReq) + 31);
    if (m_bReqVideoCopy) due = std::min(due, int64_t(tChoose) + 30001);
    if (!m_bRelayLink && m_bWorking) due = std::min(due, int64_t(tRelay) + 60001);
    due -= t;
    // A move of the ring between the check above and the sleep ends the sleep: the mover clears the mark
    // before it wakes this thread under the wake lock.
    const bool woken = WaitForPartnerWork(ChBlockMs(due < 0 ? 0 : due, 2, listed ? 20 : 1000),
                                          [&] { return !running() || (paused && !roundsIdle()); });
    (woken ? m_wake.ptSignal : m_wake.ptTimer).fetch_add(1, std::memory_order_relaxed);
  }
  m_nPtIdleAt.store(kRoundsOnTime, std::memory_order_release);
  // The link's sockets close by their kind: a TCP link is not a transport socket.
  CloseLinkSocket();
  CloseUdtField(m_nSocket2);
  CloseSysSocket(m_nRelaySocket);
  CloseSysSocket(m_nSocket3);
  StopPartners();
  WakeWorkThreads();
  CH_RUNLOG(m_nLocalChannel, "partner thread stop sucessed", nullptr);
}

void CCChannel::PTConnectProc() {
  g_DbgLog.MarkThread("PTConnectProc");
  CCPartnerCtrl& pc = *m_pPartnerCtrl;
  uint64_t start = GetTimeMs();
  uint64_t tConnect = start, tPurge = start;
  while (m_nSocket > 0 && !m_bExit && !m_bPtcStop) {
    uint64_t now = GetTimeMs();
    if (now > tConnect + 500) {
      tConnect = now;
      size_t before = 0, after = 0;
      pc.PartnerCount(&before);
      pc.ConnectPending(&m_bExit);
      pc.PartnerCount(&after);
      // A partner whose link came up takes buffer maps from now on.
      if (after != before) WakePartnerThreads();
    }
    if (m_bWorking && now > tPurge + 1000) {
      tPurge = now;
      pc.PurgePartners();
    }
    int64_t due = std::min(int64_t(tConnect) + 501, int64_t(tPurge) + 1001) - int64_t(GetTimeMs());
    const bool woken = WaitForPtConnectWork(ChBlockMs(due < 0 ? 0 : due, 5, 1000),
                                            [&] { return m_nSocket <= 0 || m_bExit || m_bPtcStop; });
    (woken ? m_wake.ptcSignal : m_wake.ptcTimer).fetch_add(1, std::memory_order_relaxed);
  }
  CloseLinkSocket();
  CloseUdtField(m_nSocket2);
  CloseSysSocket(m_nSocket3);
  StopPartners();
  WakeWorkThreads();
  CH_RUNLOG(m_nLocalChannel, "ptc thread stop sucessed", nullptr);
}
