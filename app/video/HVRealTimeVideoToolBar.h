// The live page's portrait tool bar over the bottom of the video: sound, privacy mask, stream quality, device
// settings and landscape. It checks the tile's connection, the test mode and a shared device's rights, keeps
// the selected state of sound and privacy, and calls the live page for each accepted tap. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/video/HVLivePageActions.h"
#include "platform/uikit/controls.h"

class HVRealTimeVideoToolBar : public UIView {
 public:
  static std::shared_ptr<HVRealTimeVideoToolBar> initWithFrame(CGRect frame, const std::string& type,
                                                               const std::shared_ptr<void>& deviceModel,
                                                               bool isSupportPrivacyHide);

  std::weak_ptr<HVLivePageActions> operationVC;
  int selectLocalChannel = 1;
  bool videoTest = false;
  std::optional<std::string> all_switch;
  const std::string& permission() const { return permission_; }
  void setPermission(const std::string& permission);
  std::shared_ptr<UIButton> streamBtn;
  std::shared_ptr<UILabel> streamLable;
  std::shared_ptr<UIButton> privacyHideBtn;

  void toolbarBtnClicked(const std::shared_ptr<UIButton>& sender);
  void changeBtnColor();
  void changeBtnColorOld();
  void changeAudioBtnWhenDoubleTalk();
  void closeAudioBtnSingleTalk();

  std::shared_ptr<UIButton> soundButton() const { return sound_; }
  std::shared_ptr<UIButton> settingsButton() const { return settings_; }
  std::shared_ptr<UIButton> landscapeButton() const { return landscape_; }

 private:
  explicit HVRealTimeVideoToolBar(CGRect frame);
  void build(bool withPrivacy);
  static void dim(const std::shared_ptr<UIView>& v, bool dimmed);

  bool IsSupportPrivacyHide = false;
  std::string permission_;
  std::shared_ptr<UIButton> sound_, settings_, landscape_;
};
