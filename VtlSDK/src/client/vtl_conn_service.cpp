/*
 * Finds a path to a device for a connection, as a state machine driven by the client worker's
 * tick: status 1 and 2 ask status-index servers, 3 device management servers, 4 relays, and 5 only
 * collects public addresses. Replies arrive through the datagram hook or TCP callbacks, are
 * matched by the tag and session index in their msg_id, and move the status on. Sessions, relay
 * sockets and TCP requests share g_sessMu; connection events are queued under it and raised by
 * flushReports after its release. When a path starts, the connection is handed over and the
 * session's reference is dropped.
 */
#include "VtlSDK/src/client/vtl_conn_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_eid.h"
#include "VtlSDK/src/client/vtl_mts_tcp.h"
#include "VtlSDK/src/client/vtl_p2p_connector.h"
#include "VtlSDK/src/client/vtl_search.h"
#include "VtlSDK/src/client/vtl_stat.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/net/vtl_serv.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/net/vtl_upnp.h"
#include "VtlSDK/src/proto/vtlpdms_adk.pb-c.h"
#include "VtlSDK/src/proto/vtlpdsidx_adk.pb-c.h"
#include "VtlSDK/src/proto/vtlpmts_adkp.pb-c.h"
#include "VtlSDK/src/proto/vtltp.pb-c.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"
#include "platform/base/crypto.h"

#define CLOG(level, ...) vtl_log_write(1, (level), __FILE__, __LINE__, __VA_ARGS__)

namespace {

// A status lasts 10 s and resends every 2 s, so over UDP it makes at most five attempts, at about
// 0, 2, 4, 6 and 8 s. The limit starts anew with each setStatus.
constexpr int kStatusLimitMs = 10000;
constexpr int kResendMs = 2000;
constexpr int kMaxDms = 4;
constexpr int kMaxGroups = 8;
constexpr int kMaxGroupAddrs = 4;
constexpr int kMaxRegionsAsked = 1024;
constexpr int kMaxSessions = 4096;  // the session index travels in 12 bits of the status-index msg_id
constexpr int kMaxPublicAddrs = 8;

// Plain data only, because onDsidxReply clears a record with memset. A len of 0 means that no UDP
// request has used this record yet, so no datagram can be matched to its address.
struct DmsRec {
  vtl_server_entry entry;
  sockaddr_storage addr;
  socklen_t len;
  bool failed;
};

// One relay with up to four addresses. The two reply flags belong to the whole group, so an answer
// from one address also stops the requests to the others.
struct MtsGroup {
  int count = 0;
  vtl_server_entry entries[kMaxGroupAddrs];
  bool excellent = false;
  bool connectReplied = false;
  bool pubReplied = false;
};

// A slot of g_sessions. Status 0 marks it free, and index equals its position in the vector, since
// replies find the session through that number. Closing assigns a fresh Session, so nothing of the
// old use may be read from it afterwards.
struct Session {
  uint32_t index = 0;
  int status = 0;
  // True while the session still holds the connection's first reference. Whoever clears it must
  // queue the report that drops that reference, or the connection is never released.
  bool ownsConn = false;
  int connId = 0;
  int connSerial = 0;
  uint16_t regionCode = 0;
  std::string eid, user, password;
  int flags = 0;
  int value = 0;
  bool tcp = false;
  bool sentOnce = false;
  bool tcpSent = false;  // on TCP a status sends one counted attempt (status 2 excepted)
  int64_t lastSend = 0;
  int64_t stateStart = 0;
  uint32_t attempts = 0;
  // The attempt, counted from 1, from which excellent relays are asked while ordinary ones exist.
  // The device management answer may replace the 3.
  uint32_t excellentAttempt = 3;
  // Random values echoed in msg_id, which tell this session's replies from those to an earlier
  // user of the same slot. This one has 8 bits because the 12-bit index and the 12-bit region fill
  // the rest of the 32.
  uint8_t dsidxTag = 0;
  uint16_t dmsTag = 0, mtsTag = 0;
  bool dsidxTagSet = false, dmsTagSet = false, mtsTagSet = false;
  // The regions asked in status 2 and, at the same position, whether each has answered that it
  // does not know the device. Both vectors must keep the same length.
  std::vector<uint32_t> regionCodes;
  std::vector<uint8_t> regionDone;
  int dmsCount = 0;
  DmsRec dms[kMaxDms];
  int groupCount = 0, ordinaryGroups = 0;
  MtsGroup groups[kMaxGroups];
  std::string linkKey;
};

// A connection event owed to the application, raised once the session lock is released.
struct Report {
  int connId, serial, code;
  bool drop;  // drop the session's first reference
};

struct Service {
  int port = 0;
  // Read by the handlers on other threads; written only while no handler can run (start, stop).
  std::atomic<int> fd4{-1}, fd6{-1};
  // A datagram is accepted only when it is reported with this number, while sending uses fd4 and
  // fd6. Both name the same kernel socket, so replies to what the service sends arrive at the
  // multiplexer.
  std::atomic<int> mux4{-1}, mux6{-1};  // the multiplexers' duplicates: the descriptor the datagram hook reports
  vtl_sock* rudp4 = nullptr;
  vtl_sock* rudp6 = nullptr;
};

std::mutex g_startMu;
Service g_svc;  // written under g_startMu while no handler runs
// May be read without a lock for a quick refusal, but stop clears it under g_sessMu. Handlers
// therefore test it again under that lock before they touch a session.
std::atomic<bool> g_started{false};
// Recursive because the tick and the reply handlers hold it while they call tcpSend, which locks
// it again. When g_searchMu is needed too, this one is taken first.
std::recursive_mutex g_sessMu;
std::vector<Session> g_sessions;  // guarded by g_sessMu
std::vector<Report> g_reports;    // guarded by g_sessMu

// What is known of one probed host. A time of 0 means never, so code that marks lastRequest must
// not leave 0 there.
struct SearchReply {
  std::string host;
  int64_t lastReply = 0;
  int64_t lastRequest = 0;
  uint32_t encryptType = 0;
};
std::mutex g_searchMu;
std::vector<SearchReply> g_search;  // guarded by g_searchMu

std::mutex g_pubMu;
std::vector<sockaddr_storage> g_public;  // guarded by g_pubMu, most recent first

// ---- TCP paths (declared here, built below) ----
struct TcpReq {
  uint8_t kind = 0, number = 0;
  uint32_t index = 0;  // the session that asked, with its connection: a reply counts only for that session
  int connId = 0;
  int dmsIndex = -1;  // the device management record asked
  std::string host;
  vtl_rpc* rpc = nullptr;
  // Set by onTcpReply when nothing more is expected. The callback does not free the request it
  // runs for; drainTcp does so on a later turn of the worker.
  std::atomic<bool> finished{false};
};
// A request over TCP to a status-index or device management server or a device address: 0, or a negative
// code. `dmsIndex` names the record a device management request went to.
int tcpRequest(const Session& s, const vtl_server_entry& e, uint8_t kind, uint8_t number, const ProtobufCMessage* m,
               int dmsIndex);
// The session's relay TCP sockets: opened (without waiting) for the groups to ask, and the connect
// requests sent on those already connected; their connect time limit.
void askMtsTcp(Session& s);
void relayTcpUpkeep(Session& s);
// Takes the session's relay TCP sockets out of use (closed on the worker's next turn).
void retireSessionTcp(const Session& s);

// Gives an empty text for a null address, another family or a length too short for the family, so
// callers can compare the result without checking the address themselves. The port is not part of
// it.
std::string hostText(const sockaddr* a, int len) {
  char t[INET6_ADDRSTRLEN] = "";
  if (!a) return t;
  if (a->sa_family == AF_INET && len >= int(sizeof(sockaddr_in)))
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, t, sizeof t);
  else if (a->sa_family == AF_INET6 && len >= int(sizeof(sockaddr_in6)))
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, t, sizeof t);
  return t;
}

// The port in host byte order, or -1 for another family. The address must not be null.
int portOf(const sockaddr* a) {
  if (a->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(a)->sin_port);
  if (a->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(a)->sin6_port);
  return -1;
}

// Numeric host text of an entry, as resolved (entries may carry names).
std::string entryHostText(const vtl_server_entry& e) {
  sockaddr_storage a;
  socklen_t l = sizeof a;
  // Takes only what the resolver already knows. For a name not looked up yet the name itself comes
  // back, which cannot equal a sender's numeric text, so such a reply is not recognised until the
  // name is resolved.
  if (vtl_resolver_numeric(reinterpret_cast<sockaddr*>(&a), &l, e.host, 1, 0) == 0)
    return hostText(reinterpret_cast<sockaddr*>(&a), int(l));
  return e.host;
}

// Every change of status goes through here, because the time limit, the resend timer and the TCP
// single attempt are counted per status. With sentOnce cleared, the next tick sends at once
// instead of waiting out the 2 s.
void setStatus(Session& s, int status) {
  s.status = status;
  s.attempts = 0;
  s.sentOnce = false;
  s.tcpSent = false;
  vtl_time_mark(&s.stateStart);
}

void statText(const Session& s, int item, const char* text) {
  vtl_conn_stats_set(VTL_SIDE_ADK, s.connId, s.connSerial, item, text, 0);
}
void statInt(const Session& s, int item, int value) {
  vtl_conn_stats_set(VTL_SIDE_ADK, s.connId, s.connSerial, item, nullptr, value);
}

// Closes a session; the event (when owed) is raised after the lock is released.
void closeSession(Session& s, int code) {
  CLOG(VTL_LOG_INFO, "conn service close session, session=%p, s_status=%d, conn=%d", static_cast<void*>(&s), s.status,
       s.connId);
  // Must come before the reset below, since the relay sockets are found by the session's index and
  // connection id.
  if (s.tcp) retireSessionTcp(s);
  // After a hand-over ownsConn is false and the caller has queued its own report. Queuing another
  // here would drop the first reference twice.
  if (s.ownsConn) g_reports.push_back({s.connId, s.connSerial, code, true});
  // Status returns to 0 and frees the slot. The vector keeps its size, so loops over g_sessions
  // may go on after closing the element they stand on.
  s = Session();
}

// Swaps the queue out under the lock and works on the copy, so that the application's event
// handler runs without this function holding g_sessMu and may call back into the service. Call it
// after the scope that locks g_sessMu has ended.
void flushReports() {
  std::vector<Report> reports;
  {
    std::lock_guard<std::recursive_mutex> g(g_sessMu);
    reports.swap(g_reports);
  }
  for (auto& r : reports) {
    // The lookup by id and serial adds a reference of its own, given back below apart from the
    // session's first one. A connection that is already gone is skipped.
    vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, r.connId, r.serial);
    if (!c) continue;
    // Code 0 means that a path was handed over or the service stopped, and VTL_ERR_ABORT that the
    // application closed the connection itself. Neither raises an event, but the reference is
    // still dropped.
    if (r.code != 0 && r.code != VTL_ERR_ABORT) connnect_event_proc(c, 1, r.code, vtl_strerror(r.code));
    vtl_conn_unref(c);
    if (r.drop) vtl_conn_unref(c);  // the session's first reference
  }
}

// Packs, sends and frees one message. The result is 0, the packing error, or the error of the
// service socket.
int sendMsg(const sockaddr* to, socklen_t len, uint8_t kind, uint8_t number, uint8_t dir, const ProtobufCMessage* m) {
  int n = 0, err = 0;
  uint8_t* msg = vtl_server_msg_pack(kind, number, dir, m, &n, &err);
  if (!msg) return err;
  int r = vtl_conn_service_sendto(to, len, msg, n);
  VTL_FREE(msg);
  return r;
}

// Resolves with what is already known, because it runs under the session lock. A name still
// unknown gives a negative code, and a later attempt tries again.
int sendToEntry(const vtl_server_entry& e, uint8_t kind, uint8_t number, const ProtobufCMessage* m) {
  sockaddr_storage a;
  socklen_t l = sizeof a;
  int r = vtl_server_entry_resolve_now(&e, &a, &l, 0);
  if (r < 0) return r;
  return sendMsg(reinterpret_cast<sockaddr*>(&a), l, kind, number, VTL_DIR_REQ, m);
}

// Asks the servers picked from the region's two lists. With `all` the region is written into
// msg_id, so that the answer can be ticked off in regionDone; without it those bits stay 0.
int askDsidx(Session& s, uint32_t region, bool all) {
  vtl_server_entry first[kVtlRegionServers], second[kVtlRegionServers];
  int n1 = 0, n2 = 0;
  vtl_region_dsidx_lists(region, first, &n1, second, &n2);
  uint8_t f1[kVtlRegionServers], f2[kVtlRegionServers];
  vtl_pick_servers_two_lists(f1, n1, f2, n2, 2);
  Vtlpdsidx__Adk__GetDevDmsReq req = VTLPDSIDX__ADK__GET_DEV_DMS_REQ__INIT;
  req.has_msg_id = 1;
  // Tag in bits 0 to 7, session index in bits 8 to 19, region in bits 20 to 31. For tag 0xAB,
  // index 5 and region 0x123 this gives 0x123005AB, which onDsidxReply takes apart again.
  req.msg_id = uint32_t(s.dsidxTag) | (s.index << 8) | (all ? (region & 0xfff) << 20 : 0);
  char* eid = const_cast<char*>(s.eid.c_str());
  req.n_uoid_eid_list = 1;
  req.uoid_eid_list = &eid;
  // Stays an error when no server is picked, so that status 1 does not count the attempt.
  // Otherwise it ends as the result of the last send.
  int last = VTL_ERR;
  for (int list = 0; list < 2; ++list)
    for (int i = 0; i < (list ? n2 : n1); ++i) {
      if (!(list ? f2 : f1)[i]) continue;
      const vtl_server_entry& e = (list ? second : first)[i];
      CLOG(VTL_LOG_INFO, "send get dev dms request to dsidx%s %s %s(%s), conn=%d", all ? "2" : "", list ? "2nd" : "1st",
           e.name, e.host, s.connId);
      last = s.tcp ? tcpRequest(s, e, VTL_SRV_DSIDX, 1, &req.base, -1) : sendToEntry(e, VTL_SRV_DSIDX, 1, &req.base);
    }
  if (last < 0)
    CLOG(VTL_LOG_ERROR, "query dsidx through %s failed, dsidx_list_1st_num=%d, dsidx_list_2nd_num=%d, ret=%d",
         s.tcp ? "tcp" : "udp", n1, n2, last);
  return last;
}

