// A small dialog that sets the device libraries' transport MTU to 700 or 1400: the classic library's relay
// helper is stopped, the value handed to the facade and the helper started again; an accepted value is kept
// in "kMtuValue", which the facade applies whenever it initialises the libraries. The opener puts it in a
// container of its own, which either bottom button removes.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class HVSetMTUView : public UIView {
 public:
  static constexpr const char* kMtuValue = "kMtuValue";
  static constexpr long kCancelTag = 101, kSureTag = 102, kChoiceTag = 401;

  static std::shared_ptr<HVSetMTUView> initWithFrame(CGRect frame, const std::string& title);
  void buttonClicked(const std::shared_ptr<UIButton>& button);
  void btnClicked(const std::shared_ptr<UIButton>& button);

  std::vector<std::string> array{"700", "1400"};
  int selectedIndex = 1;
  std::vector<std::shared_ptr<UIButton>> choiceButtons;
  std::shared_ptr<UIButton> cancelButton, sureButton;

  explicit HVSetMTUView(CGRect frame) : UIView(frame) {}
};
