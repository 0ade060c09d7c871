/*
 * Stands in for the engine behind a channel: notifications and many requests become events in one
 * numbered log that tests copy or wait on. Answers come from what a test queued or set beforehand
 * or, with liveCaches on, from small caches that earlier calls filled. mu_ guards the log, the
 * queues and the caches; record() takes it itself, so methods must call record() without holding
 * it. The fake old channels write into records shared with the engine, which a test can still read
 * once the channel is deleted.
 */
#include "testkit/channel/fake_engine.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/thread.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"

namespace tk {

FakeEngine::FakeEngine() = default;

FakeEngine::~FakeEngine() {
  // A socket marked as handed out is left for its taker to close, and descriptors 0 to 2 are never
  // closed here.
  if (udpSocket > 2 && !udpHandedOut) ::close(udpSocket);
}

// Bound to loopback with port 0, so the kernel picks a free port; a test that needs the number has
// to ask the socket for it.
int FakeEngine::openUdpSocket() {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  udpSocket = s;
  return s;
}

void FakeEngine::record(EngineEvent e) {
  // Taken on the calling thread, so a test can check which thread a notification came from.
  e.thread = std::this_thread::get_id();
  e.threadName = tv::currentThreadName();
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Numbered under the same lock as the append, so seq rises in the order of events_ even when
    // several threads record at once.
    e.seq = ++seq_;
    events_.push_back(e);
  }
  cv_.notify_all();
  // Runs on the recording thread after the lock is let go, so the hook may call events() itself. A
  // waiter may wake before the hook has run.
  if (onEvent) onEvent(e);
}

void FakeEngine::enableRunLog() {
  runLogDir_ = std::make_unique<TempDir>();
  runLog.SetFolder(runLogDir_->path());
  runLog.Enable(true);
}

std::string FakeEngine::runLogText() {
  std::string out;
  if (!runLogDir_) return out;
  std::error_code ec;
  // The files are joined in whatever order the directory gives them. With the error code, a folder
  // that can't be opened gives an empty text instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(runLogDir_->path(), ec)) {
    std::ifstream f(e.path(), std::ios::binary);
    out.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return out;
}

// seq_ is not reset, so events recorded later still carry higher numbers than those cleared.
void FakeEngine::clearEvents() {
  std::lock_guard<std::mutex> lk(mu_);
  events_.clear();
  events_.shrink_to_fit();
}

std::vector<EngineEvent> FakeEngine::events() {
  std::lock_guard<std::mutex> lk(mu_);
  return events_;
}

std::vector<EngineEvent> FakeEngine::events(const std::string& kind) {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<EngineEvent> out;
  for (auto& e : events_)
    if (e.kind == kind) out.push_back(e);
  return out;
}

// pred is called with mu_ held and must not call back into events(). It looks at the whole log
// since the last clearEvents(), so something that already happened satisfies it at once.
bool FakeEngine::waitFor(const std::function<bool(const std::vector<EngineEvent>&)>& pred,
                         std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return pred(events_); });
}

bool FakeEngine::waitForConnectChange(std::chrono::milliseconds limit) {
  return waitFor(
      [](const std::vector<EngineEvent>& ev) {
        for (auto& e : ev)
          if (e.kind == "connect") return true;
        return false;
      },
      limit);
}

int FakeEngine::countConnect(int type) {
  int n = 0;
  for (auto& e : events("connect"))
    if (e.type == type) ++n;
  return n;
}

std::vector<std::shared_ptr<OldChannelRecord>> FakeEngine::oldChannels() {
  std::lock_guard<std::mutex> lk(mu_);
  return old_;
}

// Replies are used up in the order given, one for each GetNbrNoInfo call, and go before the live
// cache.
void FakeEngine::scriptNbrNoInfo(NbrNoReply r) {
  std::lock_guard<std::mutex> lk(mu_);
  nbrReplies_.push_back(std::move(r));
}

void FakeEngine::scriptNatReply(const UDP_PACKAGE& p) {
  std::lock_guard<std::mutex> lk(mu_);
  natReplies_.push_back(p);
}

// An empty ip takes the device away again, as FindHelperDevice then finds none.
void FakeEngine::scriptLanDevice(const std::string& ip, int port) {
  std::lock_guard<std::mutex> lk(mu_);
  lanIp_ = ip;
  lanPort_ = port;
}

