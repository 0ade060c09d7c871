/*
 * Builds and runs one modal card whose numeric style picks its layout, from a plain question to a
 * list sheet, a time wheel or a progress box. Every factory fills a Content and ends in make,
 * which copies it, computes the sizes, builds the views from them, then adds the buttons and
 * detaches views the style does not use. show and hide animate the card, while taps, rows and the
 * countdown reach the delegate through report. The delegate is held weakly, so the caller has to
 * keep it alive to get an answer.
 */
#include "app/uikit/QLAlertView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/ViewFrame.h"
#include "app/uikit/image_extras.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"

using namespace ViewFrame;

namespace {

std::shared_ptr<UIColor> accent() { return rgb(33, 201, 184); }
std::shared_ptr<UIColor> accentPressed() { return rgb(30, 184, 169); }
std::shared_ptr<UIColor> darkText() { return rgb(50, 54, 58); }
std::shared_ptr<UIColor> greyText() { return rgb(140, 144, 148); }
std::shared_ptr<UIColor> cancelGrey() { return rgb(170, 174, 178); }
std::shared_ptr<UIColor> barText() { return rgb(80, 84, 88); }
std::shared_ptr<UIColor> lineColor() { return rgb(236, 238, 240); }
std::shared_ptr<UIColor> alarmRed() { return rgb(255, 102, 102); }

CGSize imageSize(const char* name) {
  auto image = UIImage::imageNamed(name);
  // A picture that cannot be loaded counts as 0 by 0, so the sums of computeSizes still give a
  // number.
  return image ? image->size() : CGSizeZero;
}

double shortSide() {
  CGRect b = UIScreen::mainScreen().bounds();
  // The shorter side is the same in portrait and landscape, so the sizes written as S * n / 720 do
  // not change with a turn. With a short side of 360, S * 540 / 720 gives a card 270 wide.
  return std::min(b.size.width, b.size.height);
}

std::string languages() { return NSUserDefaults::standardUserDefaults().stringForKey("languages"); }

bool oneOf(long style, std::initializer_list<long> styles) {
  return std::find(styles.begin(), styles.end(), style) != styles.end();
}

// "%d%@": a whole number followed by a text.
std::string numberAnd(long n, const std::string& text) { return std::to_string(n) + text; }

// Fills the first two "%@" of a translated format with texts taken as they stand: the texts come from a
// push, so they are never read as a format themselves.
std::string fillFormat(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char c = format[i + 1];
      // Inserted texts go straight to the output and are not scanned again, so a "%@" inside one
      // stays as it is. "%@: %@ 100%%" with "a" and "b" gives "a: b 100%". Once the texts are used
      // up, a further "%@" is copied unchanged.
      if (c == '@' && next < args.size()) {
        out += args[next++];
        ++i;
        continue;
      }
      if (c == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// The integer value of a record entry from a push: a number, or a text read as one; anything else is 0.
long intValue(const Json::Value& v) { return v.isNumeric() || v.isString() ? safe::integer<long>(v).value_or(0) : 0; }

// What of `card` its views draw, in its own points: its bounds and whatever of its views stands out of them (the
// video card's picture above its top edge).
CGRect drawnExtent(const std::shared_ptr<UIView>& card) {
  CGRect e = card->bounds();
  // A card that clips draws nothing outside its bounds, so there is nothing to search for.
  if (card->clipsToBounds()) return e;
  std::function<void(const std::shared_ptr<UIView>&)> visit = [&](const std::shared_ptr<UIView>& v) {
    for (const auto& sub : v->subviews()) {
      // A hidden or fully transparent view is left out together with all that lies in it.
      if (sub->isHidden() || sub->alpha() <= 0) continue;
      const CGRect r = sub->convertRectToView(sub->bounds(), card);
      const double x0 = std::min(e.origin.x, r.origin.x), y0 = std::min(e.origin.y, r.origin.y);
      const double x1 = std::max(CGRectGetMaxX(e), CGRectGetMaxX(r)), y1 = std::max(CGRectGetMaxY(e), CGRectGetMaxY(r));
      // Grows the rectangle to hold both. A card of 280 by 200 with a picture from y -90 to 80
      // gives y -90 and a height of 290.
      e = CGRectMake(x0, y0, x1 - x0, y1 - y0);
      // The content of a clipping view cannot stand out of it, so only views that do not clip are
      // searched deeper.
      if (!sub->clipsToBounds()) visit(sub);
    }
  };
  visit(card);
  return e;
}

std::shared_ptr<UIWindow> measuredWindow() {
  auto& app = UIApplication::sharedApplication();
  // The delegate's window comes first and the key window is the fallback. The result may still be
  // null, which both callers test for.
  if (auto d = app.delegate(); d && d->window) return d->window;
  return app.keyWindow();
}

}  // namespace

// --- QLAlertButton ---------------------------------------------------------------------------------------

QLAlertButton::QLAlertButton() : UIButton(CGRectZero, UIButtonTypeCustom) {
  setClassName("QLAlertButton");
  setUpDefault();
  setUserInteractionEnabled(true);
}

void QLAlertButton::setUpDefault() {
  positiveColor = rgb(19, 206, 167);
  negativeColor = UIColor::whiteColor();
}

// Styles 0 and 2 draw an outline with coloured text, style 1 a filled button with the two colours
// swapped; other values only round the corners. The defaults are loaded first, so colours put into
// positiveColor or negativeColor before this call are replaced.
void QLAlertButton::setButtonStyle(long style) {
  setUpDefault();
  buttonStyle_ = style;
  layer()->cornerRadius = 5;
  if (style == 0 || style == 2) {
    setBackgroundColor(negativeColor);
    layer()->borderWidth = 1;
    layer()->borderColor = positiveColor;
    setTitleColor(positiveColor, UIControlStateNormal);
  } else if (style == 1) {
    setBackgroundColor(positiveColor);
    setTitleColor(negativeColor, UIControlStateNormal);
  }
}

// --- Creation --------------------------------------------------------------------------------------------

QLAlertView::QLAlertView() : UIView(CGRectZero) {
  setClassName("QLAlertView");
  titleColor = rgb(19, 206, 167);
  msgColor = rgb(166, 166, 166);
  setUserInteractionEnabled(true);
}

QLAlertView::~QLAlertView() {
  // An alert may go away while it is still up. The timer has to stop, and the pauses it put on the
  // device's orientation notifications must be given back, because that state belongs to the whole
  // application and nobody else holds the count.
  if (loginTimer_) loginTimer_->invalidate();
  resumeOrientationNotifications();
  NSNotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

std::shared_ptr<QLAlertView> QLAlertView::make(const Content& c, Variant variant, const std::string& contentString) {
  // The steps below call shared_from_this for observers, field delegates and button targets. That
  // works only once a shared_ptr owns the object, so this work cannot move into the constructor.
  auto a = std::make_shared<QLAlertView>();
  a->keyboardIsVisible_ = false;
  a->registerObservers();
  a->isBellVoice_ = variant == Variant::Bell;
  a->isHasContent_ = variant == Variant::Sound;
  a->style_ = c.style;
  a->delegate = c.delegate;
  a->title_ = c.title;
  a->message_ = c.message;
  a->alarmDict_ = c.alarmDict;
  a->tableViewArr_ = c.tableViewArr;
  a->tableViewIndex_ = c.tableViewIndex;
  a->date_ = c.date;
  // The fraction is cut off: a value of 42.7 is kept as 42.
  a->value_ = static_cast<int>(c.value);
  a->total_ = static_cast<int>(c.total);
  size_t n = a->tableViewArr_.size();
  // One to three entries are shown as table rows; more than three go into a picker wheel. The flag
  // stands for the row form.
  a->isTableViewImage_ = n >= 1 && n <= 3;
  // Asking for confirmation changes only the row form. The wheel is answered by the bar's buttons
  // in either case.
  a->confirmsChoice_ = a->isTableViewImage_ && c.confirmsChoice;
  if (variant == Variant::Plain && c.custom) {
    // Takes the lower edge and not the height, so an offset in the caller's frame counts: a view
    // at y 10 with a height of 120 gives 130. Styles 14 and 15 put their buttons at that line.
    a->customViewHeight = bottom(*c.custom);
    a->customViewSide = c.custom;
  }
  // The order matters: computeSizes fills the width and height fields, and for an alarm the
  // message as well; buildFrame lays the views out from them; setUpView puts the buttons into the
  // bar buildFrame made.
  a->computeSizes(c);
  a->buildFrame();
  a->setUpView(c.cancelTitle, c.otherTitle);
  // Placeholders in light grey bold, apart from the dark typed text.
  auto hint = [](UITextField& field, const std::string& text) {
    field.placeholder = text;
    field.attributedPlaceholder = std::make_shared<NSAttributedString>(
        text, NSStringAttributes{{NSFontAttributeName, UIFont::boldSystemFontOfSize(14)},
                                 {NSForegroundColorAttributeName, rgb(190, 194, 198)}});
  };
  hint(*a->editTextField, c.placeHolder);
  hint(*a->userTextField, c.userPlaceHolder);
  hint(*a->pwdTextField, c.pwdPlaceHolder);
  if (variant == Variant::Sound) a->editTextField->setText(contentString);
  // These two styles have no customView, so the caller's view goes straight onto the white card
  // background.
  if (variant == Variant::Plain && (a->style_ == 14 || a->style_ == 15) && a->customViewSide)
    a->contentBg->addSubview(a->customViewSide);
  return a;
}

std::shared_ptr<QLAlertView> QLAlertView::initWithStyle(const Content& content) {
  return make(content, Variant::Plain, "");
}
// The sound variant starts the edit field with contentString. It also sets isHasContent_, which
// turns off the character and length checks while the user types.
std::shared_ptr<QLAlertView> QLAlertView::initSoundWithStyle(Content content, const std::string& contentString) {
  return make(content, Variant::Sound, contentString);
}
// The bell variant makes the slider run from 0 instead of 3 and ends its label with a percent
// sign.
std::shared_ptr<QLAlertView> QLAlertView::initBellWithStyle(Content content) {
  return make(content, Variant::Bell, "");
}

namespace {
// The style numbers the factories pass: 0 text, 1 an edit field, 3 text under a picture, 6 user
// and password, 7 alarm, 8 update, 9 list, 10 and 11 time wheels, 12 slider, 13 progress, 14 and
// 15 a caller's view. computeSizes, buildFrame and setUpView branch on these same numbers, so a
// new style needs a place in each.
QLAlertView::Content basic(long style, const std::string& title, const std::string& message, QLAlertView::Delegate d,
                           const std::string& cancel, const std::string& other) {
  QLAlertView::Content c;
  c.style = style;
  c.title = title;
  c.message = message;
  c.delegate = std::move(d);
  c.cancelTitle = cancel;
  c.otherTitle = other;
  return c;
}
}  // namespace

std::shared_ptr<QLAlertView> QLAlertView::initWithTitle(const std::string& title, const std::string& message,
                                                        Delegate d, const std::string& cancelTitle,
                                                        const std::string& otherTitle) {
  return initWithStyle(basic(0, title, message, d, cancelTitle, otherTitle));
}
std::shared_ptr<QLAlertView> QLAlertView::initWithEdit(const std::string& title, const std::string& placeHolder,
                                                       Delegate d, const std::string& cancelTitle,
                                                       const std::string& otherTitle) {
  auto c = basic(1, title, "", d, cancelTitle, otherTitle);
  c.placeHolder = placeHolder;
  return initWithStyle(c);
}
std::shared_ptr<QLAlertView> QLAlertView::initSoundWithEdit(const std::string& title, const std::string& placeHolder,
                                                            Delegate d, const std::string& cancelTitle,
                                                            const std::string& otherTitle,
                                                            const std::string& contentString) {
  auto c = basic(1, title, "", d, cancelTitle, otherTitle);
  c.placeHolder = placeHolder;
  return initSoundWithStyle(c, contentString);
}
std::shared_ptr<QLAlertView> QLAlertView::initWithErrorTitle(const std::string& title, const std::string& message,
                                                             Delegate d, const std::string& cancelTitle,
                                                             const std::string& otherTitle) {
  return initWithStyle(basic(3, title, message, d, cancelTitle, otherTitle));
}
// The style decides where the caller's view ends up: setUpView puts it into the content area for 4
// and 5, and make puts it onto the card background for 14 and 15. For 4 and 5 computeSizes also
// adds the height of the view to the card.
std::shared_ptr<QLAlertView> QLAlertView::initWithCustomStyle(long style, const std::string& title,
                                                              const std::shared_ptr<UIView>& custom, Delegate d,
                                                              const std::string& cancelTitle,
                                                              const std::string& otherTitle) {
  auto c = basic(style, title, "", d, cancelTitle, otherTitle);
  c.custom = custom;
  return initWithStyle(c);
}
std::shared_ptr<QLAlertView> QLAlertView::initWithLoginAndPassword(const std::string& title, const std::string& message,
                                                                   const std::string& userPlaceHolder,
                                                                   const std::string& pwdPlaceHolder, Delegate d,
                                                                   const std::string& cancelTitle,
                                                                   const std::string& otherTitle) {
  auto c = basic(6, title, message, d, cancelTitle, otherTitle);
  c.userPlaceHolder = userPlaceHolder;
  c.pwdPlaceHolder = pwdPlaceHolder;
  return initWithStyle(c);
}
std::shared_ptr<QLAlertView> QLAlertView::initWithAlarm(const std::string& title, const std::string& message,
                                                        const Json::Value& alarmDict, Delegate d,
                                                        const std::string& cancelTitle, const std::string& otherTitle) {
  auto c = basic(7, title, message, d, cancelTitle, otherTitle);
  c.alarmDict = alarmDict;
  return initWithStyle(c);
}
std::shared_ptr<QLAlertView> QLAlertView::initWithUpdate(const std::string& title, const std::string& message,
                                                         Delegate d, const std::string& cancelTitle,
                                                         const std::string& otherTitle) {
  return initWithStyle(basic(8, title, message, d, cancelTitle, otherTitle));
}
std::shared_ptr<QLAlertView> QLAlertView::initWithTableView(const std::string& title, const std::string& message,
                                                            Delegate d, const std::vector<std::string>& tableViewArr,
                                                            int tableViewIndex, const std::string& cancelTitle,
                                                            const std::string& otherTitle) {
  auto c = basic(9, title, message, d, cancelTitle, otherTitle);
  c.tableViewArr = tableViewArr;
  c.tableViewIndex = tableViewIndex;
  return initWithStyle(c);
}
// Unlike initWithTableView, a tap on one of up to three rows only moves the mark. The answer comes
// from the bar's buttons, and the title is shown between them.
std::shared_ptr<QLAlertView> QLAlertView::initWithChoiceList(const std::string& title, Delegate d,
                                                             const std::vector<std::string>& tableViewArr,
                                                             int tableViewIndex, const std::string& cancelTitle,
                                                             const std::string& otherTitle) {
  auto c = basic(9, title, "", d, cancelTitle, otherTitle);
  c.tableViewArr = tableViewArr;
  c.tableViewIndex = tableViewIndex;
  c.confirmsChoice = true;
  return initWithStyle(c);
}
std::shared_ptr<QLAlertView> QLAlertView::initWithTimePicker(const std::string& title, int pickerType,
                                                             const std::string& message, std::optional<NSDate> date,
                                                             Delegate d, const std::string& cancelTitle,
                                                             const std::string& otherTitle) {
  // Type 0 gives the wheel with date and time, any other type the one with hours and minutes.
  auto c = basic(pickerType == 0 ? 11 : 10, title, message, d, cancelTitle, otherTitle);
  c.date = date;
  return initWithStyle(c);
}
std::shared_ptr<QLAlertView> QLAlertView::initWithSlider(const std::string& title, const std::string& message,
                                                         float value, Delegate d, const std::string& cancelTitle,
                                                         const std::string& otherTitle) {
  auto c = basic(12, title, message, d, cancelTitle, otherTitle);
  c.value = value;
  return initWithStyle(c);
}
std::shared_ptr<QLAlertView> QLAlertView::initWithBellSlider(const std::string& title, const std::string& message,
                                                             float value, Delegate d, const std::string& cancelTitle,
                                                             const std::string& otherTitle) {
  auto c = basic(12, title, message, d, cancelTitle, otherTitle);
  c.value = value;
  return initBellWithStyle(c);
}
std::shared_ptr<QLAlertView> QLAlertView::initWithProgress(const std::string& title, const std::string& message,
                                                           float value, float total, Delegate d,
                                                           const std::string& cancelTitle,
                                                           const std::string& otherTitle) {
  auto c = basic(13, title, message, d, cancelTitle, otherTitle);
  c.value = value;
  c.total = total;
  return initWithStyle(c);
}
std::shared_ptr<QLAlertView> QLAlertView::initWithVideoCard(const std::string& title,
                                                            const std::shared_ptr<UIView>& custom, bool style,
                                                            Delegate d, const std::string& cancelTitle,
                                                            const std::string& otherTitle) {
  // true picks 15, which has no header picture; false picks 14, whose picture stands half above
  // the card.
  auto c = basic(style ? 15 : 14, title, "", d, cancelTitle, otherTitle);
  c.custom = custom;
  return initWithStyle(c);
}

// --- Observers -------------------------------------------------------------------------------------------

void QLAlertView::registerObservers() {
  // make registers and show asks again, so the flag keeps each handler from being added twice.
  // After a hide it is false, and the next show registers anew.
  if (hasAddObservers_) return;
  auto self = std::static_pointer_cast<QLAlertView>(shared_from_this());
  auto& center = NSNotificationCenter::defaultCenter();
  center.addObserver(self, &QLAlertView::keyboardWillShow, UIKeyboardWillShowNotification);
  center.addObserver(self, &QLAlertView::keyboardWillHide, UIKeyboardWillHideNotification);
  // Whoever posts this notification closes the alert. An alert that is not up ignores it, because
  // hide returns at once.
  center.addObserver(self, &QLAlertView::hide, kHideNotification);
  hasAddObservers_ = true;
}

void QLAlertView::unregisterObservers() {
  NSNotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
  hasAddObservers_ = false;
  // Taking the observers off also ends a rotation pause: the alert would no longer hear the
  // keyboard go and could not end it then.
  resumeOrientationNotifications();
}

void QLAlertView::pauseOrientationNotifications() {
  auto& device = UIDevice::currentDevice();
  // The platform counts begin and end calls, so one end may not be enough to stop the
  // notifications. Each end is counted: if two begins were open, two ends are made here and
  // resumeOrientationNotifications makes two begins later, which leaves the count as it was.
  while (device.isGeneratingDeviceOrientationNotifications()) {
    device.endGeneratingDeviceOrientationNotifications();
    ++orientationPauses_;
  }
}

void QLAlertView::resumeOrientationNotifications() {
  holdsOrientation_ = false;
  for (; orientationPauses_ > 0; --orientationPauses_)
    UIDevice::currentDevice().beginGeneratingDeviceOrientationNotifications();
}

void QLAlertView::holdOrientationWhileShown() {
  // Works only between show and hide. An alert that is not up would have no hide coming to release
  // the hold.
  if (!isOnShowing_) return;
  holdsOrientation_ = true;
  pauseOrientationNotifications();
}

void QLAlertView::keyboardWillShow() {
  // The notification can come again while the keyboard is up, for instance when its layout
  // changes. The flag lets the card move only once, so the 120 points added back on hiding bring
  // it exactly to where it was.
  if (keyboardIsVisible_ || !contentView) return;
  auto card = contentView;
  UIView::animateWithDuration(0.2, [card] { setTop(*card, top(*card) - 120); });
  keyboardIsVisible_ = true;
  // The screen does not turn while the user types.
  pauseOrientationNotifications();
}

void QLAlertView::keyboardWillHide() {
  if (!keyboardIsVisible_ || !contentView) return;
  auto card = contentView;
  UIView::animateWithDuration(0.2, [card] { setTop(*card, top(*card) + 120); });
  keyboardIsVisible_ = false;
  // A hold asked for by holdOrientationWhileShown outlasts the keyboard and ends only with the
  // alert's hide.
  if (!holdsOrientation_) resumeOrientationNotifications();
}

// --- Sizes -----------------------------------------------------------------------------------------------

double QLAlertView::measure(const std::string& text, double fontSize, double width) const {
  // An empty text takes no height, and computeSizes then adds no gap for it either.
  if (text.empty()) return 0;
  CGRect r =
      boundingRectWithSize(text, CGSizeMake(width, 1e7), {{NSFontAttributeName, UIFont::systemFontOfSize(fontSize)}});
  // Rounded up, since a label even a fraction of a point too low can lose its last line.
  return std::ceil(r.size.height);
}

bool QLAlertView::notched() const {
  CGSize px = UIScreen::mainScreen().currentMode().size;
  // Compares the screen's pixel size exactly with three portrait sizes. A match gives the list
  // sheet 44 more points at the bottom, which buildFrame, show and the height of the cancel row
  // each take into account.
  auto is = [&](double w, double h) { return px.width == w && px.height == h; };
  return is(1125, 2436) || is(1242, 2688) || is(828, 1792);
}

void QLAlertView::computeSizes(const Content& c) {
  // Works in two steps. First come general heights for title, message, fields and caller's view,
  // summed into contentHeight; then the switch replaces the sum for styles with a layout of their
  // own. Styles 2 and 3 keep the general sum. The numbers repeat the gaps buildFrame uses, so a
  // change in one place needs the same change in the other.
  double S = shortSide();
  CGRect screen = UIScreen::mainScreen().bounds();
  contentWidth = 280;
  if (style_ == 9) contentWidth = screen.size.width;
  if (style_ == 14 || style_ == 15) contentWidth = S * 540 / 720;
  titleImgHeight = style_ == 8 ? 100 : imageSize("Alert_head").height - 5;
  titleImgCry = std::make_shared<UIImageView>(UIImage::imageNamed("retip_Icon"));
  if (style_ == 3)
    paddingTop = imageSize("retip_Icon").height - titleImgHeight + 15;
  else if (style_ == 1 || style_ == 6)
    paddingTop = 5;
  else if (style_ == 7)
    paddingTop = 30;
  // The font size the message is measured at; it has to go with the font of the label built later.
  // Without a title it stays 16.
  double f = 16;
  titleHeight = 0;
  if (!title_.empty()) {
    titleHeight = 25;
    if (oneOf(style_, {0, 4, 5, 10, 11, 12})) {
      f = 15;
    } else if (style_ == 1 || style_ == 6) {
      titleHeight = 50;
    } else if (style_ == 7) {
      titleHeight = 20;
      // The alarm style replaces the caller's message by one made from the record. This has to
      // happen before measure reads message_ below.
      message_ = getAlarmMessage(alarmDict_);
      long type = intValue(safe::objectForKey(alarmDict_, "atype"));
      // Types 100 to 199 and 300 to 399 count as cloud alarms: they get the cloud picture and
      // badge and an accent-coloured button instead of a red one.
      isCloudAlarm_ = (type >= 100 && type <= 199) || (type >= 300 && type <= 399);
      f = 14;
    } else if (style_ == 8) {
      titleHeight = 20;
      f = 13;
    } else if (style_ == 13) {
      f = S * 30 / 720;
    }
  }
  if (style_ == 4 || style_ == 5) titleHeight = 25;
  messageHeight = measure(message_, f, contentWidth - 30);
  editHeight = style_ == 1 ? 38 : style_ == 6 ? 76 : 0;
  customHeight = 0;
  if (!oneOf(style_, {0, 7, 8})) {
    if (messageHeight != 0) customHeight += messageHeight + 10;
    if (editHeight != 0) customHeight += editHeight + 10;
    if (c.custom) customHeight += height(*c.custom);
  }
  contentHeight = titleImgHeight + paddingTop + titleHeight + customHeight + 10 + 60;
  switch (style_) {
    case 0:
      messageHeight = std::max(messageHeight, 50.0);
      customHeight = messageHeight;
      // With a title and a message of 40, the message area is raised to 50 and the card is 50 + 25
      // + 70 = 145 high. In buildFrame the title ends at 30, the message runs from 40 to 90 and
      // the buttons from 95 to 145. Without a title the card is 130 high.
      contentHeight = title_.empty() ? customHeight + 80 : customHeight + titleHeight + 70;
      break;
    case 1:
      customHeight = 45;
      contentHeight = paddingTop + titleHeight + 45 + 20 + 50;
      break;
    case 6:
      customHeight = 90;
      contentHeight = paddingTop + titleHeight + 90 + 20 + 50;
      break;
    case 7:
      customHeight = messageHeight + 8 + 35 + imageSize("demohome_alarm_bg_pic").height + 26;
      contentHeight = customHeight + paddingTop + titleHeight + 50;
      break;
    case 8:
      // Adds the line spacing that measure knows nothing of: 7 points for each gap, with the
      // number of lines taken as height / 13. A height of 39 means three lines and two gaps, so 14
      // points are added and 53 results.
      if (languages() != "en") messageHeight += (messageHeight / 13 - 1) * 7;
      customHeight = messageHeight + 5;
      contentHeight = customHeight + paddingTop + titleImgHeight + 25 + 56;
      break;
    case 9: {
      size_t n = tableViewArr_.size();
      // Rows are 50 high and wheel entries 40. A wheel shows four entries at most, and a row list
      // answered by tapping has one more row for cancelling. Three entries give 4 * 50 = 200 and a
      // sheet of 255; six entries give 160 and 215.
      double u = n > 3 ? 40 : 50;
      if (n >= 5)
        customHeight = 4 * u;
      else if (isTableViewImage_ && !confirmsChoice_)
        customHeight = u * static_cast<double>(n + 1);
      else
        customHeight = u * static_cast<double>(n);
      contentHeight = customHeight + 45 + 10;
      break;
    }
    case 4:
      contentHeight = customHeight + 30 + 5 + 50;
      break;
    case 5:
      contentHeight = customHeight + 30 + 30 + 36 + 20;
      break;
    case 10:
    case 11:
      customHeight = 166;
      contentHeight = titleHeight + 5 + 166 + 5 + 50;
      break;
    case 12:
      customHeight = 40;
      contentHeight = titleHeight + 5 + 40 + 5 + 50;
      break;
    case 13:
      customHeight = messageHeight + S * 68 / 720;
      contentHeight = customHeight + S * 50 / 720 + 50;
      break;
    case 14:
    case 15:
      customHeight = 100;
      // The caller's view down to its lower edge, then 50 points of buttons.
      contentHeight = customViewHeight + 50;
      break;
    default:
      break;
  }
}

// --- Frame and content -----------------------------------------------------------------------------------

void QLAlertView::buildFrame() {
  CGRect screen = UIScreen::mainScreen().bounds();
  double w = contentWidth, S = shortSide();
  backgroundView = std::make_shared<UIView>(screen);
  backgroundView->setBackgroundColor(UIColor::blackColor());
  // The card lies inside the backdrop, so the alpha set here acts on the card as well. show raises
  // it to 1 and takes the dimming from a half-transparent colour instead, which leaves the card
  // solid.
  backgroundView->setAlpha(0.7);
  backgroundView->setUserInteractionEnabled(true);
  addSubview(backgroundView);

  contentView = std::make_shared<UIView>(CGRectMake(0, 0, w, contentHeight));
  CGPoint bgCenter = backgroundView->center();
  if (oneOf(style_, {2, 3, 14, 15})) {
    contentView->setCenter({bgCenter.x, bgCenter.y - titleHeight / 2});
  } else if (style_ == 9) {
    if (notched()) setHeight(*contentView, contentHeight + 44);
    // The sheet reaches 10 points below the screen, which keeps its rounded lower corners out of
    // sight. On a screen 667 high, a sheet of 255 starts at 422 and ends at 677.
    setTop(*contentView, screen.size.height - contentHeight + 10);
  } else {
    contentView->setCenter(bgCenter);
  }
  contentView->setUserInteractionEnabled(true);
  backgroundView->addSubview(contentView);

  contentBg = std::make_shared<UIView>();
  if (oneOf(style_, {2, 3, 9})) {
    double h = contentHeight - titleImgHeight + (style_ == 9 && notched() ? 44 : 0);
    contentBg->setFrame(CGRectMake(0, titleImgHeight, w, h));
    contentBg->layer()->cornerRadius = 15;
    contentBg->layer()->shadowColor = UIColor::colorWithRed(0, 0, 0, 0.5);
    contentBg->layer()->shadowRadius = 15;
  } else {
    contentBg->setFrame(CGRectMake(0, 0, w, contentHeight));
    contentBg->layer()->cornerRadius = 10;
    contentBg->layer()->shadowColor = UIColor::colorWithRed(0, 0, 0, 0.7);
    contentBg->layer()->shadowRadius = 10;
  }
  // The card background is not clipped, because clipping would also cut off the shadow, which is
  // drawn outside its bounds.
  contentBg->layer()->shadowOffset = CGSizeMake(1, 1);
  contentBg->layer()->shadowOpacity = 0.8;
  contentBg->layer()->backgroundColor = UIColor::whiteColor();
  contentBg->setUserInteractionEnabled(true);
  contentView->addSubview(contentBg);

  // Header pictures.
  std::shared_ptr<UIView> header;
  if (style_ == 8) {
    titleImgNormal = std::make_shared<UIImageView>(UIImage::imageNamed("Alert_head_update"));
    // Stands 25 points above the card and ends at 100, where the content of this style begins.
    titleImgNormal->setFrame(CGRectMake(0, -25, width(*contentView), 125));
  } else if (style_ == 14) {
    double W = width(*contentView);
    titleImgNormal = std::make_shared<UIImageView>(UIImage::imageNamed("icon-vip-alert"));
    // The y offset is half the height, so the upper half of the picture stands above the card. For
    // a card 270 wide the picture runs from -85 to 85. drawnExtent exists for this kind of
    // overhang.
    titleImgNormal->setFrame(CGRectMake(0, -W * 17 / 54, W, W * 34 / 54));
  } else if (style_ == 2 || style_ == 3) {
    titleImgNormal = std::make_shared<UIImageView>(UIImage::imageNamed("Alert_head"));
    titleImgNormal->sizeToFit();
    titleImgCry->sizeToFit();
    setTop(*titleImgCry, 15);
  }
  if (titleImgNormal) {
    titleImgNormal->setCenter({w / 2, titleImgNormal->center().y});
    contentView->addSubview(titleImgNormal);
    header = titleImgNormal;
  }
  if (style_ == 2 || style_ == 3) {
    titleImgCry->setCenter({w / 2, titleImgCry->center().y});
    contentView->addSubview(titleImgCry);
    titleImgCry->setHidden(style_ != 3);
  }

  // Title.
  titleLable = std::make_shared<UILabel>(CGRectMake(10, 10, w - 20, titleHeight));
  titleLable->setText(title_);
  titleLable->setTextAlignment(NSTextAlignmentCenter);
  titleLable->setTextColor(titleColor);
  titleLable->setFont(UIFont::systemFontOfSize(18));
  if (style_ == 3) {
    titleImgNormal->setHidden(true);
    titleLable->setFrame(CGRectMake(10, bottom(*titleImgCry), w - 20, titleHeight));
  } else if (oneOf(style_, {0, 4, 5, 10, 11, 12})) {
    titleLable->setFrame(CGRectMake(10, 10, w - 20, std::max(0.0, titleHeight - 5)));
    // Without a title the label has no height, but its lower edge still places the message area:
    // at 25 for style 0, at 0 for the others.
    if (titleHeight == 0) setBottom(*titleLable, style_ == 0 ? 25 : 0);
    titleLable->setTextColor(darkText());
    titleLable->setFont(style_ == 0 ? UIFont::boldSystemFontOfSize(15) : UIFont::systemFontOfSize(15));
  } else if (style_ == 1 || style_ == 6) {
    titleLable->setFrame(CGRectMake(10, (titleHeight - 20) / 2 + 5, w - 20, 20));
    titleLable->setTextColor(darkText());
    titleLable->setFont(UIFont::boldSystemFontOfSize(15));
  } else if (style_ == 7) {
    titleLable->setFrame(CGRectMake(10, 30, w - 20, titleHeight));
    titleLable->setTextColor(darkText());
    titleLable->setFont(UIFont::boldSystemFontOfSize(18));
  } else if (style_ == 8) {
    titleLable->setFrame(CGRectMake(10, (50 - titleHeight) / 2 + 50, w - 20, titleHeight));
    titleLable->setTextColor(darkText());
    titleLable->setFont(UIFont::boldSystemFontOfSize(16));
  } else if (style_ == 13) {
    titleLable->setFrame(CGRectMake(10, 0, w - 20, S * 50 / 720));
    titleLable->setTextColor(darkText());
    titleLable->setFont(UIFont::boldSystemFontOfSize(16));
  } else {
    titleLable->setFrame(CGRectMake(10, header ? bottom(*header) : 0, w - 20, titleHeight));
  }
  titleLable->setCenter({w / 2, titleLable->center().y});
  contentView->addSubview(titleLable);

  // Content area.
  if (style_ != 14 && style_ != 15) {
    customView = std::make_shared<UIView>(CGRectMake(0, bottom(*titleLable), w, customHeight));
    contentView->addSubview(customView);
    if (style_ == 1 || style_ == 6)
      setTop(*customView, 55);
    else if (style_ == 7)
      setTop(*customView, 50);
    else if (style_ == 8)
      setTop(*customView, 100);
    else if (style_ == 9)
      setTop(*customView, 45);
    else if (style_ == 0 && !title_.empty())
      setTop(*customView, bottom(*titleLable) + 10);
  }

  double cw = customView ? width(*customView) : w;
  if (style_ == 0) {
    messageLable =
        std::make_shared<UILabel>(CGRectMake(15, (customHeight - messageHeight) / 2, cw - 30, messageHeight));
    messageLable->setTextAlignment(NSTextAlignmentCenter);
    messageLable->setNumberOfLines(0);
    messageLable->setFont(UIFont::systemFontOfSize(15));
    messageLable->setTextColor(title_.empty() ? darkText() : greyText());
    customView->addSubview(messageLable);
  } else if (oneOf(style_, {2, 3, 4, 5})) {
    messageLable = std::make_shared<UILabel>(CGRectMake(15, 10, cw - 30, messageHeight));
    messageLable->setTextAlignment(NSTextAlignmentCenter);
    messageLable->setNumberOfLines(0);
    messageLable->setFont(UIFont::systemFontOfSize(16));
    messageLable->setTextColor(msgColor);
    customView->addSubview(messageLable);
  } else if (style_ == 7) {
    buildAlarmContent();
  } else if (style_ == 8) {
    buildUpdateContent();
  } else if (style_ == 9) {
    buildListContent();
  } else if (style_ == 10 || style_ == 11) {
    buildWheelContent();
  } else if (style_ == 12) {
    buildSliderContent();
  } else if (style_ == 13) {
    buildProgressContent();
  }
  // The fields are built for every style, because make sets their placeholders without a null
  // test. setUpView then takes the ones this style does not use off the card.
  buildTextFields();

  // Button bar.
  bottomView = std::make_shared<UIView>();
  bottomView->setUserInteractionEnabled(true);
  // The bar hangs below the content area by a gap set for each style. These gaps and bar heights
  // are part of the sums in computeSizes.
  double below = customView ? bottom(*customView) : 0;
  if (oneOf(style_, {0, 4, 10, 11, 12}))
    bottomView->setFrame(CGRectMake(0, below + 5, w, 50));
  else if (style_ == 1 || style_ == 6)
    bottomView->setFrame(CGRectMake(0, below + 20, w, 50));
  else if (style_ == 2 || style_ == 3)
    bottomView->setFrame(CGRectMake(0, below + 10, w, 60));
  else if (style_ == 5)
    bottomView->setFrame(CGRectMake(0, below + 30, w, 56));
  else if (style_ == 7 || style_ == 13)
    bottomView->setFrame(CGRectMake(0, below, w, 50));
  else if (style_ == 8)
    bottomView->setFrame(CGRectMake(0, below + 25, w, 56));
  else if (style_ == 9) {
    // On the list sheet the bar lies on top, above the content that starts at 45. It is hidden
    // when a row tap is already the answer.
    bottomView->setFrame(CGRectMake(0, 0, w, 45));
    bottomView->setHidden(isTableViewImage_ && !confirmsChoice_);
  } else if (style_ == 14 || style_ == 15)
    bottomView->setFrame(CGRectMake(0, customViewHeight, w, 50));
  contentView->addSubview(bottomView);
}

void QLAlertView::buildTextFields() {
  double W = customView ? width(*customView) : contentWidth;
  auto make = [&](double y, UIReturnKeyType key) {
    auto field = std::make_shared<UITextField>(CGRectMake(25, y, W - 50, 45));
    field->textColor = darkText();
    field->font = UIFont::systemFontOfSize(14);
    field->setTintColor(accent());
    field->returnKeyType = key;
    // The alert is the delegate of the three fields, so typing and the return key come to the two
    // textField methods below.
    field->delegate = std::static_pointer_cast<QLAlertView>(shared_from_this());
    auto line = std::make_shared<UIView>(CGRectMake(0, 44.5, W - 50, 0.5));
    line->setBackgroundColor(lineColor());
    field->addSubview(line);
    if (customView) customView->addSubview(field);
    return field;
  };
  // The edit field and the user field share the first line. They do not collide, because setUpView
  // leaves only one of them on the card.
  editTextField = make(0, UIReturnKeyDone);
  userTextField = make(0, UIReturnKeyNext);
  userTextField->setText("admin");
  userTextField->setUserInteractionEnabled(false);
  pwdTextField = make(45, UIReturnKeyDone);
  pwdTextField->keyboardType = UIKeyboardTypeASCIICapable;
  pwdTextField->secureTextEntry = true;
  eyeButton = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  eyeButton->setBackgroundImage(UIImage::imageNamed("hidden_password_Icon"), UIControlStateNormal);
  eyeButton->setBackgroundImage(UIImage::imageNamed("showPwd_Icon"), UIControlStateSelected);
  eyeButton->addTarget(std::static_pointer_cast<QLAlertView>(shared_from_this()), &QLAlertView::showPwdClick,
                       UIControlEventTouchUpInside);
  pwdTextField->setRightView(eyeButton);
  pwdTextField->setRightViewMode(UITextFieldViewModeAlways);
}

void QLAlertView::buildAlarmContent() {
  double cw = width(*customView);
  CGSize bg = imageSize("demohome_alarm_bg_pic");
  // The badge's name ends in the language, since the picture carries it. A language without a
  // picture gives no image, and the badge then has no size.
  alarmCloudImageView =
      std::make_shared<UIImageView>(UIImage::imageNamed("demohome_alarm_bg_pic_cloud_icon_" + languages()));
  CGSize badge = alarmCloudImageView->image() ? alarmCloudImageView->image()->size() : CGSizeZero;
  // Reaches 5 points over the upper right corner: on a card 280 wide, a badge 60 wide starts at
  // 225 and ends at 285.
  alarmCloudImageView->setFrame(CGRectMake(width(*contentView) - badge.width + 5, -5, badge.width, badge.height));
  alarmCloudImageView->setHidden(!isCloudAlarm_);
  // Index 1 lies just above the white background and below the title and content views.
  contentView->insertSubviewAtIndex(alarmCloudImageView, 1);
  messageLable = std::make_shared<UILabel>(CGRectMake(15, 8, cw - 30, messageHeight));
  messageLable->setTextAlignment(NSTextAlignmentCenter);
  messageLable->setTextColor(greyText());
  messageLable->setNumberOfLines(0);
  messageLable->setFont(UIFont::systemFontOfSize(14));
  customView->addSubview(messageLable);
  alarmImageView = std::make_shared<UIImageView>(
      UIImage::imageNamed(isCloudAlarm_ ? "demohome_alarm_bg_pic_cloud" : "demohome_alarm_bg_pic"));
  alarmImageView->setFrame(CGRectMake((cw - bg.width) / 2, bottom(*messageLable) + 35, bg.width, 75));
  customView->addSubview(alarmImageView);
}

std::shared_ptr<NSAttributedString> QLAlertView::spacedMessage(NSLineBreakMode mode) const {
  auto para = std::make_shared<NSParagraphStyle>();
  para->lineBreakMode = mode;
  para->alignment = NSTextAlignmentLeft;
  // The same spacing is built into the message height in computeSizes and setIsReminder. If it
  // changes here alone, the last lines are cut off or a gap opens below the text.
  para->lineSpacing = languages() == "en" ? 0 : 7;
  return std::make_shared<NSAttributedString>(message_,
                                              NSStringAttributes{{NSParagraphStyleAttributeName, para},
                                                                 {NSFontAttributeName, UIFont::systemFontOfSize(13)},
                                                                 {NSForegroundColorAttributeName, greyText()}});
}

void QLAlertView::buildUpdateContent() {
  double cw = width(*customView);
  messageLable = std::make_shared<UILabel>(CGRectMake(20, 5, cw - 30, messageHeight));
  messageLable->setTextColor(greyText());
  messageLable->setNumberOfLines(0);
  messageLable->setFont(UIFont::systemFontOfSize(13));
  messageLable->setAttributedText(spacedMessage(NSLineBreakByCharWrapping));
  customView->addSubview(messageLable);
}

void QLAlertView::buildListContent() {
  auto self = std::static_pointer_cast<QLAlertView>(shared_from_this());
  tableView = std::make_shared<UITableView>(CGRectMake(0, 0, width(*customView), customHeight));
  tableView->setBackgroundColor(UIColor::whiteColor());
  tableView->separatorStyle = 0;
  tableView->bounces = false;
  tableView->showsVerticalScrollIndicator = false;
  tableView->dataSource = self;
  tableView->delegate = self;
  customView->addSubview(tableView);
  // The table is built for a long list too, but hidden: the wheel takes its frame from it and
  // stands in its place.
  if (tableViewArr_.size() > 3) {
    tableView->setHidden(true);
    pickView = std::make_shared<UIPickerView>(tableView->frame());
    pickView->setBackgroundColor(UIColor::whiteColor());
    pickView->dataSource = self;
    pickView->delegate = self;
    pickView->selectRow(tableViewIndex_, 0, false);
    customView->addSubview(pickView);
  }
}

void QLAlertView::buildWheelContent() {
  // Starts at 10 and is 156 high, which fills the 166 points computeSizes sets aside.
  timePicker = std::make_shared<UIDatePicker>(CGRectMake(0, 10, width(*customView), 156));
  // From system 14 on the picker can choose a compact form by itself; the wheels are asked for to
  // fill the area set aside for them.
  if (UIDevice::currentDevice().systemMajorVersion() >= 14)
    timePicker->preferredDatePickerStyle = UIDatePickerStyleWheels;
  if (style_ == 10) {
    timePicker->setDatePickerMode(UIDatePickerModeTime);
    // This locale writes the time in 24 hours, in keeping with the "HH:mm" text buttonClick
    // reports.
    timePicker->setLocale(NSLocale::localeWithLocaleIdentifier("en_GB"));
  } else {
    timePicker->setDatePickerMode(UIDatePickerModeDateAndTime);
    timePicker->setLocale(NSLocale::localeWithLocaleIdentifier(languages()));
  }
  if (date_) timePicker->setDate(*date_);
  customView->addSubview(timePicker);
}

void QLAlertView::placeSliderLabel() {
  // The label's width follows its digits, and its right edge stays 10 points from the side. Going
  // from 9 to 10 or from 99 to 100 changes the width, so sliderChanged also sets the slider's
  // length again after this call.
  sliderLable->sizeToFit();
  setLeft(*sliderLable, width(*customView) - width(*sliderLable) - 10);
}

void QLAlertView::buildSliderContent() {
  double W = width(*customView);
  sliderLable = std::make_shared<UILabel>(CGRectMake(0, 15, 0, 20));
  sliderLable->setTextAlignment(NSTextAlignmentCenter);
  sliderLable->setTextColor(darkText());
  sliderLable->setFont(UIFont::systemFontOfSize(15));
  sliderLable->setText(std::to_string(value_) + (isBellVoice_ ? "%" : ""));
  placeSliderLabel();
  // sizeToFit has also changed the height, so the line's 20 points are set again.
  setHeight(*sliderLable, 20);
  setTop(*sliderLable, 15);
  customView->addSubview(sliderLable);
  // The slider takes what the label leaves: with 280 points and a label 30 wide it runs from 15 to
  // 235, and the label starts at 240.
  slider = std::make_shared<UISlider>(CGRectMake(15, 10, W - width(*sliderLable) - 30, 30));
  slider->minimumValue = isBellVoice_ ? 0 : 3;
  slider->maximumValue = 100;
  // Set after the limits, because a slider pushes a value into the range it has at that moment.
  slider->setValue(value_);
  slider->minimumTrackTintColor = accent();
  slider->maximumTrackTintColor = rgb(226, 224, 225);
  slider->setThumbImage(UIImage::imageNamed("bg-alarm-slider"), UIControlStateNormal);
  slider->addTarget(std::static_pointer_cast<QLAlertView>(shared_from_this()), &QLAlertView::sliderChanged,
                    UIControlEventValueChanged);
  customView->addSubview(slider);
}

void QLAlertView::sliderChanged() {
  if (!slider) return;
  // The slider moves in fractions, but the label and the value reported to the delegate are whole:
  // 57.9 counts as 57.
  value_ = static_cast<int>(slider->value());
  sliderLable->setText(std::to_string(value_) + (isPercentageSlider_ || isBellVoice_ ? "%" : ""));
  placeSliderLabel();
  slider->setFrame(CGRectMake(10, 10, width(*customView) - width(*sliderLable) - 30, 30));
}

void QLAlertView::setIsPercentageSlider(bool percentage) {
  isPercentageSlider_ = percentage;
  if (!percentage || !slider) return;
  sliderLable->setText(std::to_string(value_) + "%");
  placeSliderLabel();
  slider->setFrame(CGRectMake(10, 10, width(*customView) - width(*sliderLable) - 30, 30));
  // The lower limit comes before the value. A stored value of 1 was pushed up to 3 when the slider
  // was built; with the limit at 0 it now stands at 1.
  slider->minimumValue = 0;
  slider->setValue(value_);
}

void QLAlertView::buildProgressContent() {
  double S = shortSide(), W = width(*customView);
  messageLable = std::make_shared<UILabel>(CGRectMake(15, 0, W - 30, messageHeight));
  messageLable->setTextAlignment(NSTextAlignmentCenter);
  messageLable->setTextColor(darkText());
  messageLable->setNumberOfLines(0);
  messageLable->setFont(UIFont::boldSystemFontOfSize(S * 30 / 720));
  customView->addSubview(messageLable);
  progressView = std::make_shared<UIProgressView>(
      CGRectMake(S * 50 / 720, bottom(*messageLable) + S * 30 / 720, W - S * 100 / 720, 8));
  progressView->trackTintColor = lineColor();
  progressView->progressTintColor = accent();
  // Drawn four times as thick by scaling, with the length unchanged.
  progressView->setTransform(CGAffineTransformMakeScale(1, 4));
  progressView->layer()->cornerRadius = 2;
  progressView->setProgress(0);
  customView->addSubview(progressView);
}

void QLAlertView::setValue(int value) {
  // Every style keeps the value, and the right-hand button reports it; only the progress style has
  // a bar and a text to bring up to date.
  value_ = value;
  if (style_ != 13 || !progressView) return;
  // A total of 0 (or less) has nothing to measure against: an empty bar and 0 % rather than a division by 0.
  double progress = total_ > 0 ? static_cast<double>(std::min(value_, total_)) / total_ : 0;
  progress = std::clamp(progress, 0.0, 1.0);
  // 30 of 40 fills three quarters and writes "75%" after the translated text. A value above the
  // total stops at 100 and a negative one at 0.
  progressView->setProgress(progress, true);
  messageLable->setText(NSLocalizedString("AccuratePlayback_download_file_info") +
                        std::to_string(static_cast<int>(progress * 100)) + "%");
}

// --- Buttons and pruning ---------------------------------------------------------------------------------

void QLAlertView::setUpView(const std::string& cancelTitle, const std::string& otherTitle) {
  double w = contentWidth;
  // -1 means there is no cancel button; creating one sets the index to 0. buttonTitleAtIndex
  // relies on this.
  cancelButtonIndex_ = -1;
  // The label of styles 4 and 5 is about to be removed, and the one of style 8 holds an attributed
  // text whose line spacing a plain text would replace.
  if (messageLable && !oneOf(style_, {4, 5, 8})) messageLable->setText(message_);
  auto drop = [](const std::shared_ptr<UIView>& v) {
    if (v) v->removeFromSuperview();
  };
  // Unused views are only taken off the card; the members go on pointing to them. That is why
  // userName and password ask whether their field still has a superview.
  if (style_ == 1) {
    drop(messageLable), drop(pwdTextField), drop(userTextField);
  } else if (style_ == 6) {
    drop(messageLable), drop(editTextField);
  } else if (style_ == 9) {
    drop(titleLable), drop(messageLable), drop(editTextField), drop(pwdTextField), drop(userTextField);
  } else if (oneOf(style_, {10, 11, 12})) {
    drop(messageLable), drop(editTextField), drop(pwdTextField), drop(userTextField);
  } else {
    drop(editTextField), drop(pwdTextField), drop(userTextField);
  }
  if ((style_ == 4 || style_ == 5) && customView) {
    // Works on a copy of the list, because each removal changes the original. The content area is
    // emptied completely, message label included, before the caller's view goes in.
    auto subs = customView->subviews();
    for (auto& s : subs) s->removeFromSuperview();
    if (customViewSide) {
      customView->addSubview(customViewSide);
      // Centred by its own height: a caller's view placed lower in its own frame (the about page's QR share)
      // still sits in the content area, not over the buttons below it.
      customViewSide->setCenter({width(*customView) / 2, height(*customViewSide) / 2});
    }
  }

  auto self = std::static_pointer_cast<QLAlertView>(shared_from_this());
  auto bind = [&](const std::shared_ptr<UIButton>& b) {
    b->addTarget(self, &QLAlertView::buttonClick, UIControlEventTouchUpInside);
  };
  auto plain = [&](CGRect frame, double fontSize, const std::shared_ptr<UIColor>& color) {
    auto b = std::make_shared<UIButton>(frame);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(fontSize));
    b->setTitleColor(color, UIControlStateNormal);
    b->setTitleColor(color->colorWithAlphaComponent(0.5), UIControlStateHighlighted);
    return b;
  };

  // Style 5 has no cancel button, even when a title for one is passed.
  if (!cancelTitle.empty() && style_ != 5) {
    std::shared_ptr<UIButton> b;
    if (style_ == 8) {
      auto normal = UIImage::imageNamed("demohome_update_cancel_icon_n");
      b = std::make_shared<UIButton>();
      b->setImage(normal, UIControlStateNormal);
      b->setImage(UIImage::imageNamed("demohome_update_cancel_icon_p"), UIControlStateHighlighted);
      CGSize s = normal ? normal->size() : CGSizeZero;
      // The close picture stands above the card's upper right corner, 15 points in from the side.
      // setUpView adds it to the backdrop, since a view outside its parent's bounds gets no
      // touches, so the frame is in backdrop coordinates. With a card from 47 that is 280 wide and
      // a picture 30 wide, x is 282.
      b->setFrame(CGRectMake(left(*contentView) + width(*contentView) - s.width - 15, top(*contentView) - s.height,
                             s.width, s.height));
      b->setBackgroundColor(UIColor::clearColor());
    } else if (style_ == 9) {
      b = plain(CGRectMake(0, 0, w / 2, 45), 15, barText());
      b->setBackgroundColor(UIColor::whiteColor());
      b->layer()->cornerRadius = 10;
      b->contentHorizontalAlignment = UIControlContentHorizontalAlignmentLeft;
      b->setTitleEdgeInsets(UIEdgeInsetsMake(0, 20, 0, 0));
    } else if (style_ == 2 || style_ == 3) {
      auto q = std::make_shared<QLAlertButton>();
      q->setFrame(CGRectMake(30, 0, 100, 36));
      q->titleLabel()->setFont(UIFont::systemFontOfSize(15));
      q->setButtonStyle(0);
      b = q;
    } else {
      b = plain(CGRectMake(0, 0, w / 2, 50), 16, (style_ == 14 || style_ == 15) ? accent() : cancelGrey());
      b->layer()->cornerRadius = 10;
      b->setClipsToBounds(true);
      b->setBackgroundColor(UIColor::clearColor());
    }
    // The update style shows just the picture, so buttonTitleAtIndex(0) gives an empty text there.
    b->setTitle(style_ == 8 ? "" : cancelTitle, UIControlStateNormal);
    bind(b);
    buttonCancel = b;
    cancelButtonIndex_ = 0;
  }

  if (!otherTitle.empty()) {
    std::shared_ptr<UIButton> b;
    if (oneOf(style_, {0, 1, 4, 6, 7, 10, 11, 12, 13})) {
      // Red marks an alarm that is not a cloud alarm; every other case in this branch uses the
      // accent colour.
      auto color = (style_ == 7 && !isCloudAlarm_) ? alarmRed() : accent();
      auto q = std::make_shared<QLAlertButton>();
      q->setFrame(CGRectMake(w / 2, 0, w / 2, 50));
      q->titleLabel()->setFont(UIFont::systemFontOfSize(16));
      q->layer()->cornerRadius = 10;
      q->setClipsToBounds(true);
      q->setTitleColor(color, UIControlStateNormal);
      q->setTitleColor(color->colorWithAlphaComponent(0.5), UIControlStateHighlighted);
      b = q;
    } else if (style_ == 5 || style_ == 8) {
      auto q = std::make_shared<QLAlertButton>();
      q->setFrame(CGRectMake((w - 150) / 2, 0, 150, 36));
      q->titleLabel()->setFont(UIFont::systemFontOfSize(15));
      // Half the height of 36 gives fully round ends. The clipping below is needed because the
      // background pictures are rectangles and would cover the corners.
      q->layer()->cornerRadius = 18;
      q->setClipsToBounds(true);
      q->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
      q->setBackgroundImage(tv::uikit::imageWithColor(accent()), UIControlStateNormal);
      q->setBackgroundImage(tv::uikit::imageWithColor(accentPressed()), UIControlStateHighlighted);
      b = q;
    } else if (style_ == 9) {
      b = plain(CGRectMake(w / 2, 0, w / 2, 45), 15, barText());
      b->setBackgroundColor(UIColor::whiteColor());
      b->layer()->cornerRadius = 10;
      b->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
      b->setTitleEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 20));
    } else {
      auto q = std::make_shared<QLAlertButton>();
      // Mirrors the cancel button's 30-point margin: on a card 280 wide the button runs from 150
      // to 250.
      q->setFrame(CGRectMake(width(*contentBg) - 130, 0, 100, 36));
      q->titleLabel()->setFont(UIFont::systemFontOfSize(15));
      q->setButtonStyle(1);
      b = q;
    }
    // A long translation is drawn smaller instead of being cut.
    b->titleLabel()->adjustsFontSizeToFitWidth = true;
    b->setTitle(otherTitle, UIControlStateNormal);
    bind(b);
    buttonOther = b;
  }

