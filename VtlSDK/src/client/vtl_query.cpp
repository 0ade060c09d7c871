// Device information and online-status queries. Both group the ids by the region in the id: group 0
// holds ids without a region, groups 1..n one region each in order of first appearance. A group's
// request carries group 0's ids followed by its own, so ids without a region ride along with every region
// asked; ids without a region that stay unanswered are then asked at the regions not asked yet.
#include "VtlSDK/src/client/vtl_query.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_eid.h"
#include "VtlSDK/src/client/vtl_srv_head.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/net/vtl_serv.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"

namespace {

constexpr int kPollMs = 20;
constexpr int kInfoTimeoutMs = 5000;
constexpr int kInfoServersPerGroup = 3;
constexpr int kOnlineWaitMs = 10000;
constexpr int kOnlineDatagram = 2048;
constexpr int kMaxRegionsAsked = 256;
// A device id is 12 characters; longer texts from the caller are refused before they are copied.
constexpr size_t kEidMax = 64;

struct Grouping {
  std::vector<uint32_t> codes;            // region code of group g (codes[0] = 0)
  std::vector<std::vector<int>> members;  // indexes into the caller's list, per group
  int localGroup = -1;                    // the group of the local region, -1 when none
};

// Parses every id and groups them; VTL_ERR_EID_INVALID-like -26 on a bad id.
int groupEids(int count, const char* const* eids, uint32_t localCode, Grouping* g) {
  g->codes.assign(1, 0);
  g->members.assign(1, {});
  for (int i = 0; i < count; ++i) {
    const char* e = eids[i];
    vtl_eid_parts parts{};
    size_t n = e ? strnlen(e, kEidMax + 1) : 0;
    if (!e || n > kEidMax || vtl_eid_parse(&parts, e, int(n)) != 0) {
      VTL_LOG(1, VTL_LOG_ERROR, "invalid uoid_eid exist");
      return -26;
    }
    uint32_t code = parts.region_code;
    if (code == 0) {
      g->members[0].push_back(i);
      continue;
    }
    size_t k = 1;
    while (k < g->codes.size() && g->codes[k] != code) ++k;
    if (k == g->codes.size()) {
      g->codes.push_back(code);
      g->members.emplace_back();
      if (code == localCode) g->localGroup = int(k);
    }
    g->members[k].push_back(i);
  }
  return 0;
}

// The local region's code, or -1 while the region table is not filled.
int64_t localRegionCode() {
  int idx = vtl_local_region_index();
  if (idx < 0) return -1;
  std::vector<uint32_t> codes(kMaxRegionsAsked);
  int n = vtl_region_codes(codes.data(), kMaxRegionsAsked);
  if (idx >= n) return -1;
  return codes[size_t(idx)];
}

// Every region other than the local one whose code is none of the groups' codes, in table order. The whole
// table is walked (entries after the local one too): ids without a region may live in any of them.
std::vector<uint32_t> regionsNotAsked(const Grouping& g, uint32_t localCode) {
  std::vector<uint32_t> codes(kMaxRegionsAsked);
  int n = vtl_region_codes(codes.data(), kMaxRegionsAsked);
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) {
    uint32_t c = codes[size_t(i)];
    if (c == localCode) continue;
    bool grouped = false;
    for (size_t k = 1; k < g.codes.size(); ++k) grouped = grouped || g.codes[k] == c;
    bool dup = false;
    for (uint32_t o : out) dup = dup || o == c;
    if (!grouped && !dup) out.push_back(c);
  }
  return out;
}

std::vector<const char*> requestEids(const Grouping& g, int group, const char* const* eids) {
  std::vector<const char*> list;
  for (int i : g.members[0]) list.push_back(eids[i]);
  if (group > 0)
    for (int i : g.members[size_t(group)]) list.push_back(eids[i]);
  return list;
}

