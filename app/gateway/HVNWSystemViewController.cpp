/*
 * Runs the two pages of a device: one switches it on, the other shows its readings, changes its
 * speed and switches it off. Both build their frame with loadUI and send commands through
 * control(). A successful "power" "1" pushes the detail page, which requests the status as it
 * loads and keeps the speed in `index`; a successful "power" "0" leads back to the power page.
 * Reply handlers hold their page weakly, so a late reply does not touch a page that has gone.
 */
#include "app/gateway/HVNWSystemViewController.h"

#include <cmath>

#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/GatewayWeb.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

using namespace gateway;

namespace {

const std::shared_ptr<UIColor>& teal() {
  static const auto c = rgb(81, 211, 197);
  return c;
}

// Decides whether loadUI puts the page into a scroll view; the detail page then also becomes
// taller than the screen.
bool smallOrPad() { return pixelMode(640, 960) || UIDevice::currentDevice().model() == "iPad"; }

std::shared_ptr<UILabel> label(const std::string& text, double size, std::shared_ptr<UIColor> color) {
  auto l = std::make_shared<UILabel>();
  l->setText(text);
  l->setFont(UIFont::systemFontOfSize(size));
  l->setTextColor(std::move(color));
  l->setTextAlignment(NSTextAlignmentCenter);
  return l;
}

std::string deviceGuidParam(const Json::Value& params) {
  const Json::Value& v = safe::objectForKey(params, "deviceGuid");
  // A number stored under this key gives an empty text, not its digits.
  return v.isString() ? safe::text(v).value_or("") : "";
}

}  // namespace

// --- Both pages ------------------------------------------------------------------------------------------------

void HVNWSystemPage::loadUI(bool detail) {
  auto v = view();
  v->setBackgroundColor(teal());
  const double W = v->bounds().size.width;
  // The 88 extra points make the detail page scroll where the screen is short for it: a 480-point
  // view gives H = 568, and the areas meet at round(454.4) = 454.
  const double H = v->bounds().size.height + (detail && smallOrPad() ? 88 : 0);
  std::shared_ptr<UIView> holder = v;
  if (smallOrPad()) {
    scrollView = std::make_shared<UIScrollView>(v->bounds());
    scrollView->bounces = false;
    scrollView->setContentSize(CGSizeMake(W, H));
    v->addSubview(scrollView);
    // From here on the areas go into `holder`, so the rest of the layout is the same with and
    // without scrolling.
    holder = scrollView;
  }
  // The two areas meet on a whole point: a border inside a pixel lets the view's colour through between them.
  const double split = std::round(H * 0.8);
  upperArea = std::make_shared<UIView>(CGRectMake(0, 0, W, split));
  upperArea->setBackgroundColor(teal());
  holder->addSubview(upperArea);
  lowerArea = std::make_shared<UIView>(CGRectMake(0, split, W, H - split));
  lowerArea->setBackgroundColor(UIColor::whiteColor());
  holder->addSubview(lowerArea);

  // The page draws its own bar: the title and the back button stand on the line where the navigation bar centres
  // its items on every other page, under the status bar (42 points from the top on a phone without a notch).
  const double statusBar = UIScreen::profile().safeArea.top > 0 ? UIScreen::profile().safeArea.top : 20;
  // A safe area of 44 points puts the line at 66, and the 22-point title then spans 55 to 77.
  const double barLine = statusBar + 22;
  auto title = label(deviceGuid, 18, UIColor::whiteColor());
  title->setFrame(CGRectMake(60, barLine - 11, W - 120, 22));
  upperArea->addSubview(title);
  // The detail page scales its button with the width, 24 points at 360 and 25 at 375; the power
  // page keeps 24.
  const double side = detail ? 24.0 / 360 * W : 24;
  backButton = std::make_shared<UIButton>(CGRectMake(15, barLine - side / 2, side, side));
  backButton->setImage(UIImage::imageNamed("new_wind_system_nav_back"), UIControlStateNormal);
  backButton->setAccessibilityIdentifier("backButton");
  // The page owns the button and the button owns this handler, so a strong capture would form a
  // cycle and keep the page alive.
  std::weak_ptr<HVNWSystemPage> weak = std::static_pointer_cast<HVNWSystemPage>(shared_from_this());
  backButton->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->backBtnClick();
      },
      UIControlEventTouchUpInside);
  upperArea->addSubview(backButton);
  // The band at the foot of the upper area takes 40/640 of the page height. The detail page works
  // out the same height again to place its fan picture, so a change here has to be made there too.
  const double bgH = 40.0 / 640 * H;
  auto bottom = std::make_shared<UIImageView>(CGRectMake(0, split - bgH, W, bgH));
  bottom->setImage(UIImage::imageNamed("nwSystem_bg_image"));
  upperArea->addSubview(bottom);
}