  if (oneOf(style_, {0, 1, 4, 6, 7, 11, 14, 15})) {
    if (buttonCancel && buttonOther) {
      bottomView->addSubview(buttonCancel);
      bottomView->addSubview(buttonOther);
      auto line = std::make_shared<UIView>(CGRectMake(0, 0, 0.5, 16));
      line->setBackgroundColor(lineColor());
      line->setCenter({width(*bottomView) / 2, height(*bottomView) / 2});
      bottomView->addSubview(line);
    } else if (auto one = buttonCancel ? buttonCancel : buttonOther) {
      // A single button stands in the middle at half the card's width: 70 to 210 on a card of 280.
      // Its earlier frame, left or right, no longer counts.
      one->setFrame(CGRectMake(w / 4, 0, w / 2, 50));
      bottomView->addSubview(one);
    }
  } else if (style_ == 5 || style_ == 8) {
    if (buttonCancel) backgroundView->addSubview(buttonCancel);
    if (buttonOther) bottomView->addSubview(buttonOther);
  } else if (style_ == 9) {
    if (buttonCancel) bottomView->addSubview(buttonCancel);
    if (buttonOther) bottomView->addSubview(buttonOther);
    auto line = std::make_shared<UIView>(CGRectMake(0, height(*bottomView) - 0.5, w, 0.5));
    line->setBackgroundColor(lineColor());
    bottomView->addSubview(line);
    // The pruning above took the title off the card; only a list confirmed by the bar's buttons
    // gets it back, now as part of the bar.
    if (confirmsChoice_) {
      // The title sits between the two buttons, over their inner corners; taps fall through it to them.
      titleLable->setFrame(CGRectMake(w / 4, 0, w / 2, 44.5));  // above the bar's bottom line
      titleLable->setBackgroundColor(UIColor::whiteColor());
      titleLable->setTextColor(darkText());
      titleLable->setFont(UIFont::systemFontOfSize(16));
      titleLable->setUserInteractionEnabled(false);
      bottomView->addSubview(titleLable);
    }
  } else {
    if (buttonCancel && buttonOther) {
      bottomView->addSubview(buttonCancel);
      bottomView->addSubview(buttonOther);
    } else if (auto one = buttonCancel ? buttonCancel : buttonOther) {
      // A single button in the remaining styles stretches across the card with 30 points left free
      // at each side.
      one->setFrame(CGRectMake(30, 0, width(*contentView) - 60, 36));
      bottomView->addSubview(one);
    }
  }
}

