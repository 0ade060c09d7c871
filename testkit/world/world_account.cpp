#include "testkit/world/world_account.h"

#include <json/writer.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/base/crypto.h"
#include "testkit/account/fake_web_services.h"

namespace tk::world {

Json::Value AccountSigningForTests::json() const {
  Json::Value v(Json::objectValue);
  v["multiplier"] = multiplier;
  v["modulus"] = modulus;
  v["mask"] = mask;
  v["salt"] = salt;
  return v;
}

std::string AccountSigningForTests::sign(const std::string& account, const std::string& code, int32_t nonce) const {
  // Two's-complement wrap of the product and the sum, as 32-bit arithmetic gives them.
  const int64_t product = int64_t(nonce) * multiplier;
  const uint32_t wrapped = uint32_t(uint64_t(product) & 0xffffffffu) + uint32_t(nonce % modulus);
  const int32_t mixed = int32_t(wrapped ^ uint32_t(mask));
  return tv::md5Hex(account + code + std::to_string(mixed) + salt);
}

struct AccountRoutes::State {
  AccountSigningForTests signing;
  mutable std::mutex mu;
  std::set<std::string> accounts{"demo"};  // guarded by mu
};

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::map<std::string, std::string> queryOf(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at <= query.size()) {
    const size_t amp = query.find('&', at);
    const std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = pair.find('=');
    if (!pair.empty()) out[unescape(pair.substr(0, eq))] = eq == std::string::npos ? "" : unescape(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

// A seven-digit nonce as the application sends it, or nothing.
bool nonceOf(const std::map<std::string, std::string>& q, int32_t& out) {
  auto it = q.find("type");
  if (it == q.end() || it->second.size() != 7) return false;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  if (!end || *end || v < 1000000 || v > 9999999) return false;
  out = int32_t(v);
  return true;
}

std::string get(const std::map<std::string, std::string>& q, const char* key) {
  auto it = q.find(key);
  return it == q.end() ? "" : it->second;
}

}  // namespace

AccountRoutes::AccountRoutes(const Route& route) : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  route("/accountManage/accountisExist.do", [weak](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    std::lock_guard<std::mutex> lock(s->mu);
    return webOk(s->accounts.count(get(q, "account")) ? R"({"isExist":"true"})" : R"({"isExist":"false"})");
  });
  route("/accountManage/accountsendValidateCode4APP.do", [weak](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    int32_t nonce = 0;
    if (!nonceOf(q, nonce) || get(q, "sig") != s->signing.sign(get(q, "account"), "", nonce))
      return webError("415", "bad signature");
    return webOk("{}");
  });
  route("/accountManage/accountCheckcode.do", [weak](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    int32_t nonce = 0;
    const std::string code = get(q, "validateCode");
    if (!nonceOf(q, nonce) || get(q, "sig") != s->signing.sign(get(q, "account"), code, nonce))
      return webError("415", "bad signature");
    return webOk(code == kCode ? R"({"validate":true})" : R"({"validate":false})");
  });
  route("/accountManage/accountregister.do", [weak](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    const std::string account = get(q, "account");
    if (get(q, "validateCode") != kCode) return webError("414", "wrong code");
    if (get(q, "password").size() < 6) return webError("416", "password too short");
    std::lock_guard<std::mutex> lock(s->mu);
    if (!s->accounts.insert(account).second) return webError("417", "already registered");
    return webOk("{}");
  });
  route("/otherManage/hvVisit.do", [](const HttpServer::Request&) { return webOk(R"({"open":1})"); });
}

AccountRoutes::~AccountRoutes() = default;

const AccountSigningForTests& AccountRoutes::signing() const { return state_->signing; }

bool AccountRoutes::registered(const std::string& account) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->accounts.count(account) > 0;
}

}  // namespace tk::world
