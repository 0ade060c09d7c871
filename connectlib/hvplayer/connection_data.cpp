// A device link's protocol state: login, heartbeat, send queues in their fixed order, and the handling of
// every message the device sends on the link.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/kcp_connection.h"
#include "connectlib/hvplayer/nat_punch.h"
#include "connectlib/hvplayer/net_engine.h"
#include "connectlib/hvplayer/router_nat_test.h"

namespace {
const char* const kLocalLetters[] = {"P", "p", "U", "u", "L", "l", "n"};

bool hasAnyLocal(const std::set<std::string>& letters) {
  for (const char* l : kLocalLetters)
    if (letters.count(l)) return true;
  return false;
}

const char kLoginText[] = "version=2017082201;type=ios;";

// An address value "a:p" of the login property; counts only when both numbers are not 0.
bool parseAddrValue(const std::string& v, uint32_t* addr, uint16_t* port) {
  size_t colon = v.find(':');
  if (colon == std::string::npos) return false;
  unsigned long long a = strtoull(v.substr(0, colon).c_str(), nullptr, 10);
  long long p = strtoll(v.c_str() + colon + 1, nullptr, 10);
  uint32_t a32 = static_cast<uint32_t>(a);
  if (a32 == 0 || p == 0) return false;
  *addr = a32;
  *port = static_cast<uint16_t>(p);
  return true;
}
}  // namespace

std::string joinLetters(const std::set<std::string>& letters) {
  std::string out;
  for (const auto& l : letters) out += l;
  return out;
}

CConnectionData::CConnectionData(CHvDevice* d, CConnection* c, const std::string& host, uint32_t port,
                                 const std::set<std::string>& l)
    : device(d), connection(c), serverHost(host), serverPort(port), letters(l), createdMs(ne_now_ms()) {
  for (const char* g : {"g", "h", "i", "j", "k"})
    if (letters.count(g)) delayCount = 2;
}

CConnectionData::~CConnectionData() {
  heartbeatAllowed = 0;
  heartbeatSentMs = 0;
  hv_log(HV_LOG_TRACE, "connect=%d, connection data destructor, tm=%llu", cid(),
         static_cast<unsigned long long>(ne_now_ms() - createdMs));
}

namespace {
bool fits(const hvbytes& m, int cid) {
  if (m.size() <= static_cast<size_t>(kSendBuf)) return true;
  hv_log(HV_LOG_WARN, "connect=%d, message of %zu bytes exceeds the send buffer, refused", cid, m.size());
  return false;
}
}  // namespace

int CConnectionData::queueNormalData(hvbytes msg) {
  if (!fits(msg, cid())) return -1;
  normalQueue_.push_back(std::move(msg));
  return 0;
}

int CConnectionData::queueMediaData(hvbytes msg) {
  if (!fits(msg, cid())) return -1;
  mediaQueue_.push_back(std::move(msg));
  return 0;
}

int CConnectionData::queueControl(hvbytes block) {
  if (!fits(block, cid())) return -1;
  controlQueue_.push_back(std::move(block));
  return 0;
}

void CConnectionData::reportPlayInfo(hvbytes block) {
  hv_log(HV_LOG_TRACE, "connect=%d, start to report play info", cid());
  queueControl(std::move(block));
}

void CConnectionData::nextMessage(uint8_t* buffer, int* length) {
  uint64_t now = ne_now_ms();
  if (heartbeatAllowed && now >= heartbeatSentMs + 15000) {
    ++heartbeatNumber;
    hvbytes hb;
    if (hvmsg_pack_heartbeat(heartbeatNumber, &hb) != 0) {
      hv_log(HV_LOG_WARN, "connect=%d, heartbeat pack failed", cid());
      return;
    }
    memcpy(buffer, hb.data(), hb.size());
    *length = static_cast<int>(hb.size());
    heartbeatAllowed = 0;
    hv_log(HV_LOG_TRACE, "connect=%d, send heartbeat", cid());
    heartbeatSentMs = now;
    return;
  }
  hvmsg_take_next(controlQueue_, normalQueue_, mediaQueue_, buffer, length);
}

bool CConnectionData::isLocalLink() const { return hasAnyLocal(letters); }

bool CConnectionData::isRelayLink() const { return connection->kind == 1 && !hasAnyLocal(letters); }

