#include "connectlib/hvplayer/lookup.h"

#include "connectlib/hv_log.h"
#include "connectlib/hvplayer/hv_msg.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/net_engine.h"

CLookupDeviceAddr::CLookupDeviceAddr(std::vector<std::string> n, std::string host, uint32_t port, CHvPlayer* player)
    : numbers(std::move(n)), serverHost_(std::move(host)), serverPort_(port), player_(player) {
  answers.assign(numbers.size(), std::string());
}

CLookupDeviceAddr::~CLookupDeviceAddr() { hv_log(HV_LOG_TRACE, "lookup device addr destructor"); }

int CLookupDeviceAddr::start() {
  auto* c = new CTcpConnector;
  if (c->ConnectOne(serverHost_, static_cast<uint16_t>(serverPort_), "m", this) != 0) {
    hv_log(HV_LOG_WARN, "connector connect failed");
    end();
    return -1;
  }
  connector_ = c;
  return 0;
}

void CLookupDeviceAddr::report(int result) {
  if (reported_) return;
  reported_ = true;
  player_->onLookupDeviceAddrs(result, numbers, answers);
}

void CLookupDeviceAddr::end() {
  if (ending_) return;
  ending_ = true;
  if (connection_ != nullptr) {
    connection_->owner = nullptr;
    connection_->Destroy();
    connection_ = nullptr;
  }
  ne_post_local(deleteEvent, 0, this, nullptr);
}

void CLookupDeviceAddr::deleteEvent(uint32_t id, void* a, void*) {
  if (id != 0) {
    hv_log(HV_LOG_WARN, "request relay svr addrd, unknown event type=%u", id);
    return;
  }
  hv_log(HV_LOG_TRACE, "request relay svr addr, delete this");
  delete static_cast<CLookupDeviceAddr*>(a);
}

void CLookupDeviceAddr::onConnect(CConnector*, CConnection* connection) {
  connector_ = nullptr;
  connection_ = connection;
  if (connection == nullptr) {
    hv_log(HV_LOG_WARN, "request relay svr addr, connector cb failed");
    report(-1);
    end();
    return;
  }
  hvbytes out;
  if (hvmsg_pack_addr_request(player_->userId(), numbers, &out) != 0 ||
      connection->Send(out.data(), static_cast<int>(out.size())) != 0) {
    hv_log(HV_LOG_WARN, "lookup device addr, pack failed");
    report(-1);
    end();
    return;
  }
  hv_log(HV_LOG_TRACE, "start to send request device addrs");
}

int CLookupDeviceAddr::onRead(CConnection* connection, const uint8_t* data, int length) {
  if (length < HVMSG_HEAD) return 0;
  hvmsg h = hvmsg_peek_head(data);
  if (h.bodyLen > HVMSG_MAX_BODY) {
    hv_log(HV_LOG_WARN, "connect=%d, read len=%d, too longer", static_cast<int>(connection->connectId),
           static_cast<int>(h.bodyLen));
    return -1;
  }
  int total = HVMSG_HEAD + static_cast<int>(h.bodyLen);
  if (length < total) return 0;
  if (h.type == MT_DEVICE_ADDR) {
    std::vector<std::string> nums, texts;
    if (hvmsg_unpack_addr_answer(data, total, &nums, &texts) != 0) {
      hv_log(HV_LOG_WARN, "reqest login id main, unpack failed");
      report(-1);
    } else {
      hv_log(HV_LOG_TRACE, "request server addr, recv res");
      answers = texts;
      report(0);
    }
  } else {
    hv_log(HV_LOG_WARN, "request server addr, recv unknown msg type=%d", h.type);
    report(-1);
  }
  end();
  return -1;
}

void CLookupDeviceAddr::onWritable(CConnection*, uint8_t*, int* length) {
  *length = 0;
  hv_log(HV_LOG_TRACE, "request server addr, send msg cb");
}

void CLookupDeviceAddr::onClose(CConnection*) {
  hv_log(HV_LOG_TRACE, "request server addr, conn close");
  connection_ = nullptr;
  report(-1);
  end();
}
