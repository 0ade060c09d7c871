// A camera page with two modes: cat-eye (type 1) reads a viewer's device-number code and opens the
// add-by-number page, family sharing (type 2) reads another account's share code and adds the shared device.
// Codes come from the camera or from a picture of the photo library.
//
// Threads: main thread; the camera's codes and the web replies arrive on it.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/foundation/timer.h"
#include "platform/media/capture.h"
#include "platform/media/image_picker.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/controls.h"

class HVCameraQRViewController : public BaseViewController,
                                 public AVCaptureMetadataOutputObjectsDelegate,
                                 public UIImagePickerControllerDelegate,
                                 public UIAlertViewDelegate {
 public:
  // Parameters: "type" and "deviceSouceArr".
  static std::shared_ptr<HVCameraQRViewController> make(const Json::Value& params = Json::Value());
  ~HVCameraQRViewController() override;

  int type = 0;
  std::vector<std::shared_ptr<DeviceInfoModel>> deviceSouceArr;
  std::shared_ptr<AVCaptureSession> captureSession;
  std::shared_ptr<AVCaptureVideoPreviewLayer> captureVideoPreviewLayer;
  bool isScanning = false;
  bool add = false;
  bool goAdd = false;
  bool BshowAlertView = false;
  bool stop = false;
  std::shared_ptr<NSTimer> timer, qrLineTimer;
  std::shared_ptr<UIImageView> qrLineImageView;
  bool isType = false;
  std::shared_ptr<UIButton> lightBTn, photoBtn;
  std::shared_ptr<UIView> serchView;
  std::shared_ptr<UIButton> serchBtn;
  std::shared_ptr<UIAlertView> alert;  // the page's alert on screen
  double ImageLineWidth = 0, ImageLineHeight = 0, ImageLineTop = 0;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void initCapture();
  void captureOutputDidOutputMetadataObjects(AVCaptureMetadataOutput& output,
                                             const std::vector<AVMetadataMachineReadableCodeObject>& objects) override;
  void manageQRcode(const std::string& code);
  void addDeviceWithString(const std::string& code);
  bool judgeDeviceIfAdd(const std::string& number) const;
  void showUnlegalAlertWithType(int alertType);
  void showCatUpdateAlert();
  void catCallBack();
  void goonRunning();
  void gotoDeviceList();
  void startScan();
  void changeQrLineFrame();
  void goonSerch();
  void showSerchView();
  void torchClick();
  void pressPhotoLibraryButton();
  void getInfoWithImage(const std::shared_ptr<UIImage>& picture);
  bool imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                          const UIImagePickerInfo& info) override;
  void alertViewClickedButtonAtIndex(UIAlertView& alert, long index) override;

 private:
  std::shared_ptr<HVCameraQRViewController> self();
  void buildUI();
  void later(double seconds, void (HVCameraQRViewController::*action)());
  bool pictureAlert_ = false;
};
