/*
 * Lets the user edit alarm areas as polygons over a picture and send them back as settings. A read
 * fills resultMuDic, which is split into the models of areaNumberMuArray; each model gets a
 * MoreShapeView and a numbered button at the same index. Dragged corners live in the views, so
 * takeCornersBack has to copy them into the models before these are checked, compared, saved or
 * used to rebuild the views. firstAreaArray keeps copies from the last read or save, and BackClick
 * compares against them to find unsaved changes.
 */
#include "app/alarm/zones/HVSecondAlarmShapeViewController.h"

#include <cstdio>

#include "app/alarm/zones/ZonesCommon.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/text_utils.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

using zones::rgb;
using zones::S;
using zones::text;

namespace {

// Converts a length from a layout 720 wide: with S() at 360, 100 becomes 50.
double m720(double k) { return S() * k / 720; }
double tInset() { return zones::notched() ? 122 : 64; }

// The localised text carries one "%@" for the number; a text without one shows as it stands.
std::string format(const std::string& fmt, int n) { return tv::uikit::fillFirst(fmt, std::to_string(n)); }

// Makes a separate model object. Sharing the pointer would let edits change the reference copy
// too, and BackClick would never see a difference.
std::shared_ptr<QLKSecondShapeModel> copyOf(const QLKSecondShapeModel& m) {
  return std::make_shared<QLKSecondShapeModel>(m);
}

}  // namespace

HVSecondAlarmShapeViewController::HVSecondAlarmShapeViewController()
    : SecondRegionScreen(Look{zones::kShapeGuide, "pic_share_zh_Hans", "pic_share_zh_Hant", "pic_share_zh_en"}) {}

// Clears the state before anything is requested. creatSubView comes before getAlarmAreaData
// because didRead works on the buttons and the drawing area, which must exist by then.
void HVSecondAlarmShapeViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(text("second_seting_AlarmIntrusionMap"));
  view()->setBackgroundColor(UIColor::whiteColor());
  areaNumberMuArray.clear();
  firstAreaArray.clear();
  resultMuDic = Json::Value(Json::objectValue);
  selectNumber = 0;
  addNumber = 0;
  // The base's back button runs this screen's back check.
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backButton");
  back->addTarget(std::static_pointer_cast<HVSecondAlarmShapeViewController>(self()),
                  &HVSecondAlarmShapeViewController::BackClick, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(back)};
  buildSaveButton();
  saveItemButton->addTarget(std::static_pointer_cast<HVSecondAlarmShapeViewController>(self()),
                            &HVSecondAlarmShapeViewController::saveButton, UIControlEventTouchUpInside);
  creatSubView();
  getAlarmAreaData();
  captureImageMethod();
}

void HVSecondAlarmShapeViewController::creatSubView() {
  auto me = std::static_pointer_cast<HVSecondAlarmShapeViewController>(self());
  const CGRect b = view()->bounds();
  const double W = b.size.width, H = b.size.height;
  buildDrawingArea();
  deleteButton = std::make_shared<UIButton>(CGRectMake(m720(40), H - tInset() - m720(210), W - m720(80), m720(80)));
  deleteButton->setTitle(text("second_Intrusion_deleteArea"), UIControlStateNormal);
  deleteButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
  deleteButton->setBackgroundImage(zones::imageWithColor(rgb(255, 95, 95)), UIControlStateNormal);
  deleteButton->setBackgroundImage(zones::imageWithColor(rgb(229, 87, 87)), UIControlStateHighlighted);
  deleteButton->layer()->cornerRadius = m720(40);
  deleteButton->setClipsToBounds(true);
  deleteButton->setAccessibilityIdentifier("deleteButton");
  deleteButton->addTarget(me, &HVSecondAlarmShapeViewController::deleteButtonClick, UIControlEventTouchUpInside);
  view()->addSubview(deleteButton);

  buildHideButton();

  const double areaBottom = areaHeight();
  const CGRect d = deleteButton->frame();
  // Centres the row of squares, each 100 high in layout units, between the drawing area and the
  // delete button. The spacing fits four squares with margins of 80: at a width of 720 it is (720
  // - 160 - 400) / 3, about 53.3, and the fourth square ends at 640.
  selectButtonY = areaBottom + (d.origin.y - areaBottom) / 2 - m720(50);
  selectButtonSpacer = (W - 2 * m720(80) - 4 * m720(100)) / 3;
}

// `position` counts from 0 and goes into the tag, from which selectAreaButtonClick and areaButton
// get the area index back. The size and spacing come from creatSubView, which must have run.
std::shared_ptr<UIButton> HVSecondAlarmShapeViewController::makeSquare(long position) {
  const double side = m720(100);
  auto b = std::make_shared<UIButton>(
      CGRectMake(m720(80) + position * (side + selectButtonSpacer), selectButtonY, side, side));
  b->setTag(kButtonTagBase + position);
  view()->addSubview(b);
  buttons_.push_back(b);
  return b;
}

