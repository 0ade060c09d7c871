// One open video channel of the facade: it turns the device description into a player of the player
// adapter, owns the channel's GL view and audio player, and runs the two pull loops that draw pictures,
// play sound, take snapshots and scene pictures and report the first picture.
//
// Threads: connectWork, disconnect and the channel operations run on the caller's thread (a background
// thread); the pull loops run on two threads of the helper's own, joined by disconnect, or, when the video loop
// is still working on a picture (or the disconnect came from one of its callbacks), by the next start or the
// destructor: every wait of a disconnect is bounded, and the loop then destroys the player once it leaves the
// picture. View changes are queued to the main queue. Flags shared with the loops are atomics; the views and delegates
// are guarded by viewLock_. No call out of the helper is made while viewLock_ or loopLock_ is held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QLKPlayerSDK/HVPlayerTypes.h"
#include "platform/base/thread.h"
#include "platform/uikit/geometry.h"
#include "sdk/QLKNimbrelHelperProtocols.h"

class GlView;
class LocalGlView;
class UIView;
class UIImage;
class QLKNPlayer;

class QLKNimbrelManagerHelper : public std::enable_shared_from_this<QLKNimbrelManagerHelper> {
 public:
  QLKNimbrelManagerHelper() = default;
  ~QLKNimbrelManagerHelper();
  QLKNimbrelManagerHelper(const QLKNimbrelManagerHelper&) = delete;
  QLKNimbrelManagerHelper& operator=(const QLKNimbrelManagerHelper&) = delete;

  // How long disconnect waits for a pull loop blocked in the player before it destroys the player anyway.
  static constexpr int64_t kLoopExitWaitUs = 3'000'000;
  // How long a snapshot request waits for a picture (on the main loop's clock) before the capture delegate is told
  // it failed (captureImageCallBack with no image).
  static constexpr int64_t kSnapshotWaitUs = 10'000'000;

  // Device description, set before connectWork.
  int devType = 0;
  int nLocalChannel = 0;
  int nRemoteChannel = 0;
  int nShowWindowID = 0;
  int isWithoutIp = 0;
  std::string deviceIp, devicePort, deviceUserName, devicePassword;
  std::string strNbrGroup;
  int nNbrNumber = -1;
  std::string secondNBRNumber;
  int isLocalDetect = 0, turnType = 0, isPhone = 0, connectType = 0, isVip = 0, isAp = 0, isTryOmx = 0, netLibType = 0,
      isPlayDirectly = 0, isSupportVIFrame = 0;
  bool flag = false;
  int subStream = 0;
  std::string jsNickName, thumbName, filePath;
  int cloudPlayType = 0;
  std::string m3u8Path, cloudPlayUrl, cloudPlayFileName, cloudUrl;
  std::shared_ptr<UIView> showView;
  bool sendVideoData = false;
  // When its connect was asked for (QLKNimbrelSDK::issueMark): a stop asked for earlier leaves it alone.
  uint64_t issued = 0;

  // Connection state.
  std::atomic<int> playerID{0};
  std::atomic<int> connectStatus{0};
  // Connecting, connected or failed after the connect call (1 to 3): the channel still needs its disconnect.
  bool connectionUp() const {
    const int s = connectStatus.load();
    return s >= 1 && s <= 3;
  }
  // Whether a stop has something to end: the connection is up (connectionUp) or its connect is still creating and
  // starting the player (status 0 until the start returns). A stop then is not lost: the connect ends what it
  // opened once its start returns.
  bool needsDisconnect();
  // Marks the helper as connecting before the facade publishes it in its channel table (connectWork does too).
  void willConnect();
  std::atomic<bool> isConnectVideo{false};
  std::atomic<bool> isExitWhileThred{false};
  std::atomic<bool> isRunDisconnect{false};
  std::atomic<int> markCONNERR{0};
  std::atomic<bool> noStreamIsConnect{false};
  std::atomic<bool> isPlayBack{false};
  std::atomic<bool> bRemoPlayTimeStamp{false};
  std::atomic<bool> isNvrDevice{false};

  // Stream facts from the stream header.
  std::atomic<int> fps{0};
  std::atomic<int> fpsPlay{0};
  std::atomic<int> video_encType{0};
  std::atomic<int> nConnectDeviceType{0};
  std::atomic<bool> isExistStartCode{false};
  std::atomic<int> nPlayBackFrametotalNumber{0};

  // Picture requests and state.
  std::atomic<bool> isCaptureImage{false};
  std::atomic<bool> IsEnableSceneImages{false};
  std::atomic<bool> IsEnableSceneImagesBackToTop{false};
  std::atomic<bool> isOutFrame{false};
  std::atomic<bool> isDisplayVideo{false};
  std::atomic<bool> isHiddenGLVideoView{false};
  std::atomic<bool> isAudioListening{false};
  std::atomic<bool> isAudioTalking{false};
  // Set by the facade's talk-open request, taken by the device's talk-open answer.
  std::atomic<bool> talkOpenPending{false};
  // Facade-kept switches: key frames only, and the talk type the screen set.
  std::atomic<bool> isOnlyIState{false};
  std::atomic<bool> isHomeDevice{false};
  std::atomic<int> deviceTypeFromList{0};

