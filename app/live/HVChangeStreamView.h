// The portrait stream-quality picker over the live picture: HD, SD and LD, the one in use marked. A choice
// asks the device by its family (a numbered operation, a relay stream change, a classic remote operation);
// a touch outside the entries closes it.
#pragma once

#include <functional>
#include <memory>

#include "app/video/HVVideoView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class HVVideoViewController;
class nbrNetWorkHelpDelegate;

class HVChangeStreamView : public UIView {
 public:
  HVChangeStreamView(CGRect frame, int index, std::shared_ptr<HVVideoView> tile);
  void build();

  int selectIndex = 1;  // 1 HD, 2 SD, 3 LD
  int selectLocalChannel = 1;
  std::weak_ptr<HVVideoViewController> videoVC;
  std::weak_ptr<nbrNetWorkHelpDelegate> delegateVC;
  std::function<void(int)> changeStreamBlock;
  std::function<void()> touchBlock;

  void tapClick(const std::shared_ptr<UIButton>& button);
  void changeStream(int index);
  void gotoChangeStreamWithIndex(int index);
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

 private:
  std::shared_ptr<HVVideoView> tile_;
};