void CConnectionData::startLogin() {
  std::string joined = joinLetters(letters);
  bool local = isLocalLink();
  hv_login_body b;
  b.nbrno = device->nbrno;
  b.loginText = kLoginText;
  b.ip = connection->localAddress;
  if (local) {
    b.port1 = 0;
    b.port2 = connection->localPort;
    b.port3 = 0;
  } else {
    b.userId = hvcore_player()->userId();
    b.port1 = connection->localPort;
    b.port2 = hvcore_player()->listenPort();
    b.port3 = 0;
  }
  hvbytes out;
  if (hvmsg_pack_login(local ? MT_LOCAL_LOGIN : MT_LOGIN, b, &out) != 0) {
    hv_log(HV_LOG_WERROR, "connect=%d, login pack failed", cid());
    return;
  }
  queueControl(std::move(out));
  if (local)
    hv_log(HV_LOG_TRACE, "local connect=%d, start to login, %s", cid(), joined.c_str());
  else
    hv_log(HV_LOG_TRACE, "connect=%d, start to login, %s", cid(), joined.c_str());
}

void CConnectionData::answerInboundLogin() {
  hvbytes out;
  if (hvmsg_pack_result_text(MT_DEVICE_LOGIN_CLIENT_RES, 0, "", &out) != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, login res pack failed", cid());
    return;
  }
  queueControl(std::move(out));
  loggedIn = 1;
  heartbeatAllowed = 1;
  hv_log(HV_LOG_TRACE, "connect=%d, start to login res", cid());
}

void CConnectionData::sendListenAddress() {
  hv_listen_body b{hvcore_player()->userId(), device->nbrno, connection->localAddress, hvcore_player()->listenPort()};
  hvbytes out;
  if (hvmsg_pack_listen_addr(b, &out) != 0) {
    hv_log(HV_LOG_WERROR, "connect=%d, notify device phone listen addr, pack failed", cid());
    return;
  }
  if (queueControl(std::move(out)) == 0) listenAnnounced = 1;
}

int CConnectionData::sendPlayRequest(uint32_t hplayer, int needMedia, const std::string& user,
                                     const std::string& password) {
  if (!loggedIn) return 1;
  hv_request_body b{hvcore_player()->clientId(),
                    hvcore_player()->userId(),
                    device->nbrno,
                    hplayer,
                    static_cast<uint8_t>(needMedia),
                    user,
                    password};
  hvbytes out;
  if (hvmsg_pack_request(b, &out) != 0 || queueControl(std::move(out)) != 0) {
    hv_log(HV_LOG_WERROR, "connect=%d, request with device, pack failed", cid());
    return -1;
  }
  firstIFramePending = 1;
  hv_log(HV_LOG_TRACE, "connect=%d, request with device, need media data=%d", cid(), needMedia);
  return 0;
}

void CConnectionData::queuePacked(int packed, hvbytes&& out, const char* failed) {
  if (packed != 0) {
    hv_log(HV_LOG_WERROR, failed, cid());
    return;
  }
  queueControl(std::move(out));
}

void CConnectionData::sendCancel(uint32_t hplayer) {
  hv_log(HV_LOG_TRACE, "connect=%d, cancel request", cid());
  firstIFramePending = 0;
  mediaQueue_.clear();
  hv_cancel_body b{hvcore_player()->clientId(), hvcore_player()->userId(), device->nbrno, hplayer};
  hvbytes out;
  queuePacked(hvmsg_pack_cancel(MT_CANCEL, b, &out), std::move(out),
              "connect=%d, cancel request with device, pack failed");
}

void CConnectionData::sendOrderMedia() {
  hvbytes out;
  queuePacked(hvmsg_pack_byte(MT_ORDER_MEDIA, 0, &out), std::move(out), "connect=%d, order rt data, pack failed");
}

void CConnectionData::sendUnorderMedia() {
  hvbytes out;
  queuePacked(hvmsg_pack_byte(MT_UNORDER_MEDIA, 0, &out), std::move(out), "connect=%d, unorder rt data, pack failed");
}

int CConnectionData::sendTransmit(uint8_t type, uint32_t id, const uint8_t* data, int len, const std::string& user,
                                  const std::string& password, const char* failed, const char* packed) {
  hv_transmit_body b{hvcore_player()->clientId(), hvcore_player()->userId(), device->nbrno, user, password, id,
                     hvbytes(data, data + len)};
  hvbytes out;
  if (hvmsg_pack_transmit(type, b, &out) != 0 || queueControl(std::move(out)) != 0) {
    hv_log(HV_LOG_WARN, failed, cid());
    return -1;
  }
  hv_log(HV_LOG_TRACE, packed, cid());
  return 0;
}