// --- Showing and hiding ----------------------------------------------------------------------------------

void QLAlertView::show() {
  // A second show of an alert that is already up does nothing: no new animation and no second call
  // to the delegate.
  if (isOnShowing_) return;
  registerObservers();
  auto measured = measuredWindow();
  auto key = UIApplication::sharedApplication().keyWindow();
  alertWindow_ = key;
  if (key) key->addSubview(shared_from_this());
  // The backdrop is darkened only while the measured window is not turned or scaled; otherwise it
  // stays clear.
  bool identity = !measured || measured->transform() == CGAffineTransformIdentity;
  backgroundView->layer()->backgroundColor = identity ? UIColor::colorWithRed(0, 0, 0, 0.5) : UIColor::clearColor();
  CGRect screen = UIScreen::mainScreen().bounds();
  setFrame(screen);
  // Moves on with each show, so that the completion of an earlier hide can tell that the alert is
  // up again.
  ++showCycle_;
  double d1 = withOutAnimation ? 0 : 0.3, d2 = withOutAnimation ? 0 : 0.2;
  auto bg = backgroundView, card = contentView;
  // A sheet of 255 rests at 422 on a screen 667 high. On a notched screen 812 high it rests at
  // 523, and as buildFrame made the card 44 points higher, it again ends 10 points below the
  // screen.
  const double rest = screen.size.height - contentHeight + (notched() ? -34 : 10);  // a sheet's top at rest
  if (style_ == 9) {
    setTop(*card, screen.size.height);
    card->setAlpha(0);
    UIView::animateWithDuration(
        d1,
        [bg, card, rest] {
          bg->setAlpha(1);
          setTop(*card, rest);
          card->setAlpha(1);
        },
        [card, rest, d2](bool) { UIView::animateWithDuration(d2, [card, rest] { setTop(*card, rest); }); });
  } else {
    // The card grows from a tenth of its size. The second step only settles it on the backdrop's
    // centre, in case something has moved it meanwhile.
    card->setTransform(CGAffineTransformMakeScale(0.1, 0.1));
    card->setAlpha(0);
    UIView::animateWithDuration(
        d1,
        [bg, card] {
          bg->setAlpha(1);
          card->setTransform(CGAffineTransformIdentity);
          card->setAlpha(1);
        },
        [bg, card, d2](bool) { UIView::animateWithDuration(d2, [bg, card] { card->setCenter(bg->center()); }); });
  }
  if (key) {
    // Where the card comes to rest (at the bottom for a sheet, else in the middle of its backdrop), with what of
    // it stands out of its bounds.
    const CGRect back = bg->frame(), own = frame(), bounds = card->bounds(), drawn = drawnExtent(card);
    // Worked out from where the animation ends, not from the card's current frame, which may still
    // be scaled down or below the screen.
    const CGPoint mid = style_ == 9 ? CGPointMake(card->center().x, rest + bounds.size.height / 2) : bg->center();
    // Adds up the offsets from the card through the backdrop and the alert to the window. On a
    // full screen of 375 by 667, a card of 280 by 145 gives left 47.5 and top 261.
    const double left = own.origin.x + back.origin.x + mid.x - bounds.size.width / 2;
    const double top = own.origin.y + back.origin.y + mid.y - bounds.size.height / 2;
    // The rectangle passed on is moved and enlarged by what stands out of the card, so a header
    // picture above the edge counts as well.
    QLKAlertHelper::keepToastsInSight(
        key, CGRectMake(left + drawn.origin.x - bounds.origin.x, top + drawn.origin.y - bounds.origin.y,
                        drawn.size.width, drawn.size.height));
  }
  // isOnShowing_ is still false during this call, so hide or holdOrientationWhileShown called from
  // the delegate's show has no effect.
  if (auto d = delegate.lock()) d->show();
  isOnShowing_ = true;
}

