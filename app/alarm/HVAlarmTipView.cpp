/*
 * Turns a push into a card and takes it down again. A push passes the checks in
 * initCurrentAlarmOrADView, becomes a model, and initCurrentADView clears the old card and picks
 * one of two builders, which place the parts and end in finishButtons. The model is kept in
 * ADAlarmModel, which the builders read and the action button later hands to the delegate. The
 * stored "showAlarm" flag goes false when a push is accepted and true again when either button
 * dismisses the card.
 */
#include "app/alarm/HVAlarmTipView.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "app/uikit/AlarmLayout.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// The "-" separated parts of a text ("a-b" gives "a", "b").
std::vector<std::string> segments(const std::string& text) {
  // The result has at least one part: an empty text gives one empty part, and "a--b" gives "a", ""
  // and "b", so positions stay meaningful to buildOffer.
  std::vector<std::string> out;
  size_t at = 0;
  while (true) {
    const size_t dash = text.find('-', at);
    out.push_back(text.substr(at, dash == std::string::npos ? std::string::npos : dash - at));
    if (dash == std::string::npos) return out;
    at = dash + 1;
  }
}

// The body of the message look: every decimal digit in bold 23, the rest in the label's font.
std::shared_ptr<NSAttributedString> digitsInBold(const std::string& text, double scale) {
  NSStringAttributes plain{{NSFontAttributeName, UIFont::systemFontOfSize(16 * scale)},
                           {NSForegroundColorAttributeName, UIColor::whiteColor()}};
  auto s = std::make_shared<NSMutableAttributedString>(text, plain);
  NSStringAttributes bold{{NSFontAttributeName, UIFont::fontWithName("Helvetica-Bold", 23 * scale)},
                          {NSForegroundColorAttributeName, UIColor::whiteColor()}};
  // Ranges count UTF-16 units, as the phone's strings do.
  unsigned long unit = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the UTF-8 character. A three-byte character advances the
    // range position by one unit, a four-byte one by two (a surrogate pair), so a digit after one
    // four-byte character is at unit 2, though at byte 4.
    const size_t bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (c >= '0' && c <= '9') s->addAttributes(bold, NSMakeRange(unit, 1));
    unit += bytes == 4 ? 2 : 1;
    i += bytes;
  }
  return s;
}

std::shared_ptr<UILabel> label(CGRect frame, const std::string& text, std::shared_ptr<UIFont> font,
                               std::shared_ptr<UIColor> colour, NSTextAlignment alignment) {
  auto l = std::make_shared<UILabel>(frame);
  l->setText(text);
  l->setFont(std::move(font));
  l->setTextColor(std::move(colour));
  l->setTextAlignment(alignment);
  l->setBackgroundColor(UIColor::clearColor());
  return l;
}

}  // namespace

HVAlarmTipView::HVAlarmTipView(CGRect frame) : UIView(frame) { setClassName("HVAlarmTipView"); }

std::shared_ptr<UIView> HVAlarmTipView::hitTest(CGPoint point) {
  // This covers the time before the first card only: dismissing leaves cardView set and relies on
  // the view having left its superview.
  if (!cardView) return nullptr;
  return UIView::hitTest(point);
}

bool HVAlarmTipView::opensAsWebPage(const std::string& url) {
  const auto sep = url.find("://");
  // Without "://" a colon still marks some other scheme: "tel:5" is refused, "page/7" accepted,
  // and an empty address refused.
  if (sep == std::string::npos) return !url.empty() && url.find(':') == std::string::npos;
  std::string scheme = url.substr(0, sep);
  // The cast matters because tolower is undefined for negative char values, which bytes above 0x7F
  // can be.
  for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

bool HVAlarmTipView::isOfferLook(const std::string& type) {
  const char* begin = type.c_str();
  char* end = nullptr;
  const long v = std::strtol(begin, &end, 10);
  // end == begin means that no number was read, so "" and "abc" get the offer look like "0"; "3x"
  // reads as 3 and gets the message look.
  return end == begin || v == 0;
}

void HVAlarmTipView::initCurrentAlarmOrADView(const Json::Value& push) {
  if (!push.isObject()) return;
  const Json::Value& atype = safe::objectForKey(push, "atype");
  // Text and whole numbers are both compared as text; any other kind of value becomes "" and the
  // push is dropped.
  const std::string kind = atype.isString() || atype.isIntegral() ? safe::text(atype).value_or("") : "";
  if (kind != "200") return;
  // A notice whose fields are not a dictionary cannot fill the model: nothing is shown.
  const Json::Value& parm = safe::objectForKey(push, "parm");
  // Null passes on purpose of the test: fromDictionary then gives an empty notice, whose empty
  // type picks the offer look.
  if (!parm.isNull() && !parm.isObject()) return;
  auto notice = HVADAlarmModel::fromDictionary(parm);
  // Set here and not in initCurrentADView, so a caller that goes straight there leaves the flag as
  // it was.
  defaults().setBool(false, "showAlarm");
  initCurrentADView(notice);
}

void HVAlarmTipView::initCurrentADView(const std::shared_ptr<HVADAlarmModel>& notice) {
  setHidden(false);
  setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.5));
  // The builders dereference ADAlarmModel unchecked, so a null notice is replaced by an empty one.
  ADAlarmModel = notice ? notice : std::make_shared<HVADAlarmModel>();
  // The loop runs over a copy, because removing a view changes the list of subviews.
  const auto subs = subviews();
  for (const auto& v : subs) v->removeFromSuperview();
  // Only the offer card has these two labels; without the reset a message card would keep pointing
  // at those of an earlier offer. Both builders assign the other parts anew.
  smallLabel.reset();
  amountLabel.reset();
  const double scale = alarms::isSmallOrPad() ? 0.851 : 1;
  if (isOfferLook(ADAlarmModel->type))
    buildOffer(scale);
  else
    buildMessage(scale);
}

