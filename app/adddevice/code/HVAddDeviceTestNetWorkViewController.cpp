/*
 * Times a download and turns its byte counts into a dial reading, a list of samples and a verdict.
 * Two one-second timers run side by side: the page's own counts down and ends the test, while the
 * one in MeasurNetTools hands each second's bytes to tick, which updates the dial and stores the
 * sample. When the countdown is over, secondCount averages the samples and puts a result card in
 * the dial's place. testWifi marks a running test, so that going back asks first; testWifiAlready
 * turns the start button into the way out.
 */
#include "app/adddevice/code/HVAddDeviceTestNetWorkViewController.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/adddevice/code/AddDevicePage.h"
#include "app/uikit/QBTools.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
std::string format(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}
// Replaces one placeholder only. The tokens are tried in list order, not by their place in the
// text: "Wait %d s" with "10" becomes "Wait 10 s", and a text without a token comes back
// unchanged.
std::string withValue(const std::string& format, const std::string& value) {
  for (const char* token : {"%@", "%d", "%ld", "%zd"}) {
    const size_t at = format.find(token);
    if (at != std::string::npos) return format.substr(0, at) + value + format.substr(at + std::string(token).size());
  }
  return format;
}
}  // namespace

// --- MeasurNetTools -----------------------------------------------------------------------------------------------

std::shared_ptr<MeasurNetTools> MeasurNetTools::initWithblock(Block info, Block finish, std::function<void()> failed) {
  auto m = std::make_shared<MeasurNetTools>();
  m->infoBlock = std::move(info);
  m->fmeasureBlock = std::move(finish);
  m->faildBlock = std::move(failed);
  return m;
}

MeasurNetTools::~MeasurNetTools() {
  // On iOS the run loop keeps a scheduled timer alive, so dropping timer_ alone would leave it
  // firing; it has to be invalidated.
  if (timer_) timer_->invalidate();
  if (connect_) connect_->cancel();
}

void MeasurNetTools::startMeasur(const std::string& url) {
  // The timer and download callbacks hold the object weakly, so a running test does not keep it
  // alive. shared_from_this requires that it was made by initWithblock or otherwise sits in a
  // shared_ptr.
  std::weak_ptr<MeasurNetTools> weak = shared_from_this();
  timer_ = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->countTime();
  });
  connect_ = NSURLSession::sharedSession()->dataTaskWithRequest(
      NSURLRequest::requestWithURL(url), [weak](const std::vector<uint8_t>&, const std::shared_ptr<NSHTTPURLResponse>&,
                                                const std::shared_ptr<NSError>& error) {
        auto s = weak.lock();
        // finishMeasure empties connect_, so a completion that arrives after it, including the
        // error caused by the cancel itself, is not reported as a failure.
        if (!s || !s->connect_) return;  // finished (or cancelled) already
        if (error) {
          if (s->faildBlock) s->faildBlock();
          return;
        }
        s->finishMeasure();
      });
  if (connect_)
    connect_->downloadProgressHandler = [weak](int64_t bytes, int64_t, int64_t) {
      if (auto s = weak.lock(); s && bytes > 0) s->received(size_t(bytes));
    };
  // Started only after the progress handler is attached, so the first bytes are counted too.
  if (connect_) connect_->resume();
  // fire runs countTime at once, which gives infoBlock a first reading before any second has
  // passed. second is set back to 0 afterwards so that this extra tick does not count as elapsed
  // time.
  timer_->fire();
  second = 0;
}

void MeasurNetTools::received(size_t bytes) {
  // Two counters for two readers: connectData grows until finishMeasure and gives the average,
  // oneMinData is cleared on each tick and gives the current speed.
  connectData += bytes;
  oneMinData += bytes;
}

void MeasurNetTools::countTime() {
  second += 1;
  // Upper limit for a test that nobody stops. The page's ten-second countdown normally ends it
  // sooner.
  if (second >= 15) return finishMeasure();
  if (infoBlock) infoBlock(float(oneMinData));
  oneMinData = 0;
}

// Reached from the completed download, the time limit and stopMeasur, and may run more than once
// for one test. The pointers are therefore checked, and because second keeps its value, a repeated
// call can run fmeasureBlock again with a total that restarted from 0.
void MeasurNetTools::finishMeasure() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  // The check on second prevents a division by zero; a test that ends before the first counted
  // tick reports no average. The division is in whole numbers: 5000000 bytes in 9 seconds give
  // 555555.
  if (second != 0 && fmeasureBlock) fmeasureBlock(float(connectData / size_t(second)));
  if (connect_) connect_->cancel();
  connect_.reset();
  connectData = 0;
}

// --- ClockDialView --------------------------------------------------------------------------------------------------

