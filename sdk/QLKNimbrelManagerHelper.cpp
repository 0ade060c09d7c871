#include "sdk/QLKNimbrelManagerHelper.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "NPlayer/view/GlView.h"
#include "QDEC05/YuvToJpeg.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "QLKPlayerSDK/QLKNPlayer.h"
#include "platform/base/clock.h"
#include "platform/base/process_end.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "sdk/LocalGlView.h"
#include "sdk/NoPictureNotice.h"
#include "sdk/QLKNimbrelNetworkGeneralHelper.h"
#include "sdk/sdk_log.h"

namespace {
// The engine's capture callback has no user data: the one talking channel's sink is kept here.
std::atomic<void (*)(const uint8_t*, int)>& talkSink() {
  static std::atomic<void (*)(const uint8_t*, int)> sink{nullptr};
  return sink;
}
void forwardCapture(const void* pcm, uint64_t bytes, uint64_t) {
  if (auto cb = talkSink().load()) cb(static_cast<const uint8_t*>(pcm), int(bytes));
}

// The process has one talk-audio engine, shared by every channel that listens or talks: the first channel
// that needs it starts it, the last one that lets it go stops it. gEngineLock orders the engine's start
// and stop against the count; the engine calls nothing of ours, so holding it across them is safe.
std::mutex gEngineLock;
int gEngineUsers = 0;  // guarded by gEngineLock

QLKNPlayer* acquireEngine(bool aec, int channel) {
  QLKNPlayer& engine = QLKNPlayer::shareQLKNPlayer();
  std::lock_guard<std::mutex> lk(gEngineLock);
  if (gEngineUsers == 0 || !engine.hasEngine()) {
    engine.setIsAec(aec);
    engine.setIsDenoise(true);
    engine.initPlayer();
    if (!engine.hasEngine()) {
      SDK_LOG("channel %d: the audio player could not be started", channel);
      return nullptr;
    }
  }
  ++gEngineUsers;
  return &engine;
}

void releaseEngine(QLKNPlayer* engine) {
  if (engine == nullptr) return;
  std::lock_guard<std::mutex> lk(gEngineLock);
  if (gEngineUsers > 0 && --gEngineUsers == 0) engine->stopPlayer();
}
}  // namespace

namespace {
std::atomic<int> gSnapshotFailures{0};

QLORect sizeOf(const std::shared_ptr<UIView>& v) {
  QLORect r;
  if (v) {
    const CGRect f = v->frame();
    r.width = f.size.width;
    r.height = f.size.height;
  }
  return r;
}

// View-tree work belongs to the main thread: done at once there, else queued to it.
void onMainThread(std::function<void()> work) {
  if (tv::RunLoop::main().isMainThread()) {
    work();
    return;
  }
  dispatch_async(dispatch_get_main_queue(), std::move(work));
}

void detachDrawingView(const std::shared_ptr<GlView>& view) {
  if (!view) return;
  if (auto surface = view->kxOpenGLView()) onMainThread([surface] { surface->removeFromSuperview(); });
}

// A remote-playback picture was drawn on some channel: the next live picture of type 6 is skipped.
std::atomic<bool> gPlaybackDrawn{false};

// Pacing runs in real time: the pull loops are engine threads that disconnect must be able to join.
int64_t realMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The helpers whose video loop a disconnect left to destroy the player. Held here, a helper is never let go on
// its own loop, where its threads could only be detached: the channels' release or the program's end waits for
// those loops and lets the helpers go on its own thread, whose destructor joins them. Never destroyed, so the
// program's end can still use it.
struct LeftLoop {
  std::shared_ptr<QLKNimbrelManagerHelper> helper;
  std::shared_ptr<std::atomic<bool>> ended;  // set under LeftLoops::mu once the loop no longer uses the helper
};
struct LeftLoops {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<LeftLoop> loops;  // guarded by mu
};
LeftLoops& leftLoops() {
  static auto* loops = new LeftLoops();
  return *loops;
}

void loopNoLongerUsesHelper(const std::shared_ptr<std::atomic<bool>>& ended) {
  LeftLoops& l = leftLoops();
  {
    std::lock_guard<std::mutex> lk(l.mu);
    ended->store(true);
  }
  l.cv.notify_all();
}
}  // namespace

int qlkSnapshotFailureCount() { return gSnapshotFailures.load(); }

void QLKNimbrelManagerHelper::drawLive(const std::shared_ptr<GlView>& view, const HVVideoFrame& frame,
                                       const HVFrameInfo& info, int result, int64_t& previousTs) {
  if (info.nType == HV_FRAME_P2 && gPlaybackDrawn.exchange(false)) {
    // The first live picture after a playback picture is not drawn.
  } else {
    renderPicture(view, frame, result);
  }
  if (isGLRemove_.exchange(false)) {
    std::weak_ptr<QLKNimbrelManagerHelper> weak = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weak, view] {
      auto self = weak.lock();
      if (!self || self->isExitWhileThred || self->liveHeldBack_) return;
      // The picture joins the show view's tree behind the tile's own overlays (status texts, masks).
      if (auto surface = view->kxOpenGLView(); surface && self->showView) {
        surface->setHidden(self->isHiddenGLVideoView);
        if (surface->superview() != self->showView) self->showView->insertSubviewAtIndex(surface, 0);
      }
      self->glAttached_ = !self->isHiddenGLVideoView;
    });
  }
  if (isCloudPlay_) {
    if (previousTs > 0) {
      const int64_t waitMs = int64_t(info.ullTs) - previousTs - 10;
      if (waitMs > 0 && waitMs < 1000) tv::defaultClock().sleepFor(waitMs * 1000);
    }
    previousTs = int64_t(info.ullTs);
  }
  changeFramePush(view, false);
}

void QLKNimbrelManagerHelper::drawPlayBack(const std::shared_ptr<GlView>& view, const HVVideoFrame& frame, int result,
                                           int64_t startMs) {
  gPlaybackDrawn = true;
  renderPicture(view, frame, result);
  if (isPBGLRemove_.exchange(false)) {
    std::weak_ptr<QLKNimbrelManagerHelper> weak = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weak, view] {
      auto self = weak.lock();
      if (!self || self->pbHeldBack_) return;
      auto show = self->playBackShowView();
      auto surface = view->kxOpenGLView();
      if (!show || !surface) return;
      if (surface->superview() != show) show->insertSubviewAtIndex(surface, 0);
      self->pbAttached_ = true;
    });
  }
  pacePlayback(startMs);
  changeFramePush(view, true);
}

