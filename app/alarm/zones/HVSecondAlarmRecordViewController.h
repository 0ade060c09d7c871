// Records one custom alarm sound of at most five seconds while the user holds the record button, lets the user
// listen to it, record it again, name it and keep it as "<name>.aac" in the camera's alarm-sound folder; the list
// that opened it is then told to reload and the screen closes. It never talks to the camera.
//
// Threads: main thread only; the recorder's and player's ends arrive on the main queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKSecondWaveformView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/audio/av_audio_recorder.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/layer.h"

// A recorder tells the list that opened it that a new sound was saved.
class BackReloadDelegate {
 public:
  virtual ~BackReloadDelegate() = default;
  virtual void comeBackReloadDelegateMethod() {}
};

class HVSecondAlarmRecordViewController : public BaseViewController,
                                          public AVAudioRecorderDelegate,
                                          public AVAudioPlayerDelegate,
                                          public QLAlertViewDelegate {
 public:
  static constexpr long kNameTag = 100, kAgainTag = 101, kLeaveTag = 102;
  static constexpr long kMaxNameLength = 14;

  // Set by the list.
  std::weak_ptr<BackReloadDelegate> delegate;
  std::vector<std::string> nameArray;
  std::shared_ptr<DeviceInfoModel> deviceModel;

  std::shared_ptr<UILabel> timeLabel, recordTip, tipsLabel;
  std::shared_ptr<UIButton> recordButton, testListionButton, againRecordButton, rightButton;
  std::shared_ptr<QLKSecondWaveformView> secondWaveFormView;
  std::shared_ptr<CADisplayLink> displaylink;
  std::shared_ptr<AVAudioRecorder> audioRecorder;
  std::shared_ptr<AVAudioPlayer> audioPlayer;
  std::string audioUrl;
  std::shared_ptr<NSTimer> timer;
  int second = 5;
  bool isStopRecord = true;
  std::string tempPath;
  std::shared_ptr<UIImageView> derivationPicImageV;
  std::shared_ptr<QLAlertView> alertview;

  // The name rules in order: the key of the first one `name` breaks ("" when it passes).
  static std::string nameProblem(const std::string& name, const std::vector<std::string>& taken);
  // UTF-16 units above 127 count 2, the others 1.
  static long nameLength(const std::string& name);
  // The recorder's settings for a rate.
  static Json::Value recorderSettings(double sampleRate);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  bool checkMicrophoneAvailability();
  void longTapMethod(UILongPressGestureRecognizer& recognizer);
  void starRecord();
  void stopRecord();
  void timeMethod();
  void audioRecorderDidFinishRecording(AVAudioRecorder& recorder, bool successfully) override;
  void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) override;
  void showEditAlertView(const std::string& text);
  void testListionMethod();
  void againButtonMethod();
  void saveAudioButton();
  void BackClick() override;
  void oneTap();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // The level feeds of the waveform (one display link at a time).
  enum class Feed { Idle, Recording, Playback };
  void setFeed(Feed feed);
  Feed feed() const { return feed_; }
  // One display frame of the current feed.
  void feedTick();
  std::string defaultName() const;

 private:
  std::shared_ptr<HVSecondAlarmRecordViewController> self();
  void showReady();
  void showTakeWaiting();
  void stopPlayback();
  void confirm(long tag, const std::string& key);
  void creatDerivationPic();
  Feed feed_ = Feed::Idle;
  bool micAnswered_ = false, micGranted_ = false;
};
