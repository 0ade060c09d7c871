/*
 * Cuts messages into numbered segments, resends them until acknowledged, and rebuilds the peer's
 * messages in order. ikcp_send fills snd_queue; ikcp_flush moves what the window allows into
 * snd_buf, where segments stay until an ack or una frees them. ikcp_input files arrivals in
 * rcv_buf and passes them in sequence to rcv_queue, from which ikcp_recv joins whole messages.
 * Acks and window answers are just noted on input and leave with a later flush, which does nothing
 * before the first ikcp_update. Segments move between lists by splicing, so the counters beside
 * each list must change with it.
 */
#include "connectlib/kcp/ikcp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/base/byteorder.h"

namespace {

constexpr uint32_t kRtoMin = 100;
constexpr uint32_t kRtoNoDelayMin = 30;
constexpr uint32_t kRtoMax = 60000;
constexpr uint32_t kThreshMin = 2;
constexpr uint32_t kProbeInit = 7000;
constexpr uint32_t kProbeLimit = 120000;
// The fragment number travels in one byte and counts down to 0, so the largest message uses 254 to
// 0.
constexpr int kMaxFragments = 255;

// Sequence numbers and times wrap; order them by their signed distance.
inline int32_t diff(uint32_t later, uint32_t earlier) { return int32_t(later - earlier); }

// Writes the header alone and returns where the data goes; the caller makes room first with
// flushIfFull. The window is cut to 16 bits: 307200 goes out as 45056.
char* encodeSeg(char* p, const ikcp_segment& s) {
  auto* u = reinterpret_cast<uint8_t*>(p);
  tv::putLE32(u, s.conv);
  u[4] = uint8_t(s.cmd);
  u[5] = uint8_t(s.frg);
  tv::putLE16(u + 6, uint16_t(s.wnd));
  tv::putLE32(u + 8, s.ts);
  tv::putLE32(u + 12, s.sn);
  tv::putLE32(u + 16, s.una);
  tv::putLE32(u + 20, s.len);
  return p + IKCP_OVERHEAD;
}

bool canlog(const ikcp_block* kcp, int mask) { return (mask & kcp->logmask) != 0 && kcp->writelog != nullptr; }

int output(ikcp_block* kcp, const char* data, int size) {
  if (canlog(kcp, IKCP_LOG_OUTPUT)) ikcp_log(kcp, IKCP_LOG_OUTPUT, "[RO] %ld bytes", long(size));
  if (size == 0 || kcp->output == nullptr) return 0;
  return kcp->output(data, size, kcp, kcp->user);
}

// Counts just the segments waiting in rcv_queue, so the advertised window closes when the
// application stops reading, not when segments arrive out of order.
uint32_t wndUnused(const ikcp_block* kcp) { return kcp->nrcv_que < kcp->rcv_wnd ? kcp->rcv_wnd - kcp->nrcv_que : 0; }

// Must follow every removal from snd_buf: the range check in parseAck and the send window in
// ikcp_flush both start from snd_una.
void shrinkBuf(ikcp_block* kcp) { kcp->snd_una = kcp->snd_buf.empty() ? kcp->snd_nxt : kcp->snd_buf.front().sn; }

// A first sample of 80 gives srtt 80, rttval 40 and rto 80 + 4 * 40 = 240. A second of 160 gives
// rttval (3 * 40 + 80) / 4 = 50, srtt (7 * 80 + 160) / 8 = 90 and rto 290.
void updateAck(ikcp_block* kcp, int32_t rtt) {
  if (kcp->rx_srtt == 0) {
    kcp->rx_srtt = rtt;
    kcp->rx_rttval = rtt / 2;
  } else {
    int64_t delta = int64_t(rtt) - kcp->rx_srtt;
    if (delta < 0) delta = -delta;
    kcp->rx_rttval = int32_t((3 * int64_t(kcp->rx_rttval) + delta) / 4);
    kcp->rx_srtt = int32_t((7 * int64_t(kcp->rx_srtt) + rtt) / 8);
    // Zero stands for "no sample yet", so a running average must not fall back to it.
    if (kcp->rx_srtt < 1) kcp->rx_srtt = 1;
  }
  int64_t var = kcp->rx_rttval == 0 ? 1 : 4 * int64_t(kcp->rx_rttval);
  int64_t rto = int64_t(kcp->rx_srtt) + var;
  if (rto < kcp->rx_minrto) rto = kcp->rx_minrto;
  if (rto > kRtoMax) rto = kRtoMax;
  kcp->rx_rto = int32_t(rto);
}

// una is the next number the peer expects, so everything before it has arrived. snd_buf is in
// sequence order, which lets the loop stop at the first segment not covered.
void parseUna(ikcp_block* kcp, uint32_t una) {
  while (!kcp->snd_buf.empty() && diff(una, kcp->snd_buf.front().sn) > 0) {
    kcp->snd_buf.pop_front();
    kcp->nsnd_buf--;
  }
}

// Frees the acknowledged segment; the ones sent before it were overtaken once more.
void parseAck(ikcp_block* kcp, uint32_t sn) {
  // Ignores acks for numbers already freed or not yet sent, which would otherwise raise fastack
  // for nothing.
  if (diff(sn, kcp->snd_una) < 0 || diff(sn, kcp->snd_nxt) >= 0) return;
  for (auto it = kcp->snd_buf.begin(); it != kcp->snd_buf.end(); ++it) {
    if (it->sn == sn) {
      kcp->snd_buf.erase(it);
      kcp->nsnd_buf--;
      return;
    }
    if (diff(sn, it->sn) < 0) return;
    // With 0 to 3 in the buffer, an ack of 2 raises this count on 0 and 1; ikcp_flush resends them
    // once it reaches fastresend.
    it->fastack++;
  }
}

void ackPush(ikcp_block* kcp, uint32_t sn, uint32_t ts) {
  if (kcp->acklist.capacity() < 16) kcp->acklist.reserve(16);  // 8 pairs to start; doubles from there
  kcp->acklist.push_back(sn);
  kcp->acklist.push_back(ts);
}

// Stops at the first gap or when rcv_queue is full. It therefore runs both after a segment is
// stored and after ikcp_recv has made room.
void moveReadyToQueue(ikcp_block* kcp) {
  while (!kcp->rcv_buf.empty()) {
    ikcp_segment& seg = kcp->rcv_buf.front();
    if (seg.sn != kcp->rcv_nxt || kcp->nrcv_que >= kcp->rcv_wnd) break;
    kcp->rcv_buf_bytes -= seg.len;
    kcp->rcv_queue.splice(kcp->rcv_queue.end(), kcp->rcv_buf, kcp->rcv_buf.begin());
    kcp->nrcv_buf--;
    kcp->nrcv_que++;
    kcp->rcv_nxt++;
  }
}

// Whether a pushed segment may be stored and acknowledged. The receive window may be far larger than
// what a peer can legitimately have in flight; the store for out-of-order data stays bounded whatever it
// advertises, while the next expected segment is always taken so the stream cannot stall.
bool acceptsPush(const ikcp_block* kcp, uint32_t sn, uint32_t len) {
  if (diff(sn, kcp->rcv_nxt + kcp->rcv_wnd) >= 0) return false;
  // Numbers already received are accepted too, so they are acknowledged again in case the first
  // ack was lost; ikcp_input does not store them.
  if (diff(sn, kcp->rcv_nxt) <= 0) return true;
  if (diff(sn, kcp->rcv_nxt) >= int32_t(IKCP_RCV_BUF_MAX_SEGMENTS)) return false;
  return kcp->rcv_buf_bytes + len <= IKCP_RCV_BUF_MAX_BYTES;
}

void parseData(ikcp_block* kcp, ikcp_segment&& seg) {
  uint32_t sn = seg.sn;
  if (diff(sn, kcp->rcv_nxt + kcp->rcv_wnd) >= 0 || diff(sn, kcp->rcv_nxt) < 0) return;
  auto it = kcp->rcv_buf.end();
  bool repeat = false;
  // Searches from the back, where segments arriving in order belong. With 1, 2 and 5 held, sn 3
  // steps over 5, stops at 2 and goes in before 5.
  while (it != kcp->rcv_buf.begin()) {
    auto prev = std::prev(it);
    if (prev->sn == sn) {
      repeat = true;
      break;
    }
    if (diff(sn, prev->sn) > 0) break;
    it = prev;
  }
  if (!repeat) {
    kcp->rcv_buf_bytes += seg.len;
    kcp->rcv_buf.insert(it, std::move(seg));
    kcp->nrcv_buf++;
  }
  moveReadyToQueue(kcp);
}

// Sends what is packed so far if the next piece would pass the mtu, then rewinds the caller's
// pointer. With 1390 bytes packed and an mtu of 1400, a 24-byte header starts a new datagram.
void flushIfFull(ikcp_block* kcp, char*& ptr, int need) {
  char* buffer = kcp->buffer.data();
  if (int(ptr - buffer) + need > int(kcp->mtu)) {
    output(kcp, buffer, int(ptr - buffer));
    ptr = buffer;
  }
}

}  // namespace

