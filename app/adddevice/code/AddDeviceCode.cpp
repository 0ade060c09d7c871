#include "app/adddevice/code/AddDeviceCode.h"

#include <json/reader.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/uikit/QLKPredicateHelper.h"
#include "app/uikit/settings_file.h"
#include "platform/base/crypto.h"
#include "platform/foundation/safe_json.h"

namespace addcode {

Settings& settings() {
  static Settings s;
  return s;
}

bool applySettingsFile(const std::string& path, std::string& error) {
  Json::Value root;
  if (!tv::uikit::readSettingsFile(path, root, error)) return false;
  if (root.isNull()) return true;
  if (!safe::hasKey(root, "addDeviceChecks")) return true;
  const Json::Value& c = safe::objectForKey(root, "addDeviceChecks");
  Settings next = settings();
  for (const auto& [key, slot] : {std::pair<const char*, std::string*>{"productSuffix", &next.productSuffix},
                                  {"numberPrefix", &next.numberPrefix},
                                  {"catEyeUser", &next.catEyeUser},
                                  {"catEyePassword", &next.catEyePassword}}) {
    if (!c.isObject() || (safe::hasKey(c, key) && !safe::objectForKey(c, key).isString())) {
      error = path + ": \"addDeviceChecks\" wants an object of texts";
      return false;
    }
    if (safe::hasKey(c, key)) *slot = safe::text(c, key).value_or("");
  }
  settings() = next;
  return true;
}

std::string md5HexDigest(const std::string& text) { return tv::md5Hex(text); }

std::string trimSpaces(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

std::string upper(const std::string& text) {
  std::string out = text;
  for (auto& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

std::string getCloudCode(const std::string& text) {
  if (text.size() < 12) return "";
  const std::string field = text.substr(0, 12);
  const size_t first = field.find_first_not_of('0');
  return first == std::string::npos ? "" : field.substr(first);
}

std::string getDeviceType(const std::string& text) { return text.size() < 15 ? "" : text.substr(12, 3); }

namespace {
int digitAt(const std::string& text, size_t at, int missing) {
  if (text.size() <= at || !std::isdigit(static_cast<unsigned char>(text[at]))) return missing;
  return text[at] - '0';
}

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Pieces split at `sep` (as componentsSeparatedByString: n separators give n + 1 pieces).
size_t pieces(const std::string& text, const std::string& sep) {
  size_t n = 1;
  for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + sep.size())) ++n;
  return n;
}
}  // namespace

int getAddType(const std::string& text) { return digitAt(text, 15, -1); }
int getDeviceConstly(const std::string& text) { return digitAt(text, 16, 0); }

bool productCheck(const std::string& text) {
  const std::string& suffix = settings().productSuffix;
  const size_t dash = text.find('-');
  if (suffix.empty() || dash == std::string::npos) return false;
  const size_t end = text.find('-', dash + 1);
  const std::string piece2 = text.substr(dash + 1, end == std::string::npos ? std::string::npos : end - dash - 1);
  return md5HexDigest(text.substr(0, dash) + suffix).substr(0, 6) == piece2;
}

bool numberCheck(const std::string& text) {
  const std::string& prefix = settings().numberPrefix;
  const size_t dash = text.find('-');
  if (prefix.empty() || dash == std::string::npos) return false;
  const size_t end = text.find('-', dash + 1);
  const std::string digest = text.substr(dash + 1, end == std::string::npos ? std::string::npos : end - dash - 1);
  return md5HexDigest(prefix + text.substr(0, dash)) == digest;
}

std::string oneselfGatewayGuidString(const std::string& text) {
  if (!productCheck(text)) return "";
  return getCloudCode(text.substr(0, text.find('-')));
}

Json::Value getParameter(const std::string& text, bool* goAdd) {
  Json::Value out(Json::objectValue);
  const size_t q = text.find('?');
  if (goAdd) *goAdd = q != std::string::npos;
  if (q == std::string::npos) return out;
  const size_t end = text.find('?', q + 1);
  const std::string query = text.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1);
  size_t at = 0;
  while (at <= query.size()) {
    size_t amp = query.find('&', at);
    if (amp == std::string::npos) amp = query.size();
    const std::string item = query.substr(at, amp - at);
    const size_t eq = item.find('=');
    if (eq != std::string::npos && eq > 0) {
      const size_t eq2 = item.find('=', eq + 1);
      out[item.substr(0, eq)] = item.substr(eq + 1, eq2 == std::string::npos ? std::string::npos : eq2 - eq - 1);
    }
    at = amp + 1;
  }
  return out;
}

bool legalNumber(const std::string& number) { return QLKPredicateHelper::shareInstance().predicateNBRIsLegal(number); }

long long catValue(const std::string& number) {
  const std::string digits = number.size() > 1 ? number.substr(1) : "";
  if (!allDigits(digits) || digits.size() > 18) return 0;
  return std::stoll(digits);
}

bool numberAccepted(const std::string& number, const RelayCheck& relay) {
  if (number.empty()) return false;
  return legalNumber(number) || (relay && relay(number) == 0);
}

Code productCode(const std::string& text, const RelayCheck& relay) {
  Code c;
  c.text = text;
  if (text.size() != 24 || text.find('-') == std::string::npos || !productCheck(text)) return c;
  const std::string number = getCloudCode(text);
  const std::string type = getDeviceType(text);
  const int add = getAddType(text);
  if (!numberAccepted(number, relay) || !allDigits(type) || add < 0) return c;
  c.kind = Kind::Product;
  c.number = number;
  c.deviceType = std::stoi(type);
  c.addDeviceType = add;
  c.deviceConstly = getDeviceConstly(text);
  return c;
}

Code classify(const std::string& text, bool netCon, const RelayCheck& relay) {
  Code c;
  c.text = text;
  if (!netCon) {
    Code p = productCode(text, relay);
    if (p.kind == Kind::Product && p.addDeviceType == 0) return p;
    c.kind = Kind::NoNetwork;
    return c;
  }
  if (startsWith(text, "NW")) {
    c.kind = Kind::NetworkOnly;
    c.number = text.substr(2);
    c.addDeviceType = 8;
    c.deviceType = 104;
    c.deviceConstly = -1;
    return c;
  }
  const bool onePass = pieces(text, "pass") == 2;
  if (onePass) {
    const size_t pass = text.find("pass");
    const std::string head = text.substr(0, pass);
    if (pieces(head, "GT") == 2) {
      c.kind = Kind::GatewayAccount;
      c.account = head.substr(head.find("GT") + 2);
      c.password = text.substr(pass + 4);
      c.number = text;
      return c;
    }
  } else {
    const std::string gw = oneselfGatewayGuidString(text);
    if (!gw.empty() && startsWith(upper(gw), "R")) {
      if (text.size() < 21) return c;  // too short for the gateway's fields
      c.kind = Kind::Gateway;
      c.number = gw;
      c.type = text.substr(12, 3);
      c.configType = text.substr(15, 1);
      c.webConfigType = text.substr(16, 1);
      c.password = text.substr(17, 4);
      return c;
    }
  }
  if (text.size() == 24) return productCode(text, relay);
  if (startsWith(upper(text), "C")) {
    const size_t dash = text.find('-');
    if (dash != std::string::npos) {
      const std::string number = trimSpaces(text.substr(0, dash));
      if (!legalNumber(number) || !numberCheck(text)) return c;
      c.kind = Kind::NumberCode;
      c.number = number;
      return c;
    }
    if (!legalNumber(text)) return c;
    c.kind = catValue(text) <= 20000000 ? Kind::OldCat : Kind::BareC;
    c.number = text;
    return c;
  }
  if (startsWith(text, "H")) {
    if (!legalNumber(text)) return c;
    c.kind = Kind::BareH;
    c.number = text;
    return c;
  }
  if (text.find('?') != std::string::npos) {
    c.kind = Kind::Share;
    c.share = getParameter(text);
    c.number = safe::text(c.share, "deviceGuid").value_or("");
    return c;
  }
  return c;
}

}  // namespace addcode
