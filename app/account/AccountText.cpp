/*
 * Builds the strings, the linked text and the web pages that the account pages need. Text edits
 * and link ranges are counted in UTF-16 units while std::string works in bytes, so positions are
 * converted through length16 and prefix16 before they cross between the two. A link made by
 * makeAgreementLine carries a scheme that agreementPage accepts and turns into a screen with a
 * title and a document address. Nothing is kept between calls; language, host and screen factory
 * are read afresh on each agreementPage call.
 */
#include "app/account/AccountText.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view_controller.h"

namespace acc {

std::string fill(std::string format, const std::string& value) {
  // The specs are tried in this order, not by their place in the text, and one is filled per call:
  // "%d of %@" with "3" becomes "%d of 3".
  for (const char* spec : {"%@", "%ld", "%d"}) {
    const size_t at = format.find(spec);
    if (at != std::string::npos) return format.replace(at, std::string(spec).size(), value);
  }
  return format;
}

std::string replaced(const std::string& text, NSRange range, const std::string& string) {
  const size_t len = length16(text);
  // Both ends are clamped so a range past the text cannot cut beyond it: "abc" with {2, 5} and "X"
  // gives loc 2, end 3 and "abX". A location past the end appends.
  const size_t loc = std::min<size_t>(range.location, len);
  const size_t end = std::min<size_t>(loc + range.length, len);
  const std::string head = prefix16(text, loc);
  const std::string upToEnd = prefix16(text, end);
  // substr counts bytes, so the byte size of the prefix serves as the offset. In UTF-8 "é1" with
  // {0, 1}, the prefix is 2 bytes long and the rest is "1".
  return head + string + text.substr(upToEnd.size());
}

std::shared_ptr<NSMutableAttributedString> linkedText(const std::string& text, const std::shared_ptr<UIFont>& font,
                                                      const std::shared_ptr<UIColor>& color,
                                                      const std::vector<std::pair<std::string, std::string>>& links) {
  NSStringAttributes base;
  base[NSFontAttributeName] = font;
  base[NSForegroundColorAttributeName] = color;
  auto s = std::make_shared<NSMutableAttributedString>(text, base);
  for (const auto& [key, url] : links) {
    const std::string part = NSLocalizedString(key);
    // find("") would match at 0 and give a link of no length, so an empty translation is treated
    // as not found. A phrase that the sentence lacks is skipped and the others are still linked.
    const size_t at = part.empty() ? std::string::npos : text.find(part);
    if (at == std::string::npos) continue;
    // `at` is a byte offset, but attributes take UTF-16 ranges: in UTF-8 "é ab" the part "ab" is
    // found at byte 3 and its range is {2, 2}.
    const NSRange r{length16(text.substr(0, at)), length16(part)};
    s->addAttribute(NSLinkAttributeName, url, r);
    s->addAttribute(NSForegroundColorAttributeName, teal(), r);
    s->addAttribute(NSUnderlineStyleAttributeName, long(NSUnderlineStyleSingle), r);
  }
  return s;
}

std::shared_ptr<UITextView> makeAgreementLine(const std::string& text,
                                              const std::shared_ptr<UITextViewDelegate>& delegate) {
  auto line = std::make_shared<UITextView>(CGRectZero);
  // A UITextView lets its links be tapped only while it is not editable.
  line->editable = false;
  line->scrollEnabled = false;
  line->textAlignment = NSTextAlignmentCenter;
  line->delegate = delegate;
  // UITextView draws links with linkTextAttributes, which override the string's own colour, so the
  // teal of linkedText has to be repeated here.
  line->linkTextAttributes[NSForegroundColorAttributeName] = teal();
  line->setAttributedText(
      linkedText(text, UIFont::systemFontOfSize(12), rgb(140, 144, 148),
                 {{"safety_one_agreement", "firstPerson://"}, {"safety_second_agreement", "secondPerson://"}}));
  return line;
}

CGSize fittingSize(const UITextView& view, double maxWidth) {
  const auto text = view.attributedText();
  const std::string string = text ? text->string() : view.text();
  NSStringAttributes a;
  std::shared_ptr<UIFont> font = view.font();
  if (text && text->length() > 0) {
    // The font of the first character stands for the whole text; view.font() is used when the text
    // is empty or carries no font.
    const auto first = text->attributesAtIndex(0);
    auto it = first.find(NSFontAttributeName);
    if (it != first.end())
      if (auto f = std::get_if<std::shared_ptr<UIFont>>(&it->second)) font = *f;
  }
  a[NSFontAttributeName] = font;
  const UIEdgeInsets in = view.textContainerInset;
  // The lines are laid out inside the line padding too: a text measured without it would wrap its last word.
  const double pad = 2 * UITextView::kLineFragmentPadding;
  // Kept at 1 or more, so a maxWidth smaller than insets and padding still gives a positive width
  // to measure with.
  const double inner = std::max(1.0, maxWidth - in.left - in.right - pad);
  const CGSize line = sizeWithAttributes(string, a);
  // The unwrapped width decides whether the view shrinks. With maxWidth 300, no insets and pad 10,
  // inner is 290: a text 120.3 wide gives w 122 and a view 132 wide, one 500 wide is held to 290
  // and wraps. The extra point keeps rounding from wrapping a text that fits.
  const double w = std::min(inner, std::ceil(line.width) + 1);
  const CGRect r = boundingRectWithSize(string, CGSizeMake(w, 100000), a);
  return CGSizeMake(w + pad + in.left + in.right, std::ceil(r.size.height) + in.top + in.bottom);
}

std::shared_ptr<UIViewController> agreementPage(const std::string& scheme) {
  const std::string language = NSUserDefaults::standardUserDefaults().stringForKey(kLanguages);
  // Any language but the two Chinese ones, an unset one included, gets the "_en" document.
  const std::string suffix = language == "zh-Hans" ? "" : language == "zh-Hant" ? "_tw" : "_en";
  const std::string host = "http://" + Services::shared().privacyHost;
  std::string titleKey, link;
  if (scheme == "firstPerson") {
    titleKey = "safety_one_agreement";
    const std::string path =
        NSBundle::mainBundle().pathForResource("UserResign_" + NSLocalizedString("LocalLanguage"), "html");
    // A missing resource leaves the link empty; the page is still made, with its title.
    link = path.empty() ? "" : "file://" + path;
  } else if (scheme == "secondPerson") {
    titleKey = "safety_second_agreement";
    link = host + "/privacy/PrivacyProtocol" + suffix + ".html";
  } else if (scheme == "threePerson") {
    titleKey = "safety_three_agreement";
    link = host + "/privacy/PermissionSpec" + suffix + ".html";
  } else {
    return nullptr;
  }
  Json::Value p(Json::objectValue);
  p["title"] = NSLocalizedString(titleKey);
  p["noChangeTitle"] = true;
  p["link"] = link;
  auto vc = Services::shared().makeScreen("HVWebViewController", p);
  if (vc) vc->setTitle(NSLocalizedString(titleKey));
  return vc;
}

}  // namespace acc
