// The engine's server lists (downloads, cache files, group tables), device-number caches, link states and
// the datagrams the transport hands over (NAT replies, echo requests).
#include <arpa/inet.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "CCWorker.h"
#include "CChannel.h"
#include "MakeHoleC.h"
#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "platform/curl/curl_loader.h"
#include "services/NetUtil.h"
#include "services/QLM_DBG.h"

#define LISTS_RUNLOG(text) GetRunLog()->SetRunInfo(0, (text), "qlmsdk/QLMC/CWorker", __LINE__, "")

namespace {

constexpr int kReplyMax = 102400;
constexpr int kConnectMs = 2000;
constexpr int64_t kReadBudgetMs = 6000;

// Cache lines are masked byte by byte; the mask depends only on the byte's place in the line and keeps the
// high bit set, so a masked address or port never reads as a line end.
uint8_t LineMask(size_t i) { return uint8_t(0x80 | ((i * 37 + 11) & 0x7F)); }

bool ParseIPv4(const std::string& text, in_addr& out) {
  return text.size() >= 7 && text.size() <= 15 && inet_pton(AF_INET, text.c_str(), &out) == 1;
}

STCSERVER MakeServer(const in_addr& ip, int port, uint8_t usable, uint8_t second) {
  STCSERVER s{};
  s.addr.sin_family = AF_INET;
  s.addr.sin_port = htons(uint16_t(port));
  s.addr.sin_addr = ip;
  s.bUsable = usable;
  s.bSecond = second;
  return s;
}

// One server-list download: the reply's header lines as they came, then its body (a chunked body arrives
// decoded), at most `cap` bytes; `quit` is asked while the transfer runs and ends it.
struct ListFetch {
  std::string got;
  size_t cap = 0;
  bool over = false;  // the reply was longer than `cap`
  long status = 0;
  bool sent = false;     // the request went out on a connection
  bool replied = false;  // bytes came back, whether or not they read as HTTP
  std::function<bool()> quit;
};

size_t ListFetchTake(char* data, size_t item, size_t count, void* user) {
  auto* f = static_cast<ListFetch*>(user);
  const size_t n = item * count;
  if (f->got.size() + n > f->cap) {
    f->over = true;
    return 0;  // ends the transfer
  }
  f->got.append(data, n);
  return n;
}

int ListFetchProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* f = static_cast<ListFetch*>(user);
  return f->quit && f->quit() ? 1 : 0;
}

// Fetches `url` (the host's resolved address) with `target` as the request target; true when a whole reply
// came (its status in `f.status`). `why` names the run-log text of a failure worth logging.
bool RunListFetch(const std::string& url, const std::string& target, const std::string& hostField, ListFetch& f,
                  const char** why) {
  // No URL library is the same failure as no handle.
  CURL* c = tvcurl::load() ? tvcurl::curl_easy_init() : nullptr;
  if (!c) {
    *why = "get server address failed,Info:create web sock failed.";
    return false;
  }
  curl_slist* fields = nullptr;
  fields = tvcurl::curl_slist_append(fields, hostField.c_str());
  fields = tvcurl::curl_slist_append(fields, "Accept:*/*");
  fields = tvcurl::curl_slist_append(fields, "Connection:Keep-Alive");
  tvcurl::curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  tvcurl::curl_easy_setopt(c, CURLOPT_REQUEST_TARGET, target.c_str());
  tvcurl::curl_easy_setopt(c, CURLOPT_HTTPHEADER, fields);
  tvcurl::curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  tvcurl::curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  tvcurl::curl_easy_setopt(c, CURLOPT_PROXY, "");
  tvcurl::curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  tvcurl::curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  tvcurl::curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  tvcurl::curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(kConnectMs));
  tvcurl::curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(kConnectMs + kReadBudgetMs));
  tvcurl::curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ListFetchTake);
  tvcurl::curl_easy_setopt(c, CURLOPT_HEADERDATA, &f);
  tvcurl::curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ListFetchTake);
  tvcurl::curl_easy_setopt(c, CURLOPT_WRITEDATA, &f);
  tvcurl::curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  tvcurl::curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ListFetchProgress);
  tvcurl::curl_easy_setopt(c, CURLOPT_XFERINFODATA, &f);
  const CURLcode rc = tvcurl::curl_easy_perform(c);
  tvcurl::curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &f.status);
  long requestBytes = 0;
  tvcurl::curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestBytes);
  f.sent = requestBytes > 0;
  // Bytes that are no HTTP reply reach neither callback: the URL library refuses them as another protocol or a
  // reply it cannot read.
  f.replied =
      f.sent && (!f.got.empty() || f.over || rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_WEIRD_SERVER_REPLY);
  tvcurl::curl_easy_cleanup(c);
  tvcurl::curl_slist_free_all(fields);
  if (rc == CURLE_OK) return true;
  if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_OPERATION_TIMEDOUT) {
    if (f.got.empty()) *why = "get server address failed.Info:web connect failed.";
  } else if (rc == CURLE_SEND_ERROR) {
    *why = "get server address failed.Info:send data to server failed.";
  }
  return false;
}
}  // namespace

