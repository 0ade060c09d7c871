// Devices reached over their own Wi-Fi access point ("IPC-<kind letter>-<number>"): the row of the access point
// the phone has joined, the help shown there once, the remembered devices (ApDeviceDic, passwords in the secure
// store) offered for adding to the account when the phone is back on an ordinary network, and the add pass that
// stores each device's login and binds it, one after another.
#include <algorithm>

#include "app/devices/HomeDeviceSdk.h"
#include "app/devices/HomeKeys.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
constexpr const char* kApPasswordDict = "AP_Password_dict";
constexpr long kApScrollTag = 836913;

std::string wifiName() { return HVNetInfoHelper::getWifiName().value_or(""); }
std::string text(const Json::Value& v, const char* key) {
  return safe::objectForKey(v, key).isString() ? safe::text(v, key).value_or("") : std::string();
}
std::shared_ptr<UIColor> grey() { return UIColor::colorWithRed(143 / 255.0, 143 / 255.0, 143 / 255.0, 1); }
void toastKey(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}

// UTF-8 text split into code points, so masks never cut a character.
std::vector<std::string> codePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}
std::string joined(const std::vector<std::string>& parts, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < parts.size(); ++i) out += parts[i];
  return out;
}

}  // namespace

// --- The remembered tables ------------------------------------------------------------------------------------------

Json::Value DEMOHomeViewController::apDeviceDic() {
  Json::Value dict = defaults().dictionaryForKey(home::kApDeviceDic);
  if (!dict.isObject()) return Json::Value(Json::objectValue);
  for (const auto& number : safe::keys(dict)) {
    Json::Value& entry = dict[number];
    if (!entry.isObject()) continue;
    if (auto secret = tv::SecureStore::passwordForService(home::kApDeviceDic, number))
      entry["devicePassword"] = *secret;
  }
  return dict;
}

// The entries go to the settings without their passwords, which the secure store keeps by device number.
void DEMOHomeViewController::storeApDeviceDic(const Json::Value& dict) {
  Json::Value plain(Json::objectValue);
  if (dict.isObject())
    for (const auto& number : safe::keys(dict)) {
      Json::Value entry = safe::objectForKey(dict, number);
      if (safe::hasKey(entry, "devicePassword")) {
        tv::SecureStore::setPassword(text(entry, "devicePassword"), home::kApDeviceDic, number);
        safe::safe_removeObjectForKey(entry, "devicePassword");
      }
      plain[number] = entry;
    }
  for (const auto& number : tv::SecureStore::accountsForService(home::kApDeviceDic))
    if (!safe::hasKey(plain, number)) tv::SecureStore::deletePasswordForService(home::kApDeviceDic, number);
  defaults().setObject(plain, home::kApDeviceDic);
  defaults().synchronize();
}

void DEMOHomeViewController::removeApDeviceDic() {
  defaults().removeObjectForKey(home::kApDeviceDic);
  for (const auto& number : tv::SecureStore::accountsForService(home::kApDeviceDic))
    tv::SecureStore::deletePasswordForService(home::kApDeviceDic, number);
}

std::string DEMOHomeViewController::apConstyle(const std::string& name) {
  if (name.rfind("IPC-C", 0) == 0) return "0";
  if (name.rfind("IPC-V", 0) == 0) return "1";
  return "3";
}

void DEMOHomeViewController::setApConnectDeviceModel(const std::shared_ptr<DeviceInfoModel>& record) {
  if (!record) return;
  const Json::Value dict = apDeviceDic();
  const Json::Value& entry = safe::objectForKey(dict, record->deviceGuid);
  record->setDeviceUsername("admin");
  if (entry.isObject()) {
    record->setDevicePassword(text(entry, "devicePassword"));
  } else {
    record->setDevicePassword(tv::SecureStore::passwordForService(kApPasswordDict, record->deviceGuid));
  }
}

void DEMOHomeViewController::saveWifiDeviceToLocal(const std::string& name) {
  Json::Value dict = defaults().dictionaryForKey(home::kApWifiDeviceDic);
  if (!dict.isObject() || dict.empty()) dict = Json::Value(Json::objectValue);
  const std::string number = name.size() > 6 ? name.substr(6) : "";
  Json::Value entry(Json::objectValue);
  entry["deviceGuid"] = number;
  entry["devicePassword"] = "";
  entry["deviceUsername"] = "admin";
  entry["constyle"] = apConstyle(name);
  dict[number] = entry;
  defaults().setObject(dict, home::kApWifiDeviceDic);
  defaults().synchronize();
}