int CConnectionData::sendDirectTransmit(uint32_t id, const uint8_t* data, int len, const std::string& user,
                                        const std::string& password) {
  return sendTransmit(MT_DIRECT_TRANSMIT, id, data, len, user, password, "connect=%d, direct transmit, pack failed",
                      "connect=%d, direct transmit, pack ok");
}

int CConnectionData::sendApWifiConfig(uint32_t id, const uint8_t* data, int len, const std::string& user,
                                      const std::string& password) {
  return sendTransmit(MT_AP_WIFI, id, data, len, user, password, "connect=%d, pack config wifi in AP mode failed",
                      "connect=%d, config wifi in AP mode, pack ok");
}

void CConnectionData::requestFunctionProperty() {
  hvbytes out;
  if (hvmsg_pack_switch1(&out) != 0) {
    hv_log(HV_LOG_WARN, "pack switch conn 1 failed");
    return;
  }
  queueControl(std::move(out));
}

void CConnectionData::readLoginProperty(const std::string& text) {
  std::string v;
  uint32_t a = 0;
  uint16_t p = 0;
  if (hv_get_field(text.c_str(), "upnpc_tcp=", &v) == 0 && parseAddrValue(v, &a, &p)) device->onUpnpAddr(a, p);
  if (hv_get_field(text.c_str(), "dct=", &v) == 0) {
    device->dct = static_cast<uint32_t>(strtoul(v.c_str(), nullptr, 10));
    hv_log(HV_LOG_TRACE, "connect=%d, get dct=%u", cid(), device->dct);
  }
  if (hv_get_field(text.c_str(), "tnt=", &v) == 0 && parseAddrValue(v, &a, &p)) {
    natTestAddress = a;
    natTestPort = p;
  }
  if (hv_get_field(text.c_str(), "eaddr=", &v) == 0 && parseAddrValue(v, &a, &p)) {
    externalAddress = a;
    externalPort = p;
    determineNatType();
  }
  if (hv_get_field(text.c_str(), "dnum=", &v) == 0) {
    long long n = strtoll(v.c_str(), nullptr, 10);
    delayCount = n >= 0 && n < 50 ? static_cast<uint32_t>(n) : 50;
    hv_log(HV_LOG_TRACE, "connect=%d, get dnum=%d", cid(), static_cast<int>(delayCount));
  }
  if (hv_get_field(text.c_str(), "dsc=", &v) == 0)
    hv_log(HV_LOG_TRACE, "connect=%d, get dsc=%u", cid(), static_cast<uint32_t>(strtoul(v.c_str(), nullptr, 10)));
}

void CConnectionData::determineNatType() {
  CHvPlayer* p = hvcore_player();
  if (p->needNatTest(externalAddress) && natTestAddress != 0 && natTestPort != 0) {
    const std::string server = hv_ip_to_string(natTestAddress);
    hv_log(HV_LOG_TRACE, "connect=%d, test nat type=%s:%d", cid(), server.c_str(), natTestPort);
    p->natTestsInProgress.insert(externalAddress);
    nat_test_request(server.c_str(), natTestPort, externalAddress);
    return;
  }
  uint32_t code = p->natTypeOf(externalAddress);
  if (code != 0) setNatType(externalAddress, code);
}

void CConnectionData::setNatType(uint32_t address, uint32_t code) {
  if (code == 0 || address != externalAddress) return;
  hv_log(HV_LOG_TRACE, "connect=%d, set nat_type=%d, %d", cid(), static_cast<int>(code), static_cast<int>(natType));
  natType = code;
}

void CConnectionData::p2pStep() {
  if (!hvcore_player()->weather_need_p2p_with_device(device->nbrno)) return;
  if ((natType & 0x3c) != 4) {
    determineNatType();
    return;
  }
  if (device->dct & 0x100) return;
  auto* k = new CKcpNatConnector(natType, device->nbrno, connection->connectId);
  if (k->ConnectOne(serverHost, static_cast<uint16_t>(serverPort), "P", nullptr) != 0) delete k;
}

