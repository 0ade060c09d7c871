/*
 * Finds a QR code in the live camera feed or in a chosen picture and hands its text to
 * manageQRcode, which adds a shared device, opens the add-by-number page or shows a message. A
 * camera code stops the session; after an alert about the code, the update card or a failed add,
 * goonRunning reopens the gates add and isScanning and restarts it. Both sources parse the text
 * first, because manageQRcode relies on goAdd. One timer moves the scan line, another brings up a
 * "not found" panel when no code turns up. Timer, queue and web callbacks hold the page weakly.
 */
#include "app/adddevice/code/HVCameraQRViewController.h"

#include "app/adddevice/code/AddDeviceCode.h"
#include "app/adddevice/code/AddDevicePage.h"
#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/code/HVAddCatDeviceAlertView.h"
#include "app/adddevice/code/HVCatUpdateAlertView.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/qr_code.h"
#include "platform/uikit/color.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/window.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }

// Passes the card's button press on to the page. The card owns its delegate through a shared_ptr,
// so this object holds the page weakly: an open card doesn't keep a closed page alive, and a press
// after that does nothing here.
class CatForward : public HVCatClickDelegate {
 public:
  explicit CatForward(std::weak_ptr<HVCameraQRViewController> page) : page_(std::move(page)) {}
  void catCallBack() override {
    if (auto p = page_.lock()) p->catCallBack();
  }

 private:
  std::weak_ptr<HVCameraQRViewController> page_;
};
}  // namespace

// Without a JSON object the page keeps type 0 and an empty device list. Rows that aren't objects
// are skipped, so the list can be shorter than the input array.
std::shared_ptr<HVCameraQRViewController> HVCameraQRViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVCameraQRViewController>();
  if (!params.isObject()) return vc;
  vc->type = int(adddev::integer(params, "type", 0));
  const Json::Value& rows = safe::objectForKey(params, "deviceSouceArr");
  for (const Json::Value& row : safe::elements(rows)) {
    if (!row.isObject()) continue;
    auto r = std::make_shared<DeviceInfoModel>();
    r->setValuesForKeysWithDictionary(row);
    vc->deviceSouceArr.push_back(r);
  }
  return vc;
}

// The run loop holds a scheduled repeating timer, so dropping the page's pointer alone would leave
// it firing; it has to be invalidated.
HVCameraQRViewController::~HVCameraQRViewController() {
  for (auto* t : {&timer, &qrLineTimer})
    if (*t) (*t)->invalidate();
  if (captureSession) captureSession->stopRunning();
}

// Works only while a shared_ptr owns the page, so nothing that calls this may run in the
// constructor or destructor.
std::shared_ptr<HVCameraQRViewController> HVCameraQRViewController::self() {
  return std::static_pointer_cast<HVCameraQRViewController>(shared_from_this());
}

// Runs a member function on the main queue after the delay, or drops it if the page has been
// destroyed by then. Even 0 seconds means a later turn of the queue, after the calling callback
// has returned.
void HVCameraQRViewController::later(double seconds, void (HVCameraQRViewController::*action)()) {
  std::weak_ptr<HVCameraQRViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(seconds * 1e9)), dispatch_get_main_queue(), [weak, action] {
    if (auto s = weak.lock()) ((*s).*action)();
  });
}

void HVCameraQRViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Comes before buildUI so that the preview layer goes into the view first and the bar, frame and
  // buttons lie above it.
  initCapture();
  add = true;
  const double W = view()->bounds().size.width, H = view()->bounds().size.height;
  // buildUI reads these sizes, so they are set before it. On a 384 by 640 view the scan square is
  // 256 on each side and its top lies at 640 * 33 / 128 = 165.
  ImageLineWidth = ImageLineHeight = W * 2 / 3;
  ImageLineTop = H * 33 / 128;
  buildUI();
  std::weak_ptr<HVCameraQRViewController> weak = self();
  timer = NSTimer::scheduledTimerWithTimeInterval(30, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->showSerchView();
  });
  // Parks the timer. It stays idle until startScan or goonSerch moves the fire date into the past,
  // which makes it tick at once and then every 30 seconds.
  timer->setFireDate(tv::kDistantFutureSeconds);
  if (type == 1 && !defaults().boolForKey("isShowAlert"))
    view()->addSubview(HVAddCatDeviceAlertView::initWithFrame(CGRectMake((W - 280) / 2, ImageLineTop - 64, 280, 350)));
}

