// The stream-media client: one network thread logs every stream in on all of its servers at once, keeps
// the first server that accepts as the stream's data link and feeds its frames to the decode worker.
#include "connectlib/secondbrand/zr_stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "QLKPlayerSDK/base/wthread.h"
#include "connectlib/hv_buf.h"
#include "connectlib/secondbrand/zr_media_stream.h"
#include "platform/base/clock.h"
#include "platform/base/process_end.h"

namespace {

constexpr int kLoginBuf = 204800;
constexpr int kDataBuf = 512000;
constexpr int kSendBuf = 10240;
constexpr uint64_t kConnectLimitMs = 10000;
constexpr uint64_t kIdleLimitMs = 10000;
constexpr uint64_t kReportGapMs = 10000;
constexpr const char* kClientVersion = "2017111601";
// First byte of every report; the server reads only the status text after it.
constexpr uint8_t kReportKind = 1;

// The client sends kLogin and kReport; the other types are handled as they arrive from the server.
enum MsgType : uint8_t {
  kLogin = 101,
  kLoginReply = 102,
  kReport = 103,
  kReportRequest = 104,
  kHeader = 107,
  kKeyFrame = 108,
  kOtherFrame = 109
};

// Queued by the caller's thread and carried out by the network thread, which is why the network
// thread's own sets need no lock.
struct CStreamCommand {
  int kind = 0;  // 0 add, 1 remove
  CMediaStream* stream = nullptr;
};

// One login attempt on one of a stream's servers. It is created by runCommands and deleted by
// sweep once state is 3, or by end.
struct CLoginLink {
  int id = 0;
  std::string server;
  int flag = 0;
  int port = 0;
  int handle = 0;
  int kind = 1;
  std::string name;
  // True while the stream has not been told how this login ended. Clearing it before loginClose
  // closes the link without reporting a failure.
  bool active = true;
  int state = 0;  // 0 not connected, 1 connecting, 2 connected, 3 closed
  int fd = -1;
  bool want_write = false;
  uint64_t connect_start = 0;
  // Zero means no retry is planned.
  uint64_t retry_time = 0;
  std::vector<uint8_t> buf = std::vector<uint8_t>(kLoginBuf);
  int fill = 0;
};

}  // namespace

// The accepted socket of a stream. A null stream means the stream has let go of it, and a negative
// fd marks it for deletion in sweep.
class CDataLink {
 public:
  int fd = -1;
  int handle = 0;
  CMediaStream* stream = nullptr;
  std::vector<uint8_t> rbuf = std::vector<uint8_t>(kDataBuf);
  int fill = 0;
  uint8_t sbuf[kSendBuf] = {};
  // The part of sbuf still to be sent; slen 0 means no report is under way.
  int spos = 0, slen = 0;
  // Set when a send would block; netThread then polls for POLLOUT, which clears it.
  bool blocked = false;
  // Starts true, so the first report goes out without the server asking.
  bool requested = true;
  bool reported = false;  // a first report went out on this link
  uint64_t last_report = 0, last_send = 0, last_recv = 0;
};

namespace {

struct CStreamContext {
  std::string phone, version;
  pthread_mutex_t* lock = nullptr;  // guards streams, last_handle, commands
  // The first handle is 1048577, far above the RTMP handles, which count up from 1.
  int last_handle = 1048576;
  // The callers' view by handle. net_streams is the network thread's own view, which follows when
  // the queued command is run.
  std::map<int, CMediaStream*> streams;
  std::vector<CStreamCommand> commands;
  // Network thread only.
  std::map<int, CMediaStream*> net_streams;
  // Disconnected streams that wait here until the decode worker no longer has them queued.
  std::set<CMediaStream*> closing_streams;
  std::set<CLoginLink*> logins;
  std::set<CDataLink*> data_links;
  uint64_t now_ms = 0;
  CDecodeWorker* worker = nullptr;
  wthread_t* net_thread = nullptr;
  bool init_called = false;
  std::atomic<bool> ready{false};
  std::atomic<bool> stop{false};

