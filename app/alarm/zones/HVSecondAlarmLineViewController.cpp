/*
 * Runs the screen on which the user adds, selects, directs, deletes and saves lines over the
 * camera picture. didRead() turns the configuration in resultMuDic into models in
 * areaNumberMuArray and keeps copies in firstAreaArray to detect changes. Model, tab and line view
 * belong together by index, and selectNumber is the index of the selected one. Dragging changes
 * only the views, so copyBack() must run before the models' points are compared, saved or used to
 * rebuild the views. Saving writes the models back into resultMuDic and sends it.
 */
#include "app/alarm/zones/HVSecondAlarmLineViewController.h"

#include <cmath>

#include "app/alarm/zones/ZonesCommon.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/text_utils.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text.h"

using zones::rgb;
using zones::text;
using zones::u;

namespace {

// The position in this list is the value stored in nIvpCheckMode and also the index of the
// direction button.
const char* const kDirectionKeys[] = {"second_tripWire_A->B", "second_tripWire_B->A", "second_tripWire_AB"};

// The localised text carries one "%@" for the number; a text without one shows as it stands.
std::string format(const std::string& fmt, int n) { return tv::uikit::fillFirst(fmt, std::to_string(n)); }

// The same range that AlarmLineView accepts for its marker; any other value counts as no direction
// yet.
bool directed(const QLKSecondLineModel& m) { return m.nIvpCheckMode >= 0 && m.nIvpCheckMode <= 2; }

// Makes an object of its own, so that later edits to the model do not reach the copy.
std::shared_ptr<QLKSecondLineModel> copyOf(const QLKSecondLineModel& m) {
  return std::make_shared<QLKSecondLineModel>(m);
}

}  // namespace

HVSecondAlarmLineViewController::HVSecondAlarmLineViewController()
    : SecondRegionScreen(Look{zones::kLineGuide, "pic_line_zh_Hans", "pic_line_zh_Hant", "pic_line_en"}) {}

void HVSecondAlarmLineViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(text("second_tripWire_title"));
  view()->setBackgroundColor(UIColor::whiteColor());
  // Starts with no lines, an empty configuration and no free slots, so until a read fills them
  // there is nothing to select or add.
  areaNumberMuArray.clear();
  resultMuDic = Json::Value(Json::objectValue);
  selectNumber = 0;
  addNumber = 0;
  auto me = std::static_pointer_cast<HVSecondAlarmLineViewController>(self());
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backButton");
  back->addTarget(me, &HVSecondAlarmLineViewController::BackClick, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(back)};
  rightBarItem();
  // The controls must exist before the data is asked for, because creatAreaZoomView() uses
  // backView, deleteButton, hideButton and borthView without checking them.
  creatSubView();
  getAlarmAreaData();
  captureImageMethod();
}

void HVSecondAlarmLineViewController::rightBarItem() {
  buildSaveButton();
  saveItemButton->addTarget(std::static_pointer_cast<HVSecondAlarmLineViewController>(self()),
                            &HVSecondAlarmLineViewController::saveButton, UIControlEventTouchUpInside);
}

