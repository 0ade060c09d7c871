/*
 * Runs a scanning page: a camera session looks for QR codes, and a picture from the photo library
 * can be read instead. Text from either source ends in manageQRcode. isScanning lets one camera
 * result through at a time, and the resume methods set it again. Two repeating timers run beside
 * the camera: _qrLineTimer moves the scan line, and _timer brings up the "cannot read" panel after
 * a wait. They are paused by moving their fire dates, and goonSerch wakes both.
 */
#include "app/adddevice/code/HVAddDeviceQRCoderViewController.h"

#include <algorithm>

#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/qr_code.h"
#include "platform/services/location.h"
#include "platform/uikit/color.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
constexpr double kLineSeconds = 1.5;
constexpr double kTimeoutSeconds = 30;
constexpr const char* kDismissPhoto = "dismissPhotoViewcontroller";
}  // namespace

// Returns a reference to one shared function, so a caller can put another check in its place. By
// default it asks the SDK, and gives -1 when there is no SDK instance; callers take 0 as a valid
// number.
addcode::RelayCheck& HVAddDeviceQRCoderViewController::relayCheck() {
  static addcode::RelayCheck check = [](const std::string& number) {
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    return sdk ? sdk->VTLCheckDeviceID(number) : -1;
  };
  return check;
}

std::shared_ptr<HVAddDeviceQRCoderViewController> HVAddDeviceQRCoderViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVAddDeviceQRCoderViewController>();
  const Json::Value& rows = safe::objectForKey(params, "deviceSouceArr");
  for (const Json::Value& row : safe::elements(rows)) {
    // Rows that are not objects are dropped, so the list may be shorter than the array passed in.
    if (!row.isObject()) continue;
    auto r = std::make_shared<DeviceInfoModel>();
    r->setValuesForKeysWithDictionary(row);
    vc->deviceSouceArr.push_back(r);
  }
  return vc;
}

HVAddDeviceQRCoderViewController::~HVAddDeviceQRCoderViewController() {
  // The run loop keeps a repeating timer alive by itself, so releasing the pointers would not stop
  // the firing.
  for (auto* t : {&_timer, &_qrLineTimer})
    if (*t) (*t)->invalidate();
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (captureSession) captureSession->stopRunning();
}

std::shared_ptr<HVAddDeviceQRCoderViewController> HVAddDeviceQRCoderViewController::self() {
  return std::static_pointer_cast<HVAddDeviceQRCoderViewController>(shared_from_this());
}

void HVAddDeviceQRCoderViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  const CGSize screen = UIScreen::mainScreen().bounds().size;
  // The scan square is two thirds of the short side, 240 points on a screen 360 wide. buildUI lays
  // out the bands, the border and the panel from it, so it is set first.
  ImageLineWidth = ImageLineHeight = std::min(screen.width, screen.height) * 480 / 720;
  initCapture();
  std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
  auto& nc = NSNotificationCenter::defaultCenter();
  std::weak_ptr<void> me = self();
  nc.addObserver(
      me,
      [weak](const NSNotification&) {
        // Queued on the main thread because it changes a button.
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (auto s = weak.lock()) s->torchOff();
        });
      },
      UIApplicationDidEnterBackgroundNotification);
  nc.addObserver(
      me,
      [weak](const NSNotification&) {
        // The user may come back from the system settings, so the location permission is looked at
        // again.
        if (auto s = weak.lock()) s->getLocationPower();
      },
      UIApplicationWillEnterForegroundNotification);
  buildUI();
  _timer = NSTimer::scheduledTimerWithTimeInterval(kTimeoutSeconds, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->showSerchView();
  });
  // The timer is created asleep. goonSerch wakes it once the page is on screen, so loading time
  // does not count toward the wait.
  _timer->setFireDate(tv::kDistantFutureSeconds);
  nc.addObserver(
      me,
      [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->dismissViewControllerAnimated(true);
      },
      kDismissPhoto);
}