void QLKNimbrelManagerHelper::pacePlayback(int64_t startMs) {
  const int64_t interval = fps.load();
  const int64_t spent = realMs() - startMs;
  if (interval <= 0 || spent >= interval) return;
  std::unique_lock<std::mutex> lk(paceLock_);
  paceCv_.wait_for(lk, std::chrono::milliseconds(interval - spent), [this] { return isExitWhileThred.load(); });
}

std::shared_ptr<GlView> QLKNimbrelManagerHelper::glPlayBackView() {
  std::lock_guard<std::mutex> lk(viewLock_);
  return glPlayBackView_;
}
std::shared_ptr<UIView> QLKNimbrelManagerHelper::playBackShowView() {
  std::lock_guard<std::mutex> lk(viewLock_);
  return playBackShowView_;
}

void QLKNimbrelManagerHelper::setPlayBackVideoView(const std::shared_ptr<UIView>& view) {
  std::shared_ptr<GlView> pb;
  {
    std::lock_guard<std::mutex> lk(viewLock_);
    playBackShowView_ = view;
    if (!glPlayBackView_) glPlayBackView_ = GlView::initGlView();
    pb = glPlayBackView_;
  }
  if (!pb || !pb->kxOpenGLView()) sdk::reportNoPicture(view);
  detachDrawingView(pb);
  pbAttached_ = false;  // taken out of its old show view
  if (hasPlayer_ && !playerDestroyed_) HVPlayer_Resume(playerID);
  if (pb && pb->kxOpenGLView()) {
    pb->kxOpenGLView()->setFrame(sizeOf(view));
    pb->kxOpenGLView()->layoutSubviews();
  }
}

void QLKNimbrelManagerHelper::addBackViewToSuperView() {
  pbHeldBack_ = false;
  isPBGLRemove_ = true;
}

void QLKNimbrelManagerHelper::hiddenPlayBackVideoView() {
  // A playback page leaves with the device still sending playback pictures until it hears the stop: an attach its
  // start report asked for would put the playback picture back into the tile the live picture is given, over it.
  isPBGLRemove_ = false;
  pbHeldBack_ = true;
  detachDrawingView(glPlayBackView());
  pbAttached_ = false;
  if (hasPlayer_ && !playerDestroyed_) HVPlayer_Pause(playerID);
}

QLKNimbrelManagerHelper::~QLKNimbrelManagerHelper() {
  // A helper replaced in the channel table without a disconnect still ends its loops and player.
  {
    std::lock_guard<std::mutex> lk(paceLock_);
    isExitWhileThred = true;
  }
  paceCv_.notify_all();
  if (hasPlayer_ && !playerDestroyed_) HVPlayer_PushNULLFrame(playerID);
  videoThread_.join();
  audioThread_.join();
  releaseEngine(std::exchange(audioPlayer_, nullptr));
  // The view port is freed here when no disconnect did it (the loops have ended, nothing draws).
  if (glView_) glView_->closeOpenglView();
  // The show views belong to the screens' view tree, which the main thread changes: a disconnect on a worker can
  // hold this helper's last reference, so theirs is handed to the main queue.
  if ((showView || playBackShowView_) && !tv::RunLoop::main().isMainThread())
    dispatch_async(dispatch_get_main_queue(), [show = std::move(showView), playback = std::move(playBackShowView_)] {});
}

void QLKNimbrelManagerHelper::setQlConnectDelegate(std::weak_ptr<QLKNimbrelManagerHelperDelegate> d) {
  std::lock_guard<std::mutex> lk(viewLock_);
  qlConnectDelegate_ = std::move(d);
}
void QLKNimbrelManagerHelper::setQLKNimbrelSDKCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d) {
  std::lock_guard<std::mutex> lk(viewLock_);
  captureDelegate_ = std::move(d);
}
void QLKNimbrelManagerHelper::setQLKNimbrelSDKHPLSOverDelegate(std::weak_ptr<QLKNimbrelSDKHPLSOverDelegate> d) {
  std::lock_guard<std::mutex> lk(viewLock_);
  hplsOverDelegate_ = std::move(d);
}
bool QLKNimbrelManagerHelper::hasQlConnectDelegate() { return connectDelegate() != nullptr; }
std::shared_ptr<QLKNimbrelManagerHelperDelegate> QLKNimbrelManagerHelper::connectDelegate() {
  std::lock_guard<std::mutex> lk(viewLock_);
  return qlConnectDelegate_.lock();
}
std::shared_ptr<QLKNimbrelSDKCaptureDelegate> QLKNimbrelManagerHelper::captureDelegate() {
  std::lock_guard<std::mutex> lk(viewLock_);
  return captureDelegate_.lock();
}
std::shared_ptr<QLKNimbrelSDKHPLSOverDelegate> QLKNimbrelManagerHelper::hplsOverDelegate() {
  std::lock_guard<std::mutex> lk(viewLock_);
  return hplsOverDelegate_.lock();
}
std::shared_ptr<GlView> QLKNimbrelManagerHelper::glView() {
  std::lock_guard<std::mutex> lk(viewLock_);
  return glView_;
}
std::shared_ptr<LocalGlView> QLKNimbrelManagerHelper::localGlView() {
  std::lock_guard<std::mutex> lk(viewLock_);
  return localGlView_;
}

bool QLKNimbrelManagerHelper::needsDisconnect() {
  {
    std::lock_guard<std::mutex> lk(connectLock_);
    if (connecting_) return true;
  }
  return connectionUp();
}

void QLKNimbrelManagerHelper::willConnect() {
  std::lock_guard<std::mutex> lk(connectLock_);
  if (!stopped_) connecting_ = true;
}

