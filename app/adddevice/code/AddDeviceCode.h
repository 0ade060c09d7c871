// The texts of the codes printed on devices, gateways and shares: their layouts, the two checks they carry
// and the order in which a scanned text is classified. Pure functions of the text (plus the check constants
// and, for numbers that are not plainly legal, the relay service's own number check), so the scanner pages
// and the tests share them.
//
// Threads: any; the settings are written once at start-up.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

namespace addcode {

// The makers' check constants and the one device account of the cat-eye and door-bell family. They belong
// outside the source tree: the servers settings file gives them ("addDeviceChecks"); unset, no product or
// device-number code passes and no device is bound with the family account.
struct Settings {
  std::string productSuffix;  // 7 ASCII characters appended before the product check's digest
  std::string numberPrefix;   // 16 ASCII characters put before the number for the device-number check
  std::string catEyeUser;
  std::string catEyePassword;
};
Settings& settings();
// Reads "addDeviceChecks": {"productSuffix", "numberPrefix", "catEyeUser", "catEyePassword"} (all texts) from
// a servers settings file; a missing file or key leaves the settings as they are. False with `error` when the
// file or a value is malformed.
bool applySettingsFile(const std::string& path, std::string& error);

std::string md5HexDigest(const std::string& text);
// Positions 0-11 without their leading "0"s; empty when all twelve are "0" or the text is shorter.
std::string getCloudCode(const std::string& text);
// Positions 12-14; empty when the text is shorter.
std::string getDeviceType(const std::string& text);
// Position 15 as a digit; -1 when missing or not a digit.
int getAddType(const std::string& text);
// Position 16 as a digit; 0 when the text has 16 characters or fewer or it is not a digit.
int getDeviceConstly(const std::string& text);
// The product check over the text before the first "-" against the text up to a second "-".
bool productCheck(const std::string& text);
// The device-number check of "number-digest".
bool numberCheck(const std::string& text);
// The number of a text whose first "-" piece passes the product check, else empty.
std::string oneselfGatewayGuidString(const std::string& text);
// The query pairs of a share code (between the first "?" and any second one); `goAdd` tells whether the text
// held a "?". Items without "=" or with an empty key are dropped.
Json::Value getParameter(const std::string& text, bool* goAdd = nullptr);
bool legalNumber(const std::string& number);
std::string trimSpaces(const std::string& text);  // spaces and tabs at both ends
std::string upper(const std::string& text);
bool startsWith(const std::string& text, const std::string& head);
// The value after the first character of a bare "C" number (0 when it does not read).
long long catValue(const std::string& number);

enum class Kind {
  Refused,         // the add-error alert
  NoNetwork,       // the no-network notice
  NetworkOnly,     // "NW" + number
  GatewayAccount,  // ...GT account pass password
  Gateway,         // stand-alone gateway code
  Product,         // 24-character product code
  NumberCode,      // C number + "-" + digest
  BareC,           // C number above 20000000
  OldCat,          // C number of 20000000 or less: the firmware notice
  BareH,           // H number
  Share,           // text with "?"
};

struct Code {
  Kind kind = Kind::Refused;
  std::string text;    // as classified
  std::string number;  // device number (gateway account: the whole text)
  int addDeviceType = 0;
  int deviceType = 0;
  int deviceConstly = 0;
  // Gateways.
  std::string account, password, type, configType, webConfigType;
  // Shares.
  Json::Value share;
};

// The relay service's number check (0 accepts); unset: nothing beyond the legal form is accepted.
using RelayCheck = std::function<int(const std::string& number)>;
// A product code's number is accepted when legal or when the relay check gives 0.
bool numberAccepted(const std::string& number, const RelayCheck& relay);
// Classifies a scanned text with (`netCon`) or without a usable network.
Code classify(const std::string& text, bool netCon, const RelayCheck& relay);
// The product-code reading of `text` (24 characters, "-", check, accepted number), else a Refused code.
Code productCode(const std::string& text, const RelayCheck& relay);

}  // namespace addcode