// Asks every device management server that has not failed yet. Records are skipped rather than
// removed, so that the index given to a TCP request still names the same record when its answer
// comes.
void askDms(Session& s) {
  Vtlpdms__Adk__ConnectDevReq req = VTLPDMS__ADK__CONNECT_DEV_REQ__INIT;
  req.has_msg_id = 1;
  req.msg_id = uint32_t(s.dmsTag) | (s.index << 16);
  req.uoid_eid = const_cast<char*>(s.eid.c_str());
  req.has_isp_code = 1;
  req.isp_code = vtl_local_isp_code();
  req.has_conn_protocol = 1;
  req.conn_protocol =
      s.tcp ? VTLPDMS__BASE__CONN_PROTOCOL__CONN_PROTOCOL_TCP : VTLPDMS__BASE__CONN_PROTOCOL__CONN_PROTOCOL_UDP;
  req.has_request_excellent_mts = 1;
  req.request_excellent_mts = (s.flags & VTL_CONN_FLAG_EXCELLENT_MTS) != 0;
  for (int i = 0; i < s.dmsCount; ++i) {
    DmsRec& d = s.dms[i];
    if (d.failed) continue;
    if (s.tcp) {
      CLOG(VTL_LOG_INFO, "send dms connect dev request to dms %s(%s), conn=%d", d.entry.name, d.entry.host, s.connId);
      int r = tcpRequest(s, d.entry, VTL_SRV_DMS, 32, &req.base, i);
      if (r < 0) CLOG(VTL_LOG_ERROR, "send dms connect dev request failed, ret=%d", r);
      continue;
    }
    // The length is an input of the resolver and must be set anew for each send. The address is
    // kept in the record, because a UDP reply counts only when it comes from exactly this host and
    // port.
    d.len = sizeof d.addr;
    int r = vtl_server_entry_resolve_now(&d.entry, &d.addr, &d.len, 0);
    if (r == 0) r = sendMsg(reinterpret_cast<sockaddr*>(&d.addr), d.len, VTL_SRV_DMS, 32, VTL_DIR_REQ, &req.base);
    CLOG(VTL_LOG_INFO, "send dms connect dev request to dms %s(%s), conn=%d", d.entry.name, d.entry.host, s.connId);
    if (r < 0) CLOG(VTL_LOG_ERROR, "send dms connect dev request failed, ret=%d", r);
  }
}

// Whether this attempt asks the relay group: not once it replied, an excellent one only from its attempt
// while ordinary ones exist, and never one without addresses.
bool groupToAsk(const Session& s, const MtsGroup& grp) {
  if (grp.connectReplied) return false;
  // With the default of 3 and ordinary relays present, the attempts counted 0 and 1 give 1 < 3 and
  // 2 < 3 and skip the group. The third gives 3 < 3, which is false, and asks it.
  if (grp.excellent && s.ordinaryGroups > 0 && s.attempts + 1 < s.excellentAttempt) {
    CLOG(VTL_LOG_DEBUG, "mts connect debug, connect cannel, excellent mts and request count limit, mts %s, conn=%d",
         grp.count ? grp.entries[0].name : "", s.connId);
    return false;
  }
  if (grp.count == 0) {
    CLOG(VTL_LOG_DEBUG, "mts connect debug, no server addr, mts %s, conn=%d", "", s.connId);
    return false;
  }
  return true;
}

// The connect request to a relay, the same over UDP and TCP; `app` holds the application name it points at.
void connectReq(const Session& s, Vtlpmts__Adkp__ConnectReq* req, char* app, int appSize) {
  *req = VTLPMTS__ADKP__CONNECT_REQ__INIT;
  req->has_msg_id = 1;
  // Tag in the low 16 bits, index above them: tag 0x1234 and index 5 give 0x00051234. There is no
  // region here, so the tag can be twice as wide as in a status-index request.
  req->msg_id = uint32_t(s.mtsTag) | (s.index << 16);
  req->uoid_eid = const_cast<char*>(s.eid.c_str());
  req->has_link_key = 1;
  // The request only points into the session and into `app`. Both must stay unchanged until the
  // message is packed, so do not store the request or let it outlive the session lock.
  req->link_key.data = reinterpret_cast<uint8_t*>(const_cast<char*>(s.linkKey.data()));
  req->link_key.len = s.linkKey.size();
  req->has_role = 1;
  req->role = VTLPMTS__BASE__AGENT_ROLE__MT_ROLE_ADK;
  app[0] = 0;
  vtl_conn_stats_app_name(app, appSize);
  if (app[0]) req->app_name = app;
}

// Over UDP every address of a group gets the request. The question for this side's public address
// goes along until the group has answered it, and that answer feeds the candidates for a direct
// path.
void askMts(Session& s) {
  Vtlpmts__Adkp__ConnectReq req;
  char app[256];
  connectReq(s, &req, app, int(sizeof app));
  Vtlpmts__Adkp__GetPublicAddrReq pub = VTLPMTS__ADKP__GET_PUBLIC_ADDR_REQ__INIT;
  pub.has_msg_id = 1;
  pub.msg_id = req.msg_id;
  for (int g = 0; g < s.groupCount; ++g) {
    MtsGroup& grp = s.groups[g];
    if (!groupToAsk(s, grp)) continue;
    for (int a = 0; a < grp.count; ++a) {
      CLOG(VTL_LOG_INFO, "send mts connect request to mts %s(%s), conn=%d", grp.entries[a].name, grp.entries[a].host,
           s.connId);
      int r = sendToEntry(grp.entries[a], VTL_SRV_MTS, 2, &req.base);
      if (r < 0) CLOG(VTL_LOG_ERROR, "send mts connect request failed, ret=%d", r);
    }
    if (!grp.pubReplied)
      for (int a = 0; a < grp.count; ++a) {
        CLOG(VTL_LOG_INFO, "send get public addr request to mts %s(%s), conn=%d", grp.entries[a].name,
             grp.entries[a].host, s.connId);
        sendToEntry(grp.entries[a], VTL_SRV_MTS, 1, &pub.base);
      }
  }
}

// Used in status 5, where the relay path already runs and only the groups that have not reported a
// public address are still of interest.
void askPublic(Session& s) {
  Vtlpmts__Adkp__GetPublicAddrReq pub = VTLPMTS__ADKP__GET_PUBLIC_ADDR_REQ__INIT;
  pub.has_msg_id = 1;
  pub.msg_id = uint32_t(s.mtsTag) | (s.index << 16);
  for (int g = 0; g < s.groupCount; ++g)
    if (!s.groups[g].pubReplied)
      for (int a = 0; a < s.groups[g].count; ++a) sendToEntry(s.groups[g].entries[a], VTL_SRV_MTS, 1, &pub.base);
}

// Decides whether to send now and, when it says yes, marks the time. Call it once per tick and
// only when a send follows, or an attempt is lost for 2 s.
bool due(Session& s) {
  if (s.sentOnce && vtl_time_since(s.lastSend) < kResendMs) return false;
  // Over TCP a status keeps its first counted attempt, since the transport resends by itself.
  // Status 2 is excepted because it goes on asking the regions that have not answered.
  if (s.tcp && s.tcpSent && s.status != 2) return false;  // one attempt per status on TCP
  s.sentOnce = true;
  vtl_time_mark(&s.lastSend);
  return true;
}

// One step of a session, called with g_sessMu held. The time limit is checked before anything is
// sent, and a branch returns right after closeSession, because the session is then an empty slot.
void tick(Session& s) {
  bool expired = vtl_time_since(s.stateStart) >= kStatusLimitMs;
  switch (s.status) {
    case 1:
    case 2:
      if (expired) {
        CLOG(VTL_LOG_ERROR, "%s connect failed, query dsidx%s through %s timeout, conn=%d", s.tcp ? "tcp" : "udp",
             s.status == 2 ? "2" : "", s.tcp ? "tcp" : "udp", s.connId);
        closeSession(s, VTL_ERR_CONNECT_TIMEOUT);
        return;
      }
      if (!due(s)) return;
      if (s.status == 1) {
        if (!s.dsidxTagSet) {
          s.dsidxTag = uint8_t(tv::randomU32());
          s.dsidxTagSet = true;
        }
        // Only a request that went out counts. Over TCP a failed one leaves tcpSent false, so it
        // is tried again 2 s later instead of waiting for the time limit.
        if (askDsidx(s, s.regionCode, false) >= 0) {
          s.attempts++;
          s.tcpSent = s.tcp;
        }
      } else {
        // The list of regions is taken once on entering status 2. Reading it again later would
        // lose the marks in regionDone.
        if (s.attempts == 0 && s.regionCodes.empty()) {
          uint32_t codes[kMaxRegionsAsked];
          int n = vtl_region_codes(codes, kMaxRegionsAsked);
          s.regionCodes.assign(codes, codes + n);
          s.regionDone.assign(size_t(n), 0);
        }
        // Regions that answered without knowing the device are not asked again; the others are
        // repeated with each attempt until the time limit.
        for (size_t i = 0; i < s.regionCodes.size(); ++i)
          if (!s.regionDone[i]) askDsidx(s, s.regionCodes[i], true);
        s.attempts++;
      }
      return;
    case 3:
      if (expired) {
        CLOG(VTL_LOG_ERROR, "connect failed, dms conn timeout, conn=%d", s.connId);
        closeSession(s, VTL_ERR_CONNECT_TIMEOUT);
        return;
      }
      if (!due(s)) return;
      if (!s.dmsTagSet) {
        s.dmsTag = uint16_t(tv::randomU32());
        s.dmsTagSet = true;
      }
      askDms(s);
      s.attempts++;
      s.tcpSent = s.tcp;
      return;
    case 4:
      if (expired) {
        CLOG(VTL_LOG_ERROR, "connect failed, mts conn timeout, conn=%d", s.connId);
        closeSession(s, VTL_ERR_CONNECT_TIMEOUT);
        return;
      }
      // Must stand before due(), which returns false after the first TCP attempt. Behind it, a
      // relay that never finishes connecting would not be given up after its 5 s.
      if (s.tcp) relayTcpUpkeep(s);
      if (!due(s)) return;
      if (!s.mtsTagSet) {
        s.mtsTag = uint16_t(tv::randomU32());
        s.mtsTagSet = true;
      }
      if (s.tcp)
        askMtsTcp(s);
      else
        askMts(s);
      s.attempts++;
      s.tcpSent = s.tcp;
      return;
    case 5:
      if (expired) {
        CLOG(VTL_LOG_INFO, "mts conned proc timeout, conn=%d", s.connId);
        // Code 0, since the connection was handed over before status 5 began. Missing public
        // addresses are no reason to report a failure.
        closeSession(s, 0);
        return;
      }
      if (due(s)) askPublic(s);
      return;
    default:
      return;
  }
}

// Gives null for an index beyond the table or a free slot, so numbers straight from a message may
// be passed. The pointer holds only under g_sessMu and until open_session adds a slot.
Session* sessionAt(uint32_t index) {
  if (index >= g_sessions.size() || g_sessions[index].status == 0) return nullptr;
  return &g_sessions[index];
}

template <class M>
M* unpackReply(const char* data, int len, uint8_t kind, uint8_t number, uint8_t dir,
               M* (*unpack)(ProtobufCAllocator*, size_t, const uint8_t*)) {
  const uint8_t* body = nullptr;
  int blen = 0;
  // The head must carry the expected kind, number and direction before the body is unpacked. Null
  // stands for either failure. The caller frees the result with VTL_PB_FREE.
  if (vtl_server_msg_body(reinterpret_cast<const uint8_t*>(data), len, kind, number, dir, &body, &blen) < 0)
    return nullptr;
  return unpack(&g_vtl_pb_allocator, size_t(blen), body);
}

// A status-index reply counts only from a status-index server of the region table (where requests go).
bool isDsidxServer(const std::string& host) {
  uint32_t codes[kMaxRegionsAsked];
  int n = vtl_region_codes(codes, kMaxRegionsAsked);
  for (int i = 0; i < n; ++i) {
    vtl_server_entry first[kVtlRegionServers], second[kVtlRegionServers];
    int n1 = 0, n2 = 0;
    // Looks through both lists of every region, because in status 2 servers of all regions are
    // asked. The comparison is between numeric texts, without the port.
    vtl_region_dsidx_lists(codes[i], first, &n1, second, &n2);
    for (int k = 0; k < n1; ++k)
      if (entryHostText(first[k]) == host) return true;
    for (int k = 0; k < n2; ++k)
      if (entryHostText(second[k]) == host) return true;
  }
  return false;
}