std::shared_ptr<ClockDialView> ClockDialView::initWithFrame(CGRect frame) {
  // make_shared cannot reach the private constructor, hence the plain new.
  std::shared_ptr<ClockDialView> v(new ClockDialView(frame));
  v->setBackgroundColor(UIColor::clearColor());
  return v;
}

double ClockDialView::dialFraction(double value, double minValue, double maxValue) {
  value = std::min(value, maxValue);
  if (value <= minValue) value = minValue;
  // Two scales meet at the middle of the dial: 10 gives 0.25, 20 gives 0.5, 60 gives 0.75 and 100
  // gives 1. The constants 40 and 160 fit a range of 0 to 100, so another maxValue moves the limit
  // but does not stretch the scale.
  return value <= 20 ? value / 40 : 0.5 + (value - 20) / 160;
}

void ClockDialView::refreshDashboard(double value) {
  fraction = dialFraction(value, minValue, maxValue);
  // Nothing is drawn here; the view is only marked, and drawRect later reads the stored fraction.
  setNeedsDisplay();
}

void ClockDialView::drawRect(CGRect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const double W = bounds().size.width, H = bounds().size.height;
  // The arc covers 270 degrees, from the lower left over the top to the lower right, leaving the
  // gap at the bottom.
  const double start = -5 * M_PI / 4, end = M_PI / 4, sweep = end - start;
  // The 10 points taken off leave room for the line, half of whose width lies outside the radius.
  const double r = std::min(W, H) / 2 - 10;
  CGContextSetLineWidth(c, 10);
  CGContextSetLineCap(c, kCGLineCapRound);
  CGContextSetStrokeColorWithColor(c, rgb(236, 238, 240));
  CGContextBeginPath(c);
  CGContextAddArc(c, W / 2, H / 2, r, start, end, 0);
  CGContextStrokePath(c);
  // Skipped at zero because the round line cap could paint a coloured dot even for an arc without
  // length.
  if (fraction > 0) {
    CGContextSetStrokeColorWithColor(c, rgb(33, 201, 184));
    CGContextBeginPath(c);
    CGContextAddArc(c, W / 2, H / 2, r, start, start + sweep * fraction, 0);
    CGContextStrokePath(c);
  }
  // Index of the last coloured mark. At 10 Mbps the fraction is 0.25 and 8 * 0.25 = 2, so marks 0,
  // 1 and 2 are coloured.
  const int green = int(std::floor(divide * fraction));
  CGContextSetLineWidth(c, 5);
  // The loop includes both ends, so 8 divisions have 9 marks, 33.75 degrees apart.
  for (int i = 0; i <= divide; ++i) {
    const double a = start + i * sweep / divide;
    // Without the test on fraction, mark 0 would be coloured on an idle dial, because green is 0
    // then as well.
    CGContextSetStrokeColorWithColor(c, i <= green && fraction > 0 ? rgb(33, 201, 184) : rgb(236, 238, 240));
    CGContextBeginPath(c);
    // The arc is a hundredth of a division long, so with the round cap it shows as a dot.
    CGContextAddArc(c, W / 2, H / 2, r - 15, a, a + sweep / divide / 100, 0);
    CGContextStrokePath(c);
  }
}

// --- The page -------------------------------------------------------------------------------------------------------

std::shared_ptr<HVAddDeviceTestNetWorkViewController> HVAddDeviceTestNetWorkViewController::make() {
  return std::make_shared<HVAddDeviceTestNetWorkViewController>();
}

std::shared_ptr<HVAddDeviceTestNetWorkViewController> HVAddDeviceTestNetWorkViewController::self() {
  return std::static_pointer_cast<HVAddDeviceTestNetWorkViewController>(shared_from_this());
}

double HVAddDeviceTestNetWorkViewController::megabits(uint64_t bytes) {
  const std::string text = QBTools::formattedFileSize(bytes);
  // strtod stops at the unit, which the following lines look for. A text of 512 KB gives 512 * 8 /
  // 1024 = 4; a text with none of the three units counts as megabytes, so 1.5 gives 12.
  const double value = std::strtod(text.c_str(), nullptr);
  if (text.find("KB") != std::string::npos) return value * 8 / 1024;
  if (text.find("bytes") != std::string::npos) return value / 1024 / 1024 * 8;
  if (text.find("GB") != std::string::npos) return value * 1024 * 8;
  return value * 8;
}

int HVAddDeviceTestNetWorkViewController::result(const std::vector<std::string>& samples) {
  if (samples.empty()) return 0;
  long sum = 0;
  // atol drops the decimals before the sum is made: samples "2.90" and "3.80" add up to 5, and the
  // result is 2.
  for (const auto& s : samples) sum += std::atol(s.c_str());
  return int(sum / long(samples.size()));
}

void HVAddDeviceTestNetWorkViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<HVAddDeviceTestNetWorkViewController> weak = self();
  adddev::setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->backClick();
  });
  testWifi = testWifiAlready = false;
  speedArr.clear();
  loadUI();
}