void QLKNimbrelManagerHelper::connectWork() {
  {
    std::lock_guard<std::mutex> lk(connectLock_);
    // A channel stopped before its connect began opens nothing.
    if (stopped_) {
      connecting_ = stopWhileConnecting_ = false;
      return;
    }
    connecting_ = true;
    isExitWhileThred = false;
  }
  {
    std::lock_guard<std::mutex> lk(loopLock_);
    videoRunning_ = false;
    audioRunning_ = false;
  }
  isCaptureImage = false;
  std::weak_ptr<QLKNimbrelManagerHelper> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto self = weak.lock();
    if (!self || self->isExitWhileThred) return;  // disconnected before its view was made
    if (self->devType == 5) {
      auto local = std::make_shared<LocalGlView>(320, 240, 320, 240);
      local->clearVideo();
      const QLORect r = sizeOf(self->showView);
      local->updateDecoderFrame(int(r.width), int(r.height));
      if (!local->_kxOpenGLView() || !local->_kxOpenGLView()->hasContext()) sdk::reportNoPicture(self->showView);
      std::lock_guard<std::mutex> lk(self->viewLock_);
      self->localGlView_ = local;
      return;
    }
    auto view = GlView::initGlView();
    if (view && view->kxOpenGLView()) {
      view->kxOpenGLView()->setFrame(sizeOf(self->showView));
      view->kxOpenGLView()->layoutSubviews();  // as placing it in the show view does
    } else {
      sdk::reportNoPicture(self->showView);
    }
    std::lock_guard<std::mutex> lk(self->viewLock_);
    self->glView_ = view;
  });
  connectVideo();
  bool stop = false;
  {
    std::lock_guard<std::mutex> lk(connectLock_);
    connecting_ = false;
    stop = std::exchange(stopWhileConnecting_, false);
  }
  if (stop) {
    // The stop that came while the player was being made and started is carried out now that there is a player.
    SDK_LOG("channel %d: stopped while connecting; ending the player it made", int(nLocalChannel));
    disconnect();
  }
}

void QLKNimbrelManagerHelper::connectVideo() {
  connectCallMs_ = realMs();
  // A hold on the live picture belongs to the connection whose playback set it: a new one starts without it.
  liveHeldBack_ = false;
  HVDevInfo d;
  int id = -1;
  const std::string number = strNbrGroup + std::to_string(nNbrNumber);
  switch (devType) {
    case 1:
      d.devType = HV_DEV_CLASSIC;
      d.CLASSIC.isWithoutIp = isWithoutIp;
      d.CLASSIC.nRemoteChannel = nRemoteChannel;
      d.CLASSIC.ip = deviceIp.c_str();
      d.CLASSIC.port = std::atoi(devicePort.c_str());
      d.CLASSIC.user = deviceUserName.c_str();
      d.CLASSIC.password = devicePassword.c_str();
      d.CLASSIC.nNbrNumber = nNbrNumber;
      d.CLASSIC.group = strNbrGroup.c_str();
      d.CLASSIC.isLocalDetect = isLocalDetect;
      d.CLASSIC.turnType = turnType;
      d.CLASSIC.connectType = connectType;
      d.CLASSIC.isAp = isAp;
      d.CLASSIC.netLibType = netLibType;
      d.CLASSIC.isPlayDirectly = isPlayDirectly;
      d.CLASSIC.isSupportVIFrame = isSupportVIFrame ? 1 : 0;
      isCloudPlay_ = false;
      isLocalMp4Play_ = false;
      // The route as the player is asked for it (no password), so a run's log tells how each device was reached.
      SDK_LOG(
          "channel %d: classic player, %s %s:%d, number %s%d, remote channel %d, turn %d, connect type %d, net "
          "library %d, plays at once %d, local detect %d, hotspot %d",
          int(nLocalChannel), isWithoutIp ? "by number, no address" : "by address", deviceIp.c_str(), d.CLASSIC.port,
          strNbrGroup.c_str(), int(nNbrNumber), int(nRemoteChannel), int(turnType), int(connectType), int(netLibType),
          int(isPlayDirectly), int(isLocalDetect), int(isAp));
      id = HVPlayer_Create(&d);
      break;
    case 2: {
      static const std::string empty;
      d.devType = HV_DEV_VANTREL;
      d.VANTREL.port = isWithoutIp ? 0 : std::atoi(devicePort.c_str());
      d.VANTREL.flags = flag ? 1 : 0;
      d.VANTREL.host = isWithoutIp ? empty.c_str() : deviceIp.c_str();
      d.VANTREL.user = deviceUserName.c_str();
      d.VANTREL.pwd = devicePassword.c_str();
      d.VANTREL.eid = isAp ? empty.c_str() : secondNBRNumber.c_str();
      d.VANTREL.channel = nRemoteChannel;
      d.VANTREL.sub_stream = subStream;
      isCloudPlay_ = false;
      isLocalMp4Play_ = false;
      SDK_LOG("channel %d: relay player, host \"%s\" port %d, device \"%s\", channel %d, sub stream %d, flags %d",
              int(nLocalChannel), d.VANTREL.host, d.VANTREL.port, d.VANTREL.eid, int(nRemoteChannel), int(subStream),
              d.VANTREL.flags);
      id = HVPlayer_Create(&d);
      break;
    }
    case 3:
      d.devType = HV_DEV_CONNECTLIB;
      d.CONNECTLIB.devID = number.c_str();
      d.CONNECTLIB.name = deviceUserName.c_str();
      d.CONNECTLIB.pwd = devicePassword.c_str();
      d.CONNECTLIB.isPlayDirectly = isPlayDirectly ? 1 : 0;
      d.CONNECTLIB.isAp = isAp ? 1 : 0;
      isCloudPlay_ = false;
      isLocalMp4Play_ = false;
      SDK_LOG("channel %d: connect-library player, device \"%s\", plays at once %d, hotspot %d", int(nLocalChannel),
              number.c_str(), d.CONNECTLIB.isPlayDirectly, d.CONNECTLIB.isAp);
      id = HVPlayer_Create(&d);
      break;
    case 5:
      isLocalMp4Play_ = true;
      isCloudPlay_ = false;
      id = HVPlayer_LocalMP4Open(filePath.c_str());
      break;
    default:
      isCloudPlay_ = true;
      isLocalMp4Play_ = false;
      id = HVPlayer_CloudPlayInit(secondNBRNumber.c_str(), cloudPlayType, m3u8Path.c_str(), cloudPlayUrl.c_str(),
                                  cloudPlayFileName.c_str(), cloudUrl.c_str());
      // The screen hears that the cloud player is ready only when it is: a failed init is reported
      // through the failed-create path below instead.
      if (id >= 0) {
        if (auto d = connectDelegate()) d->QLKHLSHelperInitSuccess();
      }
      break;
  }
  const bool good = devType == 2 ? id > 4095 : id >= 0;
  if (!good) {
    if (isCloudPlay_ || isLocalMp4Play_) {
      std::lock_guard<std::mutex> lk(loopLock_);
      videoRunning_ = false;
      audioRunning_ = false;
    }
    // A relay player of 4095 or below may still exist in the adapter's map: it is ended and destroyed
    // at disconnect; any other failed id is no player at all.
    hasPlayer_ = devType == 2 && id > 0;
    playerID = devType == 2 ? id : nLocalChannel;
    connectStatus = 3;
    if (auto d2 = connectDelegate()) d2->ConnectCallBackWith(playerID, nLocalChannel);
    return;
  }
  playerID = id;
  hasPlayer_ = true;
  if (devType == 2) {
    connectStatus = 1;
    HVPlayer_Start(id);
  } else if (devType == 1 || devType == 3) {
    HVPlayer_Start(id);
    connectStatus = 1;
  } else if (devType == 5) {
    startGetMediaData();
    HVPlayer_LocalMP4Play(id);
    connectStatus = 1;
  } else {
    startGetMediaData();
    HVPlayer_CLoudPlayRun(id);
    connectStatus = 1;
  }
}

