// The landscape stream-quality strip: LD, SD and HD along the bottom of the landscape page, the one in use
// marked. A tap on another switches the selected tile's stream the way its device family needs and reports
// the choice to the live page; relay devices also report the finished switch through `changeStreamBlock`.
// Main thread only; the connect-library operation and the relay quality request go to a global queue.
#pragma once

#include <functional>
#include <memory>

#include "app/devices/DeviceInfoModel.h"
#include "app/video/HVVideoView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/view.h"

class HVVideoViewController;
class nbrNetWorkHelpDelegate;

class HVLandChangeStreamView : public UIView {
 public:
  // `index`: the quality in use, 1 HD, 2 SD, 3 LD.
  static std::shared_ptr<HVLandChangeStreamView> initWithFrame(CGRect frame, int index,
                                                               const std::shared_ptr<HVVideoView>& tile);

  std::weak_ptr<HVVideoViewController> videoVC;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::weak_ptr<nbrNetWorkHelpDelegate> delegateVC;
  int selectLocalChannel = 1;
  std::function<void(int)> changeStreamBlock;
  int selectIndex() const { return selectIndex_; }

  void tapClick(UITapGestureRecognizer& recognizer);
  void changeStream(int index);
  void gotoChangeStreamIndex(int index);
  // The label of a quality (tags 100 LD, 101 SD, 102 HD), for tests and the steps driver.
  std::shared_ptr<UILabel> label(int index);

 private:
  HVLandChangeStreamView(CGRect frame, int index);
  void build();
  void mark(long tag);
  std::shared_ptr<HVVideoView> tile() const;
  int selectIndex_ = 1;
};