// ---- server lists ------------------------------------------------------------------------------------------

const char* CCWorker::GetSvrListHost(int which) {
  if (which == 0) return m_hostListMain.c_str();
  if (which == 1) return m_hostListBackup.c_str();
  return "";
}

std::string CCWorker::ListFileFor(int kind) {
  if (kind == 0) return "/nbr_home.txt";
  if (kind == 1) {
    std::string file = CountryFile();
    if (!file.empty()) return file;
  }
  return "/nbr_all.txt";
}

const char* CCWorker::GetOnlineListSuffix() {
  static thread_local std::string file;
  file = ListFileFor(m_nSvrListKind.load());
  return file.c_str();
}

std::vector<CSERVER_PORT> CCWorker::GroupTable() {
  std::lock_guard<std::mutex> lk(m_groupLock);
  return m_groups;
}

bool CCWorker::ResolvedAddress(const char* host, int kind, sockaddr_in& out) {
  std::lock_guard<std::mutex> lk(m_resolvedLock);
  struct Known {
    const std::string& name;
    bool have;
    const sockaddr_in& addr;
  };
  const Known list[2] = {{m_hostListMain, m_bHaveListMain, m_addrListMain},
                         {m_hostListBackup, m_bHaveListBackup, m_addrListBackup}};
  const Known pos[2] = {{m_hostPosIpLoc, m_bHavePosIpLoc, m_addrPosIpLoc},
                        {m_hostPosMaker, m_bHavePosMaker, m_addrPosMaker}};
  if (kind != 1 && kind != 2) return false;
  for (const Known& k : kind == 1 ? list : pos)
    if (host == k.name && k.have) {
      out.sin_addr = k.addr.sin_addr;
      return true;
    }
  return false;
}

bool CCWorker::DownLoadFile(const char* host, const char* path, int port, uint8_t* buf, int* len, int size, int kind,
                            const std::atomic<bool>* stop) {
  if (len) *len = 0;
  if (!host || !path || !buf || !len || size < 1) return false;
  // The request target and fields the list hosts expect: the absolute URL, "Host", "Accept", "Connection".
  const std::string target = std::string("http://") + host + path;
  if (target.size() > 900) return false;
  if (m_bExit) return false;
  auto quit = [&] { return m_bExit.load() || (stop && stop->load()); };
  tv::Clock& clock = tv::defaultClock();
  const int64_t waitStart = clock.steadyMs();
  while (true) {
    if (stop && *stop) {
      g_DbgLog.Log(0, __FILE__, __LINE__, __func__, ".............find_Quit and return !");
      return false;
    }
    bool resolved = kind == 1 ? m_bListResolved.load() : m_bPosResolved.load();
    if (resolved || m_bResolveDone || clock.steadyMs() - waitStart > 2000) break;
    if (m_bStopCleanup || m_bExit) return false;
    // A real-time pause: a stopped test clock must not keep this thread from seeing the engine's release.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sockaddr_in server{};
  server.sin_family = AF_INET;
  // A host whose name did not resolve is not asked at all (never the zero address).
  if ((kind != 1 && kind != 2) || !ResolvedAddress(host, kind, server)) return false;
  char ip[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &server.sin_addr, ip, sizeof ip) || port < 1 || port > 65535) return false;

  ListFetch fetch;
  fetch.quit = quit;
  fetch.cap = size_t(std::min(size, kReplyMax));
  const std::string url = std::string("http://") + ip + ":" + std::to_string(port) + path;
  const std::string hostField = std::string("Host:") + host;
  auto attempt = [&]() -> bool {
    fetch.got.clear();
    fetch.over = fetch.sent = fetch.replied = false;
    const char* why = nullptr;
    if (!RunListFetch(url, target, hostField, fetch, &why)) {
      if (why) LISTS_RUNLOG(why);
      if (!quit())
        g_DbgLog.Log(0, __FILE__, __LINE__, __func__, ".......................error here ! pServer %s pPath %s", host,
                     path);
      return false;
    }
    return true;
  };
  bool ok = attempt();
  // A second try only when the request went out and nothing at all came back (and nobody asked to stop): a host
  // that could not be reached, or that answered anything, is not asked again.
  if (!ok && fetch.sent && !fetch.replied && !quit()) {
    if (stop && *stop) return false;
    ok = attempt();
  }
  if (!ok || quit()) return false;
  // A reply that fills the caller's buffer is no list.
  if (fetch.over || fetch.got.size() >= size_t(size)) return false;
  std::memcpy(buf, fetch.got.data(), fetch.got.size());
  *len = int(fetch.got.size());
  return fetch.status == 200;
}

