// The marker of one fisheye view point laid over the fisheye video: a circle on the point, a short line and a
// pill with the linked camera's name, and an optional tip bubble. It lays itself out around its point, keeps
// itself and its tip inside the video, tells its point as fractions of the video's size (the region), and
// reports taps and long presses. The movable tile of setting mode marks where a new view point goes. Main
// thread only.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"

class HVDragViewTapClickDelgate {
 public:
  virtual ~HVDragViewTapClickDelgate() = default;
  virtual void HVDragViewTapClickWithInfo(const Json::Value& info) { (void)info; }
  virtual void HVDragViewLongPressClickWithInfo(const Json::Value& info) { (void)info; }
};

class HVDragView : public UIView {
 public:
  // The frame's origin is the point; its size is zero.
  static std::shared_ptr<HVDragView> initWithFrame(CGRect frame, const std::shared_ptr<UIView>& superview);

  std::string wcGuid;
  std::string deviceGuid;
  std::optional<std::string> deviceUsername;
  std::optional<std::string> devicePassword;  // kept in memory only, never logged
  std::string region;
  std::string nickname;
  std::optional<std::string> title;
  bool isSetting = false;
  std::weak_ptr<UIView> superView;
  bool isRight = false;
  bool isMoveTipHide() const { return isMoveTipHide_; }
  void setIsMoveTipHide(bool hide);
  std::weak_ptr<HVDragViewTapClickDelgate> delegate;

  void show();
  void update();
  void addTapClick();
  void tapClick(UITapGestureRecognizer& recognizer);
  void longPressClick(UILongPressGestureRecognizer& recognizer);
  // "wcGuid", "deviceGuid", "deviceUsername", "devicePassword", "region", up to the first missing value.
  Json::Value info() const;

  void touchesBegan(const UITouchSet&, const UIEvent&) override {}
  void touchesMoved(const UITouchSet&, const UIEvent&) override {}
  void touchesEnded(const UITouchSet&, const UIEvent&) override {}
  void touchesCancelled(const UITouchSet&, const UIEvent&) override {}

  std::shared_ptr<UIView> bubble() const { return bgTopView_; }
  std::shared_ptr<UIImageView> pointer() const { return trianglebgCircular_; }
  std::shared_ptr<UILabel> label() const { return textLable_; }

 private:
  explicit HVDragView(CGRect frame);
  double unit() const;
  double hostWidth() const;
  double hostHeight() const;
  void layoutLeft();
  void layoutRight();
  void switchToRight();
  void ruleA();
  void ruleB();

  bool isMoveTipHide_ = false;
  std::shared_ptr<UIView> bgTopView_;
  std::shared_ptr<UILabel> tipLabel_;
  std::shared_ptr<UILabel> textLable_;
  std::shared_ptr<UIView> bgCircular_;
  std::shared_ptr<UIView> lineView_;
  std::shared_ptr<UIImageView> trianglebgCircular_;
  bool pointerTurned_ = false;
};