int FakeEngine::GetUserConnectData(uint8_t* out, int size) {
  // Data longer than the caller's buffer is cut: 10 bytes asked for with a size of 8 copies 8 and
  // returns 8.
  int n = int(std::min<size_t>(userConnectData.size(), size_t(size)));
  if (n > 0) std::memcpy(out, userConnectData.data(), size_t(n));
  return n;
}

void FakeEngine::GetVersion(int16_t parts[4]) { std::memcpy(parts, version, sizeof version); }

void FakeEngine::NotifyConnectChange(int localChannel, uint8_t type, const char* msg, int value, const char*, int,
                                     const char*, int userDataLen, const char* userData) {
  EngineEvent e;
  e.kind = "connect";
  e.localChannel = localChannel;
  e.type = type;
  // Keeps a null message apart from an empty one, which would both read as an empty text.
  e.textNull = msg == nullptr;
  if (msg) e.text = msg;
  e.value = value;
  if (userData && userDataLen > 0) e.userData.assign(userData, userData + userDataLen);
  record(std::move(e));
}

namespace {
// Copies the bytes, so the event does not depend on the caller's buffer after the call. Null data
// or a size of 0 or less gives an event without data.
EngineEvent dataEvent(const char* kind, int loch, int type, const uint8_t* data, int size) {
  EngineEvent e;
  e.kind = kind;
  e.localChannel = loch;
  e.type = type;
  if (data && size > 0) e.data.assign(data, data + size);
  return e;
}
}  // namespace

void FakeEngine::NotifyNormalData(int loch, uint8_t type, const uint8_t* data, int size, int v1, int) {
  auto e = dataEvent("normal", loch, type, data, size);
  e.value = v1;
  record(std::move(e));
}
void FakeEngine::NotifyCheckResult(int loch, const uint8_t* data, int size) {
  // This call brings no type of its own, so the event always carries 0x11.
  record(dataEvent("check", loch, 0x11, data, size));
}
void FakeEngine::NotifyChatData(int loch, uint8_t type, const uint8_t* data, int size) {
  record(dataEvent("chat", loch, type, data, size));
}
void FakeEngine::NotifyTextData(int loch, uint8_t type, const uint8_t* data, int size) {
  record(dataEvent("text", loch, type, data, size));
}
void FakeEngine::NotifyDownload(int loch, uint8_t type, const uint8_t* data, int size, int fileLen) {
  auto e = dataEvent("download", loch, type, data, size);
  e.value = fileLen;
  record(std::move(e));
}
void FakeEngine::NotifyPlayData(int loch, uint8_t type, const uint8_t* data, int size, int v1, int, int, uint8_t,
                                const uint8_t*, int, uint64_t, int) {
  auto e = dataEvent("play", loch, type, data, size);
  e.value = v1;
  record(std::move(e));
}
void FakeEngine::NotifyBufRate(int loch, uint8_t type, const uint8_t*, int, int rate) {
  // Only the rate is kept; the data that came with it is left out of the event.
  auto e = dataEvent("bufrate", loch, type, nullptr, 0);
  e.value = rate;
  record(std::move(e));
}

void FakeEngine::CloseUDTSocket(int sock) {
  EngineEvent e;
  e.kind = "close-udt";
  e.value = sock;
  record(std::move(e));
  // Unlike the plain notifications this one also acts: the socket is passed on to be closed, after
  // the event is in the log.
  QlmcUdtClose(sock);
}

void FakeEngine::AddRemoteConnect(const char* group, int nbr, int, const char* ip, int port) {
  EngineEvent e;
  e.kind = "add-remote";
  // At most four characters of the group are read, so it needs no terminator when it fills all
  // four. The text has the form "group number ip:port".
  e.text = std::string(group, strnlen(group, 4)) + " " + std::to_string(nbr) + " " + ip + ":" + std::to_string(port);
  record(std::move(e));
}

int FakeEngine::FindHelperDevice(const char*, int, int*, char* ipOut, int* portOut) {
  std::lock_guard<std::mutex> lk(mu_);
  // Without a scripted device the outputs stay untouched. With one, any question gets that same
  // device, and ipOut needs room for 16 bytes, a dotted address with its terminator.
  if (lanIp_.empty()) return 0;
  std::snprintf(ipOut, 16, "%s", lanIp_.c_str());
  *portOut = lanPort_;
  return 1;
}

int FakeEngine::FindHelperDeviceByNbrText(const char* text, char* ipOut, int* portOut) {
  return FindHelperDevice(text, 0, nullptr, ipOut, portOut);
}