void HVNWSystemPage::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The style belongs to the whole application, which is why viewWillDisappear sets it back to the
  // default.
  UIApplication::sharedApplication().statusBarStyle = UIStatusBarStyleLightContent;
  bar_.hide(*this);
}

void HVNWSystemPage::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  UIApplication::sharedApplication().statusBarStyle = UIStatusBarStyleDefault;
  bar_.show();
}

void HVNWSystemPage::control(const std::string& key, const std::string& value, std::function<void()> success,
                             std::function<void(const std::string&)> failure) {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = deviceGuid;
  // The value travels as text even when it is a number: speed 3 is sent as "3".
  p[key] = value;
  // Both callbacks are called without a check, so neither may be empty. The body of a successful
  // reply is dropped; a failure passes on just its message.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kThirdService, kNwControlPath), kNwControlPath, p,
      [success = std::move(success)](const Json::Value&) { success(); },
      [failure = std::move(failure)](const HVNetError& e) { failure(e.errormsg); });
}

// --- The power page ----------------------------------------------------------------------------------------------

std::shared_ptr<HVNWSystemViewController> HVNWSystemViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVNWSystemViewController>();
  vc->deviceGuid = deviceGuidParam(params);
  return vc;
}

void HVNWSystemViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(deviceGuid);
  // Has to come before the rest: upperArea and lowerArea, which the code below measures and fills,
  // are made here.
  loadUI(false);
  const double W = upperArea->bounds().size.width, areaH = upperArea->bounds().size.height;
  const double side = W / 360 * 124;
  const double top = 64, bottom = areaH - 40;
  // Centres the control between 64 points from the top and 40 points above the area's end. With W
  // = 360 and areaH = 512, side is 124 and y is 64 + (472 - 64 - 124) / 2 = 206.
  btnImv = std::make_shared<UIImageView>(CGRectMake((W - side) / 2, top + (bottom - top - side) / 2, side, side));
  btnImv->setImage(UIImage::imageNamed("nwSystem_start_btn_bg_n"));
  btnImv->setUserInteractionEnabled(true);
  btnImv->setAccessibilityIdentifier("btnImv");
  upperArea->addSubview(btnImv);
  // The caption sits under the control's power sign, inside the disc, never across it.
  startLable = label(L("new_wind_system_device_start"), 16, UIColor::whiteColor());
  startLable->setFrame(CGRectMake(side * 0.1, side * 0.6, side * 0.8, 22));
  startLable->adjustsFontSizeToFitWidth = true;
  startLable->minimumScaleFactor = 0.6;
  btnImv->addSubview(startLable);
  auto info = label(L("new_wind_system_bottom_info"), 14, rgb(140, 144, 148));
  info->setNumberOfLines(0);
  info->setFrame(CGRectMake(20, 0, W - 40, lowerArea->bounds().size.height));
  lowerArea->addSubview(info);
}

void HVNWSystemViewController::touchesBegan(const UITouchSet& touches, const UIEvent&) {
  if (touches.empty() || !touches.front()) return;
  beginPoint = touches.front()->locationInView(view());
  // The control sits inside upperArea, possibly within a scroll view, so its bounds are converted
  // to the coordinates beginPoint uses.
  const CGRect control = btnImv->convertRectToView(btnImv->bounds(), view());
  // Kept for touchesEnded, which goes by where the touch began.
  began_ = CGRectContainsPoint(control, beginPoint);
  if (!began_) return;
  btnImv->setImage(UIImage::imageNamed("nwSystem_start_btn_bg_p"));
  startLable->setTextColor(UIColor::colorWithRed(1, 1, 1, 0.5));
}

