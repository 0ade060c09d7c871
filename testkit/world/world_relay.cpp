#include "testkit/world/world_relay.h"

#include <vector>

#include "testkit/vtlsrv/relay_route.h"
#include "testkit/world/world_devices.h"
#include "vtlpdms_adk.pb.h"

namespace tk::world {

namespace {

// The value of one character of a relay-service id; "I" and "S" stand for zero, "0", "O" and "Z" are not used.
int idCharValue(char c) {
  if (c == 'I' || c == 'S') return 0;
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'H') return 10 + (c - 'A');
  if (c >= 'J' && c <= 'N') return 18 + (c - 'J');
  if (c >= 'P' && c <= 'R') return 23 + (c - 'P');
  if (c >= 'T' && c <= 'Y') return 26 + (c - 'T');
  return -1;
}

}  // namespace

int relayRegionOf(const std::string& eid) {
  if (eid.size() < 5) return -1;
  const int hi = idCharValue(eid[3]), lo = idCharValue(eid[4]);
  return hi < 0 || lo < 0 ? -1 : hi * 32 + lo;
}

RelayService::RelayService(vtlsrv::FakeCss& css, const std::string& eid, int devicePort) {
  vtlsrv::FakeTcpRelay::Options o;
  o.devicePort = uint16_t(devicePort);
  relay_ = std::make_unique<vtlsrv::FakeTcpRelay>("127.0.0.23", o);
  // The world stays up for hours in the main job: its servers keep only their newest records.
  relay_->keepAtMost(kDeviceLogKeep);
  dsidx_.keepAtMost(kDeviceLogKeep);
  dms_.keepAtMost(kDeviceLogKeep);

  const uint32_t region = uint32_t(relayRegionOf(eid));
  vtlpcss::adk::GetDsidxResp r;
  r.set_region_code(region);
  r.set_isp_code(5);
  vtlsrv::addCssGroup(&r, region, "css-world", css.host(), uint32_t(css.port()));
  vtlsrv::addDsidx(&r, true, "dsidx-world", dsidx_.host(), 0, uint32_t(dsidx_.port()));
  css.setReply(r);

  const std::string dmsHost = dms_.host();
  const int dmsPort = dms_.port();
  dsidx_.setScript([eid, dmsHost, dmsPort](const vtlsrv::Datagram& d) {
    return vtlsrv::answerDeviceManagement(d, eid, dmsHost, dmsPort);
  });
  // The camera speaks TCP, so the device-management server names the relay's TCP port.
  const std::string relayHost = relay_->host();
  const int relayPort = relay_->port();
  dms_.setScript([eid, relayHost, relayPort](const vtlsrv::Datagram& d) {
    std::vector<std::string> out;
    vtlpdms::adk::ConnectDevReq q;
    if (d.kind != 2 || d.number != 32 || !q.ParseFromString(d.body) || q.uoid_eid() != eid) return out;
    vtlpdms::adk::ConnectDevResp a;
    a.set_msg_id(q.msg_id());
    a.set_resp_code(vtlpdms::base::RC_SUCCESS);
    a.set_uoid_eid(eid);
    a.set_link_key("world-link-key");
    a.set_edk_conn_protocol(vtlpdms::base::CONN_PROTOCOL_TCP);
    a.set_encryption_type(1);
    auto* group = a.add_rmts_list();
    group->set_poid_eid("mts-world");
    auto* addr = group->add_addr();
    vtlsrv::addIpv4(addr->mutable_addr(), relayHost);
    addr->set_tcp_port(uint32_t(relayPort));
    out.push_back(vtlsrv::serverMessage(2, 32, 2, a.SerializeAsString()));
    return out;
  });
}

RelayService::~RelayService() = default;

}  // namespace tk::world
