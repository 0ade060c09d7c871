// KCP: a reliable, ordered message stream over datagrams (ARQ with selective acknowledgements, fast
// retransmission and a congestion window). Segment-compatible with other KCP peers: every segment has a
// 24-byte little-endian header (conversation, command, fragment, window, timestamp, sequence number, una,
// length) followed by its data, and a datagram carries one or more segments back to back.
//
// Differences from the usual KCP code that callers rely on: ikcp_getconv takes the datagram's size and
// answers false for a datagram shorter than one header; ikcp_input answers 0 for a null or too short
// datagram; ikcp_nodelay clamps the interval to 2 ms (not 10 ms). There is no stream mode.
//
// Not thread-safe: the owner serialises every call on one block.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

struct ikcp_segment {
  uint32_t conv = 0;
  uint32_t cmd = 0;
  uint32_t frg = 0;
  uint32_t wnd = 0;
  uint32_t ts = 0;
  uint32_t sn = 0;
  uint32_t una = 0;
  uint32_t len = 0;
  uint32_t resendts = 0;
  uint32_t rto = 0;
  uint32_t fastack = 0;
  uint32_t xmit = 0;
  std::vector<uint8_t> data;
};

struct ikcp_block;
using ikcp_output_fn = int (*)(const char* buf, int len, ikcp_block* kcp, void* user);
using ikcp_log_fn = void (*)(const char* log, ikcp_block* kcp, void* user);

struct ikcp_block {
  uint32_t conv = 0;
  uint32_t mtu = 1400;
  uint32_t mss = 1376;
  int32_t state = 0;  // -1 once one segment was sent dead_link times
  uint32_t snd_una = 0;
  uint32_t snd_nxt = 0;
  uint32_t rcv_nxt = 0;
  uint32_t ssthresh = 2;
  int32_t rx_rttval = 0;
  int32_t rx_srtt = 0;
  int32_t rx_rto = 200;
  int32_t rx_minrto = 100;
  uint32_t snd_wnd = 32;
  uint32_t rcv_wnd = 32;
  uint32_t rmt_wnd = 32;
  uint32_t cwnd = 0;
  uint32_t probe = 0;
  uint32_t current = 0;
  uint32_t interval = 100;
  uint32_t ts_flush = 100;
  uint32_t xmit = 0;
  uint32_t nrcv_buf = 0;
  uint32_t nsnd_buf = 0;
  uint32_t nrcv_que = 0;
  uint32_t nsnd_que = 0;
  uint32_t nodelay = 0;
  uint32_t updated = 0;
  uint32_t ts_probe = 0;
  uint32_t probe_wait = 0;
  uint32_t dead_link = 10;
  uint32_t incr = 0;
  std::list<ikcp_segment> snd_queue;
  std::list<ikcp_segment> rcv_queue;
  std::list<ikcp_segment> snd_buf;
  std::list<ikcp_segment> rcv_buf;
  std::vector<uint32_t> acklist;  // (sn, ts) pairs
  void* user = nullptr;
  std::vector<char> buffer;  // one output datagram, (mtu + 24) * 3 bytes
  int fastresend = 0;
  int nocwnd = 0;
  int logmask = 0;
  ikcp_output_fn output = nullptr;
  ikcp_log_fn writelog = nullptr;
  // Bytes of data held out of order in rcv_buf (bounded, see ikcp_input).
  uint64_t rcv_buf_bytes = 0;
};

constexpr int IKCP_OVERHEAD = 24;
constexpr uint32_t IKCP_CMD_PUSH = 81;
constexpr uint32_t IKCP_CMD_ACK = 82;
constexpr uint32_t IKCP_CMD_WASK = 83;
constexpr uint32_t IKCP_CMD_WINS = 84;
constexpr uint32_t IKCP_ASK_SEND = 1;
constexpr uint32_t IKCP_ASK_TELL = 2;

constexpr int IKCP_LOG_OUTPUT = 1;
constexpr int IKCP_LOG_INPUT = 2;
constexpr int IKCP_LOG_SEND = 4;
constexpr int IKCP_LOG_RECV = 8;
constexpr int IKCP_LOG_IN_DATA = 16;
constexpr int IKCP_LOG_IN_ACK = 32;
constexpr int IKCP_LOG_IN_PROBE = 64;
constexpr int IKCP_LOG_IN_WINS = 128;

// However large the receive window, a peer may park at most this many segments, and this many bytes,
// ahead of the next expected one; segments beyond are neither stored nor acknowledged (the sender
// retransmits them later). The advertised window is unchanged.
constexpr uint32_t IKCP_RCV_BUF_MAX_SEGMENTS = 4096;
constexpr uint64_t IKCP_RCV_BUF_MAX_BYTES = 8u << 20;

ikcp_block* ikcp_create(uint32_t conv, void* user);
void ikcp_release(ikcp_block* kcp);

int ikcp_recv(ikcp_block* kcp, char* buffer, int len);
int ikcp_send(ikcp_block* kcp, const char* buffer, int len);
void ikcp_update(ikcp_block* kcp, uint32_t current);
void ikcp_flush(ikcp_block* kcp);
int ikcp_input(ikcp_block* kcp, const char* data, long size);
int ikcp_peeksize(const ikcp_block* kcp);
int ikcp_setmtu(ikcp_block* kcp, int mtu);
int ikcp_wndsize(ikcp_block* kcp, int sndwnd, int rcvwnd);
int ikcp_waitsnd(const ikcp_block* kcp);
int ikcp_nodelay(ikcp_block* kcp, int nodelay, int interval, int resend, int nc);
void ikcp_log(ikcp_block* kcp, int mask, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
bool ikcp_getconv(const void* ptr, long size, uint32_t* conv);