std::string CCWorker::CachePath(const char* group, const char* name) {
  char folder[256] = {};
  GetCurrentPath(folder);
  std::string dir;
  {
    std::lock_guard<std::mutex> lk(m_pathLock);
    dir = m_strWorkPath;
  }
  if (dir.empty()) dir = "./data";
  return dir + "/" + std::string(group, strnlen(group, 4)) + "_" + name;
}

bool CCWorker::ParseSvrListData(const char* name, const char* group, const uint8_t* body, int len) {
  if (!name || !body || len <= 0 || !QlmcValidGroup(group)) return false;
  if (std::strcmp(name, "index.dat") != 0 && std::strcmp(name, "nbr.dat") != 0) return false;
  const char* text = reinterpret_cast<const char*>(body);
  std::vector<std::pair<std::string, int>> entries;
  int i = 0;
  while (i < len && text[i] != 0) {
    if (i + 3 <= len && std::memcmp(text + i, "IP:", 3) == 0) {
      int a = i + 3;
      int colon = a;
      while (colon < len && text[colon] != ':' && text[colon] != 0) ++colon;
      if (colon >= len || text[colon] != ':' || colon - a > 50) break;
      int d = colon + 1;
      long port = 0;
      while (d < len && text[d] >= '0' && text[d] <= '9' && port <= 65535) port = port * 10 + (text[d++] - '0');
      // Only a whole line counts: the digits must end at the line end, so a cut reply adds nothing wrong.
      if (d >= len || (text[d] != '\r' && text[d] != '\n')) break;
      std::string addr(text + a, size_t(colon - a));
      in_addr ip{};
      if (port > 0 && port <= 65535 && ParseIPv4(addr, ip)) entries.emplace_back(addr, int(port));
      i = d + 1;
      continue;
    }
    ++i;
  }
  if (entries.empty()) return false;
  const std::string path = CachePath(group, name);
  std::string tmp = path + ".tmp";
  std::lock_guard<std::mutex> lk(m_cacheFileLock);
  {
    std::string dir = path.substr(0, path.rfind('/'));
    ::mkdir(dir.c_str(), 0700);
  }
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return true;
  bool ok = true;
  for (auto& e : entries) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%s:%d", e.first.c_str(), e.second);
    for (int k = 0; k < n; ++k) line[k] = char(uint8_t(line[k]) ^ LineMask(size_t(k)));
    ok = ok && std::fwrite(line, 1, size_t(n), f) == size_t(n) && std::fwrite("\r\n", 1, 2, f) == 2;
  }
  ok = std::fclose(f) == 0 && ok;
  if (ok) {
    std::rename(tmp.c_str(), path.c_str());
  } else {
    std::remove(tmp.c_str());
  }
  return true;
}

bool CCWorker::ReadSvrListFile(const char* name, const char* group, std::vector<STCSERVER>& out) {
  out.clear();
  if (!name || !QlmcValidGroup(group)) return false;
  std::string data;
  {
    std::lock_guard<std::mutex> lk(m_cacheFileLock);
    FILE* f = std::fopen(CachePath(group, name).c_str(), "rb");
    if (!f) return false;
    char tmp[4096];
    size_t n;
    while ((n = std::fread(tmp, 1, sizeof tmp, f)) > 0 && data.size() < 1 << 20) data.append(tmp, n);
    std::fclose(f);
  }
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    std::string line = data.substr(pos, (nl == std::string::npos ? data.size() : nl) - pos);
    pos = nl == std::string::npos ? data.size() : nl + 1;
    if (line.size() > 255) line.resize(255);
    if (line.size() < 3) continue;
    for (size_t k = 0; k + 1 < line.size(); ++k) line[k] = char(uint8_t(line[k]) ^ LineMask(k));
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon >= line.size() - 2) continue;
    std::string addr = line.substr(0, colon);
    std::string portText = line.substr(colon + 1, line.size() - 1 - colon - 1);
    in_addr ip{};
    int port = std::atoi(portText.c_str());
    if (!ParseIPv4(addr, ip) || port < 1 || port > 65535) continue;
    out.push_back(MakeServer(ip, port, 1, 1));
  }
  return !out.empty();
}