void HVNWSystemViewController::touchesEnded(const UITouchSet&, const UIEvent&) {
  // Where the finger was lifted does not matter: a touch that began on the control switches the device on.
  if (!began_) return;
  // Cleared before the command goes out, so another end event without a new touch on the control
  // sends nothing.
  began_ = false;
  btnImv->setImage(UIImage::imageNamed("nwSystem_start_btn_bg_n"));
  startLable->setTextColor(UIColor::whiteColor());
  tapViewClick();
}

void HVNWSystemViewController::tapViewClick() {
  ProgressHUD::show("", true);
  std::weak_ptr<HVNWSystemViewController> weak = std::static_pointer_cast<HVNWSystemViewController>(shared_from_this());
  control(
      "power", "1",
      [weak] {
        // Comes before the check on the page, so the progress display closes even when the page
        // has gone.
        ProgressHUD::dismiss();
        auto s = weak.lock();
        if (!s) return;
        auto detail = std::make_shared<HVNWSystemInfoViewController>();
        // Set before the push, because the detail page's viewDidLoad uses the number for its title
        // and its status request.
        detail->deviceGuid = s->deviceGuid;
        if (auto nav = s->navigationController()) nav->pushViewController(detail, false);
      },
      [](const std::string& message) {
        ProgressHUD::dismiss();
        toast(message);
      });
}

void HVNWSystemViewController::backBtnClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

// --- The detail page ------------------------------------------------------------------------------------------------

std::shared_ptr<HVNWSystemInfoViewController> HVNWSystemInfoViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVNWSystemInfoViewController>();
  vc->deviceGuid = deviceGuidParam(params);
  return vc;
}

// Records in the user defaults whether the detail page is showing: viewDidLoad and viewWillAppear
// set it, viewWillDisappear and backBtnClick clear it.
void HVNWSystemInfoViewController::setFlag(bool on) {
  defaults().setBool(on, kHVNewWindSystem);
  defaults().synchronize();
}

// The upper bounds are inclusive: 50 gives quality1, 51 gives quality2 and 301 gives quality6. A
// negative reading gives an empty key, on which the caller leaves the word as it is.
std::string HVNWSystemInfoViewController::airQualityKey(long pm25) {
  if (pm25 < 0) return "";
  if (pm25 <= 50) return "new_wind_system_device_air_quality1";
  if (pm25 <= 100) return "new_wind_system_device_air_quality2";
  if (pm25 <= 150) return "new_wind_system_device_air_quality3";
  if (pm25 <= 200) return "new_wind_system_device_air_quality4";
  if (pm25 <= 300) return "new_wind_system_device_air_quality5";
  return "new_wind_system_device_air_quality6";
}

void HVNWSystemInfoViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<HVNWSystemInfoViewController> weak =
      std::static_pointer_cast<HVNWSystemInfoViewController>(shared_from_this());
  // A back button in the navigation item gets the same action as the one loadUI draws, so both
  // clear the flag and go to the root.
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->backBtnClick();
  });
  setFlag(true);
  setTitle(deviceGuid);
  loadUI(true);
  const double W = upperArea->bounds().size.width, H = view()->bounds().size.height;
  // The sizes scale from a 360 × 640 layout, where the gauge is 255 × 195 at x = 52.5, y = 109.
  // Its height follows the width of the page, not the height, so its proportions hold on each
  // screen.
  const double gw = 255.0 / 360 * W, gh = 195.0 / 360 * W, gx = (W - gw) / 2, gy = 25.0 / 640 * H + 84;
  auto gauge = std::make_shared<UIView>(CGRectMake(gx, gy, gw, gh));
  upperArea->addSubview(gauge);
  // Pictures stack in the order of these calls: a later one lies over the earlier ones.
  auto image = [&](const std::string& name, CGRect frame) {
    auto i = std::make_shared<UIImageView>(frame);
    i->setImage(UIImage::imageNamed(name));
    gauge->addSubview(i);
    return i;
  };
  const CGRect full = CGRectMake(0, 0, gw, gh);
  image("nwSystem_progress_top", full);
  progressBottomImv = image("nwSystem_progress_bottom", full);
  progressImvOne = image("nwSystem_progress_1", full);
  progressImvTwo = image("nwSystem_progress_2", full);
  progressImvThree = image("nwSystem_progress_3", full);
  progressImvFour = image("nwSystem_progress_4", full);
  // The gauge's ring runs from its lower left (-135 degrees from twelve o'clock) round to its lower right
  // (+135) in four equal segments; each speed's marker sits where its segment ends, its name just outside.
  const double ringR = gh / 2 - 3.5 * gh / 195, cx = gw / 2, cy = gh / 2, dot = 12;
  // Pointers to the members, so the loop below stores the new views in the page itself.
  std::shared_ptr<UIImageView>* markers[4] = {&positionImvOne, &positionImvTwo, &positionImvThree, &positionImvFour};
  for (int i = 0; i < 4; ++i) {
    const std::string name = "nwSystem_position_" + std::to_string(i + 1);
    // The angle runs clockwise from twelve o'clock and y grows downwards, hence sine for x and
    // minus cosine for y. The loop gives -67.5, 0, 67.5 and 135 degrees; at 0 the marker is at the
    // top centre.
    const double a = (-135 + 67.5 * (i + 1)) * M_PI / 180, sx = std::sin(a), sy = -std::cos(a);
    *markers[i] = image(name, CGRectMake(cx + ringR * sx - dot / 2, cy + ringR * sy - dot / 2, dot, dot));
    (*markers[i])->setClipsToBounds(false);
    // The name is a child of its marker, so it hides and shows with it. At 60 points it is wider
    // than the 12-point marker and would be cut off if the marker clipped its content.
    auto text = label(L(name), 10, UIColor::colorWithRed(1, 1, 1, 0.8));
    // Outward past the inner ring's square, so no name lies on that picture.
    const double out = 26;
    // Centres the name 26 points from the marker's centre, along the same direction. For the
    // marker at twelve o'clock the frame is (-24, -27, 60, 14), directly above it.
    text->setFrame(CGRectMake(dot / 2 + out * sx - 30, dot / 2 + out * sy - 7, 60, 14));
    (*markers[i])->addSubview(text);
  }
  // The inner ring takes the square it draws in (its circle is 0.8 of the gauge's height across), so its
  // picture lies under no marker's name.
  image("nwSystem_bg_arc_image", CGRectMake((gw - gh * 0.8) / 2, gh * 0.1, gh * 0.8, gh * 0.8));
  // The air quality's word fits inside the inner ring whatever its language.
  middleLable = label("", 40, UIColor::whiteColor());
  middleLable->setFrame(CGRectMake((gw - gh * 0.7) / 2, gh / 2 - 30, gh * 0.7, 46));
  middleLable->adjustsFontSizeToFitWidth = true;
  middleLable->minimumScaleFactor = 0.4;
  gauge->addSubview(middleLable);
  auto caption = label(L("new_wind_system_device_air_quality"), 13, UIColor::colorWithRed(1, 1, 1, 0.8));
  caption->setFrame(CGRectMake(0, gh / 2 + 18, gw, 18));
  gauge->addSubview(caption);
  // The fan picture stands at the area's lower left, above its bottom band and clear of the readings.
  const double bandH = upperArea->bounds().size.height / 0.8 * 40.0 / 640;
  // Dividing by 0.8 gets the page height back from the upper area. For an area 512 points high the
  // band is 40, so the picture runs from 424 to 464 and ends 8 points above the band's top at 472.
  auto wind = std::make_shared<UIImageView>(CGRectMake(15, upperArea->bounds().size.height - bandH - 48, 80, 40));
  wind->setImage(UIImage::imageNamed("nwSystem_bg_image_wind"));
  upperArea->addSubview(wind);

  // Two columns of readings, each a value over its caption, a short divider between the columns.
  const double rowsTop = gy + gh + 20, colW = W / 2;
  // `value` refers to one of the page's label members: the call creates that label and stores it
  // there, empty until the status reply fills it.
  auto reading = [&](std::shared_ptr<UILabel>& value, const std::string& caption, double x, double y) {
    value = label("", 18, UIColor::whiteColor());
    value->setFrame(CGRectMake(x, y, colW, 24));
    upperArea->addSubview(value);
    auto c = label(caption, 12, UIColor::colorWithRed(1, 1, 1, 0.8));
    c->setFrame(CGRectMake(x, y + 26, colW, 16));
    upperArea->addSubview(c);
  };
  reading(pmTopLable, "PM2.5", 0, rowsTop);
  reading(co2TopLable, L("new_wind_system_device_co2"), colW, rowsTop);
  reading(temperatureTopLable, L("new_wind_system_device_temperature"), 0, rowsTop + 56);
  reading(humidityTopLable, L("new_wind_system_device_humidity"), colW, rowsTop + 56);
  for (double y : {rowsTop + 12, rowsTop + 68}) {
    auto divider = std::make_shared<UIView>(CGRectMake(colW, y, 0.5, 16));
    divider->setBackgroundColor(UIColor::colorWithRed(1, 1, 1, 0.8));
    upperArea->addSubview(divider);
  }

  // Three buttons and four equal gaps fill the width: at W = 360 the side is 60 and the gap 45, so
  // the buttons start at 45, 150 and 255.
  const double side = 60.0 / 360 * W, lowH = lowerArea->bounds().size.height, gap = (W - 3 * side) / 4;
  // One row of the table below holds what differs between the buttons. `slot` points to the member
  // that keeps the button, `action` to the method a tap runs.
  struct Button {
    const char *normal, *pressed, *id;
    void (HVNWSystemInfoViewController::*action)();
    std::shared_ptr<UIButton>* slot;
  };
  const Button buttons[3] = {
      {"nwSystem_sw_btn_n", "nwSystem_sw_btn_p", "swButton", &HVNWSystemInfoViewController::swBtnClick, &swButton},
      {"nwSystem_off_btn_n", "nwSystem_off_btn_p", "offButton", &HVNWSystemInfoViewController::offBtnClick, &offButton},
      {"nwSystem_bw_btn_n", "nwSystem_bw_btn_p", "bwButton", &HVNWSystemInfoViewController::bwBtnClick, &bwButton}};
  auto self = std::static_pointer_cast<HVNWSystemInfoViewController>(shared_from_this());
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<UIButton>(CGRectMake(gap + i * (side + gap), (lowH - side) / 2, side, side));
    b->setImage(UIImage::imageNamed(buttons[i].normal), UIControlStateNormal);
    b->setImage(UIImage::imageNamed(buttons[i].pressed), UIControlStateHighlighted);
    b->setAccessibilityIdentifier(buttons[i].id);
    b->addTarget(self, buttons[i].action, UIControlEventTouchUpInside);
    lowerArea->addSubview(b);
    *buttons[i].slot = b;
  }
  // Until a speed is known the gauge shows its first segment and no marker, and `index` is 0.
  progressImvOne->setHidden(false);
  for (auto* i : {&progressImvTwo, &progressImvThree, &progressImvFour, &positionImvOne, &positionImvTwo,
                  &positionImvThree, &positionImvFour})
    (*i)->setHidden(true);
  index = 0;
  // Stays last: the reply handler writes to the labels and gauge pictures made above without
  // checking them for null.
  getXFSystemData();
}

