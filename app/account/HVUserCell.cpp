/*
 * Lays out two table cells in code and sets up a service page with its own back button. The header
 * cell places its views once, in the constructor, from the content width at that moment; later
 * only the background picture follows a new height. The log-out cell gets just a titled button.
 * The page builds its navigation bar while loading, and its back button looks up the navigation
 * controller at each tap.
 */
#include "app/account/HVUserCell.h"

#include "app/account/AccountLayout.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace {
void clearContent(UITableViewCell& cell) {
  // The list is fetched anew on every pass, so no iterator is held across a removal; the loop ends
  // because each removal shortens it.
  auto content = cell.contentView();
  while (!content->subviews().empty()) content->subviews().back()->removeFromSuperview();
}
}  // namespace

HVUserCell::HVUserCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  clearContent(*this);
  auto content = contentView();
  const double w = content->bounds().size.width;
  const std::string account = NSUserDefaults::standardUserDefaults().stringForKey("user");
  // Added first so that it lies behind everything else in the cell.
  backImg = std::make_shared<UIImageView>(content->bounds());
  backImg->setImage(UIImage::imageNamed("usercenter_bg"));
  content->addSubview(backImg);
  imageBtn = std::make_shared<UIImageView>(CGRectMake((w - 65) / 2, 20, 65, 65));
  // Half of the 65-point side, which turns the square into a circle once clipping is on.
  imageBtn->layer()->cornerRadius = 32.5;
  imageBtn->setClipsToBounds(true);
  // Image views ignore touches by default, so a gesture put on the picture would not fire without
  // this.
  imageBtn->setUserInteractionEnabled(true);
  content->addSubview(imageBtn);
  const CGRect head = imageBtn->frame();
  // Sits flush with the picture's lower right corner: at a width of 320 the head starts at x
  // 127.5, so the badge is at 175.5, 72 and ends at 192.5, 85. It is a child of the content view,
  // as the picture's round clipping would cut it off.
  cutPhoto = std::make_shared<UIImageView>(
      CGRectMake(head.origin.x + head.size.width - 17, head.origin.y + head.size.height - 13, 17, 13));
  cutPhoto->setImage(UIImage::imageNamed("head_catch_Icon"));
  content->addSubview(cutPhoto);
  // Both labels share this builder and start with the stored account; only y differs, 95 and 117
  // with the head ending at 85.
  auto label = [&](double y) {
    auto l = std::make_shared<UILabel>(CGRectMake((w - 200) / 2, y, 200, 20));
    l->setText(account);
    l->setFont(UIFont::systemFontOfSize(15));
    l->setTextColor(UIColor::lightGrayColor());
    l->setTextAlignment(NSTextAlignmentCenter);
    content->addSubview(l);
    return l;
  };
  userLabel = label(head.origin.y + head.size.height + 10);
  userNameLabel = label(head.origin.y + head.size.height + 32);
  changeNameBtn = std::make_shared<UIButton>(CGRectMake((w - 120) / 2, head.origin.y + head.size.height + 58, 120, 20),
                                             UIButtonTypeCustom);
  changeNameBtn->setBackgroundImage(UIImage::imageNamed("changeName_bg"), UIControlStateNormal);
  changeNameBtn->setTitle(NSLocalizedString("changeNickname"), UIControlStateNormal);
  changeNameBtn->setTitleColor(acc::rgb(136, 217, 219), UIControlStateNormal);
  changeNameBtn->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  content->addSubview(changeNameBtn);
}

void HVUserCell::updateHeight(double height) {
  // The width is read again here, so the background also follows a resized content view, while the
  // centred views keep their places.
  if (backImg) backImg->setFrame(CGRectMake(0, 0, contentView()->bounds().size.width, height));
}

HVLogoutCell::HVLogoutCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  clearContent(*this);
  btn = std::make_shared<UIButton>(CGRectZero, UIButtonTypeCustom);
  btn->setTitle(NSLocalizedString("logout"), UIControlStateNormal);
  btn->setTitleColor(acc::rgb(250, 101, 103), UIControlStateNormal);
  contentView()->addSubview(btn);
}

void HVMyServiceViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  if (tableView()) tableView()->separatorStyle = 0;
  setTitle(NSLocalizedString("myService"));
  // Needs shared_from_this(), so it cannot move into a constructor.
  setNavigationBar();
}

void HVMyServiceViewController::setNavigationBar() {
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("btn-nav-back");
  // The page owns the button through its navigation item, so a strong capture would keep the page
  // alive for good.
  std::weak_ptr<UIViewController> weak = shared_from_this();
  back->addAction(
      [weak](UIControl&) {
        auto self = weak.lock();
        if (!self) return;
        // With no navigation controller, or one of another class, the tap does nothing.
        if (auto nav = std::dynamic_pointer_cast<DEMONavigationController>(self->navigationController())) nav->back();
      },
      UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  // A negative fixed space moves the button 5 points towards the screen edge; it has to come first
  // in the items.
  space->width = -5;
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(back)};
}
