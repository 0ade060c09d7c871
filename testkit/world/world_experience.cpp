/*
 * Answers a visit report and a request for a stream address, each only after its signature has
 * been worked out again and compared. Both handlers read the number from `type`, pass it through
 * `ExperienceSigning::sign` and differ in the prefix they sign. Nothing is kept between requests.
 */
#include "testkit/world/world_experience.h"

#include <cstdlib>

#include "platform/base/crypto.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/world/world_query.h"

namespace tk::world {

namespace {

// The random number of a signed request: seven decimal digits.
bool randomOf(const Query& q, int32_t& r) {
  const std::string t = valueOf(q, "type");
  if (t.size() != 7 || t.find_first_not_of("0123456789") != std::string::npos) return false;
  r = int32_t(std::strtol(t.c_str(), nullptr, 10));
  // Refuses a leading zero: "0123456" would become 123456 and lose a digit when signed.
  return r >= 1000000;
}

}  // namespace

std::string ExperienceSigning::sign(const std::string& prefix, int32_t r) {
  // Wrapping 32-bit arithmetic: the product and the sum are taken modulo 2^32.
  const uint32_t sum = uint32_t(r % kModulus) + uint32_t(uint64_t(int64_t(r) * kMultiplier));
  const int32_t mixed = int32_t(sum ^ uint32_t(kMask));
  return tv::md5Hex(prefix + std::to_string(mixed) + kSalt);
}

void installExperience(const Route& route, int rtmpPort) {
  route("/otherManage/hvVisitClick.do", [](const HttpServer::Request& request) {
    const Query q = queryOf(request.query);
    int32_t r = 0;
    if (!randomOf(q, r) || valueOf(q, "sig") != ExperienceSigning::sign("1", r))
      return webError("415", "bad signature");
    return webOk("{}");
  });
  route("/ThirdService/device/smUrl", [rtmpPort](const HttpServer::Request& request) {
    const Query q = queryOf(request.query);
    const std::string device = valueOf(q, "deviceGuid"), channel = valueOf(q, "channelId");
    int32_t r = 0;
    // The channel comes before the device in the prefix; the other order gives another signature.
    if (!randomOf(q, r) || valueOf(q, "sig") != ExperienceSigning::sign(channel + device, r))
      return webError("415", "bad signature");
    if (device != ExperienceSigning::kDevice || channel != "00") return webError("450", "No such camera");
    return webOk(R"({"url":"rtmp://127.0.0.1:)" + std::to_string(rtmpPort) + "/live/" + device + R"("})");
  });
}

}  // namespace tk::world