void DEMOHomeViewController::delLocalDevice(const std::string& number) {
  const Json::Value dict = defaults().dictionaryForKey(home::kApWifiDeviceDic);
  Json::Value rebuilt(Json::objectValue);
  bool removed = false;
  if (dict.isObject())
    for (const auto& key : safe::keys(dict)) {
      const Json::Value& entry = safe::objectForKey(dict, key);
      if (!removed && text(entry, "deviceGuid") == number) {
        removed = true;
        continue;
      }
      rebuilt[text(entry, "deviceGuid")] = entry;
    }
  defaults().setObject(rebuilt, home::kApWifiDeviceDic);
  defaults().synchronize();
}

// --- The row of the joined access point -----------------------------------------------------------------------------

void DEMOHomeViewController::loadWifi(bool reload) {
  const std::string name = wifiName();
  if (name.rfind("IPC-", 0) == 0) {
    changeTitle(NSLocalizedString("AP_GROUPName"));
    defaults().setBool(true, home::kIsDirect);
    const std::string number = name.size() > 6 ? name.substr(6) : "";
    if (name.rfind("IPC-V", 0) == 0) {
      const auto known = HomeDeviceSdk::shared()->IPCListArr();
      if (std::find(known.begin(), known.end(), number) == known.end())
        HomeDeviceSdk::shared()->sendMediaSteamDeviceIdArray({number});
    }
    if (isCurrentView) ShowApHelp();
    auto manager = HVDeviceManager::sharedInstance();
    std::shared_ptr<DeviceInfoModel> apDevice;
    for (const auto& [key, record] : manager->devDict)
      if (record && record->deviceGuid == number) apDevice = record;
    if (apDevice) {
      const Json::Value entry = apDeviceDic().get(number, Json::Value());
      if (apDevice->isNeedShowAp && entry.isObject()) apDevice->setDevicePassword(text(entry, "devicePassword"));
      if (!apDevice->isNeedShowAp) {
        apDevice->isDirect = true;
        apDevice->isNeedShowAp = false;
      }
    } else {
      apDevice = std::make_shared<DeviceInfoModel>();
      apDevice->deviceGuid = number;
      apDevice->isDirect = true;
      apDevice->isNeedShowAp = true;
      apDevice->setDeviceUsername("admin");
      apDevice->setDevicePassword("");
      apDevice->constyle = apConstyle(name);
      saveWifiDeviceToLocal(name);
    }
    std::vector<std::shared_ptr<DeviceInfoModel>> working{apDevice};
    for (const auto& [key, record] : manager->devDict)
      if (record && record->deviceGuid != number) working.push_back(record);
    for (auto it = working.rbegin(); it != working.rend(); ++it) {
      const auto& record = *it;
      if (!record->isDirect) continue;
      setApConnectDeviceModel(record);
      auto same = std::find_if(APDeviceSourceArray.begin(), APDeviceSourceArray.end(),
                               [&](const auto& r) { return r && r->deviceGuid == record->deviceGuid; });
      if (APDeviceSourceArray.empty()) {
        APDeviceSourceArray.push_back(record);
      } else if (same != APDeviceSourceArray.end()) {
        if ((*same)->devicePassword() != record->devicePassword()) (*same)->setDevicePassword(record->devicePassword());
      } else {
        APDeviceSourceArray.insert(APDeviceSourceArray.begin(), record);
      }
      deviceSourceArray.erase(std::remove(deviceSourceArray.begin(), deviceSourceArray.end(), record),
                              deviceSourceArray.end());
    }
    DeviceDict apGroup;
    for (const auto& r : APDeviceSourceArray) apGroup[r->deviceGuid] = r;
    manager->groupDevInfoDict["AP"] = apGroup;
    if (reload && tableview) {
      tableview->reloadData();
      isRefreshing = false;
    }
  } else {
    for (const auto& number : tv::SecureStore::accountsForService(kApPasswordDict))
      tv::SecureStore::deletePasswordForService(kApPasswordDict, number);
    defaults().synchronize();
  }
  showListState();
}