// Stacks the screen from the top: the picture, a row of u(100) for the tabs, a grey band of u(20),
// the three direction buttons and the delete button near the bottom. The tabs themselves come
// later, from creatSelectButton().
void HVSecondAlarmLineViewController::creatSubView() {
  auto me = std::static_pointer_cast<HVSecondAlarmLineViewController>(self());
  const CGRect b = view()->bounds();
  const double W = b.size.width, H = b.size.height;
  buildDrawingArea();
  const double areaBottom = areaHeight();
  borthView = std::make_shared<UIView>(CGRectMake(0, areaBottom + u(100), W, u(20)));
  borthView->setBackgroundColor(rgb(247, 248, 249));
  view()->addSubview(borthView);

  const double inset = zones::notched() ? 122 : 64;
  // The lower edge of the button lies inset + u(130) above the bottom of the view.
  deleteButton = std::make_shared<UIButton>(CGRectMake(u(40), H - inset - u(130) - u(80), W - u(80), u(80)));
  deleteButton->setTitle(text("second_Intrusion_deleteArea"), UIControlStateNormal);
  deleteButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  deleteButton->setBackgroundImage(zones::imageWithColor(rgb(255, 95, 95)), UIControlStateNormal);
  deleteButton->setBackgroundImage(zones::imageWithColor(rgb(229, 87, 87)), UIControlStateHighlighted);
  deleteButton->layer()->cornerRadius = u(40);
  deleteButton->setClipsToBounds(true);
  deleteButton->setAccessibilityIdentifier("deleteButton");
  deleteButton->addTarget(me, &HVSecondAlarmLineViewController::deleteButtonClick, UIControlEventTouchUpInside);
  view()->addSubview(deleteButton);

  const double stripBottom = areaBottom + u(120);
  const double top = deleteButton->frame().origin.y;
  // Shares the width left by two margins and three buttons between the two gaps. Where u() returns
  // its argument and W is 750, the gap is 85, the buttons start at 80, 305 and 530, and the last
  // ends at 670, one margin from the edge.
  const double gap = (W - 2 * u(80) - 3 * u(140)) / 2;
  for (int d = 0; d < 3; ++d) {
    auto btn = std::make_shared<UIButton>(
        CGRectMake(u(80) + d * (u(140) + gap), stripBottom + (top - stripBottom) / 2 - u(70), u(140), u(140)));
    btn->layer()->cornerRadius = u(70);
    btn->setClipsToBounds(true);
    btn->setTitle(text(kDirectionKeys[d]), UIControlStateNormal);
    btn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    btn->titleLabel()->setNumberOfLines(0);
    btn->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
    // The tag carries the direction; orientationButtonClick() subtracts the base again to get 0, 1
    // or 2.
    btn->setTag(kDirectionTagBase + d);
    btn->addTarget(me, &HVSecondAlarmLineViewController::orientationButtonClick, UIControlEventTouchUpInside);
    btn->setHidden(true);
    view()->addSubview(btn);
    directionButtons.push_back(btn);
  }
  colourDirections();

  // Must come before the loop below, which hides hideButton along with the others.
  buildHideButton();
  // Before the read there are no lines: the controls that act on one wait for them.
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{deleteButton, hideButton, borthView}) v->setHidden(true);
}

// Measures at size 17 although the tabs draw at 15, which leaves a little room around the title.
// One digit is enough for the sample as long as the line numbers have one digit.
double HVSecondAlarmLineViewController::tabWidth() const {
  return std::ceil(sizeWithAttributes(text("area") + "4", {{NSFontAttributeName, UIFont::systemFontOfSize(17)}}).width);
}

void HVSecondAlarmLineViewController::colourDirections() {
  // With no valid selection the value is -1, which matches no button, so none is lit. A line
  // without a direction lights none either, its mode being outside 0 to 2.
  const int chosen = selectNumber >= 0 && static_cast<size_t>(selectNumber) < areaNumberMuArray.size()
                         ? areaNumberMuArray[selectNumber]->nIvpCheckMode
                         : -1;
  for (int d = 0; d < static_cast<int>(directionButtons.size()); ++d) {
    const bool lit = d == chosen;
    directionButtons[d]->setBackgroundColor(lit ? rgb(255, 240, 241) : rgb(248, 248, 249));
    directionButtons[d]->setTitleColor(lit ? rgb(255, 108, 112) : rgb(94, 94, 109), UIControlStateNormal);
  }
}

void HVSecondAlarmLineViewController::slideBarUnder(const std::shared_ptr<UIButton>& tab) {
  if (!slipView || !tab) return;
  slipView->setHidden(false);
  const CGRect f = tab->frame();
  // The animation holds the bar weakly and the tab's frame by value, so it keeps neither view
  // alive and does not depend on the tab still existing.
  std::weak_ptr<UIView> bar = slipView;
  UIView::animateWithDuration(0.25, [bar, f] {
    if (auto b = bar.lock())
      b->setCenter(CGPointMake(f.origin.x + f.size.width / 2, f.origin.y + f.size.height - u(13)));
  });
}

