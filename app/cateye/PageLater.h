// What the cat-eye pages share for their delayed and queued work: a method of the page run later on the main loop
// under a selector of the page's token, the cancel of such a request, and work taken to the main queue. A page
// released by then is skipped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

namespace cateye {

template <class Page>
void performLater(const std::shared_ptr<int>& token, std::weak_ptr<Page> weak, const std::string& selector,
                  double seconds, void (Page::*action)()) {
  tv::RunLoop::main().performSelector(
      token, selector,
      [weak, action] {
        if (auto s = weak.lock()) ((*s).*action)();
      },
      seconds);
}

inline void cancelLater(const std::shared_ptr<int>& token, const std::string& selector) {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token.get(), selector);
}

template <class Page>
void onMainQueueOf(std::weak_ptr<Page> weak, std::function<void(Page&)> work) {
  dispatch_async(dispatch_get_main_queue(), [weak, work] {
    if (auto s = weak.lock()) work(*s);
  });
}

}  // namespace cateye