void DEMOHomeViewController::ShowApHelp() {
  if (defaults().boolForKey("NotShowHelpTip")) return;
  const std::string name = wifiName();
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t dash = name.find('-', start);
    parts.push_back(name.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  if (parts.size() == 3)
    for (const auto& r : deviceSourceArray)
      if (r && r->deviceGuid == parts[2]) return;
  if (isShowAPTip) return;
  isShowAPTip = true;
  alertAddAPDevice =
      QLAlertView::initWithUpdate(NSLocalizedString("tip_tips"), NSLocalizedString("AP_UseTip"),
                                  std::static_pointer_cast<QLAlertViewDelegate>(me()), "", NSLocalizedString("I_know"));
  alertAddAPDevice->setIsReminder(true);
  alertAddAPDevice->setTag(101);
  alertAddAPDevice->show();
}

// --- The offer to add the remembered devices ------------------------------------------------------------------------

void DEMOHomeViewController::addApDeviceToList() {
  if (isShow) return;
  auto manager = HVDeviceManager::sharedInstance();
  auto& d = defaults();
  selectGroupId = d.stringForKey(home::kSelectGroup);
  const std::string name = wifiName();
  if (!selectGroupId.empty()) {
    std::string groupName;
    bool found = false;
    for (const auto& g : manager->GroupDeviceArr)
      if (text(g, "groupId") == selectGroupId) {
        groupName = text(g, "groupName");
        found = true;
      }
    if (found) {
      if (titleVC) titleVC->setText(groupName);
    } else {
      changeTitle(NSLocalizedString("device_list"));
      d.setObject("", home::kSelectGroup);
      reloadView();
    }
  } else {
    changeTitle(NSLocalizedString("device_list"));
    if (!HVNetInfoHelper::getWifiName().has_value()) {
      manager->refreshDeviceGroupInfo();
      APDeviceSourceArray.clear();
      d.setObject("", home::kSelectGroup);
      reloadView();
    }
  }
  Json::Value dict = apDeviceDic();
  Json::Value values(Json::arrayValue);
  for (const auto& key : safe::keys(dict)) values.append(safe::objectForKey(dict, key));
  if (values.empty()) d.removeObjectForKey(home::kApWifiDeviceDic);
  APDeviceArr = values;
  bool removed = false;
  for (const auto& key : safe::keys(dict))
    if (manager->devDict.count(text(safe::objectForKey(dict, key), "deviceGuid"))) {
      safe::safe_removeObjectForKey(dict, key);
      removed = true;
    }
  if (removed) storeApDeviceDic(dict);
  auto app = AppDelegate::shared();
  if ((app && app->currentNetStatus == 2) || values.empty() || name.rfind("IPC-", 0) == 0 || removed) {
    if (name.rfind("IPC-", 0) != 0) APDeviceSourceArray.clear();
    return;
  }
  isShow = true;
  const bool english = d.stringForKey(home::kLanguages) == "en";
  const size_t n = values.size();
  const double h = n < 4 ? 30.0 * double(n) + (english ? 100 : 80) : 170;
  customView = std::make_shared<UIView>(CGRectMake(20, 0, 240, h));
  buildApList(values, false);
  d.setBool(true, home::kShowAlarm);
  alertAddAPDevice = QLAlertView::initWithCustomStyle(4, NSLocalizedString("Tip"), customView,
                                                      std::static_pointer_cast<QLAlertViewDelegate>(me()),
                                                      NSLocalizedString("del_dev"), NSLocalizedString("add_dev"));
  alertAddAPDevice->setTag(100);
  alertAddAPDevice->show();
}

// The add alert's content: the question, and a list of the entries (30 points a row, at most three in view)
// with a check box each, and for failed entries an info button with the reason.
void DEMOHomeViewController::buildApList(const Json::Value& rows, bool failures) {
  if (!customView) return;
  while (!customView->subviews().empty()) customView->subviews().back()->removeFromSuperview();
  apRows_ = rows;
  const bool english = defaults().stringForKey(home::kLanguages) == "en";
  const size_t n = rows.size();
  auto question = std::make_shared<UILabel>(CGRectMake(20, 0, 200, english ? 60 : 40));
  question->setTextAlignment(NSTextAlignmentCenter);
  question->setNumberOfLines(0);
  question->setFont(UIFont::systemFontOfSize(12));
  question->setTextColor(grey());
  question->setText(NSLocalizedString("if_add_dev_to_list"));
  customView->addSubview(question);
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, english ? 80 : 60, 240, n < 4 ? 30.0 * double(n) : 90));
  scroll->setContentSize(CGSizeMake(240, 30.0 * double(n)));
  scroll->delegate = std::static_pointer_cast<UITableViewDelegate>(me());
  scroll->setTag(kApScrollTag);
  scroll->flashScrollIndicators();
  customView->addSubview(scroll);
  line.reset();
  if (n > 3) {
    line = std::make_shared<UILabel>(CGRectMake(235, 0, 2, 60));
    line->setBackgroundColor(UIColor::grayColor());
    scroll->addSubview(line);
  }
  std::weak_ptr<DEMOHomeViewController> weak = me();
  auto buttonAction = [weak](void (DEMOHomeViewController::*call)(const std::shared_ptr<UIButton>&)) {
    return [weak, call](UIControl& c) {
      auto s = weak.lock();
      auto* b = dynamic_cast<UIButton*>(&c);
      if (s && b) ((*s).*call)(std::static_pointer_cast<UIButton>(b->shared_from_this()));
    };
  };
  for (Json::ArrayIndex i = 0; i < n; ++i) {
    const double y = 5 + 30.0 * i;
    const std::string number = text(rows[i], "deviceGuid");
    auto label = std::make_shared<UILabel>(CGRectMake(10, y, 120, 20));
    label->setFont(UIFont::systemFontOfSize(16));
    label->setTextColor(grey());
    label->setText(number);
    scroll->addSubview(label);
    if (failures) {
      NSStringAttributes font;
      font[NSFontAttributeName] = UIFont::systemFontOfSize(16);
      const CGSize drawn = boundingRectWithSize(number, CGSizeMake(290, 2000), font).size;
      auto info = std::make_shared<UIButton>(CGRectMake(drawn.width + 20, y, 20, 20));
      info->setBackgroundImage(UIImage::imageNamed("icon_dev_ap_add_failed"), UIControlStateNormal);
      info->setTag(long(i));
      info->setAccessibilityIdentifier("apInfo" + std::to_string(i));
      info->addAction(buttonAction(&DEMOHomeViewController::showInfoClick), UIControlEventTouchUpInside);
      scroll->addSubview(info);
    }
    auto check = std::make_shared<UIButton>(CGRectMake(200, y - 5, 30, 30));
    check->setBackgroundImage(UIImage::imageNamed("no_select_Icon"), UIControlStateNormal);
    check->setBackgroundImage(UIImage::imageNamed("select_Icon"), UIControlStateSelected);
    check->setSelected(true);
    check->setTag(long(i));
    check->setAccessibilityIdentifier("apSelect" + std::to_string(i));
    check->addAction(buttonAction(&DEMOHomeViewController::selectBtnClick), UIControlEventTouchUpInside);
    scroll->addSubview(check);
  }
}

