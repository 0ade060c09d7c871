// What a settings page undoes of the channel and the facade's roles it shares with the pages over it, on an end of
// its own (a late reply, a connection report, a wait that runs out) that may come while a call's page covers it:
// the rules of app/devices/CoveredPage.h over the settings pages' port. In front each does what the page asks.
//
// Threads: main thread (the page's cover mark is the main loop's).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/CoveredPage.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "platform/uikit/view_controller.h"

namespace devsettings {

// The page's stop of channel `ch`, dated to when it last stood in front: a session a page over it has opened there
// since stays.
inline bool stopChannel(const UIViewController& page, int ch) {
  return DevSettingsSdk::shared()->disconnect(ch, coveredpage::stopMark(page));
}

// The facade's text-data role given up: whoever holds it while the page is in front, only the page's own while
// covered.
inline void giveUpTextRole(const UIViewController& page) {
  auto sdk = DevSettingsSdk::shared();
  if (coveredpage::inFront(page))
    sdk->setNbrNWTDDelegate({});
  else
    sdk->dropNbrNWTDDelegate(coveredpage::holder(page));
}

// The facade's connection role given up, as the text-data role is.
inline void giveUpConnectionRole(const UIViewController& page) {
  auto sdk = DevSettingsSdk::shared();
  if (coveredpage::inFront(page))
    sdk->setNbrNWHDelegate({});
  else
    sdk->dropNbrNWHDelegate(coveredpage::holder(page));
}

// Under a call's page, the pages from the root up to the call (the page among them) go from under it, and the call
// stays in front: a pop to the root would take the call away. True then; false when no call lies over the page, and
// the page goes back to the root as it does.
inline bool toRootFromUnderCall(const UIViewController& page) {
  auto nav = page.navigationController();
  if (!nav || !coveredpage::underCall(page)) return false;
  const auto stack = nav->viewControllers();
  std::vector<std::shared_ptr<UIViewController>> kept;
  bool above = false, call = false;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (stack[i].get() == &page) above = true;
    if (above && !call) call = coveredpage::isCallScreen(stack[i]);
    if (i == 0 || call) kept.push_back(stack[i]);
  }
  nav->setViewControllers(kept, false);
  return true;
}

// The toast of `key` that ends a settings action (a restart or a reset told), which a call's page coming over the pages
// of `nav` soon after would take off the window with everything over them: shown now unless a call screen is in front,
// and shown once none is, when one was or came within kPastCallsWatchSeconds of it (the longest a toast shows: a call
// asked for as the toast came shows a second or so later). Left waiting at most kPastCallsBoundSeconds.
inline constexpr double kPastCallsWatchSeconds = 3;
inline constexpr double kPastCallsBoundSeconds = 600;
void toastPastCalls(const std::shared_ptr<UINavigationController>& nav, const std::string& key);

}  // namespace devsettings
