// The full-window view of a promotional notice pushed by the account service: a card over the dimmed window with
// the notice's title and body, an action button with the notice's own caption and a close button. The action hands
// the notice to the delegate (which opens its page); close only dismisses it. The shell keeps the one instance and
// puts it back in the window with each notice.
//
// Threads: main thread only (the shell moves each push to the main queue first).
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/alarm/HVADAlarmModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class QLKReadAlarmDelegate {
 public:
  virtual ~QLKReadAlarmDelegate() = default;
  virtual void QLKReadAlarm(bool /*read*/) {}
  virtual void QLKReadWeChatAlarm(bool /*read*/) {}
  // The notice was accepted; `index` is always 1.
  virtual void QLKADAlarmCallBack(const std::shared_ptr<HVADAlarmModel>& /*notice*/, long /*index*/) {}
};

class HVAlarmTipView : public UIView {
 public:
  explicit HVAlarmTipView(CGRect frame);

  // Accepts a push whose "atype" is 200 (text or number) and shows its "parm" notice; anything else is ignored.
  void initCurrentAlarmOrADView(const Json::Value& push);
  // Builds the card for a notice (replacing any earlier one) and shows the view.
  void initCurrentADView(const std::shared_ptr<HVADAlarmModel>& notice);
  // The action button: the view leaves the window and the delegate receives the notice.
  void sureCurrentView();
  // The close button: the view leaves the window.
  void CloseCurrentADViewm();

  // Without a notice the view covers nothing: touches go through to the window beneath.
  std::shared_ptr<UIView> hitTest(CGPoint point) override;

  // Whether a notice's address is a web page the application may open: http or https, or no scheme at all
  // (the application delegate then makes it an http address).
  static bool opensAsWebPage(const std::string& url);

  // The layout a notice gets: its `type` read as a whole number (0 when it is none) picks the offer look (0) or
  // the message look (any other).
  static bool isOfferLook(const std::string& type);

  std::shared_ptr<HVADAlarmModel> ADAlarmModel;
  std::weak_ptr<QLKReadAlarmDelegate> qlkReadAlarmDelegate;

  // The card's parts, for the steps driver and tests.
  std::shared_ptr<UIImageView> cardView;
  std::shared_ptr<UIButton> closeButton, actionButton;
  std::shared_ptr<UILabel> titleLabel, bodyLabel, smallLabel, amountLabel;

 private:
  void buildOffer(double scale);
  void buildMessage(double scale);
  // What both cards do with their two buttons once placed: the action's title and target, the close picture.
  void finishButtons(double scale);
};
