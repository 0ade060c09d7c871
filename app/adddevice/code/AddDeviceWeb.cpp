#include "app/adddevice/code/AddDeviceWeb.h"

#include "BizAccSDK/AccountSessionStore.h"
#include "app/adddevice/code/AddDeviceCode.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

namespace adddev {

std::string sessionId() { return AccountSessionStore::userSession(); }

std::shared_ptr<NSURLSessionTask> request(const std::string& hostKey, const std::string& path,
                                          const std::string& command, Json::Value params,
                                          HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  params["sid"] = sessionId();
  return HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(HVAFNetWorkingHelp::serviceURL(hostKey, path), command,
                                                                 params, std::move(ok), std::move(fail));
}

namespace {
Json::Value one(const char* key, const std::string& value) {
  Json::Value p(Json::objectValue);
  p[key] = value;
  return p;
}
}  // namespace

void deviceIsBind(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  request("deviceService", kDeviceIsBind, kDeviceIsBind, one("deviceGuid", number), std::move(ok), std::move(fail));
}

void deviceOnlineList(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  request("deviceService", kDeviceOnlineList, std::string(kDeviceOnlineList) + number, one("deviceGuidArr", number),
          std::move(ok), std::move(fail));
}

void deviceConfNet(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  request("deviceService", kDeviceConfNet, kDeviceConfNet, one("deviceGuid", addcode::upper(number)), std::move(ok),
          std::move(fail));
}

void deviceInfoList(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  request("deviceService", kDeviceInfoList, std::string(kDeviceInfoList) + number, one("deviceGuidArr", number),
          std::move(ok), std::move(fail));
}

void deviceUserBind(const std::string& number, const std::string& user, const std::string& password,
                    const std::string& name, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  Json::Value p = one("deviceGuid", number);
  p["deviceUsername"] = user;
  p["devicePassword"] = password;
  p["deviceName"] = name;
  request("deviceService", kDeviceUserBind, kDeviceUserBind, p, std::move(ok), std::move(fail));
}

void deviceResetBind(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  request("deviceService", kDeviceResetBind, kDeviceResetBind, one("deviceGuid", number), std::move(ok),
          std::move(fail));
}

void deviceShareAdd(const Json::Value& pairs, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  Json::Value p(Json::objectValue);
  if (pairs.isObject())
    for (const auto& k : safe::keys(pairs))
      if (!k.empty() && safe::objectForKey(pairs, k).isString()) p[k] = safe::objectForKey(pairs, k);
  request("deviceService", kDeviceShareAdd, kDeviceShareAdd, p, std::move(ok), std::move(fail));
}

void csFreeOpen(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  request("otherService", kCsFreeOpen, "", one("deviceGuid", number), std::move(ok), std::move(fail));
}

std::string text(const Json::Value& v, const char* key) {
  // Texts and whole numbers only: a real, a truth value or a container reads as a missing value.
  const Json::Value& x = safe::objectForKey(v, key);
  return x.isString() || x.isIntegral() ? safe::text(x).value_or("") : "";
}

long long integer(const Json::Value& v, const char* key, long long missing) {
  return safe::integer<long long>(v, key).value_or(missing);
}

NetConf readNetConf(const Json::Value& data) {
  NetConf c;
  if (!data.isObject() || data.empty()) return c;
  c.confStyle = int(integer(data, "confStyle", 0));
  c.netStyle = int(integer(data, "netStyle", 0));
  c.type = int(integer(data, "type", 0));
  return c;
}

bool firstOnline(const Json::Value& data) {
  const Json::Value& o = safe::at(data, 0, "online");
  // A text says yes only as "1", "true" or "YES"; any number but 0 does.
  if (o.isString()) {
    const std::string t = safe::text(o).value_or("");
    return t == "1" || t == "true" || t == "YES";
  }
  return safe::boolean(o).value_or(false);
}

std::string maskPhone(const std::string& phone, size_t keep) {
  if (phone.size() < 7) return phone;
  return phone.substr(0, keep) + "****" + phone.substr(7);
}

std::string maskMail(const std::string& mail) {
  const size_t at = mail.find('@');
  if (at == std::string::npos) return mail;
  const std::string local = mail.substr(0, at);
  const std::string domain = mail.substr(mail.rfind('@') + 1);
  const size_t n = local.size(), k = n / 3;
  return local.substr(0, k) + std::string(n - 2 * k, '*') + local.substr(n - k) + "@" + domain;
}

std::string ownerFromText(const std::string& owner) {
  if (owner.find('@') != std::string::npos) return maskMail(owner);
  if (owner.size() == 11) return maskPhone(owner);
  return owner;
}

std::string ownerFromObject(const Json::Value& owner, size_t keep) {
  const std::string phone = text(owner, "phone"), mail = text(owner, "mail");
  if (!phone.empty()) return maskPhone(phone, keep);
  if (!mail.empty()) return maskMail(mail);
  return text(owner, "username");
}

std::string boundByOther(const std::string& masked) {
  const std::string format = NSLocalizedString("device_bindByOtherUser");
  const size_t at = format.find("%@");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + masked + format.substr(at + 2);
}

}  // namespace adddev