// Failure of either allocation gives null, never an exception. The output callback is still unset
// here, and until the owner sets it flushed datagrams go nowhere.
ikcp_block* ikcp_create(uint32_t conv, void* user) {
  auto* kcp = new (std::nothrow) ikcp_block;
  if (kcp == nullptr) return nullptr;
  kcp->conv = conv;
  kcp->user = user;
  try {
    kcp->buffer.resize((kcp->mtu + IKCP_OVERHEAD) * 3);
  } catch (const std::bad_alloc&) {
    delete kcp;
    return nullptr;
  }
  return kcp;
}

void ikcp_release(ikcp_block* kcp) { delete kcp; }

// Takes one whole message: -1 when nothing is queued, -2 when fragments are missing, -3 when the
// buffer is too small. A negative len copies without removing; a null buffer with enough len drops
// the message and still returns its length.
int ikcp_recv(ikcp_block* kcp, char* buffer, int len) {
  if (kcp->rcv_queue.empty()) return -1;
  bool peek = len < 0;
  long want = peek ? -long(len) : long(len);
  int peeksize = ikcp_peeksize(kcp);
  if (peeksize < 0) return -2;
  if (peeksize > want) return -3;
  // Noted before anything is removed: a full queue means the peer may have been told a window of
  // 0. Once there is room again the next flush announces it, so the peer need not wait for its own
  // probe.
  bool recover = kcp->nrcv_que >= kcp->rcv_wnd;

  int total = 0;
  for (auto it = kcp->rcv_queue.begin(); it != kcp->rcv_queue.end();) {
    if (buffer != nullptr && it->len > 0) {
      std::memcpy(buffer + total, it->data.data(), it->len);
    }
    total += int(it->len);
    uint32_t fragment = it->frg;
    if (canlog(kcp, IKCP_LOG_RECV)) ikcp_log(kcp, IKCP_LOG_RECV, "recv sn=%lu", (unsigned long)it->sn);
    if (!peek) {
      it = kcp->rcv_queue.erase(it);
      kcp->nrcv_que--;
    } else {
      ++it;
    }
    if (fragment == 0) break;
  }

  moveReadyToQueue(kcp);
  if (kcp->nrcv_que < kcp->rcv_wnd && recover) kcp->probe |= IKCP_ASK_TELL;
  return total;
}

