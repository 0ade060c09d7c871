#include "app/uikit/HVPanelAlerts.h"

#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/ViewFrame.h"
#include "platform/foundation/bundle.h"

namespace {
std::shared_ptr<UIColor> green() { return rgb(40, 192, 153); }
}  // namespace

HVPanelFrame::HVPanelFrame(CGRect frame, const std::string& title, const char* header) : UIView(frame) {
  double w = frame.size.width, h = frame.size.height;
  setBackgroundColor(UIColor::clearColor());
  headerView = std::make_shared<UIImageView>(UIImage::imageNamed(header));
  headerView->setFrame(CGRectMake((w - 74) / 2, 7, 74, 64));
  addSubview(headerView);
  panel = std::make_shared<UIView>(CGRectMake(0, 64, w, h - 64));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  addSubview(panel);
  titleLabel = std::make_shared<UILabel>(CGRectMake(10, 10, w - 20, 20));
  titleLabel->setFont(UIFont::systemFontOfSize(20));
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  titleLabel->setTextColor(rgb(33, 201, 184));
  titleLabel->setText(title);
  panel->addSubview(titleLabel);
}

std::shared_ptr<UIButton> HVPanelFrame::addButton(const std::string& key, CGRect frame, bool filled, long tag) {
  auto b = std::make_shared<UIButton>(frame);
  b->setTitle(NSLocalizedString(key), UIControlStateNormal);
  b->layer()->cornerRadius = 5;
  if (filled) {
    b->setBackgroundColor(green());
    b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  } else {
    b->layer()->borderWidth = 1;
    b->layer()->borderColor = green();
    b->setTitleColor(green(), UIControlStateNormal);
  }
  b->setTag(tag);
  std::weak_ptr<UIView> weak = shared_from_this();
  b->addAction(
      [weak](UIControl& sender) {
        auto self = std::static_pointer_cast<HVPanelFrame>(weak.lock());
        if (self) self->btnClicked(std::static_pointer_cast<UIButton>(sender.shared_from_this()));
      },
      UIControlEventTouchUpInside);
  panel->addSubview(b);
  return b;
}

void HVPanelFrame::closeContainer() {
  if (auto container = superview()) container->removeFromSuperview();
}

std::shared_ptr<HVAlertView> HVAlertView::initWithFrame(CGRect frame, const std::string& title,
                                                        const std::shared_ptr<UIView>& view, int buttonType) {
  auto a = std::make_shared<HVAlertView>(frame, title);
  double w = frame.size.width, ph = ViewFrame::height(*a->panel);
  if (view) {
    view->setFrame(CGRectMake(10, ViewFrame::bottom(*a->titleLabel) + 10, w - 20, ph - 90));
    a->panel->addSubview(view);
  }
  if (buttonType == 0) {
    a->addButton("cancel", CGRectMake(40, ph - 40, 80, 30), false, 101);
    a->addButton("sure", CGRectMake(w - 110, ph - 40, 80, 30), true, 102);
  } else if (buttonType == 1) {
    a->addButton("sure", CGRectMake(10, ph - 40, w - 20, 30), false, 101);
  }
  return a;
}

void HVAlertView::btnClicked(const std::shared_ptr<UIButton>& sender) {
  auto keep = shared_from_this();
  if (sender->tag() != 101 && action) action();
  closeContainer();
}

