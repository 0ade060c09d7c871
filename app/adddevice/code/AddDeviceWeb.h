// The device service's add-device requests, sent through the web-service helper to the host of the user
// setting "deviceService" (the free-cloud offer: "otherService"), with the session id as `sid`, and the
// display of another account that owns a device.
//
// Threads: main thread; replies arrive on the main thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "app/shell/HVAFNetWorkingHelp.h"

namespace adddev {

inline constexpr const char* kDeviceIsBind = "/deviceManage/deviceIsBind.do";
inline constexpr const char* kDeviceOnlineList = "/deviceManage/deviceOnlineList.do";
inline constexpr const char* kDeviceConfNet = "/deviceManage/deviceConf_Net.do";
inline constexpr const char* kDeviceInfoList = "/deviceManage/deviceInfoList.do";
inline constexpr const char* kDeviceUserBind = "/deviceManage/deviceuserBind.do";
inline constexpr const char* kDeviceResetBind = "/deviceManage/deviceResetBind.do";
inline constexpr const char* kDeviceShareAdd = "/deviceManage/deviceShareAdd.do";
inline constexpr const char* kCsFreeOpen = "/csManage/csFreeOpen.do";

std::string sessionId();

// One request: `path` on the service of `hostKey` with `params` (and `sid`), kept under `command`.
std::shared_ptr<NSURLSessionTask> request(const std::string& hostKey, const std::string& path,
                                          const std::string& command, Json::Value params,
                                          HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail);

void deviceIsBind(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail);
void deviceOnlineList(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail);
void deviceConfNet(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail);
void deviceInfoList(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail);
void deviceUserBind(const std::string& number, const std::string& user, const std::string& password,
                    const std::string& name, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail);
void deviceResetBind(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail);
// Every pair of the share as it stands (empty keys dropped); the user's own `sid` replaces any in the code.
void deviceShareAdd(const Json::Value& pairs, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail);
void csFreeOpen(const std::string& number, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail);

// How the device is provisioned, from a deviceConf_Net reply (an empty or unreadable object: 1, 0, 999).
struct NetConf {
  int confStyle = 1;
  int netStyle = 0;
  int type = 999;
};
NetConf readNetConf(const Json::Value& data);
// The `online` of the first record of an online-list reply; false for anything else.
bool firstOnline(const Json::Value& data);

// Masking of another account: `keep` leading characters of a phone number (3, or 2 on the waiting page).
// A phone text shorter than 7 characters is shown unchanged rather than read past its end.
std::string maskPhone(const std::string& phone, size_t keep = 3);
std::string maskMail(const std::string& mail);
// The owner as one text (deviceIsBind's 203): e-mail rule with "@", phone rule at exactly 11 characters.
std::string ownerFromText(const std::string& owner);
// The owner as an object (deviceuserBind's and deviceResetBind's 203): phone, mail, then username.
std::string ownerFromObject(const Json::Value& owner, size_t keep = 3);
// "device_bindByOtherUser" filled with the masked owner.
std::string boundByOther(const std::string& masked);

// A text member of a reply (numbers read as text), else empty.
std::string text(const Json::Value& v, const char* key);
long long integer(const Json::Value& v, const char* key, long long missing);

}  // namespace adddev