  // The system clock is made first so that it outlives the network thread at process exit.
  CStreamContext() { tv::systemClock(); }
  ~CStreamContext();
  // Stops and joins the network and decode threads and lets go of every link and stream; a later
  // zr_stream_init starts the client afresh.
  void end();
};

CStreamContext g_ctx;

uint64_t nowMs() { return uint64_t(tv::defaultClock().nowMs()); }

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stops at the first character that is not a hex digit, which includes a string's closing zero,
// and leaves *out alone then. Eight digits fill the result.
bool hexNumber(const char* p, int n, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    int h = hexVal(p[i]);
    if (h < 0) return false;
    v = (v << 4) | uint32_t(h);
  }
  *out = v;
  return true;
}

// ---- stream events -------------------------------------------------------------------------------

void createDataLink(CMediaStream* s, int fd);

// 0 accepted, 1 refused.
int onLinkEvent(int handle, int kind, int linkId, int value) {
  auto it = g_ctx.net_streams.find(handle);
  if (it == g_ctx.net_streams.end()) return 1;
  CMediaStream* s = it->second;
  // A link no longer pending has lost the stream to another one, so whatever it reports is
  // refused.
  if (s->pending.count(linkId) == 0) return 1;
  switch (kind) {
    case 1:
      // The stream fails only when its last pending login is gone; until then another server may
      // still accept.
      if (s->pending.size() == 1) {
        s->pending.clear();
        s->state = 1;
      } else {
        s->pending.erase(linkId);
      }
      return 0;
    case 2:
      // This link claims the stream. With links 1, 2 and 3 pending, a claim by 2 leaves just 2,
      // and later events of 1 and 3 are refused.
      s->pending = {linkId};
      return 0;
    case 3:
      // One data link per stream: a later acceptance is refused and its socket closed by its link.
      if (s->data_link != nullptr) return 1;
      s->state = 0;
      s->worker = g_ctx.worker;
      createDataLink(s, value);
      return 0;
    default:
      return 1;
  }
}

// Handles the complete messages at the front of a buffer; false when one breaks the limit.
template <class F>
bool drainMessages(std::vector<uint8_t>& buf, int* fill, int limit, F&& onMessage) {
  int at = 0;
  while (*fill - at >= 5) {
    const uint8_t* h = buf.data() + at;
    // A message is a type byte, a little-endian 32-bit length and the payload. The bytes 6C 2C 01
    // 00 00 announce type 108 with 300 bytes, so 305 must be present before it is handled.
    uint32_t len = uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24;
    // The limit is the buffer size less the header, so a full buffer holds at least one complete
    // message. Otherwise recv could be asked for 0 bytes, and its 0 would be taken for the end of
    // the connection.
    if (len > uint32_t(limit) || len > buf.size() - 5) return false;
    if (uint32_t(*fill - at - 5) < len) break;
    if (!onMessage(h[0], h + 5, int(len))) return false;
    at += 5 + int(len);
  }
  if (at > 0) {
    // The incomplete rest moves to the front, where the next recv appends to it.
    memmove(buf.data(), buf.data() + at, size_t(*fill - at));
    *fill -= at;
  }
  return true;
}

// ---- login link ----------------------------------------------------------------------------------

void loginClose(CLoginLink* l) {
  if (l->fd >= 0) close(l->fd);
  l->fd = -1;
  l->want_write = false;
  l->fill = 0;
  if (l->active) {
    l->active = false;
    onLinkEvent(l->handle, 1, l->id, 0);
  }
  // Only marked here. The caller may be walking the set of logins, so deleting is left to sweep.
  l->state = 3;
}