void HVAddDeviceTestNetWorkViewController::loadUI() {
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGSize screen = UIScreen::mainScreen().bounds().size;
  // Scale for sizes laid out on a short side of 720: a screen 360 points wide gives 0.5 and a
  // title font of 24.
  const double u = std::min(screen.width, screen.height) / 720;
  // showTestResultView takes the same 64 off the height, so the result card lands exactly where
  // the dial was. Change both together.
  const double W = v->bounds().size.width, H = v->bounds().size.height - 64;
  topLable = std::make_shared<UILabel>(CGRectMake(20, 20, W - 40, 48 * u + 10));
  topLable->setText(T("network_test"));
  topLable->setFont(UIFont::systemFontOfSize(48 * u));
  v->addSubview(topLable);
  clockDiaView = ClockDialView::initWithFrame(CGRectMake((W - 251) / 2, (H - 251) / 2, 251, 251));
  clockDiaView->refreshDashboard(0);
  v->addSubview(clockDiaView);
  // Placed in the dial's own 251-point square, as it is added to the dial and not to the page;
  // hiding the dial hides it too.
  downloadLabel = std::make_shared<UILabel>(CGRectMake((251 - 120) / 2.0, 251 - 25 - 20 - 20 - 10, 120, 20));
  downloadLabel->setText("0.00");
  downloadLabel->setFont(UIFont::systemFontOfSize(25));
  downloadLabel->setTextAlignment(NSTextAlignmentCenter);
  clockDiaView->addSubview(downloadLabel);
  auto unitLabel = std::make_shared<UILabel>(CGRectMake((251 - 100) / 2.0, 251 - 25, 100, 20));
  unitLabel->setText("Mbps");
  unitLabel->setFont(UIFont::systemFontOfSize(15));
  unitLabel->setTextColor(rgb(190, 194, 198));
  unitLabel->setTextAlignment(NSTextAlignmentCenter);
  clockDiaView->addSubview(unitLabel);
  testWifiTipLabel = std::make_shared<UILabel>(CGRectMake(20, (H + 251) / 2 + 10, W - 40, 40));
  testWifiTipLabel->setText(T("network_test_tip1"));
  testWifiTipLabel->setFont(UIFont::systemFontOfSize(13));
  testWifiTipLabel->setTextColor(rgb(140, 144, 148));
  testWifiTipLabel->setTextAlignment(NSTextAlignmentCenter);
  testWifiTipLabel->setNumberOfLines(0);
  v->addSubview(testWifiTipLabel);
  testWiFiBtn = std::make_shared<UIButton>(CGRectMake(40, H - 80, W - 80, 44));
  testWiFiBtn->setTitle(T("network_test_start"), UIControlStateNormal);
  testWiFiBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  testWiFiBtn->titleLabel()->setFont(UIFont::systemFontOfSize(30 * u));
  testWiFiBtn->setBackgroundColor(rgb(33, 201, 184));
  testWiFiBtn->layer()->cornerRadius = 22;
  testWiFiBtn->addTarget(self(), &HVAddDeviceTestNetWorkViewController::startTestSpeed, UIControlEventTouchUpInside);
  v->addSubview(testWiFiBtn);
  std::weak_ptr<HVAddDeviceTestNetWorkViewController> weak = self();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->secondCount();
  });
  // Parks the timer: it stays scheduled but does not fire until startTestSpeed moves its fire date
  // to the past.
  timer->setFireDate(tv::kDistantFutureSeconds);
}

void HVAddDeviceTestNetWorkViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  defaults().setBool(true, "ShowAlarm");
  defaults().setBool(true, "DelGusterBack");
  UIApplication::sharedApplication().idleTimerDisabled = true;
}

void HVAddDeviceTestNetWorkViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  defaults().setBool(false, "ShowAlarm");
  defaults().setBool(false, "DelGusterBack");
  UIApplication::sharedApplication().idleTimerDisabled = false;
  // No timer outlives the page's visit.
  if (timer) timer->setFireDate(tv::kDistantFutureSeconds);
  // Also ends the download when the page goes away in the middle of a test.
  if (meaurNet) meaurNet->stopMeasur();
}

void HVAddDeviceTestNetWorkViewController::tick(float bytes) {
  const double speed = megabits(uint64_t(bytes));
  clockDiaView->refreshDashboard(speed);
  downloadLabel->setText(format("%.2f", speed));
  // Only samples of at least 1 are kept: "1.25" is stored, "0.87" is not. Slower seconds therefore
  // do not lower the average, and a test made up of them ends with a result of 0.
  if (std::atol(downloadLabel->text().c_str()) > 0) speedArr.push_back(downloadLabel->text());
}