// Builds the tabs and the add button anew from areaNumberMuArray, selectNumber and addNumber, so
// those must be up to date before the call.
void HVSecondAlarmLineViewController::creatSelectButton() {
  for (const auto& t : tabs_) t->removeFromSuperview();
  tabs_.clear();
  if (addButton_) addButton_->removeFromSuperview();
  addButton_.reset();
  auto me = std::static_pointer_cast<HVSecondAlarmLineViewController>(self());
  const double g = tabWidth();
  const double areaBottom = areaHeight();
  const CGRect b = view()->bounds();
  const double W = b.size.width, H = b.size.height;
  // The bar is made once and kept through rebuilds, so it can slide from its old place to the new
  // tab.
  if (!slipView) {
    slipView = std::make_shared<UIView>(CGRectMake(g / 2 + u(40) - u(15), areaBottom + u(100) - u(13), u(30), u(6)));
    slipView->layer()->cornerRadius = u(3);
    slipView->setBackgroundColor(rgb(50, 54, 58));
    slipView->setHidden(true);
    view()->addSubview(slipView);
  }
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i) {
    // Tabs repeat every g + u(60) from a margin of u(40). Where u() returns its argument and g is
    // 50, the third tab starts at 100 + 40 + 120 = 260.
    auto t = std::make_shared<UIButton>(CGRectMake(g * i + u(40) + u(60) * i, areaBottom, g, u(100)));
    t->setTitle(text("area") + std::to_string(i + 1), UIControlStateNormal);
    t->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    t->setTitleColor(rgb(110, 114, 118), UIControlStateNormal);
    t->setTitleColor(rgb(50, 54, 58), UIControlStateSelected);
    t->setTag(kTabTagBase + static_cast<long>(i));
    t->addTarget(me, &HVSecondAlarmLineViewController::selectAreaButtonClick, UIControlEventTouchUpInside);
    view()->addSubview(t);
    tabs_.push_back(t);
    if (static_cast<int>(i) == selectNumber) {
      t->setSelected(true);
      slideBarUnder(t);
    }
  }
  // Without a free slot there is no add button. With lines present it is a small one at the right
  // of the tab row; with none it is a big one in the middle of the space below the picture.
  if (addNumber >= 1) {
    if (!areaNumberMuArray.empty()) {
      auto picture = UIImage::imageNamed("btn_line_small_n");
      const double pw = picture ? picture->size().width : 0;
      // The extra half difference makes up for the empty border around a centred picture, so that
      // the picture's right edge, not the button's, lies u(40) from the side of the screen.
      addButton_ = std::make_shared<UIButton>(CGRectMake(W - u(140) + (u(100) - pw) / 2, areaBottom, u(100), u(100)));
      addButton_->setImage(picture, UIControlStateNormal);
      addButton_->setImage(UIImage::imageNamed("btn_line_small_p"), UIControlStateHighlighted);
    } else {
      const double inset = zones::notched() ? 34 : 0;
      addButton_ =
          std::make_shared<UIButton>(CGRectMake((W - 80) / 2, areaBottom + (H - inset - areaBottom) / 2 - 40, 80, 80));
      addButton_->setImage(UIImage::imageNamed("btn_line_big_n"), UIControlStateNormal);
      addButton_->setImage(UIImage::imageNamed("btn_line_big_p"), UIControlStateHighlighted);
    }
    addButton_->setTag(kTabTagBase + static_cast<long>(areaNumberMuArray.size()));
    addButton_->setAccessibilityIdentifier("addAreaButton");
    addButton_->addTarget(me, &HVSecondAlarmLineViewController::addAreaButtonClick, UIControlEventTouchUpInside);
    view()->addSubview(addButton_);
  }
}

