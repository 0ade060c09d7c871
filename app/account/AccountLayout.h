// The look the account pages share: lengths on a 720-unit design canvas, the notch-class bands, the teal and
// grey fills of their main buttons and the back button they draw themselves.
//
// Threads: main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view_controller.h"

namespace acc {

// One design unit in points: the shorter side of the screen / 720.
double unit();
// The phone's current mode is 1125x2436, 828x1792 or 1242x2688.
bool notchClass();
double statusBand();  // 20 or 44
double topBand();     // 64 or 88

// The UI kit's colour of components on the 0-255 scale.
using ::rgb;
inline std::shared_ptr<UIColor> teal() { return rgb(33, 201, 184); }

// Armed: teal fill (highlighted 30, 184, 169) with touches on; idle: grey (220, 224, 228) with touches off.
void setArmed(UIButton& button, bool armed);
// Whether `setArmed` last armed it.
bool isArmed(const UIButton& button);

// The page's own back button ("btn-nav-back"), 30 units from the left, centred in the 44-point band under the
// status band.
std::shared_ptr<UIButton> makeBackButton(double viewWidth);

// Hides (or shows again) the navigation bar over `page`, without animation; nothing outside a stack.
void setBarHidden(UIViewController& page, bool hidden);
// A page's large title at `frame`'s origin: `text` in 24 points, dark grey, sized to itself (over as many lines as
// it needs when `multiline`).
std::shared_ptr<UILabel> makePageTitle(const CGRect& frame, const std::string& text, bool multiline);

// A page's wait ends: its spinner stops and its next button takes touches again.
template <class Page>
void endWait(Page& page) {
  page.indicator->stopAnimating();
  page.nextBtn->setUserInteractionEnabled(true);
}

// The page's tip view goes 3 s from now (a later call replaces the earlier one), unless the page is gone then.
template <class Page>
void hideTipLater(const std::shared_ptr<Page>& page) {
  std::weak_ptr<Page> weak = page;
  tv::RunLoop::main().performSelector(
      std::shared_ptr<void>(page, page.get()), "hiddenTipView",
      [weak] {
        if (auto me = weak.lock()) me->hiddenTipView();
      },
      3.0);
}

// The text with every space removed.
std::string withoutSpaces(const std::string& text);
// Length in UTF-16 units, as the phone counts.
size_t length16(const std::string& text);
// The first `n` UTF-16 units (never splitting a surrogate pair).
std::string prefix16(const std::string& text, size_t n);

}  // namespace acc
