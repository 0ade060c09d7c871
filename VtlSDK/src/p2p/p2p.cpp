#include "VtlSDK/src/p2p/p2p.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/clock.h"

namespace {

constexpr const char* kVersion = "1.0004";
constexpr int kMaxAttempts = 8;
constexpr int kPassMs = 5;
constexpr int64_t kRestartAfterMs = 10000;
constexpr int kMaxEcho = 256;

int64_t nowMs() { return tv::defaultClock().nowUs() / 1000; }

struct Candidate {
  uint32_t type = 0;
  sockaddr_storage addr{};
  socklen_t addrLen = 0;
  char text[64] = {};
  uint16_t port = 0;
  int sock = -1;
  uint32_t state = 0;
  uint32_t attempts = 0;
  int64_t lastMs = 0;
  int64_t nextMs = 0;
};

bool sameAddress(const sockaddr* a, const sockaddr_storage& b) {
  if (a->sa_family != b.ss_family) return false;
  if (a->sa_family == AF_INET) {
    auto* x = reinterpret_cast<const sockaddr_in*>(a);
    auto* y = reinterpret_cast<const sockaddr_in*>(&b);
    return x->sin_port == y->sin_port && memcmp(&x->sin_addr, &y->sin_addr, 4) == 0;
  }
  if (a->sa_family == AF_INET6) {
    auto* x = reinterpret_cast<const sockaddr_in6*>(a);
    auto* y = reinterpret_cast<const sockaddr_in6*>(&b);
    return x->sin6_port == y->sin6_port && memcmp(&x->sin6_addr, &y->sin6_addr, 16) == 0;
  }
  return false;
}

// The length a socket address of this family needs; 0 for other families.
socklen_t familyLength(int family) {
  if (family == AF_INET) return sizeof(sockaddr_in);
  if (family == AF_INET6) return sizeof(sockaddr_in6);
  return 0;
}

}  // namespace

struct P2pLib::Session {
  uint32_t id = 0;
  uint8_t eid[P2P_EID_MAX] = {};
  int eidLen = 0;
  int count = 0;  // guarded by mu (as every field below but next)
  Candidate cands[P2P_MAX_CANDIDATES];
  std::mutex mu;
  int checking = 0;
  void* user = nullptr;
  int succeeded = 0;
  uint8_t role = 0;
  Session* next = nullptr;  // guarded by the library's list mutex
};

// What a locked section wants to tell the outside: sent once its lock is released, in order.
struct P2pLib::Outbox {
  struct Item {
    bool isEvent = false;
    std::string text;
    int event = 0;
    uint32_t session = 0;
    std::string eid;
    sockaddr_storage addr{};
    int addrLen = 0;
    int sock = 0;
    void* user = nullptr;
  };
  std::vector<Item> items;