int CCWorker::ReadCacheFile(const char* name, char* buf, int size) {
  if (!name || !buf || size <= 0) return -1;
  char folder[256] = {};
  GetCurrentPath(folder);
  std::string dir;
  {
    std::lock_guard<std::mutex> lk(m_pathLock);
    dir = m_strWorkPath;
  }
  std::lock_guard<std::mutex> lk(m_cacheFileLock);
  FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
  if (!f) return -1;
  int n = int(std::fread(buf, 1, size_t(size), f));
  std::fclose(f);
  return n;
}

int CCWorker::LoadGroupSvrFile(const char* group, std::vector<STCSERVER>& out) {
  if (!QlmcValidGroup(group)) return 0;
  std::vector<char> text(10241, 0);
  char name[32];
  std::snprintf(name, sizeof name, "%.3s_nbr.dat", group);
  int n = ReadCacheFile(name, text.data(), 10240);
  if (n <= 0) return 0;
  int pos = 0, count = 0;
  std::vector<char> line(10241, 0);
  while (ReadLine(text.data(), n, &pos, line.data())) {
    size_t l = std::strlen(line.data());
    for (size_t k = 0; k < l; ++k) line[k] = char(uint8_t(line[k]) ^ LineMask(k));
    std::string s(line.data(), l);
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon > 256) continue;
    in_addr ip{};
    int port = int(std::strtol(s.c_str() + colon + 1, nullptr, 10) % 65536);
    if (port <= 0 || !ParseIPv4(s.substr(0, colon), ip)) continue;
    out.push_back(MakeServer(ip, port, 0, 0));
    ++count;
  }
  return count;
}

void CCWorker::AddGroupServer(const char* group, const sockaddr_in& addr) {
  if (!QlmcValidGroup(group)) return;
  STCSERVER s = MakeServer(addr.sin_addr, ntohs(addr.sin_port), 0, 0);
  std::lock_guard<std::mutex> lk(m_groupLock);
  for (auto& l : m_svrLists) {
    if (std::strncmp(l.chGroup, group, 4) != 0) continue;
    for (auto& e : l.servers)
      if (e.addr.sin_addr.s_addr == addr.sin_addr.s_addr) return;
    l.servers.push_back(s);
    return;
  }
  CNbrSvrList l;
  std::snprintf(l.chGroup, sizeof l.chGroup, "%.3s", group);
  l.servers.push_back(s);
  m_svrLists.push_back(l);
}

int CCWorker::GetGroupSvrList(const char* group, CNbrSvrList& out) {
  if (!group) return 0;
  {
    std::lock_guard<std::mutex> lk(m_groupLock);
    for (auto& l : m_svrLists)
      if (std::strncmp(l.chGroup, group, 4) == 0) {
        out = l;
        break;
      }
  }
  if (!out.servers.empty()) return int(out.servers.size());
  return LoadGroupSvrFile(group, out.servers);
}

bool CCWorker::DownloadList(const std::string& group, const char* file, const char* cacheName, uint8_t* buf, int size) {
  const std::string path = "/down/NBR/" + group + file;
  for (const std::string* host : {&m_hostListMain, &m_hostListBackup}) {
    if (m_bStopCleanup) return false;
    std::memset(buf, 0, size_t(size));
    int len = 0;
    if (DownLoadFile(host->c_str(), path.c_str(), m_settings.listPort, buf, &len, size, 1, &m_bStopCleanup) &&
        ParseSvrListData(cacheName, group.c_str(), buf, len))
      return true;
  }
  return false;
}

