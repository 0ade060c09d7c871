#include "app/playback/HVLandscapeTools.h"

namespace playback {

void slideLandscapeTools(const std::shared_ptr<UIView>& top, const std::shared_ptr<UIView>& bottom,
                         const std::shared_ptr<UIView>& column, bool hide, double shorter, double longer,
                         double inset) {
  UIView::animateWithDuration(
      0.5,
      [top, bottom, column, hide, shorter, longer, inset] {
        if (top) {
          CGRect f = top->frame();
          f.origin.y = hide ? -f.size.height : 0;
          top->setFrame(f);
        }
        if (bottom) {
          CGRect f = bottom->frame();
          f.origin.y = hide ? shorter : shorter - f.size.height;
          bottom->setFrame(f);
        }
        if (column) {
          CGRect f = column->frame();
          f.origin.x = hide ? longer - inset : longer - f.size.width - inset;
          column->setFrame(f);
        }
      },
      [column, bottom, hide](bool) {
        if (!hide) return;
        if (column) column->setHidden(true);
        if (bottom) bottom->setHidden(true);
      });
}

}  // namespace playback
