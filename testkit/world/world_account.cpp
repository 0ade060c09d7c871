/*
 * Answers the account web paths from a map of profiles kept in one State, which the constructor
 * creates, seeds with the demo account and hands weakly to the handlers. A request is split into a
 * query map, checked for a signature, a code or a session as its path demands, and then reads or
 * changes a profile under the mutex. The signed paths rebuild the signature from the request's own
 * values and compare. The paths of a logged-in account share one helper that joins a valid session
 * id to the account the callback names. The accessors at the end read the same map under the same
 * lock, so they show what the handlers stored.
 */
#include "testkit/world/world_account.h"

#include <json/writer.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/base/crypto.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/world/world_query.h"

namespace tk::world {

Json::Value AccountSigningForTests::json() const {
  Json::Value v(Json::objectValue);
  v["multiplier"] = multiplier;
  v["modulus"] = modulus;
  v["mask"] = mask;
  v["salt"] = salt;
  return v;
}

// With the default constants a nonce of 1000000 gives the product 131000000 plus the remainder 27,
// so 131000027 (0x07cee6db); xor with the mask gives 0x0794da4d, and "127195725" is what goes
// between the code and the salt. Seven-digit nonces stay below 2^31 with this multiplier; a larger
// one reaches the wrap. `modulus` must not be zero.
std::string AccountSigningForTests::sign(const std::string& account, const std::string& code, int32_t nonce) const {
  // Two's-complement wrap of the product and the sum, as 32-bit arithmetic gives them.
  const int64_t product = int64_t(nonce) * multiplier;
  // The product is formed in 64 bits and the sum in unsigned ones because overflow of a signed int
  // is undefined in C++, while unsigned addition wraps modulo 2^32.
  const uint32_t wrapped = uint32_t(uint64_t(product) & 0xffffffffu) + uint32_t(nonce % modulus);
  // Signed again before printing: a value with its top bit set goes into the hashed text with a
  // minus sign.
  const int32_t mixed = int32_t(wrapped ^ uint32_t(mask));
  return tv::md5Hex(account + code + std::to_string(mixed) + salt);
}

// `signing` and `whoIsIn` are set before the first route is added and not changed afterwards, so
// the handlers read them without the lock; the map and the counter need it.
struct AccountRoutes::State {
  // The constructor fills the demo account by a braced list in this member order; moving a member
  // would put its values in the wrong fields without a compile error.
  struct Profile {
    std::string password, nickName, phone, mail, userId;
  };
  AccountSigningForTests signing;
  WhoIsIn whoIsIn;
  mutable std::mutex mu;
  std::map<std::string, Profile> accounts;  // guarded by mu
  int nextUserId = 1002;                    // guarded by mu
};

namespace {

// A seven-digit nonce as the application sends it, or nothing.
bool nonceOf(const Query& q, int32_t& out) {
  // The nonce travels in the parameter `type`, which the binding path further down uses for the
  // kind of address instead.
  auto it = q.find("type");
  if (it == q.end() || it->second.size() != 7) return false;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  // strtol also takes a leading space or sign, but in seven characters that leaves six digits at
  // most, below the lower bound; "0123456" fails the same way.
  if (!end || *end || v < 1000000 || v > 9999999) return false;
  out = int32_t(v);
  return true;
}

// Characters as UTF-8 counts them (a lead byte each).
size_t characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

bool looksLikeMail(const std::string& s) {
  const size_t at = s.find('@');
  return at != std::string::npos && at > 0 && s.find('.', at) != std::string::npos && s.back() != '.' &&
         s.find_first_of(" \t") == std::string::npos;
}

// Eleven digits beginning with 1, as in kDemoPhone. The length test comes first so that s[0]
// exists.
bool looksLikeMobile(const std::string& s) {
  if (s.size() != 11 || s[0] != '1') return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The password rule the service holds to: 6 to 20 characters, given twice alike.
const char* passwordFault(const Query& q) {
  // Gives the message for the 416 reply, or null when the new password is accepted. The length is
  // counted in bytes, unlike the nickname's, which goes through characters().
  const std::string fresh = valueOf(q, "newPwd");
  if (fresh != valueOf(q, "confirmPwd")) return "The new passwords differ";
  if (fresh.size() < 6 || fresh.size() > 20) return "The password needs 6 to 20 characters";
  return nullptr;
}

}  // namespace

AccountRoutes::AccountRoutes(const Route& route, WhoIsIn whoIsIn) : state_(std::make_shared<State>()) {
  state_->whoIsIn = std::move(whoIsIn);
  state_->accounts[kDemoUser] = {kDemoPassword, "", kDemoPhone, "", "1001"};
  // The handlers may outlive this object inside the server. A weak pointer lets them answer 500
  // then, where a shared one would keep the State alive as long as the routes.
  std::weak_ptr<State> weak = state_;
  route("/accountManage/accountisExist.do", [weak](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    std::lock_guard<std::mutex> lock(s->mu);
    return webOk(s->accounts.count(valueOf(q, "account")) ? R"({"isExist":"true"})" : R"({"isExist":"false"})");
  });
  route("/accountManage/accountsendValidateCode4APP.do", [weak](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    int32_t nonce = 0;
    // No code exists at this step, so the signature is made over an empty one. Nothing is stored:
    // the code that the later steps accept is the constant kCode.
    if (!nonceOf(q, nonce) || valueOf(q, "sig") != s->signing.sign(valueOf(q, "account"), "", nonce))
      return webError("415", "bad signature");
    return webOk("{}");
  });
  route("/accountManage/accountCheckcode.do", [weak](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    int32_t nonce = 0;
    const std::string code = valueOf(q, "validateCode");
    // The signature covers the code as well. A wrong code signed correctly is thus a successful
    // reply with "validate" false, and 415 is left for a signature that doesn't fit.
    if (!nonceOf(q, nonce) || valueOf(q, "sig") != s->signing.sign(valueOf(q, "account"), code, nonce))
      return webError("415", "bad signature");
    return webOk(code == kCode ? R"({"validate":true})" : R"({"validate":false})");
  });
  route("/accountManage/accountregister.do", [weak](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    const std::string account = valueOf(q, "account");
    if (valueOf(q, "validateCode") != kCode) return webError("414", "wrong code");
    if (valueOf(q, "password").size() < 6) return webError("416", "password too short");
    std::lock_guard<std::mutex> lock(s->mu);
    // Looked up and inserted under one lock, so two requests for the same name can't both register
    // it.
    if (s->accounts.count(account)) return webError("417", "already registered");
    // The account name is filed as the profile's mail or phone too, so the details reply shows it
    // as an address.
    State::Profile p;
    p.password = valueOf(q, "password");
    (looksLikeMail(account) ? p.mail : p.phone) = account;
    p.userId = std::to_string(s->nextUserId++);
    s->accounts[account] = p;
    return webOk("{}");
  });
  route("/otherManage/hvVisit.do", [](const HttpServer::Request&) { return webOk(R"({"open":1})"); });
  // The start-up switches: the experience mode is offered (the personal centre shows its row to an account
  // without devices).
  route("/otherManage/getAllSwitch.do",
        [](const HttpServer::Request&) { return webOk(R"([{"hvVisit":{"open":1}}])"); });

  // The logged-in account's side: `mine` names the account of a valid session, false when there is none.
  auto mine = [](State& s, const Query& q, std::string& account) -> bool {
    // Call with s.mu held, since the map is read here. `account` may be filled even when the
    // result is false, so use it only after true.
    if (!WorldSession::valid(valueOf(q, "sid"))) return false;
    // Runs under the mutex, which isn't recursive: the callback must not call registered(),
    // password() or the other locking accessors, or the request would hang.
    account = s.whoIsIn ? s.whoIsIn() : "";
    return s.accounts.count(account) > 0;
  };
  route("/accountManage/accountrequireInfo.do", [weak, mine](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    std::lock_guard<std::mutex> lock(s->mu);
    std::string account;
    if (!mine(*s, queryOf(r.query), account)) return webError("403", "not logged in");
    // mine() has found the account under this same lock, so the [] here and in the handlers below
    // doesn't create an empty profile.
    const auto& p = s->accounts[account];
    Json::Value d(Json::objectValue);
    d["userId"] = p.userId;
    d["nickName"] = p.nickName;
    d["phone"] = p.phone;
    d["mail"] = p.mail;
    return webOk(compactJson(d));
  });
  route("/accountManage/accountmodifyInfo.do", [weak, mine](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    std::lock_guard<std::mutex> lock(s->mu);
    std::string account;
    if (!mine(*s, q, account)) return webError("403", "not logged in");
    const std::string name = valueOf(q, "nickName");
    if (name.empty() || characters(name) > 20) return webError("418", "The nickname is not accepted");
    s->accounts[account].nickName = name;
    return webOk("{}");
  });
  route("/accountManage/accountmodifyPwd.do", [weak, mine](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    std::lock_guard<std::mutex> lock(s->mu);
    std::string account;
    // `accinfo` has to repeat the name of the logged-in account; a different name gets the same
    // 403 as a missing session.
    if (!mine(*s, q, account) || valueOf(q, "accinfo") != account) return webError("403", "not logged in");
    auto& p = s->accounts[account];
    if (valueOf(q, "oldPwd") != p.password) return webError("419", "The current password is wrong");
    if (const char* fault = passwordFault(q)) return webError("416", fault);
    p.password = valueOf(q, "newPwd");
    return webOk("{}");
  });
  // A reset carries no session: the code sent to the account's address stands for it.
  route("/accountManage/accountforgetPwd.do", [weak](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    std::lock_guard<std::mutex> lock(s->mu);
    auto it = s->accounts.find(valueOf(q, "account"));
    if (it == s->accounts.end()) return webError("421", "No such account");
    if (valueOf(q, "validateCode") != kCode) return webError("414", "The verification code is wrong");
    if (const char* fault = passwordFault(q)) return webError("416", fault);
    it->second.password = valueOf(q, "newPwd");
    return webOk("{}");
  });
  route("/accountManage/accountbindPhoneOrEmail.do", [weak, mine](const HttpServer::Request& r) {
    auto s = weak.lock();
    if (!s) return webError("500", "gone");
    const auto q = queryOf(r.query);
    std::lock_guard<std::mutex> lock(s->mu);
    std::string account;
    if (!mine(*s, q, account) || valueOf(q, "accinfo") != account) return webError("403", "not logged in");
    // Here `account` is the new address to bind, and `accinfo` names the account it is bound to.
    const std::string address = valueOf(q, "account"), type = valueOf(q, "type");
    if (valueOf(q, "validateCode") != kCode) return webError("414", "The verification code is wrong");
    // "0" binds a phone number and "1" a mail address. Any other type also makes `mobile` false,
    // so the next test checks the type itself before the format.
    const bool mobile = type == "0";
    if ((type != "0" && type != "1") || (mobile ? !looksLikeMobile(address) : !looksLikeMail(address)))
      return webError("422", "The address is not accepted");
    // The account's own entry is searched too: demo binding 13912345678 again gets 417. Empty
    // fields can't match, because an empty address has failed the format test.
    for (const auto& [name, p] : s->accounts)
      if (name == address || p.phone == address || p.mail == address)
        return webError("417", "The address belongs to an account already");
    (mobile ? s->accounts[account].phone : s->accounts[account].mail) = address;
    return webOk("{}");
  });
}

// A handler that is already running holds its own shared pointer, so the State lasts until it
// returns.
AccountRoutes::~AccountRoutes() = default;

const AccountSigningForTests& AccountRoutes::signing() const { return state_->signing; }

bool AccountRoutes::registered(const std::string& account) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->accounts.count(account) > 0;
}

std::string AccountRoutes::password(const std::string& account) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  // find() rather than [], so that asking about an unknown name doesn't register it. The string is
  // copied before the lock is released.
  auto it = state_->accounts.find(account);
  return it == state_->accounts.end() ? "" : it->second.password;
}

std::string AccountRoutes::nickname(const std::string& account) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto it = state_->accounts.find(account);
  return it == state_->accounts.end() ? "" : it->second.nickName;
}

std::string AccountRoutes::mail(const std::string& account) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto it = state_->accounts.find(account);
  return it == state_->accounts.end() ? "" : it->second.mail;
}

}  // namespace tk::world
