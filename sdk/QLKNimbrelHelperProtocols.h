// What the per-channel helper tells its owner: the first picture, a player that could not be made, the
// cloud player's start, snapshots and scene pictures, and the end of file or cloud playback. Every method
// has an empty body, so a receiver implements only what it answers.
#pragma once

#include <memory>

class UIImage;

class QLKNimbrelManagerHelperDelegate {
 public:
  virtual ~QLKNimbrelManagerHelperDelegate() = default;
  virtual void OutVideoFrameCallBack(int /*localChannel*/) {}
  virtual void ConnectCallBackWith(int /*playerId*/, int /*localChannel*/) {}
  virtual void QLKHLSHelperInitSuccess() {}
};

class QLKNimbrelSDKCaptureDelegate {
 public:
  virtual ~QLKNimbrelSDKCaptureDelegate() = default;
  virtual void captureImageCallBack(const std::shared_ptr<UIImage>& /*image*/) {}
  virtual void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& /*image*/, int /*localChannel*/) {}
};

class QLKNimbrelSDKHPLSOverDelegate {
 public:
  virtual ~QLKNimbrelSDKHPLSOverDelegate() = default;
  virtual void cloudPlayComebackOverLocalChannel(int /*localChannel*/) {}
};