void CCWorker::RefreshLists(bool indexToo, int kind) {
  std::vector<uint8_t> buf(kReplyMax);
  std::vector<CSERVER_PORT> groups = GroupTable();  // the count is taken once
  if (indexToo) {
    for (auto& g : groups) {
      if (m_bStopCleanup) return;
      DownloadList(g.chGroup, "/nbr_index.txt", "index.dat", buf.data(), int(buf.size()));
    }
  }
  for (auto& g : groups) {
    if (m_bStopCleanup) return;
    DownloadList(g.chGroup, ListFileFor(kind).c_str(), "nbr.dat", buf.data(), int(buf.size()));
    std::vector<STCSERVER> servers;
    ReadSvrListFile("nbr.dat", g.chGroup, servers);
    for (auto& s : servers) AddGroupServer(g.chGroup, s.addr);
  }
  ++m_nListRefreshes;
}

// ---- device-number cache and link states --------------------------------------------------------------

namespace {
bool Matches(const STNBRNOINFO& e, const char* group, int nbr) {
  return e.nNbrNo == nbr && group && QlmcSameGroup(e.chGroup, group);
}

// A new entry for the number, stamped now, with the address and servers last handed in.
STNBRNOINFO NewEntry(const char* group, int nbr, const sockaddr_in& addr, const std::vector<STCSERVER>& servers) {
  STNBRNOINFO e;
  std::snprintf(e.chGroup, sizeof e.chGroup, "%.3s", group);
  e.nNbrNo = nbr;
  e.tTime = GetTimeMs();
  e.addr = addr;
  e.servers = servers;
  return e;
}
}  // namespace

int CCWorker::GetNbrNoInfo(const char* group, int nbr, std::vector<STCSERVER>& servers, sockaddr_in* addr, char* ipText,
                           int* port, int* sock, int* linkKind) {
  if (sock) *sock = 0;
  std::lock_guard<std::mutex> lk(m_nbrLock);
  const uint64_t now = GetTimeMs();
  for (auto& e : m_nbrCache) {
    if (!Matches(e, group, nbr)) continue;
    if (now < e.tTime || now - e.tTime > 60000) return 0;
    if (e.nLinkCount > 0) {
      if (e.nState != 2 && e.nState != 3) return -1;
      if (addr) *addr = e.addr;
      if (ipText) inet_ntop(AF_INET, &e.addr.sin_addr, ipText, 16);
      if (port) *port = ntohs(e.addr.sin_port);
      servers = e.servers;
      if (sock) *sock = e.nSocket;
      if (linkKind) *linkKind = e.nLinkKind;
      return e.nState == 3 ? 3 : 1;
    }
    if (e.nLinkCount == 0) {
      servers = e.servers;
      return 2;
    }
  }
  return -1;
}

void CCWorker::SetNbrNoAddr(const char* group, int nbr, const std::vector<STCSERVER>& servers, const sockaddr_in& addr,
                            int sock) {
  if (!QlmcValidGroup(group)) return;
  std::lock_guard<std::mutex> lk(m_nbrLock);
  for (auto& e : m_nbrCache)
    if (Matches(e, group, nbr)) {
      if (e.nLinkCount <= 0) e.nLinkCount = 1;
      e.addr = addr;
      e.nSocket = sock;
      e.tTime = GetTimeMs();
      return;
    }
  STNBRNOINFO e = NewEntry(group, nbr, addr, servers);
  e.nLinkCount = 1;
  e.nSocket = sock;
  m_nbrCache.push_back(std::move(e));
}

void CCWorker::UpdateNbrNoInfo(const char* group, int nbr, const std::vector<STCSERVER>& servers,
                               const sockaddr_in& addr, int delta, int sock, int64_t kindAndState) {
  // The hole punch that keeps the socket counts its links (outside the cache lock).
  if (m_pHoleList) m_pHoleList->UpdateHoleRef(sock, delta);
  if (!QlmcValidGroup(group)) return;
  const int32_t kind = int32_t(kindAndState & 0xFFFFFFFF);
  const int32_t state = int32_t(kindAndState >> 32);
  std::lock_guard<std::mutex> lk(m_nbrLock);
  for (size_t i = 0; i < m_nbrCache.size(); ++i) {
    auto& e = m_nbrCache[i];
    if (!Matches(e, group, nbr)) continue;
    e.nLinkCount += delta;
    if (delta > 0) {
      e.nState = state;
      e.addr = addr;
      e.tTime = GetTimeMs();
      e.nSocket = sock;
      if (kind > 0) e.nLinkKind = kind;
    } else if (delta == 0) {
      e.servers = servers;
      e.tTime = GetTimeMs();
    } else if (e.nLinkCount <= 0) {
      m_nbrCache.erase(m_nbrCache.begin() + long(i));
    }
    return;
  }
  if (delta < 0) return;
  STNBRNOINFO e = NewEntry(group, nbr, addr, servers);
  if (delta > 0) {
    e.nLinkCount = 1;
    e.nSocket = sock;
    e.nState = state;
  }
  m_nbrCache.push_back(std::move(e));
}