void HVAlarmTipView::buildOffer(double s) {
  const CGRect b = bounds();
  const double w = 310 * s, h = 310 * s;
  cardView = std::make_shared<UIImageView>(UIImage::imageNamed("bg_push_main1"));
  cardView->setFrame(CGRectMake((b.size.width - w) / 2, (b.size.height - h) / 2, w, h));
  // Image views ignore touches by default, and the action button inside this one would then get no
  // taps.
  cardView->setUserInteractionEnabled(true);
  addSubview(cardView);
  const CGRect card = cardView->frame();

  titleLabel = label(CGRectMake(0, 20 * s, w, 30 * s), ADAlarmModel->title,
                     UIFont::fontWithName("Helvetica-Bold", 22 * s), UIColor::whiteColor(), NSTextAlignmentCenter);
  cardView->addSubview(titleLabel);

  // The content carries three texts: "Spring sale-30 days-50" puts "Spring sale" in the body, "30
  // days" in the small line and "50" beside the currency picture. Missing parts show as empty and
  // a fourth is ignored, so a dash inside a text shifts what follows it.
  const auto parts = segments(ADAlarmModel->content);
  auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  const double half = w / 2, top = 90 * s;
  bodyLabel = label(CGRectMake(15 * s, top, half - 20 * s, 20 * s), part(0), UIFont::systemFontOfSize(17 * s),
                    UIColor::darkGrayColor(), NSTextAlignmentLeft);
  bodyLabel->setNumberOfLines(2);
  // The body takes its measured height, at most two lines of 21 points (42 at scale 1). The small
  // line is placed from the resulting bottom edge, so this frame must be set before smallLabel is
  // made.
  const CGRect grown = boundingRectWithSize(part(0), CGSizeMake(half - 20 * s, 1e6),
                                            {{NSFontAttributeName, UIFont::systemFontOfSize(17 * s)}});
  bodyLabel->setFrame(CGRectMake(15 * s, top, half - 20 * s, std::min(grown.size.height, 2 * 21 * s)));
  cardView->addSubview(bodyLabel);
  smallLabel = label(CGRectMake(15 * s, CGRectGetMaxY(bodyLabel->frame()) + 5 * s, half - 20 * s, 18 * s), part(1),
                     UIFont::systemFontOfSize(13 * s), UIColor::lightGrayColor(), NSTextAlignmentLeft);
  smallLabel->adjustsFontSizeToFitWidth = true;
  cardView->addSubview(smallLabel);
  auto rmb = std::make_shared<UIImageView>(UIImage::imageNamed("icon_rmb"));
  rmb->setFrame(CGRectMake(half + 5 * s, top + 20 * s, 10, 15));
  cardView->addSubview(rmb);
  // The 12 leaves room for the picture, whose 10-point width is not scaled. At scale 1 the amount
  // runs from 172 to 295, which leaves the same 15-point margin as on the left.
  amountLabel = label(CGRectMake(half + 5 * s + 12, top, half - 20 * s - 12, 50 * s), part(2),
                      UIFont::systemFontOfSize(39 * s), UIColor::redColor(), NSTextAlignmentCenter);
  amountLabel->adjustsFontSizeToFitWidth = true;
  cardView->addSubview(amountLabel);

  actionButton = UIButton::buttonWithType(UIButtonTypeCustom);
  actionButton->setFrame(CGRectMake((w - 120 * s) / 2, h - 44 * s - 25 * s, 120 * s, 44 * s));
  actionButton->setBackgroundImage(UIImage::imageNamed("bg_push_next_n"), UIControlStateNormal);
  actionButton->setBackgroundImage(UIImage::imageNamed("bg_push_next_s"), UIControlStateHighlighted);
  actionButton->setTitleColor(UIColor::redColor(), UIControlStateNormal);

  closeButton = UIButton::buttonWithType(UIButtonTypeCustom);
  // In the view's coordinates, not the card's: the right edges meet and the button's middle lies
  // on the card's top edge.
  closeButton->setFrame(CGRectMake(CGRectGetMaxX(card) - 60, card.origin.y - 30, 60, 60));

  finishButtons(s);
}

