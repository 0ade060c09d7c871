// The full-screen player of one video file of the local album: it turns the phone to landscape, plays the file
// with the platform's media player under the tool bar (play and pause, elapsed and total time, position), and
// offers back and save (a copy into the photo album "PELLIX_Videos"). Leaving turns the phone back to portrait.
// Main thread; the photo library's answer moves to the main loop first.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "app/devices/IPCPlaybackDevice.h"
#include "app/playback/connect/VideoPlayerToolsView.h"
#include "app/shell/BaseViewController.h"
#include "platform/media/video_player.h"
#include "sdk/QLKConstansALAssetsMathHelper.h"

class AVPlayerMedieViewController : public BaseViewController,
                                    public VideoPlayerToolsViewDelegate,
                                    public QLKConstansALAssetsDelegate {
 public:
  // A finished file closes the page after this many milliseconds.
  static constexpr int64_t kCloseAfterEndMs = 800;

  // From the opener's parameters: `_StrViedoPlay` (or `path`), `smallImage`, `albumName`.
  static std::shared_ptr<AVPlayerMedieViewController> make(const Json::Value& params);

  std::string _StrViedoPlay, smallImage, albumName;
  double widthForIphoneX1 = 0, widthForIphoneX2 = 0;

  std::shared_ptr<UIView> playerView;
  std::shared_ptr<VideoPlayerToolsView> toolsView;
  std::shared_ptr<UIButton> backButton, saveButton;
  std::shared_ptr<AVPlayer> player;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  ~AVPlayerMedieViewController() override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return 26; }
  void back() override { BackClick(); }

  void createSysPlayer();
  void gotoLand(bool landscape);
  void BackClick();
  void exit();
  void applicationDidEnterBackground();
  void saveButtonClick();
  void saveVideoToAlbum(bool saved);
  void saveVideoToAlassertsWithResult(int result) override { saveVideoToAlbum(result == 1); }
  void playButtonWithStates(bool paused) override;
  void sliderLetGo();

 private:
  void showTime(double seconds);
  std::shared_ptr<AVPlayerMedieViewController> self();
  std::shared_ptr<IPCPlaybackDevice> device_ = IPCPlaybackDevice::shared();
  std::shared_ptr<AVPlayerTimeObserver> timeObserver_;
  std::shared_ptr<QLKConstansALAssetsMathHelper> album_;
  bool closing_ = false;
};