void onDsidxReply(const char* data, int len, const std::string& from, const TcpReq* via = nullptr) {
  if (!isDsidxServer(from)) {
    CLOG(VTL_LOG_WARNING, "ignore get dev dms response, not a dsidx server, server=%s", from.c_str());
    return;
  }
  auto* m = unpackReply(data, len, VTL_SRV_DSIDX, 1, VTL_DIR_RESP, vtlpdsidx__adk__get_dev_dms_resp__unpack);
  if (!m) {
    CLOG(VTL_LOG_ERROR, "parse get dev dms response failed, ret=%d, len=%d, server=%s", VTL_ERR_PARSE, len,
         from.c_str());
    return;
  }
  Session* s = sessionAt((m->msg_id >> 8) & 0xfff);
  // A TCP answer belongs to the session that opened the request. The connection id is compared
  // too, because the slot may have been closed and reused while the request was under way.
  if (s && via && (s->index != via->index || s->connId != via->connId)) s = nullptr;
  // Only requests of status 2 carry a region here. A late answer to the status 1 request therefore
  // has a msg_id below 1 << 20 and is refused by the status check, instead of ticking off a region
  // that was never asked.
  uint32_t region = m->msg_id >> 20;
  // The order of this chain matters: every later branch uses s, and the last ones use dms_list[0],
  // which the checks before them prove to exist.
  if (!s || s->dsidxTag != uint8_t(m->msg_id)) {
    CLOG(VTL_LOG_WARNING, "ignore get dev dms response, invalid session, server=%s", from.c_str());
  } else if ((m->msg_id < (1u << 20)) != (s->status == 1) || (s->status != 1 && s->status != 2)) {
    CLOG(VTL_LOG_WARNING, "ignore get dev dms response, invalid session status, server=%s", from.c_str());
  } else if (m->has_resp_code && m->resp_code != VTLPDSIDX__BASE__RESP_CODE__RC_SUCCESS) {
    CLOG(VTL_LOG_WARNING, "ignore get dev dms response, server return error, server=%s, ret=%d", from.c_str(),
         int(m->resp_code));
  } else if (m->n_dms_list == 0) {
    CLOG(VTL_LOG_WARNING, "ignore get dev dms response, dms list is empty, server=%s", from.c_str());
  } else if (!m->dms_list[0]->uoid_eid || s->eid != m->dms_list[0]->uoid_eid) {
    CLOG(VTL_LOG_WARNING, "ignore get dev dms response, eid mismatching, server=%s", from.c_str());
  } else {
    CLOG(VTL_LOG_INFO, "recved get dev dms response, conn=%d, server=%s", s->connId, from.c_str());
    const Vtlpdsidx__Base__DevDmsInfo* info = m->dms_list[0];
    if (info->n_dms_list > 0) {
      int n = 0;
      // Entries without an address are skipped and do not use up one of the four places, so n can
      // be smaller than the number of entries read.
      for (size_t i = 0; i < info->n_dms_list && n < kMaxDms; ++i) {
        const Vtlpdms__Base__EntryAddr* e = info->dms_list[i];
        if (!e->addr || !e->addr->addr) continue;
        DmsRec& d = s->dms[n++];
        memset(&d, 0, sizeof d);
        vtl_server_entry_set(&d.entry, e->poid_eid, e->addr->addr, e->addr->tcp_port, e->addr->udp_port);
        CLOG(VTL_LOG_INFO, "got dms server %s(%s) from server %s, conn=%d", d.entry.name, d.entry.host, from.c_str(),
             s->connId);
      }
      s->dmsCount = n;
      setStatus(*s, 3);
      char name[sizeof(vtl_server_entry::name)];
      vtl_region_find_dsidx_name(s->regionCode, from.c_str(), name, int(sizeof name));
      statText(*s, VTL_STAT_DSIDX_EID, name);
    } else if (s->status == 1 && s->regionCode == 0) {
      // The device id names no region and the server does not know the device, so all regions are
      // asked next, with a new 10 s limit.
      setStatus(*s, 2);
    } else {
      bool allDone = true;
      if (s->status == 2) {
        for (size_t i = 0; i < s->regionCodes.size(); ++i) {
          // Compared in 12 bits, as the region was cut to 12 bits when it was put into msg_id.
          if ((s->regionCodes[i] & 0xfff) == region) s->regionDone[i] = 1;
          allDone = allDone && s->regionDone[i];
        }
      }
      // In status 1 with a known region allDone was never lowered, so one empty answer ends the
      // search. In status 2 it takes an empty answer from every region.
      if (allDone || s->regionCode != 0) {
        CLOG(VTL_LOG_ERROR, "connect failed, query dsidx failed, conn=%d, ret=%d", s->connId, -27);
        closeSession(*s, -27);
      }
    }
  }
  VTL_PB_FREE(vtlpdsidx__adk__get_dev_dms_resp, m);
}

// Sends a search request to one of the device's own network addresses. An answer found this way
// starts the connection directly and ends the session before a relay is needed.
void probe(Session& s, const Vtlpdms__Base__DevIntranetAddr* a) {
  if (!a || !a->addr) return;
  vtl_server_entry e;
  vtl_server_entry_set(&e, nullptr, a->addr, a->port, a->port);
  int r = vtl_conn_service_send_search_dev(&e, nullptr, 0, s.eid.c_str(), s.tcp ? 1 : 0);
  if (r < 0) CLOG(VTL_LOG_ERROR, "send edk search dev request failed, ret=%d", r);
}

void onDmsReply(const char* data, int len, const sockaddr* from, int fromLen, const std::string& fromText,
                const TcpReq* via = nullptr) {
  (void)fromLen;
  auto* m = unpackReply(data, len, VTL_SRV_DMS, 32, VTL_DIR_RESP, vtlpdms__adk__connect_dev_resp__unpack);
  if (!m) {
    CLOG(VTL_LOG_ERROR, "parse dms connect dev response failed, ret=%d, len=%d, server=%s", VTL_ERR_PARSE, len,
         fromText.c_str());
    return;
  }
  Session* s = sessionAt(m->msg_id >> 16);
  // Same rule as for status-index answers: a reply over TCP counts only for the session and
  // connection that sent the request.
  if (s && via && (s->index != via->index || s->connId != via->connId)) s = nullptr;
  if (!s || s->dmsTag != uint16_t(m->msg_id)) {
    CLOG(VTL_LOG_WARNING, "ignore dms connect dev response, invalid session, server=%s", fromText.c_str());
  } else if (s->status != 3) {
    CLOG(VTL_LOG_WARNING, "ignore dms connect dev response, invalid session status, server=%s", fromText.c_str());
  } else if (m->has_resp_code && m->resp_code != VTLPDMS__BASE__RESP_CODE__RC_SUCCESS) {
    CLOG(VTL_LOG_WARNING, "dms return connect dev failed, server=%s, ec=%d", fromText.c_str(), int(m->resp_code));
  } else if (!m->uoid_eid || s->eid != m->uoid_eid) {
    CLOG(VTL_LOG_WARNING, "ignore dms connect dev response, eid mismatching, server=%s", fromText.c_str());
  } else {
    // Only a server this session asked may answer for it.
    DmsRec* rec = via && via->dmsIndex >= 0 && via->dmsIndex < s->dmsCount ? &s->dms[via->dmsIndex] : nullptr;
    // Over UDP the record is found by the address it was last sent to, host and port. Over TCP the
    // request already names its record, so the loop does not run.
    for (int i = 0; i < s->dmsCount && !via; ++i)
      if (s->dms[i].len > 0 && hostText(reinterpret_cast<sockaddr*>(&s->dms[i].addr), int(s->dms[i].len)) == fromText &&
          portOf(reinterpret_cast<sockaddr*>(&s->dms[i].addr)) == portOf(from))
        rec = &s->dms[i];
    if (!rec) {
      CLOG(VTL_LOG_WARNING, "ignore dms connect dev response, not an asked server, server=%s", fromText.c_str());
      VTL_PB_FREE(vtlpdms__adk__connect_dev_resp, m);
      return;
    }
    int proto = m->has_edk_conn_protocol ? int(m->edk_conn_protocol) : 0;
    // Set before the probes, which choose their transport by it. A TCP answer, a device that
    // connects over TCP or the TCP-only flag switch the session to TCP; otherwise it goes on over
    // UDP.
    s->tcp = via || proto == VTLPDMS__BASE__CONN_PROTOCOL__CONN_PROTOCOL_TCP || (s->flags & VTL_CONN_FLAG_TCP_ONLY);
    if (!(s->flags & VTL_CONN_FLAG_NO_LOCAL_PROBE))
      for (size_t i = 0; i < m->n_intranet_addr_list; ++i) probe(*s, m->intranet_addr_list[i]);
    CLOG(VTL_LOG_DEBUG, "recved dms connect dev response, conn=%d, server=%s, edk_conn_protocol=%d", s->connId,
         fromText.c_str(), proto);
    int err = 0;
    // The first fault found decides the code. An answer without the protocol field counts as
    // protocol 0 in this check.
    if ((s->flags & VTL_CONN_FLAG_TCP_ONLY) && proto < VTLPDMS__BASE__CONN_PROTOCOL__CONN_PROTOCOL_TCP)
      err = -40;
    else if (!m->has_link_key || m->link_key.len == 0)
      err = -27;
    else if (m->n_rmts_list == 0)
      err = -28;
    if (err) {
      CLOG(VTL_LOG_ERROR, "dms connect dev response data error, conn=%d, server=%s, ec=%d, em=%s", s->connId,
           fromText.c_str(), err, vtl_strerror(err));
      // One faulty answer only rules out its own server, which askDms then skips. The session
      // closes with this code when no record is left that could still answer.
      rec->failed = true;
      bool all = true;
      for (int i = 0; i < s->dmsCount; ++i) all = all && s->dms[i].failed;
      if (all) {
        CLOG(VTL_LOG_ERROR, "connect failed, dms conn failed, conn=%d, ret=%d", s->connId, err);
        closeSession(*s, err);
      }
    } else {
      if (m->has_which_time_to_connect_excellent_mts && m->which_time_to_connect_excellent_mts)
        s->excellentAttempt = m->which_time_to_connect_excellent_mts;
      s->groupCount = 0;
      s->ordinaryGroups = 0;
      for (size_t g = 0; g < m->n_rmts_list && s->groupCount < kMaxGroups; ++g) {
        const Vtlpmts__Base__EntryAddr* e = m->rmts_list[g];
        // The group takes its place even when no address follows, and groupToAsk then refuses it.
        // Relay sockets refer to groups by this position, so the list must not be reordered while
        // status 4 lasts.
        MtsGroup& grp = s->groups[s->groupCount++];
        grp = MtsGroup();
        grp.excellent = e->has_mts_type && e->mts_type == VTLPMTS__BASE__MTS_TYPE__MT_EXCELLENT;
        if (!grp.excellent) s->ordinaryGroups++;
        for (size_t a = 0; a < e->n_addr && grp.count < kMaxGroupAddrs; ++a) {
          const Vtlpmts__Base__AddrInfo* ai = e->addr[a];
          if (!ai->addr) continue;
          vtl_server_entry& se = grp.entries[grp.count++];
          vtl_server_entry_set(&se, e->poid_eid, ai->addr, ai->tcp_port, ai->udp_port);
          CLOG(VTL_LOG_INFO, "got mts server %s(%s) (type=%d) from server %s, conn=%d", se.name, se.host,
               grp.excellent ? 1 : 0, fromText.c_str(), s->connId);
        }
      }
      s->linkKey.assign(reinterpret_cast<const char*>(m->link_key.data), m->link_key.len > 64 ? 64 : m->link_key.len);
      // The type is stored on the connection before a path is chosen, so it is there when any of
      // the paths starts. The lookup takes a reference that is given back at once.
      if (m->has_encryption_type) {
        if (vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, s->connId, s->connSerial)) {
          vtl_conn_set_encrypt_type(c, int(m->encryption_type));
          vtl_conn_unref(c);
        }
      }
      // From here on search replies and relay notices are accepted, since both look for status 4.
      // The next tick sends the relay requests.
      setStatus(*s, 4);
      statText(*s, VTL_STAT_DMS_EID, rec->entry.name);
    }
  }
  VTL_PB_FREE(vtlpdms__adk__connect_dev_resp, m);
}

// Null means that the sender is none of this session's relays, and its message is then ignored.
// The port is not compared.
MtsGroup* groupOfSender(Session& s, const std::string& host) {
  for (int g = 0; g < s.groupCount; ++g)
    for (int a = 0; a < s.groups[g].count; ++a)
      if (entryHostText(s.groups[g].entries[a]) == host) return &s.groups[g];
  return nullptr;
}

bool allPublic(const Session& s) {
  for (int g = 0; g < s.groupCount; ++g)
    if (!s.groups[g].pubReplied) return false;
  return true;
}

// Moves a known address to the front instead of storing it twice, and drops the oldest beyond
// eight. The comparison covers all bytes of the storage, so callers must zero it before filling in
// the address.
void learnPublic(const sockaddr_storage& a) {
  std::lock_guard<std::mutex> g(g_pubMu);
  for (size_t i = 0; i < g_public.size(); ++i)
    if (memcmp(&g_public[i], &a, sizeof a) == 0) {
      g_public.erase(g_public.begin() + long(i));
      break;
    }
  g_public.insert(g_public.begin(), a);
  if (g_public.size() > size_t(kMaxPublicAddrs)) g_public.resize(kMaxPublicAddrs);
}