void QLAlertView::hide() {
  // Makes a second hide harmless: the delegate gets one dissMiss for each show.
  if (!isOnShowing_) return;
  double d1 = withOutAnimation ? 0 : 0.3, d2 = withOutAnimation ? 0 : 0.2;
  auto bg = backgroundView, card = contentView;
  std::weak_ptr<UIView> weak = shared_from_this();
  uint64_t cycle = showCycle_;
  auto remove = [weak, cycle](bool) {
    auto self = std::static_pointer_cast<QLAlertView>(weak.lock());
    // Runs after the fade-out. If the alert was shown again in the meantime, the cycle has moved
    // on or isOnShowing_ is true, and the view stays in its window. The weak reference keeps the
    // animation from prolonging the alert's life.
    if (self && !self->isOnShowing_ && self->showCycle_ == cycle) self->removeFromSuperview();
  };
  CGRect screen = UIScreen::mainScreen().bounds();
  if (style_ == 9) {
    double H = screen.size.height;
    UIView::animateWithDuration(
        d1,
        [bg, card, H] {
          bg->setAlpha(0);
          setTop(*card, H);
          card->setAlpha(0);
        },
        [card, H, d2, remove](bool) {
          // The view is removed only after this second step, so the whole animation plays while it
          // is still in the window.
          UIView::animateWithDuration(
              d2, [card, H] { setTop(*card, H); }, remove);
        });
  } else {
    UIView::animateWithDuration(
        d1,
        [bg, card] {
          bg->setAlpha(0);
          card->setTransform(CGAffineTransformMakeScale(0.1, 0.1));
          card->setAlpha(0);
        },
        [bg, card, d2, remove](bool) {
          UIView::animateWithDuration(
              d2, [bg, card] { card->setCenter(bg->center()); }, remove);
        });
  }
  if (auto d = delegate.lock()) d->dissMiss();
  isOnShowing_ = false;
  unregisterObservers();
}

