/*
 * Stands in for a camera by passing frames handed in by the host to the running capture sessions.
 * A delivered frame is remembered as the latest one, then hops to the main queue, where each
 * running session puts it in its preview layers and, if its output asks for QR codes, queues a
 * read on the reader queue. Codes found go back to the main queue for the delegate. The source
 * settings, the list of running sessions and the count of unfinished reads share one mutex, while
 * each session guards its own running flag. A session needs its input before it is started.
 */
#include "platform/media/capture.h"

#include <algorithm>
#include <condition_variable>

#include "platform/foundation/dispatch.h"
#include "platform/media/qr_code.h"
#include "platform/uikit/image.h"

namespace {
std::mutex g_mu;
bool g_present = false;                               // guarded by g_mu
bool g_torch = true;                                  // guarded by g_mu
std::vector<std::weak_ptr<AVCaptureSession>> g_live;  // guarded by g_mu; running sessions
int g_inFlight = 0;                                   // guarded by g_mu; frames being read
std::shared_ptr<UIImage> g_lastFrame;                 // guarded by g_mu; what the camera sees now
std::condition_variable g_idle;

dispatch_queue_t readerQueue() {
  static dispatch_queue_t q = dispatch_queue_create("camera-reader");
  return q;
}
}  // namespace

// Lets the free functions below reach private members: AVCaptureSession names this struct as a
// friend, so deliverCameraFrame can call frame() through it.
struct CameraAccess {
  static void setTorch(AVCaptureDevice& d, bool torch) { d.hasTorch_ = torch; }
  static void frame(AVCaptureSession& s, const std::shared_ptr<UIImage>& image) { s.frame(image); }
};

std::shared_ptr<AVCaptureDevice> AVCaptureDevice::defaultDeviceWithMediaType(const std::string& mediaType) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (mediaType != AVMediaTypeVideo || !g_present) return nullptr;
  // One device object serves every caller, so its torch mode and lock state persist between calls.
  // The torch flag is refreshed on each call because the source may have changed since.
  static std::shared_ptr<AVCaptureDevice> camera = std::make_shared<AVCaptureDevice>();
  CameraAccess::setTorch(*camera, g_torch);
  return camera;
}

bool AVCaptureDevice::lockForConfiguration(std::string* error) {
  if (!tv::media::cameraPresent()) {
    if (error) *error = "the camera is gone";
    return false;
  }
  locked_ = true;
  return true;
}

// Ignored without an error unless lockForConfiguration succeeded earlier and the device has a
// torch.
void AVCaptureDevice::setTorchMode(AVCaptureTorchMode mode) {
  if (locked_ && hasTorch_) torchMode_ = mode;
}

void AVCaptureDevice::setFlashMode(AVCaptureFlashMode mode) {
  if (locked_ && hasTorch_) flashMode_ = mode;
}

std::shared_ptr<AVCaptureDeviceInput> AVCaptureDeviceInput::deviceInputWithDevice(
    const std::shared_ptr<AVCaptureDevice>& device, std::string* error) {
  if (!device) {
    if (error) *error = "no camera";
    return nullptr;
  }
  auto status = AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo);
  // A permission not yet asked for passes here; denied and restricted are what refuse the input.
  if (status == PHAuthorizationStatusDenied || status == PHAuthorizationStatusRestricted) {
    if (error) *error = "camera access denied";
    return nullptr;
  }
  auto input = std::make_shared<AVCaptureDeviceInput>();
  input->device = device;
  return input;
}

AVCaptureSession::~AVCaptureSession() = default;

void AVCaptureSession::startRunning() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A second start must not add a second entry to g_live, or each frame would be handled twice.
    // The two mutexes are taken one after the other, never nested.
    if (running_ || !input_) return;
    running_ = true;
  }
  std::lock_guard<std::mutex> lock(g_mu);
  g_live.push_back(weak_from_this());
}

