#include "BizAccSDK/BizAccCore.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <rapidxml/rapidxml.hpp>
#include <vector>

#include "BizAccSDK/BizAccAddress.h"

namespace {
std::mutex g_hostMu;
std::string g_accessHost = "accessService";  // guarded by g_hostMu
}  // namespace

void BizAccSetAccessHostName(const std::string& name) {
  std::lock_guard<std::mutex> g(g_hostMu);
  g_accessHost = name;
}

std::string BizAccAccessHostName() {
  std::lock_guard<std::mutex> g(g_hostMu);
  return g_accessHost;
}

CBizAccCore* CBizAccCore::GetInstance() {
  static CBizAccCore* instance = new (std::nothrow) CBizAccCore();
  return instance;
}

CBizAccCore::CBizAccCore() : lastAliveTime_(CBizCpTime::Now()), lastRecvTime_(CBizCpTime::Now()) {}

CBizAccCore::~CBizAccCore() {
  Log().Printf(3, "[CORE]~CBizAccCore[%s][%d]", CurrentServer().c_str(), GetPort());
  CoreTerm();
}

bool CBizAccCore::CoreInit(int32_t platform, int32_t extra, int32_t appid, const BizAccCallbacks* callbacks,
                           void* userData, const std::string& /*logDir*/, const std::string& configPath) {
  if (Running()) return true;
  {
    std::lock_guard<std::mutex> g(mu_);
    platform_ = platform;
    extra_ = extra;
    appid_ = appid;
    configPath_ = configPath;
  }
  userData_ = userData;
  ParaseXml();
  callbacks_ = callbacks ? *callbacks : BizAccCallbacks{};
  if (!NetInit()) {
    Log().Printf(3, "[Core]NetInit ERROR");
    return false;
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    nextSid_ = 100;
  }
  Log().Printf(3, "[Core]CoreInit OK");
  return true;
}

bool CBizAccCore::CoreTerm() {
  Log().Printf(3, "[CORE]CoreTerm[%s][%d]", CurrentServer().c_str(), GetPort());
  NetTerm();
  return true;
}

bool CBizAccCore::Online(const std::string& user, const std::string& password, const std::string& token,
                         const std::string& bundleId) {
  {
    std::lock_guard<std::mutex> g(mu_);
    user_ = user;
    password_ = password;
    token_ = token;
    bundleId_ = bundleId;
  }
  return SendOnline();
}

bool CBizAccCore::Exit() {
  {
    std::lock_guard<std::mutex> g(mu_);
    user_.clear();
    password_.clear();
    token_.clear();
    bundleId_.clear();
    online_ = false;
    auth_ = false;
  }
  NetClose();
  return true;
}

bool CBizAccCore::UpdatePushSwitch(int value) {
  auto* p = new CBizAccPacketPushSwitch();
  p->SetMode(1);
  p->SetSwitchValue(static_cast<uint8_t>(value));
  return PostAuthed(p);
}

bool CBizAccCore::SendPush(int type, size_t length, const void* bytes) {
  if (length > kBizAccMaxPushData || (length && !bytes)) return false;
  auto* p = new CBizAccPacketPush();
  p->SetType(static_cast<uint8_t>(type));
  p->SetData(bytes, length);
  return PostAuthed(p);
}

// Queues a request of the logged-in session with the next sid; refused (and dropped) without a login.
bool CBizAccCore::PostAuthed(CBizAccPacket* p) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!auth_) {
      delete p;
      return false;
    }
    p->SetSid(NextSidLocked());
  }
  return NetPostPacket(p);
}

bool CBizAccCore::SendOnline() {
  auto* p = new CBizAccPacketOnline();
  {
    std::lock_guard<std::mutex> g(mu_);
    p->SetSid(NextSidLocked());
    p->SetMode(1);
    p->SetUser(user_);
    p->SetPlatform(static_cast<uint8_t>(platform_));
    p->SetExtra(static_cast<uint8_t>(extra_));
    p->SetAppid(static_cast<uint16_t>(appid_));
    p->SetPassword(password_);
    p->SetToken(token_);
    p->SetBundleId(bundleId_);
  }
  return NetPostPacket(p);
}

bool CBizAccCore::SendTimeControl() {
  auto* p = new CBizAccTimeControl();
  return PostAuthed(p);
}

bool CBizAccCore::SendAlive() {
  auto* p = new CBizAccPacketAlive();
  return PostAuthed(p);
}