void QLKNimbrelManagerHelper::QLKHLSPlayVideo(int id) {
  // Only the cloud player this helper made is run again; any other id is not a player of this channel.
  if (!hasPlayer_ || !isCloudPlay_ || playerDestroyed_ || id != playerID) return;
  isPlaying_ = true;
  isOutFrame = false;
  if (auto gl = glView()) gl->setChangeFrame(2);
  startGetMediaData();
  HVPlayer_CLoudPlayRun(id);
  connectStatus = 1;
}

int QLKNimbrelManagerHelper::playerForCalls() const { return hasPlayer_ && !playerDestroyed_ ? playerID.load() : 0; }

void QLKNimbrelManagerHelper::startGetMediaData() {
  isCaptureImage = false;
  std::lock_guard<std::mutex> guard(startStopLock_);
  if (isExitWhileThred) return;
  {
    std::lock_guard<std::mutex> lk(loopLock_);
    if (videoRunning_ || audioRunning_) return;  // loops already running for this channel
    videoRunning_ = true;
    audioRunning_ = true;
  }
  videoThread_.join();
  audioThread_.join();
  // The loops hold the helper weakly: a helper released before they start runs nothing.
  std::weak_ptr<QLKNimbrelManagerHelper> weak = weak_from_this();
  // `self` is released only after the loop has reported its end, so a helper whose last reference is
  // the loop's is destroyed after its last use here (its destructor then only waits for the other loop).
  auto ended = std::make_shared<std::atomic<bool>>(false);
  videoEnded_ = ended;
  videoThread_.start("QLKVideoPull", 0, [this, weak, ended] {
    {
      auto self = weak.lock();
      if (self) videoLoop();
      loopEnded(true);
    }
    // Past here the helper may be gone: only the mark is touched.
    loopNoLongerUsesHelper(ended);
  });
  audioThread_.start("QLKAudioPull", 0, [this, weak] {
    auto self = weak.lock();
    if (self) audioLoop();
    loopEnded(false);
  });
}

void QLKNimbrelManagerHelper::loopEnded(bool video) {
  bool destroy = false;
  int id = 0;
  {
    std::lock_guard<std::mutex> lk(loopLock_);
    (video ? videoRunning_ : audioRunning_) = false;
    if (video) {
      videoHoldsFrame_ = false;
      destroy = std::exchange(destroyAtLoopEnd_, false);
      id = destroyAtLoopEndId_;
    }
  }
  loopCv_.notify_all();
  // The disconnect that found this loop on its picture left the player to it: it goes now that the loop is done
  // with what the player gave it.
  if (destroy) destroyPlayerAndViews(id);
}

void QLKNimbrelManagerHelper::destroyPlayerAndViews(int id) {
  if (hasPlayer_) {
    if (devType == 5)
      HVPlayer_LocalMP4Close(id);
    else if (isCloudPlay_)
      HVPlayer_CloudPlaydeInit(id);
    else
      HVPlayer_Destory(id);
  }
  cleanUpViews();
}

void QLKNimbrelManagerHelper::setVideoHoldsFrame(bool holds) {
  {
    std::lock_guard<std::mutex> lk(loopLock_);
    if (videoHoldsFrame_ == holds) return;
    videoHoldsFrame_ = holds;
  }
  loopCv_.notify_all();
}