void HVAddDeviceQRCoderViewController::initCapture() {
  auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
  auto input = AVCaptureDeviceInput::deviceInputWithDevice(device);
  // Without a usable camera captureSession stays null, which is why the later uses test it; the
  // album and manual entry remain available.
  if (!input) return;
  captureSession = std::make_shared<AVCaptureSession>();
  captureSession->addInput(input);
  auto output = std::make_shared<AVCaptureMetadataOutput>();
  output->setMetadataObjectsDelegate(std::static_pointer_cast<AVCaptureMetadataOutputObjectsDelegate>(self()));
  captureSession->addOutput(output);
  // Has to follow addOutput: AVFoundation refuses code types the output does not offer, and it
  // offers them after it has joined a session with a camera.
  output->metadataObjectTypes = {AVMetadataObjectTypeQRCode};
  captureSession->sessionPreset = "AVCaptureSessionPresetHigh";
  if (!captureVideoPreviewLayer)
    captureVideoPreviewLayer = AVCaptureVideoPreviewLayer::layerWithSession(captureSession);
  captureVideoPreviewLayer->setFrame(view()->bounds());
  // Index 0 puts the camera picture beneath the overlay and the controls.
  view()->layer()->insertSublayerAtIndex(captureVideoPreviewLayer, 0);
  isScanning = true;
  captureSession->startRunning();
}