void CConnectionData::onHeartbeatAnswer() {
  uint32_t elapsed = static_cast<uint32_t>(ne_now_ms() - heartbeatSentMs);
  rtt = (2 * elapsed + 8 * rtt) / 10;
  heartbeatAllowed = 1;
  hv_log(HV_LOG_TRACE, "connect=%d, receive heartbeat res, rtt=%u", cid(), rtt);
}

bool CConnectionData::deliverable() const {
  return device->hplayer != 0xFFFFFFFFu && !device->starting && device->current == connection;
}

void CConnectionData::deliver(int type, const uint8_t* data, uint32_t len, uint64_t ts, int flag) {
  hv_data_cb cb = hvcore_player()->dataCb;
  if (cb != nullptr) cb(device->hplayer, type, data, len, ts, flag);
}

int CConnectionData::handleMessage(uint8_t type, uint32_t headWord, const uint8_t* msg, int len) {
  CHvPlayer* p = hvcore_player();
  switch (type) {
    case MT_EXTERNAL_ADDR: {
      hv_external_addr m;
      if (hvmsg_unpack_external_addr(msg, len, &m) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack notify external addr failed", cid());
        return 0;
      }
      if (m.nbrno != device->nbrno) {
        hv_log(HV_LOG_WARN, "connect=%d, recv device external addr, but nbrno no-consist", cid());
        return 0;
      }
      if (m.poleType != 2) {
        hv_log(HV_LOG_WARN, "connect=%d, recv noitfy external addr, no-support pole type=%d", cid(), m.poleType);
        return 0;
      }
      CKcpConnector* k = p->findKcpConnector(m.session);
      if (k == nullptr) {
        hv_log(HV_LOG_WARN, "connect=%d, recv notify external addr, but kcp connector no-exist", cid());
        return 0;
      }
      hv_log(HV_LOG_TRACE, "connect=%d, recv device external addr", cid());
      k->onDeviceAddress(m.conv, m.ip, m.port);
      return 0;
    }
    case MT_NP2P: {
      uint32_t form = 0;
      if (len >= HVMSG_HEAD + 4) memcpy(&form, msg + HVMSG_HEAD, 4);
      if (form != 1) {
        hv_log(HV_LOG_WARN, "connect=%d, np2p recv unknown msg type %d", cid(), static_cast<int>(form));
        return 0;
      }
      hv_np2p m;
      if (hvmsg_unpack_np2p(msg, len, &m) != 0) {
        hv_log(HV_LOG_WARN, "unpack np2p kcp2 failed");
        return 0;
      }
      if (m.nbrno != device->nbrno) {
        hv_log(HV_LOG_WARN, "connect=%d, recv np2p kcp2, but nbrno no-consist", cid());
        return 0;
      }
      hv_log(HV_LOG_INFO, "connect=%d, recv np2p kcp2", cid());
      p->onNatAnswer(m.session, m.natType, m.ip, m.port1, m.port2, m.conv);
      return 0;
    }
    case MT_SWITCH_CONN_2: {
      hv_log(HV_LOG_INFO, "connect=%d, recv MT_REQUEST_SWITCH_CONNECTION_2", cid());
      hv_switch2 s;
      if (hvmsg_unpack_switch2(msg, len, &s) != 0) {
        hv_log(HV_LOG_WARN, "unpack switch conn 2 failed");
        return 0;
      }
      hv_log(HV_LOG_TRACE, "connect=%d, switch conn 2, result=%d", cid(), s.result);
      device->onSwitchAnswer(s.hplayer, s.result);
      return 0;
    }
    case MT_FUNCTION_PROPERTY: {
      hv_function_property fp;
      if (hvmsg_unpack_function_property(msg, len, &fp) != 0) {
        hv_log(HV_LOG_WARN, "unpack device function property failed");
        return 0;
      }
      device->onFunctionProperty(connection->connectId, fp.w, fp.text);
      return 0;
    }
    case MT_DEVICE_HEARTBEAT: {
      hvbytes out;
      if (hvmsg_pack_heartbeat_res(heartbeatNumber, &out) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, client heartbeat res, pack failed", cid());
        return 0;
      }
      hv_log(HV_LOG_TRACE, "connect=%d, receive heartbeat", cid());
      queueControl(std::move(out));
      return 0;
    }
    case MT_EXEC_RES: {
      std::string text;
      if (hvmsg_unpack_text(msg, len, &text) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, exec res unpack failed", cid());
        return 0;
      }
      printf("cmd res:\n%s\n", text.c_str());
      return 0;
    }
    case MT_O_FRAME:
    case MT_I_FRAME:
    case MT_P_FRAME:
    case MT_A_FRAME: {
      uint64_t ts = 0;
      const uint8_t* data = nullptr;
      int n = 0;
      if (hvmsg_unpack_frame(msg, len, &ts, &data, &n) != 0) {
        const char* what = type == MT_O_FRAME ? "O" : type == MT_I_FRAME ? "I" : type == MT_P_FRAME ? "P" : "A";
        hv_log(HV_LOG_WARN, "connect=%d, unpack %s frame failed", cid(), what);
        return 0;
      }
      if (!deliverable()) return 0;
      if (type == MT_I_FRAME && firstIFramePending) {
        firstIFramePending = 0;
        device->onFirstIFrame();
      }
      int dt = type == MT_O_FRAME ? 3 : type == MT_I_FRAME ? 1 : type == MT_P_FRAME ? 2 : 4;
      deliver(dt, data, static_cast<uint32_t>(n), ts, 0);
      return 0;
    }
    case MT_NORMAL_DATA: {
      if (len < HVMSG_HEAD) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack normal data failed", cid());
        return 0;
      }
      if (deliverable()) deliver(5, msg + HVMSG_HEAD, static_cast<uint32_t>(len - HVMSG_HEAD), 0, 0);
      return 0;
    }
    case MT_RECORD_DATA: {
      uint8_t inner = 0;
      uint64_t ts = 0;
      const uint8_t* data = nullptr;
      int n = 0;
      if (hvmsg_unpack_record(msg, len, &inner, &ts, &data, &n) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack record data failed", cid());
        return 0;
      }
      if (!deliverable()) return 0;
      int dt = 0;
      switch (inner) {
        case 10:
          dt = 10;
          break;
        case 67:
          dt = 3;
          break;
        case 68:
          dt = 1;
          break;
        case 69:
          dt = 2;
          break;
        case 70:
          dt = 4;
          break;
        default:
          hv_log(HV_LOG_WARN, "connect=%d, record data unknown inter type, %d", cid(), inner);
      }
      deliver(dt, data, static_cast<uint32_t>(n), ts, 1);
      return 0;
    }
    case MT_FILE_HEAD: {
      hv_file_head f;
      if (hvmsg_unpack_file_head(msg, len, &f) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack send file head failed", cid());
        return 0;
      }
      if (!deliverable()) return 0;
      hv_log(HV_LOG_TRACE, "recv file head, file_name=%s, file_len=%u", f.name.c_str(), f.length);
      fileBytes = 0;
      uint8_t rec[516] = {0};
      memcpy(rec, &f.length, 4);
      // Names of 512 bytes or more are cut to 511 so the record keeps its terminator.
      memcpy(rec + 4, f.name.data(), f.name.size() < 511 ? f.name.size() : 511);
      deliver(6, rec, 516, 0, 0);
      return 0;
    }
    case MT_FILE_DATA: {
      if (len < HVMSG_HEAD) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack send file data failed", cid());
        return 0;
      }
      if (!deliverable()) return 0;
      int n = len - HVMSG_HEAD;
      fileBytes += n;
      if (fileBytes >= 102400) {
        hvbytes out;
        if (hvmsg_pack_recv_notice(headWord, static_cast<uint32_t>(fileBytes), &out) != 0) {
          hv_log(HV_LOG_WARN, "pack client notify device recv data len failed");
          return 0;
        }
        queueControl(std::move(out));
        fileBytes = 0;
      }
      deliver(7, msg + HVMSG_HEAD, static_cast<uint32_t>(n), 0, 0);
      return 0;
    }
    case MT_FILE_TAIL: {
      uint32_t a = 0, status = 0;
      if (hvmsg_unpack_file_tail(msg, len, &a, &status) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack send file tail failed", cid());
        return 0;
      }
      if (!deliverable()) return 0;
      uint8_t rec[5];
      rec[0] = status == 0 ? 1 : 2;
      memcpy(rec + 1, &status, 4);
      deliver(8, rec, 5, 0, 0);
      return 0;
    }
    case MT_REFUSED:
      hv_log(HV_LOG_WARN, "connect=%d, unsuport this", cid());
      return 0;
    case MT_NEW_RELAY: {
      std::string text;
      std::vector<hv_relay_entry> entries;
      if (hvmsg_unpack_new_relay(msg, len, &text, &entries) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack new relay svr addr failed", cid());
        return 0;
      }
      // Relay notices count only on a logged-in link.
      if (loggedIn) device->onNewRelayServers(entries);
      return 0;
    }
    case MT_UPNP_ADDR: {
      hv_upnp_addr u;
      if (hvmsg_unpack_upnp(msg, len, &u) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack upnp external addr failed", cid());
        return 0;
      }
      hv_log(HV_LOG_TRACE, "connect=%d, %s, %u:%d, %d", cid(), u.text.c_str(), u.ip, u.port, u.usable);
      // Only logged-in links, and only addresses a connection can really go to.
      if (u.usable == 1 && !(device->dct & 0x20) && loggedIn && u.ip != 0 && (ntohl(u.ip) >> 24) < 224)
        device->onUpnpAddr(u.ip, u.port);
      return 0;
    }
    case MT_LOGIN_RES:
    case MT_LOCAL_LOGIN_RES: {
      bool local = type == MT_LOCAL_LOGIN_RES;
      uint32_t result = 0;
      std::string property;
      if (hvmsg_unpack_result_text(msg, len, &result, &property) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, login respone unpack failed", cid());
        return 0;
      }
      unsigned long long tm = ne_now_ms() - createdMs;
      if (result != 0) {
        hv_log(HV_LOG_TRACE,
               local ? "local connect=%d, login failed, nbrno no consistent, tm=%llu"
                     : "connect=%d, login success, but device offline, tm=%llu",
               cid(), tm);
        return 1;
      }
      loggedIn = 1;
      heartbeatAllowed = 1;
      if (local) {
        hv_log(HV_LOG_TRACE, "local connect=%d, login success, tm=%llu", cid(), tm);
        return 0;
      }
      hv_log(HV_LOG_TRACE, "connect=%d, login success, property=%s, tm=%llu", cid(), property.c_str(), tm);
      sendListenAddress();
      readLoginProperty(property);
      device->onLoggedIn(this);
      if (!(device->dct & 0x04)) {
        auto* k = new CKcpConnector(device->nbrno, connection->connectId);
        if (k->ConnectOne(serverHost, static_cast<uint16_t>(serverPort), "P", nullptr) != 0) delete k;
      }
      return 0;
    }
    case MT_HEARTBEAT_RES:
      onHeartbeatAnswer();
      return 0;
    case MT_REQUEST_RES: {
      hv_request_res r;
      if (hvmsg_unpack_request_res(msg, len, &r) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack client request with device data failed", cid());
        return 0;
      }
      hv_log(HV_LOG_TRACE, "connect=%d, recv client request with device res. result=%d", cid(), r.result);
      if (r.result == 3) {
        uint32_t before = device->hplayer;
        if (device->onPlayAnswer(this, r.hplayer, 3) == 4) {
          hv_log(HV_LOG_TRACE, "connect=%d, user name or pw wrong", cid());
          if (p->connectedCb != nullptr) p->connectedCb(before, 2, 2);
        }
      } else if (r.result == 1) {
        int rc = device->onPlayAnswer(this, r.hplayer, 1);
        if (rc == 1) {
          hv_log(HV_LOG_TRACE, "connect=%d, good", cid());
          if (p->connectedCb != nullptr) p->connectedCb(device->hplayer, 1, 0);
        } else if (rc == 2) {
          hv_log(HV_LOG_TRACE, "connect=%d, user cancel play already", cid());
          sendCancel(r.hplayer);
        } else if (rc == 3) {
          hv_log(HV_LOG_TRACE, "connect=%d, config WIFI in AP mode good", cid());
        }
      }
      return 0;
    }
    case MT_OFFLINE:
      hv_log(HV_LOG_TRACE, "connect=%d, recv device conn offline", cid());
      return 1;
    case MT_REPORT_RES: {
      std::string text;
      if (hvmsg_unpack_text(msg, len, &text) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack report play info res failed", cid());
        return 0;
      }
      hv_log(HV_LOG_TRACE, "connect=%d, report play res=%s", cid(), text.c_str());
      return 0;
    }
    default:
      hv_log(HV_LOG_WARN, "connect=%d, receive unknown msg type %d", cid(), type);
      return 0;
  }
}