void QLKNimbrelManagerHelper::videoLoop() {
  isGLRemove_ = true;
  std::signal(SIGPIPE, SIG_IGN);
  int64_t previousTs = -1;
  HVVideoFrame frame{};
  HVFrameInfo info{};
  isPBGLRemove_ = true;
  firstPictureLogged_ = firstDrawLogged_ = false;
  while (!isExitWhileThred) {
    const int64_t startMs = realMs();
    setVideoHoldsFrame(false);
    const int result = HVPlayer_GetVideoData(playerID, 1, &frame, &info);
    {
      // Taken under the lock a disconnect checks: once it has seen the loop pulling, the loop no longer
      // touches what the pull gave.
      std::lock_guard<std::mutex> lk(loopLock_);
      if (isExitWhileThred) break;
      videoHoldsFrame_ = true;
    }
    if (result >= 1 && !firstPictureLogged_) {
      firstPictureLogged_ = true;
      SDK_LOG("channel %d: the library's first picture %lld ms after the connect call", int(nLocalChannel),
              static_cast<long long>(realMs() - connectCallMs_.load()));
    }
    if (info.nType == HV_FRAME_CLOUD_END && isCloudPlay_) {
      if (auto over = hplsOverDelegate()) {
        over->cloudPlayComebackOverLocalChannel(nLocalChannel);
        break;
      }
    }
    if (info.nType == HV_FRAME_LOCAL_END && isLocalMp4Play_) {
      if (auto over = hplsOverDelegate()) {
        // The player is closed by disconnect, which also destroys it once; the end is only reported.
        over->cloudPlayComebackOverLocalChannel(nLocalChannel);
        connectStatus = 0;
        isPlaying_ = false;
        isExitWhileThred = true;
        std::shared_ptr<LocalGlView> local;
        {
          std::lock_guard<std::mutex> lk(viewLock_);
          local = std::move(localGlView_);
        }
        if (local) local->clearVideo();
        break;
      }
    }
    if (result >= 0) isDisplayVideo = true;
    if (devType == 5) {
      auto local = localGlView();
      if (local && result >= 1) {
        drawLocal(local, frame);
        if (isGLRemove_.exchange(false)) {
          std::weak_ptr<QLKNimbrelManagerHelper> weak = weak_from_this();
          dispatch_async(dispatch_get_main_queue(), [weak, local] {
            auto self = weak.lock();
            if (!self || !self->showView || !local->_kxOpenGLView()) return;
            self->showView->addSubview(local->_kxOpenGLView());
            self->glAttached_ = !self->isHiddenGLVideoView;
          });
        }
      }
      if (result >= 1 && isCaptureImage) {
        // A failed local snapshot leaves the request for the next picture.
        if (auto image = GETYUVImage(frame)) {
          gSnapshotFailures = 0;
          if (isCaptureImage.exchange(false))
            if (auto d = captureDelegate()) d->captureImageCallBack(image);
        } else if (gSnapshotFailures.load() > 0) {
          const bool asked = isCaptureImage.exchange(false);
          IsEnableSceneImages = false;
          gSnapshotFailures = 0;
          if (asked) reportSnapshotFailed();
        }
      }
      if (auto d = connectDelegate(); d && !isExitWhileThred) {
        isOutFrame = false;
        isPlaying_ = true;
        {
          std::lock_guard<std::mutex> lk(viewLock_);
          qlConnectDelegate_.reset();
        }
        d->OutVideoFrameCallBack(nLocalChannel);
      }
      continue;
    }
    if (result == 0 && info.nType != HV_FRAME_I) continue;
    if (result < -1) continue;
    auto view = info.is_play_back ? glPlayBackView() : glView();
    if (result == 0 || result == -1) {
      // A snapshot request stands until a picture answers it: -1 also comes for every frame skipped while the
      // player waits for a key frame (a new stream, an overloaded queue, a failed decode), so dropping the
      // request here would lose a user's snapshot without a word whenever the stream catches up.
      // Nothing is drawn: with no picture the render would only present the buffers as they stand, which after a
      // rebuild hold none yet, or take a rebuild in the next picture's place, leaving that picture to be drawn
      // with the viewport of the surface before it. A picture takes its own rebuild (renderPicture).
      continue;
    }
    // A picture.
    if (IsEnableSceneImages || isCaptureImage) snapshot(frame);
    if (info.is_play_back) {
      if (view) drawPlayBack(view, frame, result, startMs);
    } else if (view) {
      drawLive(view, frame, info, result, previousTs);
    }
    if (!firstDrawLogged_ && view && view->kxOpenGLView() && view->kxOpenGLView()->layer()->presentCount() > 0) {
      firstDrawLogged_ = true;
      SDK_LOG("channel %d: first picture drawn %lld ms after the connect call", int(nLocalChannel),
              static_cast<long long>(realMs() - connectCallMs_.load()));
    }
  }
  isPlaying_ = false;
}

void QLKNimbrelManagerHelper::renderPicture(const std::shared_ptr<GlView>& view, const HVVideoFrame& frame,
                                            int result) {
  // A render due to rebuild the surface (after a layout: its making, its placing in the show view, a resize) spends
  // its presentation on the rebuild, and the picture it drew went into the old buffers: drawn again into the new
  // ones, it is shown now rather than lost (a channel's surface is laid out twice before its first picture: made,
  // then placed in the show view). The second draw also has the viewport the first one set for this surface, which
  // a draw takes from the draw before it.
  auto surface = view->kxOpenGLView();
  const bool rebuilds = surface && surface->isChangeFrame();  // cleared only by a render, on this thread
  view->renderViewImageBufferY(frame.pY, frame.pU, frame.pV, frame.nYPitch, frame.nUPitch, frame.nWidth, frame.nHeight,
                               result);
  if (rebuilds)
    view->renderViewImageBufferY(frame.pY, frame.pU, frame.pV, frame.nYPitch, frame.nUPitch, frame.nWidth,
                                 frame.nHeight, result);
}

void QLKNimbrelManagerHelper::drawLocal(const std::shared_ptr<LocalGlView>& view, const HVVideoFrame& f) {
  if (f.pY == nullptr || f.pU == nullptr || f.pV == nullptr || f.nWidth <= 0 || f.nHeight <= 0) return;
  const int w = f.nWidth, h = f.nHeight, cw = w / 2, ch = h / 2;
  if (f.nYPitch < w || f.nUPitch < cw || f.nVPitch < cw) return;
  // The view takes rows without spare bytes: rows longer than the picture are packed first.
  if (f.nYPitch == w && f.nUPitch == cw && f.nVPitch == cw) {
    view->decoder(f.pY, f.pV, f.pU, w, h);
    return;
  }
  packed_.resize(size_t(w) * h + 2 * size_t(cw) * ch);
  uint8_t* y = packed_.data();
  uint8_t* cb = y + size_t(w) * h;
  uint8_t* cr = cb + size_t(cw) * ch;
  for (int r = 0; r < h; ++r) std::memcpy(y + size_t(r) * w, f.pY + size_t(r) * f.nYPitch, size_t(w));
  for (int r = 0; r < ch; ++r) {
    std::memcpy(cb + size_t(r) * cw, f.pV + size_t(r) * f.nVPitch, size_t(cw));
    std::memcpy(cr + size_t(r) * cw, f.pU + size_t(r) * f.nUPitch, size_t(cw));
  }
  view->decoder(y, cb, cr, w, h);
}

void QLKNimbrelManagerHelper::changeFramePush(const std::shared_ptr<GlView>& view, bool playback) {
  auto delegate = connectDelegate();
  if (!delegate) {
    view->setChangeFrame(0);
    return;
  }
  if (isExitWhileThred) return;
  if (view->changeFrame() == 2 || (!playback && isOutFrame)) {
    view->setChangeFrame(0);
    isOutFrame = false;
    isPlaying_ = true;
    {
      // Reported once per delegate: the facade sets it again when a screen gives a new view.
      std::lock_guard<std::mutex> lk(viewLock_);
      qlConnectDelegate_.reset();
    }
    delegate->OutVideoFrameCallBack(nLocalChannel);
  }
}