// Without a camera input this leaves captureSession null, which is why the other methods test it
// before use; the photo library route still works then.
void HVCameraQRViewController::initCapture() {
  auto input =
      AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo));
  if (!input) return;
  captureSession = std::make_shared<AVCaptureSession>();
  captureSession->addInput(input);
  auto output = std::make_shared<AVCaptureMetadataOutput>();
  output->setMetadataObjectsDelegate(std::static_pointer_cast<AVCaptureMetadataOutputObjectsDelegate>(self()));
  captureSession->addOutput(output);
  // The output must already belong to the session here: AVFoundation rejects metadata types that
  // aren't available, and none are before the output is attached.
  output->metadataObjectTypes = {AVMetadataObjectTypeQRCode};
  captureSession->sessionPreset = "AVCaptureSessionPresetHigh";
  captureVideoPreviewLayer = AVCaptureVideoPreviewLayer::layerWithSession(captureSession);
  captureVideoPreviewLayer->setFrame(view()->bounds());
  view()->layer()->addSublayer(captureVideoPreviewLayer);
  isScanning = true;
  captureSession->startRunning();
}

void HVCameraQRViewController::buildUI() {
  auto v = view();
  v->setBackgroundColor(UIColor::blackColor());
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  auto bar = std::make_shared<UIView>(CGRectMake(0, 0, W, 64));
  bar->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
  auto back = std::make_shared<UIButton>(CGRectMake(0, 20, 44, 44));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backBtn");
  std::weak_ptr<HVCameraQRViewController> weak = self();
  back->addAction(
      [weak](UIControl&) {
        auto s = weak.lock();
        if (auto nav = s ? s->navigationController() : nullptr) nav->popViewControllerAnimated(false);
      },
      UIControlEventTouchUpInside);
  bar->addSubview(back);
  auto title = std::make_shared<UILabel>(CGRectMake(60, 20, W - 120, 44));
  title->setText(T(type == 1 ? "catDevice_Scan" : type == 2 ? "familyDevice_Scan" : "QRCamera"));
  title->setTextColor(UIColor::whiteColor());
  title->setTextAlignment(NSTextAlignmentCenter);
  bar->addSubview(title);
  v->addSubview(bar);
  if (type == 2) {
    auto hint = std::make_shared<UILabel>(CGRectMake(20, 74, W - 40, 44));
    hint->setText(T("family_QR_text"));
    hint->setNumberOfLines(2);
    hint->setTextColor(UIColor::whiteColor());
    hint->setTextAlignment(NSTextAlignmentCenter);
    v->addSubview(hint);
  }
  const double left = (W - ImageLineWidth) / 2;
  auto frame = std::make_shared<UIImageView>(CGRectMake(left, ImageLineTop, ImageLineWidth, ImageLineHeight));
  frame->setImage(UIImage::imageNamed("rq_frame_Icon"));
  frame->layer()->borderWidth = 2;
  frame->layer()->borderColor = UIColor::whiteColor();
  v->addSubview(frame);
  // The scan line starts with height 0 at the top of the frame; changeQrLineFrame stretches and
  // shrinks it.
  qrLineImageView = std::make_shared<UIImageView>(CGRectMake(left, ImageLineTop, ImageLineWidth, 0));
  qrLineImageView->setImage(UIImage::imageNamed("saoyisao_Icon"));
  qrLineImageView->setAlpha(0.5);
  v->addSubview(qrLineImageView);
  lightBTn = std::make_shared<UIButton>(CGRectMake(W / 2 - 90, H - 120, 60, 60));
  lightBTn->setImage(UIImage::imageNamed("close_light_Icon"), UIControlStateNormal);
  lightBTn->setImage(UIImage::imageNamed("open_light_Icon"), UIControlStateSelected);
  lightBTn->setAlpha(0.5);
  lightBTn->setAccessibilityIdentifier("lightBTn");
  lightBTn->addTarget(self(), &HVCameraQRViewController::torchClick, UIControlEventTouchUpInside);
  v->addSubview(lightBTn);
  photoBtn = std::make_shared<UIButton>(CGRectMake(W / 2 + 30, H - 120, 60, 60));
  photoBtn->setImage(UIImage::imageNamed("iphoneQR_Icon"), UIControlStateNormal);
  photoBtn->setAlpha(0.5);
  photoBtn->setAccessibilityIdentifier("photoBtn");
  photoBtn->addTarget(self(), &HVCameraQRViewController::pressPhotoLibraryButton, UIControlEventTouchUpInside);
  v->addSubview(photoBtn);
  // The "not found" panel covers exactly the scan frame and is added last, so it lies above the
  // line. It stays hidden until showSerchView.
  serchView = std::make_shared<UIImageView>(CGRectMake(left, ImageLineTop, ImageLineWidth, ImageLineHeight));
  std::static_pointer_cast<UIImageView>(serchView)->setImage(UIImage::imageNamed("cannot_read"));
  // Image views ignore touches by default, and the continue button inside would then get none.
  serchView->setUserInteractionEnabled(true);
  auto why = std::make_shared<UILabel>(CGRectMake(10, ImageLineHeight / 2 - 30, ImageLineWidth - 20, 40));
  why->setText(T("nofindQR"));
  why->setTextColor(UIColor::grayColor());
  why->setTextAlignment(NSTextAlignmentCenter);
  why->setNumberOfLines(0);
  serchView->addSubview(why);
  serchBtn = std::make_shared<UIButton>(CGRectMake((ImageLineWidth - 100) / 2, ImageLineHeight / 2 + 20, 100, 40));
  serchBtn->setTitle(T("goonSao"), UIControlStateNormal);
  serchBtn->addTarget(self(), &HVCameraQRViewController::goonSerch, UIControlEventTouchUpInside);
  serchView->addSubview(serchBtn);
  serchView->setHidden(true);
  v->addSubview(serchView);
}

