// Sharing of a device channel's live stream among the clients that watch it (partners): which partners
// to connect and drop, whom to ask for each chunk the ring wants (a partner that holds it, or the device),
// and which partners get this client's buffer map.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "CMultiBufferCtrl.h"
#include "CPartner.h"
#include "platform/base/clock.h"

// What the sharing control needs of its channel.
class CCPartnerHost {
 public:
  virtual ~CCPartnerHost() = default;
  virtual CCBaseBufferCtrl* PartnerBufferCtrl() = 0;
  // Sends the device chunk request QLM_REQ_CHUNK; true when it went out.
  virtual bool SendBMDREQ(uint32_t chunk) = 0;
  // The device's last buffer map holds the chunk.
  virtual bool DeviceHasChunk(uint32_t chunk) = 0;
  // Asks the device for the partner list (the empty QLM_RSP_PARTNERLIST frame).
  virtual void RequestPartnerList() = 0;
  virtual bool ExitRequested() = 0;
  virtual bool RequestVideoCopy() = 0;
  virtual bool SecondPartner() = 0;
  // Marks every server of the channel's list for a relay trial.
  virtual void MarkServersForTrial() = 0;
  // What the partner links need of the channel; none: partners cannot open links.
  virtual CCPartnerLinkHost* LinkHost() { return nullptr; }
};

class CCPartnerCtrl {
 public:
  using PartnerFactory = std::function<std::unique_ptr<CCPartner>(const STPTLI&)>;

  explicit CCPartnerCtrl(CCPartnerHost* host, tv::Clock* clock = nullptr);
  virtual ~CCPartnerCtrl();
  CCPartnerCtrl(const CCPartnerCtrl&) = delete;
  CCPartnerCtrl& operator=(const CCPartnerCtrl&) = delete;

  // Each partner holds its own link buffers (some 200 KB): a device's list, which may name up to 1000,
  // makes at most this many partners (the first ones listed).
  static constexpr size_t kMaxPartners = 64;
  int SetPartnerList(const std::vector<STPTLI>& list);
  // Ends the pending request of `chunk` and, with a stamp, records a new one. The caller holds the list
  // lock (see LockedSetChunkRequest).
  void SetChunkRequest(bool flag, uint32_t chunk, uint64_t stamp);
  // The same under the list lock, for the receive thread.
  void LockedSetChunkRequest(bool flag, uint32_t chunk, uint64_t stamp);
  void OnDeviceBM(uint32_t newest, int32_t count, const uint32_t stamps[10], bool fromDevice);
  void StopPartners();
  void DisconnectPartners();
  void GetPartnerInfo(uint8_t* buf, int* len);

  bool ReceivePartners(bool stop);
  void ManagePartners();
  void ChooseBMReceivers();
  void AddRelayPartner();
  bool SendBM(const uint8_t* map, int len, bool stop);
  bool RequestChunks(std::vector<STREQ> reqs, int count);
  bool RequestChunk(uint32_t chunk, bool retry);
  void FlushPartners();
  void ConnectPending(const std::atomic<bool>* stop);
  void PurgePartners();

  // Partner data arrived (kept for the device fall-back of chunk requests).
  void NotePartnerData() { m_tLastPartnerData = Now(); }
  uint32_t NewestDeviceChunk() const { return m_nNewestDeviceChunk; }
  // Pending stamp of a chunk: -1 when none.
  int64_t PendingStamp(uint32_t chunk);
  size_t PendingCount();
  // Drops the pending requests of chunks older than `oldest`, the ring's oldest chunk.
  void PrunePending(uint32_t oldest);
  size_t PartnerCount();
  // Partners in the list, and those of them whose link is up (only they take buffer maps).
  size_t PartnerCount(size_t* connected);
  std::mutex& ListLock() { return m_listLock; }
  // Test seam: how partners are made from list entries.
  void SetPartnerFactory(PartnerFactory f) { m_factory = std::move(f); }
  // Partners, for tests and the link information (under the list lock).
  std::vector<CCPartner*> Partners();

 private:
  uint64_t Now() { return uint64_t(m_clock->nowMs()); }
  static bool Listed(const CCPartner* p) { return p && p->m_info.nID > 0; }
  static bool IsRelay(const CCPartner* p) { return p && p->m_info.bRelay; }
  static bool Removed(const CCPartner* p) { return p && p->m_info.nID <= 0 && !p->m_info.bRelay; }
  // Closes a partner's link, or, while its connect step runs, leaves the close to the step's end.
  static void CloseOrMark(CCPartner* p);

  CCPartnerHost* m_host;
  tv::Clock* m_clock;
  uint64_t m_tListRequest = 0;
  uint64_t m_tDirectPick = 0;
  uint64_t m_tRemotePick = 0;
  uint64_t m_tDirectDrop = 0;
  uint64_t m_tRemoteDrop = 0;
  std::vector<std::unique_ptr<CCPartner>> m_partners;
  std::vector<CCPartner*> m_connectQueue;
  std::atomic<bool> m_bClearing{false};
  uint64_t m_tLastPartnerData = 0;
  std::mutex m_listLock;
  std::mutex m_connectLock;
  std::mutex m_infoLock;
  std::atomic<uint32_t> m_nNewestDeviceChunk{0};
  std::map<uint32_t, uint64_t> m_pending;  // guarded by m_listLock
  PartnerFactory m_factory;
  std::minstd_rand m_rand;
};
