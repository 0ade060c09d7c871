// Records a new reply message while the user holds the record button (at most five seconds), lets the user
// listen to it, record it again or name it, and stores it as Documents/BellAlarmRecordSound/<name>.wav for the
// list screen below. Main thread only; the pipeline's report is moved here from its worker.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/doorbell/HVBellAlarmRecordListViewController.h"
#include "app/doorbell/SoundTouchClient.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKSecondWaveformView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/audio/av_audio_recorder.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/layer.h"

class BellRecordSoundViewController : public BaseViewController,
                                      public SoundTouchClientDelegate,
                                      public AVAudioPlayerDelegate,
                                      public AVAudioRecorderDelegate,
                                      public QLAlertViewDelegate {
 public:
  // From the opener's parameters: `nameArray` (the names already in use).
  static std::shared_ptr<BellRecordSoundViewController> make(const Json::Value& params);
  ~BellRecordSoundViewController() override;

  // 1 for each UTF-16 unit below 128, 2 for any other.
  static long textLength(const std::string& name);
  static bool judgeSpecialCharacter(const std::string& name);
  // The key of the first rule a name breaks ("" when it passes).
  static std::string nameProblem(const std::string& name, const std::vector<std::string>& taken);

  std::weak_ptr<BellBackReloadDelegate> delegate;
  std::vector<std::string> nameArray;
  std::shared_ptr<UILabel> timeLabel, recordTip;
  std::shared_ptr<UIButton> recordButton, testListionButton, againRecordButton, rightButton;
  std::shared_ptr<AVAudioPlayer> audioPlayer;
  // The level meter: a file recorder on the same microphone, into a throw-away AAC file, feeds the waveform.
  std::shared_ptr<QLKSecondWaveformView> secondWaveFormView;
  std::shared_ptr<CADisplayLink> displaylink;
  std::shared_ptr<AVAudioRecorder> audioRecorder;
  std::string otherTemp;
  std::string tempPath;
  std::shared_ptr<NSTimer> timer;
  int second = 5;
  bool isStopRecord = true;
  std::shared_ptr<QLAlertView> alertview;
  std::shared_ptr<SoundTouchClient> soundTouchClient;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void longTapMethod(UILongPressGestureRecognizer& recognizer);
  void starRecord();
  void stopRecord();
  void timeMethod();
  void saveFileSuccessTempPath(const std::string& path) override;
  void showEditAlertView(const std::string& name);
  void testListionMethod();
  void againButtonMethod();
  void saveAudioButton();
  void recorderBack();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) override;
  void audioRecorderDidFinishRecording(AVAudioRecorder& recorder, bool successfully) override;
  // The waveform's three feeds, each on a display link of its own.
  void startUpDateMeters();
  void updateMetersMethod();
  void testListionMeters();
  // The permission as far as it is known at once (a later answer is not waited for).
  bool checkMicrophoneAvailability();

 private:
  std::shared_ptr<BellRecordSoundViewController> self();
  void toast(const std::string& key);
  void showIdle();
  void showReview();
  void stopPreview();
  std::string proposedName() const;
  enum class Feed { Idle, Recording, Listening };
  void setFeed(Feed feed);
  void feedTick();
  void stopLevelRecorder();
  Feed feed_ = Feed::Idle;
  bool micAnswered_ = false, micGranted_ = false;
  bool discardTake_ = false;  // the screen left mid-take: the take's file is deleted, never named
};