void HVAddDeviceTestNetWorkViewController::startTestSpeed() {
  // After a finished test the same button leaves the page. Returning here also matters because
  // secondCount has invalidated the timer by then, and it could not be started again.
  if (testWifiAlready) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
    return;
  }
  seconds = 10;
  // A fire date in the past makes the timer due at once, so seconds has to be set before this.
  timer->setFireDate(tv::kDistantPastSeconds);
  testWifiOver = false;
  testWifiTipLabel->setText(withValue(T("network_test_tip2"), std::to_string(seconds)));
  // Hidden until the result is shown, so a second test cannot be started over a running one.
  testWiFiBtn->setHidden(true);
  testWifi = true;
  downloadLabel->setText("0.00MB/S");
  std::weak_ptr<HVAddDeviceTestNetWorkViewController> weak = self();
  // The page owns meaurNet, so its blocks hold the page weakly; strong pointers would keep both
  // alive in a circle.
  meaurNet = MeasurNetTools::initWithblock(
      [weak](float bytes) {
        if (auto s = weak.lock()) s->tick(bytes);
      },
      [weak](float) {
        if (auto s = weak.lock()) s->testWifiOver = true;
      },
      [] {});
  // Its immediate first tick replaces the starting text of downloadLabel.
  meaurNet->startMeasur(defaults().stringForKey("get_tfUrl"));
}

void HVAddDeviceTestNetWorkViewController::secondCount() {
  // Ten calls show 10 down to 1, and the eleventh finds 0 and goes on to the result.
  if (seconds > 0) {
    // The download is stopped on the last counted second, one call before the samples are
    // averaged, unless it has already finished by itself.
    if (seconds == 1 && !testWifiOver && meaurNet) meaurNet->stopMeasur();
    testWifiTipLabel->setText(withValue(T("network_test_tip2"), std::to_string(seconds)));
    seconds -= 1;
    return;
  }
  testWifi = false;
  testWifiAlready = true;
  // The question whether to break off the test has lost its point once the test is over.
  if (tipAlert) tipAlert->hide();
  timer->invalidate();
  showTestResultView(std::to_string(result(speedArr)));
}

void HVAddDeviceTestNetWorkViewController::showTestResultView(const std::string& value) {
  clockDiaView->setHidden(true);
  testWifiTipLabel->setHidden(true);
  testWiFiBtn->setHidden(false);
  testWiFiBtn->setTitle(T("network_test_next"), UIControlStateNormal);
  const double W = view()->bounds().size.width, H = view()->bounds().size.height - 64;
  // The value is already a whole number, so an average that was cut down to 2 counts as slow and 3
  // as fast.
  const bool fast = std::atoi(value.c_str()) >= 3;
  resultView = std::make_shared<UIView>(CGRectMake((W - 251) / 2, (H - 251) / 2, 251, 251));
  auto icon = std::make_shared<UIImageView>(CGRectMake((251 - 100) / 2.0, 20, 100, 100));
  icon->setImage(UIImage::imageNamed(fast ? "icon-netTest-fast" : "icon-netTest-slow"));
  icon->setAccessibilityIdentifier(fast ? "icon-netTest-fast" : "icon-netTest-slow");
  resultView->addSubview(icon);
  auto number = std::make_shared<UILabel>(CGRectMake(0, 140, 251, 36));
  number->setText(value + "Mbps");
  number->setFont(UIFont::systemFontOfSize(29));
  number->setTextColor(fast ? rgb(33, 201, 184) : rgb(253, 117, 112));
  number->setTextAlignment(NSTextAlignmentCenter);
  resultView->addSubview(number);
  auto line = std::make_shared<UILabel>(CGRectMake(0, 185, 251, 40));
  line->setText(T(fast ? "network_test_tip3" : "network_test_tip4"));
  line->setFont(UIFont::systemFontOfSize(13));
  line->setTextColor(rgb(140, 144, 148));
  line->setTextAlignment(NSTextAlignmentCenter);
  line->setNumberOfLines(0);
  resultView->addSubview(line);
  view()->addSubview(resultView);
}

void HVAddDeviceTestNetWorkViewController::backClick() {
  if (testWifi) {
    // The test goes on while the question is open. The alert is kept in tipAlert so that
    // secondCount can close it if the countdown ends first.
    tipAlert = QLAlertView::initWithTitle(
        "", T("network_test_tip5"), std::static_pointer_cast<QLAlertViewDelegate>(self()), T("cancel"), T("confirm"));
    tipAlert->show();
    return;
  }
  if (meaurNet) meaurNet->stopMeasur();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVAddDeviceTestNetWorkViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                         const std::string&, int, const std::string&,
                                                                         int) {
  alert.hide();
  // Index 0 stays on the page and lets the test continue; any other index stops the download and
  // leaves.
  if (index == 0) return;
  if (meaurNet) meaurNet->stopMeasur();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}