std::shared_ptr<HVAlertListView> HVAlertListView::initWithFrame(CGRect frame, const std::string& titile,
                                                                const std::vector<std::string>& array,
                                                                int selectedIndex) {
  auto a = std::make_shared<HVAlertListView>(frame, titile);
  a->rows_ = array;
  double w = frame.size.width, ph = ViewFrame::height(*a->panel);
  a->scrollView =
      std::make_shared<UIScrollView>(CGRectMake(10, ViewFrame::bottom(*a->titleLabel) + 10, w - 20, ph - 90));
  a->scrollView->setContentSize(CGSizeMake(w - 20, 35.0 * static_cast<double>(array.size()) + 20));
  a->panel->addSubview(a->scrollView);
  long n = static_cast<long>(array.size());
  long chosen = (selectedIndex >= 0 && selectedIndex < n) ? selectedIndex : n - 1;
  a->selectedIndex = chosen < 0 ? 0 : static_cast<int>(chosen);
  double sw = ViewFrame::width(*a->scrollView);
  std::weak_ptr<HVAlertListView> weak = a;
  for (long i = 0; i < n; ++i) {
    auto label = std::make_shared<UILabel>(CGRectMake(10, 35.0 * static_cast<double>(i) + 10, w - 75, 25));
    label->setText(array[static_cast<size_t>(i)]);
    label->setTextColor(rgb(104, 104, 104));
    a->scrollView->addSubview(label);
    auto choice = std::make_shared<UIButton>(CGRectMake(ViewFrame::right(*label) + 10, ViewFrame::top(*label), 25, 25));
    choice->setImage(UIImage::imageNamed("no_select_Icon"), UIControlStateNormal);
    choice->setImage(UIImage::imageNamed("select_Icon"), UIControlStateSelected);
    choice->setTag(301 + i);
    choice->setSelected(i == chosen);
    choice->addAction(
        [weak](UIControl& sender) {
          if (auto self = weak.lock())
            self->buttonClicked(std::static_pointer_cast<UIButton>(sender.shared_from_this()));
        },
        UIControlEventTouchUpInside);
    a->scrollView->addSubview(choice);
    auto line = std::make_shared<UIView>(CGRectMake(10, ViewFrame::bottom(*label) + 5, sw - 20, 1));
    line->setBackgroundColor(rgb(229, 229, 229));
    a->scrollView->addSubview(line);
  }
  a->addButton("cancel", CGRectMake(20, ph - 40, 80, 30), false, 101);
  a->addButton("sure", CGRectMake(w - 100, ph - 40, 80, 30), true, 102);
  return a;
}

void HVAlertListView::buttonClicked(const std::shared_ptr<UIButton>& sender) {
  if (auto old = std::dynamic_pointer_cast<UIButton>(scrollView->viewWithTag(301 + selectedIndex)))
    old->setSelected(false);
  selectedIndex = static_cast<int>(sender->tag() - 301);
  sender->setSelected(true);
}

void HVAlertListView::btnClicked(const std::shared_ptr<UIButton>& sender) {
  auto keep = shared_from_this();
  if (sender->tag() == 102) {
    if (auto d = alertSureClickDelegate) {
      d->alertSureCallBackWithIndex(selectedIndex);
      d->alertListView(*this, selectedIndex);
    }
  } else {
    ProgressHUD::dismiss();
  }
  closeContainer();
}

std::shared_ptr<HVBottomAlertView> HVBottomAlertView::initWithFrame(CGRect frame, const std::string& title) {
  auto v = std::make_shared<HVBottomAlertView>(frame);
  double w = frame.size.width;
  v->setBackgroundColor(rgb(249, 249, 249));
  auto line = [&](double y) {
    auto l = std::make_shared<UIView>(CGRectMake(0, y, w, 0.5));
    l->setBackgroundColor(rgb(234, 234, 234));
    v->addSubview(l);
  };
  line(0);
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, w, 45));
  label->setBackgroundColor(UIColor::whiteColor());
  label->setFont(UIFont::systemFontOfSize(12));
  label->setNumberOfLines(0);
  label->setTextColor(rgb(178, 178, 178));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(title);
  v->addSubview(label);
  line(45);
  std::weak_ptr<HVBottomAlertView> weak = v;
  auto button = [&](const char* key, double y, const std::shared_ptr<UIColor>& color, long tag) {
    auto b = std::make_shared<UIButton>(CGRectMake(0, y, w, 45));
    b->setBackgroundColor(UIColor::whiteColor());
    b->setTitle(NSLocalizedString(key), UIControlStateNormal);
    b->setTitleColor(color, UIControlStateNormal);
    b->setTag(tag);
    b->addAction(
        [weak](UIControl& sender) {
          if (auto self = weak.lock()) self->btnClicked(std::static_pointer_cast<UIButton>(sender.shared_from_this()));
        },
        UIControlEventTouchUpInside);
    v->addSubview(b);
    return b;
  };
  v->deleteButton = button("delete", 45.5, UIColor::redColor(), 101);
  line(90.5);
  line(98);
  v->cancelButton = button("cancel", 98.5, rgb(114, 114, 114), 102);
  return v;
}

void HVBottomAlertView::btnClicked(const std::shared_ptr<UIButton>& sender) {
  auto keep = shared_from_this();
  if (sender->tag() == 101 && action) action();
  if (auto container = superview()) container->removeFromSuperview();
}