// Restarts scanning on each appearance, also on return from a pushed page. startScan comes first
// because it creates the line timer that goonSerch then triggers.
void HVCameraQRViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  // The page may have been left between the two ticks that showSerchView counts. Without this
  // reset the immediate first tick would bring up the panel at once.
  stop = false;
  startScan();
  goonSerch();
}

// Stops the camera and the line timer but only parks the 30-second timer, because viewDidLoad
// creates that one once and startScan wakes it again.
void HVCameraQRViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  isScanning = false;
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  if (captureSession) captureSession->stopRunning();
  if (qrLineTimer) qrLineTimer->invalidate();
  qrLineTimer.reset();
  lightBTn->setSelected(false);
  if (timer) timer->setFireDate(tv::kDistantFutureSeconds);
}

// Takes the first code of a batch and ignores the rest. The add flag shuts out codes while a share
// is being added; isScanning lets a single code through until scanning is resumed.
void HVCameraQRViewController::captureOutputDidOutputMetadataObjects(
    AVCaptureMetadataOutput&, const std::vector<AVMetadataMachineReadableCodeObject>& objects) {
  if (!add || objects.empty()) return;
  const std::string text = objects.front().stringValue;
  if (captureSession) captureSession->stopRunning();
  // Called here for its effect on goAdd, which manageQRcode tests for type 2; the parsed pairs are
  // dropped.
  addcode::getParameter(text, &goAdd);
  if (!isScanning) return;
  isScanning = false;
  manageQRcode(text);
}

// Expects goAdd to match this very code, so the caller must have run getParameter on it. Type 2
// needs nothing but that flag. Type 1 checks the part before the first dash, then the whole code.
// Other types take no action.
void HVCameraQRViewController::manageQRcode(const std::string& code) {
  if (type == 2) {
    if (goAdd) return addDeviceWithString(code);
    return showUnlegalAlertWithType(3);
  }
  if (type != 1) return;
  lightBTn->setSelected(false);
  if (addcode::startsWith(code, "H")) return showUnlegalAlertWithType(2);
  const size_t dash = code.find('-');
  // With "C12-9F" the dash is at 3 and this gives "C12". Without a dash, find returns npos and
  // substr takes the whole code.
  const std::string first = code.substr(0, dash);
  // An empty code ends here too, as its first character then reads as a null character and is
  // neither C nor c.
  if (!addcode::legalNumber(adddev::trimWhite(first)) || !(code[0] == 'C' || code[0] == 'c'))
    return showUnlegalAlertWithType(1);
  if (dash == std::string::npos) return showCatUpdateAlert();
  if (addcode::numberCheck(code)) {
    Json::Value p(Json::objectValue);
    p["LandeviceNum"] = first;
    p["type"] = 1;
    adddev::pushPage(navigationController(), "HVAddDeviceByIDViewController", p, true);
    return;
  }
  showUnlegalAlertWithType(1);
}

// Null entries are skipped and the comparison is exact, including upper and lower case.
bool HVCameraQRViewController::judgeDeviceIfAdd(const std::string& number) const {
  for (const auto& r : deviceSouceArr)
    if (r && r->deviceGuid == number) return true;
  return false;
}