void HVNWSystemInfoViewController::viewWillAppear(bool animated) {
  HVNWSystemPage::viewWillAppear(animated);
  // viewDidLoad runs once, but the flag is cleared whenever the page disappears, so it has to be
  // set again on each return.
  setFlag(true);
}

void HVNWSystemInfoViewController::viewWillDisappear(bool animated) {
  HVNWSystemPage::viewWillDisappear(animated);
  setFlag(false);
}

void HVNWSystemInfoViewController::getXFSystemData() {
  ProgressHUD::show("", true);
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = deviceGuid;
  std::weak_ptr<HVNWSystemInfoViewController> weak =
      std::static_pointer_cast<HVNWSystemInfoViewController>(shared_from_this());
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kThirdService, kNwStatusPath), kNwStatusPath, p,
      [weak](const Json::Value& data) {
        ProgressHUD::dismiss();
        auto s = weak.lock();
        if (!s) return;
        s->pmTopLable->setText(textOf(data, "pm25"));
        // Without this value the label keeps its text, so a lone "℃" never appears; the readings
        // around it are emptied when theirs is missing.
        if (auto inside = optionalText(data, "inside")) s->temperatureTopLable->setText(*inside + "℃");
        s->co2TopLable->setText(textOf(data, "CO2"));
        s->humidityTopLable->setText(textOf(data, "humidity"));
        // The device runs at speeds 1 to 4; anything else is no speed known, so the buttons never send one
        // outside that range and the gauge stays as it is.
        const long speed = intOf(data, "speed");
        s->index = speed >= 1 && speed <= 4 ? static_cast<int32_t>(speed) : 0;
        s->loadProgressForIndex(s->index);
        const std::string key = airQualityKey(intOf(data, "pm25"));
        if (!key.empty()) s->middleLable->setText(L(key));
      },
      [](const HVNetError& e) { ProgressHUD::showError(e.errormsg); });
}