void DEMOHomeViewController::refreshCustomView() {
  buildApList(AddFailDeviceArr, true);
  APDeviceArr = AddFailDeviceArr;
}

void DEMOHomeViewController::delAddSuccessDeviceAndSaveToLocal() {
  Json::Value dict(Json::objectValue);
  for (const auto& entry : AddFailDeviceArr) dict[text(entry, "deviceGuid")] = entry;
  storeApDeviceDic(dict);
}

void DEMOHomeViewController::selectBtnClick(const std::shared_ptr<UIButton>& button) {
  button->setSelected(!button->isSelected());
  const long i = button->tag();
  if (i < 0 || i >= long(apRows_.size())) return;
  const Json::Value& entry = apRows_[Json::ArrayIndex(i)];
  if (button->isSelected()) {
    APDeviceArr.append(entry);
    return;
  }
  Json::Value kept(Json::arrayValue);
  bool dropped = false;
  for (const auto& e : APDeviceArr) {
    if (!dropped && e == entry) {
      dropped = true;
      continue;
    }
    kept.append(e);
  }
  APDeviceArr = kept;
}

void DEMOHomeViewController::showInfoClick(const std::shared_ptr<UIButton>& button) {
  const long i = button->tag();
  if (i < 0 || i >= long(AddFailDeviceArr.size())) return;
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
      text(AddFailDeviceArr[Json::ArrayIndex(i)], "errInfo"));
}

void DEMOHomeViewController::scrollViewDidScroll(UIScrollView&) {
  if (line) line->setHidden(true);
}

// --- The add pass ---------------------------------------------------------------------------------------------------

