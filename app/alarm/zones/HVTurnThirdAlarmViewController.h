// The add-on sensors of the device connect library's cameras: the accessory list, its cell, pairing and rename
// pages working through QLTurnThirdAlarmManager, with or without an open connection (`needConnectDev`). They
// look and act as the open-channel pages; the pairing page leaves the swipe-back gesture alone and keeps its busy
// indicator until a page finishes or fails.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "app/alarm/zones/HVThirdAlarmDevConfigViewController.h"
#include "app/alarm/zones/HVThirdAlarmEditNickViewController.h"
#include "app/alarm/zones/HVThirdAlarmViewController.h"

using HVTurnThirdAlarmCellDelegate = HVThirdAlarmCellDelegate;

class HVTurnThirdAlarmTableViewCell : public HVThirdAlarmTableViewCell {
 public:
  using HVThirdAlarmTableViewCell::HVThirdAlarmTableViewCell;
};

class HVTurnThirdAlarmViewController : public HVThirdAlarmViewController {
 public:
  bool needConnectDev = false;

 protected:
  std::shared_ptr<ThirdAlarmPort> makePort() override;
  std::shared_ptr<UIViewController> makeConfigPage() override;
  std::shared_ptr<HVThirdAlarmTableViewCell> makeCell(UITableViewCellStyle style, const std::string& id) override;
};

class HVTurnThirdAlarmDevConfigViewController : public HVThirdAlarmDevConfigViewController {
 public:
  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool needConnectDev = false;

 protected:
  std::shared_ptr<ThirdAlarmPort> makePort() override;
  std::shared_ptr<UIViewController> makeRenamePage() override;
  bool holdsSwipeBack() const override { return false; }
  bool commitEndsBusy() const override { return false; }
};

class HVTurnThirdAlarmEditNickViewController : public HVThirdAlarmEditNickViewController {
 public:
  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool needConnectDev = false;

 protected:
  std::shared_ptr<ThirdAlarmPort> makePort() override;
  bool isList(const std::shared_ptr<UIViewController>& vc) const override;
};