std::shared_ptr<UIImage> QLKNimbrelManagerHelper::GETYUVImage(const HVVideoFrame& f) {
  if (f.pY == nullptr || f.pU == nullptr || f.pV == nullptr || f.nWidth <= 0 || f.nHeight <= 0) return nullptr;
  YuvToJpegContext* ctx = YuvToJpeg_Create();
  if (ctx == nullptr) return nullptr;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::shared_ptr<UIImage> image;
  // The frame's first chroma plane is Cr, the second Cb.
  if (YuvToJpeg_Encode(ctx, 50, f.pY, f.pV, f.pU, f.nYPitch, f.nVPitch, f.nUPitch, f.nWidth, f.nHeight, 0, &jpeg,
                       &size) == 1 &&
      jpeg != nullptr && size > 0)
    image = UIImage::imageWithData(std::vector<uint8_t>(jpeg, jpeg + size));
  YuvToJpeg_Free(ctx);
  return image;
}

void QLKNimbrelManagerHelper::snapshot(const HVVideoFrame& frame) {
  auto image = GETYUVImage(frame);
  if (!image && gSnapshotFailures.load() == 0) {
    gSnapshotFailures.fetch_add(1);  // the first failure retries with the next picture
    return;
  }
  if (!image) {
    // A second failure in a row drops the requests; the screen that asked for the snapshot hears it failed.
    const bool asked = isCaptureImage.exchange(false);
    IsEnableSceneImages = false;
    gSnapshotFailures = 0;
    if (asked) reportSnapshotFailed();
    return;
  }
  gSnapshotFailures = 0;
  if (isCaptureImage.exchange(false)) {
    if (auto d = captureDelegate()) d->captureImageCallBack(image);
  }
  if (IsEnableSceneImages) sceneImage(image);
}

void QLKNimbrelManagerHelper::sceneImage(const std::shared_ptr<UIImage>& image) {
  const std::string folder = tv::sandbox::documents() + "/imageFold/";
  auto& fm = NSFileManager::defaultManager();
  fm.createDirectoryAtPath(folder, true);
  // The device number names the file; a number that does not pass the rule never becomes a path part.
  const std::string name = strNbrGroup + std::to_string(nNbrNumber);
  if (QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper().predicateNBRIsLegal(name)) {
    const std::string path = folder + name;
    fm.removeItemAtPath(path);
    CGSize size = image->size();
    if (showView) {
      const CGRect f = showView->frame();
      if (f.size.width > 0 && f.size.height > 0) size = f.size;
    }
    writeScenePicture(image, path, size);
  } else {
    SDK_LOG("scene picture skipped: device number of %zu letters is not a file name", strNbrGroup.size());
  }
  IsEnableSceneImages = false;
  if (IsEnableSceneImagesBackToTop.exchange(false)) {
    if (auto d = captureDelegate()) d->sceneOutImageDataCallBack(image, nLocalChannel);
  }
}

bool QLKNimbrelManagerHelper::writeScenePicture(const std::shared_ptr<UIImage>& image, const std::string& path,
                                                CGSize size) {
  auto jpeg = UIImageJPEGRepresentation(image, 1.0);
  auto redrawn = jpeg.empty() ? nullptr : UIImage::imageWithData(jpeg);
  if (!redrawn) return false;
  UIGraphicsBeginImageContext(size);
  redrawn->drawInRect(CGRectMake(0, 0, size.width, size.height));
  auto scaled = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto png = UIImagePNGRepresentation(scaled ? scaled : redrawn);
  // In place at once; the picture is drawn right after this, so the flush to the disk is not waited for.
  return !png.empty() && tv::replaceFileFlushingLater(path, png.data(), png.size());
}

void QLKNimbrelManagerHelper::audioLoop() {
  HVAudioFrame audio{};
  while (!isExitWhileThred) {
    const int n = HVPlayer_GetAudioData(playerID, &audio);
    if (isExitWhileThred) break;
    if (n <= 0 || audio.pPcm == nullptr) continue;
    QLKNPlayer* player = nullptr;
    {
      std::lock_guard<std::mutex> lk(viewLock_);
      player = audioPlayer_;
    }
    if (player) player->appendAudioData(audio.pPcm, n);
  }
}

bool QLKNimbrelManagerHelper::markConnected() {
  std::lock_guard<std::mutex> lk(connectLock_);
  if (isExitWhileThred) return false;
  connectStatus = 2;
  return true;
}

bool QLKNimbrelManagerHelper::startPullsIfOpen() {
  {
    std::lock_guard<std::mutex> lk(connectLock_);
    if (isExitWhileThred) return false;
    isConnectVideo = true;
  }
  // A disconnect that starts from here on ends these loops and clears isConnectVideo after them.
  startGetMediaData();
  return true;
}