  void log(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    Item it;
    it.text.assign(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
    items.push_back(std::move(it));
  }
  void event(int ev, const Session& s, const Candidate* c) {
    Item it;
    it.isEvent = true;
    it.event = ev;
    it.session = s.id;
    it.eid.assign(reinterpret_cast<const char*>(s.eid), size_t(s.eidLen));
    if (c) {
      it.addr = c->addr;
      it.addrLen = int(c->addrLen);
      it.sock = c->sock;
    }
    it.user = s.user;
    items.push_back(std::move(it));
  }
};

int p2p_parse_packet(const uint8_t* d, int len, p2p_packet* out) {
  if (!d || len < P2P_MIN_PACKET_LEN) return -1;
  if (d[0] != 1 || d[1] != 9 || d[2] != 3 || d[3] != 0) return -1;
  if (((d[8] << 8) | d[9]) != P2P_PROTOCOL_MARK) return -1;
  uint16_t type = uint16_t((d[10] << 8) | d[11]);
  if (type != P2P_TYPE_REQUEST && type != P2P_TYPE_RESPONSE) return -1;
  if (out) {
    out->type = type;
    out->session = (uint32_t(d[12]) << 24) | (uint32_t(d[13]) << 16) | (uint32_t(d[14]) << 8) | d[15];
    memcpy(out->eid, d + 16, P2P_EID_MAX);
    out->role = len > P2P_MIN_PACKET_LEN ? d[48] : 0;
  }
  return 0;
}

int p2p_write_request(uint8_t* p, uint32_t session, const uint8_t eid[P2P_EID_MAX], uint8_t role) {
  memset(p, 0, P2P_REQUEST_LEN);
  p[0] = 1;
  p[1] = 9;
  p[2] = 3;
  p[3] = 0;
  p[7] = 44;  // body length, big-endian
  p[8] = P2P_PROTOCOL_MARK >> 8;
  p[9] = P2P_PROTOCOL_MARK & 0xFF;
  p[10] = P2P_TYPE_REQUEST >> 8;
  p[11] = P2P_TYPE_REQUEST & 0xFF;
  p[12] = uint8_t(session >> 24);
  p[13] = uint8_t(session >> 16);
  p[14] = uint8_t(session >> 8);
  p[15] = uint8_t(session);
  memcpy(p + 16, eid, P2P_EID_MAX);
  p[48] = role;
  return P2P_REQUEST_LEN;
}

P2pLib::~P2pLib() { stop(); }

void P2pLib::setLogCallback(p2p_log_callback cb) {
  std::lock_guard<std::mutex> g(mu_);
  log_ = cb;
}

int P2pLib::start(int maxSessions, p2p_event_callback cb) {
  int expected = 0;
  if (!status_.compare_exchange_strong(expected, 1)) return 1;
  Outbox out;
  {
    std::lock_guard<std::mutex> g(mu_);
    head_ = new Session;
    count_ = 1;
    max_ = maxSessions;
    event_ = cb;
  }
  try {
    worker_ = std::thread([this] { run(); });
    workerId_ = worker_.get_id();
  } catch (...) {
    out.log("[P2P v%s] Failed to create thread", kVersion);
    freeSessions();
    status_ = 0;
    flush(out);
    return 1;
  }
  out.log("[P2P v%s] P2P is started successfully", kVersion);
  flush(out);
  return 0;
}

int P2pLib::stop() {
  int expected = 1;
  if (!status_.compare_exchange_strong(expected, 2)) return 0;
  {
    std::lock_guard<std::mutex> g(sleepMu_);
    sleepCv_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
  freeSessions();
  workerId_ = std::thread::id();
  status_ = 0;
  return 0;
}

void P2pLib::freeSessions() {
  std::lock_guard<std::mutex> g(mu_);
  for (Session* s = head_; s;) {
    Session* n = s->next;
    delete s;
    s = n;
  }
  head_ = nullptr;
  count_ = 0;
}

void P2pLib::flush(Outbox& out) {
  p2p_event_callback ev;
  p2p_log_callback lg;
  {
    std::lock_guard<std::mutex> g(mu_);
    ev = event_;
    lg = log_;
  }
  for (auto& it : out.items) {
    if (!it.isEvent) {
      if (lg) lg(it.text.c_str(), int(it.text.size()));
    } else if (ev) {
      ev(it.event, it.session, it.eid.c_str(), int(it.eid.size()),
         it.addrLen ? reinterpret_cast<const sockaddr*>(&it.addr) : nullptr, it.addrLen, it.sock, it.user);
    }
  }
  out.items.clear();
}

int P2pLib::createSession(uint32_t session, const char* eid, int eidLen, void* user, int role) {
  if (!eid || eidLen < 1 || eidLen > P2P_EID_MAX || !running()) return 1;
  uint8_t key[P2P_EID_MAX] = {};
  memcpy(key, eid, size_t(eidLen));
  Outbox out;
  Session* chosen = nullptr;
  {
    std::lock_guard<std::mutex> g(mu_);
    Session* last = nullptr;
    // The same session armed again re-uses its own record when that is idle.
    for (Session* s = head_; s && !chosen; s = s->next) {
      std::lock_guard<std::mutex> sg(s->mu);
      if (s->id == session && s->eidLen == eidLen && memcmp(s->eid, key, P2P_EID_MAX) == 0 && s->role == role &&
          !s->checking)
        chosen = s;
    }
    for (Session* s = head_; s && !chosen; s = s->next) {
      std::lock_guard<std::mutex> sg(s->mu);
      if (!s->checking) chosen = s;
    }
    if (!chosen) {
      if (count_ >= max_) {
        out.log("[P2P v%s] Faild to add new eid: too many eid, already (%d)", kVersion, count_);
      } else {
        chosen = new (std::nothrow) Session;
        if (!chosen) {
          out.log("[P2P v%s][p2p_sess_create] Failed to allocate memory to create SESSION %d:%.*s", kVersion,
                  int(session), eidLen, eid);
        } else {
          for (last = head_; last && last->next; last = last->next) {
          }
          if (last)
            last->next = chosen;
          else
            head_ = chosen;
          ++count_;
        }
      }
    }
    if (chosen) {
      std::lock_guard<std::mutex> sg(chosen->mu);
      chosen->id = session;
      memcpy(chosen->eid, key, P2P_EID_MAX);
      chosen->eidLen = eidLen;
      chosen->count = 0;
      for (auto& c : chosen->cands) c = Candidate{};
      chosen->checking = 1;
      chosen->user = user;
      chosen->role = uint8_t(role);
      chosen->succeeded = 0;
      out.log("[P2P v%s] Successfully to create SESSION %d:%.*s, role=%d", kVersion, int(session), eidLen, eid, role);
    }
  }
  flush(out);
  return chosen ? 0 : 1;
}

P2pLib::Session* P2pLib::findSession(uint32_t session, const uint8_t eid[P2P_EID_MAX]) {
  std::lock_guard<std::mutex> g(mu_);
  for (Session* s = head_; s; s = s->next) {
    std::lock_guard<std::mutex> sg(s->mu);
    if (s->id == session && memcmp(s->eid, eid, P2P_EID_MAX) == 0 && s->eidLen > 0) return s;
  }
  return nullptr;
}

int P2pLib::addCandidateLocked(Session& s, const sockaddr* addr, int addrLen, uint32_t type, int sock, int64_t now,
                               Outbox& out) {
  const char* eid = reinterpret_cast<const char*>(s.eid);
  for (int i = 0; i < s.count; ++i) {
    Candidate& c = s.cands[i];
    if (!sameAddress(addr, c.addr)) continue;
    if (c.state == P2P_STATE_FINISHED || (c.state == P2P_STATE_SUCCEEDED && now - c.lastMs > kRestartAfterMs)) {
      c.sock = sock;
      c.state = P2P_STATE_CHECKING;
      c.attempts = 0;
      c.nextMs = 0;
    }
    return 0;
  }
  Candidate* slot = nullptr;
  if (s.count < P2P_MAX_CANDIDATES) {
    slot = &s.cands[s.count];
  } else {
    for (auto& c : s.cands)
      if (c.state == P2P_STATE_SUCCEEDED || c.state == P2P_STATE_FINISHED) {
        slot = &c;
        break;
      }
  }
  if (!slot) {
    out.log("[P2P v%s][SESSION %d:%.*s] Faild to add new candidate: too many candidates, already (%d)", kVersion,
            int(s.id), s.eidLen, eid, s.count);
    return 1;
  }
  Candidate c;
  socklen_t need = familyLength(addr->sa_family);
  if (need == 0) {
    out.log("[P2P v%s][SESSION %d:%.*s] Faild to add new candidate: convert ip address to string failed, ret=%d",
            kVersion, int(s.id), s.eidLen, eid, -1);
    return 1;
  }
  if (addrLen < int(need)) {
    out.log("[P2P v%s][SESSION %d:%.*s] Faild to add new candidate: get port from ip address failed, ret=%d", kVersion,
            int(s.id), s.eidLen, eid, -1);
    return 1;
  }
  memcpy(&c.addr, addr, need);
  c.addrLen = need;
  if (addr->sa_family == AF_INET) {
    auto* a4 = reinterpret_cast<const sockaddr_in*>(addr);
    inet_ntop(AF_INET, &a4->sin_addr, c.text, sizeof c.text);
    c.port = ntohs(a4->sin_port);
  } else {
    snprintf(c.text, sizeof c.text, "ipv6");
    c.port = ntohs(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port);
  }
  c.type = type;
  c.sock = sock;
  c.state = P2P_STATE_CHECKING;
  *slot = c;
  if (slot == &s.cands[s.count]) ++s.count;
  return 0;
}

int P2pLib::addCandidate(uint32_t session, const char* eid, int eidLen, const sockaddr* addr, int addrLen, int type,
                         int sock) {
  if (!eid || eidLen < 1 || eidLen > P2P_EID_MAX || !addr || addrLen <= 0 || type < 1 || type > 3 || sock < 0) return 1;
  if (!running()) return 1;
  uint8_t key[P2P_EID_MAX] = {};
  memcpy(key, eid, size_t(eidLen));
  Session* s = findSession(session, key);
  if (!s) return 1;
  Outbox out;
  int r = 1;
  {
    std::lock_guard<std::mutex> g(s->mu);
    if (s->checking && s->id == session && memcmp(s->eid, key, P2P_EID_MAX) == 0) {
      r = addCandidateLocked(*s, addr, addrLen, uint32_t(type), sock, nowMs(), out);
      char text[64] = "ipv6";
      if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
      int port = addr->sa_family == AF_INET || addr->sa_family == AF_INET6
                     ? ntohs(reinterpret_cast<const sockaddr_in*>(addr)->sin_port)
                     : 0;
      out.log("[P2P v%s] Add candidate address %s:%u(type=%u,sock=%u) to session %d:%.*s, ret=%d", kVersion, text,
              unsigned(port), unsigned(type), unsigned(sock), int(session), eidLen, eid, r);
    }
  }
  flush(out);
  return r;
}

void P2pLib::checkPass(Session& s, int64_t t, Outbox& out) {
  int finished = 0;
  const char* eid = reinterpret_cast<const char*>(s.eid);
  for (int i = 0; i < s.count; ++i) {
    Candidate& c = s.cands[i];
    if (s.succeeded) {
      if (c.state != P2P_STATE_SUCCEEDED) c.state = P2P_STATE_FINISHED;
      ++finished;
      continue;
    }
    if (c.state == P2P_STATE_CHECKING && c.nextMs <= t) {
      if (c.attempts < kMaxAttempts) {
        uint8_t pkt[P2P_REQUEST_LEN];
        p2p_write_request(pkt, s.id, s.eid, s.role);
        out.log("[P2P v%s][SESSION %d:%.*s] Start to send p2p request to %s:%u", kVersion, int(s.id), s.eidLen, eid,
                c.text, unsigned(c.port));
        ssize_t n =
            sendto(c.sock, pkt, sizeof pkt, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&c.addr), c.addrLen);
        out.log("[P2P v%s][SESSION %d:%.*s] Send %d bytes to %s:%u", kVersion, int(s.id), s.eidLen, eid, int(n), c.text,
                unsigned(c.port));
        c.lastMs = t;
        c.nextMs = t + (int64_t(100) << c.attempts);
        ++c.attempts;
      } else {
        c.state = P2P_STATE_FINISHED;
        out.log("[P2P v%s][SESSION %d:%.*s] Check %s:%d failed", kVersion, int(s.id), s.eidLen, eid, c.text,
                int(c.port));
      }
    }
    if (c.state == P2P_STATE_SUCCEEDED || c.state == P2P_STATE_FINISHED) ++finished;
  }
  if (s.count > 0 && finished == s.count) {
    out.log("[P2P v%s][SESSION %d:%.*s] All Check is completed", kVersion, int(s.id), s.eidLen, eid);
    if (!s.succeeded) out.event(P2P_EVENT_FAILED, s, nullptr);
    s.checking = 0;
  }
}

void P2pLib::run() {
  tv::Clock& clock = tv::defaultClock();
  while (status_.load() == 1) {
    std::vector<Session*> list;
    {
      std::lock_guard<std::mutex> g(mu_);
      for (Session* s = head_; s; s = s->next) list.push_back(s);
    }
    for (Session* s : list) {
      Outbox out;
      {
        std::lock_guard<std::mutex> g(s->mu);
        if (s->checking) checkPass(*s, nowMs(), out);
      }
      flush(out);
    }
    int64_t deadline = clock.steadyUs() + int64_t(kPassMs) * 1000;
    std::unique_lock<std::mutex> lk(sleepMu_);
    while (status_.load() == 1 && clock.steadyUs() < deadline) clock.waitUntil(sleepCv_, lk, deadline);
  }
}

int P2pLib::inputPacket(int sock, const void* data, int len, const sockaddr* from, int fromLen) {
  if (!data || len <= 0 || !from || fromLen <= 0 || !running()) return 1;
  const auto* d = static_cast<const uint8_t*>(data);
  p2p_packet pkt;
  if (p2p_parse_packet(d, len, &pkt) != 0) return 0;
  socklen_t need = familyLength(from->sa_family);
  if (need == 0 || fromLen < int(need)) return 0;
  Session* s = findSession(pkt.session, pkt.eid);
  if (!s) return 0;
  Outbox out;
  uint8_t reply[kMaxEcho];
  int replyLen = 0;
  {
    std::lock_guard<std::mutex> g(s->mu);
    if (s->id != pkt.session || memcmp(s->eid, pkt.eid, P2P_EID_MAX) != 0) return 0;
    const char* eid = reinterpret_cast<const char*>(s->eid);
    if (pkt.type == P2P_TYPE_RESPONSE) {
      // A response to our own request carries our role; one with the peer's role is the peer's request
      // reflected back. Only a session still checking takes one: a late answer to a finished session
      // could otherwise report a path for a record that is about to serve another task.
      bool ours = (s->role == 2 && pkt.role != 1) || (s->role == 1 && pkt.role != 2);
      if (!ours || !s->checking) return 0;
      for (int i = 0; i < s->count; ++i) {
        Candidate& c = s->cands[i];
        if (!sameAddress(from, c.addr)) continue;
        c.state = P2P_STATE_SUCCEEDED;
        out.log("[P2P v%s][SESSION %d:%.*s] Check %s:%d succeeded", kVersion, int(s->id), s->eidLen, eid, c.text,
                int(c.port));
        if (!s->succeeded) {
          out.event(P2P_EVENT_SUCCESS, *s, &c);
          s->succeeded = 1;
        }
        break;
      }
      // An answer from an address we never probed is not proof of a path: it is ignored.
    } else {
      bool fromPeer = (s->role == 2 && pkt.role != 2) || (s->role == 1 && pkt.role != 1);
      if (!fromPeer) return 0;
      addCandidateLocked(*s, from, fromLen, P2P_CAND_PEER, sock, nowMs(), out);
      char text[64] = "ipv6";
      if (from->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(from)->sin_addr, text, sizeof text);
      unsigned port = ntohs(reinterpret_cast<const sockaddr_in*>(from)->sin_port);
      out.log("[P2P v%s][SESSION %d:%.*s] Received p2p request from addreess %s:%u", kVersion, int(s->id), s->eidLen,
              eid, text, port);
      replyLen = len < kMaxEcho ? len : kMaxEcho;
      memcpy(reply, d, size_t(replyLen));
      reply[10] = P2P_TYPE_RESPONSE >> 8;
      reply[11] = P2P_TYPE_RESPONSE & 0xFF;
      out.log("[P2P v%s][SESSION %d:%.*s] Start to send p2p request to %s:%u", kVersion, int(s->id), s->eidLen, eid,
              text, port);
      ssize_t n = sendto(sock, reply, size_t(replyLen), MSG_NOSIGNAL, from, need);
      out.log("[P2P v%s][SESSION %d:%.*s] Send %d bytes to %s:%u", kVersion, int(s->id), s->eidLen, eid, int(n), text,
              port);
    }
  }
  flush(out);
  return 0;
}

P2pLib& p2p_instance() {
  static P2pLib* lib = new P2pLib;  // lives for the process: workers of an unreleased SDK may still use it
  return *lib;
}

int p2p_set_log_callback(p2p_log_callback cb) {
  p2p_instance().setLogCallback(cb);
  return 0;
}
int p2p_start(int, int maxSessions, p2p_event_callback cb) { return p2p_instance().start(maxSessions, cb); }
int p2p_stop() { return p2p_instance().stop(); }
int p2p_create_session(uint32_t session, const char* eid, int eidLen, void* user, int role) {
  return p2p_instance().createSession(session, eid, eidLen, user, role);
}
int p2p_add_candidate(uint32_t session, const char* eid, int eidLen, const sockaddr* addr, int addrLen, int type,
                      int sock) {
  return p2p_instance().addCandidate(session, eid, eidLen, addr, addrLen, type, sock);
}
int p2p_input_packet(int sock, const void* data, int len, const sockaddr* from, int fromLen) {
  return p2p_instance().inputPacket(sock, data, len, from, fromLen);
}