void AVCaptureSession::stopRunning() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    running_ = false;
  }
  std::lock_guard<std::mutex> lock(g_mu);
  // The destructor does not unregister a session, so entries of destroyed sessions are swept out
  // here along with this one.
  g_live.erase(std::remove_if(g_live.begin(), g_live.end(),
                              [&](auto& w) {
                                auto s = w.lock();
                                return !s || s.get() == this;
                              }),
               g_live.end());
}

bool AVCaptureSession::isRunning() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_;
}

void AVCaptureSession::frame(const std::shared_ptr<UIImage>& image) {
  if (!isRunning()) return;
  for (auto& w : previews_)
    if (auto layer = w.lock()) layer->contents = image;
  // Without an output that asks for QR codes the previews have still been updated, but no read is
  // queued.
  auto output = output_;
  if (!output || std::find(output->metadataObjectTypes.begin(), output->metadataObjectTypes.end(),
                           AVMetadataObjectTypeQRCode) == output->metadataObjectTypes.end())
    return;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // Counted before the block is queued, so a waiter cannot see zero while this read is still
    // pending.
    ++g_inFlight;
  }
  // Held weakly so that a pending read does not keep a dropped session alive; the output is held
  // strongly until the report is done.
  std::weak_ptr<AVCaptureSession> weak = weak_from_this();
  dispatch_async(readerQueue(), [weak, image, output] {
    auto found = tv::media::detectQRCodes(image);
    if (!found.empty()) {
      std::vector<AVMetadataMachineReadableCodeObject> objects;
      for (auto& f : found) objects.push_back({AVMetadataObjectTypeQRCode, f.messageString});
      dispatch_async(dispatch_get_main_queue(), [weak, output, objects] {
        auto self = weak.lock();
        // A session stopped after the frame was taken reports nothing more, as the scanners expect.
        if (!self || !self->isRunning()) return;
        if (auto d = output->delegate_.lock()) d->captureOutputDidOutputMetadataObjects(*output, objects);
      });
    }
    // The report was queued above but may not have run yet: a count of zero means the reading is
    // over, not that the delegate has been told.
    std::lock_guard<std::mutex> lock(g_mu);
    --g_inFlight;
    g_idle.notify_all();
  });
}

std::shared_ptr<AVCaptureVideoPreviewLayer> AVCaptureVideoPreviewLayer::layerWithSession(
    const std::shared_ptr<AVCaptureSession>& s) {
  // The layer owns the session while the session refers back weakly, so the two form no ownership
  // cycle.
  auto layer = std::make_shared<AVCaptureVideoPreviewLayer>();
  layer->session = s;
  if (s) s->previews_.push_back(layer);
  return layer;
}

namespace tv::media {

void setCameraSource(bool present, bool hasTorch) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_present = present;
  g_torch = hasTorch;
  g_lastFrame.reset();  // a camera set anew has not seen anything yet
}

bool cameraPresent() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_present;
}

void deliverCameraFrame(const std::shared_ptr<UIImage>& frame) {
  if (!frame) return;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_lastFrame = frame;
  }
  dispatch_async(dispatch_get_main_queue(), [frame] {
    // Sessions are copied out and called after the lock is released, because frame() locks g_mu
    // itself and would deadlock. The strong references keep them alive through the loop.
    std::vector<std::shared_ptr<AVCaptureSession>> live;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      if (!g_present) return;
      for (auto& w : g_live)
        if (auto s = w.lock()) live.push_back(s);
    }
    for (auto& s : live) CameraAccess::frame(*s, frame);
  });
}

std::shared_ptr<UIImage> currentCameraFrame() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_present ? g_lastFrame : nullptr;
}

bool waitForCameraFrames(int limitMs) {
  std::unique_lock<std::mutex> lock(g_mu);
  // Returns at once when nothing is in flight, and false when the limit passes first.
  return g_idle.wait_for(lock, std::chrono::milliseconds(limitMs), [] { return g_inFlight == 0; });
}

}  // namespace tv::media
