/*
 * Reports a missing GL context in the log and as a centred label over the video view. The log line
 * is written on the calling thread, while the label is added on the main thread, directly or
 * through its queue.
 */
#include "sdk/NoPictureNotice.h"

#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/gles/eagl.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"
#include "sdk/sdk_log.h"

namespace sdk {

namespace {
void showOn(const std::shared_ptr<UIView>& show) {
  // Only direct subviews are searched, and the identifier set on the label below is what makes a
  // second call stop here.
  for (const auto& v : show->subviews())
    if (v->accessibilityIdentifier() == kNoPictureLabelId) return;
  auto label = std::make_shared<UILabel>(show->bounds());
  label->setText(NSLocalizedString("video_noGLContext"));  // kNoPictureKey, named so the tables' test sees it
  label->setTextColor(UIColor::whiteColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setNumberOfLines(0);
  label->setAccessibilityIdentifier(kNoPictureLabelId);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  show->addSubview(label);
}
}  // namespace

void reportNoPicture(const std::shared_ptr<UIView>& showView) {
  // Asked on the thread that failed to make the context, so the reason is that thread's.
  const std::string why = tv::gles::lastContextError();
  SDK_LOG("no picture: the video view got no GL context (%s)", why.empty() ? "no reason given" : why.c_str());
  if (!showView) return;
  if (tv::RunLoop::main().isMainThread()) {
    showOn(showView);
    return;
  }
  // Held weakly so that the queued block does not keep a closed page alive; if the view is gone,
  // no label is made.
  std::weak_ptr<UIView> weak = showView;
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto show = weak.lock()) showOn(show);
  });
}

}  // namespace sdk
