// What the two detection editors share around the region records: the camera picture in the 4:3 drawing area,
// the read of the channel's regions, the save with its busy indicator and 15-second time-out, the replies of the
// camera, the first-use guide and the way out. The line screen and the area screen fill in their own kind of
// region (splitting a read, rebuilding a save, the buttons and views).
//
// The facade holds the remote-configuration role weakly; the screen takes it just before each request, on the
// queue that sends it, and gives it up on every way out (the back check, a discard, a failed or unusable read, a
// successful save, and the return to the root screen). Save stays inactive until a read has succeeded, so the
// camera never receives a parameter object holding "channelid" alone.
//
// Threads: main thread; requests leave from a global queue, replies arrive on a library thread and are handled on
// the main queue.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <memory>
#include <string>

#include "app/alarm/zones/SecondRegionSuccess.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class ZonesSdk;

class SecondRegionScreen : public BaseViewController,
                           public VTLSETDEVICEDelegate,
                           public QLAlertViewDelegate,
                           public SecondRegionSuccessBlockTaker {
 public:
  static constexpr int kSaveSeconds = 15;
  static constexpr long kUnsavedTag = 1000, kDeleteTag = 1001, kDeleteOnlyTag = 1002, kCheckTag = 1003;

  // Set by the opener.
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectChannel = 1;
  SuccessBlock setSuccessBlock;
  void takeSuccessBlock(SuccessBlock block) override { setSuccessBlock = std::move(block); }

  // The region parameter object of the last read, "stRegion" reduced to the regions of the other kinds.
  Json::Value resultMuDic{Json::objectValue};
  int selectNumber = 0;
  int addNumber = 0;
  int errorNumber = 0;
  std::shared_ptr<UIImageView> backView;
  std::shared_ptr<UIButton> deleteButton, hideButton, saveItemButton;
  std::shared_ptr<UIImageView> upPicImageV, derivationPicImageV;
  std::shared_ptr<QLAlertView> alertview;
  std::shared_ptr<NSTimer> timer;
  int second = 0;
  // A read has succeeded (the save works from then on).
  bool readSucceeded = false;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Leaves for the root screen ("backToRootView"), giving up the device role first.
  void back() override;

  // Drawing area: width W, height 0.75 W.
  double areaWidth() const;
  double areaHeight() const { return 0.75 * areaWidth(); }

  void getAlarmAreaData();
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  // The reply on the main queue.
  void handleReply(const Json::Value& reply);
  void setTimer();
  void secondCountTimer();
  void removeTimer();
  void creatDerivationPic();
  void oneTap();
  // Stops being the facade's remote-configuration delegate and pops the screen.
  void leave();

  // Hide on or off: while on, only the selected region's view shows.
  void hideButtonClick();
  // The answers of the alerts both editors raise: unsaved changes (leave, or save), a delete (the selected region
  // goes and its slot is free again) and the check of one region (that region selected again).
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Filled in by each screen: the save, the region buttons, the region views, the hide state shown.
  virtual void saveButton() = 0;
  virtual void creatSelectButton() = 0;
  virtual void creatAreaZoomView() = 0;
  virtual void hideMethodOperation() = 0;

 protected:
  // `title` key, guide setting key and the guide pictures by language ("zh-Hans", "zh-Hant", "en").
  struct Look {
    std::string guideKey;
    std::string guideZhHans, guideZhHant, guideEn;
  };
  explicit SecondRegionScreen(Look look) : look_(std::move(look)) {}
  std::shared_ptr<SecondRegionScreen> self();
  std::shared_ptr<ZonesSdk> sdk() const;
  const std::string& user() const;
  const std::string& password() const;
  // The fixed parts: the save button, the drawing area with the camera's picture.
  void buildSaveButton();
  void buildDrawingArea();
  // The hide toggle under the delete button, centred on three fifths of the width.
  void buildHideButton();
  void captureImageMethod();
  // Sends the held object as it stands (after the screen rebuilt its "stRegion").
  void sendSave();
  void showAlert(long tag, const std::string& message, const std::string& cancel, const std::string& other);

  // The region buttons and views made again from the records, with the hide state.
  void rebuild();

  // Filled in by each screen.
  virtual void didRead() = 0;        // "stRegion" to split, views to build
  virtual void takeViewsBack() = 0;  // every record as its view now shows it (a drag moves only the view)
  virtual size_t regionCount() const = 0;
  virtual void eraseRegion(size_t index) = 0;
  virtual void didSave() = 0;  // after a successful write, before closing
  virtual bool closesAfterSave() const { return true; }

 private:
  Look look_;
};