void onPublicAddr(const char* data, int len, const std::string& from) {
  auto* m = unpackReply(data, len, VTL_SRV_MTS, 1, VTL_DIR_RESP, vtlpmts__adkp__get_public_addr_resp__unpack);
  if (!m) return;
  Session* s = sessionAt(m->msg_id >> 16);
  if (!s || s->mtsTag != uint16_t(m->msg_id)) {
    CLOG(VTL_LOG_WARNING, "ignore mts get public addr response, invalid session, server=%s", from.c_str());
  } else if (s->status != 4 && s->status != 5) {
    CLOG(VTL_LOG_WARNING, "ignore mts get public addr response, invalid session status, server=%s", from.c_str());
  } else if (MtsGroup* grp = groupOfSender(*s, from)) {
    CLOG(VTL_LOG_INFO, "recved mts get public addr response, conn=%d, server=%s", s->connId, from.c_str());
    // Set before the address is looked at, so a relay that answers with an unusable kind is not
    // asked again and does not keep status 5 waiting.
    grp->pubReplied = true;
    sockaddr_storage a{};
    bool ok = false;
    const Vtlp__Base__Address* ip = m->addr ? m->addr->ip : nullptr;
    uint16_t port = m->addr ? uint16_t(m->addr->port) : 0;
    if (ip && ip->addr_case == VTLP__BASE__ADDRESS__ADDR_IPV4 && ip->ipv4.len == 4) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
      v4->sin_family = AF_INET;
      memcpy(&v4->sin_addr, ip->ipv4.data, 4);
      v4->sin_port = htons(port);
      ok = true;
    } else if (ip && ip->addr_case == VTLP__BASE__ADDRESS__ADDR_IPV6 && ip->ipv6.len == 16) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
      v6->sin6_family = AF_INET6;
      memcpy(&v6->sin6_addr, ip->ipv6.data, 16);
      v6->sin6_port = htons(port);
      ok = true;
    } else {
      CLOG(VTL_LOG_WARNING, "ignore mts get public addr response, unsupport addr type, conn=%d, server=%s", s->connId,
           from.c_str());
    }
    if (ok) learnPublic(a);
    // In status 5 the last missing answer ends the session early. In status 4 the same answer
    // changes nothing else, as the relay has yet to announce its session.
    if (s->status == 5 && allPublic(*s)) closeSession(*s, 0);
  } else {
    CLOG(VTL_LOG_WARNING, "ignore mts get public addr response, addr does not match server, conn=%d, server=%s",
         s->connId, from.c_str());
  }
  VTL_PB_FREE(vtlpmts__adkp__get_public_addr_resp, m);
}

void onMtsConnect(const char* data, int len, const std::string& from) {
  auto* m = unpackReply(data, len, VTL_SRV_MTS, 2, VTL_DIR_RESP, vtlpmts__adkp__connect_resp__unpack);
  if (!m) return;
  Session* s = sessionAt(m->msg_id >> 16);
  if (s && s->mtsTag == uint16_t(m->msg_id) && s->status == 4) {
    CLOG(VTL_LOG_INFO, "recved mts connect response, conn=%d, server=%s", s->connId, from.c_str());
    if (MtsGroup* grp = groupOfSender(*s, from)) {
      // Set for an error code as well: it only stops further requests to this group. The path
      // itself starts when the relay pushes the session.
      grp->connectReplied = true;
      if (m->has_resp_code && m->resp_code != 0)
        CLOG(VTL_LOG_WARNING, "ignore mts connect response, invalid session status, conn=%d, server=%s", s->connId,
             from.c_str());
    } else {
      CLOG(VTL_LOG_WARNING, "ignore mts connect response, addr does not match server, conn=%d, server=%s", s->connId,
           from.c_str());
    }
  }
  VTL_PB_FREE(vtlpmts__adkp__connect_resp, m);
}

std::string endpointText(const Vtlpmts__Base__PublicAddr* p) {
  char t[320];
  return vtl_mts_endpoint_text(p, t, int(sizeof t)) > 0 ? std::string(t) : std::string();
}

// The relay side of a connection's statistics: both public addresses as the relay saw them (host and port)
// and the relay's own id. Recorded before the connection starts, so that its end finds them.
// The relay is told at once that its session notice arrived, over whichever transport brought it.
Vtlpmts__Adkp__PushSessionResp pushSessionAnswer(const Vtlpmts__Adkp__PushSessionNtfy* m) {
  Vtlpmts__Adkp__PushSessionResp resp = VTLPMTS__ADKP__PUSH_SESSION_RESP__INIT;
  resp.has_msg_id = 1;
  resp.msg_id = m->msg_id;
  resp.has_resp_code = 1;
  resp.resp_code = VTLPMTS__BASE__RESP_CODE__RC_SUCCESS;
  resp.has_session_id = 1;
  resp.session_id = m->session_id;
  return resp;
}

// Writes both ends' addresses and ports; a missing endpoint gives an empty host and port 0. The
// relay's own name is found by comparing its host with the session's entries.
void recordRelay(const Session& s, const Vtlpmts__Adkp__PushSessionNtfy* m, const std::string& self,
                 const std::string& peer, const std::string& relayHost) {
  // The host is what stands before the port's colon (the last one, so IPv6 addresses stay whole).
  auto host = [](const std::string& ep) {
    size_t colon = ep.rfind(':');
    return colon == std::string::npos ? ep : ep.substr(0, colon);
  };
  statText(s, VTL_STAT_ADK_RELAY_IP, host(self).c_str());
  statInt(s, VTL_STAT_ADK_RELAY_PORT, m->endpoint_addr ? int(m->endpoint_addr->port & 0xffff) : 0);
  statText(s, VTL_STAT_EDK_RELAY_IP, host(peer).c_str());
  statInt(s, VTL_STAT_EDK_RELAY_PORT, m->other_endpoint_addr ? int(m->other_endpoint_addr->port & 0xffff) : 0);
  for (int g = 0; g < s.groupCount; ++g)
    for (int a = 0; a < s.groups[g].count; ++a)
      if (entryHostText(s.groups[g].entries[a]) == relayHost) {
        CLOG(VTL_LOG_INFO, "client statistics, mts_eid=%s", s.groups[g].entries[a].name);
        statText(s, VTL_STAT_MTS_EID, s.groups[g].entries[a].name);
        return;
      }
}

// A relay announces the joined session: answer it, find the session (status 4, same device id and link
// key, and the sender one of that session's relays) and start the relayed RUDP connection on the service
// socket of the sender's family.
void onPushSession(const char* data, int len, const sockaddr* from, int fromLen, const std::string& fromText) {
  auto* m = unpackReply(data, len, VTL_SRV_MTS, 3, VTL_DIR_NTFY, vtlpmts__adkp__push_session_ntfy__unpack);
  if (!m) {
    CLOG(VTL_LOG_ERROR, "parse mts push session notify failed, ret=%d, len=%d, server=%s", VTL_ERR_PARSE, len,
         fromText.c_str());
    return;
  }
  Vtlpmts__Adkp__PushSessionResp resp = pushSessionAnswer(m);
  // The answer goes out before the session is looked up, so the relay gets it even when the notice
  // is then ignored. When it cannot be sent, no connection is started.
  int r = sendMsg(from, socklen_t(fromLen), VTL_SRV_MTS, 3, VTL_DIR_RESP, &resp.base);
  if (r < 0) {
    CLOG(VTL_LOG_ERROR, "send push session response failed, ret=%d, server=%s", r, fromText.c_str());
    VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
    return;
  }
  Session* s = nullptr;
  // The notice is not tied to a request by msg_id, so the session is found by its contents. All
  // three must agree: device id, link key in length and bytes, and a sender among the relays.
  for (auto& c : g_sessions) {
    if (c.status != 4 || !m->uoid_eid || c.eid != m->uoid_eid) continue;
    if (!m->has_link_key || c.linkKey.empty() || m->link_key.len != c.linkKey.size() ||
        memcmp(m->link_key.data, c.linkKey.data(), c.linkKey.size()) != 0)
      continue;
    // Only a relay this session asked may join it.
    if (!groupOfSender(c, fromText)) continue;
    s = &c;
    break;
  }
  if (!s || !m->has_session_id) {
    CLOG(VTL_LOG_WARNING, "ignore mts connect response, invalid session status, server=%s", fromText.c_str());
    VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
    return;
  }
  CLOG(VTL_LOG_INFO, "recved push session request, conn=%d, session=%u, server=%s", s->connId, m->session_id,
       fromText.c_str());
  // Holds the connection while it is set up, apart from the session's own reference. Null means it
  // is already gone, and the session then ends with a handle error.
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, s->connId, s->connSerial);
  if (!c) {
    CLOG(VTL_LOG_ERROR, "udp forward conn failed, conn=%d, ret=%d", s->connId, VTL_ERR_HANDLE);
    closeSession(*s, VTL_ERR_HANDLE);
    VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
    return;
  }
  std::string self = endpointText(m->endpoint_addr), peer = endpointText(m->other_endpoint_addr);
  if (self.empty()) CLOG(VTL_LOG_WARNING, "ignore public addr, unsupport addr type");
  if (peer.empty()) CLOG(VTL_LOG_WARNING, "ignore peer public addr, unsupport addr type");
  vtl_conn_set_relay_texts(c, self.empty() ? nullptr : self.c_str(), peer.empty() ? nullptr : peer.c_str(),
                           fromText.c_str());
  // Uses the session's relay list and connection id, so it must run before the session is closed
  // below.
  recordRelay(*s, m, self, peer, fromText);
  bool v6 = from->sa_family == AF_INET6;
  vtl_sock* udp = v6 ? g_svc.rudp6 : g_svc.rudp4;
  // The connection gets the multiplexer's descriptor, not fd4 or fd6, in step with the RUDP socket
  // of the same family.
  int fd = v6 ? g_svc.mux6.load() : g_svc.mux4.load();
  r = vtl_conn_start_udp_relay(c, s->eid.c_str(), fromText.c_str(), portOf(from), m->session_id, s->user.c_str(),
                               s->password.c_str(), udp, fd, (s->flags & VTL_CONN_FLAG_NO_P2P) ? 0 : 1);
  vtl_conn_unref(c);
  if (r < 0) {
    CLOG(VTL_LOG_ERROR, "udp forward conn failed, conn=%d, ret=%d", s->connId, r);
    closeSession(*s, r);
  } else {
    CLOG(VTL_LOG_INFO, "udp forward conn returned ok, conn=%d", s->connId);
    // The connection's worker now runs the path; the session's first reference goes with this record.
    s->ownsConn = false;
    // Queued by hand because closeSession adds no report once ownsConn is false, and because the
    // session may live on in status 5. Code 0 raises no event and only drops the reference.
    g_reports.push_back({s->connId, s->connSerial, 0, true});
    // Without the early close the session would stay in status 5 for nothing; otherwise it keeps
    // asking the other relays for public addresses for up to 10 s.
    if (allPublic(*s))
      closeSession(*s, 0);
    else
      setStatus(*s, 5);
  }
  VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
}

// A relay's notice that one of its sessions passed its allowed duration: the relayed connection with that
// session id and relay host is marked, so that losing it reports the limit.
void onPushMsg(const char* data, int len, const sockaddr* from, int fromLen, const std::string& fromText) {
  CLOG(VTL_LOG_INFO, "receive mts push msg notify from server=%s", fromText.c_str());
  auto* m = unpackReply(data, len, VTL_SRV_MTS, 5, VTL_DIR_NTFY, vtlpmts__adkp__push_msg_to_sdkntfy__unpack);
  if (!m) {
    CLOG(VTL_LOG_ERROR, "parse mts push msg notify failed, ret=%d, len=%d, server=%s", VTL_ERR_PARSE, len,
         fromText.c_str());
    return;
  }
  Vtlpmts__Adkp__PushMsgToSDKResp resp = VTLPMTS__ADKP__PUSH_MSG_TO_SDKRESP__INIT;
  resp.has_msg_id = 1;
  resp.msg_id = m->msg_id;
  resp.has_session_id = 1;
  resp.session_id = m->session_id;
  resp.has_resp_code = 1;
  resp.resp_code = VTLPMTS__BASE__RESP_CODE__RC_SUCCESS;
  // The answer tells the relay whether a connection matched: success is written first and replaced
  // when the id is absent or nothing could be marked.
  if (!m->has_session_id || vtl_conn_mark_relay_limit(m->session_id, VTL_SIDE_ADK, fromText.c_str()) < 0) {
    CLOG(VTL_LOG_WARNING, "vtl mts push msg, but no conn match the session id in msg");
    resp.resp_code = VTLPMTS__BASE__RESP_CODE__RC_ALLOCATE_SESSION_ERROR;
  }
  int r = sendMsg(from, socklen_t(fromLen), VTL_SRV_MTS, 5, VTL_DIR_RESP, &resp.base);
  if (r < 0) CLOG(VTL_LOG_ERROR, "send mts push msg response failed, ret=%d, server=%s", r, fromText.c_str());
  VTL_PB_FREE(vtlpmts__adkp__push_msg_to_sdkntfy, m);
}