int CCWorker::UpdateNbrLinkList(const char* group, int nbr, int op) {
  if (!group) return 0;
  std::lock_guard<std::mutex> lk(m_nbrLock);
  const uint64_t now = GetTimeMs();
  for (size_t i = 0; i < m_nbrLinks.size(); ++i) {
    auto& e = m_nbrLinks[i];
    if (!Matches(e, group, nbr)) continue;
    if (op == 0) {
      if (now >= e.tTime && now - e.tTime <= 10000) return 1;
      m_nbrLinks.erase(m_nbrLinks.begin() + long(i));
      return 0;
    }
    if (op < 0) {
      m_nbrLinks.erase(m_nbrLinks.begin() + long(i));
      return 0;
    }
    e.tTime = now;
    return 0;
  }
  if (op > 0 && QlmcValidGroup(group)) {
    STNBRNOINFO e;
    std::snprintf(e.chGroup, sizeof e.chGroup, "%.3s", group);
    e.nNbrNo = nbr;
    e.tTime = now;
    m_nbrLinks.push_back(std::move(e));
  }
  return 0;
}

int CCWorker::CheckNbrLinkState(const char* key, char* ipOut, int* port, int* sock) {
  if (!key) return -1;
  const uint64_t now = GetTimeMs();
  std::lock_guard<std::mutex> lk(m_linkStateLock);
  bool seen = false;
  for (size_t i = 0; i < m_linkStates.size();) {
    auto& e = m_linkStates[i];
    if (now > e.tTime && now - e.tTime > 30000) {
      m_linkStates.erase(m_linkStates.begin() + long(i));
      continue;
    }
    if (strncasecmp(e.chName, key, sizeof e.chName) == 0) {
      seen = true;
      if (e.nState == 0) return 0;
      if (e.nState == 2) return 2;
      if (e.nState == 1) {
        if (ipOut) std::snprintf(ipOut, 16, "%.15s", e.chIP);
        if (port) *port = e.nPort;
        if (sock) *sock = e.nSocket;
        return e.bRelay ? 3 : 1;
      }
    }
    ++i;
  }
  if (!seen) {
    NICKNAME_CONNECT e;
    std::snprintf(e.chName, sizeof e.chName, "%s", key);
    e.tTime = now;
    m_linkStates.push_back(e);
  }
  return -1;
}

int CCWorker::SetNbrLinkState(const char* key, const char* ip, int port, int sock, int state, bool relay) {
  if (!key) return 0;
  std::lock_guard<std::mutex> lk(m_linkStateLock);
  for (auto& e : m_linkStates) {
    if (strncasecmp(e.chName, key, sizeof e.chName) != 0) continue;
    if (state == 1) {
      if (relay) e.bRelay = 1;
      std::snprintf(e.chIP, sizeof e.chIP, "%s", ip ? ip : "");
      e.nPort = port;
      e.nSocket = sock;
      e.tTime = GetTimeMs();
    }
    e.nState = state;
  }
  return 0;
}

// ---- datagrams from the transport and NAT probes -----------------------------------------------------------

namespace {
// FNV-1a over what makes two kept datagrams the same: socket, port, sender, length and bytes.
uint64_t PacketKey(const UDP_PACKAGE& p) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* d, size_t n) {
    const auto* b = static_cast<const uint8_t*>(d);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  mix(&p.sock, sizeof p.sock);
  mix(&p.localPort, sizeof p.localPort);
  mix(&p.from.sin_port, sizeof p.from.sin_port);
  mix(&p.from.sin_addr, sizeof p.from.sin_addr);
  mix(&p.len, sizeof p.len);
  mix(p.data, size_t(p.len));
  return h;
}

// The shapes CollectNatReplies picks out, whatever device number they carry.
bool IsNatAnswer(const UDP_PACKAGE& p) {
  if (p.len < 8) return false;
  const uint32_t type = tv::getLE32(p.data);
  if (type == 120) return p.len == 8 || p.len == 13;
  if (type == 177) return p.len == 22;
  if (type == 256 || type == 257 || type == 135) return p.len == 40 || p.len == 41 || p.len == 44 || p.len == 45;
  return false;
}

