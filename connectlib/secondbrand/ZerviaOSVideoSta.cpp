/*
 * Connects one camera stream and feeds its pictures to the GL view from a repeating timer.
 * startFetchAndDisplay allocates the buffers, connects and arms the timer; each timeFresh tick
 * first waits for the connection, then fetches a picture into alldata and passes it to
 * displayFrame. timeFreshFailCount links the ticks: it grows on failures, and its thresholds
 * decide when the screen hears of waiting or of an error. addVideoView has to come before the
 * start, which uses the phone and version stored there, and stopVideo has to run before a
 * connected object can start again.
 */
#include "connectlib/secondbrand/ZerviaOSVideoSta.h"

#include <cstdio>
#include <cstring>

#include "connectlib/secondbrand/zr_player.h"
#include "connectlib/secondbrand/zr_stream.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"

namespace {
// The first size is the sum of the others: 3 MiB for Y plus 1 MiB each for U and V gives 5 MiB. A
// 1920x1080 picture needs 2,073,600 bytes of Y and 518,400 per chroma plane, so it fits.
constexpr size_t kAllData = 5242880, kYData = 3145728, kUVData = 1048576;
const char* kConnectFailed = "视频连接失败";
const char* kDisconnected = "视频连接断开";
const char* kNoMemory = "内存不足";

// Runs `f` now on the main thread, otherwise queues it there.
void onMain(std::function<void()> f) {
  if (tv::RunLoop::main().isMainThread())
    f();
  else
    tv::RunLoop::main().post(std::move(f));
}
}  // namespace

ZerviaOSVideoSta::~ZerviaOSVideoSta() {
  if (zr_video_timer) zr_video_timer->invalidate();
}

std::shared_ptr<ZR_OpenGLView20> ZerviaOSVideoSta::addVideoView(const std::shared_ptr<ZrParentView>& parent,
                                                                const ZrRect& frame, const std::string& phoneNumber,
                                                                const std::string& appversion) {
  openglview = ZR_OpenGLView20::initWithFrame(frame);
  if (openglview && parent) {
    // The base addSubview sets inWindow, without which the view draws nothing, so it goes before
    // the layout.
    parent->addSubview(openglview);
    openglview->layoutSubviews();
  }
  phone = phoneNumber;
  version = appversion;
  return openglview;
}

void ZerviaOSVideoSta::startFetchAndDisplay(const std::string* identifier) {
  // A positive handle means a stream is already held. After a failed Connect it is not positive,
  // so a new start may try again.
  if (identifier == nullptr || zrplayer_handle >= 1) return;
  initData();
  zrplayer_handle = 0;
  czrPlayer = CZRPlayer::instance();
  if (czrPlayer == nullptr) return;
  if (!czrPlayer->Init(phone, version)) printf("czrPlayer->Init failed\n");
  zrplayer_handle = czrPlayer->Connect(*identifier);
  printf("zrplayer connect %s handle=%d\n", zr_loggable(*identifier).c_str(), zrplayer_handle);
  // A retry after a failed Connect finds the earlier timer still here and keeps it, so ticks never
  // double up.
  if (!zr_video_timer) {
    // The timer holds this object until stopVideo invalidates it, as the screens' clean-up expects.
    zr_video_timer = NSTimer::scheduledTimerWithTimeInterval(0.03, shared_from_this(), &ZerviaOSVideoSta::timeFresh,
                                                             Json::Value(), true);
  }
}

void ZerviaOSVideoSta::stopVideo() {
  // The timer goes first, so no tick finds the player or the buffers half torn down; the reset
  // lets a later start arm a new one.
  if (zr_video_timer) {
    if (zr_video_timer->isValid()) zr_video_timer->invalidate();
    zr_video_timer.reset();
  }
  if (czrPlayer != nullptr && zrplayer_handle > 0) {
    printf("zrplayer disconnect handle=%d\n", zrplayer_handle);
    czrPlayer->Disconnect(zrplayer_handle);
    zrplayer_handle = 0;
  }
  czrPlayer = nullptr;
  connected_ = false;
  freeData();
}

void ZerviaOSVideoSta::streamError(const std::string* message) {
  if (!zrVideoGetSteamErrorBlock) return;
  // The block is moved out and the member cleared before the call, so it fires once and may itself
  // install a new block or call stopVideo.
  ErrorBlock b = std::move(zrVideoGetSteamErrorBlock);
  zrVideoGetSteamErrorBlock = nullptr;
  b(message);
}