void HVNWSystemInfoViewController::loadProgressForIndex(int speed) {
  if (speed < 1 || speed > 4) return;
  std::shared_ptr<UIImageView> segments[4] = {progressImvOne, progressImvTwo, progressImvThree, progressImvFour};
  std::shared_ptr<UIImageView> markers[4] = {positionImvOne, positionImvTwo, positionImvThree, positionImvFour};
  for (int i = 0; i < 4; ++i) {
    // Segments add up while a single marker shows: speed 3 shows segments 1 to 3 and marker 3.
    segments[i]->setHidden(i >= speed);
    markers[i]->setHidden(i != speed - 1);
  }
}

void HVNWSystemInfoViewController::changeSpeed(int step) {
  ProgressHUD::show("", true);
  // Nothing is sent for a step below 1 or above 4. From 0, no speed known, a step down is refused
  // and a step up asks for speed 1.
  if ((step < 0 && index < 2) || (step > 0 && index > 3)) return ProgressHUD::dismiss();
  // Moves before the reply comes, so a further step counts from the speed already asked for; the
  // gauge follows on success.
  index += step;
  std::weak_ptr<HVNWSystemInfoViewController> weak =
      std::static_pointer_cast<HVNWSystemInfoViewController>(shared_from_this());
  control(
      "speed", std::to_string(index),
      [weak] {
        ProgressHUD::dismiss();
        if (auto s = weak.lock()) s->loadProgressForIndex(s->index);
      },
      [weak, step](const std::string& message) {
        // The speed the page believes in goes back; the gauge never moved.
        if (auto s = weak.lock()) s->index -= step;
        ProgressHUD::showError(message);
      });
}

void HVNWSystemInfoViewController::swBtnClick() { changeSpeed(-1); }
void HVNWSystemInfoViewController::bwBtnClick() { changeSpeed(1); }

void HVNWSystemInfoViewController::offBtnClick() {
  ProgressHUD::show("", true);
  std::weak_ptr<HVNWSystemInfoViewController> weak =
      std::static_pointer_cast<HVNWSystemInfoViewController>(shared_from_this());
  control(
      "power", "0",
      [weak] {
        ProgressHUD::dismiss();
        auto s = weak.lock();
        if (!s) return;
        auto nav = s->navigationController();
        if (!nav) return;
        // A copy, as the lower part of this handler edits it before handing it back to the
        // controller.
        auto stack = nav->viewControllers();
        // The last entry is this page, so the one before it is the page directly below: the power
        // page when tapViewClick opened this one.
        if (stack.size() >= 2 && std::dynamic_pointer_cast<HVNWSystemViewController>(stack[stack.size() - 2])) {
          nav->popToViewController(stack[stack.size() - 2], false);
          return;
        }
        // Opened straight from the home screen: a power page goes in below, so the user lands on it.
        auto power = std::make_shared<HVNWSystemViewController>();
        // Set before the page can load its view, which takes its title from this number.
        power->deviceGuid = s->deviceGuid;
        power->hidesBottomBarWhenPushed = true;
        // Inserting before the last entry keeps this page on top: [home, detail] becomes [home,
        // power, detail].
        stack.insert(stack.end() - 1, power);
        // The controller has to hold the power page before it can pop to it, so the stack is
        // replaced first.
        nav->setViewControllers(stack, false);
        nav->popToViewController(power, false);
      },
      [](const std::string& message) { ProgressHUD::showError(message); });
}

void HVNWSystemInfoViewController::backBtnClick() {
  setFlag(false);
  // Skips the power page: from [home, power, detail] the user lands on home.
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
}