// Replaces all line views with new ones built from the models. Positions dragged since the last
// copyBack() would be lost here, so callers copy them first.
void HVSecondAlarmLineViewController::creatAreaZoomView() {
  for (const auto& v : views_) v->removeFromSuperview();
  views_.clear();
  const bool any = !areaNumberMuArray.empty();
  for (const auto& d : directionButtons) d->setHidden(!any);
  colourDirections();
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i) {
    const auto& r = areaNumberMuArray[i];
    // The model stores only the two ends; the centre is always derived as their midpoint.
    const CGPoint c = CGPointMake((r->firstPoint.x + r->otherPoint.x) / 2, (r->firstPoint.y + r->otherPoint.y) / 2);
    auto v = AlarmLineView::initWithFrame(backView->bounds(), r->firstPoint, c, r->otherPoint);
    v->setTag(kLineTagBase + static_cast<long>(i));
    backView->addSubview(v);
    v->changeLineColor(static_cast<int>(i) == selectNumber);
    views_.push_back(v);
  }
  // Comes after changeLineColor() above, because the marker takes its colour and its labels from
  // the selection. Lines without a direction are left as they are and keep their handles.
  for (size_t i = 0; i < views_.size(); ++i)
    views_[i]->addOrientationViewOrientation(areaNumberMuArray[i]->nIvpCheckMode);
  // Every line view covers the whole picture, so the one in front takes the touches; the selected
  // line has to be there for its handles to respond. A negative selectNumber becomes a huge index,
  // for which lineView() returns null.
  if (auto sel = lineView(static_cast<size_t>(selectNumber)); sel && selectNumber >= 0)
    backView->bringSubviewToFront(sel);
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{deleteButton, hideButton, borthView}) v->setHidden(!any);
  if (slipView) slipView->setHidden(!any);
  // Leaves the filter off when the last line is gone, so it is not still on when a new one is
  // added.
  if (!any) hideButton->setSelected(false);
}

std::shared_ptr<AlarmLineView> HVSecondAlarmLineViewController::lineView(size_t i) {
  return i < views_.size() ? views_[i] : nullptr;
}

std::shared_ptr<UIButton> HVSecondAlarmLineViewController::tab(size_t i) {
  return i < tabs_.size() ? tabs_[i] : nullptr;
}

// The views hold the current ends while the user drags; this brings them into the models. An index
// without a view is skipped, which keeps the model's own points.
void HVSecondAlarmLineViewController::copyBack() {
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i)
    if (auto v = lineView(i)) {
      areaNumberMuArray[i]->firstPoint = v->firstPoint;
      areaNumberMuArray[i]->otherPoint = v->otherPoint;
    }
}

void HVSecondAlarmLineViewController::didRead() {
  firstAreaArray.clear();
  // The free slots are counted from the configuration as read; addAreaButtonClick() then counts
  // them down.
  addNumber = static_cast<int>(region::freeSlots(resultMuDic));
  areaNumberMuArray = region::splitLines(resultMuDic, areaWidth());
  // Copies are needed here: with shared pointers to the same models, BackClick() would compare
  // each line with itself and never find a change.
  for (const auto& l : areaNumberMuArray) firstAreaArray.push_back(copyOf(*l));
  selectNumber = 0;
  creatSelectButton();
  creatAreaZoomView();
}

// Switches the selection without rebuilding tabs or views. selectNumber is set before the rest
// because the colours, the front view and the filter all depend on it.
void HVSecondAlarmLineViewController::selectAreaButtonClick(const std::shared_ptr<UIButton>& sender) {
  copyBack();
  selectNumber = static_cast<int>(sender->tag() - kTabTagBase);
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i) {
    const bool chosen = static_cast<int>(i) == selectNumber;
    if (auto t = tab(i)) t->setSelected(chosen);
    if (auto v = lineView(i)) v->changeLineColor(chosen);
  }
  slideBarUnder(sender);
  // All markers are rebuilt, not just two, and only after the colours have been set: the selected
  // one shows "A" and "B" on red, the others a shorter blue one with the picture alone.
  for (size_t i = 0; i < views_.size(); ++i)
    views_[i]->addOrientationViewOrientation(areaNumberMuArray[i]->nIvpCheckMode);
  colourDirections();
  if (auto v = lineView(static_cast<size_t>(selectNumber))) backView->bringSubviewToFront(v);
  hideMethodOperation();
}

// Gives the index of the first line without a direction, or -1 when all have one.
long HVSecondAlarmLineViewController::undirected() {
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i)
    if (!directed(*areaNumberMuArray[i])) return static_cast<long>(i);
  return -1;
}

void HVSecondAlarmLineViewController::showDirectionAlert(long index) {
  // Users count lines from 1, as on the tabs, so index 0 is shown as 1.
  errorNumber = static_cast<int>(index + 1);
  showAlert(kCheckTag, format(text("second_tripWire_sureDirection"), errorNumber), "", text("sure"));
}

