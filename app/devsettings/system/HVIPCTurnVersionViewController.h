// The firmware page of connect-library cameras: the version page's query, check and dialog, with every upgrade
// step sent by number (or on the open channel), a refused step showing the camera's reason, and the page
// reporting the finished upgrade and going back to the root 3 s after the burn starts. Sent by the device's
// number, a step needs no channel; its answers still come through the text role a call's page takes.
//
// Threads: main thread; replies arrive on library threads and are handled on the main queue.
#pragma once

#include "app/devsettings/system/HVVersionViewController.h"
#include "app/uikit/stack_leave.h"

class HVIPCTurnVersionViewController : public HVVersionViewController {
 public:
  static constexpr double kReportSeconds = 3;

  bool needConnectDev = false;

  void updateDevice() override;
  void backBtnClick() override;
  // Tells the device service of the upgrade and takes off the pages `toList` took when the burn started.
  void updateSuccessBack(const StackLeave& toList);

 protected:
  void handleStep(int type, const Json::Value& reply) override;
  void sendStep(int type, int command) override;
  bool channelCarriesDevice() override;
  bool stepsRoad() const override { return true; }
};