bool sendAll(int fd, const uint8_t* p, int n) {
  int done = 0;
  while (done < n) {
    ssize_t r = send(fd, p + done, size_t(n - done), MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    // The socket does not block, so a full send buffer counts as a failure too; sendLogin then
    // closes the link.
    if (r <= 0) return false;
    done += int(r);
  }
  return true;
}

// Fills in the five header bytes in front of a payload already written at msg + 5, which is why
// this comes last, when the length is known.
void finishMessage(uint8_t* msg, uint8_t type, int payload) {
  msg[0] = type;
  msg[1] = uint8_t(payload);
  msg[2] = uint8_t(payload >> 8);
  msg[3] = uint8_t(payload >> 16);
  msg[4] = uint8_t(payload >> 24);
}

void sendLogin(CLoginLink* l, int kind) {
  uint8_t msg[1024];
  hvbuf b;
  hvbuf_init(&b, msg + 5, sizeof msg - 5);
  char versionField[160];
  snprintf(versionField, sizeof versionField, "version=%s;type=%s", kClientVersion, "ios");
  uint32_t addr = 0;
  uint16_t port = 0;
  hv_get_sock_name(l->fd, &addr, &port);
  hvbuf_put_string(&b, g_ctx.phone.substr(0, 63));
  hvbuf_put_string(&b, l->name.substr(0, 19));
  hvbuf_put_string(&b, g_ctx.version.substr(0, 127));
  hvbuf_put_string(&b, kClientVersion);
  hvbuf_put_string(&b, versionField);
  hvbuf_put_u8(&b, uint8_t(kind));
  // Sends just bit 7 of the server's flag: 0x80 gives 1, 0x7F gives 0.
  hvbuf_put_u32(&b, uint32_t((l->flag >> 7) & 1));
  hvbuf_put_bytes(&b, &addr, 4);  // already in network order
  hvbuf_put_u16(&b, port);
  finishMessage(msg, kLogin, b.pos);
  if (!sendAll(l->fd, msg, b.pos + 5)) loginClose(l);
}

// Adds the link's socket to the poll set, with the link at the same index in owners. A link in
// state 0 is connected first and falls through, so it is polled in the same round.
void loginPrepare(CLoginLink* l, std::vector<pollfd>* fds, std::vector<void*>* owners) {
  if (l->state == 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      loginClose(l);
      return;
    }
    l->fd = fd;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(l->port));
    a.sin_addr.s_addr = hv_inet_addr(l->server.c_str());
    int r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r == 0) {
      l->state = 2;
      sendLogin(l, l->kind);
    } else if (errno == EINPROGRESS) {
      // The connect is under way. POLLOUT tells when it is decided, and connect_start lets the
      // round give up after 10 seconds.
      l->state = 1;
      l->want_write = true;
      l->connect_start = g_ctx.now_ms;
    } else {
      loginClose(l);
      return;
    }
  }
  if (l->state == 1) {
    if (g_ctx.now_ms - l->connect_start > kConnectLimitMs) {
      loginClose(l);
      return;
    }
    fds->push_back(pollfd{l->fd, POLLOUT, 0});
    owners->push_back(l);
  } else if (l->state == 2) {
    fds->push_back(pollfd{l->fd, short(POLLIN | (l->want_write ? POLLOUT : 0)), 0});
    owners->push_back(l);
  }
}

bool dataMessage(CDataLink* d, uint8_t type, const uint8_t* p, int n);
void dataClose(CDataLink* d);

// Bytes the server sent right after accepting belong to the data link that takes the socket over.
void handOver(int handle, const uint8_t* rest, int restLen) {
  auto it = g_ctx.net_streams.find(handle);
  if (it == g_ctx.net_streams.end() || it->second->data_link == nullptr || restLen <= 0) return;
  CDataLink* d = it->second->data_link;
  // Always fits: the rest comes out of a login buffer of 204800 bytes and rbuf holds 512000.
  memcpy(d->rbuf.data(), rest, size_t(restLen));
  d->fill = restLen;
  // Handled at once, because these bytes have already left the socket and poll would not announce
  // them again.
  if (!drainMessages(d->rbuf, &d->fill, kDataBuf - 5,
                     [d](uint8_t type, const uint8_t* p, int n) { return dataMessage(d, type, p, n); }))
    dataClose(d);
}

void loginHandleReply(CLoginLink* l, const uint8_t* p, int n, const uint8_t* rest, int restLen) {
  hvbuf b;
  hvbuf_init(&b, const_cast<uint8_t*>(p), n);
  uint32_t result = 0;
  uint8_t sub = 0;
  if (hvbuf_get_u32(&b, &result) != 0 || hvbuf_get_u8(&b, &sub) != 0) return;
  if (result == 1) {
    // Result 1 means try again: loginRetry sends the next login on the same socket 500 ms later.
    l->retry_time = g_ctx.now_ms + 500;
  } else if (result != 0) {
    l->active = false;
    onLinkEvent(l->handle, 1, l->id, 0);
  } else if (sub == 2) {
    // Sub 2 offers the stream to this link. If it is the first to claim it, it logs in again with
    // kind 1, which asks for the stream itself; if not, it closes.
    if (onLinkEvent(l->handle, 2, l->id, 0) == 0) {
      sendLogin(l, 1);
    } else {
      l->active = false;
      loginClose(l);
    }
  } else if (sub == 1) {
    // Cleared first, so that loginClose below does not report a failure for a login that was
    // answered.
    l->active = false;
    if (onLinkEvent(l->handle, 3, l->id, l->fd) == 0) {
      l->fd = -1;  // the data link owns it now
      handOver(l->handle, rest, restLen);
    }
    // Runs in both cases. After a handover fd is -1 and just the login ends; after a refusal the
    // socket is closed as well.
    loginClose(l);
  }
}

