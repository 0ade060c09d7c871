// Replies of the application's web services, any bytes as a JSON reply over loopback HTTP: the envelope
// must be taken apart into exactly one of the success or failure blocks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/HVAFNetWorkingHelp.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/foundation/http_server.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The foundation layer (own sandbox folder, removed with it) and the server, for the whole run.
struct Rig {
  tk::FoundationScope scope;
  tk::HttpServer server;
};

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<Bytes>& seeds) {
  // The envelopes of the web helper's tests, and data of each JSON type.
  seeds = {
      text(R"({"root":{"result":"true","data":[1]}})"),
      text(R"({"root":{"result":"true","data":{"list":[{"id":"a","n":1.5,"ok":true}],"total":2}}})"),
      text(R"({"root":{"result":"true","data":"text"}})"),
      text(R"({"root":{"result":"true","data":null}})"),
      text(R"({"root":{"result":"false","errorCode":"403","msg":"expired"}})"),
      text(R"({"root":{"result":"false","errorCode":205,"msg":"bad"}})"),
      text(R"({"root":{"result":"false","msg":"x"}})"),
      text(R"([1,2])"),
  };
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"reply data", "reply error"}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;  // its sandbox folder goes at exit
  auto& h = HVAFNetWorkingHelp::sharedAFNetWorking();
  for (const auto& [command, url] : h.requestDict()) h.finish(command);
  const std::string body(reinterpret_cast<const char*>(data), size);
  rig.server.route("GET", "/svc/x.do", tk::webRaw(200, "application/json", body));
  bool done = false;
  Json::Value params;
  params["sid"] = "s";
  h.requestWithUrl(
      rig.server.url("/svc/x.do"), "/x.do", params,
      [&](const Json::Value&) {
        TollivaneFuzzReached("reply data");
        done = true;
      },
      [&](const HVNetError& e) {
        if (e.code != -1) TollivaneFuzzReached("reply error");  // -1: no JSON reply at all
        done = true;
      });
  rig.scope.runUntil([&] { return done; }, 5000);
  rig.scope.runUntilIdle();
  return 0;
}