std::string QLAlertView::buttonTitleAtIndex(long index) const {
  // Any index other than the cancel button's gives the other button's title. Without a cancel
  // button the stored index is -1, so index 0 means the other button too.
  if (index == cancelButtonIndex_) return buttonCancel ? buttonCancel->titleForState(UIControlStateNormal) : "";
  return buttonOther ? buttonOther->titleForState(UIControlStateNormal) : "";
}

void QLAlertView::changeAlertInterFaceOrientation() {
  long orientation = UIApplication::sharedApplication().statusBarOrientation();
  auto measured = measuredWindow();
  auto window = alertWindow_.lock();
  CGRect screen = UIScreen::mainScreen().bounds();
  if (!measured) return;
  double w = width(*measured), h = height(*measured);
  // 3 and 4 are the two landscape orientations; everything else is laid out upright.
  if (orientation != 3 && orientation != 4) {
    if (window) {
      window->setFrame(CGRectMake(0, 0, w, h));
      window->setTransform(measured->transform());
    }
    backgroundView->setFrame(CGRectMake(0, 0, screen.size.width, screen.size.height));
    setFrame(CGRectMake(0, 0, screen.size.width, screen.size.height));
  } else {
    // The two landscape orientations lie on opposite sides, so they turn a quarter in opposite
    // directions.
    double turn = orientation == 4 ? -M_PI / 2 : M_PI / 2;
    if (window) {
      window->setTransform(CGAffineTransformConcat(measured->transform(), CGAffineTransformMakeRotation(turn)));
      // Keeps the turned window over the middle of the screen. With w 375 and h 667 the origin is
      // (146, -146), so the centre is (333.5, 187.5), the middle of a landscape screen of 667 by
      // 375.
      window->setFrame(CGRectMake(-(w - h) / 2, (w - h) / 2, w, h));
    }
    double big = std::max(screen.size.width, screen.size.height),
           small = std::min(screen.size.width, screen.size.height);
    setFrame(CGRectMake(-(w - h) / 2, (w - h) / 2, big, small));
    backgroundView->setFrame(CGRectMake(0, 0, w, h));
  }
  double y = style_ == 9 ? screen.size.height : (height(*backgroundView) - contentHeight) / 2;
  contentView->setFrame(CGRectMake((width(*backgroundView) - contentWidth) / 2, y, contentWidth, height(*contentView)));
}