void loginReceive(CLoginLink* l) {
  for (;;) {
    // Checked on each pass, because a handled message may have closed the link or given its socket
    // away.
    if (l->fd < 0 || l->state != 2) return;
    ssize_t r = recv(l->fd, l->buf.data() + l->fill, size_t(kLoginBuf - l->fill), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (r <= 0) {
      loginClose(l);
      return;
    }
    l->fill += int(r);
    bool ok = drainMessages(l->buf, &l->fill, kLoginBuf - 5, [l](uint8_t type, const uint8_t* p, int n) {
      const uint8_t* rest = p + n;
      // rest points behind this message: whatever arrived with the acceptance goes on to the data
      // link.
      if (type == kLoginReply) loginHandleReply(l, p, n, rest, int(l->buf.data() + l->fill - rest));
      return l->state == 2;
    });
    if (!ok) {
      if (l->state != 3) loginClose(l);
      return;
    }
  }
}

void loginReady(CLoginLink* l, short revents) {
  if (l->state == 3) return;
  if ((revents & (POLLIN | POLLHUP | POLLERR)) && l->state == 2) loginReceive(l);
  if ((revents & (POLLOUT | POLLERR | POLLHUP)) && l->state == 1) {
    int err = 0;
    socklen_t len = sizeof err;
    // POLLOUT also comes when a connect has failed; SO_ERROR tells which it was.
    if (getsockopt(l->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      loginClose(l);
      return;
    }
    l->state = 2;
    l->want_write = false;
    sendLogin(l, l->kind);
  }
  if (revents & POLLOUT) l->want_write = false;
}

void loginRetry(CLoginLink* l) {
  if (l->state == 3 || l->retry_time == 0 || g_ctx.now_ms < l->retry_time) return;
  l->retry_time = 0;
  // The stream may have gone to another server or been disconnected during the wait. Claiming it
  // again finds that out before a login is sent.
  if (onLinkEvent(l->handle, 2, l->id, 0) != 0) {
    l->active = false;
    loginClose(l);
  } else if (l->state == 2) {
    sendLogin(l, 1);
  }
}

// ---- data link -----------------------------------------------------------------------------------

void dataClose(CDataLink* d) {
  if (d->fd >= 0) close(d->fd);
  d->fd = -1;
  d->fill = 0;
  d->spos = d->slen = 0;
  d->blocked = false;
  d->requested = true;
  d->last_report = d->last_send = d->last_recv = 0;
  if (d->stream != nullptr) {
    CMediaStream* s = d->stream;
    if (s->data_link == d) s->data_link = nullptr;
    // State 2 tells the caller that the stream has ended. The link itself stays in data_links with
    // fd -1 until sweep deletes it.
    if (!s->closing) s->state = 2;
    d->stream = nullptr;
  }
}

// Takes the socket over. The new link is not in this round's poll set; it is polled from the next
// round on.
void createDataLink(CMediaStream* s, int fd) {
  auto* d = new CDataLink;
  d->fd = fd;
  d->handle = int(s->handle);
  d->stream = s;
  g_ctx.data_links.insert(d);
  s->data_link = d;
}

// False means the stream is gone and makes the caller close the link. Types it does not know are
// skipped with true.
bool dataMessage(CDataLink* d, uint8_t type, const uint8_t* p, int n) {
  if (d->stream == nullptr) return false;
  if (type == kReportRequest) {
    d->requested = true;
    return true;
  }
  if (type != kHeader && type != kKeyFrame && type != kOtherFrame) return true;
  auto f = std::make_unique<CMediaDataFrame>();
  if (!zr_parse_frame_message(type, p, n, f.get())) return true;  // breaks its own length: dropped
  if (!f->is_header) {
    CMediaStream* s = d->stream;
    // A last_seq of 0 means there is no earlier frame to compare with. Header messages carry no
    // sequence number and skip this check.
    if (s->last_seq != 0 && f->sequence != s->last_seq + 1) printf("lost %u\n", f->sequence - s->last_seq);
    s->last_seq = f->sequence;
  }
  zr_stream_on_frame(d->stream, std::move(f));
  return true;
}

void dataReceive(CDataLink* d) {
  for (;;) {
    if (d->fd < 0) return;
    if (d->stream == nullptr) {
      dataClose(d);
      return;
    }
    ssize_t r = recv(d->fd, d->rbuf.data() + d->fill, size_t(kDataBuf - d->fill), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (r <= 0) {
      dataClose(d);
      return;
    }
    // Feeds the idle test in dataReady.
    d->last_recv = g_ctx.now_ms;
    d->fill += int(r);
    bool ok = drainMessages(d->rbuf, &d->fill, kDataBuf - 5,
                            [d](uint8_t type, const uint8_t* p, int n) { return dataMessage(d, type, p, n); });
    if (!ok) {
      dataClose(d);
      return;
    }
  }
}

// Sends one report at a time. A new one is built when the server has asked and more than 10
// seconds have passed since the last; a partly sent one goes on from spos.
void dataReports(CDataLink* d) {
  while (!d->blocked && d->fd >= 0) {
    if (d->slen == 0) {
      const uint64_t gap = g_ctx.now_ms - d->last_report;
      if (!d->requested || gap <= kReportGapMs || d->stream == nullptr) return;
      std::string status;
      {
        wmutex_guard g(d->stream->lock);
        // The swap leaves the stream's text empty, so the same status is not sent twice.
        status.swap(d->stream->status);
      }
      if (status.size() > 2047) status.resize(2047);
      hvbuf b;
      hvbuf_init(&b, d->sbuf + 5, kSendBuf - 5);
      hvbuf_put_u8(&b, kReportKind);
      hvbuf_put_string(&b, status);
      finishMessage(d->sbuf, kReport, b.pos);
      d->spos = 0;
      d->slen = b.pos + 5;
      d->requested = false;
      // The first report is dated 5 seconds back, so the second may follow sooner: sent at 100000,
      // it counts as 95000, and the next can go after 105000 instead of 110000.
      d->last_report = d->reported ? g_ctx.now_ms : g_ctx.now_ms - 5000;
      d->reported = true;
    }
    ssize_t r = send(d->fd, d->sbuf + d->spos, size_t(d->slen - d->spos), MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      d->blocked = true;
      return;
    }
    if (r <= 0) {
      dataClose(d);
      return;
    }
    d->last_send = g_ctx.now_ms;
    d->spos += int(r);
    if (d->spos >= d->slen) d->spos = d->slen = 0;
  }
}

void dataReady(CDataLink* d, short revents) {
  if (d->fd < 0) return;
  if (revents & (POLLIN | POLLHUP | POLLERR)) dataReceive(d);
  // Must come before dataReports, which does nothing while the link is blocked.
  if (revents & POLLOUT) d->blocked = false;
  dataReports(d);
  // Closes a link when both directions have been silent for more than 10 seconds. A link that
  // still owes a requested report is left alone.
  if (d->fd >= 0 && !d->requested && g_ctx.now_ms - d->last_send > kIdleLimitMs &&
      g_ctx.now_ms - d->last_recv > kIdleLimitMs)
    dataClose(d);
}

// ---- network thread ------------------------------------------------------------------------------

void freeStream(CMediaStream* s) { delete s; }

void runCommands() {
  std::vector<CStreamCommand> cmds;
  {
    wmutex_guard g(g_ctx.lock);
    // The swap keeps the lock short: callers wait for this line, not for the sockets opened and
    // closed below.
    cmds.swap(g_ctx.commands);
  }
  // Run in the order queued, so a stream connected and disconnected within one round is added
  // before it is removed.
  for (CStreamCommand& c : cmds) {
    CMediaStream* s = c.stream;
    if (c.kind == 0) {
      g_ctx.net_streams[int(s->handle)] = s;
      // A single server is asked for the stream at once with kind 1. With several, each is tried
      // with kind 2, and the one that claims the stream sends kind 1 afterwards.
      const bool one = s->servers.size() == 1;
      for (size_t i = 0; i < s->servers.size(); ++i) {
        auto* l = new CLoginLink;
        l->id = one ? 1 : s->next_link_id++;
        l->server = s->servers[i];
        l->flag = s->server_flags[i];
        l->port = s->port;
        l->handle = int(s->handle);
        l->kind = one ? 1 : 2;
        l->name = s->name;
        s->pending.insert(l->id);
        g_ctx.logins.insert(l);
      }
    } else {
      g_ctx.net_streams.erase(int(s->handle));
      for (CLoginLink* l : g_ctx.logins) {
        if (l->handle != int(s->handle) || l->state == 3) continue;
        l->active = false;
        loginClose(l);
      }
      s->closing = true;
      if (s->data_link != nullptr) {
        CDataLink* d = s->data_link;
        // The two are parted before the stream can be freed, so sweep finds no pointer back to it
        // in the link.
        d->stream = nullptr;
        if (d->fd >= 0) close(d->fd);
        d->fd = -1;
        s->data_link = nullptr;
      }
      s->state = 2;
      // Not deleted yet, because the decode worker may still have the stream queued.
      g_ctx.closing_streams.insert(s);
    }
  }
}

// While the thread runs, links are deleted only here. It runs before the poll set is built, so the
// pointers in owners stay valid for the whole round.
void sweep() {
  for (auto it = g_ctx.logins.begin(); it != g_ctx.logins.end();) {
    if ((*it)->state == 3) {
      if ((*it)->fd >= 0) close((*it)->fd);
      delete *it;
      it = g_ctx.logins.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = g_ctx.data_links.begin(); it != g_ctx.data_links.end();) {
    if ((*it)->fd < 0) {
      if ((*it)->stream != nullptr && (*it)->stream->data_link == *it) (*it)->stream->data_link = nullptr;
      delete *it;
      it = g_ctx.data_links.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = g_ctx.closing_streams.begin(); it != g_ctx.closing_streams.end();) {
    CMediaStream* s = *it;
    bool held = false;
    // A stream without a worker never got a data link, so no frame of it was queued and it is
    // freed straight away.
    if (s->worker != nullptr) {
      // Taking the stream lock first waits out a worker step that is just letting go of it.
      wmutex_guard g(s->lock);
      held = s->worker->isQueued(s);
    }
    // Looked at again in the next round, after a poll of at most 50 ms.
    if (held) {
      ++it;
      continue;
    }
    freeStream(s);
    it = g_ctx.closing_streams.erase(it);
  }
}

void* netThread(void*) {
  std::vector<pollfd> fds;
  std::vector<void*> owners;
  while (!g_ctx.stop) {
    g_ctx.now_ms = nowMs();
    runCommands();
    sweep();
    fds.clear();
    owners.clear();
    for (CLoginLink* l : g_ctx.logins) loginPrepare(l, &fds, &owners);
    // Entries below this index belong to logins, the rest to data links; owners holds untyped
    // pointers, so this split decides the casts.
    const size_t loginCount = fds.size();
    for (CDataLink* d : g_ctx.data_links) {
      if (d->fd < 0) continue;
      fds.push_back(pollfd{d->fd, short(POLLIN | (d->blocked ? POLLOUT : 0)), 0});
      owners.push_back(d);
    }
    // poll, not select: a busy process can hold descriptors above select's 1024 limit.
    int r = poll(fds.data(), fds.size(), 50);
    if (r < 0 && errno != EINTR && errno != EAGAIN) {
      printf("big warning........, errno=%d\n", errno);
      poll(nullptr, 0, 50);
      continue;
    }
    if (r < 0) {
      // After an interrupted poll the results mean nothing. They are cleared, and the round goes
      // on so that retries and time limits still run.
      for (auto& p : fds) p.revents = 0;
    }
    g_ctx.now_ms = nowMs();
    // Looked up by pointer, not by index, because loginPrepare leaves closed links out of the poll
    // set. A link without an entry is treated as having no events.
    std::map<CLoginLink*, short> loginEvents;
    for (size_t i = 0; i < loginCount; ++i) loginEvents[static_cast<CLoginLink*>(owners[i])] = fds[i].revents;
    for (CLoginLink* l : g_ctx.logins) {
      if (l->state == 3) continue;
      auto it = loginEvents.find(l);
      loginReady(l, it == loginEvents.end() ? 0 : it->second);
      loginRetry(l);
    }
    std::vector<std::pair<CDataLink*, short>> dataEvents;
    for (size_t i = loginCount; i < fds.size(); ++i)
      dataEvents.emplace_back(static_cast<CDataLink*>(owners[i]), fds[i].revents);
    for (auto& [d, ev] : dataEvents) dataReady(d, ev);
  }
  return nullptr;
}

void CStreamContext::end() {
  // Turns new callers away first. The network thread is then joined before its sets are touched,
  // since no lock guards them.
  ready = false;
  if (net_thread != nullptr) {
    stop = true;
    pthread_join(net_thread->handle, nullptr);
    delete net_thread;
    net_thread = nullptr;
  }
  for (CLoginLink* l : logins) {
    if (l->fd >= 0) close(l->fd);
    delete l;
  }
  logins.clear();
  for (CDataLink* d : data_links) {
    if (d->fd >= 0) close(d->fd);
    delete d;
  }
  data_links.clear();
  delete worker;  // joins the decode thread before the streams go
  worker = nullptr;
  // A caller that looked at `ready` just before may still be inside the lock.
  std::vector<CStreamCommand> pending;
  if (lock != nullptr) {
    wmutex_guard g(lock);
    pending.swap(commands);
    streams.clear();  // the same streams, by the callers' handles
  }
  // Adds that the network thread never ran join net_streams, where their streams are deleted.
  // Removes need nothing: their stream is in net_streams already or arrives there by its own add.
  for (auto& c : pending)
    if (c.kind == 0) net_streams[int(c.stream->handle)] = c.stream;
  for (auto& [h, s] : net_streams) delete s;
  net_streams.clear();
  // runCommands takes a stream out of net_streams before putting it here, so none is deleted
  // twice.
  for (CMediaStream* s : closing_streams) delete s;
  closing_streams.clear();
  // The lock and last_handle stay as they are, so a restarted client goes on with new handle
  // numbers.
  stop = false;
  init_called = false;
}

CStreamContext::~CStreamContext() {
  end();
  if (lock != nullptr) destroy_thread_mutex(lock);
}

}  // namespace

// A header message is a little-endian 16-bit length and that many bytes, with anything behind them
// ignored. A frame is a 32-bit sequence number, a 64-bit stamp and the payload from byte 12 on.
bool zr_parse_frame_message(uint8_t type, const uint8_t* p, int n, CMediaDataFrame* f) {
  if (type == kHeader) {
    if (n < 2 || n > 2048) return false;
    uint16_t len = uint16_t(p[0] | p[1] << 8);
    if (len > n - 2) return false;
    f->is_header = true;
    f->data.assign(p + 2, p + 2 + len);
    return true;
  }
  if (type != kKeyFrame && type != kOtherFrame) return false;
  // At least 13 bytes means one byte of payload, and it is why the two reads below cannot run
  // short.
  if (n < 13 || n - 12 > kDataBuf) return false;
  hvbuf b;
  hvbuf_init(&b, const_cast<uint8_t*>(p), n);
  hvbuf_get_u32(&b, &f->sequence);
  hvbuf_get_u64(&b, &f->stamp);
  f->is_key = type == kKeyFrame;
  f->data.assign(p + 12, p + n);
  return true;
}

std::string zr_loggable(const std::string& text) {
  size_t q = text.find('?');
  return q == std::string::npos ? text : text.substr(0, q);
}

// The layout is '2', four hex digits for the port, ten per server (two of flag, eight of address),
// a colon, the name and, if present, another colon with text that is ignored. *out is written only
// on success.
bool zr_parse_stream_id(const char* identifier, ZrStreamAddress* out) {
  if (identifier == nullptr) return false;
  const std::string id = identifier;
  if (id.size() < 20 || id.size() > 250 || id[0] != '2') return false;
  const size_t colon = id.find(':');
  if (colon == std::string::npos || colon < 5) return false;
  uint32_t port = 0;
  if (!hexNumber(id.c_str() + 1, 4, &port)) return false;
  ZrStreamAddress a;
  // The identifier carries the port less one: 1F3F is 7999 and means port 8000.
  a.port = int(port) + 1;
  size_t at = 5;
  // With one server the colon is at 15, with two at 25. Nine characters left over fail inside the
  // loop, one to eight fail the check after it, and at never passes colon, so the unsigned
  // difference cannot wrap.
  while (colon - at > 8) {
    if (colon - at < 10) return false;
    uint32_t flag = 0, addr = 0;
    if (!hexNumber(id.c_str() + at, 2, &flag) || !hexNumber(id.c_str() + at + 2, 8, &addr)) return false;
    a.serverFlags.push_back(int(flag));
    a.servers.push_back(hv_ip_to_string(addr));
    at += 10;
  }
  if (at != colon || a.servers.empty()) return false;
  size_t end = id.find(':', colon + 1);
  a.name = id.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
  // The login's name field holds 19 characters, so a 20-character name could never be asked for.
  if (a.name.size() < 5 || a.name.size() > 19) return false;
  *out = std::move(a);
  return true;
}

bool zr_stream_init(const char* phone, const char* version) {
  // While the client is up, a second call changes nothing; the first phone and version stay.
  if (g_ctx.init_called) return true;
  g_ctx.init_called = true;
  g_ctx.phone = phone != nullptr ? phone : "";
  g_ctx.version = version != nullptr ? version : "";
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  // Done before the threads are created, because a new thread inherits its creator's signal mask.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  auto* w = new CDecodeWorker;
  if (!w->start()) {
    delete w;
    return false;
  }
  g_ctx.worker = w;
  if (g_ctx.lock == nullptr) g_ctx.lock = create_thread_mutex();
  g_ctx.net_thread = create_thread(netThread, nullptr, 2 << 20);
  if (g_ctx.net_thread == nullptr) return false;
  // Set last: callers take the lock once they see ready, so the lock and both threads must exist
  // by then.
  g_ctx.ready = true;
  // Its two threads would otherwise run on into the process's exit, under the statics they use.
  tv::atProcessEnd("second-brand streams", [] { g_ctx.end(); });
  return true;
}

// Returns before anything is sent. -1 means the client is not up or the identifier is malformed; a
// failed login shows later in zr_stream_state.
int zr_stream_connect(const char* identifier) {
  ZrStreamAddress a;
  if (!g_ctx.ready || !zr_parse_stream_id(identifier, &a)) return -1;
  auto* s = new CMediaStream;
  s->name = a.name;
  s->servers = a.servers;
  s->server_flags = a.serverFlags;
  s->port = a.port;
  wmutex_guard g(g_ctx.lock);
  int h = ++g_ctx.last_handle;
  s->handle = uint32_t(h);
  g_ctx.streams[h] = s;
  // Queued under the same lock as the map entry, so a disconnect of this handle is sure to be
  // queued behind the add.
  g_ctx.commands.push_back({0, s});
  return h;
}

void zr_stream_disconnect(int handle) {
  if (!g_ctx.ready) return;
  wmutex_guard g(g_ctx.lock);
  auto it = g_ctx.streams.find(handle);
  if (it == g_ctx.streams.end()) return;
  g_ctx.commands.push_back({1, it->second});
  // The handle is unknown to callers from here on, while the stream itself lives until the network
  // thread has run the command and the worker is done with it.
  g_ctx.streams.erase(it);
}

int zr_stream_state(int handle) {
  if (!g_ctx.ready) return 4;
  wmutex_guard g(g_ctx.lock);
  auto it = g_ctx.streams.find(handle);
  return it == g_ctx.streams.end() ? 4 : it->second->state.load();
}

bool zr_stream_get_frame(int handle, uint8_t* buffer, int* length, int* ySize, int* uSize, int* vSize, int* width,
                         int* height, int* yStride, int* uvStride, int* error) {
  *error = 0;
  if (!g_ctx.ready) {
    *error = 2;
    return false;
  }
  // Held until the frame is taken. A disconnect needs the same lock to queue the removal, so the
  // stream cannot be freed while it is in use here.
  wmutex_guard g(g_ctx.lock);
  auto it = g_ctx.streams.find(handle);
  if (it == g_ctx.streams.end()) {
    *error = 2;
    return false;
  }
  return zr_stream_take_frame(it->second, nowMs(), buffer, length, ySize, uSize, vSize, width, height, yStride,
                              uvStride, error);
}
