#include "app/gateway/GatewayRequests.h"

#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayPush.h"
#include "app/gateway/GatewayUi.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "gateway.pb.h"
#include "nwkmgr.pb.h"

namespace gateway {

int sendDeviceName(const std::string& number, uint64_t ieee, uint32_t endpoint, const std::string& name) {
  gw::GwWriteDeviceAttributeReq request;
  request.set_cmdid(gw::GW_WRITE_DEVICE_ATTRIBUTE_REQ);
  request.set_clusterid(0);
  auto* to = request.mutable_dstaddress();
  to->set_addresstype(gw::UNICAST);
  to->set_ieeeaddr(ieee);
  to->set_endpointid(endpoint);
  auto* record = request.add_attributerecordlist();
  record->set_attributeid(16);
  record->set_attributetype(gw::ZCL_DATATYPE_CHAR_STR);
  record->set_attributevalue(name);
  return sendMessage(number, kGatewaySubsystem, request);
}

int sendPermitJoin(const std::string& number, uint32_t seconds) {
  nw::NwkSetPermitJoinReq request;
  request.set_cmdid(nw::NWK_SET_PERMIT_JOIN_REQ);
  request.set_permitjoin(nw::PERMIT_LOCAL);
  request.set_permitjointime(seconds);
  return sendMessage(number, kNetworkManager, request);
}

void requestLockTime(const std::string& ieee, std::function<void(const Json::Value& data)> answer) {
  ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = ieee;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kThirdService, kGetLockTimePath), kGetLockTimePath, p,
      [answer = std::move(answer)](const Json::Value& data) {
        ProgressHUD::dismiss();
        answer(data);
      },
      [](const HVNetError& e) { ProgressHUD::showSuccess(e.errormsg); });
}

}  // namespace gateway