constexpr int64_t kKeepMs = 30000;        // how long a datagram, and a number being punched, is remembered
constexpr uint16_t kProbeAltPort = 8000;  // the probe's second port on every server
}  // namespace

void CCWorker::NoteAskLocked(const NatAsk& ask) {
  for (auto it = m_natAsks.begin(); it != m_natAsks.end(); ++it)
    if (it->sock == ask.sock && it->nbr == ask.nbr && it->server == ask.server && it->ip == ask.ip &&
        it->port == ask.port) {
      m_natAsks.erase(it);
      break;
    }
  while (m_natAsks.size() >= kMaxNatAsks) m_natAsks.pop_front();
  m_natAsks.push_back(ask);
}

// Whose answer a datagram is. Only an answer about a number being punched on its socket is kept: from a server
// asked about it (on the server's port or the probe's second port), or, for the device's own type-120 answer,
// from anywhere (the device's public address is what that answer tells). The own-address reply names no number
// and counts from any server asked on the socket. Every other datagram of an answer's shape is dropped.
CCWorker::AnswerKind CCWorker::ClassifyLocked(const UDP_PACKAGE& p) {
  if (!IsNatAnswer(p)) return AnswerKind::Stray;
  while (!m_natAsks.empty() && p.time - m_natAsks.front().time > kKeepMs) m_natAsks.pop_front();
  const uint32_t type = tv::getLE32(p.data);
  const int32_t nbr = int32_t(tv::getLE32(p.data + 4));
  bool punched = false, fromServer = false;
  for (const auto& a : m_natAsks) {
    if (a.sock != p.sock) continue;
    const bool server = a.server && a.ip == p.from.sin_addr.s_addr &&
                        (a.port == p.from.sin_port || ntohs(p.from.sin_port) == kProbeAltPort);
    if (type == 177) {
      if (server) return AnswerKind::Server;
      continue;
    }
    if (a.nbr != nbr) continue;
    punched = true;
    fromServer = fromServer || server;
  }
  if (!punched) return AnswerKind::Dropped;
  if (fromServer) return AnswerKind::Server;
  return type == 120 ? AnswerKind::Device : AnswerKind::Dropped;
}

// Runs on the transport's receive worker: it takes only the received-packet lock, which no transport call is
// ever made under, and answers echoes with a plain UDP send.
void CCWorker::OnUdpDatagram(int sock, int localPort, const sockaddr* from, const char* data, int len) {
  if (!from || !data || len <= 0) return;
  UDP_PACKAGE rec;
  // Longer than the record holds: dropped, never cut.
  if (len > int(sizeof rec.data)) return;
  rec.sock = sock;
  rec.localPort = localPort;
  std::memcpy(&rec.from, from, sizeof rec.from);
  std::memcpy(rec.data, data, size_t(len));
  rec.len = len;
  rec.time = int64_t(GetTimeMs());
  const uint64_t key = PacketKey(rec);
  std::lock_guard<std::mutex> lk(m_packetLock);
  auto forget = [&](const UDP_PACKAGE& p) {
    auto at = m_packetIndex.find(PacketKey(p));
    if (at != m_packetIndex.end() && --at->second == 0) m_packetIndex.erase(at);
  };
  // Expired records leave from the front (arrival order): no walk over the whole list per datagram.
  while (!m_packets.empty() && rec.time - m_packets.front().time > kKeepMs) {
    forget(m_packets.front());
    m_packets.pop_front();
  }
  while (!m_answers.empty() && rec.time - m_answers.front().p.time > kKeepMs) {
    forget(m_answers.front().p);
    m_answers.pop_front();
  }
  // A duplicate is the very same datagram again: same socket, sender, length and bytes. Only a datagram
  // whose hash is already kept is compared in full.
  auto same = [&](const UDP_PACKAGE& p) {
    return p.sock == sock && p.localPort == localPort && p.len == len && IsSameAddr(&p.from, &rec.from) &&
           std::memcmp(p.data, rec.data, size_t(len)) == 0;
  };
  if (m_packetIndex.count(key) != 0) {
    for (const auto& p : m_packets)
      if (same(p)) return;
    for (const auto& a : m_answers)
      if (same(a.p)) return;
  }
  if (len == 20) return;
  const uint32_t type = tv::getLE32(rec.data);
  if (len == 8 && type == 178) {
    uint8_t answer[8];
    tv::putLE32(answer, 180);
    std::memcpy(answer + 4, rec.data + 4, 4);
    CCChannel::UDPSendUs(sock, answer, 8, 0, reinterpret_cast<const sockaddr*>(&rec.from), sizeof rec.from, 1);
  } else if (len == 8 && type == 181) {
    tv::putLE32(rec.data, 120);
  }
  const AnswerKind kind = ClassifyLocked(rec);
  if (kind == AnswerKind::Dropped) return;
  // A flood of distinct datagrams pushes the oldest of its own kind out instead of growing the list without
  // end: strays never take an answer's place, nor a device's answer a server's.
  if (kind == AnswerKind::Stray) {
    while (m_packets.size() >= kMaxPackets) {
      forget(m_packets.front());
      m_packets.pop_front();
    }
    m_packets.push_back(rec);
    ++m_packetIndex[PacketKey(m_packets.back())];
    return;
  }
  const bool device = kind == AnswerKind::Device;
  const size_t cap = device ? kMaxDeviceAnswers : kMaxAnswers;
  size_t mine = 0;
  for (const auto& a : m_answers) mine += a.fromDevice == device;
  if (mine >= cap)
    for (auto it = m_answers.begin(); it != m_answers.end(); ++it)
      if (it->fromDevice == device) {
        forget(it->p);
        m_answers.erase(it);
        break;
      }
  m_answers.push_back({rec, device});
  ++m_packetIndex[PacketKey(m_answers.back().p)];
}