  // Delegates (never owned).
  void setQlConnectDelegate(std::weak_ptr<QLKNimbrelManagerHelperDelegate> d);
  void setQLKNimbrelSDKCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d);
  void setQLKNimbrelSDKHPLSOverDelegate(std::weak_ptr<QLKNimbrelSDKHPLSOverDelegate> d);
  bool hasQlConnectDelegate();

  // True once a player was made for this helper; after a failed create playerID holds the local channel
  // (or the relay code) and no player call is made with it.
  bool hasPlayer() const { return hasPlayer_.load(); }

  void connectWork();
  // A connect event's success: status 2, unless the channel is being disconnected (false, nothing set).
  bool markConnected();
  // Sets isConnectVideo and starts the pull loops, unless the channel is being disconnected (false).
  bool startPullsIfOpen();
  void connectVideo();
  void disconnect();
  // Waits (at most `boundMs`, real time) for the video loops that disconnects left to destroy their players, then
  // lets their helpers go on the calling thread, which joins the loops; a loop the caller runs on is not waited
  // for. True when none is left running. The channels' release and the program's end call it.
  static bool endLoopsLeftToFinish(int64_t boundMs = 5000);
  void startGetMediaData();
  // Runs the channel's cloud player again from its start (pull loops, run, status 1).
  void QLKHLSPlayVideo(int id);
  // The player id for player calls: 0 (refused by the adapter) when no player of this helper exists.
  int playerForCalls() const;
  void setVideoView(const std::shared_ptr<UIView>& view);
  void hiddenVideoView();
  void setVideoViewHiddenStaus(bool hidden);
  void updateVideoViewFrame(double x, double y, double width, double height);
  // Remote playback: its own GL view drawn into `playBackShowView`, attached with the next playback picture.
  void setPlayBackVideoView(const std::shared_ptr<UIView>& view);
  void addBackViewToSuperView();
  void hiddenPlayBackVideoView();
  std::shared_ptr<GlView> glPlayBackView();
  std::shared_ptr<UIView> playBackShowView();
  // Whether the playback drawing view has been put into the playback show view.
  bool playBackViewAttached() const { return pbAttached_.load(); }
  void getPlayBackVideoData();
  void stopPlayBack();
  void stopDownLoad();
  void pausePlayer();
  void resumePlayer();
  bool getVideoPlayStatus() const { return isPlaying_.load(); }
  bool isMp4File() const;
  void OperateAudio(int on);
  bool startDNoisePlayer(bool aec);
  void changeNplayerVolume(float volume);
  void startTalk(void (*callback)(const uint8_t* pcm, int size));
  void stopTalk();
  int openRecordVideo(const std::string& path, int withIndex);
  int stopRecordVideo();
  // Asks for a snapshot of the next picture; one that no picture answers within kSnapshotWaitUs, or whose picture
  // cannot be encoded twice in a row, is reported to the capture delegate as failed (a null image).
  void startWithCaptureImage();

  // A JPEG (quality 50) of the picture, or null when encoding fails.
  static std::shared_ptr<UIImage> GETYUVImage(const HVVideoFrame& frame);
  // The scene picture of a snapshot: redrawn at `size` and written to `path` as PNG.
  static bool writeScenePicture(const std::shared_ptr<UIImage>& image, const std::string& path, CGSize size);
  // The live GL view, for the facade and tests.
  std::shared_ptr<GlView> glView();
  // The local-MP4 view (local MP4 channels only).
  std::shared_ptr<LocalGlView> localGlView();
  // Whether the live drawing view has been put into the show view.
  bool glViewAttached() const { return glAttached_.load(); }

 private:
  void videoLoop();
  void audioLoop();
  void changeFramePush(const std::shared_ptr<GlView>& view, bool playback);
  void snapshot(const HVVideoFrame& frame);
  void sceneImage(const std::shared_ptr<UIImage>& image);
  void loopEnded(bool video);
  // Keeps this helper among those whose video loop was left to destroy the player (endLoopsLeftToFinish).
  void leaveLoopToFinish();
  // The snapshot request `generation` is still unanswered: it ends as failed.
  void snapshotTimedOut(uint64_t generation);
  void reportSnapshotFailed();
  // Destroys player `id` (when the helper made one) and closes the views: at disconnect, or when the video loop
  // leaves the picture a disconnect found it working on.
  void destroyPlayerAndViews(int id);
  void setVideoHoldsFrame(bool holds);
  // Spaces playback pictures a frame interval apart; woken at once when the channel ends.
  void pacePlayback(int64_t startMs);
  void drawLive(const std::shared_ptr<GlView>& view, const HVVideoFrame& frame, const HVFrameInfo& info, int result,
                int64_t& previousTs);
  void drawPlayBack(const std::shared_ptr<GlView>& view, const HVVideoFrame& frame, int result, int64_t startMs);
  void drawLocal(const std::shared_ptr<LocalGlView>& view, const HVVideoFrame& frame);
  // Draws a picture into a GL view, so that it is shown even when the surface is rebuilt first.
  void renderPicture(const std::shared_ptr<GlView>& view, const HVVideoFrame& frame, int result);
  void cleanUpViews();
  std::shared_ptr<QLKNimbrelManagerHelperDelegate> connectDelegate();
  std::shared_ptr<QLKNimbrelSDKCaptureDelegate> captureDelegate();
  std::shared_ptr<QLKNimbrelSDKHPLSOverDelegate> hplsOverDelegate();

  std::atomic<bool> hasPlayer_{false};
  std::atomic<bool> isPlaying_{false};
  std::atomic<bool> isGLRemove_{false};
  // The live picture was hidden while a screen showed this channel's playback in its view: the first live picture
  // after the playback (the player goes back to live at its end) stays out of the show view until a screen gives
  // the live picture a view again (setVideoView).
  std::atomic<bool> liveHeldBack_{false};
  // When the library was asked to connect (steady ms), and whether the first picture it gave and the first one
  // drawn were logged: what a viewer waits for, told apart from what the library takes.
  std::atomic<int64_t> connectCallMs_{0};
  bool firstPictureLogged_ = false;  // the video loop's own
  bool firstDrawLogged_ = false;     // the video loop's own
  std::atomic<bool> glAttached_{false};
  std::atomic<bool> isCloudPlay_{false};
  std::atomic<bool> isLocalMp4Play_{false};
  std::atomic<bool> playerEnded_{false};
  std::atomic<bool> playerDestroyed_{false};
  std::atomic<bool> disconnecting_{false};

  // Orders a disconnect's start (isExitWhileThred) against a late connect event marking the channel open, and
  // against a connect still under way.
  std::mutex connectLock_;
  bool connecting_ = false;  // guarded by connectLock_: from willConnect or connectWork until connectVideo returns
  bool stopWhileConnecting_ = false;  // guarded by connectLock_: a disconnect came meanwhile; the connect ends it
  bool stopped_ = false;              // guarded by connectLock_: a disconnect came; no connect starts after it
  std::mutex loopLock_;
  std::condition_variable loopCv_;
  bool videoRunning_ = false;  // guarded by loopLock_
  bool audioRunning_ = false;  // guarded by loopLock_
  // The video loop works on a picture the player owns from its pull until its next pull; the player is not
  // destroyed under it.
  bool videoHoldsFrame_ = false;  // guarded by loopLock_
  // A disconnect left the player's destruction (and the views') to the video loop, which was still on its
  // picture or was the disconnect's own thread: done when the loop ends, with the player id of then.
  bool destroyAtLoopEnd_ = false;  // guarded by loopLock_
  int destroyAtLoopEndId_ = 0;     // guarded by loopLock_
  std::atomic<uint64_t> snapshotGeneration_{0};
  tv::Thread videoThread_;  // started and joined under startStopLock_
  // Set by the video loop's thread once it no longer uses this helper (a new one for every start).
  std::shared_ptr<std::atomic<bool>> videoEnded_;  // guarded by startStopLock_
  tv::Thread audioThread_;
  std::mutex startStopLock_;
  std::vector<uint8_t> packed_;  // the video loop's packed local-MP4 planes

  std::mutex viewLock_;
  std::shared_ptr<GlView> glView_;            // guarded by viewLock_
  std::shared_ptr<LocalGlView> localGlView_;  // guarded by viewLock_
  std::shared_ptr<GlView> glPlayBackView_;    // guarded by viewLock_
  std::shared_ptr<UIView> playBackShowView_;  // guarded by viewLock_
  std::atomic<bool> isPBGLRemove_{false};
  // The playback picture was hidden since the last ask to attach it: an attach asked before (pending, or already
  // posted to the main queue by the video loop) is not made, since the page it was for has left the view.
  std::atomic<bool> pbHeldBack_{false};
  std::atomic<bool> pbAttached_{false};
  std::mutex paceLock_;
  std::condition_variable paceCv_;
  QLKNPlayer* audioPlayer_ = nullptr;                                 // guarded by viewLock_
  std::weak_ptr<QLKNimbrelManagerHelperDelegate> qlConnectDelegate_;  // guarded by viewLock_
  std::weak_ptr<QLKNimbrelSDKCaptureDelegate> captureDelegate_;       // guarded by viewLock_
  std::weak_ptr<QLKNimbrelSDKHPLSOverDelegate> hplsOverDelegate_;     // guarded by viewLock_
};

// Snapshot failures in a row, shared by every channel.
int qlkSnapshotFailureCount();