void HVAddDeviceQRCoderViewController::buildUI() {
  auto v = view();
  v->setBackgroundColor(UIColor::blackColor());
  const CGSize screen = UIScreen::mainScreen().bounds().size;
  const double u = std::min(screen.width, screen.height) / 720;
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  const double barTop = 20;
  // The overlay: dark everywhere but the scan square (laid out below once its top is known).
  auto overlay = std::make_shared<UIView>(v->bounds());
  overlay->setUserInteractionEnabled(false);
  v->addSubview(overlay);
  auto bar = std::make_shared<UIView>(CGRectMake(0, barTop, W, 44));
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 44, 44));
  back->setImage(UIImage::imageNamed("btn-nav-back-white"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backBtn");
  back->addTarget(self(), &HVAddDeviceQRCoderViewController::backBtnClick, UIControlEventTouchUpInside);
  bar->addSubview(back);
  auto title = std::make_shared<UILabel>(CGRectMake(88, 0, W - 176, 44));
  title->setText(T("AddDevice_Scan_topTitle"));
  title->setTextColor(UIColor::whiteColor());
  title->setTextAlignment(NSTextAlignmentCenter);
  bar->addSubview(title);
  albumBtn = std::make_shared<UIButton>(CGRectMake(W - 88, 0, 44, 44));
  // btnClick tells the two bar buttons apart by tag: 4 is the album and 3 the light.
  albumBtn->setTag(4);
  albumBtn->setAccessibilityIdentifier("albumBtn");
  albumBtn->setImage(UIImage::imageNamed("iphoneQR_add_Icon_new"), UIControlStateNormal);
  albumBtn->addTarget(self(), &HVAddDeviceQRCoderViewController::btnClick, UIControlEventTouchUpInside);
  bar->addSubview(albumBtn);
  lightBtn = std::make_shared<UIButton>(CGRectMake(W - 44, 0, 44, 44));
  lightBtn->setTag(3);
  lightBtn->setAccessibilityIdentifier("lightBtn");
  lightBtn->setImage(UIImage::imageNamed("addDevice_nav_closeLight_icon_new"), UIControlStateNormal);
  lightBtn->setImage(UIImage::imageNamed("addDevice_nav_openLight_icon_new"), UIControlStateSelected);
  lightBtn->addTarget(self(), &HVAddDeviceQRCoderViewController::btnClick, UIControlEventTouchUpInside);
  bar->addSubview(lightBtn);
  v->addSubview(bar);

  // Adds a centred text as high as its translation needs and returns it, so the next element can
  // be placed under its real bottom edge.
  auto info = [&](const std::string& key, double top) {
    auto l = std::make_shared<UILabel>(CGRectMake(40 * u, top, W - 80 * u, 0));
    l->setText(T(key));
    l->setNumberOfLines(0);
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setFont(UIFont::systemFontOfSize(26 * u));
    l->setTextColor(rgb(220, 224, 228));
    CGSize fit = l->sizeThatFits(CGSizeMake(W - 80 * u, 1000));
    l->setFrame(CGRectMake(40 * u, top, W - 80 * u, fit.height));
    v->addSubview(l);
    return l;
  };
  auto upperInfo = info("AddDevice_info_top", 292 * u);
  auto lowerInfo = info("AddDevice_info_bottom", upperInfo->frame().origin.y + upperInfo->frame().size.height + 4);
  // The square moves down with the height of the two texts. With u = 0.5 and texts of 20 points
  // each, the upper one starts at 146, the lower one at 170 and the square at 220.
  ImageLineTop = lowerInfo->frame().origin.y + lowerInfo->frame().size.height + 30;

  const bool en = defaults().stringForKey("languages") == "en";
  const double bw = (en ? 580 : 380) * u, bh = 72 * u;
  manualBtn = std::make_shared<UIButton>(CGRectMake((W - bw) / 2, H - 70 * u - bh, bw, bh));
  manualBtn->setTitle(T("AddDevide_bottom_button_info"), UIControlStateNormal);
  manualBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  manualBtn->setBackgroundColor(UIColor::colorWithWhite(1, 0.1));
  manualBtn->layer()->cornerRadius = 36 * u;
  manualBtn->addTarget(self(), &HVAddDeviceQRCoderViewController::gotoAddTypeDevice, UIControlEventTouchUpInside);
  v->addSubview(manualBtn);

  const double side = ImageLineWidth, left = (W - side) / 2;
  // Four dark bands around the clear square.
  for (CGRect r : {CGRectMake(0, 0, W, ImageLineTop), CGRectMake(0, ImageLineTop + side, W, H - ImageLineTop - side),
                   CGRectMake(0, ImageLineTop, left, side), CGRectMake(left + side, ImageLineTop, left, side)}) {
    auto band = std::make_shared<UIView>(r);
    band->setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
    overlay->addSubview(band);
  }
  auto border = std::make_shared<UIImageView>(CGRectMake(left, ImageLineTop, side, side));
  border->setImage(UIImage::imageNamed("scan_border"));
  border->layer()->borderWidth = 2;
  border->layer()->borderColor = UIColor::whiteColor();
  border->layer()->cornerRadius = 20;
  v->addSubview(border);
  // Starts with height 0 at the top of the square; changeQrLineFrame stretches and shrinks it.
  _qrLineImageView = std::make_shared<UIImageView>(CGRectMake(left, ImageLineTop + 2, side, 0));
  _qrLineImageView->setImage(UIImage::imageNamed("saoyisao_Icon_new"));
  _qrLineImageView->setAlpha(0.5);
  _qrLineImageView->layer()->cornerRadius = 20;
  _qrLineImageView->setTag(109);
  v->addSubview(_qrLineImageView);

  _serchView = std::make_shared<UIView>(CGRectMake(left, ImageLineTop, side, side));
  auto cannot = std::make_shared<UIImageView>(_serchView->bounds());
  cannot->setImage(UIImage::imageNamed("cannot_read"));
  _serchView->addSubview(cannot);
  auto why = std::make_shared<UILabel>(CGRectMake(10, side * 2 / 3 - 20, side - 20, 40));
  why->setText(T("add_dev_qr_error"));
  why->setNumberOfLines(0);
  why->setTextAlignment(NSTextAlignmentCenter);
  why->setTextColor(UIColor::grayColor());
  // The text has the 40 points above the button to itself: a longer translation takes a smaller font there
  // rather than losing its end.
  for (double size = 15; size >= 10; --size) {
    why->setFont(UIFont::systemFontOfSize(size));
    if (why->sizeThatFits(CGSizeMake(side - 20, 1000)).height <= 40) break;
  }
  _serchView->addSubview(why);
  _serchBtn = std::make_shared<UIButton>(CGRectMake((side - 100) / 2, side * 2 / 3 - 20 + 30, 100, 40));
  _serchBtn->setTitle(T("goonSao"), UIControlStateNormal);
  _serchBtn->setTitleColor(rgb(40, 205, 167), UIControlStateNormal);
  _serchBtn->addTarget(self(), &HVAddDeviceQRCoderViewController::goonSerch, UIControlEventTouchUpInside);
  _serchView->addSubview(_serchBtn);
  _serchView->setHidden(true);
  v->addSubview(_serchView);

  errorAlert = HVAddDeviceErrorAlertView::initWithFrame(CGRectMake((W - 300) / 2, (H - 260) / 2, 300, 260));
  errorAlert->delegeate = std::static_pointer_cast<HVAddDeviceSureBtnClickDelegate>(self());
  errorAlert->setHidden(true);
  // Added last, so the card lies above everything else on the page when it is shown.
  v->addSubview(errorAlert);
}

void HVAddDeviceQRCoderViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Remembered here so that viewWillDisappear can give the bar back to this same stack.
  shownIn_ = navigationController();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  defaults().setBool(true, "ShowAlarm");
  // The answer is not used: the call is made for its alert, and the page opens either way.
  judgeCamera();
  isScanning = true;
  getLocationPower();
  UIApplication::sharedApplication().idleTimerDisabled = true;
}

void HVAddDeviceQRCoderViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  // The flag must be false before goonSerch, whose first timer call is the one showSerchView
  // skips.
  stop = false;
  startScan();
  goonSerch();
}

void HVAddDeviceQRCoderViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  // Cleared before the camera stops, so a result still on its way is dropped in the capture
  // callback.
  isScanning = false;
  stopCamera();
  if (_qrLineTimer) _qrLineTimer->invalidate();
  // startScan makes a new line timer when the page appears again.
  _qrLineTimer.reset();
  torchOff();
  if (tipAlert) tipAlert->hide();
  ProgressHUD::dismiss();
  UIApplication::sharedApplication().idleTimerDisabled = false;
  // The bar goes back on the stack the page was shown in now, before the page coming in says whether it shows one
  // (a call page hides it): given back once the move had ended, it pushed such a page down under a bar.
  if (auto shown = shownIn_.lock()) shown->setNavigationBarHidden(false, false);
  // Leaving the stack (back): no timer outlives the page.
  auto nav = navigationController();
  // A page that is merely covered is still in the stack's list and keeps _timer, because
  // viewDidLoad is the one place that creates it. After a pop it is no longer in the list, and the
  // timer is ended.
  bool onStack = false;
  if (nav)
    for (const auto& vc : nav->viewControllers()) onStack = onStack || vc.get() == this;
  if (!onStack && _timer) _timer->invalidate();
}

void HVAddDeviceQRCoderViewController::startCamera() {
  if (captureSession) captureSession->startRunning();
}

void HVAddDeviceQRCoderViewController::stopCamera() {
  if (captureSession) captureSession->stopRunning();
}

void HVAddDeviceQRCoderViewController::torchOff() {
  // Resets the button's look; the torch mode itself is set in btnClick.
  if (lightBtn) lightBtn->setSelected(false);
}

void HVAddDeviceQRCoderViewController::captureOutputDidOutputMetadataObjects(
    AVCaptureMetadataOutput&, const std::vector<AVMetadataMachineReadableCodeObject>& objects) {
  if (objects.empty()) return;
  // When several codes are in view, the first one is used.
  const std::string text = addcode::trimSpaces(objects.front().stringValue);
  stopCamera();
  if (!isScanning) return;
  // The camera can report the same code several times before it stops; clearing the flag makes the
  // later reports return early.
  isScanning = false;
  manageQRcode(text);
}