void QLKNimbrelManagerHelper::disconnect() {
  bool connecting = false;
  {
    std::lock_guard<std::mutex> connect(connectLock_);
    std::lock_guard<std::mutex> lk(paceLock_);
    isExitWhileThred = true;
    stopped_ = true;
    connecting = connecting_;
    if (connecting) stopWhileConnecting_ = true;
  }
  paceCv_.notify_all();
  if (connecting) {
    // The connect is still making or starting the player on another thread: it ends the channel itself once its
    // start returns (connectWork). No pull loop starts meanwhile, as the exit flag is set.
    connectStatus = 0;
    return;
  }
  if (playerDestroyed_) {  // already disconnected: the player is gone, nothing to end or wake
    connectStatus = 0;
    return;
  }
  if (disconnecting_.exchange(true)) {
    // Another disconnect is waiting for the loops: wake them and leave it to finish.
    if (hasPlayer_ && !playerDestroyed_) HVPlayer_PushNULLFrame(playerID);
    return;
  }
  const int id = playerID;
  if (hasPlayer_) {
    if (devType == 5) {
      HVPlayer_LocalMP4End(id);
    } else if (isCloudPlay_) {
      // The cloud player has no connection to end: it is released once its loops have returned.
    } else if (!playerEnded_.exchange(true)) {
      HVPlayer_End(id);
    }
    // The ended connection queues an empty frame for the pulls; one more makes sure a loop blocked in
    // its pull wakes even when the library reports nothing.
    HVPlayer_PushNULLFrame(id);
  }
  // A loop never waits for itself: a disconnect from one of the video loop's callbacks (a screen that hangs up
  // on a picture) or the audio loop's goes on without waiting for that loop.
  const bool onVideoLoop = videoThread_.isCurrent();
  const bool onAudioLoop = audioThread_.isCurrent();
  bool leaveToLoop = false;
  const bool firstDisconnect = !playerDestroyed_.exchange(true);
  {
    std::unique_lock<std::mutex> lk(loopLock_);
    auto othersRun = [&] { return (videoRunning_ && !onVideoLoop) || (audioRunning_ && !onAudioLoop); };
    const int64_t deadline = tv::defaultClock().steadyUs() + kLoopExitWaitUs;
    while (othersRun() && tv::defaultClock().steadyUs() < deadline) tv::defaultClock().waitUntil(loopCv_, lk, deadline);
    // A video loop still drawing or encoding a picture the player gave it ends by itself: it checks the exit flag
    // before its next pull. The player, which frees that picture, goes only once the loop is done with it; how long
    // the work takes is not this wait's to bound (a slow machine's snapshot encode can outlast it), so the loop
    // destroys the player itself when it leaves the picture. Only a loop blocked inside its pull is left to the
    // player's destruction to wake.
    leaveToLoop = firstDisconnect && videoRunning_ && (videoHoldsFrame_ || onVideoLoop);
    if (leaveToLoop) {
      destroyAtLoopEnd_ = true;
      destroyAtLoopEndId_ = id;
      SDK_LOG("channel %d: the video loop is on a picture; it destroys the player when it is done", nLocalChannel);
    } else if ((videoRunning_ && !onVideoLoop) || (audioRunning_ && !onAudioLoop)) {
      SDK_LOG("channel %d: pull loops still blocked, destroying the player", nLocalChannel);
    }
  }
  if (leaveToLoop) leaveLoopToFinish();
  if (firstDisconnect) {
    QLKNPlayer* audio = nullptr;
    {
      std::lock_guard<std::mutex> lk(viewLock_);
      audio = std::exchange(audioPlayer_, nullptr);
    }
    releaseEngine(audio);
  }
  if (!leaveToLoop) {
    if (firstDisconnect && hasPlayer_) {
      if (devType == 5)
        HVPlayer_LocalMP4Close(id);
      else if (isCloudPlay_)
        HVPlayer_CloudPlaydeInit(id);
      else
        HVPlayer_Destory(id);
    }
    // The player's destruction woke any pull still blocked: the loops end. One joined from its own thread is
    // let go instead (tv::Thread).
    {
      std::lock_guard<std::mutex> guard(startStopLock_);
      videoThread_.join();
      audioThread_.join();
    }
    // Only once the loops are joined: the main queue closes these views, which a loop still drawing uses.
    if (firstDisconnect) cleanUpViews();
  }
  isConnectVideo = false;
  isPlaying_ = false;
  connectStatus = 0;
  disconnecting_ = false;
}

void QLKNimbrelManagerHelper::leaveLoopToFinish() {
  std::shared_ptr<QLKNimbrelManagerHelper> self = weak_from_this().lock();
  std::shared_ptr<std::atomic<bool>> ended;
  {
    std::lock_guard<std::mutex> guard(startStopLock_);
    ended = videoEnded_;
  }
  if (!self || !ended) return;
  std::vector<LeftLoop> done;
  LeftLoops& l = leftLoops();
  {
    std::lock_guard<std::mutex> lk(l.mu);
    // Those whose loops have ended since go now, so a long run keeps none of them.
    for (auto it = l.loops.begin(); it != l.loops.end();) {
      if (it->ended->load()) {
        done.push_back(std::move(*it));
        it = l.loops.erase(it);
      } else {
        ++it;
      }
    }
    l.loops.push_back({std::move(self), std::move(ended)});
  }
  tv::atProcessEnd("facade video loops", [] { endLoopsLeftToFinish(); });
  done.clear();  // outside the lock: their destructors join their loops
}

bool QLKNimbrelManagerHelper::endLoopsLeftToFinish(int64_t boundMs) {
  LeftLoops& l = leftLoops();
  std::vector<LeftLoop> done;
  bool left = false;
  {
    std::unique_lock<std::mutex> lk(l.mu);
    // A loop that runs this very call (a callback releasing the channels) cannot be waited for.
    auto othersRun = [&] {
      for (const LeftLoop& e : l.loops)
        if (!e.ended->load() && !e.helper->videoThread_.isCurrent()) return true;
      return false;
    };
    l.cv.wait_for(lk, std::chrono::milliseconds(boundMs), [&] { return !othersRun(); });
    for (auto it = l.loops.begin(); it != l.loops.end();) {
      if (it->ended->load()) {
        done.push_back(std::move(*it));
        it = l.loops.erase(it);
      } else {
        left = true;
        ++it;
      }
    }
  }
  done.clear();  // outside the lock: their destructors join their loops
  return !left;
}

void QLKNimbrelManagerHelper::cleanUpViews() {
  std::weak_ptr<QLKNimbrelManagerHelper> weak = weak_from_this();
  std::shared_ptr<GlView> view;
  std::shared_ptr<LocalGlView> local;
  std::shared_ptr<GlView> pb;
  {
    std::lock_guard<std::mutex> lk(viewLock_);
    view = std::move(glView_);
    local = std::move(localGlView_);
    pb = std::move(glPlayBackView_);
    qlConnectDelegate_.reset();
    captureDelegate_.reset();
  }
  glAttached_ = false;
  pbAttached_ = false;
  if (pb)
    dispatch_async(dispatch_get_main_queue(), [pb] {
      pb->clearVideo();
      if (auto surface = pb->kxOpenGLView()) surface->removeFromSuperview();
      pb->closeOpenglView();
    });
  if (local)
    dispatch_async(dispatch_get_main_queue(), [local] {
      local->clearVideo();
      if (auto v = local->_kxOpenGLView()) v->removeFromSuperview();
    });
  if (view)
    dispatch_async(dispatch_get_main_queue(), [view] {
      view->clearVideo();
      if (auto surface = view->kxOpenGLView()) surface->removeFromSuperview();
      view->closeOpenglView();
    });
}

void QLKNimbrelManagerHelper::setVideoView(const std::shared_ptr<UIView>& view) {
  if (auto gl = glView(); gl && gl->kxOpenGLView()) gl->kxOpenGLView()->setFrame(sizeOf(view));
  if (hasPlayer_) HVPlayer_Resume(playerID);
  liveHeldBack_ = false;
  isGLRemove_ = true;
}