void onSearchReply(const char* data, int len, const sockaddr* from, int fromLen, const std::string& fromText) {
  auto* m = unpackReply(data, len, VTL_SRV_DEVICE, 1, VTL_DIR_RESP, vtl_vtltp_app_search_device_response__unpack);
  if (!m) {
    CLOG(VTL_LOG_ERROR, "parse edk search dev response failed, ret=%d, len=%d, server=%s", VTL_ERR_PARSE, len,
         fromText.c_str());
    return;
  }
  {
    std::lock_guard<std::mutex> g(g_searchMu);
    // Only an address we probed counts: an answer from anywhere else starts nothing.
    SearchReply* rec = nullptr;
    // The lock is held only for this look-up. It must be free again before connections are started
    // below, and it is taken a second time at the end to store the reply.
    for (auto& r : g_search)
      if (r.host == fromText && r.lastRequest != 0) rec = &r;
    if (!rec) {
      CLOG(VTL_LOG_WARNING, "ignore edk search dev response from an address not probed, server=%s", fromText.c_str());
      VTL_PB_FREE(vtl_vtltp_app_search_device_response, m);
      return;
    }
  }
  for (auto& s : g_sessions) {
    // Every session in status 4 for this device is served, not just the first. Sessions in an
    // earlier status pass the reply by.
    if (s.status != 4 || !m->eid || s.eid != m->eid) continue;
    vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, s.connId, s.connSerial);
    if (!c) {
      CLOG(VTL_LOG_WARNING, "udp conn failed, conn=%d, ret=%d", s.connId, VTL_ERR_HANDLE);
      continue;
    }
    int r = vtl_conn_start_by_host(c, fromText.c_str(), int(m->trans_port), s.user.c_str(), s.password.c_str(),
                                   s.tcp ? 1 : 0);
    vtl_conn_unref(c);
    // A failed start leaves the session as it is, so the relay path can still succeed.
    if (r < 0) {
      CLOG(VTL_LOG_ERROR, "udp conn failed, conn=%d, ret=%d", s.connId, r);
      continue;
    }
    CLOG(VTL_LOG_INFO, "udp conn returned ok, conn=%d", s.connId);
    // The connect thread now holds the connection; the session's first reference goes with the close.
    s.ownsConn = false;
    // Must be filled in before closeSession, which clears the id and serial it is built from.
    g_reports.push_back({s.connId, s.connSerial, 0, true});
    closeSession(s, 0);
  }
  (void)from;
  (void)fromLen;
  {
    std::lock_guard<std::mutex> g(g_searchMu);
    // The record is searched again, since the lock was free in between and the vector may have
    // grown, which would make a kept pointer invalid.
    for (auto& r : g_search)
      if (r.host == fromText) {
        r.encryptType = m->encrypt_type;
        vtl_time_mark(&r.lastReply);
      }
  }
  VTL_PB_FREE(vtl_vtltp_app_search_device_response, m);
}

// ---- TCP paths ---------------------------------------------------------------------------------------------
// Requests to status-index and device management servers and to device addresses go out as TCP requests
// on the client worker's socket set; relay sockets are opened there without waiting and finish connecting
// in the set, so no connect ever holds the session lock that the RUDP receive thread needs. Sockets and
// requests are only ever closed on the worker's own turn (it alone polls that set): closing them elsewhere
// queues them here.

constexpr int kTcpRequestMs = 10000;
constexpr int kRelayConnectMs = 5000;
constexpr int kMaxTcpReplyBody = 65536;  // far above any reply of these servers
constexpr int kRelaySendMs = 100;

// One relay TCP socket of a session in status 4, before the relay joins it to the device.
struct RelayTcp {
  uint32_t index = 0;
  int connId = 0;
  int group = 0, addr = 0;
  vtl_sock* sock = nullptr;
  // Until it turns false nothing may be sent on the socket, and relayTcpUpkeep watches its 5 s
  // limit.
  bool connecting = true;
  int64_t start = 0;
  std::string host;  // numeric host text of the relay
  vtl_mts_tcp_reader rd;
};

std::vector<std::unique_ptr<RelayTcp>> g_relays;  // guarded by g_sessMu
std::vector<std::unique_ptr<TcpReq>> g_tcpReqs;   // guarded by g_sessMu
std::vector<vtl_sock*> g_deadSocks;               // guarded by g_sessMu: to take out of the set and close

std::mutex g_drainMu;
std::condition_variable g_drainCv;
// Set by stopTcp and cleared by the worker once it has drained. The same flag thus carries both
// the request and its completion.
bool g_drainAll = false;  // guarded by g_drainMu: stop waits for the worker to drain everything
std::atomic<std::thread::id> g_workerId{};

// Null when the slot was closed or now belongs to another connection, which the stored connection
// id reveals.
Session* sessionOfRelay(const RelayTcp& rt) {
  Session* s = sessionAt(rt.index);
  return s && s->connId == rt.connId ? s : nullptr;
}

RelayTcp* relayOf(vtl_sock* sock) {
  for (auto& r : g_relays)
    if (r->sock == sock) return r.get();
  return nullptr;
}

// Detaches the callbacks first, so that no further event arrives for a socket that is waiting to
// be closed. The record is destroyed here: the caller must not use `rt` afterwards.
void retireRelay(RelayTcp* rt) {
  if (vtl_serv* set = vtl_client_worker_serv())
    vtl_serv_set_callbacks(set, rt->sock, nullptr, nullptr, nullptr, nullptr);
  g_deadSocks.push_back(rt->sock);
  for (size_t i = 0; i < g_relays.size(); ++i)
    if (g_relays[i].get() == rt) {
      g_relays.erase(g_relays.begin() + long(i));
      break;
    }
}

void retireSessionTcp(const Session& s) {
  // Runs from the back because retireRelay erases the element it is given, which shifts only those
  // behind it.
  for (size_t i = g_relays.size(); i-- > 0;)
    if (g_relays[i]->index == s.index && g_relays[i]->connId == s.connId) retireRelay(g_relays[i].get());
}

// Takes finished requests and queued sockets (all of them with `all`) out of the set and frees them.
void drainTcp(bool all) {
  std::vector<vtl_sock*> socks;
  std::vector<std::unique_ptr<TcpReq>> reqs;
  {
    // Only the lists are emptied under the lock. Removing and closing sockets and freeing requests
    // follow after its release, so no callback waiting for the lock can hold them up.
    std::lock_guard<std::recursive_mutex> g(g_sessMu);
    socks.swap(g_deadSocks);
    if (all) {
      for (auto& r : g_relays) socks.push_back(r->sock);
      g_relays.clear();
    }
    for (size_t i = g_tcpReqs.size(); i-- > 0;)
      if (all || g_tcpReqs[i]->finished) {
        reqs.push_back(std::move(g_tcpReqs[i]));
        g_tcpReqs.erase(g_tcpReqs.begin() + long(i));
      }
  }
  vtl_serv* set = vtl_client_worker_serv();
  for (vtl_sock* s : socks) {
    if (set) vtl_serv_del_sock(set, s);
    vtl_sock_close(s);
  }
  // The rpc holds a plain pointer to its TcpReq. It is freed first, and the requests themselves go
  // when `reqs` leaves its scope.
  for (auto& q : reqs) vtl_rpc_free(q->rpc);
}

// Makes at most ten sends of up to 100 ms, so a stalled relay holds the caller for about a second.
// A partial send counts as an error; the bytes already sent cannot be taken back.
int sendAll(vtl_sock* sock, const uint8_t* data, int len) {
  int off = 0;
  for (int tries = 0; off < len && tries < 10; ++tries) {
    int n = vtl_sock_send(sock, data + off, len - off, kRelaySendMs);
    if (n < 0) return n;
    off += n;
  }
  return off == len ? 0 : VTL_ERR_SEND;
}

// Called as reply bytes arrive: 0 waits for more, 1 means the reply was handled, and -1 gives up
// on an error or a foreign head. Once finished is set, later calls are turned away.
int onTcpReply(vtl_rpc*, int error, const char* data, int len, const sockaddr* peer, socklen_t plen, void* user) {
  auto* q = static_cast<TcpReq*>(user);
  if (q->finished) return -1;
  if (error != 0) {
    if (q->kind == VTL_SRV_DSIDX)
      CLOG(VTL_LOG_ERROR, "tcp receive get dev dms resp from dsidx failed, ret=%d, server=%s", error, q->host.c_str());
    else if (q->kind == VTL_SRV_DMS)
      CLOG(VTL_LOG_ERROR, "tcp receive dms connect dev response failed, ret=%d, server=%s", error, q->host.c_str());
    else
      CLOG(VTL_LOG_ERROR, "tcp receive conn service search dev resp failed, ec=%d, hostname=%s", error,
           q->host.c_str());
    q->finished = true;
    return -1;
  }
  vtl_server_head h;
  if (vtl_server_head_parse(reinterpret_cast<const uint8_t*>(data), len, &h) != kVtlServerHeadLen) return 0;
  // The whole reply must fit a bound before anything waits for it.
  if (h.version != 1 || h.kind != q->kind || h.number != q->number || h.direction != VTL_DIR_RESP ||
      h.body_len > uint32_t(kMaxTcpReplyBody)) {
    CLOG(VTL_LOG_ERROR, "tcp proc reply failed, ret=%d, kind=%d, server=%s", VTL_ERR_PARSE, h.kind, q->host.c_str());
    q->finished = true;
    return -1;
  }
  // Waits until head and body are complete. Only `whole` bytes are passed on, so anything behind
  // the message is not taken for part of it.
  int whole = kVtlServerHeadLen + int(h.body_len);
  if (len < whole) return 0;
  std::string from = hostText(peer, int(plen));
  {
    std::lock_guard<std::recursive_mutex> g(g_sessMu);
    // The service may have stopped while the reply was under way; its sessions are then gone and
    // the reply is dropped.
    if (g_started) {
      if (q->kind == VTL_SRV_DSIDX)
        onDsidxReply(data, whole, from, q);
      else if (q->kind == VTL_SRV_DMS)
        onDmsReply(data, whole, peer, int(plen), from, q);
      else if (q->kind == VTL_SRV_DEVICE)
        onSearchReply(data, whole, peer, int(plen), from);
    }
  }
  q->finished = true;
  flushReports();
  return 1;
}

// Takes over the request record. On failure it is destroyed here together with the packed message;
// on success it moves to g_tcpReqs, where it stays until drainTcp frees it.
int tcpSend(const sockaddr* a, socklen_t l, const ProtobufCMessage* m, std::unique_ptr<TcpReq> q) {
  vtl_serv* set = vtl_client_worker_serv();
  if (!set) return VTL_ERR_UNINIT;
  int n = 0, err = 0;
  uint8_t* msg = vtl_server_msg_pack(q->kind, q->number, VTL_DIR_REQ, m, &n, &err);
  if (!msg) return err;
  vtl_rpc_data d{1, reinterpret_cast<char*>(msg), n};
  // Held from the start of the request until the record is in the list, so a reply cannot be
  // handled, nor the list drained, in between.
  std::lock_guard<std::recursive_mutex> g(g_sessMu);
  int e = 0;
  q->rpc = vtl_rpc_request(set, a, l, &d, onTcpReply, kTcpRequestMs, q.get(), &e);
  if (!q->rpc) {
    VTL_FREE(msg);
    return e < 0 ? e : VTL_ERR;
  }
  g_tcpReqs.push_back(std::move(q));
  return 0;
}

int tcpRequest(const Session& s, const vtl_server_entry& e, uint8_t kind, uint8_t number, const ProtobufCMessage* m,
               int dmsIndex) {
  sockaddr_storage a;
  socklen_t l = sizeof a;
  int r = vtl_server_entry_resolve_now(&e, &a, &l, 1);
  if (r < 0) {
    if (kind == VTL_SRV_DMS) CLOG(VTL_LOG_ERROR, "tcp send dms connect dev req parse hostname failed, ret=%d", r);
    return r;
  }
  auto q = std::make_unique<TcpReq>();
  q->kind = kind;
  q->number = number;
  // Remembered so that the answer can be refused when the slot has a new owner by then.
  q->index = s.index;
  q->connId = s.connId;
  q->dmsIndex = dmsIndex;
  q->host = e.host;
  return tcpSend(reinterpret_cast<sockaddr*>(&a), l, m, std::move(q));
}

// Needs a connected socket. A failed send is only logged and the socket stays; a broken one is
// retired when reading fails.
void sendMtsConnectTcp(const Session& s, const RelayTcp& rt) {
  const MtsGroup& grp = s.groups[rt.group];
  const vtl_server_entry& e = grp.entries[rt.addr];
  Vtlpmts__Adkp__ConnectReq req;
  char app[256];
  connectReq(s, &req, app, int(sizeof app));
  int n = 0, err = 0;
  uint8_t* msg = vtl_server_msg_pack(VTL_SRV_MTS, 2, VTL_DIR_REQ, &req.base, &n, &err);
  if (!msg) {
    CLOG(VTL_LOG_ERROR, "write mts connect request failed, ret=%d", err);
    return;
  }
  CLOG(VTL_LOG_INFO, "send mts connect request to mts %s(%s), conn=%d", e.name, e.host, s.connId);
  int r = sendAll(rt.sock, msg, n);
  VTL_FREE(msg);
  if (r < 0) CLOG(VTL_LOG_ERROR, "send mts connect request failed, ret=%d", r);
}