void HVAddDeviceQRCoderViewController::backBtnClick() {
  // From here on a dismiss notification no longer reaches a page that is on its way out.
  NSNotificationCenter::defaultCenter().removeObserver(this, kDismissPhoto);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVAddDeviceQRCoderViewController::btnClick(const std::shared_ptr<UIButton>& button) {
  if (button->tag() == 4) {
    // With location access denied, the alert is shown and the picker does not open.
    if (!getLocationPower()) return;
    torchOff();
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
    picker->allowsEditing = true;
    picker->delegate = std::static_pointer_cast<UIImagePickerControllerDelegate>(self());
    isScanning = false;
    stopCamera();
    // Otherwise the "cannot read" panel could come up behind the picker.
    pauseTimers();
    presentViewController(picker, true);
    return;
  }
  if (button->tag() == 3) {
    auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    // The button drives torch and flash together, so a device lacking either one ignores the tap.
    if (!device || !device->hasTorch() || !device->hasFlash()) return;
    // AVFoundation accepts changes to the torch mode only while the device is locked for
    // configuration.
    device->lockForConfiguration();
    const bool on = !button->isSelected();
    device->setTorchMode(on ? AVCaptureTorchModeOn : AVCaptureTorchModeOff);
    device->setFlashMode(on ? AVCaptureFlashModeOn : AVCaptureFlashModeOff);
    button->setSelected(on);
    device->unlockForConfiguration();
  }
}

bool HVAddDeviceQRCoderViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController& picker, const UIImagePickerInfo& info) {
  auto it = info.find(UIImagePickerControllerEditedImage);
  // Editing is allowed in the picker, so the cropped picture is preferred and the original is the
  // fallback. With neither, a null picture goes to getInfoWithImage.
  if (it == info.end()) it = info.find(UIImagePickerControllerOriginalImage);
  auto picture = it == info.end() ? nullptr : it->second;
  picker.dismissViewControllerAnimated(true);
  getInfoWithImage(picture);
  return true;
}

bool HVAddDeviceQRCoderViewController::imagePickerControllerDidCancel(UIImagePickerController& picker) {
  std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
  // Scanning resumes in the completion block, after the picker has gone. The flag is set before
  // the camera starts, so that the first code is not dropped.
  picker.dismissViewControllerAnimated(true, [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->isScanning = true;
    s->startCamera();
  });
  return true;
}

void HVAddDeviceQRCoderViewController::getInfoWithImage(const std::shared_ptr<UIImage>& picture) {
  const auto found = tv::media::detectQRCodes(picture);
  if (!found.empty()) return manageQRcode(found.front().messageString);
  // No code was found in the picture. The answer to this alert arrives in
  // alertViewClickedButtonAtIndex, which starts the camera again.
  pictureAlert_ = std::make_shared<UIAlertView>(T("qrERROR"), "", std::static_pointer_cast<UIAlertViewDelegate>(self()),
                                                T("qrContinue"), std::vector<std::string>{});
  pictureAlert_->setTag(100);
  pictureAlert_->show();
  torchOff();
  // While this is set, showUnlegalAlertWithType stays silent, so no toast covers the alert.
  BshowAlertView = true;
}

void HVAddDeviceQRCoderViewController::alertViewClickedButtonAtIndex(UIAlertView&, long) {
  BshowAlertView = false;
  isScanning = true;
  startCamera();
}

bool HVAddDeviceQRCoderViewController::judgeCamera() {
  const auto status = AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo);
  // A permission that has not been asked for yet passes as true; just restricted and denied bring
  // up the alert.
  if (status != PHAuthorizationStatusRestricted && status != PHAuthorizationStatusDenied) return true;
  auto alert = QLAlertView::initWithTitle(T("Tip"), T("openCamera"), {}, T("nextTime"), T("goSoon"));
  alert->show();
  return false;
}

// False means that this app is denied location access, and the alert has been shown. Location
// services switched off for the whole phone count as true. The album and manual entry stop on
// false, while the calls on appearing and on returning to the foreground want just the alert.
bool HVAddDeviceQRCoderViewController::getLocationPower() {
  if (!CLLocationManager::locationServicesEnabled()) return true;
  if (CLLocationManager::authorizationStatus() != kCLAuthorizationStatusDenied) return true;
  auto alert = std::make_shared<UIAlertView>(T("wifi_tip_location"), "", std::weak_ptr<UIAlertViewDelegate>(), "",
                                             std::vector<std::string>{"立即开启"});
  alert->show();
  return false;
}

void HVAddDeviceQRCoderViewController::gotoAddTypeDevice() {
  if (!getLocationPower()) return;
  openPage("HVInputDeviceGuidViewController", Json::Value(Json::objectValue), true);
}

void HVAddDeviceQRCoderViewController::startScan() {
  if (_qrLineImageView) _qrLineImageView->setHidden(false);
  if (_serchView) _serchView->setHidden(true);
  // The old timer is ended first; two of them would flip the line's direction twice per stroke.
  if (_qrLineTimer) _qrLineTimer->invalidate();
  std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
  _qrLineTimer = NSTimer::scheduledTimerWithTimeInterval(kLineSeconds, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->changeQrLineFrame();
  });
}