void HVSecondAlarmLineViewController::addAreaButtonClick() {
  copyBack();
  // A new line is refused while an earlier one lacks a direction; the alert names that line. At
  // most one undirected line can therefore be added at a time.
  if (long i = undirected(); i >= 0) return showDirectionAlert(i);
  if (addNumber <= 0) return;
  --addNumber;
  const double pw = areaWidth(), ph = areaHeight();
  auto l = std::make_shared<QLKSecondLineModel>();
  l->type = region::kLineType;
  l->nIvpCheckMode = region::kNoDirection;
  // The new line is level, 100 long and centred in the picture: for a picture of 300 by 200 it
  // runs from (100,100) to (200,100).
  l->firstPoint = CGPointMake(pw / 2 - 50, ph / 2);
  l->otherPoint = CGPointMake(pw / 2 + 50, ph / 2);
  areaNumberMuArray.push_back(l);
  selectNumber = static_cast<int>(areaNumberMuArray.size()) - 1;
  rebuild();
}

// Stores the direction in the selected model and shows it on its view at once. From then on the
// line's handles are hidden, so its position is settled, while the direction can still be changed
// with these buttons.
void HVSecondAlarmLineViewController::orientationButtonClick(const std::shared_ptr<UIButton>& sender) {
  const int d = static_cast<int>(sender->tag() - kDirectionTagBase);
  auto v = selectNumber >= 0 ? lineView(static_cast<size_t>(selectNumber)) : nullptr;
  if (!v) return;
  areaNumberMuArray[selectNumber]->nIvpCheckMode = d;
  colourDirections();
  v->addOrientationViewOrientation(d);
}

// With the hide button on, only the selected line remains visible; with it off, all show. It has
// to run again after each change of selection.
void HVSecondAlarmLineViewController::hideMethodOperation() {
  const bool only = hideButton && hideButton->isSelected();
  for (size_t i = 0; i < views_.size(); ++i) views_[i]->setHidden(only && static_cast<int>(i) != selectNumber);
}

// Only asks; no line is removed here. The tag tells the deletion of the last remaining line from
// an ordinary one.
void HVSecondAlarmLineViewController::deleteButtonClick() {
  if (areaNumberMuArray.empty()) return;
  showAlert(areaNumberMuArray.size() == 1 ? kDeleteOnlyTag : kDeleteTag,
            format(text("second_tripWire_sureDelete"), selectNumber + 1), text("cancel"), text("sure"));
}

void HVSecondAlarmLineViewController::saveButton() {
  // Before a successful read resultMuDic does not hold the camera's configuration, so there is
  // nothing to write the lines into.
  if (!readSucceeded) return;
  copyBack();
  if (long i = undirected(); i >= 0) return showDirectionAlert(i);
  setTimer();
  ProgressHUD::show("", false);
  // The ends must already be copied back and every line directed at this point, since the
  // configuration is filled from the models, with the picture width given for the conversion.
  region::rebuildLines(resultMuDic, areaNumberMuArray, areaWidth());
  sendSave();
}

void HVSecondAlarmLineViewController::BackClick() {
  copyBack();
  bool same = areaNumberMuArray.size() == firstAreaArray.size();
  for (size_t i = 0; same && i < areaNumberMuArray.size(); ++i) {
    const auto& a = *areaNumberMuArray[i];
    const auto& b = *firstAreaArray[i];
    // Exact comparison works because copyBack() hands an untouched line's coordinates back
    // unchanged. Lines are compared by index, so deleting the first of two and adding another
    // counts as a change even though the number is the same.
    same = a.firstPoint.x == b.firstPoint.x && a.firstPoint.y == b.firstPoint.y && a.otherPoint.x == b.otherPoint.x &&
           a.otherPoint.y == b.otherPoint.y && a.nIvpCheckMode == b.nIvpCheckMode;
  }
  if (same) return leave();
  showAlert(kUnsavedTag, text("second_Intrusion_different"), text("second_Intrusion_different_cancel"),
            text("second_Intrusion_different_sure"));
}

void HVSecondAlarmLineViewController::takeViewsBack() { copyBack(); }

size_t HVSecondAlarmLineViewController::regionCount() const { return areaNumberMuArray.size(); }

// Expects an index below regionCount(). Only the model goes; tabs and views keep the old numbering
// until they are rebuilt, and selectNumber is left for the caller to adjust.
void HVSecondAlarmLineViewController::eraseRegion(size_t index) {
  areaNumberMuArray.erase(areaNumberMuArray.begin() + static_cast<long>(index));
}