void onRelayWritable(vtl_sock* sock, void*) {
  std::lock_guard<std::recursive_mutex> g(g_sessMu);
  RelayTcp* rt = relayOf(sock);
  vtl_serv* set = vtl_client_worker_serv();
  if (!rt || !set) return;
  // A connected socket is writable nearly all the time, so the writable callback is removed here
  // and below. Left in place, it would wake the worker without end.
  if (!rt->connecting) {
    vtl_serv_set_callbacks(set, sock, vtl_conn_service_on_mts_tcp, nullptr, nullptr, nullptr);
    return;
  }
  if (vtl_sock_check_connect(sock) != 0) {
    CLOG(VTL_LOG_ERROR, "tcp net connect for mts connect failed, ret = %d", VTL_ERR_CONNECT);
    retireRelay(rt);
    return;
  }
  rt->connecting = false;
  vtl_serv_set_callbacks(set, sock, vtl_conn_service_on_mts_tcp, nullptr, nullptr, nullptr);
  // The session may have moved on while the connect was under way. The request goes out only if it
  // still belongs to this connection and still waits for a relay.
  if (Session* s = sessionOfRelay(*rt); s && s->status == 4) sendMtsConnectTcp(*s, *rt);
}

// Any failure on the way is logged and leaves no record behind. The socket is closed directly
// here, as it has not become part of the worker's set.
void openRelayTcp(Session& s, int group, int addr) {
  const vtl_server_entry& e = s.groups[group].entries[addr];
  sockaddr_storage a;
  socklen_t l = sizeof a;
  int r = vtl_server_entry_resolve_now(&e, &a, &l, 1);
  if (r < 0) {
    CLOG(VTL_LOG_ERROR, "tcp parse hostname for mts connect failed, ret=%d, mts=%s", r, e.host);
    return;
  }
  vtl_sock* sk = vtl_sock_create(a.ss_family, SOCK_STREAM, 0);
  if (!sk) {
    CLOG(VTL_LOG_ERROR, "tcp net connect for mts connect failed, ret = %d", VTL_ERR_CREATE_SOCKET);
    return;
  }
  if (vtl_sock_connect(sk, reinterpret_cast<sockaddr*>(&a), l) < 0) {
    CLOG(VTL_LOG_ERROR, "tcp net connect for mts connect failed, ret = %d", VTL_ERR_CONNECT);
    vtl_sock_close(sk);
    return;
  }
  auto rt = std::make_unique<RelayTcp>();
  rt->index = s.index;
  rt->connId = s.connId;
  rt->group = group;
  rt->addr = addr;
  rt->sock = sk;
  rt->host = hostText(reinterpret_cast<sockaddr*>(&a), int(l));
  vtl_time_mark(&rt->start);
  vtl_serv* set = vtl_client_worker_serv();
  // The connect finishes in the set: writable means connected (or refused).
  if (!set || vtl_serv_add_sock(set, sk, vtl_conn_service_on_mts_tcp, onRelayWritable, nullptr, nullptr) < 0) {
    CLOG(VTL_LOG_ERROR, "tcp socket for mts adding to net service failed");
    vtl_sock_close(sk);
    return;
  }
  // Added last, still under g_sessMu, which the caller holds. A callback for this socket waits for
  // that lock and then finds the record.
  g_relays.push_back(std::move(rt));
}

void askMtsTcp(Session& s) {
  for (int g = 0; g < s.groupCount; ++g) {
    MtsGroup& grp = s.groups[g];
    if (!groupToAsk(s, grp)) continue;
    for (int a = 0; a < grp.count; ++a) {
      RelayTcp* have = nullptr;
      // Group and address position identify a socket within the session, so a relay already opened
      // for this pair gets no second one.
      for (auto& r : g_relays)
        if (r->index == s.index && r->connId == s.connId && r->group == g && r->addr == a) have = r.get();
      if (!have)
        openRelayTcp(s, g, a);  // the request goes out once connected
      else if (!have->connecting)
        sendMtsConnectTcp(s, *have);
    }
  }
}

void relayTcpUpkeep(Session& s) {
  // Backwards, since retireRelay erases from the list. Connected sockets are left alone; they end
  // with the session or with a read error.
  for (size_t i = g_relays.size(); i-- > 0;) {
    RelayTcp* rt = g_relays[i].get();
    if (rt->index != s.index || rt->connId != s.connId || !rt->connecting) continue;
    if (vtl_time_since(rt->start) < kRelayConnectMs) continue;
    CLOG(VTL_LOG_ERROR, "tcp net connect for mts connect failed, ret = %d", VTL_ERR_CONNECT);
    retireRelay(rt);
  }
}

void onMtsTcpConnect(RelayTcp& rt, const uint8_t* msg, int len) {
  auto* m = unpackReply(reinterpret_cast<const char*>(msg), len, VTL_SRV_MTS, 2, VTL_DIR_RESP,
                        vtlpmts__adkp__connect_resp__unpack);
  if (!m) {
    CLOG(VTL_LOG_ERROR, "tcp parse mts connect response failed, ret=%d, len=%d", VTL_ERR_PARSE, len);
    return;
  }
  Session* s = sessionOfRelay(rt);
  // The socket already names the session, yet msg_id must agree as well, so an answer with another
  // index or tag is not counted.
  if (!s || s->index != (m->msg_id >> 16) || s->mtsTag != uint16_t(m->msg_id)) {
    CLOG(VTL_LOG_WARNING, "tcp ignore mts connect response, invalid session");
  } else if (s->status != 4) {
    CLOG(VTL_LOG_WARNING, "tcp ignore mts connect response, invalid session status");
  } else {
    CLOG(VTL_LOG_INFO, "tcp recved mts connect response, conn=%d, server=%s", s->connId, rt.host.c_str());
    s->groups[rt.group].connectReplied = true;
    if (m->has_resp_code && m->resp_code != 0)
      CLOG(VTL_LOG_WARNING,
           "tcp ignore mts connect response, invalid session status, conn=%d, server=%s, server "
           "resp_code=%d",
           s->connId, rt.host.c_str(), int(m->resp_code));
  }
  VTL_PB_FREE(vtlpmts__adkp__connect_resp, m);
}

// The relay joined this socket to the device: the socket and the bytes behind the notice go to the
// connection, which runs the handshake behind forward heads. True when the socket left this service.
bool onMtsTcpPush(RelayTcp* rt, const uint8_t* msg, int len) {
  auto* m = unpackReply(reinterpret_cast<const char*>(msg), len, VTL_SRV_MTS, 3, VTL_DIR_NTFY,
                        vtlpmts__adkp__push_session_ntfy__unpack);
  if (!m) {
    CLOG(VTL_LOG_ERROR, "tcp parse mts push session notify failed, ret=%d, len=%d", VTL_ERR_PARSE, len);
    return false;
  }
  Vtlpmts__Adkp__PushSessionResp resp = pushSessionAnswer(m);
  int n = 0, err = 0;
  uint8_t* out = vtl_server_msg_pack(VTL_SRV_MTS, 3, VTL_DIR_RESP, &resp.base, &n, &err);
  // The answer must be out before the socket is handed over, because afterwards the connection
  // writes on it. When it cannot be sent, the notice is not acted on.
  int r = out ? sendAll(rt->sock, out, n) : err;
  VTL_FREE(out);
  if (r < 0) {
    CLOG(VTL_LOG_ERROR, "tcp send push session response failed, ret=%d, server=%s", r, rt->host.c_str());
    VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
    return false;
  }
  Session* s = sessionOfRelay(*rt);
  if (!s) {
    CLOG(VTL_LOG_WARNING, "tcp conn service recved push session, session not exist");
    VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
    return false;
  }
  CLOG(VTL_LOG_INFO, "conn service proc push session, sock=%p, session=%p, conn=%d", static_cast<void*>(rt->sock),
       static_cast<void*>(s), s->connId);
  // The socket already tells the session and the relay, so only the device id, link key, session
  // id and status remain to be checked.
  if (s->status != 4 || !m->uoid_eid || s->eid != m->uoid_eid || !m->has_session_id || !m->has_link_key ||
      s->linkKey.empty() || m->link_key.len != s->linkKey.size() ||
      memcmp(m->link_key.data, s->linkKey.data(), s->linkKey.size()) != 0) {
    CLOG(VTL_LOG_WARNING, "tcp ignore mts push session notify, invalid session status");
    VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
    return false;
  }
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, s->connId, s->connSerial);
  if (!c) {
    CLOG(VTL_LOG_ERROR, "tcp forward conn failed, conn=%d, ret=%d", s->connId, VTL_ERR_HANDLE);
    closeSession(*s, VTL_ERR_HANDLE);
    VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
    // True, although no connection took the socket: closeSession has retired this relay and
    // destroyed `rt`, and the caller must not touch it again.
    return true;
  }
  std::string self = endpointText(m->endpoint_addr), peer = endpointText(m->other_endpoint_addr);
  if (self.empty()) CLOG(VTL_LOG_WARNING, "ignore public addr, unsupport addr type");
  if (peer.empty()) CLOG(VTL_LOG_WARNING, "ignore peer public addr, unsupport addr type");
  vtl_conn_set_relay_texts(c, self.empty() ? nullptr : self.c_str(), peer.empty() ? nullptr : peer.c_str(),
                           rt->host.c_str());
  recordRelay(*s, m, self, peer, rt->host);
  // Out of the set and out of this service: the socket is the connection's now.
  vtl_sock* sock = rt->sock;
  // Bytes read behind the notice already belong to the connection. They and the host name live in
  // the record erased below, so both are copied first.
  std::vector<uint8_t> rest(rt->rd.buf + len, rt->rd.buf + rt->rd.fill);
  std::string host = rt->host;
  if (vtl_serv* set = vtl_client_worker_serv()) vtl_serv_del_sock(set, sock);
  // The record must be gone before closeSession runs. It would otherwise retire this socket too
  // and have the worker close it under the connection.
  for (size_t i = 0; i < g_relays.size(); ++i)
    if (g_relays[i].get() == rt) {
      g_relays.erase(g_relays.begin() + long(i));
      break;
    }
  r = vtl_conn_start_tcp_relay(c, s->eid.c_str(), sock, m->session_id, s->user.c_str(), s->password.c_str(),
                               rest.data(), int(rest.size()));
  vtl_conn_unref(c);
  if (r == VTL_ERR_PARAM) vtl_sock_close(sock);  // refused before the connection took it
  if (r < 0) {
    CLOG(VTL_LOG_ERROR, "tcp forward conn failed, conn=%d, ret=%d", s->connId, r);
    closeSession(*s, r);
  } else {
    CLOG(VTL_LOG_INFO, "tcp forward conn returned ok, conn=%d", s->connId);
    CLOG(VTL_LOG_INFO, "tcp recved push session request, conn=%d, session=%u, hostname=%s, sock=%d", s->connId,
         m->session_id, host.c_str(), vtl_sock_get_fd(sock));
    s->ownsConn = false;
    g_reports.push_back({s->connId, s->connSerial, 0, true});
    // Also retires the session's other relay sockets, since one path is enough. Unlike the UDP
    // path there is no status 5 afterwards.
    closeSession(*s, 0);
  }
  VTL_PB_FREE(vtlpmts__adkp__push_session_ntfy, m);
  return true;
}

// Leaves index, connId and dmsIndex at their defaults: a search reply is matched by probed host
// and device id, not by session.
int tcpProbe(const sockaddr* a, socklen_t l, const std::string& host, const ProtobufCMessage* m) {
  auto q = std::make_unique<TcpReq>();
  q->kind = VTL_SRV_DEVICE;
  q->number = 1;
  q->host = host;
  int r = tcpSend(a, l, m, std::move(q));
  if (r < 0) CLOG(VTL_LOG_ERROR, "send edk search dev request failed, ret=%d", r);
  return r;
}

int serviceAddrs(int* port, sockaddr_storage* pub, int capacity) {
  *port = g_svc.port;
  return vtl_conn_service_public_addrs(pub, capacity);
}

// `taken` tells a port another socket holds apart from a family this machine cannot open.
int openUdp(int family, int port, bool* taken) {
  *taken = false;
  int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_storage a{};
  socklen_t l;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(uint16_t(port));
    l = sizeof *v4;
  } else {
    int one = 1;
    // Lets both sockets bind the same port. An IPv6 socket that also took IPv4 traffic would
    // collide with the IPv4 one opened before it.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(uint16_t(port));
    l = sizeof *v6;
  }
  // errno is read before close(), which may overwrite it.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), l) != 0) {
    *taken = errno == EADDRINUSE;
    close(fd);
    return -1;
  }
  return fd;
}

// The worker's set still holds relay sockets and TCP requests: its next turn takes them out, since it alone
// polls that set. When it does not turn within the bound (or this is the worker), they go here.
void stopTcp() {
  // The worker must not wait for its own next turn, so when it is the one stopping the service it
  // drains here at once.
  bool onWorker = g_workerId.load() == std::this_thread::get_id();
  std::unique_lock<std::mutex> d(g_drainMu);
  g_drainAll = true;
  // At most 2 s. The wait releases g_drainMu, which the worker needs to see the flag and to clear
  // it.
  if (vtl_client_worker_serv() && !onWorker)
    g_drainCv.wait_for(d, std::chrono::milliseconds(2000), [] { return !g_drainAll; });
  // Still set means the worker did not do it. The flag is lowered before the lock goes, so a late
  // turn does not drain everything a second time.
  bool left = g_drainAll;
  g_drainAll = false;
  d.unlock();
  if (left) drainTcp(true);
}