size_t CCWorker::PacketCount() {
  std::lock_guard<std::mutex> lk(m_packetLock);
  return m_packets.size() + m_answers.size();
}

int CCWorker::CollectNatReplies(int sock, int nbr, std::vector<UDP_PACKAGE>& out) {
  std::lock_guard<std::mutex> lk(m_packetLock);
  // Asking for the answers marks the number as being punched on this socket: a device's answer may come
  // without any probe of ours (its server told it our address).
  NatAsk ask;
  ask.sock = sock;
  ask.nbr = nbr;
  ask.time = int64_t(GetTimeMs());
  NoteAskLocked(ask);
  int count = 0;
  for (auto& a : m_answers) {
    const UDP_PACKAGE& p = a.p;
    if (p.sock != sock || p.len < 8) continue;
    const uint32_t type = tv::getLE32(p.data);
    const int32_t value = int32_t(tv::getLE32(p.data + 4));
    if ((p.len == 8 || p.len == 13) && type == 120 && value == nbr) {
      out.push_back(p);
      return count + 1;
    }
    if (p.len == 22 && type == 177 && value == 14) {
      out.push_back(p);
      ++count;
    } else if ((p.len == 40 || p.len == 41 || p.len == 44 || p.len == 45) &&
               (type == 256 || type == 257 || type == 135) && value == nbr) {
      out.push_back(p);
      ++count;
    }
  }
  return count;
}

int CCWorker::TakeNatReplies(int udpSock, int nbr, std::vector<UDP_PACKAGE>& out) {
  return CollectNatReplies(udpSock, nbr, out);
}

int CCWorker::GetNatList(std::vector<uint8_t>& probeList, const sockaddr_in&) {
  probeList.clear();
  std::vector<NAT> mine;
  CopyNatList(mine);
  for (auto& n : mine) {
    probeList.insert(probeList.end(), n.ip, n.ip + 4);
    probeList.push_back(uint8_t(n.port));
    probeList.push_back(uint8_t(n.port >> 8));
  }
  return int(mine.size());
}

int CCWorker::SendNatProbe(int udpSock, const sockaddr_in& server, int nbr, const uint8_t* list, int len) {
  std::vector<uint8_t> probe(8);
  if (len > 1016) len = 1016;
  tv::putLE32(probe.data(), len > 0 && list ? 265 : 173);
  tv::putLE32(probe.data() + 4, uint32_t(nbr));
  if (len > 0 && list) probe.insert(probe.end(), list, list + len);
  {
    // The server's answers about this number are taken from now on (on its port and the second one).
    std::lock_guard<std::mutex> lk(m_packetLock);
    NatAsk ask;
    ask.sock = udpSock;
    ask.nbr = nbr;
    ask.server = true;
    ask.ip = server.sin_addr.s_addr;
    ask.port = server.sin_port;
    ask.time = int64_t(GetTimeMs());
    NoteAskLocked(ask);
  }
  sockaddr_in to = server;
  CCChannel::UDPSendUs(udpSock, probe.data(), int(probe.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to, 1);
  to.sin_port = htons(8000);
  CCChannel::UDPSendUs(udpSock, probe.data(), int(probe.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to, 1);
  return 0;
}