bool CBizAccCore::IsAuth() {
  std::lock_guard<std::mutex> g(mu_);
  return auth_;
}

bool CBizAccCore::IsOnline() {
  std::lock_guard<std::mutex> g(mu_);
  return online_;
}

uint32_t CBizAccCore::KeepaliveSeconds() {
  std::lock_guard<std::mutex> g(mu_);
  return keepalive_;
}

uint32_t CBizAccCore::ExpiresSeconds() {
  std::lock_guard<std::mutex> g(mu_);
  return expires_;
}

bool CBizAccCore::ParaseXml() {
  std::string path;
  {
    std::lock_guard<std::mutex> g(mu_);
    path = configPath_;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.push_back('\0');
  rapidxml::xml_document<> doc;
  try {
    doc.parse<0>(text.data());
  } catch (const rapidxml::parse_error& e) {
    Log().Printf(3, "[Core]ParaseXml [%s]", e.what());
    return false;
  }
  rapidxml::xml_node<>* root = doc.first_node();
  if (!root) return false;
  const std::string accessHost = BizAccAccessHostName();
  for (auto* child = root->first_node(); child; child = child->next_sibling()) {
    std::string name(child->name(), child->name_size());
    if (name == "retcode") {
      if (std::string(child->value(), child->value_size()) != "0") return false;
    } else if (name == "domainlist") {
      for (auto* entry = child->first_node(); entry; entry = entry->next_sibling()) {
        auto* n = entry->first_attribute("name");
        if (!n || std::string(n->value(), n->value_size()) != accessHost) continue;
        auto* port = entry->first_attribute("port");
        auto* timeout = entry->first_attribute("timeout");
        if (!port || !timeout) return false;
        std::string portText(port->value(), port->value_size());
        char* end = nullptr;
        long value = strtol(portText.c_str(), &end, 10);
        if (portText.empty() || *end != '\0' || value <= 0 || value > 65535) return false;
        SetPort(static_cast<uint16_t>(value));
        for (auto* addr = entry->first_node(); addr; addr = addr->next_sibling()) {
          if (addr->type() != rapidxml::node_element) continue;
          std::string a = BizAccTrim(std::string(addr->value(), addr->value_size()));
          // Only a host name or an address goes into the list that the client connects to.
          if (BizAccIsHostAddress(a, false)) NetAddServerIp(a);
        }
      }
    }
  }
  return true;
}

void CBizAccCore::ResetReceive() {
  recvStream_.Reset();
  needHeader_ = true;
  streamError_ = false;
}

void CBizAccCore::ProcessData() {
  if (streamError_) {
    // Nothing is decoded after a stream error until the stream is reset; the bytes are dropped.
    recvStream_.Reset();
    return;
  }
  while (true) {
    int r = 0;
    if (needHeader_) r = ProcessStreamHeader();
    if (r == 0) {
      needHeader_ = false;
      r = ProcessStream();
    }
    if (r != 0) {
      if (r == -1) {
        Log().Printf(3, "[Core]ProcessData socket[%d] BIZCP_E_ERROR", GetSocket());
        streamError_ = true;
        recvStream_.Reset();
      }
      return;
    }
    needHeader_ = true;
  }
}

int CBizAccCore::ProcessStreamHeader() {
  if (recvStream_.Size() < 8) {
    Log().Printf(3, "[Core]ProcessStreamHeader [%d < %d]", static_cast<int>(recvStream_.Size()), 8);
    return -2;
  }
  if (!streamer_.GetPacketInfo(recvStream_, header_)) {
    Log().Printf(3, "[Core]GetPacketInfo error");
    return -1;
  }
  Log().Printf(3, "[Core]Decode len[%d], rid[%d], sid[%d]", static_cast<int>(header_.len), header_.rid, header_.sid);
  return 0;
}

int CBizAccCore::ProcessStream() {
  size_t body = header_.len - 8;
  if (recvStream_.Size() < body) {
    Log().Printf(3, "[Core]ProcessStream [%d > %d]", static_cast<int>(body), static_cast<int>(recvStream_.Size()));
    return -2;
  }
  CBizAccPacket* p = streamer_.Decode(recvStream_, header_);
  if (!p) {
    Log().Printf(3, "[Core]Decode error");
    return -1;
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    lastRecvTime_ = CBizCpTime::Now();
  }
  Log().Printf(3, "[Core]Decode packet %p", static_cast<void*>(p));
  uint16_t rid = p->GetRid();
  bool handled = rid == BIZ_ACC_RID_PUSH || rid == BIZ_ACC_RID_SESSION_UPDATE || rid == BIZ_ACC_RID_REMOTE_LOGIN ||
                 rid == (BIZ_ACC_RID_RESP | BIZ_ACC_RID_ONLINE) || rid == (BIZ_ACC_RID_RESP | BIZ_ACC_RID_ALIVE) ||
                 rid == (BIZ_ACC_RID_RESP | BIZ_ACC_RID_PUSH) || rid == (BIZ_ACC_RID_RESP | BIZ_ACC_RID_PUSH_SWITCH) ||
                 rid == (BIZ_ACC_RID_RESP | BIZ_ACC_RID_TOKEN) || rid == (BIZ_ACC_RID_RESP | BIZ_ACC_RID_TIME_CONTROL);
  if (handled) Handle(p);
  delete p;
  return handled ? 0 : -1;
}

void CBizAccCore::Respond(CBizAccPacket& response) { SendPacket(&response); }

void CBizAccCore::Handle(CBizAccPacket* p) {
  void* ud = userData_;
  switch (p->GetRid()) {
    case BIZ_ACC_RID_PUSH: {
      auto* push = static_cast<CBizAccPacketPush*>(p);
      CBizAccPacketPushResp resp;
      resp.SetSid(p->GetSid());
      Respond(resp);
      if (callbacks_.OnServerPush)
        callbacks_.OnServerPush(push->GetType(), push->Data(), static_cast<uint32_t>(push->Length()), ud);
      break;
    }
    case BIZ_ACC_RID_SESSION_UPDATE: {
      auto* su = static_cast<CBizAccPacketSessionUpdate*>(p);
      CBizAccPacketSessionUpdateResp resp;
      resp.SetSid(p->GetSid());
      Respond(resp);
      if (callbacks_.OnSessionUpdate) callbacks_.OnSessionUpdate(su->GetSession().c_str(), ud);
      break;
    }
    case BIZ_ACC_RID_REMOTE_LOGIN: {
      auto* rl = static_cast<CBizAccPacketRemoteLogin*>(p);
      CBizAccPacketRemoteLoginResp resp;
      resp.SetSid(p->GetSid());
      Respond(resp);
      {
        std::lock_guard<std::mutex> g(mu_);
        auth_ = false;
        online_ = false;
      }
      if (callbacks_.OnRemoteLogin) callbacks_.OnRemoteLogin(rl->GetKind(), rl->GetText().c_str(), rl->GetValue(), ud);
      NetClose();
      break;
    }
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_ONLINE: {
      auto* r = static_cast<CBizAccPacketOnlineResp*>(p);
      if (r->GetResult() != 0) {
        {
          std::lock_guard<std::mutex> g(mu_);
          auth_ = false;
        }
        NetClose();
      } else {
        {
          std::lock_guard<std::mutex> g(mu_);
          online_ = true;
          auth_ = true;
        }
        SendTimeControl();
        Log().Printf(3, "[Core]ProcessOnlineResp %p Response Event OK", static_cast<void*>(p));
      }
      if (callbacks_.OnLoginResult)
        callbacks_.OnLoginResult(r->GetMode(), r->GetResult(), r->GetSession().c_str(), r->GetBrandSession().c_str(),
                                 ud);
      break;
    }
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_ALIVE:
      break;
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_PUSH:
      if (callbacks_.OnPushResp)
        callbacks_.OnPushResp(static_cast<CBizAccPacketPushResp*>(p)->GetResult() == 0 ? 0 : 255, ud);
      break;
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_PUSH_SWITCH: {
      auto* r = static_cast<CBizAccPacketPushSwitchResp*>(p);
      if (callbacks_.OnPushSwitchResp) callbacks_.OnPushSwitchResp(r->GetResult(), r->GetValue(), ud);
      break;
    }
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_TOKEN:
      if (callbacks_.OnTokenResp) callbacks_.OnTokenResp(static_cast<CBizAccPacketTokenResp*>(p)->GetResult(), ud);
      break;
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_TIME_CONTROL: {
      auto* r = static_cast<CBizAccTimeControlResp*>(p);
      if (r->GetResult() == 0) {
        {
          std::lock_guard<std::mutex> g(mu_);
          expires_ = r->GetExpires();
          keepalive_ = r->GetKeepalive();
        }
        Log().Printf(3, "[Core]ProcessTimeControlResp %p Response Event OK! expires:%d, keepalive:%d",
                     static_cast<void*>(p), r->GetExpires(), r->GetKeepalive());
      }
      break;
    }
    default:
      break;
  }
}

void CBizAccCore::OnNetTick() {
  bool auth, online;
  int64_t tr = 0, ta = 0;
  uint32_t expires, keepalive;
  {
    std::lock_guard<std::mutex> g(mu_);
    auth = auth_;
    online = online_;
    CBizCpTime now = CBizCpTime::Now();
    tr = (now - lastRecvTime_).Seconds();
    ta = (now - lastAliveTime_).Seconds();
    expires = expires_;
    keepalive = keepalive_;
  }
  if (!auth) {
    Log().Printf(3, "[CORE]OnNetTick !auth");
    return;
  }
  if (!online) {
    Log().Printf(3, "[CORE]OnNetTick !_online");
    ReOnline();
    return;
  }
  Log().Printf(3, "[CORE]OnNetTick _online");
  if (tr > static_cast<int64_t>(expires)) {
    {
      std::lock_guard<std::mutex> g(mu_);
      online_ = false;
    }
    NetClose();
    Log().Printf(3, "[Core]==== offline ====[tr=%d][_expires=%d]", static_cast<int>(tr), static_cast<int>(expires));
    return;
  }
  if (ta > static_cast<int64_t>(keepalive) && tr > static_cast<int64_t>(keepalive)) {
    Log().Printf(3, "[Core]---- keepalive ----");
    SendAlive();
    std::lock_guard<std::mutex> g(mu_);
    lastAliveTime_ = CBizCpTime::Now();
  }
}

// Logs in again after a drop, no sooner than reloginInterval_ after the last attempt; the spacing doubles
// up to reloginIntervalMax_.
void CBizAccCore::ReOnline() {
  {
    std::lock_guard<std::mutex> g(mu_);
    if ((CBizCpTime::Now() - lastReloginTime_).Seconds() < reloginInterval_) return;
    lastReloginTime_ = CBizCpTime::Now();
  }
  ResetReceive();
  if (SendOnline()) {
    std::lock_guard<std::mutex> g(mu_);
    reloginInterval_ = std::min(reloginInterval_ * 2, reloginIntervalMax_);
  }
}

void CBizAccCore::ConnectEvent(uint8_t event) {
  if (!callbacks_.OnConnectEvent) return;
  std::string host = CurrentServer();
  callbacks_.OnConnectEvent(event, host.c_str(), static_cast<uint32_t>(host.size()), userData_);
}

void CBizAccCore::OnNetConnected() {
  bool relogin;
  {
    std::lock_guard<std::mutex> g(mu_);
    relogin = auth_ && !online_;
  }
  if (relogin) ReOnline();
  ConnectEvent(BIZ_ACC_EVENT_CONNECTED);
}

// The connection is gone (closed, lost or never made): the next login attempt may come 10 s after the last.
void CBizAccCore::Dropped(uint8_t event) {
  ResetReceive();
  {
    std::lock_guard<std::mutex> g(mu_);
    reloginInterval_ = 10;
    online_ = false;
  }
  ConnectEvent(event);
}

void CBizAccCore::OnNetClosed() { Dropped(BIZ_ACC_EVENT_DISCONNECTED); }

void CBizAccCore::OnNetConnectFail() { Dropped(BIZ_ACC_EVENT_CONNECT_FAILED); }

int CBizAccCore::OnNetServerListEmpty() {
  ResetReceive();
  {
    std::lock_guard<std::mutex> g(mu_);
    reloginInterval_ = 10;
  }
  if (!callbacks_.OnConnectEvent) return -1;
  std::string host = CurrentServer();
  if (callbacks_.OnConnectEvent(BIZ_ACC_EVENT_CONNECT_REFRESH, host.c_str(), static_cast<uint32_t>(host.size()),
                                userData_) != 0) {
    Log().Printf(3, "[Core]BIZ_ACC_EVENT_CONNECT_REFRESH error");
    return -1;
  }
  if (!ParaseXml()) {
    std::string path;
    {
      std::lock_guard<std::mutex> g(mu_);
      path = configPath_;
    }
    Log().Printf(3, "[Core]ParaseXml error[%s]", path.c_str());
    return -1;
  }
  return 0;
}

void CBizAccCore::OnNetSendResult(CBizAccPacket* packet, bool /*sent*/) {
  if (packet->GetRid() == (BIZ_ACC_RID_RESP | BIZ_ACC_RID_REMOTE_LOGIN)) NetClose();
}