// --- Events ----------------------------------------------------------------------------------------------

void QLAlertView::report(long index, int selectIndex, const std::string& time, int value) {
  // Nothing happens once the delegate is gone. The edit text goes along for every style and is
  // empty where nothing was entered.
  if (auto d = delegate.lock()) d->alertViewClickedButtonAtIndex(*this, index, editText(), selectIndex, time, value);
}

void QLAlertView::stopCountdown() {
  if (loginTimer_) loginTimer_->invalidate();
  loginTimer_ = nullptr;
}

void QLAlertView::buttonClick(const std::shared_ptr<UIButton>& sender) {
  // Held until the method returns, because members are still used around the calls to the
  // delegate.
  auto keep = shared_from_this();  // the delegate may let the alert go
  // Any button press ends the logout countdown, so that the timer does not report a second answer
  // later.
  if (logout_) stopCountdown();
  if (sender == buttonCancel) {
    bool mandatory = NSUserDefaults::standardUserDefaults().stringForKey("updateDeviceVersion") == "1";
    // When the stored setting is "1", the close picture of an update alert does nothing and the
    // update button is the only answer. A reminder can be closed even then.
    if (style_ == 8 && mandatory && !isReminder_) return;
    // The cancel button closes the alert before it reports 0. The other button below reports 1 and
    // leaves the alert up, so the delegate has to call hide itself.
    hide();
    report(0, tableViewIndex_, "", 0);
    return;
  }
  if (!delegate.lock()) return;
  std::string time;
  if (style_ == 1) endEditing(true);
  if ((style_ == 10 || style_ == 11) && timePicker) {
    NSDateFormatter f;
    // Style 11 reports date and time, style 10 only hours and minutes, such as "07:30". Other
    // styles report an empty time.
    f.setDateFormat(style_ == 11 ? "yyyy-MM-dd HH:mm:ss" : "HH:mm");
    time = f.stringFromDate(timePicker->date());
  }
  report(1, tableViewIndex_, time, value_);
}