void HVAddDeviceQRCoderViewController::changeQrLineFrame() {
  _isType = !_isType;
  const double W = view()->bounds().size.width;
  auto line = _qrLineImageView;
  const CGRect to =
      CGRectMake((W - ImageLineWidth) / 2, ImageLineTop + 2, ImageLineWidth, _isType ? ImageLineHeight : 0);
  UIView::animateWithDuration(kLineSeconds, [line, to] { line->setFrame(to); });
}

void HVAddDeviceQRCoderViewController::goonSerch() {
  if (_serchView) _serchView->setHidden(true);
  if (_qrLineImageView) _qrLineImageView->setHidden(false);
  // A fire date in the past makes a timer fire at once and then carry on at its interval, so the
  // line moves straight away.
  if (_qrLineTimer) _qrLineTimer->setFireDate(tv::kDistantPastSeconds);
  // This also fires _timer at once. showSerchView uses that first call to set stop, and the panel
  // comes with the next call, 30 seconds later.
  if (_timer) _timer->setFireDate(tv::kDistantPastSeconds);
  startCamera();
  torchOff();
}

// The timers are put to sleep and not invalidated, because an invalidated timer cannot be started
// again.
void HVAddDeviceQRCoderViewController::pauseTimers() {
  for (auto* t : {&_timer, &_qrLineTimer})
    if (*t) (*t)->setFireDate(tv::kDistantFutureSeconds);
}

void HVAddDeviceQRCoderViewController::showSerchView() {
  // Every second call counts. The first comes immediately after goonSerch and just sets stop; the
  // one 30 seconds later finds it set and shows the panel.
  if (!stop) {
    stop = true;
    return;
  }
  // Back to false, so that the immediate call after the user taps to go on is skipped again.
  // isScanning is left as it was, which lets goonSerch resume without setting it.
  stop = false;
  stopCamera();
  _qrLineImageView->setHidden(true);
  torchOff();
  _serchView->setHidden(false);
  pauseTimers();
}

void HVAddDeviceQRCoderViewController::goonRunning() {
  isScanning = true;
  stop = false;
  startCamera();
  // startScan comes before goonSerch, because it creates the line timer whose fire date goonSerch
  // then moves.
  startScan();
  goonSerch();
}

void HVAddDeviceQRCoderViewController::goonRunningLater(double seconds) {
  std::weak_ptr<HVAddDeviceQRCoderViewController> weak = self();
  // dispatch_time counts in nanoseconds, so 1 second becomes 1000000000. The page is held weakly
  // and may be closed during the delay.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(seconds * 1e9)), dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->goonRunning();
  });
}

void HVAddDeviceQRCoderViewController::fullResume() {
  isScanning = true;
  stop = false;
  // The camera is started by goonSerch, so there is no separate call for it here.
  startScan();
  goonSerch();
}

// Called by the error card, which leaves the hiding to this page. The line timer is woken, while
// _timer and stop keep their state.
void HVAddDeviceQRCoderViewController::addDeviceSureBtnClickCallback() {
  errorAlert->setHidden(true);
  isScanning = true;
  _serchView->setHidden(true);
  _qrLineImageView->setHidden(false);
  if (_qrLineTimer) _qrLineTimer->setFireDate(tv::kDistantPastSeconds);
  startCamera();
  torchOff();
}

void HVAddDeviceQRCoderViewController::catCallBack() { goonRunningLater(1); }

void HVAddDeviceQRCoderViewController::showUnlegalAlertWithType(int type) {
  // Type 3 is the one that produces a message, and it is dropped while the picture alert is open.
  if (BshowAlertView || type != 3) return;
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(T("alreadyAdd"));
}

void HVAddDeviceQRCoderViewController::openPage(const std::string& name, const Json::Value& params, bool animated) {
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  // If there is no application object, or it knows no screen of that name, a ShellNamedScreen with
  // the same name and parameters is pushed instead. Without a navigation controller nothing opens.
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  if (auto nav = navigationController()) nav->pushViewController(vc, animated);
}
