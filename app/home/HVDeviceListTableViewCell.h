// The row of the home screen's device list: the device's kind, number and nickname, online state, share
// badge and more button, as a 70-point row or as a card with the device's last scene picture (door bells get
// a board of four tiles instead). The cell is rebuilt from scratch for every record it is handed.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <optional>

#include <json/value.h>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVDeviceCellBtnDelegate {
 public:
  virtual ~HVDeviceCellBtnDelegate() = default;
  virtual void deviceCellBtnCallBackAtIndex(int /*index*/, NSIndexPath /*cellIndex*/) {}
  virtual void deviceCellMoreBtnCallBackAtIndex(int /*index*/, NSIndexPath /*cellIndex*/) {}
};

class HVDeviceListTableViewCell : public UITableViewCell {
 public:
  explicit HVDeviceListTableViewCell(const std::string& reuseIdentifier = "deviceCell");

  void setIsSmall(bool small) { isSmall = small; }
  void initDeviceListCellWithWidth(float width, const std::shared_ptr<DeviceInfoModel>& model, bool apDevice,
                                   const std::optional<std::string>& alarmPower,
                                   const std::optional<std::string>& sharePermation, bool groupAlarmStatus);
  void setChangjingImageWithImagePath(const std::string& path);
  void setIpAndPortLabelText(const std::string& text);
  void moreButtonClick(const std::shared_ptr<UIButton>& button);
  void cellButtonClicked(const std::shared_ptr<UIButton>& button);
  // A tapped row shows no selection.
  void setSelected(bool, bool) override {}

  bool isSmall = false;
  std::weak_ptr<HVDeviceCellBtnDelegate> deviceCelldelegate;
  NSIndexPath cellIndex;
  std::shared_ptr<UIImageView> ootBgView, mdBgView, mlBgView, adBgView;

  // What the last rebuild showed (for the screen's tests and the steps).
  std::shared_ptr<UILabel> nameLabel() const { return nbrNumberLabel_; }
  std::shared_ptr<UILabel> statusLabel() const { return statusLabel_; }
  std::shared_ptr<UIButton> moreButton() const { return moreButton_; }
  std::shared_ptr<UIImageView> sceneView() const { return changjing_; }
  std::shared_ptr<UILabel> ipAndPortLabel() const { return ipAndPortLabel_; }
  std::shared_ptr<UILabel> shareBadge() const { return permissionLable_; }
  std::shared_ptr<UILabel> overviewPill() const { return overviewPill_; }
  // Battery icon and percentage (nil where the layout has none) and the damaged storage card's icon.
  std::shared_ptr<UIImageView> electricityView() const { return electricityView_; }
  std::shared_ptr<UILabel> batteryLabel() const { return batteryLabel_; }
  std::shared_ptr<UIImageView> tfDamageView() const { return tfDamageView_; }
  // Which door-bell card tile a touch lies in, the later tile winning where they overlap: 0 overview, 1 body
  // reaction, 2 ring, 3 anti-demolition; -1 outside them or without a door-bell card.
  long doorBellTileAt(const UITouch& touch);
  // The door-bell card's count labels: overview, body reaction, ring, anti-demolition.
  std::shared_ptr<UILabel> ootDataLabel, mdDataLabel, mlDataLabel, adDataLabel;

  // The answers of the two requests a rebuild sends (today's alarm overview of a door bell, the share state of
  // an own device); `width` is the width the rebuild was given.
  void applyAlarmOverview(const Json::Value& data, double width);
  void applyShareState(const Json::Value& data, double width);

 private:
  std::shared_ptr<UIView> holder() const;
  void requestExtras(const DeviceInfoModel& model, double width);
  // The compact door-bell row: keeps the name, badge and pill clear of the more icon.
  void fitCompactPill(double width);
  std::shared_ptr<UILabel> overviewPill_;
  std::shared_ptr<UIImageView> statusImage_, changjing_, moreIcon_, electricityView_, tfDamageView_;
  std::shared_ptr<UILabel> batteryLabel_;
  std::shared_ptr<UILabel> nbrNumberLabel_, typeLable_, permissionLable_, statusLabel_, ipAndPortLabel_;
  std::shared_ptr<UIView> backView_;
  std::shared_ptr<UIButton> moreButton_;
  double width_ = 0;
  // The store's default picture shows a camera: a gateway's and a fresh-air unit's card without a picture of their
  // own show their kind's instead.
  enum class OwnDefault { None, Gateway, FreshAir } ownDefault_ = OwnDefault::None;
};