std::string DEMOHomeViewController::maskedContact(const Json::Value& account) {
  const std::string phone = text(account, "phone"), mail = text(account, "mail");
  if (!phone.empty()) {
    const auto p = codePoints(phone);
    return joined(p, 0, std::min<size_t>(3, p.size())) + "****" + (p.size() > 7 ? joined(p, 7, p.size()) : "");
  }
  if (!mail.empty()) {
    const size_t first = mail.find('@'), last = mail.rfind('@');
    const auto local = codePoints(mail.substr(0, first));
    const size_t n = local.size(), k = n / 3;
    std::string masked;
    if (n > 2) {
      masked = joined(local, 0, k) + std::string(n - 2 * k, '*') + joined(local, n - k, n);
    } else {
      masked = std::string(n, '*');
    }
    return first == std::string::npos ? masked : masked + "@" + mail.substr(last + 1);
  }
  return text(account, "username");
}

void DEMOHomeViewController::apBusy(bool busy) {
  auto& helper = QLKAlertHelper::shareAlertHelper();
  if (busy) {
    helper.alertShowToastOnWindow();
  } else {
    helper.alertHidenToastOnWindow();
  }
  if (isViewLoaded()) view()->setUserInteractionEnabled(!busy);
}

// The last step of a walk tells what to say at its end: 0 a failed login, 1 a bind, 2 a failed bind.
void DEMOHomeViewController::addDevice(size_t index) {
  if (index >= APDeviceArr.size()) return finishAddDevices(1);
  const Json::Value entry = APDeviceArr[Json::ArrayIndex(index)];
  const std::string number = text(entry, "deviceGuid");
  Json::Value login(Json::objectValue);
  login["sid"] = home::sessionId();
  login["deviceGuid"] = number;
  login["deviceUsername"] = text(entry, "deviceUsername");
  login["devicePassword"] = text(entry, "devicePassword");
  Json::Value bind(Json::objectValue);
  bind["deviceGuid"] = number;
  bind["deviceUsername"] = text(entry, "deviceUsername");
  bind["devicePassword"] = text(entry, "devicePassword");
  bind["deviceName"] = "";
  bind["sid"] = home::sessionId();
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->apBusy(true);
  });
  auto next = [weak, index](int step) {
    auto s = weak.lock();
    if (!s) return;
    if (index + 1 < s->APDeviceArr.size()) return s->addDevice(index + 1);
    s->finishAddDevices(step);
  };
  auto failed = [weak, entry](const std::string& why) {
    auto s = weak.lock();
    if (!s) return;
    Json::Value copy = entry;
    copy["errInfo"] = why;
    s->AddFailDeviceArr.append(copy);
  };
  const std::string modify = "/deviceManage/deviceModify.do", userBind = "/deviceManage/deviceuserBind.do";
  const std::string constyle = text(entry, "constyle");
  auto& web = HVAFNetWorkingHelp::sharedAFNetWorking();
  web.requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(home::kDeviceService, modify), modify, login,
      [weak, bind, number, constyle, userBind, next, failed](const Json::Value&) {
        if (!weak.lock()) return;
        HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
            HVAFNetWorkingHelp::serviceURL(home::kDeviceService, userBind), userBind, bind,
            [weak, number, constyle, next](const Json::Value&) {
              auto s = weak.lock();
              if (!s) return;
              if (DeviceInfoModel::textInt(constyle) == 1)
                HomeDeviceSdk::shared()->sendMediaSteamDeviceIdArray({number});
              s->delLocalDevice(number);
              next(1);
            },
            [failed, next](const HVNetError& e) {
              failed(e.code == 203 ? tv::uikit::fillFirst(NSLocalizedString("device_bindByOtherUser"),
                                                          maskedContact(safe::objectForKey(e.errorInfo, "data")))
                                   : e.errormsg);
              next(2);
            });
      },
      [failed, next](const HVNetError& e) {
        failed(e.errormsg);
        next(0);
      });
}

void DEMOHomeViewController::finishAddDevices(int lastStep) {
  apBusy(false);
  APDeviceArr = Json::Value(Json::arrayValue);
  auto& d = defaults();
  if (AddFailDeviceArr.empty()) {
    d.setBool(false, home::kShowAlarm);
    removeApDeviceDic();
    d.removeObjectForKey(home::kApWifiDeviceDic);
    d.synchronize();
    HVDeviceManager::sharedInstance()->refreshInfo(true);
    APDeviceSourceArray.clear();
    if (tableview) tableview->reloadData();
    if (alertAddAPDevice) alertAddAPDevice->hide();
    return;
  }
  delAddSuccessDeviceAndSaveToLocal();
  refreshCustomView();
  HVDeviceManager::sharedInstance()->refreshInfo(true);
  if (lastStep == 1 && tableview) tableview->reloadData();
  if (lastStep != 0) toastKey("ap_addAllDev_tip");
}