void HVCameraQRViewController::addDeviceWithString(const std::string& code) {
  // Parses the code again, this time to keep the pairs. A code without deviceGuid counts as not
  // listed and goes on to the web request.
  Json::Value pairs = addcode::getParameter(code, &goAdd);
  const bool listed =
      safe::hasKey(pairs, "deviceGuid") && judgeDeviceIfAdd(safe::text(pairs, "deviceGuid").value_or(""));
  // Blocks further camera codes until goonRunning sets it again, so one share code can't start two
  // requests.
  add = false;
  if (listed) {
    lightBTn->setSelected(false);
    showUnlegalAlertWithType(4);
    // Scanning resumes after a second even if the alert is still open. A rescan of the same code
    // then adds no second alert, because BshowAlertView is still set.
    return later(1, &HVCameraQRViewController::goonRunning);
  }
  std::weak_ptr<HVCameraQRViewController> weak = self();
  adddev::deviceShareAdd(
      pairs,
      [weak](const Json::Value&) {
        ProgressHUD::showSuccess(T("addSuccess"));
        if (defaults().boolForKey("logDebug"))
          QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow("二维码添加设备，刷新数据并广播");
        // Posted even when the page is already gone, since the device has been added either way;
        // only the return to the root page needs a living page.
        NSNotificationCenter::defaultCenter().postNotificationName("reloadMyDeviceList");
        if (auto s = weak.lock()) s->later(0, &HVCameraQRViewController::gotoDeviceList);
      },
      [weak](const HVNetError& e) {
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(e.errormsg);
        if (auto s = weak.lock()) s->later(0, &HVCameraQRViewController::goonRunning);
      });
}

// Shows one alert at a time: while BshowAlertView is set, further calls do nothing. The type is an
// index into titles, with entry 0 as filler, so 1 to 4 are valid.
void HVCameraQRViewController::showUnlegalAlertWithType(int alertType) {
  if (BshowAlertView) return;
  static const char* titles[] = {"", "catScan_qrNoDevice", "catScan_qrNoCatDevice", "no_homeShare", "alreadyAdd"};
  if (alertType < 1 || alertType > 4) return;
  alert = std::make_shared<UIAlertView>(T(titles[alertType]), "", std::static_pointer_cast<UIAlertViewDelegate>(self()),
                                        T("qrContinue"), std::vector<std::string>{});
  // Tells the button handler that this alert is about a code, not about a picture without one, so
  // that it resumes through goonRunning.
  pictureAlert_ = false;
  alert->show();
  BshowAlertView = true;
  lightBTn->setSelected(false);
}

void HVCameraQRViewController::alertViewClickedButtonAtIndex(UIAlertView&, long) {
  BshowAlertView = false;
  // No code was handled in this case, so the add gate is left as it is and scanning resumes
  // without a delay.
  if (pictureAlert_) {
    pictureAlert_ = false;
    isScanning = true;
    if (captureSession) captureSession->startRunning();
    return;
  }
  // The session stays stopped for another second, so a code still in view isn't read again the
  // moment the alert closes.
  later(1, &HVCameraQRViewController::goonRunning);
}

void HVCameraQRViewController::showCatUpdateAlert() {
  auto window = view()->window();
  // The page's view has no window while it is off screen; the key window takes its place, and with
  // neither no card is shown.
  if (!window) window = UIApplication::sharedApplication().keyWindow();
  if (!window) return;
  auto back = HVBackView::shareBackView();
  back->updateFrame(window->bounds());
  back->setTag(801);
  window->addSubview(back);
  auto card = HVCatUpdateAlertView::initWithFrame(
      CGRectMake((back->bounds().size.width - 280) / 2, ImageLineTop - 64, 280, HVCatUpdateAlertView::cardHeight()));
  card->catClickDelegate = std::make_shared<CatForward>(self());
  back->addSubview(card);
  lightBTn->setSelected(false);
}

void HVCameraQRViewController::catCallBack() { later(1, &HVCameraQRViewController::goonRunning); }

// Sets both gates that the capture callback tests. Setting just one would leave the camera running
// with its codes ignored.
void HVCameraQRViewController::goonRunning() {
  add = true;
  isScanning = true;
  if (captureSession) captureSession->startRunning();
}

void HVCameraQRViewController::gotoDeviceList() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

// The old line timer is invalidated before it is replaced; otherwise both would flip isType and
// the line would jitter.
void HVCameraQRViewController::startScan() {
  if (timer) timer->setFireDate(tv::kDistantPastSeconds);
  if (qrLineTimer) qrLineTimer->invalidate();
  std::weak_ptr<HVCameraQRViewController> weak = self();
  qrLineTimer = NSTimer::scheduledTimerWithTimeInterval(1.5, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->changeQrLineFrame();
  });
  isScanning = true;
  if (captureSession) captureSession->startRunning();
}

