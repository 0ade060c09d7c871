/*
 * Leads a client looking up one device id from the configuration reply to the status index, then
 * to the device management server, and on to the relay the test names. The configuration reply is
 * fixed when it is set, while the two datagram servers parse each request and echo its message id
 * into the answer. Hosts and ports are read from the fakes during the call, so they need their
 * final ports before it.
 */
#include "testkit/vtlsrv/relay_route.h"

#include <vector>

#include "vtlpdms_adk.pb.h"
#include "vtlpdsidx_adk.pb.h"

namespace tk::vtlsrv {

std::vector<std::string> answerDeviceManagement(const Datagram& d, const std::string& eid, const std::string& dmsHost,
                                                int dmsPort) {
  std::vector<std::string> out;
  vtlpdsidx::adk::GetDevDmsReq q;
  if (d.kind != 3 || d.number != 1 || !q.ParseFromString(d.body)) return out;
  vtlpdsidx::adk::GetDevDmsResp a;
  a.set_msg_id(q.msg_id());
  a.set_resp_code(vtlpdsidx::base::RC_SUCCESS);
  auto* info = a.add_dms_list();
  info->set_uoid_eid(eid);
  auto* e = info->add_dms_list();
  e->set_poid_eid("dms-a");
  addIpv4(e->mutable_addr()->mutable_addr(), dmsHost);
  e->mutable_addr()->set_udp_port(uint32_t(dmsPort));
  out.push_back(serverMessage(3, 1, 2, a.SerializeAsString()));
  return out;
}

void scriptRelayRoute(FakeCss& css, FakeUdp& dsidx, FakeUdp& dms, const std::string& eid, uint32_t region,
                      std::function<RelayEndpoint()> relay) {
  vtlpcss::adk::GetDsidxResp r;
  r.set_region_code(region);
  r.set_isp_code(5);
  addCssGroup(&r, region, "css-a", css.host(), uint32_t(css.port()));
  addDsidx(&r, true, "dsidx-a", dsidx.host(), 0, uint32_t(dsidx.port()));
  css.setReply(r);
  std::string dmsHost = dms.host();
  int dmsPort = dms.port();
  // The captures are copies, so the script does not depend on this function's arguments or locals
  // after it returns.
  dsidx.setScript(
      [eid, dmsHost, dmsPort](const Datagram& d) { return answerDeviceManagement(d, eid, dmsHost, dmsPort); });
  dms.setScript([eid, relay](const Datagram& d) {
    std::vector<std::string> out;
    vtlpdms::adk::ConnectDevReq q;
    if (d.kind != 2 || d.number != 32 || !q.ParseFromString(d.body)) return out;
    // Called only once a request has been accepted, from whichever thread runs the script, so
    // whatever the callback refers to must live as long as the script does.
    RelayEndpoint to = relay();
    vtlpdms::adk::ConnectDevResp a;
    a.set_msg_id(q.msg_id());
    a.set_resp_code(vtlpdms::base::RC_SUCCESS);
    a.set_uoid_eid(eid);
    a.set_link_key("link-key-1");
    a.set_edk_conn_protocol(vtlpdms::base::CONN_PROTOCOL_UDP);
    a.set_encryption_type(1);
    auto* grp = a.add_rmts_list();
    grp->set_poid_eid("mts-a");
    auto* ra = grp->add_addr();
    addIpv4(ra->mutable_addr(), to.host);
    ra->set_udp_port(uint32_t(to.port));
    out.push_back(serverMessage(2, 32, 2, a.SerializeAsString()));
    return out;
  });
}

}  // namespace tk::vtlsrv
