/*
 * Builds the card once from the parameter dictionary: the texts are gathered first, then laid out
 * top to bottom as labels that stay reachable through lines.
 */
#include "app/cateye/HVCVersionView.h"

#include "app/video/cateye/CatEyeCommon.h"
#include "platform/uikit/font.h"

using namespace cateye;

HVCVersionView::HVCVersionView(CGRect frame) : UIView("HVCVersionView", frame) {}

std::shared_ptr<HVCVersionView> HVCVersionView::initWithFrame(CGRect frame, const Json::Value& info, bool stream,
                                                              const std::string& ip) {
  auto card = std::make_shared<HVCVersionView>(frame);
  card->setBackgroundColor(UIColor::clearColor());
  auto box = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
  box->setBackgroundColor(UIColor::whiteColor());
  box->layer()->cornerRadius = 10;
  card->addSubview(box);
  std::vector<std::pair<std::string, bool>> texts;  // the text and whether it may wrap
  const std::string battery = textOf(member(info, stream ? "nBatteryVal" : "BatteryVal"));
  // An empty battery reading shows the word for unknown without a percent sign; a reading of 80
  // shows as 80%.
  texts.emplace_back(
      battery.empty() ? text("BatteryVal") + " " + text("unknown") : text("BatteryVal") + " " + battery + "%", false);
  for (const auto& [key, label] :
       std::vector<std::pair<const char*, const char*>>{{"Version", "about_cat_info_version"},
                                                        {"CustomerService", "about_cat_info_customer"},
                                                        {"WebSite", "about_cat_info_webSite"}}) {
    const std::string v = textOf(member(info, key));
    // An empty value still adds an empty text, so the later entries of lines keep their places: 1
    // is the version, 2 the customer service, 3 the web site.
    texts.emplace_back(v.empty() ? "" : text(label) + " " + v, true);
  }
  if (!ip.empty()) texts.emplace_back("IP            " + ip, true);
  double y = 20;
  const double w = frame.size.width - 20;
  for (const auto& [t, wraps] : texts) {
    auto l = std::make_shared<UILabel>(CGRectMake(24, y, w, 20));
    l->setText(t);
    l->setFont(UIFont::systemFontOfSize(14));
    l->setTextColor(rgb(104, 104, 104));
    if (wraps) {
      l->setNumberOfLines(0);
      const CGSize fit = l->sizeThatFits(CGSizeMake(w, 1000));
      // The floor of 20 keeps an empty or one-line text at the height of a fixed line, and a
      // longer one grows downwards.
      l->setFrame(CGRectMake(24, y, w, std::max(20.0, fit.height)));
    }
    box->addSubview(l);
    card->lines.push_back(l);
    // Each line starts 10 points below the end of the one before: after a 20-point line at 20 the
    // next starts at 50, after a 40-point one at 70.
    y = l->frame().origin.y + l->frame().size.height + 10;
  }
  return card;
}
