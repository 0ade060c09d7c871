#include "VtlSDK/src/client/vtl_p2p_connector.h"

#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/p2p/p2p.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"
#include "platform/base/crypto.h"

namespace {

constexpr int kEidMax = 32;
constexpr int64_t kDirectCheckMs = 10000;
constexpr int64_t kBurstMs = 1000;
constexpr int kHeadLen = 8;

struct Task {
  int inUse = 0;
  uint32_t session = 0;
  char eid[kEidMax + 1] = {};
  vtl_p2p_connor_result_fn cb = nullptr;
  vtl_p2p_task_req req{};
  int roleFlag = 0;
  int natPending = 0;
  int directActive = 0;
  int64_t createdMs = 0;
  int64_t lastBurstMs = 0;
  int directCount = 0;
  int directSock[VTL_P2P_MAX_DIRECT] = {};
  sockaddr_storage directAddr[VTL_P2P_MAX_DIRECT] = {};
  socklen_t directLen[VTL_P2P_MAX_DIRECT] = {};
};

// A result to deliver once the connector's lock is released.
struct Result {
  vtl_p2p_connor_result_fn cb = nullptr;
  int error = 0;
  vtl_p2p_task_req req{};
  sockaddr_storage addr{};
  int addrLen = 0;
  int sock = -1;
};

struct Connector {
  std::mutex mu;
  bool started = false;             // guarded by mu
  Task tasks[VTL_P2P_MAX_TASKS];    // guarded by mu
  char localEid[kEidMax + 1] = {};  // guarded by mu
  std::atomic<uint32_t> counter{0};
  std::atomic<bool> running{false};
  vtl_thread* worker = nullptr;
  std::atomic<std::thread::id> workerId{};
};

Connector& g() {
  static Connector* c = new Connector;  // outlives threads of an SDK that is never released
  return *c;
}

#define P2P_LOG(level, ...)                                     \
  do {                                                          \
    vtl_log_write(1, (level), __FILE__, __LINE__, __VA_ARGS__); \
    vtl_log_write(0, (level), __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)

void deliver(std::vector<Result>& results) {
  for (auto& r : results)
    if (r.cb)
      r.cb(r.error, &r.req, r.addrLen ? reinterpret_cast<const sockaddr*>(&r.addr) : nullptr, r.addrLen, r.sock);
  results.clear();
}

Result finish(Task& t, int error, const sockaddr* addr, int addrLen, int sock) {
  Result r;
  r.cb = t.cb;
  r.error = error;
  r.req = t.req;
  if (addr && addrLen > 0 && size_t(addrLen) <= sizeof r.addr) {
    memcpy(&r.addr, addr, size_t(addrLen));
    r.addrLen = addrLen;
  }
  r.sock = sock;
  t = Task{};
  return r;
}

Task* findTask(Connector& c, uint32_t session, const char* eid) {
  for (auto& t : c.tasks)
    if (t.inUse && t.session == session && strcmp(t.eid, eid) == 0) return &t;
  return nullptr;
}

bool validEid(const char* eid) { return eid && strnlen(eid, kEidMax + 1) <= size_t(kEidMax); }

void connorLog(const char* text, int len) { P2P_LOG(VTL_LOG_DEBUG, "p2p_log: %.*s", len, text); }

void onEvent(int event, uint32_t session, const char*, int, const sockaddr* addr, int addrLen, int sock, void* user) {
  Connector& c = g();
  intptr_t index = reinterpret_cast<intptr_t>(user);
  if (index < 0 || index >= VTL_P2P_MAX_TASKS) return;
  std::vector<Result> results;
  {
    std::lock_guard<std::mutex> lk(c.mu);
    Task& t = c.tasks[index];
    // The index is re-used by later tasks: an event only counts for the task that opened the session.
    if (!t.inUse || t.session != session) return;
    t.natPending = 0;
    if (event == P2P_EVENT_SUCCESS) {
      P2P_LOG(VTL_LOG_DEBUG, "p2p_connor: nat p2p success");
      results.push_back(finish(t, 0, addr, addrLen, sock));
    } else {
      P2P_LOG(VTL_LOG_DEBUG, "p2p_connor: nat p2p timeout");
      if (!t.directActive) results.push_back(finish(t, VTL_ERR_TIMEOUT, nullptr, 0, -1));
    }
  }
  deliver(results);
}

void* workerMain(void*) {
  Connector& c = g();
  c.workerId = std::this_thread::get_id();
  while (c.running.load()) {
    std::vector<Result> results;
    {
      std::lock_guard<std::mutex> lk(c.mu);
      int64_t now = vtl_steady_ms();
      for (auto& t : c.tasks) {
        if (!t.inUse || !t.directActive) continue;
        if (now - t.createdMs >= kDirectCheckMs) {
          t.directActive = 0;
          P2P_LOG(VTL_LOG_DEBUG, "p2p_connor: upnp p2p timeout");
          if (!t.natPending) results.push_back(finish(t, VTL_ERR_TIMEOUT, nullptr, 0, -1));
        } else if (now - t.lastBurstMs >= kBurstMs) {
          t.lastBurstMs = now;
          for (int i = 0; i < t.directCount; ++i)
            vtl_p2p_connor_send_connect_test(t.directSock[i], t.eid, t.session,
                                             reinterpret_cast<const sockaddr*>(&t.directAddr[i]), int(t.directLen[i]));
        }
      }
    }
    deliver(results);
    vtl_worker_sleep(c.running, 10);
  }
  return nullptr;
}

// Reads the common head: 0 when fewer than 8 bytes.
int parseHead(const uint8_t* d, int len, uint8_t head[4], uint32_t* bodyLen) {
  if (!d || len < kHeadLen) return 0;
  memcpy(head, d, 4);
  *bodyLen = vtl_get_u32(d + 4);
  return kHeadLen;
}

void onConnectTestRequest(int sock, const uint8_t* body, int bodyLen, const sockaddr* from, int fromLen) {
  Connector& c = g();
  VtlVtltpRpcConnectTestParam* m = VTL_PB_UNPACK(vtl_vtltp_rpc_connect_test_param, body, bodyLen);
  if (!m) {
    P2P_LOG(VTL_LOG_ERROR, "p2p_connor: proc connect test req msg failed, parse param error, len=%d", bodyLen);
    return;
  }
  const char* eid = m->eid ? m->eid : "";
  bool mine;
  {
    std::lock_guard<std::mutex> lk(c.mu);
    mine = strcmp(eid, c.localEid) == 0;
  }
  if (!mine) {
    P2P_LOG(VTL_LOG_WARNING, "p2p_connor: ignore connect test req msg, eid error, eid=%.32s, len=%d", eid,
            int(strlen(eid)));
  } else {
    uint32_t session = m->has_session ? m->session : 0;
    P2P_LOG(VTL_LOG_DEBUG, "p2p_connor: recved connect test req, eid=%s, session=%d", eid, int(session));
    uint8_t out[128];
    int n = vtl_p2p_connor_write_connect_test(out, sizeof out, 2, eid, session);
    if (n < 0) {
      P2P_LOG(VTL_LOG_ERROR, "p2p_connor: send connect test response failed, write message failed");
    } else if (sendto(sock, out, size_t(n), MSG_NOSIGNAL, from, socklen_t(fromLen)) != n) {
      P2P_LOG(VTL_LOG_ERROR, "p2p_connor: send connect test response failed, send message failed");
    }
  }
  VTL_PB_FREE(vtl_vtltp_rpc_connect_test_param, m);
}

void onConnectTestResult(int sock, const uint8_t* body, int bodyLen, const sockaddr* from, int fromLen) {
  Connector& c = g();
  VtlVtltpRpcConnectTestResult* m = VTL_PB_UNPACK(vtl_vtltp_rpc_connect_test_result, body, bodyLen);
  if (!m) {
    P2P_LOG(VTL_LOG_ERROR, "p2p_connor: proc connect test result msg failed, parse param error, len=%d", bodyLen);
    return;
  }
  std::vector<Result> results;
  uint32_t session = m->has_session ? m->session : 0;
  if (!m->eid || !validEid(m->eid)) {
    P2P_LOG(VTL_LOG_WARNING, "p2p_connor: ignore connect test result msg, eid error, eid=%.32s", m->eid ? m->eid : "");
  } else {
    std::lock_guard<std::mutex> lk(c.mu);
    Task* t = findTask(c, session, m->eid);
    if (!t) {
      P2P_LOG(VTL_LOG_WARNING, "p2p_connor: ignore connect test result msg, no session, eid=%s, session=%d", m->eid,
              int(session));
    } else if (!t->directActive) {
      P2P_LOG(VTL_LOG_WARNING, "p2p_connor: ignore connect test result msg, session not waitting, eid=%s, session=%d",
              m->eid, int(session));
    } else {
      bool verified = false;
      for (int i = 0; i < t->directCount && !verified; ++i)
        verified =
            t->directSock[i] == sock && vtl_sockaddr_same_host(reinterpret_cast<const sockaddr*>(&t->directAddr[i]),
                                                               t->directLen[i], from, socklen_t(fromLen)) == 0;
      if (!verified) {
        P2P_LOG(VTL_LOG_ERROR,
                "p2p_connor: proc connect test result msg failed, vertify peer failed, eid=%s, session=%d", m->eid,
                int(session));
      } else {
        P2P_LOG(VTL_LOG_DEBUG, "p2p_connor: recved connect test result, eid=%s, session=%d", m->eid, int(session));
        t->directActive = 0;
        P2P_LOG(VTL_LOG_DEBUG, "p2p_connor: upnp p2p success");
        results.push_back(finish(*t, 0, from, fromLen, sock));
      }
    }
  }
  VTL_PB_FREE(vtl_vtltp_rpc_connect_test_result, m);
  deliver(results);
}

}  // namespace

int vtl_p2p_connor_write_connect_test(uint8_t* out, int cap, int direction, const char* eid, uint32_t session) {
  if (!out) return -1;
  size_t n;
  ProtobufCMessage* msg;
  VtlVtltpRpcConnectTestParam req;
  VtlVtltpRpcConnectTestResult res;
  if (direction == 1) {
    vtl_vtltp_rpc_connect_test_param__init(&req);
    req.eid = const_cast<char*>(eid ? eid : "");
    req.has_session = 1;
    req.session = session;
    msg = &req.base;
  } else {
    vtl_vtltp_rpc_connect_test_result__init(&res);
    res.eid = const_cast<char*>(eid ? eid : "");
    res.has_session = 1;
    res.session = session;
    msg = &res.base;
  }
  n = protobuf_c_message_get_packed_size(msg);
  if (cap < kHeadLen || size_t(cap - kHeadLen) < n) return -1;
  out[0] = 1;
  out[1] = 7;
  out[2] = 3;
  out[3] = uint8_t(direction);
  vtl_put_u32(out + 4, uint32_t(n));
  protobuf_c_message_pack(msg, out + kHeadLen);
  return kHeadLen + int(n);
}

int vtl_p2p_connor_start(const char* localEid) {
  Connector& c = g();
  {
    std::lock_guard<std::mutex> lk(c.mu);
    if (c.started) return VTL_ERR;
    c.started = true;
    for (auto& t : c.tasks) t = Task{};
    memset(c.localEid, 0, sizeof c.localEid);
  }
  p2p_set_log_callback(connorLog);
  if (p2p_start(0, VTL_P2P_MAX_TASKS, onEvent) != 0) {
    std::lock_guard<std::mutex> lk(c.mu);
    c.started = false;
    return VTL_ERR;
  }
  c.counter = tv::randomU32();
  c.running = true;
  c.worker = vtl_thread_create(workerMain, nullptr, 0, "vtl_p2p_worker");
  if (!c.worker) {
    c.running = false;
    p2p_stop();
    std::lock_guard<std::mutex> lk(c.mu);
    c.started = false;
    return VTL_ERR;
  }
  std::lock_guard<std::mutex> lk(c.mu);
  if (localEid) snprintf(c.localEid, sizeof c.localEid, "%s", localEid);
  return 0;
}

void vtl_p2p_connor_stop() {
  Connector& c = g();
  {
    std::lock_guard<std::mutex> lk(c.mu);
    if (!c.started) return;
  }
  c.running = false;
  vtl_worker_wake();
  vtl_thread_stop(c.worker, 1000, "wait work thread timeout");
  c.worker = nullptr;
  c.workerId = std::thread::id();
  p2p_stop();
  std::lock_guard<std::mutex> lk(c.mu);
  for (auto& t : c.tasks) t = Task{};
  c.started = false;
}

uint32_t vtl_p2p_connor_next_session() { return ++g().counter; }

int vtl_p2p_connor_create_task(uint32_t session, const char* peerEid, vtl_p2p_connor_result_fn cb,
                               const vtl_p2p_task_req* req, int roleFlag) {
  if (!validEid(peerEid)) return VTL_ERR;
  Connector& c = g();
  std::lock_guard<std::mutex> lk(c.mu);
  if (!c.started || findTask(c, session, peerEid)) return VTL_ERR;
  for (auto& t : c.tasks) {
    if (t.inUse) continue;
    t = Task{};
    t.inUse = 1;
    t.session = session;
    snprintf(t.eid, sizeof t.eid, "%s", peerEid);
    t.cb = cb;
    if (req) t.req = *req;
    t.roleFlag = roleFlag;
    t.createdMs = t.lastBurstMs = vtl_steady_ms();
    return 0;
  }
  return VTL_ERR;
}

int vtl_p2p_connor_add_task(uint32_t session, const char* peerEid, int udpSock, const sockaddr* addr, int addrLen) {
  if (!validEid(peerEid) || !addr || addrLen <= 0) return VTL_ERR;
  Connector& c = g();
  std::lock_guard<std::mutex> lk(c.mu);
  Task* t = findTask(c, session, peerEid);
  if (!t) {
    P2P_LOG(VTL_LOG_DEBUG, "vtl p2p connor find task failed, session=%u", session);
    return VTL_ERR;
  }
  int eidLen = int(strlen(t->eid));
  if (!t->natPending) {
    void* user = reinterpret_cast<void*>(intptr_t(t - c.tasks));
    if (p2p_create_session(session, t->eid, eidLen, user, t->roleFlag ? 2 : 1) != 0) {
      P2P_LOG(VTL_LOG_DEBUG, "vtl p2p add task failed, session=%u", session);
      return VTL_ERR;
    }
    t->natPending = 1;
  }
  if (p2p_add_candidate(session, t->eid, eidLen, addr, addrLen, P2P_CAND_SERVER, udpSock) != 0) {
    P2P_LOG(VTL_LOG_DEBUG, "vtl p2p add candidate addr failed, session=%u", session);
    return VTL_ERR;
  }
  return 0;
}

int vtl_p2p_connor_add_direct_addr(uint32_t session, const char* peerEid, int udpSock, const sockaddr* addr,
                                   int addrLen) {
  if (!validEid(peerEid) || !addr || addrLen <= 0 || size_t(addrLen) > sizeof(sockaddr_storage)) return VTL_ERR;
  Connector& c = g();
  std::lock_guard<std::mutex> lk(c.mu);
  Task* t = findTask(c, session, peerEid);
  if (!t || t->directCount >= VTL_P2P_MAX_DIRECT) return VTL_ERR;
  t->directActive = 1;
  int i = t->directCount++;
  t->directSock[i] = udpSock;
  memcpy(&t->directAddr[i], addr, size_t(addrLen));
  t->directLen[i] = socklen_t(addrLen);
  vtl_p2p_connor_send_connect_test(udpSock, t->eid, session, addr, addrLen);
  return 0;
}

int vtl_p2p_connor_send_connect_test(int udpSock, const char* peerEid, uint32_t session, const sockaddr* addr,
                                     int addrLen) {
  uint8_t out[128];
  int n = vtl_p2p_connor_write_connect_test(out, sizeof out, 1, peerEid, session);
  if (n < 0) {
    P2P_LOG(VTL_LOG_ERROR, "p2p_connor: send connect test request failed, write message failed");
    return VTL_ERR_SERIAL;
  }
  if (!addr || sendto(udpSock, out, size_t(n), MSG_NOSIGNAL, addr, socklen_t(addrLen)) != n) {
    P2P_LOG(VTL_LOG_ERROR, "p2p_connor: send connect test request failed, send message failed");
    return VTL_ERR_SEND;
  }
  return 0;
}

void vtl_p2p_connor_on_packet(int udpSock, const uint8_t* data, int len, const sockaddr* from, int fromLen) {
  uint8_t head[4];
  uint32_t bodyLen = 0;
  if (!from || fromLen <= 0 || parseHead(data, len, head, &bodyLen) == 0) return;
  if (head[1] == 9 && head[2] == 3) {
    uint32_t mark = len >= 16 ? vtl_get_u16(data + 8) : 0, type = len >= 16 ? vtl_get_u16(data + 10) : 0;
    uint32_t session = len >= 16 ? vtl_get_u32(data + 12) : 0;
    P2P_LOG(VTL_LOG_DEBUG, "p2p_connor: recved traversal connect pkg, ver=%x, type=%x, session=%d", mark, type,
            int(session));
    p2p_input_packet(udpSock, data, len, from, fromLen);
    return;
  }
  if (uint64_t(len) != uint64_t(kHeadLen) + bodyLen) {
    P2P_LOG(VTL_LOG_ERROR, "p2p_connor: proc connect pkg failed, ret=%d, body=%u, len=%d", VTL_ERR_PARSE, bodyLen, len);
    return;
  }
  if (head[0] != 1 || head[1] != 7 || head[2] != 3) return;
  if (head[3] == 1)
    onConnectTestRequest(udpSock, data + kHeadLen, int(bodyLen), from, fromLen);
  else if (head[3] == 2)
    onConnectTestResult(udpSock, data + kHeadLen, int(bodyLen), from, fromLen);
}

std::thread::id vtl_p2p_connor_worker_id() { return g().workerId.load(); }
