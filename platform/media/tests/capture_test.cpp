/*
 * Feeds made-up camera frames through a capture session and checks what reaches the metadata
 * delegate, then the refusals and the torch lock. makeSession wires device, input, session and
 * output together; deliver pushes one frame and returns once its results have had their turn on
 * the main queue. The camera source and its authorization are global settings, so TearDown puts
 * them back for the next test.
 */
#include "platform/media/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/qr_code.h"
#include "platform/uikit/image.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class Scanner : public AVCaptureMetadataOutputObjectsDelegate {
 public:
  // Codes pile up over successive frames until a test clears them.
  std::vector<std::string> codes;
  void captureOutputDidOutputMetadataObjects(AVCaptureMetadataOutput&,
                                             const std::vector<AVMetadataMachineReadableCodeObject>& objects) override {
    for (auto& o : objects) codes.push_back(o.stringValue);
  }
};

class CaptureTest : public tk::UIKitTest {
 protected:
  void SetUp() override { tv::media::setCameraSource(true, true); }
  void TearDown() override {
    // Frames still being scanned must end before the camera source is switched off.
    tv::media::waitForCameraFrames();
    tv::media::setCameraSource(false);
    tv::media::setCameraAuthorization(PHAuthorizationStatusNotDetermined);
  }
  std::shared_ptr<AVCaptureSession> makeSession(const std::shared_ptr<Scanner>& scanner) {
    auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(device);
    // Without a device or permission there is no input, and the caller gets null in place of a
    // session.
    if (!input) return nullptr;
    auto session = std::make_shared<AVCaptureSession>();
    session->addInput(input);
    auto output = std::make_shared<AVCaptureMetadataOutput>();
    output->setMetadataObjectsDelegate(scanner);
    output->metadataObjectTypes = {AVMetadataObjectTypeQRCode};
    session->addOutput(output);
    return session;
  }
  void deliver(const std::shared_ptr<UIImage>& frame) {
    tv::media::deliverCameraFrame(frame);
    // The queue is run on both sides of the wait: first for work the frame has put there, then for
    // results the finished scan posts to it.
    runUntilIdle();
    ASSERT_TRUE(tv::media::waitForCameraFrames());
    runUntilIdle();
  }
};

TEST_F(CaptureTest, QrCodesInCameraFramesReachTheDelegateOnTheMainQueue) {
  // The prefix has 20 characters and the ending 2, so 20 + 278 + 2 gives the 300 bytes checked
  // below.
  std::string wifi = "WIFI:T:WPA;S:Home;P:" + std::string(278, 'k') + ";;";
  ASSERT_EQ(wifi.size(), 300u);
  auto scanner = std::make_shared<Scanner>();
  auto session = makeSession(scanner);
  ASSERT_TRUE(session);
  auto preview = AVCaptureVideoPreviewLayer::layerWithSession(session);
  session->startRunning();
  for (const std::string& text : {std::string("QLK-0123456789"), std::string("设备分享码"), wifi}) {
    // Clearing first makes the comparison demand exactly one report of this text.
    scanner->codes.clear();
    deliver(tv::media::qrImage(text, 480));
    EXPECT_EQ(scanner->codes, std::vector<std::string>{text});
  }
  EXPECT_TRUE(preview->contents);

  uint8_t grey[4] = {200, 200, 200, 255};
  scanner->codes.clear();
  deliver(UIImage::imageWithRGBA(grey, 1, 1, 4));  // nothing to read
  session->stopRunning();
  // This picture holds a readable code, so the empty list below shows that a stopped session
  // reports nothing.
  deliver(tv::media::qrImage("after stop", 300));
  EXPECT_TRUE(scanner->codes.empty());
}

TEST_F(CaptureTest, NoCameraOrNoPermissionGivesNoInputAndTheTorchNeedsTheLock) {
  tv::media::setCameraAuthorization(PHAuthorizationStatusDenied);
  std::string error;
  EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(
      AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), &error));
  // The text tells a refusal from a missing camera, which gives "no camera" further down.
  EXPECT_EQ(error, "camera access denied");
  tv::media::setCameraAuthorization(PHAuthorizationStatusAuthorized);

  auto camera = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
  ASSERT_TRUE(camera);
  EXPECT_FALSE(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio));
  // Setting the torch without the lock is ignored: the mode stays off.
  camera->setTorchMode(AVCaptureTorchModeOn);
  EXPECT_EQ(camera->torchMode(), AVCaptureTorchModeOff);  // not locked
  ASSERT_TRUE(camera->lockForConfiguration());
  camera->setTorchMode(AVCaptureTorchModeOn);
  camera->setFlashMode(AVCaptureFlashModeOn);
  camera->unlockForConfiguration();
  // The modes set under the lock outlast the unlock.
  EXPECT_EQ(camera->torchMode(), AVCaptureTorchModeOn);
  EXPECT_EQ(camera->flashMode(), AVCaptureFlashModeOn);

  tv::media::setCameraSource(false);
  EXPECT_FALSE(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo));
  // error still holds the earlier refusal, so this call has to overwrite it.
  EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(nullptr, &error));
  EXPECT_EQ(error, "no camera");
  auto session = std::make_shared<AVCaptureSession>();
  session->startRunning();  // without an input nothing runs
  EXPECT_FALSE(session->isRunning());
}

}  // namespace