int ikcp_peeksize(const ikcp_block* kcp) {
  if (kcp->rcv_queue.empty()) return -1;
  const ikcp_segment& first = kcp->rcv_queue.front();
  if (first.frg == 0) return int(first.len);
  // The first fragment number says how many must follow: frg 2 needs three segments in the queue.
  if (kcp->nrcv_que < first.frg + 1) return -1;
  long length = 0;
  for (const ikcp_segment& seg : kcp->rcv_queue) {
    length += seg.len;
    if (seg.frg == 0) break;
  }
  return int(length);
}

int ikcp_send(ikcp_block* kcp, const char* buffer, int len) {
  if (len < 0) return -1;
  // With an mss of 1376, 3000 bytes make (3000 + 1375) / 1376 = 3 segments of 1376, 1376 and 248
  // bytes, numbered 2, 1, 0. An empty message still takes one segment.
  long count = len <= int(kcp->mss) ? 1 : (long(len) + kcp->mss - 1) / kcp->mss;
  if (count > kMaxFragments) return -2;
  try {
    // Built aside and spliced in at the end, so running out of memory halfway leaves no partial
    // message in snd_queue.
    std::list<ikcp_segment> segs;
    for (long i = 0; i < count; i++) {
      uint32_t size = uint32_t(len) > kcp->mss ? kcp->mss : uint32_t(len);
      ikcp_segment seg;
      if (buffer != nullptr && size > 0)
        seg.data.assign(buffer, buffer + size);
      else
        seg.data.resize(size);
      seg.len = size;
      seg.frg = uint32_t(count - i - 1);
      segs.push_back(std::move(seg));
      if (buffer != nullptr) buffer += size;
      len -= int(size);
    }
    kcp->snd_queue.splice(kcp->snd_queue.end(), segs);
    kcp->nsnd_que += uint32_t(count);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  return 0;
}

// Handles the segments of a datagram one by one. When a later one is refused, the effects of those
// before it stay, but the congestion window is not grown.
int ikcp_input(ikcp_block* kcp, const char* data, long size) {
  if (canlog(kcp, IKCP_LOG_INPUT)) ikcp_log(kcp, IKCP_LOG_INPUT, "[RI] %d bytes", int(size));
  if (data == nullptr || size < IKCP_OVERHEAD) return 0;

  uint32_t prevUna = kcp->snd_una;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  while (size >= IKCP_OVERHEAD) {
    uint32_t conv = tv::getLE32(p);
    uint32_t cmd = p[4];
    uint32_t frg = p[5];
    uint32_t wnd = tv::getLE16(p + 6);
    uint32_t ts = tv::getLE32(p + 8);
    uint32_t sn = tv::getLE32(p + 12);
    uint32_t una = tv::getLE32(p + 16);
    uint32_t len = tv::getLE32(p + 20);
    p += IKCP_OVERHEAD;
    size -= IKCP_OVERHEAD;

    if (conv != kcp->conv) return -1;
    // Compared in 64 bits before any data is read, so a length near 4 GB cannot wrap into an
    // acceptable one.
    if (uint64_t(len) > uint64_t(size)) return -2;
    if (cmd != IKCP_CMD_PUSH && cmd != IKCP_CMD_ACK && cmd != IKCP_CMD_WASK && cmd != IKCP_CMD_WINS) return -3;

    // Every command carries window and una, so pushes and probes free sent segments as well as
    // acks do.
    kcp->rmt_wnd = wnd;
    parseUna(kcp, una);
    shrinkBuf(kcp);

    if (cmd == IKCP_CMD_ACK) {
      // ts is our own send time echoed back, so 1080 now against 1000 is a sample of 80. The clock
      // is that of the last ikcp_update; an echo from the future gives no sample.
      if (diff(kcp->current, ts) >= 0) updateAck(kcp, diff(kcp->current, ts));
      parseAck(kcp, sn);
      shrinkBuf(kcp);
      if (canlog(kcp, IKCP_LOG_IN_DATA)) {
        ikcp_log(kcp, IKCP_LOG_IN_DATA, "input ack: sn=%lu rtt=%ld rto=%ld", (unsigned long)sn,
                 long(diff(kcp->current, ts)), long(kcp->rx_rto));
      }
    } else if (cmd == IKCP_CMD_PUSH) {
      if (canlog(kcp, IKCP_LOG_IN_DATA)) {
        ikcp_log(kcp, IKCP_LOG_IN_DATA, "input psh: sn=%lu ts=%lu", (unsigned long)sn, (unsigned long)ts);
      }
      if (acceptsPush(kcp, sn, len)) {
        ackPush(kcp, sn, ts);
        if (diff(sn, kcp->rcv_nxt) >= 0) {
          ikcp_segment seg;
          seg.conv = conv;
          seg.cmd = cmd;
          seg.frg = frg;
          seg.wnd = wnd;
          seg.ts = ts;
          seg.sn = sn;
          seg.una = una;
          seg.len = len;
          seg.data.assign(p, p + len);
          parseData(kcp, std::move(seg));
        }
      }
    } else if (cmd == IKCP_CMD_WASK) {
      kcp->probe |= IKCP_ASK_TELL;
      if (canlog(kcp, IKCP_LOG_IN_PROBE)) ikcp_log(kcp, IKCP_LOG_IN_PROBE, "input probe");
    } else {
      if (canlog(kcp, IKCP_LOG_IN_WINS)) ikcp_log(kcp, IKCP_LOG_IN_WINS, "input wins: %lu", (unsigned long)wnd);
    }
    p += len;
    size -= long(len);
  }

  // Grows at most once per datagram, and only if it moved snd_una forward.
  if (diff(kcp->snd_una, prevUna) > 0 && kcp->cwnd < kcp->rmt_wnd) {
    uint32_t mss = kcp->mss;
    if (kcp->cwnd < kcp->ssthresh) {
      kcp->cwnd++;
      kcp->incr += mss;
    } else {
      // incr is the window in bytes and the divisor of the next line, so it must not be 0.
      if (kcp->incr < mss) kcp->incr = mss;
      // With an mss of 1376 and incr at 5504 this adds 344 + 86 = 430 bytes.
      kcp->incr += (mss * mss) / kcp->incr + (mss / 16);
      if (uint64_t(kcp->cwnd + 1) * mss >= kcp->incr) kcp->cwnd++;
    }
    if (kcp->cwnd > kcp->rmt_wnd) {
      kcp->cwnd = kcp->rmt_wnd;
      kcp->incr = kcp->rmt_wnd * mss;
    }
  }
  return 0;
}

// Packs acks, window probes and data, in that order, into as few datagrams as the mtu allows. The
// window and una read at the start are stamped on all of them.
void ikcp_flush(ikcp_block* kcp) {
  if (kcp->updated == 0) return;
  uint32_t current = kcp->current;
  char* buffer = kcp->buffer.data();
  char* ptr = buffer;

  ikcp_segment seg;
  seg.conv = kcp->conv;
  seg.cmd = IKCP_CMD_ACK;
  seg.wnd = wndUnused(kcp);
  seg.una = kcp->rcv_nxt;

  for (size_t i = 0; i + 1 < kcp->acklist.size(); i += 2) {
    flushIfFull(kcp, ptr, IKCP_OVERHEAD);
    seg.sn = kcp->acklist[i];
    seg.ts = kcp->acklist[i + 1];
    ptr = encodeSeg(ptr, seg);
  }
  kcp->acklist.clear();

  // A closed window is probed on a timer, since the peer's announcement of room may get lost. The
  // first pass only arms it at 7 s; later waits grow by half, 10500 then 15750 ms, up to 120 s.
  if (kcp->rmt_wnd == 0) {
    if (kcp->probe_wait == 0) {
      kcp->probe_wait = kProbeInit;
      kcp->ts_probe = current + kcp->probe_wait;
    } else if (diff(current, kcp->ts_probe) >= 0) {
      if (kcp->probe_wait < kProbeInit) kcp->probe_wait = kProbeInit;
      kcp->probe_wait += kcp->probe_wait / 2;
      if (kcp->probe_wait > kProbeLimit) kcp->probe_wait = kProbeLimit;
      kcp->ts_probe = current + kcp->probe_wait;
      kcp->probe |= IKCP_ASK_SEND;
    }
  } else {
    kcp->ts_probe = 0;
    kcp->probe_wait = 0;
  }

  if (kcp->probe & IKCP_ASK_SEND) {
    seg.cmd = IKCP_CMD_WASK;
    flushIfFull(kcp, ptr, IKCP_OVERHEAD);
    ptr = encodeSeg(ptr, seg);
  }
  if (kcp->probe & IKCP_ASK_TELL) {
    seg.cmd = IKCP_CMD_WINS;
    flushIfFull(kcp, ptr, IKCP_OVERHEAD);
    ptr = encodeSeg(ptr, seg);
  }
  kcp->probe = 0;

  // The tightest of our window, the peer's and, unless nocwnd is set, the congestion window. On a
  // new block the last is 0, so the first flush sends no data and ends by raising it to 1.
  uint32_t cwnd = kcp->snd_wnd < kcp->rmt_wnd ? kcp->snd_wnd : kcp->rmt_wnd;
  if (kcp->nocwnd == 0 && kcp->cwnd < cwnd) cwnd = kcp->cwnd;

  while (diff(kcp->snd_nxt, kcp->snd_una + cwnd) < 0 && !kcp->snd_queue.empty()) {
    ikcp_segment& s = kcp->snd_queue.front();
    s.conv = kcp->conv;
    s.cmd = IKCP_CMD_PUSH;
    s.wnd = seg.wnd;
    s.ts = current;
    // Numbers are given here rather than in ikcp_send, so they follow the order of first
    // transmission. With snd_una 5 and a window of 4, the last one allowed out is 8.
    s.sn = kcp->snd_nxt++;
    s.una = kcp->rcv_nxt;
    s.resendts = current;
    s.rto = uint32_t(kcp->rx_rto);
    s.fastack = 0;
    s.xmit = 0;
    kcp->snd_buf.splice(kcp->snd_buf.end(), kcp->snd_queue, kcp->snd_queue.begin());
    kcp->nsnd_que--;
    kcp->nsnd_buf++;
  }

  // With fast resend off the threshold is set out of practical reach.
  uint32_t resent = kcp->fastresend > 0 ? uint32_t(kcp->fastresend) : 0xffffffffu;
  // Without nodelay the first time-out gets an eighth more: an rto of 200 waits 225 ms.
  uint32_t rtomin = kcp->nodelay == 0 ? uint32_t(kcp->rx_rto) >> 3 : 0;
  bool change = false;
  bool lost = false;

  for (ikcp_segment& s : kcp->snd_buf) {
    bool needsend = false;
    if (s.xmit == 0) {
      needsend = true;
      s.xmit++;
      s.rto = uint32_t(kcp->rx_rto);
      s.resendts = current + s.rto + rtomin;
    } else if (diff(current, s.resendts) >= 0) {
      needsend = true;
      s.xmit++;
      kcp->xmit++;
      // The wait grows by a fixed step per time-out, not by doubling: from 200 to 400 to 600, or
      // with nodelay to 300 and 400.
      if (kcp->nodelay == 0)
        s.rto += uint32_t(kcp->rx_rto);
      else
        s.rto += uint32_t(kcp->rx_rto) / 2;
      s.resendts = current + s.rto;
      lost = true;
    } else if (s.fastack >= resent) {
      needsend = true;
      s.xmit++;
      s.fastack = 0;
      s.resendts = current + s.rto;
      change = true;
    }
    if (needsend) {
      // Refreshed on each sending, so the echoed time measures the copy that was answered.
      s.ts = current;
      s.wnd = seg.wnd;
      s.una = kcp->rcv_nxt;
      int need = IKCP_OVERHEAD + int(s.len);
      flushIfFull(kcp, ptr, need);
      ptr = encodeSeg(ptr, s);
      if (s.len > 0) {
        std::memcpy(ptr, s.data.data(), s.len);
        ptr += s.len;
      }
      // Only marks the link; sending goes on, and the owner has to look at state.
      if (s.xmit >= kcp->dead_link) kcp->state = -1;
    }
  }

  if (ptr > buffer) output(kcp, buffer, int(ptr - buffer));

  // Example: 8 in flight and a fastresend of 2 give ssthresh 4 and a window of 6.
  if (change) {
    uint32_t inflight = kcp->snd_nxt - kcp->snd_una;
    kcp->ssthresh = inflight / 2;
    if (kcp->ssthresh < kThreshMin) kcp->ssthresh = kThreshMin;
    kcp->cwnd = kcp->ssthresh + resent;
    kcp->incr = kcp->cwnd * kcp->mss;
  }
  // Comes after the fast-resend case so that a time-out in the same flush wins and drops the
  // window to 1.
  if (lost) {
    kcp->ssthresh = cwnd / 2;
    if (kcp->ssthresh < kThreshMin) kcp->ssthresh = kThreshMin;
    kcp->cwnd = 1;
    kcp->incr = kcp->mss;
  }
  if (kcp->cwnd < 1) {
    kcp->cwnd = 1;
    kcp->incr = kcp->mss;
  }
}

void ikcp_update(ikcp_block* kcp, uint32_t current) {
  kcp->current = current;
  if (kcp->updated == 0) {
    kcp->updated = 1;
    kcp->ts_flush = current;
  }
  int32_t slap = diff(current, kcp->ts_flush);
  // A jump of 10 s or more either way is taken as a changed clock, and the schedule restarts from
  // now.
  if (slap >= 10000 || slap < -10000) {
    kcp->ts_flush = current;
    slap = 0;
  }
  if (slap >= 0) {
    kcp->ts_flush += kcp->interval;
    // After a late call the next flush is one interval from now instead of a burst to catch up:
    // due 1080, interval 40, called at 1200, next 1240.
    if (diff(current, kcp->ts_flush) >= 0) kcp->ts_flush = current + kcp->interval;
    ikcp_flush(kcp);
  }
}

int ikcp_setmtu(ikcp_block* kcp, int mtu) {
  if (mtu < 50 || mtu < IKCP_OVERHEAD) return -1;
  // Allocated before any field changes, so on failure the block keeps its old mtu and buffer.
  std::vector<char> buffer;
  try {
    buffer.resize(size_t(mtu + IKCP_OVERHEAD) * 3);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  kcp->mtu = uint32_t(mtu);
  kcp->mss = kcp->mtu - IKCP_OVERHEAD;
  kcp->buffer.swap(buffer);
  return 0;
}

int ikcp_wndsize(ikcp_block* kcp, int sndwnd, int rcvwnd) {
  if (kcp == nullptr) return -1;
  if (sndwnd > 0) kcp->snd_wnd = uint32_t(sndwnd);
  if (rcvwnd > 0) kcp->rcv_wnd = uint32_t(rcvwnd);
  return 0;
}

// Counts segments, not messages, both unsent and unacknowledged, so an owner can use it to hold
// back its sending.
int ikcp_waitsnd(const ikcp_block* kcp) { return int(kcp->nsnd_buf + kcp->nsnd_que); }

// A negative argument leaves that setting alone. The new minimum time-out takes effect with the
// next round-trip sample, as rx_rto is not recomputed here.
int ikcp_nodelay(ikcp_block* kcp, int nodelay, int interval, int resend, int nc) {
  if (nodelay >= 0) {
    kcp->nodelay = uint32_t(nodelay);
    kcp->rx_minrto = nodelay ? int32_t(kRtoNoDelayMin) : int32_t(kRtoMin);
  }
  if (interval >= 0) {
    if (interval > 5000)
      interval = 5000;
    else if (interval < 3)
      interval = 2;
    kcp->interval = uint32_t(interval);
  }
  if (resend >= 0) kcp->fastresend = resend;
  if (nc >= 0) kcp->nocwnd = nc;
  return 0;
}

void ikcp_log(ikcp_block* kcp, int mask, const char* fmt, ...) {
  if ((mask & kcp->logmask) == 0 || kcp->writelog == nullptr) return;
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  // Longer entries are cut to 1023 characters and stay terminated.
  vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  kcp->writelog(buffer, kcp, kcp->user);
}

// Lets a caller find the conversation before choosing the block for ikcp_input. On false, conv
// keeps its value; a null conv just tests the size.
bool ikcp_getconv(const void* ptr, long size, uint32_t* conv) {
  if (ptr == nullptr || size < IKCP_OVERHEAD) return false;
  if (conv != nullptr) *conv = tv::getLE32(static_cast<const uint8_t*>(ptr));
  return true;
}