void HVSecondAlarmShapeViewController::creatSelectButton() {
  for (const auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  auto me = std::static_pointer_cast<HVSecondAlarmShapeViewController>(self());
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i) {
    auto b = makeSquare(static_cast<long>(i));
    b->setTitle(std::to_string(i + 1), UIControlStateNormal);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    b->setTitleColor(rgb(57, 57, 67), UIControlStateNormal);
    b->setBackgroundImage(UIImage::imageNamed("icon-area-n"), UIControlStateNormal);
    b->setBackgroundImage(UIImage::imageNamed("icon-area-s"), UIControlStateSelected);
    b->addTarget(me, &HVSecondAlarmShapeViewController::selectAreaButtonClick, UIControlEventTouchUpInside);
    b->setSelected(static_cast<int>(i) == selectNumber);
  }
  // The add button takes the place after the last area and is there only while free slots remain.
  // Its tag is one past the last area's, so looking up an existing area does not find it.
  if (addNumber >= 1) {
    auto b = makeSquare(static_cast<long>(areaNumberMuArray.size()));
    b->setBackgroundImage(UIImage::imageNamed("icon-areaS-n"), UIControlStateNormal);
    b->setBackgroundImage(UIImage::imageNamed("icon-area-p"), UIControlStateHighlighted);
    b->setAccessibilityIdentifier("addAreaButton");
    b->addTarget(me, &HVSecondAlarmShapeViewController::addAreaButtonClick, UIControlEventTouchUpInside);
  }
}

// Replaces the views with new ones made from the models, so corners dragged in the old views are
// lost unless takeCornersBack ran first. The chosen area is raised to the front, since a later
// view would otherwise cover it where they overlap.
void HVSecondAlarmShapeViewController::creatAreaZoomView() {
  for (const auto& v : views_) v->removeFromSuperview();
  views_.clear();
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i) {
    auto v = MoreShapeView::initWithFrame(backView->bounds());
    v->setTag(kAreaTagBase + static_cast<long>(i));
    backView->addSubview(v);
    v->setPointArray(areaNumberMuArray[i]->pointsMuArray);
    v->setIsEdit(areaNumberMuArray[i]->isEdit);
    v->changeShapeAllColor(static_cast<int>(i) != selectNumber);
    views_.push_back(v);
  }
  // A negative selectNumber turns into a huge index here, for which areaView returns null, so no
  // view is raised.
  if (auto sel = areaView(static_cast<size_t>(selectNumber)); sel && selectNumber >= 0)
    backView->bringSubviewToFront(sel);
  const bool any = !areaNumberMuArray.empty();
  deleteButton->setHidden(!any);
  hideButton->setHidden(!any);
  // With no areas left, the show-only-the-chosen mode is switched off as well; its button is
  // hidden now, and the mode would otherwise still apply to the next area added.
  if (!any) {
    hideButton->setSelected(false);
    hideMethodOperation();
  }
}

std::shared_ptr<MoreShapeView> HVSecondAlarmShapeViewController::areaView(size_t i) {
  return i < views_.size() ? views_[i] : nullptr;
}

std::shared_ptr<UIButton> HVSecondAlarmShapeViewController::areaButton(size_t i) {
  for (const auto& b : buttons_)
    if (b->tag() == kButtonTagBase + static_cast<long>(i)) return b;
  return nullptr;
}

// An area without a view keeps the corners its model already has.
void HVSecondAlarmShapeViewController::takeCornersBack() {
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i)
    if (auto v = areaView(i)) areaNumberMuArray[i]->pointsMuArray = v->pointArray();
}

// Turns the reply into models, scaled to the current drawing width, and takes the reference copies
// before the user can touch anything.
void HVSecondAlarmShapeViewController::didRead() {
  firstAreaArray.clear();
  addNumber = static_cast<int>(region::freeSlots(resultMuDic));
  areaNumberMuArray = region::splitAreas(resultMuDic, areaWidth());
  for (const auto& a : areaNumberMuArray) firstAreaArray.push_back(copyOf(*a));
  creatSelectButton();
  creatAreaZoomView();
}

// What was saved becomes the new reference, so going back right after a save asks nothing.
void HVSecondAlarmShapeViewController::didSave() {
  firstAreaArray.clear();
  for (const auto& a : areaNumberMuArray) firstAreaArray.push_back(copyOf(*a));
}

// Picks an area by its button's tag. The last call makes the show-only mode follow the choice:
// with hideButton selected, tapping button 2 leaves only views_[1] visible.
void HVSecondAlarmShapeViewController::selectAreaButtonClick(const std::shared_ptr<UIButton>& sender) {
  takeCornersBack();
  selectNumber = static_cast<int>(sender->tag() - kButtonTagBase);
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i) {
    const bool chosen = static_cast<int>(i) == selectNumber;
    if (auto b = areaButton(i)) b->setSelected(chosen);
    if (auto v = areaView(i)) v->changeShapeAllColor(!chosen);
  }
  if (auto v = areaView(static_cast<size_t>(selectNumber))) backView->bringSubviewToFront(v);
  hideMethodOperation();
}

