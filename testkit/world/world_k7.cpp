/*
 * Serves the two K7 routes of the simulated device service: the last ring-off time and the signed
 * stop-ring call. Both parse the query with fieldsOf; the second also recomputes the signature
 * with md5Of. Each stop-ring call, accepted or refused, is stored under mu_, where stopRings reads
 * it. The stop-ring handler keeps `this`, so the K7Side must outlive the routes it installed.
 */
#include "testkit/world/world_k7.h"

#include <mbedtls/md.h>

#include <cstdio>
#include <cstdlib>

#include "testkit/account/fake_web_services.h"

namespace tk::world {

namespace {

std::string md5Of(const std::string& text) {
  unsigned char d[16] = {};
  mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_MD5), reinterpret_cast<const unsigned char*>(text.data()),
             text.size(), d);
  char out[33] = {};
  // Each call writes two digits and a terminator that the next one overwrites, hence 33 bytes for
  // 32 digits. The digits are lower case, and the signature is compared exactly.
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", d[i]);
  return out;
}

std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex = s.substr(i + 1, 2);
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      // Both characters must be hex digits: "%3A" becomes ":", while "%zz" or a "%" with fewer
      // than two characters after it stays as it is.
      if (end == hex.c_str() + 2) {
        out += char(v);
        i += 2;
        continue;
      }
    }
    out += s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

std::map<std::string, std::string> fieldsOf(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t amp = text.find('&', at);
    const std::string part = text.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = part.find('=');
    // Decoded only after the split, so an escaped "&" or "=" stays inside its value. "a=b=c" gives
    // a the value "b=c", a part without "=" gets an empty value, and the last of two equal names
    // wins.
    if (!part.empty()) out[decode(part.substr(0, eq))] = eq == std::string::npos ? "" : decode(part.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

const HttpServer::Response kRefused =
    webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"403","msg":"not signed"}})");

}  // namespace

void K7Side::install(const Route& route) {
  route("/deviceManage/deviceRingOffTime.do", [](const HttpServer::Request& r) {
    if (fieldsOf(r.query)["deviceGuid"] != kNumber) return webOk(R"({"ringOffTime":""})");
    return webOk(R"({"ringOffTime":"2020-01-01 00:00:00"})");
  });
  route("/deviceManage/deviceK7Push.do", [this](const HttpServer::Request& r) {
    StopRing s;
    s.query = fieldsOf(r.query);
    // Looking a name up with [] adds it when absent, so the stored query can hold empty fields
    // that the phone did not send.
    auto& q = s.query;
    s.signedRight = q["deviceGuid"] == kNumber && q["status"] == "0" && q["cmd"] == "4" && !q["domain"].empty() &&
                    q["signure"] == md5Of(std::string(kSalt) + q["deviceGuid"] + "04" + q["domain"]);
    s.session = !q["sid"].empty();
    std::fprintf(stderr, "world: K7 stop-ring for %s, signature %s, session %s\n", q["deviceGuid"].c_str(),
                 s.signedRight ? "right" : "wrong", s.session ? "given" : "missing");
    // Worked out before s is moved into the list, so the reply can be built without the lock.
    const bool ok = s.signedRight && s.session;
    {
      std::lock_guard<std::mutex> g(mu_);
      stops_.push_back(std::move(s));
    }
    return ok ? webOk("{}") : kRefused;
  });
}

std::vector<K7Side::StopRing> K7Side::stopRings() const {
  std::lock_guard<std::mutex> g(mu_);
  return stops_;
}

}  // namespace tk::world
