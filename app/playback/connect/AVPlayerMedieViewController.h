// The full-screen player of one video file of the local album: it turns the phone to landscape and lays the
// album's player container over its width; the container plays the file with the platform's media player under
// its tool bar (play and pause, elapsed and total time, position) and offers back and save (a copy into the
// photo album "PELLIX_Videos"). Leaving turns the phone back to portrait.
// Main thread; the photo library's answer moves to the main loop first.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/IPCPlaybackDevice.h"
#include "app/shell/BaseViewController.h"
#include "app/video/AVRecordMediePlayerView.h"
#include "platform/foundation/notification_center.h"
#include "sdk/QLKConstansALAssetsMathHelper.h"

class AVPlayerMedieViewController : public BaseViewController, public QLKConstansALAssetsDelegate {
 public:
  // From the opener's parameters: `_StrViedoPlay` (or `path`), `smallImage`, `albumName`.
  static std::shared_ptr<AVPlayerMedieViewController> make(const Json::Value& params);

  std::string _StrViedoPlay, smallImage, albumName;
  double widthForIphoneX1 = 0, widthForIphoneX2 = 0;

  // Plays the file and owns play, pause, position and the time display; its end closes the page 0.8 s later.
  std::shared_ptr<VideoPlayerContainerView> playerView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  ~AVPlayerMedieViewController() override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return 26; }
  void back() override { BackClick(); }

  void createSysPlayer();
  void gotoLand(bool landscape);
  void BackClick() override;
  void exit();
  void applicationDidEnterForeground();
  void applicationDidEnterBackground();
  void saveButtonClick();
  void saveVideoToAlbum(bool saved);
  void saveVideoToAlassertsWithResult(int result) override { saveVideoToAlbum(result == 1); }

 private:
  std::shared_ptr<AVPlayerMedieViewController> self();
  void removeObservers();
  // Clears the facade's text-data role; covered, only while the page still holds it.
  void giveUpTextDataRole();
  std::shared_ptr<IPCPlaybackDevice> device_ = IPCPlaybackDevice::shared();
  std::shared_ptr<QLKConstansALAssetsMathHelper> album_;
  std::vector<std::shared_ptr<NSNotificationObserver>> observers_;
  bool closing_ = false;
};
