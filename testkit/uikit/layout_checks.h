// Checks of a page's layout read from the shot's view tree alone (shot_checks.h says what a shot is): what a
// designer sees at a glance on a contact sheet and the tree already tells, with no picture to compare.
#pragma once

#include <string>
#include <vector>

#include "testkit/uikit/shot_checks.h"

namespace tk::checks {

// "textIntoView": no text runs into another view: two texts do not lie over each other, and a text does not
// cross the edge of a control beside it (a switch, a button, a field) that does not hold it whole; but texts
// with a backing between them, views that scroll under fixed ones and the page behind a pop-up's backdrop.
Failures textsIntoViews(const Shot& shot);

// "edgeMargin": the front page's texts and controls keep the margin the page keeps: none that is narrower than
// the screen touches its left or right edge (within a point) while at least two others of the page on that side
// keep a margin of 8 points or more. What scrolls sideways (a strip of tabs cut by its scroller) is not judged, nor
// a strip or a grid of views laid edge to edge across the screen (a tool bar, the live page's video windows), nor
// what a page lays against its edge on purpose (marginAllowances, each with why).
constexpr double kEdgeMarginPoints = 8;
struct MarginAllowance {
  std::string page;    // on this page
  std::string within;  // what lies inside the view of this accessibility identifier
  std::string reason;
};
const std::vector<MarginAllowance>& marginAllowances();
Failures controlsKeepMargin(const Shot& shot);

// "toastOverDialog": no toast or busy indicator over the window lies over a dialog's texts or controls (an open pop-up,
// or a backdrop over nine tenths of the screen holding a card): the dialog's words under a toast's box cannot be read
// while it stays, nor through it while it fades. Judged as a person sees it: any of a text under the box, or more
// than a few points of a control (a box that grazes a sheet's edge, every text whole, hides nothing). Not judged
// where a page shows the two together on purpose (toastAllowances, each with why).
struct ToastAllowance {
  std::string page;         // on this page (empty: any)
  std::string dialogHolds;  // over a dialog that holds a view of this class (empty: any)
  std::string reason;
  std::string toastKey = {};  // only a toast that says this key's text in the shown language (empty: any toast)
};
const std::vector<ToastAllowance>& toastAllowances();
Failures toastsOverDialogs(const Shot& shot);

// The three above, as shotFailures and the journeys' look run them.
Failures layoutFailures(const Shot& shot);

}  // namespace tk::checks
