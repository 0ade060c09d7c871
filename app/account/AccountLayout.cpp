#include "app/account/AccountLayout.h"

#include <algorithm>

#include "app/uikit/QLRegularUtils.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace acc {

double unit() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height) / 720.0;
}

bool notchClass() {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  auto is = [&](double w, double h) { return px.width == w && px.height == h; };
  return is(1125, 2436) || is(828, 1792) || is(1242, 2688);
}

double statusBand() { return notchClass() ? 44 : 20; }
double topBand() { return notchClass() ? 88 : 64; }

void setArmed(UIButton& button, bool armed) {
  button.setBackgroundImage(QLRegularUtils::imageWithColor(armed ? teal() : rgb(220, 224, 228)), UIControlStateNormal);
  button.setBackgroundImage(QLRegularUtils::imageWithColor(armed ? rgb(30, 184, 169) : rgb(220, 224, 228)),
                            UIControlStateHighlighted);
  button.setUserInteractionEnabled(armed);
}

bool isArmed(const UIButton& button) { return button.isUserInteractionEnabled(); }

std::shared_ptr<UIButton> makeBackButton(double viewWidth) {
  (void)viewWidth;
  const double u = unit();
  auto image = UIImage::imageNamed("btn-nav-back");
  CGSize size = image ? image->size() : CGSizeMake(0, 0);
  if (size.width <= 0 || size.height <= 0) size = CGSizeMake(30, 30);
  const double w = 2 * size.width * u, h = 2 * size.height * u;
  auto b = std::make_shared<UIButton>(CGRectMake(30 * u, statusBand() + (44 - h) / 2, w, h));
  b->setImage(image, UIControlStateNormal);
  b->setAccessibilityIdentifier("backBtn");
  return b;
}

std::string withoutSpaces(const std::string& text) {
  std::string out;
  std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != ' '; });
  return out;
}

namespace {
// Bytes of the UTF-8 sequence starting with `lead`.
size_t seqLen(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }
}  // namespace

size_t length16(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t l = seqLen(static_cast<unsigned char>(text[i]));
    n += l == 4 ? 2 : 1;
    i += l;
  }
  return n;
}

std::string prefix16(const std::string& text, size_t n) {
  size_t units = 0, i = 0;
  while (i < text.size()) {
    const size_t l = seqLen(static_cast<unsigned char>(text[i]));
    const size_t u = l == 4 ? 2 : 1;
    if (units + u > n) break;
    units += u;
    i += l;
  }
  return text.substr(0, std::min(i, text.size()));
}

void setBarHidden(UIViewController& page, bool hidden) {
  if (auto nav = page.navigationController()) nav->setNavigationBarHidden(hidden, false);
}

std::shared_ptr<UILabel> makePageTitle(const CGRect& frame, const std::string& text, bool multiline) {
  auto title = std::make_shared<UILabel>(frame);
  title->setText(text);
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgb(50, 54, 58));
  if (multiline) title->setNumberOfLines(0);
  title->sizeToFit();
  return title;
}

}  // namespace acc
