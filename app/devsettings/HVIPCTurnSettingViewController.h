// The first settings page of connect-library cameras: the five rows of the other hub, each opening the
// connect-library page of its setting. It opens no channel: opened from the device list it asks the camera
// for its parameters by device number (operation 1001); opened from the live page it asks over that page's
// channel once the stream information arrives, and orders the channel's real-time media again on leaving.
//
// Threads: main thread; device replies arrive on library threads and move to the main queue.
#pragma once

#include "app/devsettings/HVSettingViewController.h"

class HVIPCTurnSettingViewController : public HVSettingViewController {
 public:
  bool needConnectDev = false;
  // Set by the first tap on back, for the rest of the hub's life.
  bool backClick = false;

  void backBtnClick() override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;
  void showStatusLabelWithResult(int result) override;

  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;
  void sendStreamInfoChannel(int localChannel) override;
  void viewDidAppear(bool animated) override;
  // The classic hub's text-chat and snapshot roles are not this hub's.
  void RequestTextChatCallback(int, int, bool) override {}
  void RequestTextChatStatusCallBack(int, int) override {}
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>&, int) override {}
  void nbrNetWorkHelpTextChatCallBack(int, int, const Json::Value&) override {}
  void VTLSetDevcieCallBack(const Json::Value&, int) override {}

 protected:
  void opening() override;
  // This hub opens no channel of its own and asks the camera by its number: it has none to lose.
  bool channelLost() const override { return false; }

 private:
  std::shared_ptr<HVIPCTurnSettingViewController> self();
  void closeAsForSix();
  // A missing parameter reply came under a call's page: the hub closes once it is shown again.
  bool closeDue_ = false;
};