STCSERVER FakeEngine::Server(const char* ip, int port) {
  STCSERVER s;
  s.addr.sin_family = AF_INET;
  s.addr.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, ip, &s.addr.sin_addr);
  s.bUsable = 1;
  return s;
}

STCSERVER FakeEngine::Server(const sockaddr_in& addr) {
  STCSERVER s;
  s.addr = addr;
  s.bUsable = 1;
  return s;
}

int FakeEngine::GetGroupSvrList(const char*, CNbrSvrList& out) {
  std::lock_guard<std::mutex> lk(mu_);
  out.servers = groupSvrList.servers;
  return int(out.servers.size());
}

bool FakeEngine::ReadSvrListFile(const char* name, const char*, std::vector<STCSERVER>& out) {
  EngineEvent e;
  e.kind = "read-list";
  e.text = name;
  record(std::move(e));
  // Locked only after record(), which takes the same non-recursive mutex. A name without a list
  // leaves out unchanged, yet the attempt is in the log.
  std::lock_guard<std::mutex> lk(mu_);
  auto it = listFiles.find(name);
  if (it == listFiles.end()) return false;
  out = it->second;
  return true;
}

// A plain HTTP/1.0 GET on loopback: the status line must say 200, the body follows the blank line.
bool FakeEngine::DownLoadFile(const char* host, const char* path, int port, uint8_t* buf, int* len, int size, int,
                              const std::atomic<bool>*) {
  EngineEvent e;
  // NotifyDownload logs the same kind; the events of this method are the ones with a text,
  // host:port followed by the path.
  e.kind = "download";
  e.text = std::string(host) + ":" + std::to_string(port) + path;
  record(std::move(e));
  *len = 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  // The host must be a dotted IPv4 address, as no name is looked up.
  if (inet_pton(AF_INET, host, &a.sin_addr) != 1) return false;
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  // Two seconds for each recv, not for the whole download, so a server that sends a little at a
  // time can take longer in total.
  timeval tv{2, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return false;
  }
  std::string req = std::string("GET ") + path + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
  ::send(s, req.data(), req.size(), MSG_NOSIGNAL);
  std::string all;
  char tmp[2048];
  // The body's end is the server's closing of the connection, as HTTP/1.0 has it; a Content-Length
  // is not looked at.
  for (ssize_t n; (n = ::recv(s, tmp, sizeof tmp, 0)) > 0;) all.append(tmp, size_t(n));
  ::close(s);
  if (all.compare(0, 12, "HTTP/1.0 200") != 0 && all.compare(0, 12, "HTTP/1.1 200") != 0) return false;
  size_t at = all.find("\r\n\r\n");
  if (at == std::string::npos) return false;
  std::string body = all.substr(at + 4);
  // A body larger than the buffer is refused whole, with *len still 0; one of exactly size bytes
  // fits.
  if (int(body.size()) > size) return false;
  std::memcpy(buf, body.data(), body.size());
  *len = int(body.size());
  return true;
}

// Reads one ip:port per line and skips lines without a colon, so three lines with a blank in the
// middle give two servers. The last line needs no newline, and atoi stops at a carriage return
// after the port.
bool FakeEngine::ParseSvrListData(const char* name, const char*, const uint8_t* body, int len) {
  std::vector<STCSERVER> list;
  std::string text(reinterpret_cast<const char*>(body), size_t(len));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    list.push_back(Server(line.substr(0, colon).c_str(), std::atoi(line.c_str() + colon + 1)));
  }
  std::lock_guard<std::mutex> lk(mu_);
  // Stored even when empty, replacing an older list: ReadSvrListFile then succeeds with no
  // servers, although this call returns false.
  listFiles[name] = list;
  return !list.empty();
}

int FakeEngine::GetNbrNoInfo(const char* group, int nbr, std::vector<STCSERVER>& servers, sockaddr_in* addr,
                             char* ipText, int* port, int* sock, int* linkKind) {
  // Set before any return, so a caller without an answer sees 0 and not an old socket.
  if (sock) *sock = 0;
  std::lock_guard<std::mutex> lk(mu_);
  NbrNoReply r;
  if (!nbrReplies_.empty()) {
    r = nbrReplies_.front();
    nbrReplies_.pop_front();
  } else if (liveCaches) {
    auto it = nbrCache_.find(std::string(group, strnlen(group, 4)) + std::to_string(nbr));
    if (it == nbrCache_.end()) return -1;
    r.servers = it->second.servers;
    r.addr = it->second.addr;
    // A cached address, known by its nonzero port, gives 1; servers alone give 2; an entry with
    // neither gives -1, as an unknown number does.
    r.result = r.addr.sin_port != 0 ? 1 : (r.servers.empty() ? -1 : 2);
  } else {
    return -1;
  }
  servers = r.servers;
  // Only 1 and 3 carry an address. With other results the address, text, port and link kind stay
  // as the caller had them, while servers has already been replaced.
  if (r.result == 1 || r.result == 3) {
    if (addr) *addr = r.addr;
    if (ipText) inet_ntop(AF_INET, &r.addr.sin_addr, ipText, 16);
    if (port) *port = ntohs(r.addr.sin_port);
    if (sock) *sock = r.sock;
    if (linkKind) *linkKind = r.linkKind;
  }
  return r.result;
}

