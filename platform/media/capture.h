// Camera capture as the scanners use it: a session with the camera's input and a metadata output that
// reports QR codes (read by zbar) to its delegate on the main queue, a preview layer showing the frames, and
// the torch. There is no camera on Linux: the host or a test sets a camera source and hands it frames
// (a picture, frames of a video, injected test frames); each frame goes to every running session.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/photo_library.h"
#include "platform/uikit/layer.h"

class UIImage;

inline constexpr const char* AVMetadataObjectTypeQRCode = "org.iso.QRCode";

struct AVMetadataMachineReadableCodeObject {
  std::string type;
  std::string stringValue;
};

class AVCaptureDeviceInput {
 public:
  // Nil (with `error`) without a camera or without the camera permission.
  static std::shared_ptr<AVCaptureDeviceInput> deviceInputWithDevice(const std::shared_ptr<AVCaptureDevice>& device,
                                                                     std::string* error = nullptr);
  std::shared_ptr<AVCaptureDevice> device;
};

class AVCaptureMetadataOutput;

class AVCaptureMetadataOutputObjectsDelegate {
 public:
  virtual ~AVCaptureMetadataOutputObjectsDelegate() = default;
  virtual void captureOutputDidOutputMetadataObjects(AVCaptureMetadataOutput& output,
                                                     const std::vector<AVMetadataMachineReadableCodeObject>& objects) {
    (void)output, (void)objects;
  }
};

class AVCaptureMetadataOutput {
 public:
  // The delegate is told on the main queue (the only queue the system's scanners use).
  void setMetadataObjectsDelegate(const std::weak_ptr<AVCaptureMetadataOutputObjectsDelegate>& delegate) {
    delegate_ = delegate;
  }
  std::vector<std::string> availableMetadataObjectTypes() const { return {AVMetadataObjectTypeQRCode}; }
  // Types reported; empty reports nothing.
  std::vector<std::string> metadataObjectTypes;

 private:
  friend class AVCaptureSession;
  std::weak_ptr<AVCaptureMetadataOutputObjectsDelegate> delegate_;
};

class AVCaptureVideoPreviewLayer;

class AVCaptureSession : public std::enable_shared_from_this<AVCaptureSession> {
 public:
  AVCaptureSession() = default;
  ~AVCaptureSession();
  bool canAddInput(const std::shared_ptr<AVCaptureDeviceInput>& input) const { return bool(input); }
  void addInput(const std::shared_ptr<AVCaptureDeviceInput>& input) { input_ = input; }
  bool canAddOutput(const std::shared_ptr<AVCaptureMetadataOutput>& output) const { return bool(output); }
  void addOutput(const std::shared_ptr<AVCaptureMetadataOutput>& output) { output_ = output; }
  std::string sessionPreset;

  // Any thread. Frames reach a running session with an input.
  void startRunning();
  void stopRunning();
  bool isRunning() const;

 private:
  friend class AVCaptureVideoPreviewLayer;
  friend struct CameraAccess;
  void frame(const std::shared_ptr<UIImage>& image);  // main thread
  std::shared_ptr<AVCaptureDeviceInput> input_;
  std::shared_ptr<AVCaptureMetadataOutput> output_;
  std::vector<std::weak_ptr<AVCaptureVideoPreviewLayer>> previews_;
  mutable std::mutex mu_;
  bool running_ = false;  // guarded by mu_
};

class AVCaptureVideoPreviewLayer : public CALayer {
 public:
  static std::shared_ptr<AVCaptureVideoPreviewLayer> layerWithSession(const std::shared_ptr<AVCaptureSession>& s);
  std::string className() const override { return "AVCaptureVideoPreviewLayer"; }
  std::string videoGravity = "AVLayerVideoGravityResizeAspectFill";
  std::shared_ptr<AVCaptureSession> session;
};

namespace tv::media {
// The camera source: whether a camera exists and has a torch, and its frames. Setting it forgets the
// frame seen last.
void setCameraSource(bool present, bool hasTorch = true);
bool cameraPresent();
// Hands a frame to every running session: the preview layers show it and, on a background queue, zbar
// reads its QR codes, which reach the metadata delegates on the main queue. Any thread.
void deliverCameraFrame(const std::shared_ptr<UIImage>& frame);
// The latest frame handed in (what a photo taken now shows), or nil without a camera or frames.
std::shared_ptr<UIImage> currentCameraFrame();
// Waits (real time, bounded) until the frames handed so far have been read; for tests and shutdown.
bool waitForCameraFrames(int limitMs = 5000);
}  // namespace tv::media
