// The first page of adding a device: the camera picture with a scan square, the album, the torch and the
// number entry. Every text it reads is classified (AddDeviceCode.h) and handled by the add flow: the device
// service is asked whether the device is bound and online, a free online device is bound, an offline one is
// handed to provisioning, gateways and shares go their own ways. Scanning is paused while a code is handled
// and resumes when the flow ends on this page.
//
// Threads: main thread; the camera's codes and the web replies arrive on it.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/adddevice/code/AddDeviceCode.h"
#include "app/adddevice/code/HVAddDeviceErrorAlertView.h"
#include "app/adddevice/code/HVCatUpdateAlertView.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/media/capture.h"
#include "platform/media/image_picker.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/controls.h"

class HVAddDeviceQRCoderViewController : public BaseViewController,
                                         public AVCaptureMetadataOutputObjectsDelegate,
                                         public QLAlertViewDelegate,
                                         public HVAddDeviceSureBtnClickDelegate,
                                         public UIImagePickerControllerDelegate,
                                         public UIAlertViewDelegate {
 public:
  // Parameters: "deviceSouceArr", the home screen's device records.
  static std::shared_ptr<HVAddDeviceQRCoderViewController> make(const Json::Value& params = Json::Value());
  ~HVAddDeviceQRCoderViewController() override;

  std::vector<std::shared_ptr<DeviceInfoModel>> deviceSouceArr;
  std::shared_ptr<AVCaptureSession> captureSession;
  std::shared_ptr<AVCaptureVideoPreviewLayer> captureVideoPreviewLayer;
  bool isScanning = false;
  bool stop = false;
  bool goAdd = false;
  std::string codeString;
  bool BshowAlertView = false;
  std::shared_ptr<UIButton> lightBtn;
  std::shared_ptr<UIButton> albumBtn;
  std::shared_ptr<UIButton> manualBtn;
  std::shared_ptr<HVAddDeviceErrorAlertView> errorAlert;
  std::shared_ptr<QLAlertView> tipAlert;
  std::shared_ptr<NSTimer> _timer;        // 30 s: the can't-read view
  std::shared_ptr<NSTimer> _qrLineTimer;  // 1.5 s: the scan line
  bool _isType = false;
  std::shared_ptr<UIView> _serchView;
  std::shared_ptr<UIButton> _serchBtn;
  std::shared_ptr<UIImageView> _qrLineImageView;
  double ImageLineWidth = 0, ImageLineHeight = 0, ImageLineTop = 0;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initCapture();
  void captureOutputDidOutputMetadataObjects(AVCaptureMetadataOutput& output,
                                             const std::vector<AVMetadataMachineReadableCodeObject>& objects) override;
  void btnClick(const std::shared_ptr<UIButton>& button);
  void backBtnClick();
  void gotoAddTypeDevice();
  void getInfoWithImage(const std::shared_ptr<UIImage>& picture);
  bool judgeCamera();
  bool getLocationPower();
  void startScan();
  void changeQrLineFrame();
  void goonSerch();
  void showSerchView();
  void goonRunning();
  void goonRunningLater(double seconds);
  void fullResume();
  void addDeviceSureBtnClickCallback() override;
  void catCallBack();
  void showUnlegalAlertWithType(int type);
  void pauseTimers();

  // The add flow.
  void manageQRcode(const std::string& code);
  void getDeviceBindStatus(const std::string& code);
  void getDeviceOnlineStatus(const std::string& code, const std::string& number, bool bind);
  void manageQRcodeInfo(const std::string& code);
  void manageAginQRcode(const std::string& code);
  void manageScreenConnectQRcode(const std::string& number);
  void addDeviceWithString(const std::string& code);
  void addDeviceSuccess();
  void gotoDeviceList();
  void showNetStatus();
  void showCatUpdateAlert();
  void showErrorAlert(bool torchOff = true);
  bool judgeDeviceIfAdd(const std::string& number) const;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Picker and the picture-error alert.
  bool imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                          const UIImagePickerInfo& info) override;
  bool imagePickerControllerDidCancel(UIImagePickerController& picker) override;
  void alertViewClickedButtonAtIndex(UIAlertView& alert, long index) override;

  // How the relay service's number check is asked (the facade's by default).
  static addcode::RelayCheck& relayCheck();

 private:
  std::shared_ptr<HVAddDeviceQRCoderViewController> self();
  void buildUI();
  void openPage(const std::string& name, const Json::Value& params, bool animated);
  void provision(const addcode::Code& product);
  void defaultAccountCheck(const std::string& code, const std::string& number);
  void addByNumber(const std::string& number, int style, int type = 0);
  void confNet(const std::string& number);
  void torchOff();
  void startCamera();
  void stopCamera();
  int constlyOf(const std::string& code) const;
  std::shared_ptr<UIAlertView> pictureAlert_;
  std::weak_ptr<UINavigationController> shownIn_;
};