void QLAlertView::cellBgBtnClick(long row) {
  auto keep = shared_from_this();
  if (confirmsChoice_) {
    // Confirming lists have no cancel row, so only real entries can become the chosen index.
    if (row < 0 || row >= static_cast<long>(tableViewArr_.size())) return;
    tableViewIndex_ = static_cast<int>(row);
    tableView->reloadData();  // the mark follows the tap; the bar's buttons answer
    return;
  }
  tableViewIndex_ = static_cast<int>(row);
  if (!delegate.lock()) return;
  // The row after the last entry is the cancel row. It closes the sheet and reports 0, with the
  // number of entries as the index: 3 for a list of three. A real entry reports 1, and closing is
  // left to the delegate.
  if (row == static_cast<long>(tableViewArr_.size())) {
    hide();
    report(0, tableViewIndex_, "", value_);
  } else {
    report(1, tableViewIndex_, "", value_);
  }
}

void QLAlertView::showPwdClick() {
  eyeButton->setSelected(!eyeButton->isSelected());
  // The selected eye means the password can be read, so the field hides its text exactly when the
  // eye is not selected.
  pwdTextField->secureTextEntry = !eyeButton->isSelected();
}

void QLAlertView::checkBtnClick() {
  // The box exists only after setIsReminder has built it for an update alert.
  if (!checkBtn) return;
  checkBtn->setSelected(!checkBtn->isSelected());
  checkBtnSelected_ = checkBtn->isSelected();
}

// --- Countdown -------------------------------------------------------------------------------------------

void QLAlertView::setLogout(bool logout) {
  logout_ = logout;
  if (!logout) return;
  std::string suffix = NSLocalizedString("after_num_loginout");
  if (messageLable) messageLable->setText(numberAnd(15, suffix));
  loginTime_ = 15;
  // A countdown that is already running is stopped first; otherwise two timers would count the
  // same number down.
  stopCountdown();
  std::weak_ptr<UIView> weak = shared_from_this();
  loginTimer_ = NSTimer::scheduledTimerWithTimeInterval(1, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto self = std::static_pointer_cast<QLAlertView>(weak.lock())) self->loginTick();
  });
  // Runs the first tick at once. The label shows 15 now and 14 after one second, and 15 seconds
  // after the start it reaches 0 and the alert reports.
  loginTimer_->fire();
}

void QLAlertView::loginTick() {
  // The report below may make the delegate let go of the last reference while this method is still
  // using its members.
  auto keep = shared_from_this();
  if (messageLable) messageLable->setText(numberAnd(loginTime_, NSLocalizedString("after_num_loginout")));
  if (loginTime_ == 0) {
    if (messageLable) messageLable->setText("");
    stopCountdown();
    // Reports the same 0 as the cancel button but does not hide the alert; closing it is up to the
    // delegate.
    report(0, tableViewIndex_, "", 0);
  }
  --loginTime_;
}

// --- Update reminder -------------------------------------------------------------------------------------

void QLAlertView::setIsReminder(bool reminder) {
  isReminder_ = reminder;
  // Only the update style has this layout. For other styles the flag is kept and nothing moves.
  if (!reminder || style_ != 8) return;
  double w = contentWidth;
  messageHeight = measure(message_, 13, w - 30);
  if (languages() != "en") messageHeight += (messageHeight / 13 - 1) * 7;
  paddingTop = 0;
  titleImgHeight = 75;
  // Repeats the sums of computeSizes with a header of 75 instead of 100 and 30 points more for the
  // checkbox line. A message height of 53 gives 88 for the content and 88 + 75 + 25 + 56 = 244 for
  // the card. The buttons then run from 188 to 244.
  customHeight = messageHeight + 5 + 30;
  contentHeight = customHeight + 75 + 25 + 56;
  contentView->setFrame(CGRectMake(0, 0, w, contentHeight));
  contentView->setCenter(backgroundView->center());
  contentBg->setFrame(CGRectMake(0, 0, w, contentHeight));
  titleImgNormal->setImage(UIImage::imageNamed("Alert_head_reminder"));
  titleImgNormal->setFrame(CGRectMake(0, -20, width(*contentView), 75));
  titleLable->setFrame(CGRectMake(10, (50 - titleHeight) / 2 + 20, w - 20, titleHeight));
  customView->setFrame(CGRectMake(0, bottom(*titleLable), w, customHeight));
  setTop(*customView, 75);
  messageLable->setFrame(CGRectMake(20, 5, width(*customView) - 30, messageHeight));
  messageLable->setAttributedText(spacedMessage(NSLineBreakByWordWrapping));
  auto self = std::static_pointer_cast<QLAlertView>(shared_from_this());
  checkBtn = std::make_shared<UIButton>(CGRectMake(left(*messageLable), bottom(*messageLable) + 15, 15, 15));
  checkBtn->setBackgroundImage(UIImage::imageNamed("no_select_Icon_new"), UIControlStateNormal);
  checkBtn->setBackgroundImage(UIImage::imageNamed("select_Icon_new"), UIControlStateSelected);
  checkBtnSelected_ = checkBtn->isSelected();
  // An invisible area of 50 by 50 over the 15-point box makes it easier to hit. It is added last,
  // so it lies on top and takes the taps; the box itself has no action of its own.
  checkBgBtn = std::make_shared<UIButton>(CGRectMake(0, bottom(*messageLable), 50, 50));
  checkBgBtn->setBackgroundColor(UIColor::clearColor());
  checkBgBtn->addTarget(self, &QLAlertView::checkBtnClick, UIControlEventTouchUpInside);
  tipLabel = std::make_shared<UILabel>(CGRectMake(right(*checkBtn) + 5, top(*checkBtn), 0, 15));
  tipLabel->setText(NSLocalizedString("never_tip"));
  tipLabel->setFont(UIFont::systemFontOfSize(13));
  tipLabel->setTextColor(cancelGrey());
  tipLabel->setTextAlignment(NSTextAlignmentLeft);
  tipLabel->sizeToFit();
  customView->addSubview(checkBtn);
  customView->addSubview(tipLabel);
  customView->addSubview(checkBgBtn);
  bottomView->setFrame(CGRectMake(0, bottom(*customView) + 25, w, 56));
  bottomView->setUserInteractionEnabled(true);
  if (buttonOther) buttonOther->setFrame(CGRectMake((w - 150) / 2, 0, 150, 36));
  // The close picture is placed from the card's frame, which has changed above, so it has to be
  // moved along.
  if (buttonCancel) {
    CGSize s = buttonCancel->currentImage() ? buttonCancel->currentImage()->size() : CGSizeZero;
    buttonCancel->setFrame(CGRectMake(left(*contentView) + width(*contentView) - s.width - 15,
                                      top(*contentView) - s.height, s.width, s.height));
  }
}

void QLAlertView::setHiddenSelectBtn(bool hidden) {
  hiddenSelectBtn_ = hidden;
  if (!hidden) return;
  // Call this after setIsReminder, which creates these views; before that there is nothing to
  // hide. The invisible tap area goes too, so that no tap can change the hidden box.
  for (auto& v : std::initializer_list<std::shared_ptr<UIView>>{checkBtn, checkBgBtn, tipLabel})
    if (v) v->setHidden(true);
}

// --- Texts -----------------------------------------------------------------------------------------------

void QLAlertView::setTitle(const std::string& title) {
  title_ = title;
  if (titleLable) titleLable->setText(title);
}

// Changes only the text. The heights were measured when the alert was made, so a much longer
// message does not enlarge the card.
void QLAlertView::setMessage(const std::string& message) {
  message_ = message;
  if (messageLable) messageLable->setText(message);
}

std::string QLAlertView::editText() const { return editTextField ? editTextField->text() : ""; }
void QLAlertView::setEditText(const std::string& text) {
  if (editTextField) editTextField->setText(text);
}
std::string QLAlertView::userName() const {
  // The user field is built for every style and starts with a text, so without the superview test
  // an alert that never showed the field would still give a name.
  return userTextField && userTextField->superview() ? userTextField->text() : "";
}
void QLAlertView::setUserName(const std::string& text) {
  if (userTextField) userTextField->setText(text);
}
std::string QLAlertView::password() const {
  return pwdTextField && pwdTextField->superview() ? pwdTextField->text() : "";
}
void QLAlertView::setPassword(const std::string& text) {
  if (pwdTextField) pwdTextField->setText(text);
}
void QLAlertView::setUserEditEnable(bool enable) {
  if (!userTextField) return;
  userTextField->setEnabled(enable);
  userEditEnable_ = enable;
}

long QLAlertView::textLength(const std::string& text) {
  long n = 0;
  for (uint32_t cp : tv::utf8Decode(text)) {
    long units = cp > 0xFFFF ? 2 : 1;
    // Characters outside ASCII count double, and those outside the basic plane take two UTF-16
    // units besides. "a" counts 1, "é" 2 and an emoji beyond U+FFFF 4.
    n += cp > 127 ? 2 * units : units;
  }
  return n;
}

bool QLAlertView::textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                                          const std::string& string) {
  std::string old = field.text();
  // The text as it would be after the change, with the range counted in UTF-16 units, as the
  // platform does. The field itself still holds the old text.
  std::string now = tv::replaceUTF16Range(old, range, string);
  // An empty replacement is a deletion and passes. The character rule applies to the password
  // style; the edit style has the length rule below instead, and the sound variant has neither.
  if (!string.empty() && !isHasContent_ && !QLRegularUtils::checkoutDevPwd(string) && style_ != 1) {
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("modifyDevicePassword_error"));
    return false;
  }
  // Refuses a change that reaches a count of 21 or more, but only if the text grows, so one that
  // is already too long can still be shortened. Twenty ASCII letters or ten Chinese characters
  // fit.
  if (style_ == 1 && !isHasContent_ && textLength(now) >= 21 && tv::utf16Length(now) > tv::utf16Length(old)) {
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("nickNameErr"));
    return false;
  }
  return true;
}