// Only logged: what GetNbrNoInfo finds in the live cache comes from UpdateNbrNoInfo.
void FakeEngine::SetNbrNoAddr(const char* group, int nbr, const std::vector<STCSERVER>&, const sockaddr_in&, int sock) {
  EngineEvent e;
  e.kind = "set-nbr-addr";
  e.text = std::string(group, strnlen(group, 4));
  e.type = nbr;
  e.value = sock;
  record(std::move(e));
}

void FakeEngine::UpdateNbrNoInfo(const char* group, int nbr, const std::vector<STCSERVER>& servers,
                                 const sockaddr_in& addr, int delta, int sock, int64_t) {
  EngineEvent e;
  e.kind = "update-nbr-info";
  e.text = std::string(group, strnlen(group, 4));
  e.type = nbr;
  e.value = delta;
  // The socket comes first in the host's byte order, the entries' addresses and ports in network
  // order. Two servers give 4 + 2 * 6 = 16 bytes.
  e.data.assign(reinterpret_cast<uint8_t*>(&sock), reinterpret_cast<uint8_t*>(&sock) + 4);
  // The list as 6-byte entries (address, port) after the socket.
  for (const auto& s : servers) {
    const auto* a = reinterpret_cast<const uint8_t*>(&s.addr.sin_addr);
    const auto* p = reinterpret_cast<const uint8_t*>(&s.addr.sin_port);
    e.data.insert(e.data.end(), a, a + 4);
    e.data.insert(e.data.end(), p, p + 2);
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (liveCaches) {
      auto& c = nbrCache_[e.text + std::to_string(nbr)];
      // An empty list or a zero port leaves the cached value standing, so the servers and the
      // address may come in separate calls.
      if (!servers.empty()) c.servers = servers;
      if (addr.sin_port != 0) c.addr = addr;
    }
  }
  record(std::move(e));
}

int FakeEngine::UpdateNbrLinkList(const char* group, int nbr, int delta) {
  EngineEvent e;
  e.kind = "link-list";
  e.text = std::string(group, strnlen(group, 4));
  e.type = nbr;
  e.value = delta;
  int links = 0;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (liveCaches) {
      auto& c = nbrCache_[e.text + std::to_string(nbr)];
      // The count never falls below 0: one link and a delta of -2 gives 0. With liveCaches off
      // nothing is counted and the method returns 0.
      c.links = std::max(0, c.links + delta);
      links = c.links;
    }
  }
  record(std::move(e));
  return links;
}

int FakeEngine::CheckNbrLinkState(const char* key, char* ipOut, int* port, int* sock) {
  std::lock_guard<std::mutex> lk(mu_);
  if (!liveCaches) return -1;
  auto it = linkStates_.find(key);
  if (it == linkStates_.end()) {
    // The first question about a key returns -1 but leaves an entry behind, so a second one finds
    // it and gets the state a new LinkState starts with.
    linkStates_[key] = LinkState{};
    return -1;
  }
  std::snprintf(ipOut, 16, "%s", it->second.ip.c_str());
  *port = it->second.port;
  *sock = it->second.sock;
  return it->second.state;
}

int FakeEngine::SetNbrLinkState(const char* key, const char* ip, int port, int sock, int state, bool relay) {
  EngineEvent e;
  e.kind = "link-state";
  e.text = std::string(key) + " " + ip + ":" + std::to_string(port);
  e.value = state;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // A state of 1 over a relay is stored as 3, which CheckNbrLinkState then returns; other states
    // are stored as given. The event keeps the caller's own state.
    if (liveCaches) linkStates_[key] = LinkState{state == 1 && relay ? 3 : state, ip, port, sock};
  }
  record(std::move(e));
  return 0;
}