void ZerviaOSVideoSta::showLoadingView() {
  if (!zrVideoWaitLoadingBlock) return;
  Block b = std::move(zrVideoWaitLoadingBlock);
  zrVideoWaitLoadingBlock = nullptr;
  b();
}

void ZerviaOSVideoSta::dismissLoadingErrorWindowMainThread() {
  // Runs for every picture fetched, but after the first the block is empty and this returns.
  if (!zrVideoPlayingSuccessBlock) return;
  Block b = std::move(zrVideoPlayingSuccessBlock);
  zrVideoPlayingSuccessBlock = nullptr;
  b();
}

void ZerviaOSVideoSta::initData() {
  freeData();
  alldata.assign(kAllData, 0);
  yData.assign(kYData, 0);
  uData.assign(kUVData, 0);
  vData.assign(kUVData, 0);
}

void ZerviaOSVideoSta::freeData() {
  // Swapping with an empty vector gives the memory back, which clear() would not; timeFresh reads
  // an empty alldata as not allocated.
  std::vector<uint8_t>().swap(alldata);
  std::vector<uint8_t>().swap(yData);
  std::vector<uint8_t>().swap(uData);
  std::vector<uint8_t>().swap(vData);
}

void ZerviaOSVideoSta::displayFrame(const uint8_t* all, int width, int height, int yStride, int uvStride, int ySize,
                                    int uSize) {
  if (!openglview) return;
  if (width == yStride) {
    openglview->displayYUV420pData(all, width, height);
    return;
  }
  // With width 640 and strides 704 and 352, Y row 1 is read at 704 and written at 640, and chroma
  // row 1 is read at 352 and written at 320.
  const int hw = width / 2;
  // Pictures larger than the repack buffers are not drawn rather than written past them.
  if (size_t(width) * height > yData.size() || size_t(hw) * (height / 2) > uData.size()) return;
  for (int i = 0; i < height; ++i) memcpy(yData.data() + size_t(i) * width, all + size_t(i) * yStride, size_t(width));
  for (int i = 0; i < height / 2; ++i) {
    memcpy(uData.data() + size_t(i) * hw, all + ySize + size_t(i) * uvStride, size_t(hw));
    memcpy(vData.data() + size_t(i) * hw, all + ySize + uSize + size_t(i) * uvStride, size_t(hw));
  }
  openglview->displayYUV420pData(all, width, height, yData.data(), uData.data(), vData.data());
}

void ZerviaOSVideoSta::timeFresh() {
  if (czrPlayer == nullptr) return;
  if (!connected_) {
    const std::string* message = nullptr;
    // Static, because the callback receives a pointer to the text.
    static const std::string failed = kConnectFailed, lost = kDisconnected;
    switch (czrPlayer->GetState(zrplayer_handle)) {
      case 0:
        timeFreshFailCount = 0;
        connected_ = true;
        break;
      case 1:
        timeFreshFailCount += 1;
        message = &failed;
        break;
      case 2:
        timeFreshFailCount += 1;
        message = &lost;
        break;
      default:
        break;
    }
    if (!connected_) {
      // 300 failed ticks at 30 ms are about 9 seconds.
      if (timeFreshFailCount >= 300) streamError(message);
      return;
    }
  }
  if (alldata.empty()) {
    printf("all data null\n");
    return;
  }
  int length = int(alldata.size()), ySize = 0, uSize = 0, vSize = 0, width = 0, height = 0, yStride = 0, uvStride = 0,
      error = 0;
  if (czrPlayer->GetFrame(zrplayer_handle, alldata.data(), &length, &ySize, &uSize, &vSize, &width, &height, &yStride,
                          &uvStride, &error)) {
    timeFreshFailCount = 0;
    dismissLoadingErrorWindowMainThread();
    displayFrame(alldata.data(), width, height, yStride, uvStride, ySize, uSize);
    return;
  }
  // The queued calls hold this reference, so the object outlives them even if its owner lets go.
  auto self = shared_from_this();
  switch (error) {
    case 1:
      printf("%s\n", kNoMemory);
      onMain([self] {
        static const std::string m = kNoMemory;
        self->streamError(&m);
      });
      break;
    case 2:
      printf("链接已断开\n");
      onMain([self] { self->streamError(nullptr); });
      break;
    case 0:
      timeFreshFailCount += 1;
      // 60 ticks without a picture, about 1.8 seconds, ask for the loading view; 300, about 9
      // seconds, report an error without text. A fetched picture sets the count back to zero.
      if (timeFreshFailCount == 60)
        onMain([self] { self->showLoadingView(); });
      else if (timeFreshFailCount >= 300)
        onMain([self] { self->streamError(nullptr); });
      break;
    default:
      break;
  }
}