void QLKNimbrelManagerHelper::hiddenVideoView() {
  // With a playback view given, the show view holds the playback picture: a live picture attached later (the
  // channel's first one, which may come only once the playback has ended) would lie there unseen or over it.
  if (playBackShowView()) liveHeldBack_ = true;
  detachDrawingView(glView());
  glAttached_ = false;
}

void QLKNimbrelManagerHelper::setVideoViewHiddenStaus(bool hidden) {
  isHiddenGLVideoView = hidden;
  auto gl = glView();
  if (!gl) return;
  if (auto surface = gl->kxOpenGLView()) onMainThread([surface, hidden] { surface->setHidden(hidden); });
  glAttached_ = !hidden;
}

void QLKNimbrelManagerHelper::updateVideoViewFrame(double x, double y, double width, double height) {
  auto gl = glView();
  if (!gl || !gl->kxOpenGLView()) return;
  if (showView) showView->setFrame(CGRectMake(x, y, width, height));
  QLORect r;
  r.width = width;
  r.height = height;
  gl->kxOpenGLView()->setFrame(r);
}

void QLKNimbrelManagerHelper::getPlayBackVideoData() {
  if (!hasPlayer_) return;
  HVPlayer_Pause(playerID);
  HVPlayer_PlayBack(playerID, 1);
  HVPlayer_Resume(playerID);
}
void QLKNimbrelManagerHelper::stopPlayBack() {
  if (!hasPlayer_) return;
  HVPlayer_PlayBack(playerID, 0);
  HVPlayer_Pause(playerID);
}
void QLKNimbrelManagerHelper::stopDownLoad() {
  if (!hasPlayer_) return;
  HVPlayer_SendData(playerID, 36, nullptr, 0, 0);
  HVPlayer_DownloadEnd(playerID);
}
void QLKNimbrelManagerHelper::pausePlayer() {
  if (hasPlayer_) HVPlayer_Pause(playerID);
}
void QLKNimbrelManagerHelper::resumePlayer() {
  if (hasPlayer_) HVPlayer_Resume(playerID);
}

bool QLKNimbrelManagerHelper::isMp4File() const {
  const int t = nConnectDeviceType;
  return (t == 0 || t == 1 || t == 4) && isExistStartCode;
}

bool QLKNimbrelManagerHelper::startDNoisePlayer(bool aec) {
  // The channel takes its share of the process's one engine (started when no channel holds it yet).
  {
    std::lock_guard<std::mutex> lk(viewLock_);
    if (audioPlayer_ != nullptr) return true;
  }
  QLKNPlayer* engine = acquireEngine(aec, nLocalChannel);
  if (engine == nullptr) return false;
  QLKNPlayer* extra = nullptr;
  {
    std::lock_guard<std::mutex> lk(viewLock_);
    if (audioPlayer_ == nullptr)
      audioPlayer_ = engine;
    else
      extra = engine;  // another call of this channel took its share meanwhile
  }
  releaseEngine(extra);
  return true;
}

void QLKNimbrelManagerHelper::OperateAudio(int on) {
  if (on) {
    if (isAudioListening) return;
    if (!startDNoisePlayer(true)) return;
    if (hasPlayer_) HVPlayer_PlayAudio(playerID, 1);
    isAudioListening = true;
  } else {
    if (!isAudioListening) return;
    if (hasPlayer_) HVPlayer_PlayAudio(playerID, 0);
    isAudioListening = false;
    QLKNPlayer* old = nullptr;
    {
      std::lock_guard<std::mutex> lk(viewLock_);
      old = std::exchange(audioPlayer_, nullptr);
    }
    // The engine stops only when no other channel still listens or talks through it.
    releaseEngine(old);
  }
}

void QLKNimbrelManagerHelper::changeNplayerVolume(float volume) {
  QLKNPlayer* player = nullptr;
  {
    std::lock_guard<std::mutex> lk(viewLock_);
    player = audioPlayer_;
  }
  if (player) player->changeNPlayerAdjust_volume(volume);
}

void QLKNimbrelManagerHelper::startTalk(void (*callback)(const uint8_t* pcm, int size)) {
  QLKNPlayer* player = nullptr;
  {
    std::lock_guard<std::mutex> lk(viewLock_);
    player = audioPlayer_;
  }
  if (!player) {
    if (!startDNoisePlayer(true)) return;
    std::lock_guard<std::mutex> lk(viewLock_);
    player = audioPlayer_;
  }
  if (!hasPlayer_ || !player) return;
  isAudioTalking = true;
  HVPlayer_AudioEncode(playerID, 1);
  talkSink().store(callback);
  player->startRecordAudio(&forwardCapture);
}

void QLKNimbrelManagerHelper::stopTalk() {
  isAudioTalking = false;
  QLKNPlayer* player = nullptr;
  {
    std::lock_guard<std::mutex> lk(viewLock_);
    player = audioPlayer_;
  }
  if (player && hasPlayer_) {
    HVPlayer_AudioEncode(playerID, 0);
    player->stopRecordAudio();
    talkSink().store(nullptr);
  }
}

int QLKNimbrelManagerHelper::openRecordVideo(const std::string& path, int withIndex) {
  if (!hasPlayer_) return -1;
  return HVPlayer_StartRecord(playerID, path.c_str(), 1, 1, 2, withIndex);
}

int QLKNimbrelManagerHelper::stopRecordVideo() { return hasPlayer_ ? HVPlayer_StopRecord(playerID) : -1; }

void QLKNimbrelManagerHelper::startWithCaptureImage() {
  if (isCaptureImage.exchange(true)) return;  // the standing request answers this one too
  const uint64_t generation = ++snapshotGeneration_;
  std::weak_ptr<QLKNimbrelManagerHelper> weak = weak_from_this();
  tv::RunLoop::main().postAfter(kSnapshotWaitUs, [weak, generation] {
    if (auto self = weak.lock()) self->snapshotTimedOut(generation);
  });
}

void QLKNimbrelManagerHelper::snapshotTimedOut(uint64_t generation) {
  // A request answered meanwhile (or replaced by a later one) is not this one.
  if (snapshotGeneration_.load() != generation || !isCaptureImage.exchange(false)) return;
  SDK_LOG("channel %d: no picture for the snapshot in %lld s", int(nLocalChannel),
          static_cast<long long>(kSnapshotWaitUs / 1000000));
  reportSnapshotFailed();
}

void QLKNimbrelManagerHelper::reportSnapshotFailed() {
  if (auto d = captureDelegate()) d->captureImageCallBack(nullptr);
}