void closeService() {
  // Closes the RUDP sockets and then the service's own descriptors; the multiplexers' copies are
  // only forgotten. It may be called with any of them missing, as start does when it fails
  // halfway.
  for (vtl_sock** s : {&g_svc.rudp4, &g_svc.rudp6})
    if (*s) {
      vtl_sock_close(*s);
      *s = nullptr;
    }
  g_svc.mux4 = g_svc.mux6 = -1;
  for (std::atomic<int>* fd : {&g_svc.fd4, &g_svc.fd6}) {
    int v = fd->exchange(-1);
    if (v >= 0) close(v);
  }
}

}  // namespace

// "ip:port" of an endpoint a relay reports: a name as it stands (at most 200 bytes), a 4- or 16-byte
// address as numeric text. The text's length, or 0 when the address is of no usable kind.
int vtl_mts_endpoint_text(const Vtlpmts__Base__PublicAddr* p, char* out, int cap) {
  if (!out || cap <= 0) return 0;
  out[0] = 0;
  if (!p || !p->ip) return 0;
  const Vtlp__Base__Address* ip = p->ip;
  char host[256] = "";
  if (ip->addr_case == VTLP__BASE__ADDRESS__ADDR_HOSTNAME) {
    // The scan stops at the buffer's size, so an overlong name is refused by the 200 limit without
    // being read to its end.
    size_t n = ip->hostname ? strnlen(ip->hostname, sizeof host) : 0;
    if (n == 0 || n > 200) return 0;
    memcpy(host, ip->hostname, n);
    host[n] = 0;
  } else if (ip->addr_case == VTLP__BASE__ADDRESS__ADDR_IPV4 && ip->ipv4.len == 4) {
    inet_ntop(AF_INET, ip->ipv4.data, host, sizeof host);
  } else if (ip->addr_case == VTLP__BASE__ADDRESS__ADDR_IPV6 && ip->ipv6.len == 16) {
    inet_ntop(AF_INET6, ip->ipv6.data, host, sizeof host);
  } else {
    return 0;
  }
  int n = snprintf(out, size_t(cap), "%s:%u", host, unsigned(p->port & 0xffff));
  if (n < 0 || n >= cap) {
    out[0] = 0;
    return 0;
  }
  return n;
}

// Starting a running service succeeds without looking at the port. On failure everything opened so
// far is closed again, so the call can be repeated with another port.
int vtl_conn_service_start(int port) {
  std::lock_guard<std::mutex> g(g_startMu);
  if (g_started) return 0;
  if (port <= 0 || port > 65535) return VTL_ERR_CREATE_SOCKET;
  bool taken4 = false, taken6 = false;
  g_svc.fd4 = openUdp(AF_INET, port, &taken4);
  g_svc.fd6 = openUdp(AF_INET6, port, &taken6);
  // The relay service's servers are reached over IPv4: a port another socket holds for IPv4 is not this
  // service's, since every request would fail for the whole run (a caller drawing random ports tries another).
  // One held for IPv6 alone costs only the IPv6 side, and the service runs on IPv4.
  if (taken4) {
    CLOG(VTL_LOG_ERROR, "service port %d is held for IPv4 by another socket", port);
    closeService();
    return VTL_ERR_CREATE_SOCKET;
  }
  if (taken6) CLOG(VTL_LOG_WARNING, "service port %d is held for IPv6 by another socket: IPv4 only", port);
  // The RUDP multiplexer takes ownership of the descriptor it is given and closes it when it is collected,
  // possibly long after this service stopped: it gets a duplicate, so that a late close can never hit a
  // descriptor number that has been reused meanwhile.
  auto shareWithRudp = [](int family, int fd, std::atomic<int>* mux) -> vtl_sock* {
    *mux = -1;
    if (fd < 0) return nullptr;
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    vtl_sock* s = vtl_sock_create_rudp_on(family, SOCK_STREAM, 0, copy);
    if (!s)
      close(copy);
    else
      *mux = copy;
    return s;
  };
  g_svc.rudp4 = shareWithRudp(AF_INET, g_svc.fd4, &g_svc.mux4);
  g_svc.rudp6 = shareWithRudp(AF_INET6, g_svc.fd6, &g_svc.mux6);
  // One family is enough to run; the service fails only when neither has a working RUDP socket.
  if (!g_svc.rudp4 && !g_svc.rudp6) {
    CLOG(VTL_LOG_ERROR, "create socket failed, port=%d", port);
    closeService();
    return VTL_ERR_CREATE_SOCKET;
  }
  g_svc.port = port;
  // The sockets and the port must be in place before these hooks are set, since other threads may
  // call them at once. Until g_started is set the handlers ignore what they receive.
  vtl_set_service_addr_source(1, serviceAddrs);
  vtl_set_custom_data_hook(1, vtl_conn_service_on_datagram);
  vtl_conn_set_nat_addrs_callback(VTL_SIDE_ADK, vtl_conn_service_local_candidates);
  vtl_client_worker_set_tick_handler(0, vtl_conn_service_connect_proc);
  g_started = true;
  return 0;
}

void vtl_conn_service_stop() {
  std::lock_guard<std::mutex> g(g_startMu);
  if (!g_started) return;
  // The hooks go first so that no new work comes in while the sessions are being closed.
  vtl_conn_set_nat_addrs_callback(VTL_SIDE_ADK, nullptr);
  vtl_set_custom_data_hook(1, nullptr);
  vtl_set_service_addr_source(1, nullptr);
  {
    // Closing the sessions and clearing g_started under one lock leaves no moment in which a
    // handler could see a running service without its sessions.
    std::lock_guard<std::recursive_mutex> s(g_sessMu);
    for (auto& sess : g_sessions)
      if (sess.status) closeSession(sess, 0);
    g_sessions.clear();
    g_started = false;
  }
  flushReports();
  // The tick handler must still be set here, because the worker drains the TCP sockets on its
  // tick. It is removed only afterwards.
  stopTcp();
  vtl_client_worker_set_tick_handler(0, nullptr);
  closeService();
  g_svc.port = 0;
  {
    std::lock_guard<std::mutex> s(g_searchMu);
    g_search.clear();
  }
  // Addresses the servers saw belong to this run's sockets and network: a later start learns its own.
  std::lock_guard<std::mutex> p(g_pubMu);
  g_public.clear();
}

int vtl_conn_service_port() { return g_started ? g_svc.port : 0; }

// Tries the old port and the four after it: from 8080 that is 8080 to 8084. It returns 0 without
// doing anything when the service is not running. Sessions under way are closed, not carried over.
int vtl_conn_service_restart() {
  int port = vtl_conn_service_port();
  if (port == 0) return 0;
  vtl_conn_service_stop();
  int r = VTL_ERR;
  for (int i = 0; i < 5 && r < 0; ++i) r = vtl_conn_service_start(port + i);
  return r;
}

void vtl_conn_set_dsidx_mode(int) {}
void vtl_conn_service_set_udp_blocked(int) {}

int vtl_conn_service_open_session(int connId, int connSerial, const char* eid, const char* user, const char* password,
                                  int value, int flags) {
  if (!g_started) return VTL_ERR_UNINIT;
  vtl_eid_parts parts{};
  if (!eid || vtl_eid_parse(&parts, eid, int(strlen(eid))) != 0) return -26;
  if (!user || !password) return VTL_ERR_PARAM;
  // Only checks that the connection exists. The extra reference is given back at once; the session
  // relies on the first reference, which the caller leaves to it on success.
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, connId, connSerial);
  if (!c) return VTL_ERR_PARAM;
  vtl_conn_unref(c);
  std::lock_guard<std::recursive_mutex> g(g_sessMu);
  size_t idx = 0;
  while (idx < g_sessions.size() && g_sessions[idx].status != 0) ++idx;
  // A free slot is reused before the table grows. With 4096 slots the highest index is 4095, or
  // 0xfff, the largest that fits the 12 bits.
  if (idx == g_sessions.size()) {
    if (idx >= size_t(kMaxSessions)) return VTL_ERR_CONTEXT;
    g_sessions.emplace_back();
  }
  Session& s = g_sessions[idx];
  s = Session();
  s.index = uint32_t(idx);
  s.ownsConn = true;
  s.connId = connId;
  s.connSerial = connSerial;
  s.regionCode = parts.region_code;
  s.eid = eid;
  s.user = user;
  s.password = password;
  s.value = value;
  s.flags = flags;
  // Other sessions begin over UDP and may change to TCP when the device management answer asks for
  // it.
  s.tcp = (flags & VTL_CONN_FLAG_TCP_ONLY) != 0;
  // Nothing is sent here. The session starts with the worker's next tick, so the caller never
  // waits for the network.
  setStatus(s, 1);
  vtl_server_entry css;
  if (vtl_region_current_css(s.regionCode, &css) == 0) statText(s, VTL_STAT_CSS_EID, css.name);
  return 0;
}

void vtl_conn_service_cancel(int connId, int) {
  {
    std::lock_guard<std::recursive_mutex> g(g_sessMu);
    for (auto& s : g_sessions)
      if (s.status && s.connId == connId) {
        // The application closed it while it was being set up: its record ends as a close does.
        if (s.ownsConn) vtl_conn_stats_end(VTL_SIDE_ADK, s.connId, s.connSerial, 0);
        closeSession(s, VTL_ERR_ABORT);
      }
  }
  flushReports();
}

namespace {
// Looks up, outside the session lock, the server names the sessions' next requests need: under the lock
// the requests only take what is already known, so a slow name server (up to 5 s a name) never stalls the
// datagrams of every connection on the service port.
void warmServerNames() {
  std::vector<vtl_server_entry> wanted;
  {
    std::lock_guard<std::recursive_mutex> g(g_sessMu);
    // Lists a name only when it is set and the resolver has no numeric address for it yet, so
    // nothing is looked up twice without need.
    auto want = [&](const vtl_server_entry& e) {
      sockaddr_storage a;
      socklen_t l = sizeof a;
      if (e.host[0] && vtl_resolver_numeric(reinterpret_cast<sockaddr*>(&a), &l, e.host, 1, 0) != 0)
        wanted.push_back(e);
    };
    for (auto& s : g_sessions) {
      if (!s.status) continue;
      // In status 2 the regions are filled in by the tick itself, so their names are looked up on
      // the next turn. A request that failed for want of a name then succeeds on a later attempt.
      std::vector<uint32_t> regions = s.regionCodes;
      regions.push_back(s.regionCode);
      for (uint32_t region : regions) {
        vtl_server_entry first[kVtlRegionServers], second[kVtlRegionServers];
        int n1 = 0, n2 = 0;
        vtl_region_dsidx_lists(region, first, &n1, second, &n2);
        for (int i = 0; i < n1; ++i) want(first[i]);
        for (int i = 0; i < n2; ++i) want(second[i]);
      }
      for (int i = 0; i < s.dmsCount; ++i) want(s.dms[i].entry);
      for (int i = 0; i < s.groupCount; ++i)
        for (int j = 0; j < s.groups[i].count; ++j) want(s.groups[i].entries[j]);
    }
  }
  // The entries are copies, so sessions may close or change during these look-ups. An entry
  // without a UDP port is looked up for TCP.
  for (const auto& e : wanted) {
    sockaddr_storage a;
    socklen_t l = sizeof a;
    vtl_server_entry_resolve(&e, &a, &l, e.udp_port > 0 ? 0 : 1);
  }
}
}  // namespace

// The worker's tick. Names are resolved first, then finished sockets and requests are drained,
// then the sessions take a step. The drain stands before the test of g_started because stopTcp
// waits for it after the service was marked stopped.
void vtl_conn_service_connect_proc() {
  g_workerId = std::this_thread::get_id();
  warmServerNames();
  bool all;
  {
    std::lock_guard<std::mutex> d(g_drainMu);
    all = g_drainAll;
  }
  drainTcp(all);
  // The flag is cleared only after the drain is done, since stopTcp goes on to close the service
  // as soon as it sees it lowered.
  if (all) {
    std::lock_guard<std::mutex> d(g_drainMu);
    g_drainAll = false;
    g_drainCv.notify_all();
  }
  {
    std::lock_guard<std::recursive_mutex> g(g_sessMu);
    if (!g_started) return;  // a tick that began before the service stopped
    for (auto& s : g_sessions)
      if (s.status) tick(s);
  }
  flushReports();
}

void vtl_conn_service_on_mts_tcp(vtl_sock* sock, void*) {
  {
    std::lock_guard<std::recursive_mutex> g(g_sessMu);
    RelayTcp* rt = relayOf(sock);
    if (!rt) {
      CLOG(VTL_LOG_WARNING, "tcp mts read event receive data, but no session exist");
      return;
    }
    // Reads no more than the buffer has room for; the rest stays in the socket for the next event.
    int n = vtl_mts_tcp_room(&rt->rd) > 0
                ? vtl_sock_recv(sock, rt->rd.buf + rt->rd.fill, vtl_mts_tcp_room(&rt->rd), 0, 0)
                : 0;
    if (n < 0) {
      CLOG(VTL_LOG_WARNING, "tcp mts read data failed, ret=%d, sock=%d", n, vtl_sock_get_fd(sock));
      retireRelay(rt);
    } else if (n > 0) {
      rt->rd.fill += n;
      // One read can bring several messages, or the end of one and the start of the next, so
      // messages are taken from the front until none is whole.
      for (;;) {
        vtl_server_head h;
        int whole = vtl_mts_tcp_front(&rt->rd, &h);
        if (whole < 0) {
          // It could never complete in the buffer: the relay is not speaking our protocol.
          CLOG(VTL_LOG_ERROR, "tcp mts message longer than its buffer, body_len=%u, sock=%d", h.body_len,
               vtl_sock_get_fd(sock));
          retireRelay(rt);
          break;
        }
        if (whole == 0) {
          if (rt->rd.fill < kVtlServerHeadLen)
            CLOG(VTL_LOG_DEBUG, "tcp conn service parse message header failed, pkglen=%d", rt->rd.fill);
          break;
        }
        if (h.version == 1 && h.kind == VTL_SRV_MTS && h.number == 2) {
          onMtsTcpConnect(*rt, rt->rd.buf, whole);
        } else if (h.version == 1 && h.kind == VTL_SRV_MTS && h.number == 3) {
          if (onMtsTcpPush(rt, rt->rd.buf, whole)) break;  // the socket left with what followed
        }
        // Done for every message that left the socket here, also for kinds that are not handled;
        // the loop would otherwise meet the same message for ever.
        vtl_mts_tcp_consume(&rt->rd, whole);
      }
    }
  }
  flushReports();
}