void FakeEngine::ReportConnectTime(const char*, int nbr, int kind, int, int64_t, const sockaddr_in&) {
  EngineEvent e;
  e.kind = "connect-time";
  // Here type is the kind and value the number, while the events for number lookups and links put
  // the number in type.
  e.type = kind;
  e.value = nbr;
  record(std::move(e));
}

int FakeEngine::GetNatList(std::vector<uint8_t>& probeList, const sockaddr_in&) {
  probeList.clear();
  return 0;
}

int FakeEngine::SendNatProbe(int, const sockaddr_in& server, int nbr, const uint8_t* list, int len) {
  EngineEvent e;
  e.kind = "nat-probe";
  e.type = nbr;
  e.value = len;
  // The first 8 bytes of a sockaddr_in on Linux: family, port and address, without the padding.
  e.data.assign(reinterpret_cast<const uint8_t*>(&server), reinterpret_cast<const uint8_t*>(&server) + 8);
  std::vector<uint8_t> entries(list, list + (list && len > 0 ? len : 0));
  record(std::move(e));
  if (natServer) {
    // Called without mu_, so the test's server may use the engine. Its replies join the scripted
    // ones and wait for TakeNatReplies.
    auto replies = natServer(server, nbr, entries);
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& r : replies) natReplies_.push_back(r);
  }
  return 0;
}

// Empties the queue onto the end of out, which is not cleared first; the count returned covers
// just what this call added.
int FakeEngine::TakeNatReplies(int, int, std::vector<UDP_PACKAGE>& out) {
  std::lock_guard<std::mutex> lk(mu_);
  int n = 0;
  while (!natReplies_.empty()) {
    out.push_back(natReplies_.front());
    natReplies_.pop_front();
    ++n;
  }
  return n;
}

void* FakeEngine::AddHole(CCChannel*, const char*, int nbr, int, bool, const std::vector<STCSERVER>&, int) {
  EngineEvent e;
  e.kind = "add-hole";
  e.type = nbr;
  record(std::move(e));
  return nullptr;
}

CCOldChannelIf* FakeEngine::NewOldChannel(CCChannel* owner, int flag) {
  EngineEvent e;
  e.kind = "new-old-channel";
  e.value = flag;
  // The owner's status at the moment of the call, logged even when no old channel is to be made.
  e.type = owner ? owner->m_nStatus.load() : 0;
  record(std::move(e));
  if (!makeOldChannel) return nullptr;
  auto rec = std::make_shared<OldChannelRecord>();
  rec->owner = owner;
  rec->flag = flag;
  rec->stateAtStart = owner ? owner->m_nStatus.load() : 0;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // The engine and the channel share the record, so the sends, disconnects and deletion can be
    // checked after the caller has deleted the channel.
    old_.push_back(rec);
  }
  return new FakeOldChannel(rec);
}

CCHelpConnCtrlIf* FakeEngine::NewHelpConnCtrl() { return new FakeHelpConn(); }

FakeOldChannel::~FakeOldChannel() {
  std::lock_guard<std::mutex> lk(rec_->mu);
  rec_->deleted = true;
}

bool FakeOldChannel::SendData(uint8_t type, const uint8_t* data, int len) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lk(rec_->mu);
    rec_->sent.emplace_back(type, data && len > 0 ? std::vector<uint8_t>(data, data + len) : std::vector<uint8_t>{});
    // Copied under the lock and run after it, so the hook may lock the record or send again
    // without deadlock.
    hook = rec_->onSend;
  }
  if (hook) hook();
  return true;
}

bool FakeOldChannel::DisConnect() {
  std::lock_guard<std::mutex> lk(rec_->mu);
  ++rec_->disconnects;
  return true;
}

int FakeHelpConn::SendData(const uint8_t* data, int len) {
  std::lock_guard<std::mutex> lk(mu);
  ++calls;
  if (fail) return -1;
  // Imitates a partial write: with maxTake 100, a call with 250 bytes takes 100 and returns 100,
  // leaving the rest to the caller. A maxTake of 0 sets no limit.
  int take = maxTake > 0 && len > maxTake ? maxTake : len;
  written.insert(written.end(), data, data + take);
  return take;
}

int FakeHelpCtrl::SearchNBRNO(STVLINK& link) {
  // Copied before the answer is filled in, so asked shows the link as the caller passed it. Only
  // an answer of 1 changes the link.
  asked.push_back(link);
  if (answer == 1) {
    link.devAddr = addr;
    link.nLinkSocket = linkSocket;
  }
  return answer;
}

}  // namespace tk
