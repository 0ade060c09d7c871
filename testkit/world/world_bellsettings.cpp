/*
 * Serves one fixed details record over a single route, building the JSON anew for each matching
 * request.
 */
#include "testkit/world/world_bellsettings.h"

#include <json/writer.h>

#include "testkit/account/fake_web_services.h"
#include "testkit/world/world_doorbell.h"

namespace tk::world {

Json::Value bellDetail() {
  Json::Value d(Json::objectValue);
  d["nBatteryVal"] = 60;
  d["IP"] = "127.0.0.11";
  d["nNetQuality"] = 80;
  d["GateWay"] = "127.0.0.1";
  d["CloudRecResolution"] = "1280x720";
  return d;
}

void installBellSettings(const BellSettingsRoute& route) {
  route("/ThirdService/doorbell/detail4APP", [](const HttpServer::Request& r) {
    // The number is looked for in the raw query text; a request without it gets HTTP status 200
    // with the failure inside the body.
    if (r.query.find(std::string("deviceGuid=") + DoorbellSide::kNumber) == std::string::npos)
      return webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"404","msg":"no such bell"}})");
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return webOk(Json::writeString(w, bellDetail()));
  });
}

}  // namespace tk::world