void vtl_conn_service_on_datagram(const uint8_t* head, int fd, const char* data, int len, const sockaddr* from,
                                  int fromLen) {
  if (!from || !head) return;
  // -2 marks an unknown family, while -1 from the atomics means that this family is not served.
  // The first is logged, the second ignored silently.
  int own = from->sa_family == AF_INET ? g_svc.mux4.load() : from->sa_family == AF_INET6 ? g_svc.mux6.load() : -2;
  if (own == -2) {
    CLOG(VTL_LOG_WARNING, "udt custom data proc, but addr family invalid");
    return;
  }
  // The hook may report datagrams of other RUDP sockets too; only those on the service's own port
  // are read here.
  if (own < 0 || fd != own) return;
  // Traversal probes and connect tests belong to the peer-to-peer connector, outside the session lock.
  if (head[0] == 1 && head[2] == 3 && (head[1] == 9 || head[1] == VTL_SRV_DEVICE)) {
    vtl_p2p_connor_on_packet(fd, reinterpret_cast<const uint8_t*>(data), len, from, fromLen);
    return;
  }
  std::string text = hostText(from, fromLen);
  {
    std::lock_guard<std::recursive_mutex> g(g_sessMu);
    // The head bytes are version, kind and number in that order. Unknown combinations fall through
    // without an answer.
    if (!g_started || head[0] != 1) return;
    uint8_t kind = head[1], number = head[2];
    if (kind == VTL_SRV_DSIDX && number == 1) {
      onDsidxReply(data, len, text);
    } else if (kind == VTL_SRV_DMS && number == 32) {
      onDmsReply(data, len, from, fromLen, text);
    } else if (kind == VTL_SRV_MTS && number == 1) {
      onPublicAddr(data, len, text);
    } else if (kind == VTL_SRV_MTS && number == 2) {
      onMtsConnect(data, len, text);
    } else if (kind == VTL_SRV_MTS && number == 3) {
      onPushSession(data, len, from, fromLen, text);
    } else if (kind == VTL_SRV_MTS && number == 5) {
      onPushMsg(data, len, from, fromLen, text);
    } else if (kind == VTL_SRV_DEVICE && number == 1) {
      onSearchReply(data, len, from, fromLen, text);
    }
  }
  flushReports();
}

// Sends from the service port, so that answers come back to the socket the multiplexer reads. It
// takes no lock and may be called with or without g_sessMu.
int vtl_conn_service_sendto(const sockaddr* addr, socklen_t len, const void* data, int dataLen) {
  if (!addr) return VTL_ERR_PARAM;
  int fd;
  if (addr->sa_family == AF_INET)
    fd = g_svc.fd4;
  else if (addr->sa_family == AF_INET6)
    fd = g_svc.fd6;
  else
    return VTL_ERR_PARAM;
  if (fd < 0) return VTL_ERR_HANDLE;
  ssize_t n = sendto(fd, data, size_t(dataLen), MSG_NOSIGNAL, addr, len);
  // A datagram goes out whole or not at all, so any other count is an error. Nothing is queued for
  // a later try.
  if (n == dataLen) return 0;
  CLOG(VTL_LOG_WARNING, "service socket sendto failed, ec=%d, em=%s", errno, strerror(errno));
  return VTL_ERR_SEND;
}

int vtl_conn_service_send_search_dev(const vtl_server_entry* entry, const sockaddr* addr, socklen_t addrLen,
                                     const char* eid, int tcp) {
  sockaddr_storage a{};
  socklen_t l = sizeof a;
  // The target is either an entry to resolve or a ready address, and the entry wins when both are
  // given.
  if (entry) {
    int r = vtl_server_entry_resolve(entry, &a, &l, tcp ? 1 : 0);
    if (r < 0) return r;
  } else if (addr && addrLen <= sizeof a) {
    memcpy(&a, addr, addrLen);
    l = addrLen;
  } else {
    return VTL_ERR_PARAM;
  }
  VtlVtltpAppSearchDeviceRequest req = VTL_VTLTP_APP_SEARCH_DEVICE_REQUEST__INIT;
  req.has_dev_type = 1;
  req.dev_type = 0;
  req.eid = const_cast<char*>(eid ? eid : "");
  std::string host = hostText(reinterpret_cast<sockaddr*>(&a), int(l));
  {
    std::lock_guard<std::mutex> g(g_searchMu);
    SearchReply* rec = nullptr;
    for (auto& r : g_search)
      if (r.host == host) rec = &r;
    if (!rec) {
      g_search.push_back(SearchReply{host, 0, 0, 0});
      rec = &g_search.back();
    }
    // Recorded before the request leaves, as onSearchReply drops answers from hosts without a
    // request time. A clock reading of 0 is stored as 1, because 0 means never asked.
    vtl_time_mark(&rec->lastRequest);
    if (rec->lastRequest == 0) rec->lastRequest = 1;
  }
  // g_searchMu is free again at this point. The TCP path takes g_sessMu, while the reply handler
  // holds g_sessMu when it takes g_searchMu, so holding it here could deadlock.
  if (tcp) return tcpProbe(reinterpret_cast<sockaddr*>(&a), l, host, &req.base);
  return sendMsg(reinterpret_cast<sockaddr*>(&a), l, VTL_SRV_DEVICE, 1, VTL_DIR_REQ, &req.base);
}

// Gives -1 for a host that was probed but has not answered yet, the same as for an unknown one.
// The two outputs may be null and are written only on success.
int vtl_conn_service_search_reply(const char* host, uint32_t* encryptType, int64_t* lastReplyMs) {
  if (!host) return -1;
  std::lock_guard<std::mutex> g(g_searchMu);
  for (auto& r : g_search)
    if (r.host == host && r.lastReply != 0) {
      if (encryptType) *encryptType = r.encryptType;
      if (lastReplyMs) *lastReplyMs = r.lastReply;
      return 0;
    }
  return -1;
}

// Copies the most recent addresses first, so a small capacity keeps the newest. The result is the
// number written.
int vtl_conn_service_public_addrs(sockaddr_storage* out, int capacity) {
  std::lock_guard<std::mutex> g(g_pubMu);
  int n = 0;
  for (auto& a : g_public) {
    if (n >= capacity) break;
    out[n++] = a;
  }
  return n;
}

void vtl_conn_service_sockets(vtl_sock** udp4, vtl_sock** udp6) {
  if (udp4) *udp4 = g_svc.rudp4;
  if (udp6) *udp6 = g_svc.rudp6;
}

// Gives 0 when no session works for the connection, which is also the case after its path was
// handed over and the session closed.
int vtl_conn_service_session_status(int connId) {
  std::lock_guard<std::recursive_mutex> g(g_sessMu);
  for (auto& s : g_sessions)
    if (s.status && s.connId == connId) return s.status;
  return 0;
}

vtlc_conn_id vtlc_connect_by_nimbrel(const char* eid, const char* user, const char* password, int value, int flags) {
  CLOG(VTL_LOG_INFO, "vtlc_connect_by_nimbrel(%s,%s,%d,%d)", eid ? eid : "", user ? user : "", value, flags);
  vtl_conn* c = vtl_conn_alloc(VTL_SIDE_ADK);
  if (!c) {
    CLOG(VTL_LOG_ERROR, "connect by hostname failed, create conn object failed");
    return VTL_ERR_CONTEXT;
  }
  // Read while the connection is certainly alive. Once the session is open, another thread may
  // close it and drop the reference.
  int id = vtl_conn_get_id(c), serial = vtl_conn_get_serial(c);
  vtl_conn_stats_start(VTL_SIDE_ADK, id, serial);
  vtl_conn_stats_set(VTL_SIDE_ADK, id, serial, VTL_STAT_EDK_EID, eid, 0);
  int r = vtl_conn_service_open_session(id, serial, eid, user, password, value, flags);
  if (r < 0) {
    CLOG(VTL_LOG_ERROR, "connect by nimbrel failed, start conn failed, conn=%d, ret=%d", id, r);
    vtl_conn_stats_end(VTL_SIDE_ADK, id, serial, r);  // the record must not outlive its connection
    // The session did not take the first reference, so it is dropped here. The caller gets the
    // negative code and no event.
    vtl_conn_unref(c);
    return r;
  }
  CLOG(VTL_LOG_NOTIFY, "connect by nimbrel, conn=%d, eid=%s", id, eid);
  return id;  // the session holds the first reference until a path is handed over
}

int vtl_conn_service_local_candidates(int conn, const char* eid, sockaddr_storage* pub, int* pubCount,
                                      sockaddr_storage* upnp, int* upnpCount, int* udp4, int* udp6) {
  (void)conn;
  (void)eid;
  // The counts go both ways: they bring the capacity in and take the number found out. They must
  // be read before they are overwritten.
  int pubCap = pubCount ? *pubCount : 0, upnpCap = upnpCount ? *upnpCount : 0;
  if (pubCount) *pubCount = pub && pubCap > 0 ? vtl_conn_service_public_addrs(pub, pubCap) : 0;
  if (upnpCount) {
    *upnpCount = 0;
    sockaddr_storage a{};
    socklen_t l = sizeof a;
    // The router mapping of the service port gives at most one address; without a running service
    // or a mapping the count stays 0.
    if (upnp && upnpCap > 0 && g_svc.port > 0 &&
        vtl_upnp_get_public_addr(uint32_t(g_svc.port), reinterpret_cast<sockaddr*>(&a), &l) == 0) {
      upnp[0] = a;
      *upnpCount = 1;
    }
  }
  // The descriptors are the multiplexers' copies, the ones datagrams are reported with, so answers
  // to probes sent on them can be recognised. -1 means the family is missing.
  if (udp4) *udp4 = g_svc.mux4.load();
  if (udp6) *udp6 = g_svc.mux6.load();
  return 0;
}

namespace {
std::atomic<int> g_searchDevicePort{29999};
}

void vtl_conn_search_set_default_device_port(int port) { g_searchDevicePort = port > 0 && port < 65536 ? port : 29999; }

// Answers from memory or gives -1 for not known yet. In that case a probe may be sent, and the
// caller is expected to ask again; it never waits for the reply.
int vtl_conn_search_encrypt_type(const sockaddr* addr, socklen_t len) {
  if (!addr || (addr->sa_family != AF_INET && addr->sa_family != AF_INET6)) return -1;
  std::string host = hostText(addr, int(len));
  if (host.empty()) return -1;
  // A device once logged in to with encrypted credentials stays encrypted, whatever a search reply says:
  // any host on the network can answer a search.
  int floor = vtl_conn_remembered_encrypt_type_host(addr, len) >= 1 ? 1 : 0;
  bool send = false;
  {
    std::lock_guard<std::mutex> g(g_searchMu);
    SearchReply* rec = nullptr;
    for (auto& r : g_search)
      if (r.host == host) rec = &r;
    if (!rec) {
      // Bounds the table, since each new address asked for adds a record. Known hosts are still
      // served when it is full.
      if (g_search.size() >= 4096) return -1;
      g_search.push_back(SearchReply{host, 0, 0, 0});
      rec = &g_search.back();
    }
    // A reply is used for 10 s. If it says 0 but the floor is 1, the result is 1; a higher type in
    // the reply is kept.
    if (rec->lastReply != 0 && vtl_time_since(rec->lastReply) < 10000) {
      int t = int(rec->encryptType);
      return t < floor ? floor : t;
    }
    // At most one probe per host in 200 ms, however often the caller asks. The time is marked
    // under the lock, so two callers do not both send.
    if (rec->lastRequest == 0 || vtl_time_since(rec->lastRequest) >= 200) {
      vtl_time_mark(&rec->lastRequest);
      if (rec->lastRequest == 0) rec->lastRequest = 1;
      send = true;
    }
  }
  // Sent after the lock is released, because vtl_conn_service_send_search_dev locks g_searchMu
  // itself and that mutex is not recursive. The address is copied so that the caller's port stays
  // unchanged.
  if (send) {
    sockaddr_storage a{};
    memcpy(&a, addr, len < sizeof a ? len : sizeof a);
    int port = vtl_search_device_port();
    if (port <= 0) port = g_searchDevicePort;
    if (a.ss_family == AF_INET)
      reinterpret_cast<sockaddr_in*>(&a)->sin_port = htons(uint16_t(port));
    else
      reinterpret_cast<sockaddr_in6*>(&a)->sin6_port = htons(uint16_t(port));
    vtl_conn_service_send_search_dev(nullptr, reinterpret_cast<sockaddr*>(&a), len, nullptr, 0);
  }
  return -1;
}
