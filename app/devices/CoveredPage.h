// What a page may still undo of the device state it shares with the pages over it.
//
// A page that another page covers (a call screen pushed over it) can still come to an end of its own: its file
// plays to the end, a time-out fires, a failure is reported. The page in front may have taken the same local
// channel, the facade's roles and the talk meanwhile. So a page's teardown is dated to the moment it last stood in
// front: in front it acts as it asks; covered (or already leaving) it
//   - stops a channel with the order mark taken as it went under (`stopMark`), which ends the sessions the channel
//     carried then and never one a page over it has opened since (the facade's dated stop);
//   - sends nothing more to a channel that a page over it has opened since (`channelTakenOver`): no sound or talk
//     switched off, no picture hidden on the session of the page in front;
//   - gives up a facade role only while it still holds it (`giveUpRole`), never the role of the page in front;
//   - leaves from under a call screen over it rather than popping back to itself (`underCall`).
// A page that connects its channel again by itself while its own pages cover it dates its stop to the moment a call
// screen came over it instead (`stopMarkBeforeCall`).
//
// Threads: main thread (the page's cover mark is the main loop's); the facade calls may be made from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/devices/FacadeRoles.h"
#include "app/shell/AppDelegate.h"
#include "platform/uikit/view_controller.h"
#include "sdk/QLKNimbrelSDK.h"

namespace coveredpage {

// Whether the page stands in front (no page covers it and it is not leaving).
inline bool inFront(const UIViewController& page) { return page.coveredSince() == 0; }

// The order mark a stop the page asks for carries: now while it is in front, else the moment it went under. Taken
// on the main thread when the stop is asked for, also when the stop itself goes out from a worker.
inline uint64_t stopMark(const UIViewController& page) {
  const uint64_t covered = page.coveredSince();
  return covered != 0 ? covered : QLKNimbrelSDK::issueMark();
}

// Whether a page over `page` has opened a session on the channel since `page` went under.
inline bool channelTakenOver(const UIViewController& page, int localChannel) {
  const uint64_t covered = page.coveredSince();
  return covered != 0 && QLKNimbrelSDK::shareQLKNimbrelSDK()->channelOpenedSince(localChannel, covered);
}

// A call screen: a door bell's, a cat-eye's or a K7's, which the shell pushes over whatever page is in front when one
// rings.
inline bool isCallScreen(const std::shared_ptr<UIViewController>& vc) {
  const std::string name = shellScreenName(vc);
  return name == "HVBellPushAlarmViewController" || name == "HVSmartViewController" || name == "HVIPCK7ViewController";
}

// Whether a call screen lies over the page on its stack. A page that would pop back to itself on an end of its own (a
// playback's end, a failure) leaves the call in front instead: the pages it pops back over are its own.
inline bool underCall(const UIViewController& page) {
  auto nav = page.navigationController();
  if (!nav) return false;
  bool above = false;
  for (const auto& vc : nav->viewControllers()) {
    if (vc.get() == &page) {
      above = true;
      continue;
    }
    if (above && isCallScreen(vc)) return true;
  }
  return false;
}

// The order mark taken as the first call screen over the page began to cover what lay beneath it, 0 when no call
// screen lies over the page.
inline uint64_t callSince(const UIViewController& page) {
  auto nav = page.navigationController();
  if (!nav) return 0;
  const auto stack = nav->viewControllers();
  bool above = false;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (stack[i].get() == &page) {
      above = true;
      continue;
    }
    if (above && isCallScreen(stack[i])) {
      const uint64_t beneath = stack[i - 1]->coveredSince();
      return beneath != 0 ? beneath : page.coveredSince();
    }
  }
  return 0;
}

// The stop mark of a page that connects its channel again by itself while its own pages cover it (a settings hub
// beneath a row's page, a door bell's settings root): those sessions are its own, so its stop is dated to the moment
// a call screen came over it (which ends them and leaves the call's), and is now while none has.
inline uint64_t stopMarkBeforeCall(const UIViewController& page) {
  const uint64_t call = callSince(page);
  return call != 0 ? call : QLKNimbrelSDK::issueMark();
}

// The object a page holds a facade role as (whichever of its bases the role is held through).
inline const void* holder(const UIViewController& page) { return dynamic_cast<const void*>(&page); }

// `role` given up by the page: cleared, whoever holds it, while the page is in front; only while the page itself
// holds it otherwise.
template <typename T>
void giveUpRole(const UIViewController& page, std::weak_ptr<T>& role) {
  if (inFront(page))
    QLKNimbrelSDK::shareQLKNimbrelSDK()->setRole(role, std::weak_ptr<T>());
  else
    facaderoles::dropIf(role, holder(page));
}

}  // namespace coveredpage
