// What the live page does for its bars: the page's own methods that the tool bars call on an accepted tap.
// The live page (HVVideoViewController) implements them; the bars hold it weakly.
#pragma once

class HVLivePageActions {
 public:
  virtual ~HVLivePageActions() = default;
  virtual void gotoAudioMonterWithStatus(int status) { (void)status; }
  virtual void operationStreamView(bool open) { (void)open; }
  virtual void privacyHideBtnClick(bool on) { (void)on; }
  virtual void settingBtnClick() {}
  // 0 portrait, any other value landscape.
  virtual void setControllerOrientation(int orientation) { (void)orientation; }
  // Remote playback of the selected channel (YES: from landscape).
  virtual void playBackClicked(bool fromLandscape) { (void)fromLandscape; }
  virtual void onlyClickVideoSaveWithStatus(bool start) { (void)start; }
  virtual void videoSaveWithStatus(bool start) { (void)start; }
  virtual void videoCaptureImage() {}
};