void HVSecondAlarmShapeViewController::hideMethodOperation() {
  const bool only = hideButton && hideButton->isSelected();
  for (size_t i = 0; i < views_.size(); ++i) views_[i]->setHidden(only && static_cast<int>(i) != selectNumber);
}

// Index of the first area with fewer than kMinCorners corners, or -1 when there is none. It reads
// the models, so the corners must have been taken back before.
long HVSecondAlarmShapeViewController::shortArea() {
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i)
    if (areaNumberMuArray[i]->pointsMuArray.size() < kMinCorners) return static_cast<long>(i);
  return -1;
}

void HVSecondAlarmShapeViewController::showShortAlert(long index) {
  errorNumber = static_cast<int>(index + 1);
  showAlert(kCheckTag, text("second_Intrusion_shortAreaTip"), "", text("device_SDCardNoDesBtn"));
}

// A new area is allowed only when the existing ones have enough corners. The first that falls
// short is put back into editing and reported; those that pass are closed for editing.
void HVSecondAlarmShapeViewController::addAreaButtonClick() {
  takeCornersBack();
  for (size_t i = 0; i < areaNumberMuArray.size(); ++i) {
    auto& a = areaNumberMuArray[i];
    if (a->pointsMuArray.size() < kMinCorners) {
      a->isEdit = true;
      return showShortAlert(static_cast<long>(i));
    }
    a->isEdit = false;
  }
  if (addNumber <= 0) return;
  --addNumber;
  auto a = std::make_shared<QLKSecondShapeModel>();
  a->type = region::kAreaType;
  a->nIvpCheckMode = 0;
  // The new area starts with a single corner, at (180, 135) for a width of 360, and is checked
  // against kMinCorners at the next add or save.
  a->pointsMuArray = {CGPointMake(areaWidth() / 2, 0.375 * areaWidth())};
  a->isEdit = true;
  areaNumberMuArray.push_back(a);
  selectNumber = static_cast<int>(areaNumberMuArray.size()) - 1;
  rebuild();
}

void HVSecondAlarmShapeViewController::deleteButtonClick() {
  if (areaNumberMuArray.empty()) return;
  const bool only = areaNumberMuArray.size() == 1;
  // A last remaining area is always named as number 1 and has its own tag, so its answer can be
  // handled apart from that for one of several.
  showAlert(only ? kDeleteOnlyTag : kDeleteTag,
            format(text("second_Intrusion_sureDeleteArea"), only ? 1 : selectNumber + 1), text("cancel"), text("sure"));
}

void HVSecondAlarmShapeViewController::saveButton() {
  // The areas are written into the dictionary that was read, so without a successful read there is
  // nothing to build on. The corners are taken back before shortArea, which would otherwise judge
  // old ones. rebuildAreas gets the same width as splitAreas did, because the corners are in view
  // coordinates.
  if (!readSucceeded) return;
  isOut = true;
  takeCornersBack();
  if (long i = shortArea(); i >= 0) return showShortAlert(i);
  setTimer();
  ProgressHUD::show("", false);
  region::rebuildAreas(resultMuDic, areaNumberMuArray, areaWidth());
  sendSave();
}

// A different number of areas settles the question at once; otherwise corners are compared in
// order and exactly, so the smallest move counts. Where corner counts differ, `changed` is set
// first and keeps the inner loop from reading past the end of `was`.
void HVSecondAlarmShapeViewController::BackClick() {
  bool changed = areaNumberMuArray.size() != firstAreaArray.size();
  if (!changed) {
    takeCornersBack();
    for (size_t i = 0; i < areaNumberMuArray.size() && !changed; ++i) {
      const auto& now = areaNumberMuArray[i]->pointsMuArray;
      const auto& was = firstAreaArray[i]->pointsMuArray;
      if (now.size() != was.size()) changed = true;
      for (size_t k = 0; k < now.size() && !changed; ++k) changed = now[k].x != was[k].x || now[k].y != was[k].y;
    }
  }
  if (!changed) return leave();
  showAlert(kUnsavedTag, text("second_Intrusion_different"), text("second_Intrusion_different_cancel"),
            text("second_Intrusion_different_sure"));
}

void HVSecondAlarmShapeViewController::takeViewsBack() { takeCornersBack(); }

size_t HVSecondAlarmShapeViewController::regionCount() const { return areaNumberMuArray.size(); }

// `index` must be below regionCount(). Only the model goes; later areas move down by one, so the
// views and buttons no longer match until they are built again.
void HVSecondAlarmShapeViewController::eraseRegion(size_t index) {
  areaNumberMuArray.erase(areaNumberMuArray.begin() + static_cast<long>(index));
}