void HVAlarmTipView::buildMessage(double s) {
  const CGRect b = bounds();
  const std::string& content = ADAlarmModel->content;
  // Measured as if the whole text were in the digits' 23-point font, and before scaling. A height
  // over 40 makes the card 240 high instead of 200 and moves the title 10 lower, both times the
  // scale.
  const CGRect measured =
      boundingRectWithSize(content, CGSizeMake(240, 1e6), {{NSFontAttributeName, UIFont::systemFontOfSize(23)}});
  const bool tall = measured.size.height > 40;
  const double w = 280 * s, h = (tall ? 240 : 200) * s;
  cardView = std::make_shared<UIImageView>(UIImage::imageNamed("bg_push_main_2"));
  cardView->setFrame(CGRectMake((b.size.width - w) / 2, (b.size.height - h) / 2, w, h));
  cardView->setUserInteractionEnabled(true);
  addSubview(cardView);
  const CGRect card = cardView->frame();

  titleLabel = label(CGRectMake(0, (20 + (tall ? 10 : 0)) * s, w, 30 * s), ADAlarmModel->title,
                     UIFont::fontWithName("Helvetica-Bold", 22 * s), UIColor::whiteColor(), NSTextAlignmentCenter);
  cardView->addSubview(titleLabel);

  // A measured height of 55 at scale 0.851 gives a body of about 46.8 points, centred in the card.
  const double bodyH = std::max(40.0, tall ? measured.size.height : 40.0) * s;
  bodyLabel = label(CGRectMake((w - 240 * s) / 2, (h - bodyH) / 2, 240 * s, bodyH), "",
                    UIFont::systemFontOfSize(16 * s), UIColor::whiteColor(), NSTextAlignmentCenter);
  bodyLabel->setNumberOfLines(2);
  // The label was made with empty text because the attributed text brings its own fonts and
  // colours.
  bodyLabel->setAttributedText(digitsInBold(content, s));
  cardView->addSubview(bodyLabel);

  actionButton = UIButton::buttonWithType(UIButtonTypeCustom);
  actionButton->setFrame(CGRectMake((w - 120 * s) / 2, h - 44 * s - 15 * s, 120 * s, 44 * s));
  actionButton->setBackgroundImage(UIImage::imageNamed("bg_push_go_n"), UIControlStateNormal);
  actionButton->setBackgroundImage(UIImage::imageNamed("bg_push_go_p"), UIControlStateHighlighted);
  actionButton->setTitleColor(UIColor::blueColor(), UIControlStateNormal);

  // Wholly above the card at its right, reaching 20 points beyond its edge.
  closeButton = UIButton::buttonWithType(UIButtonTypeCustom);
  closeButton->setFrame(CGRectMake(CGRectGetMaxX(card) + 20 - 60, card.origin.y - 60, 60, 60));

  finishButtons(s);
}

void HVAlarmTipView::sureCurrentView() {
  // The view may go with the window's last reference to it: the delegate's call comes after.
  auto keep = shared_from_this();
  removeFromSuperview();
  defaults().setBool(true, "showAlarm");
  defaults().synchronize();
  // The flag is already true when the delegate is called. If the delegate is gone, the notice is
  // simply dismissed.
  if (auto d = qlkReadAlarmDelegate.lock()) d->QLKADAlarmCallBack(ADAlarmModel, 1);
}

// The delegate is not told. The model and the card's parts stay in their members until the next
// notice replaces them.
void HVAlarmTipView::CloseCurrentADViewm() {
  auto keep = shared_from_this();
  removeFromSuperview();
  defaults().setBool(true, "showAlarm");
  defaults().synchronize();
}

// Needs cardView and both buttons in place, so the builders call it last. They make new buttons
// for each card, so targets do not pile up.
void HVAlarmTipView::finishButtons(double s) {
  actionButton->setTitle(ADAlarmModel->btn, UIControlStateNormal);
  actionButton->titleLabel()->setFont(UIFont::systemFontOfSize(16 * s));
  actionButton->setAccessibilityIdentifier("sureCurrentView");
  // shared_from_this needs a shared_ptr to own the view already, so no card can be built from the
  // constructor.
  auto me = std::static_pointer_cast<HVAlarmTipView>(shared_from_this());
  actionButton->addTarget(me, &HVAlarmTipView::sureCurrentView, UIControlEventTouchUpInside);
  cardView->addSubview(actionButton);
  closeButton->setImage(UIImage::imageNamed("btn_push_close_n"), UIControlStateNormal);
  closeButton->setImage(UIImage::imageNamed("btn_push_close_h"), UIControlStateSelected);
  closeButton->setAccessibilityIdentifier("CloseCurrentADViewm");
  closeButton->addTarget(me, &HVAlarmTipView::CloseCurrentADViewm, UIControlEventTouchUpInside);
  // Added to the view because it reaches outside the card, where a subview of the card would get
  // no touches.
  addSubview(closeButton);
}