bool QLAlertView::textFieldShouldReturn(UITextField& field) {
  // Return in the user field moves on to the password; in the other fields it closes the keyboard.
  if (&field == userTextField.get() && pwdTextField)
    pwdTextField->becomeFirstResponder();
  else
    endEditing(true);
  return true;
}

// --- Alarm text ------------------------------------------------------------------------------------------

std::string QLAlertView::alarmTypeKey(const std::string& code) {
  // Three-digit codes starting with 3 are sorted by their first two digits: "325" falls under "32"
  // and gives "bell_other_alarm". A pair missing from the table gets the key of "30".
  if (code.size() == 3 && code[0] == '3') {
    std::string two = code.substr(0, 2);
    static const std::pair<const char*, const char*> kThree[] = {{"30", "home_alarm_7"},
                                                                 {"31", "home_alarm_14"},
                                                                 {"32", "bell_other_alarm"},
                                                                 {"33", "bell_break_alarm"},
                                                                 {"34", "bell_body_alarm"},
                                                                 {"35", "lock_alarm_218"},
                                                                 {"36", "bell_longTimeWait_alarm"},
                                                                 {"37", "bell_cloud_alarm"}};
    for (auto& [k, v] : kThree)
      if (two == k) return v;
    return "home_alarm_7";
  }
  // An empty code or one without leading digits reads as 0 and so gives "home_alarm_0".
  long v = std::atol(code.c_str());
  if ((v >= 0 && v <= 12) || v == 15 || v == 16 || v == 17 || v == 22) return "home_alarm_" + std::to_string(v);
  if (v == 23) return "alarm_type_face_detect";
  // The last digit may be 0, 1 or 2 and is dropped for the key: 121 gives "home_alarm_120".
  if (v >= 100 && v <= 169 && v % 10 <= 2) return "home_alarm_" + std::to_string(v - v % 10);
  if (v == 170) return "home_alarm_901";
  if (v >= 180 && v <= 189) return "home_alarm_12";
  if (v >= 190 && v <= 199) return "home_alarm_22";
  if (v >= 201 && v <= 228) return "lock_alarm_" + std::to_string(v);
  // Each group has two rows of codes 16 apart that share one text, named after the higher code.
  // 61697 and 61713 both give "sensor_alarm_list_61713".
  for (long g : {61696L, 61952L, 62208L, 62464L, 65024L})
    for (long d : {0L, 1L, 8L, 9L})
      if (v == g + d || v == g + 16 + d) return "sensor_alarm_list_" + std::to_string(g + 16 + d);
  if (v == 62720 || v == 62736) return "sensor_alarm_list_62736";
  if (v == 62721 || v == 62738) return "sensor_alarm_list_62738";
  if (v == 62728 || v == 62744) return "sensor_alarm_list_62744";
  if (v == 62729) return "sensor_alarm_list_62746";
  // Codes that match nothing above share this key, so the caller gets a key for any input.
  return "sensor_alarm_list_61700";
}

std::string QLAlertView::getAlarmMessage(const Json::Value& alarm) {
  if (!alarm.isObject())
    return fillFormat(NSLocalizedString("DEMOHOME_alarm_message"), {"", NSLocalizedString(alarmTypeKey(""))});
  const Json::Value& when = safe::objectForKey(alarm, "atss");
  // Any value that is not a text leaves the date empty instead of failing.
  std::string atss = when.isString() ? *safe::text(when) : "";
  // Keeps the part before the first space, which drops the time of day. Without a space the whole
  // text stays.
  std::string date = atss.substr(0, atss.find(' '));
  const Json::Value& atype = safe::objectForKey(alarm, "atype");
  std::string code;
  if (atype.isString())
    code = *safe::text(atype);
  else if (atype.isNumeric())
    code = std::to_string(intValue(atype));
  if (intValue(safe::objectForKey(alarm, "cmdType")) == 5) code = "901";
  return fillFormat(NSLocalizedString("DEMOHOME_alarm_message"), {date, NSLocalizedString(alarmTypeKey(code))});
}

// --- List sheet ------------------------------------------------------------------------------------------

long QLAlertView::tableViewNumberOfRowsInSection(UITableView& table, long section) {
  (void)table;
  (void)section;
  // A longer list is shown by the wheel, so the hidden table has no rows to offer.
  if (!isTableViewImage_) return 0;
  // The additional row cancels the list; a list confirmed by the bar has its cancel button there
  // and needs none.
  return static_cast<long>(tableViewArr_.size()) + (confirmsChoice_ ? 0 : 1);
}

double QLAlertView::tableViewHeightForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  (void)table;
  // Only the cancel row can have this index. It takes up the 44 points buildFrame adds on notched
  // screens: 50 + 44 = 94.
  if (indexPath.row == static_cast<long>(tableViewArr_.size()) && notched()) return 94;
  return 50;
}

double QLAlertView::tableViewHeightForHeaderInSection(UITableView& table, long section) {
  (void)table;
  (void)section;
  return 0;
}

std::shared_ptr<UITableViewCell> QLAlertView::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                             NSIndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("cellIndentifiy");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  auto content = cell->contentView();
  auto old = content->subviews();
  // A reused cell still holds the views of the row it showed before, so they go before new ones
  // are added.
  for (auto& s : old) s->removeFromSuperview();
  double tw = width(table);
  long row = indexPath.row, n = static_cast<long>(tableViewArr_.size());
  bool cancelRow = row == n;
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, tw, cancelRow && notched() ? 94 : 50));
  button->setBackgroundImage(tv::uikit::imageWithColor(UIColor::whiteColor()), UIControlStateNormal);
  button->setBackgroundImage(tv::uikit::imageWithColor(rgb(240, 241, 242)), UIControlStateHighlighted);
  // The row number travels in the button's tag, raised by 1000, and the action takes the 1000 off
  // again.
  button->setTag(row + 1000);
  // The alert owns the table, which holds the cells and their buttons. A strong reference in the
  // action would close that ring, and the alert would never be freed.
  std::weak_ptr<UIView> weak = shared_from_this();
  button->addAction(
      [weak](UIControl& sender) {
        if (auto self = std::static_pointer_cast<QLAlertView>(weak.lock())) self->cellBgBtnClick(sender.tag() - 1000);
      },
      UIControlEventTouchUpInside);
  // The button goes in first and fills the cell. The label, icon and lines added after it lie on
  // top, so they take no touches and leave them to the button.
  content->addSubview(button);
  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(15));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setBackgroundColor(UIColor::clearColor());
  label->setUserInteractionEnabled(false);
  if (!cancelRow) {
    label->setText(tableViewArr_[static_cast<size_t>(row)]);
    // The chosen entry is marked: larger and darker than the others.
    const bool marked = row == tableViewIndex_;
    label->setFont(UIFont::systemFontOfSize(marked ? 16 : 14));
    label->setTextColor(marked ? darkText() : greyText());
    label->sizeToFit();
    label->setFrame(CGRectMake(0, 15, width(*label), 20));
    // The picture list may be shorter than the list of entries; rows beyond its end show only
    // their text.
    std::shared_ptr<UIImage> icon =
        row < static_cast<long>(tableViewImageArr.size()) ? tableViewImageArr[static_cast<size_t>(row)] : nullptr;
    if (icon && icon->size().width > 0) {
      auto iv = std::make_shared<UIImageView>(icon);
      CGSize s = icon->size();
      // Centres icon, gap and text as one group. With a table 375 wide, an icon of 20 and a text
      // of 60, the icon starts at (375 - 20 - 60 - 5) / 2 = 145 and the text at 170.
      iv->setFrame(CGRectMake((tw - s.width - width(*label) - 5) / 2, (50 - s.height) / 2, s.width, s.height));
      iv->setUserInteractionEnabled(false);
      content->addSubview(iv);
      setLeft(*label, right(*iv) + 5);
    } else {
      setLeft(*label, (tw - width(*label)) / 2);
    }
    auto line = std::make_shared<UIView>(CGRectMake(0, 49.5, tw, 0.5));
    line->setBackgroundColor(lineColor());
    line->setUserInteractionEnabled(false);
    content->addSubview(line);
  } else {
    label->setText(NSLocalizedString("cancel"));
    label->setTextColor(cancelGrey());
    label->sizeToFit();
    label->setFrame(CGRectMake((tw - width(*label)) / 2, 17, width(*label), 20));
    // A grey band 5 points high sets the cancel row apart from the entries above it.
    auto band = std::make_shared<UIView>(CGRectMake(0, 0, tw, 5));
    band->setBackgroundColor(lineColor());
    band->setUserInteractionEnabled(false);
    content->addSubview(band);
  }
  content->addSubview(label);
  return cell;
}

void QLAlertView::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) {
  (void)table;
  // A selection made through the table takes the same path as a tap on the row's button.
  cellBgBtnClick(indexPath.row);
}

long QLAlertView::numberOfComponentsInPickerView(UIPickerView& picker) {
  (void)picker;
  return 1;
}

long QLAlertView::pickerViewNumberOfRowsInComponent(UIPickerView& picker, long component) {
  (void)picker;
  (void)component;
  return static_cast<long>(tableViewArr_.size());
}

double QLAlertView::pickerViewRowHeightForComponent(UIPickerView& picker, long component) {
  (void)picker;
  (void)component;
  return 40;
}

double QLAlertView::pickerViewWidthForComponent(UIPickerView& picker, long component) {
  (void)component;
  return width(picker);
}

std::shared_ptr<UIView> QLAlertView::pickerViewViewForRowForComponentReusingView(
    UIPickerView& picker, long row, long component, const std::shared_ptr<UIView>& reusingView) {
  (void)component;
  auto view = reusingView ? reusingView : std::make_shared<UIView>();
  auto stale = view->subviews();  // a reused row keeps only the new label
  for (auto& s : stale) s->removeFromSuperview();
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, width(picker), 40));
  label->setTextAlignment(NSTextAlignmentCenter);
  // A row outside the list gives an empty label instead of reading past the end of the entries.
  label->setText(row >= 0 && row < static_cast<long>(tableViewArr_.size()) ? tableViewArr_[static_cast<size_t>(row)]
                                                                           : "");
  bool chosen = row == tableViewIndex_;
  label->setFont(UIFont::systemFontOfSize(chosen ? 16 : 15));
  label->setTextColor(chosen ? darkText() : greyText());
  view->addSubview(label);
  return view;
}

void QLAlertView::pickerViewDidSelectRowInComponent(UIPickerView& picker, long row, long component) {
  (void)component;
  // The wheel only records the choice here; the delegate hears of it when a button of the bar is
  // pressed. The reload draws the rows again, so the larger, darker text moves to the new one.
  tableViewIndex_ = static_cast<int>(row);
  picker.reloadAllComponents();
}
