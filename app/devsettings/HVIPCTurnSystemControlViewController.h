// The system page of connect-library cameras: the rows, alerts and password rule of the other system page,
// with every command sent by device number (no channel) or over the live page's open channel, and every
// answer, restart and reset included, coming back as a text reply with a result.
//
// Threads: main thread; replies arrive on library threads and are handled on the main queue.
#pragma once

#include "app/devsettings/HVSystemControlViewController.h"

class HVIPCTurnSystemControlViewController : public HVSystemControlViewController {
 public:
  // Seconds after a reset's answer until the record's password is emptied and the result shown.
  static constexpr double kResetSettleSeconds = 10;

  HVIPCTurnSystemControlViewController() { dismissHudOnLeave = false; }

  // YES: the live page's channel is open on `selectLocalChannel`; NO: commands go to the device number.
  bool needConnectDev = false;

  void viewDidLoad() override;
  void turnNetWorkHelpTextChatCallBack(int window, int type, const Json::Value& reply) override;

 protected:
  void beforeRowTap() override;
  void restart() override;
  void reset() override;
  void sendLoginChange() override;

 private:
  void handleReply(int type, const Json::Value& reply);
  void sendLogin(int power);
  void popToRoot();
};