// Each call flips the direction. The animation lasts 1.5 seconds, the same as the timer's
// interval, so the line grows to full height and shrinks back in a 3-second cycle.
void HVCameraQRViewController::changeQrLineFrame() {
  isType = !isType;
  auto line = qrLineImageView;
  CGRect to = line->frame();
  to.size.height = isType ? ImageLineHeight : 0;
  UIView::animateWithDuration(1.5, [line, to] { line->setFrame(to); });
}

// Serves the panel's continue button as well as viewWillAppear. The past fire date makes the
// 30-second timer tick at once, which showSerchView takes as the start of a new wait.
void HVCameraQRViewController::goonSerch() {
  serchView->setHidden(true);
  qrLineImageView->setHidden(false);
  if (timer) timer->setFireDate(tv::kDistantPastSeconds);
  if (qrLineTimer) qrLineTimer->setFireDate(tv::kDistantPastSeconds);
  if (captureSession) captureSession->startRunning();
  lightBTn->setSelected(false);
}

// Needs two ticks. The first comes right after the timer is woken and only sets stop; the second,
// 30 seconds later, stops the camera, shows the panel and parks both timers until goonSerch.
void HVCameraQRViewController::showSerchView() {
  if (!stop) {
    stop = true;
    return;
  }
  stop = false;
  if (captureSession) captureSession->stopRunning();
  qrLineImageView->setHidden(true);
  lightBTn->setSelected(false);
  serchView->setHidden(false);
  if (timer) timer->setFireDate(tv::kDistantFutureSeconds);
  if (qrLineTimer) qrLineTimer->setFireDate(tv::kDistantFutureSeconds);
}

void HVCameraQRViewController::torchClick() {
  auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
  if (!device || !device->hasTorch() || !device->hasFlash()) return;
  // AVFoundation requires this lock while the torch and flash modes are changed.
  device->lockForConfiguration();
  // The button's selected state is the page's record of the light, so the new mode is its
  // opposite.
  const bool on = !lightBTn->isSelected();
  device->setTorchMode(on ? AVCaptureTorchModeOn : AVCaptureTorchModeOff);
  device->setFlashMode(on ? AVCaptureFlashModeOn : AVCaptureFlashModeOff);
  lightBTn->setSelected(on);
  device->unlockForConfiguration();
}

void HVCameraQRViewController::pressPhotoLibraryButton() {
  lightBTn->setSelected(false);
  auto picker = std::make_shared<UIImagePickerController>();
  picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
  picker->allowsEditing = true;
  picker->delegate = std::static_pointer_cast<UIImagePickerControllerDelegate>(self());
  presentViewController(picker, true);
  // A code already on its way from the camera is dropped while the picker is open.
  isScanning = false;
  if (captureSession) captureSession->stopRunning();
}

bool HVCameraQRViewController::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                                  const UIImagePickerInfo& info) {
  // The cropped picture is preferred, as allowsEditing lets the user cut out the code; the
  // original is the fallback, and the picture is null if neither is there.
  auto it = info.find(UIImagePickerControllerEditedImage);
  if (it == info.end()) it = info.find(UIImagePickerControllerOriginalImage);
  auto picture = it == info.end() ? nullptr : it->second;
  picker.dismissViewControllerAnimated(true);
  getInfoWithImage(picture);
  return true;
}

// Uses the first code found. This route doesn't pass the add and isScanning gates, which apply to
// camera codes.
void HVCameraQRViewController::getInfoWithImage(const std::shared_ptr<UIImage>& picture) {
  const auto found = tv::media::detectQRCodes(picture);
  if (!found.empty()) {
    const std::string text = found.front().messageString;
    addcode::getParameter(text, &goAdd);
    std::weak_ptr<HVCameraQRViewController> weak = self();
    // Runs in a later turn of the main queue, after the picker's callback has returned, so a page
    // or alert isn't opened from inside it. The text is copied into the block.
    dispatch_async(dispatch_get_main_queue(), [weak, text] {
      if (auto s = weak.lock()) s->manageQRcode(text);
    });
    return;
  }
  lightBTn->setSelected(false);
  alert = std::make_shared<UIAlertView>(T("qrERROR"), "", std::static_pointer_cast<UIAlertViewDelegate>(self()),
                                        T("qrContinue"), std::vector<std::string>{});
  // Makes the alert's button resume scanning directly instead of through goonRunning.
  pictureAlert_ = true;
  alert->show();
  BshowAlertView = true;
}