bool sameAddr(const sockaddr_storage& a, socklen_t alen, const sockaddr* b, socklen_t blen) {
  if (!b || a.ss_family != b->sa_family) return false;
  if (a.ss_family == AF_INET && blen >= socklen_t(sizeof(sockaddr_in)) && alen >= socklen_t(sizeof(sockaddr_in))) {
    auto* x = reinterpret_cast<const sockaddr_in*>(&a);
    auto* y = reinterpret_cast<const sockaddr_in*>(b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  if (a.ss_family == AF_INET6 && blen >= socklen_t(sizeof(sockaddr_in6)) && alen >= socklen_t(sizeof(sockaddr_in6))) {
    auto* x = reinterpret_cast<const sockaddr_in6*>(&a);
    auto* y = reinterpret_cast<const sockaddr_in6*>(b);
    return x->sin6_port == y->sin6_port && memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
  }
  return false;
}

// ---- information query -------------------------------------------------------------------------------------

struct InfoQuery;

// One group's request to one region: the servers asked there and whether a reply is awaited.
struct InfoUnit {
  InfoQuery* q = nullptr;
  int group = 0;
  uint32_t region = 0;             // region code asked (0: the local region)
  std::vector<std::string> asked;  // "host:port" of the servers already asked
  bool outstanding = false;
};

struct InfoQuery {
  const char* const* eids = nullptr;
  Grouping g;
  vtlc_dev_info* out = nullptr;
  std::vector<bool> answered;
  int answeredCount = 0;
  vtl_serv* set = nullptr;
  std::vector<InfoUnit*> units;
  std::vector<vtl_rpc*> rpcs;  // freed when the pass ends (never inside their own callback)
};

int infoReply(vtl_rpc* r, int error, const char* data, int len, const sockaddr* peer, socklen_t plen, void* user);

// Sends the unit's request to a server of its region not asked yet: 0 sent, -1 nothing sent.
int infoSend(InfoUnit* u) {
  InfoQuery* q = u->q;
  vtl_server_entry list[kVtlRegionServers];
  int n = vtl_region_ets_list(u->region, list);
  if (n > kVtlRegionServers) n = kVtlRegionServers;
  if (n <= 0 || int(u->asked.size()) >= n) return -1;
  auto key = [](const vtl_server_entry& e) { return std::string(e.host) + ":" + std::to_string(e.port); };
  int pick = -1;
  for (int draw = 0; draw < 100 && pick < 0; ++draw) {
    uint8_t flags[kVtlRegionServers] = {};
    vtl_pick_servers(flags, n, 1);
    for (int i = 0; i < n; ++i)
      if (flags[i]) {
        bool seen = false;
        for (auto& a : u->asked) seen = seen || a == key(list[i]);
        if (!seen) pick = i;
      }
  }
  if (pick < 0) return -1;
  const vtl_server_entry& e = list[pick];
  u->asked.push_back(key(e));
  sockaddr_storage addr{};
  socklen_t alen = sizeof addr;
  if (vtl_server_entry_resolve(&e, &addr, &alen, 1) != 0) {
    VTL_LOG(1, VTL_LOG_ERROR, "parse host name failed");
    return -1;
  }
  std::vector<const char*> ids = requestEids(q->g, u->group, q->eids);
  Vtlpets__Adk__QueryDevInfoReq req = VTLPETS__ADK__QUERY_DEV_INFO_REQ__INIT;
  req.has_msg_id = 1;
  req.msg_id = uint32_t(u->group);
  req.n_uoid_eid = ids.size();
  req.uoid_eid = const_cast<char**>(ids.data());
  int len = 0, err = 0;
  uint8_t* msg = vtl_server_msg_pack(VTL_SRV_ETS, 1, VTL_DIR_REQ, &req.base, &len, &err);
  if (!msg) {
    VTL_LOG(1, VTL_LOG_ERROR, "adk send pack get dev info req failed, ret=%d", err);
    return -1;
  }
  vtl_rpc_data d{1, reinterpret_cast<char*>(msg), len};
  vtl_rpc* r =
      vtl_rpc_request(q->set, reinterpret_cast<sockaddr*>(&addr), alen, &d, infoReply, kInfoTimeoutMs, u, &err);
  if (!r) {
    VTL_FREE(msg);
    VTL_LOG(1, VTL_LOG_ERROR, "async send get dev_info req failed:%d", err);
    return -1;
  }
  q->rpcs.push_back(r);
  u->outstanding = true;
  VTL_LOG(1, VTL_LOG_INFO, "adk send get dev info req to ets:%s:%u", e.host, e.port);
  return 0;
}

void infoRetry(InfoUnit* u) {
  u->outstanding = false;
  if (int(u->asked.size()) >= kInfoServersPerGroup) {
    VTL_LOG(1, VTL_LOG_WARNING, "ets num limit, not send get dev info req again");
    return;
  }
  if (infoSend(u) != 0) VTL_LOG(1, VTL_LOG_WARNING, "adk send get dev info req failed, ret=%d", -1);
}

char* copyText(const char* s) { return s ? VTL_STRDUP(s) : nullptr; }

// Finds the caller's entry for `eid` among `group`'s ids, then group 0's.
int findEntry(const InfoQuery* q, int group, const char* eid) {
  if (!eid) return -1;
  for (int pass = 0; pass < 2; ++pass) {
    int grp = pass == 0 ? group : 0;
    if (pass == 1 && group == 0) break;
    for (int i : q->g.members[size_t(grp)])
      if (strcmp(q->eids[i], eid) == 0) return i;
  }
  return -1;
}

int infoReply(vtl_rpc*, int error, const char* data, int len, const sockaddr*, socklen_t, void* user) {
  auto* u = static_cast<InfoUnit*>(user);
  InfoQuery* q = u->q;
  if (!u->outstanding) return 1;
  if (error != 0) {
    VTL_LOG(1, VTL_LOG_WARNING, "adk get dev info from ets failed, ec=%d", error);
    infoRetry(u);
    return 1;
  }
  Vtlpets__Adk__QueryDevInfoRes* m = nullptr;
  int rc = vtl_query_info_reply_parse(reinterpret_cast<const uint8_t*>(data), len, &m);
  if (rc == 1) return 0;  // the rest of the reply is still on its way
  if (rc != 0) {
    // Refusing the reply ends this request with an error, and that error call asks the next server.
    VTL_LOG(1, VTL_LOG_WARNING, "adk parse dev info response from ets failed, ret=%d, len=%d", rc, len);
    return -1;
  }
  VTL_LOG(1, VTL_LOG_INFO, "adk receive get dev info response from ets, msg_id=%u, cnt:%zu", m->msg_id, m->n_dev_info);
  u->outstanding = false;
  // The reply is read against the group this connection asked for: a server cannot answer for ids it
  // was never asked about by naming another group's msg_id.
  for (size_t k = 0; k < m->n_dev_info; ++k) {
    const Vtlpedk__Base__DevInfo* d = m->dev_info[k];
    int i = findEntry(q, u->group, d->edk_eid);
    if (i < 0 || q->answered[size_t(i)]) continue;
    vtlc_dev_info& o = q->out[i];
    char* name = copyText(d->dev_name);
    char* props = copyText(d->property);
    if ((d->dev_name && !name) || (d->property && !props)) {
      VTL_FREE(name);
      VTL_FREE(props);
      VTL_LOG(1, VTL_LOG_ERROR, "parse dev info from ets failed, alloc mem failed");
      break;
    }
    o.name = name;
    o.props = props;
    o.dev_type = d->dev_type;
    o.dev_sub_type = d->dev_sub_type;
    o.channel_num = d->channel_num;
    o.sub_stream_num = d->sub_stream_num;
    q->answered[size_t(i)] = true;
    q->answeredCount++;
  }
  vtl_query_info_reply_free(m);
  return 1;
}

bool groupDone(const InfoQuery* q, int group) {
  for (int i : q->g.members[size_t(group)])
    if (!q->answered[size_t(i)]) return false;
  return true;
}

// Polls until every listed group is answered or nothing is outstanding. 0, or -7 on a failed poll.
int infoWait(InfoQuery* q, bool onlyGroup0) {
  // Each request ends by its own time-out; this bound only guards against a set that never fires them.
  int64_t until = vtl_steady_ms() + int64_t(kInfoTimeoutMs) * (kInfoServersPerGroup + 1);
  for (;;) {
    bool done = true;
    for (size_t g = 0; g < q->g.members.size() && done; ++g)
      if (!onlyGroup0 || g == 0) done = groupDone(q, int(g));
    bool outstanding = false;
    for (auto* u : q->units) outstanding = outstanding || u->outstanding;
    if (done || !outstanding || vtl_steady_ms() > until) return 0;
    if (vtl_serv_poll(q->set, kPollMs) < 0) return -7;
  }
}

void infoEndPass(InfoQuery* q) {
  for (auto* r : q->rpcs) vtl_rpc_free(r);
  q->rpcs.clear();
  for (auto* u : q->units) delete u;
  q->units.clear();
  if (q->set) vtl_serv_destroy(q->set);
  q->set = nullptr;
}

void freeInfoEntries(vtlc_dev_info* list, int count) {
  if (!list) return;
  for (int i = 0; i < count; ++i) {
    VTL_FREE(const_cast<char*>(list[i].uoid_eid));
    VTL_FREE(const_cast<char*>(list[i].name));
    VTL_FREE(const_cast<char*>(list[i].props));
  }
  VTL_FREE(list);
}

// ---- online query ------------------------------------------------------------------------------------------

struct OnlineRequest {
  uint32_t msgId = 0;
  int group = 0;
  std::vector<std::pair<sockaddr_storage, socklen_t>> sentTo;
  bool outstanding = false;
};

struct OnlineQuery {
  const char* const* eids = nullptr;
  Grouping g;
  vtlc_dev_online* out = nullptr;
  int onlineCount = 0;
  vtl_serv* set = nullptr;
  vtl_sock* sock = nullptr;
  std::vector<OnlineRequest> requests;
  int error = 0;
};

// One online query at a time: the process-wide state of the servers' replies must not be shared.
std::mutex g_onlineMu;

bool fromAsked(const OnlineRequest& r, const sockaddr* from, socklen_t flen) {
  for (auto& a : r.sentTo)
    if (sameAddr(a.first, a.second, from, flen)) return true;
  return false;
}

void onlineRead(vtl_sock* s, void* user) {
  auto* q = static_cast<OnlineQuery*>(user);
  uint8_t buf[kOnlineDatagram];
  sockaddr_storage from{};
  socklen_t flen = sizeof from;
  int n = vtl_sock_recvfrom(s, buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &flen, 0);
  if (n <= 0) return;
  const auto* fa = reinterpret_cast<const sockaddr*>(&from);
  // Only the servers this query asked may answer it; anything else is dropped before it is read.
  bool known = false;
  for (auto& r : q->requests) known = known || fromAsked(r, fa, flen);
  if (!known) return;
  Vtlpdsidx__Adk__GetDevStatusResp* m = nullptr;
  int rc = vtl_query_online_reply_parse(buf, n, &m);
  if (rc == 1) return;
  if (rc != 0) {
    VTL_LOG(1, VTL_LOG_WARNING, "parse dev online status response through udp failed, ret=%d", rc);
    for (auto& r : q->requests) r.outstanding = false;
    return;
  }
  VTL_LOG(1, VTL_LOG_INFO, "adk receive get dev online status response through udp, msg_id=%u", m->msg_id);
  OnlineRequest* req = nullptr;
  for (auto& r : q->requests)
    if (r.msgId == m->msg_id && fromAsked(r, fa, flen)) req = &r;
  if (req) {
    req->outstanding = false;
    if (m->has_code && m->code != VTLPDSIDX__BASE__RESP_CODE__RC_SUCCESS) {
      VTL_LOG(1, VTL_LOG_WARNING, "get dev online status through udp failed, resp code error");
    } else {
      // Only the ids this request carried can be reported online by its answer.
      for (size_t k = 0; k < m->n_uoid_eid_list; ++k) {
        const char* e = m->uoid_eid_list[k];
        if (!e) continue;
        for (int pass = 0; pass < 2; ++pass) {
          if (pass == 1 && req->group == 0) break;
          for (int i : q->g.members[size_t(pass == 0 ? 0 : req->group)])
            if (!q->out[i].online && strcmp(q->eids[i], e) == 0) {
              q->out[i].online = 1;
              q->onlineCount++;
            }
        }
      }
    }
  }
  vtl_query_online_reply_free(m);
}

// Sends group `group`'s request with `msgId` to two servers of the region's first list and one of its
// second. 0, -5 an unresolvable host, -20 a datagram not sent whole, -12 no memory.
int onlineSend(OnlineQuery* q, int group, uint32_t region, uint32_t msgId) {
  vtl_server_entry first[kVtlRegionServers], second[kVtlRegionServers];
  int n1 = 0, n2 = 0;
  vtl_region_dsidx_lists(region, first, &n1, second, &n2);
  n1 = n1 < 0 ? 0 : (n1 > kVtlRegionServers ? kVtlRegionServers : n1);
  n2 = n2 < 0 ? 0 : (n2 > kVtlRegionServers ? kVtlRegionServers : n2);
  uint8_t f1[kVtlRegionServers] = {}, f2[kVtlRegionServers] = {};
  vtl_pick_servers(f1, n1, 2);
  vtl_pick_servers(f2, n2, 1);
  std::vector<const char*> ids = requestEids(q->g, group, q->eids);
  Vtlpdsidx__Adk__GetDevStatusReq req = VTLPDSIDX__ADK__GET_DEV_STATUS_REQ__INIT;
  req.has_msg_id = 1;
  req.msg_id = msgId;
  req.n_uoid_eid_list = ids.size();
  req.uoid_eid_list = const_cast<char**>(ids.data());
  int len = 0, err = 0;
  uint8_t* msg = vtl_server_msg_pack(VTL_SRV_DSIDX, 2, VTL_DIR_REQ, &req.base, &len, &err);
  if (!msg) {
    VTL_LOG(1, VTL_LOG_ERROR, "get dev online status failed, alloc mem failed, data_len=%d", len);
    return err ? err : VTL_ERR_NOMEM;
  }
  OnlineRequest r;
  r.msgId = msgId;
  r.group = group;
  int rc = 0;
  for (int list = 0; list < 2 && rc == 0; ++list)
    for (int i = 0; i < (list == 0 ? n1 : n2) && rc == 0; ++i) {
      if (!(list == 0 ? f1 : f2)[i]) continue;
      const vtl_server_entry& e = (list == 0 ? first : second)[i];
      sockaddr_storage addr{};
      socklen_t alen = sizeof addr;
      if (vtl_server_entry_resolve(&e, &addr, &alen, 0) != 0) {
        VTL_LOG(1, VTL_LOG_ERROR, "parse host name failed");
        rc = VTL_ERR_PARSE_ADDR;
        break;
      }
      if (addr.ss_family != AF_INET) continue;  // the query's socket is IPv4
      r.sentTo.emplace_back(addr, alen);
      int sent = vtl_sock_sendto(q->sock, msg, len, reinterpret_cast<sockaddr*>(&addr), alen, 0);
      if (sent != len) {
        VTL_LOG(1, VTL_LOG_ERROR, "async send get dev online req failed:%d", sent);
        rc = VTL_ERR_SEND;
      }
    }
  VTL_FREE(msg);
  r.outstanding = !r.sentTo.empty();
  q->requests.push_back(std::move(r));
  return rc;
}

// 0, or -7 on a failed poll.
int onlineWait(OnlineQuery* q, bool onlyGroup0) {
  int64_t until = vtl_steady_ms() + kOnlineWaitMs;
  for (;;) {
    bool all = true;
    for (size_t g = 0; g < q->g.members.size() && all; ++g)
      if (!onlyGroup0 || g == 0)
        for (int i : q->g.members[g]) all = all && q->out[i].online;
    bool outstanding = false;
    for (auto& r : q->requests) outstanding = outstanding || r.outstanding;
    if (all || !outstanding || vtl_steady_ms() >= until) return 0;
    if (vtl_serv_poll(q->set, kPollMs) < 0) return -7;
  }
}

void freeOnlineEntries(vtlc_dev_online* list, int count) {
  if (!list) return;
  for (int i = 0; i < count; ++i) VTL_FREE(const_cast<char*>(list[i].uoid_eid));
  VTL_FREE(list);
}

int onlineRun(OnlineQuery* q, uint32_t localCode) {
  q->set = vtl_serv_create(0);
  if (!q->set) return VTL_ERR_INIT;
  q->sock = vtl_sock_create(AF_INET, SOCK_DGRAM, 0);
  if (!q->sock) return VTL_ERR_CREATE_SOCKET;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  vtl_sock_bind(q->sock, reinterpret_cast<sockaddr*>(&any), sizeof any);
  if (vtl_serv_add_sock(q->set, q->sock, onlineRead, nullptr, nullptr, q) < 0) return VTL_ERR_BIND_SERVICE;
  uint32_t groups = uint32_t(q->g.codes.size() - 1);
  for (uint32_t g = 1; g <= groups; ++g) {
    int rc = onlineSend(q, int(g), q->g.codes[g], g);
    if (rc != 0) return rc;
  }
  uint32_t nextId = groups + 1;
  if (!q->g.members[0].empty() && q->g.localGroup < 0) {
    int rc = onlineSend(q, 0, 0, nextId++);
    if (rc != 0) return rc;
  }
  if (int rc = onlineWait(q, false); rc != 0) return rc;
  bool group0Left = false;
  for (int i : q->g.members[0]) group0Left = group0Left || !q->out[i].online;
  if (!group0Left) return 0;
  for (auto& r : q->requests) r.outstanding = false;
  for (uint32_t code : regionsNotAsked(q->g, localCode)) {
    int rc = onlineSend(q, 0, code, nextId++);
    if (rc != 0) return rc;
  }
  return onlineWait(q, true);
}

}  // namespace

int vtl_query_info_reply_parse(const uint8_t* data, int len, Vtlpets__Adk__QueryDevInfoRes** out) {
  if (!out) return VTL_ERR_PARAM;
  *out = nullptr;
  vtl_server_head h;
  if (!data || vtl_server_head_parse(data, len, &h) != kVtlServerHeadLen) return 1;
  // The body length is bounded by what a reply may hold before any wait for the rest of it.
  if (h.body_len > uint32_t(kVtlReplyCap - kVtlServerHeadLen)) return VTL_ERR_PARSE;
  if (uint64_t(len) < uint64_t(kVtlServerHeadLen) + h.body_len) {
    VTL_LOG(1, VTL_LOG_DEBUG, "get dev info response tcp not received complete, header.body=%u,len=%d", h.body_len,
            len);
    return 1;
  }
  const uint8_t* body = nullptr;
  int blen = 0;
  if (vtl_server_msg_body(data, len, VTL_SRV_ETS, 1, VTL_DIR_RESP, &body, &blen) != 0) return VTL_ERR_PARSE;
  auto* m = VTL_PB_UNPACK(vtlpets__adk__query_dev_info_res, body, blen);
  if (!m) return VTL_ERR_PARSE;
  for (size_t i = 0; i < m->n_dev_info; ++i)
    if (!m->dev_info[i]) {
      vtl_query_info_reply_free(m);
      return VTL_ERR_PARSE;
    }
  *out = m;
  return 0;
}

void vtl_query_info_reply_free(Vtlpets__Adk__QueryDevInfoRes* m) {
  if (m) VTL_PB_FREE(vtlpets__adk__query_dev_info_res, m);
}

int vtl_query_online_reply_parse(const uint8_t* data, int len, Vtlpdsidx__Adk__GetDevStatusResp** out) {
  if (!out) return VTL_ERR_PARAM;
  *out = nullptr;
  vtl_server_head h;
  if (!data || vtl_server_head_parse(data, len, &h) != kVtlServerHeadLen) {
    VTL_LOG(1, VTL_LOG_WARNING, "parse message header failed, pkglen=%d", len);
    return 1;
  }
  if (h.kind != VTL_SRV_DSIDX || h.number != 2) return 1;
  const uint8_t* body = nullptr;
  int blen = 0;
  if (vtl_server_msg_body(data, len, VTL_SRV_DSIDX, 2, VTL_DIR_RESP, &body, &blen) != 0) return VTL_ERR_PARSE;
  auto* m = VTL_PB_UNPACK(vtlpdsidx__adk__get_dev_status_resp, body, blen);
  if (!m) return VTL_ERR_PARSE;
  *out = m;
  return 0;
}

void vtl_query_online_reply_free(Vtlpdsidx__Adk__GetDevStatusResp* m) {
  if (m) VTL_PB_FREE(vtlpdsidx__adk__get_dev_status_resp, m);
}

int vtl_dev_info_query(int count, const char* const* eids, vtlc_dev_info_list* result) {
  if (!result || !eids || count <= 0) {
    VTL_LOG(1, VTL_LOG_ERROR, "get dev info from ets failed, invalid param");
    return VTL_ERR_PARAM;
  }
  result->count = 0;
  result->list = nullptr;
  int64_t local = localRegionCode();
  InfoQuery q;
  q.eids = eids;
  int rc = groupEids(count, eids, local < 0 ? 0 : uint32_t(local), &q.g);
  if (rc != 0) return rc;
  if (local < 0) {
    VTL_LOG(1, VTL_LOG_ERROR, "_vtlc_ets_dev_info_region_info_writing, server info not ready");
    return VTL_ERR_UNINIT;
  }
  q.out = static_cast<vtlc_dev_info*>(VTL_CALLOC(sizeof(vtlc_dev_info) * size_t(count)));
  if (!q.out) {
    VTL_LOG(1, VTL_LOG_ERROR, "vtl get dev info mem malloc failed");
    return VTL_ERR_NOMEM;
  }
  for (int i = 0; i < count; ++i)
    if (!(q.out[i].uoid_eid = VTL_STRDUP(eids[i]))) {
      freeInfoEntries(q.out, count);
      return VTL_ERR_NOMEM;
    }
  q.answered.assign(size_t(count), false);
  q.set = vtl_serv_create(0);
  if (!q.set) {
    freeInfoEntries(q.out, count);
    return VTL_ERR_INIT;
  }
  for (size_t g = 0; g < q.g.codes.size(); ++g) {
    if (g == 0 && (q.g.localGroup >= 0 || q.g.members[0].empty())) continue;  // rides with the local group
    if (requestEids(q.g, int(g), eids).empty()) {
      VTL_LOG(1, VTL_LOG_WARNING, "get dev info from ets failed, no device index:%zu", g);
      continue;
    }
    auto* u = new InfoUnit;
    u->q = &q;
    u->group = int(g);
    u->region = g == 0 ? 0 : q.g.codes[g];
    q.units.push_back(u);
    infoSend(u);
  }
  rc = infoWait(&q, false);
  infoEndPass(&q);
  if (rc == 0 && !groupDone(&q, 0)) {
    q.set = vtl_serv_create(0);
    if (!q.set) rc = VTL_ERR_INIT;
    for (uint32_t code : rc == 0 ? regionsNotAsked(q.g, uint32_t(local)) : std::vector<uint32_t>{}) {
      auto* u = new InfoUnit;
      u->q = &q;
      u->group = 0;
      u->region = code;
      q.units.push_back(u);
      infoSend(u);
    }
    if (rc == 0) rc = infoWait(&q, true);
    infoEndPass(&q);
  }
  if (rc != 0) {
    freeInfoEntries(q.out, count);
    return rc;
  }
  VTL_LOG(1, VTL_LOG_INFO, "adk return dev info to upper layer");
  result->count = count;
  result->list = q.out;
  return q.answeredCount;
}

int vtl_dev_online_query(int count, const char* const* eids, vtlc_dev_online_list* result) {
  if (!result || !eids || count <= 0) return VTL_ERR_PARAM;
  result->count = 0;
  result->list = nullptr;
  std::lock_guard<std::mutex> serial(g_onlineMu);
  int64_t local = localRegionCode();
  OnlineQuery q;
  q.eids = eids;
  int rc = groupEids(count, eids, local < 0 ? 0 : uint32_t(local), &q.g);
  if (rc != 0) return rc;
  if (local < 0) {
    VTL_LOG(1, VTL_LOG_ERROR, "_vtlc_dsidx_dev_status_region_info_writing, server info not ready");
    return VTL_ERR_UNINIT;
  }
  q.out = static_cast<vtlc_dev_online*>(VTL_CALLOC(sizeof(vtlc_dev_online) * size_t(count)));
  if (!q.out) {
    VTL_LOG(1, VTL_LOG_ERROR, "get dev online status failed, alloc mem failed, data_len=%d", count);
    return VTL_ERR_NOMEM;
  }
  rc = 0;
  for (int i = 0; i < count && rc == 0; ++i)
    if (!(q.out[i].uoid_eid = VTL_STRDUP(eids[i]))) rc = VTL_ERR_NOMEM;
  if (rc == 0) rc = onlineRun(&q, uint32_t(local));
  if (q.sock) {
    if (q.set) vtl_serv_del_sock(q.set, q.sock);
    vtl_sock_close(q.sock);
  }
  if (q.set) vtl_serv_destroy(q.set);
  if (rc != 0) {
    freeOnlineEntries(q.out, count);
    return rc;
  }
  result->count = count;
  result->list = q.out;
  return q.onlineCount;
}

int vtlc_get_dev_info(int count, const char* const* eids, vtlc_dev_info_list* result) {
  return vtl_dev_info_query(count, eids, result);
}

void vtlc_free_dev_info(vtlc_dev_info_list* result) {
  if (!result) return;
  freeInfoEntries(result->list, result->count);
  result->list = nullptr;
  result->count = 0;
}

int vtlc_get_dev_online_status(int count, const char* const* eids, vtlc_dev_online_list* result) {
  return vtl_dev_online_query(count, eids, result);
}

void vtlc_free_dev_online_status(vtlc_dev_online_list* result) {
  if (!result) return;
  freeOnlineEntries(result->list, result->count);
  result->list = nullptr;
  result->count = 0;
}
