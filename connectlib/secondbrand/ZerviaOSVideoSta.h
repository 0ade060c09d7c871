// What the live-video screen uses to show one second-brand camera: it adds the GL view, starts one
// stream through the player core, pulls a picture every 30 ms on the main run loop and tells the screen
// about waiting, success and failure through three one-shot callbacks. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connectlib/secondbrand/ZR_OpenGLView20.h"

class NSTimer;
class CZRPlayer;

// The parent the video view goes into, until the view is hooked onto the platform's UIView.
class ZrParentView {
 public:
  virtual ~ZrParentView() = default;
  virtual void addSubview(const std::shared_ptr<ZR_OpenGLView20>& view) { view->inWindow = true; }
};

class ZerviaOSVideoSta : public std::enable_shared_from_this<ZerviaOSVideoSta> {
 public:
  using ErrorBlock = std::function<void(const std::string* message)>;  // message may be null
  using Block = std::function<void()>;

  ~ZerviaOSVideoSta();

  std::shared_ptr<ZR_OpenGLView20> addVideoView(const std::shared_ptr<ZrParentView>& parent, const ZrRect& frame,
                                                const std::string& phone, const std::string& appversion);
  void startFetchAndDisplay(const std::string* identifier);
  void stopVideo();
  void timeFresh();
  void streamError(const std::string* message);
  void showLoadingView();
  void dismissLoadingErrorWindowMainThread();
  void initData();
  void freeData();
  // Draws one fetched picture, repacking its rows when the decoder's stride is wider than the picture.
  void displayFrame(const uint8_t* all, int width, int height, int yStride, int uvStride, int ySize, int uSize);

  bool m_bConnected() const { return connected_; }
  void setZrVideoGetSteamErrorBlock(ErrorBlock b) { zrVideoGetSteamErrorBlock = std::move(b); }
  void setZrVideoWaitLoadingBlock(Block b) { zrVideoWaitLoadingBlock = std::move(b); }
  void setZrVideoPlayingSuccessBlock(Block b) { zrVideoPlayingSuccessBlock = std::move(b); }

  ErrorBlock zrVideoGetSteamErrorBlock;
  Block zrVideoWaitLoadingBlock;
  Block zrVideoPlayingSuccessBlock;

  std::vector<uint8_t> alldata, yData, uData, vData;  // empty = not allocated
  int64_t timeFreshFailCount = 0;
  std::shared_ptr<NSTimer> zr_video_timer;
  int zrplayer_handle = 0;
  CZRPlayer* czrPlayer = nullptr;
  std::shared_ptr<ZR_OpenGLView20> openglview;
  std::string phone, version;

 private:
  bool connected_ = false;
};
