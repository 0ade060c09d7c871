/*
 * Lays out three illustrated steps in a zigzag and a start button, then hands control back to the
 * opener through startBlock. createUI computes the picture frames and asks creatTipview for the
 * text block beside each one, which takes its side from the picture's position. In the scrolling
 * variant the steps and the button share a scroll view under a fixed bar; otherwise they sit on
 * the page's own view. The kShowAlarm setting is true while the page is on screen and is set back
 * to false as it leaves.
 */
#include "app/cloud/HVCloudMissionViewController.h"

#include "app/cloud/CloudCommon.h"
#include "app/cloud/CloudKeys.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/window.h"

using namespace cloud;

void HVCloudMissionViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(rgb(43, 56, 73));
  createUI();
  // Recorded as soon as the page is built, so it counts as shown even if the user goes back
  // without starting.
  defaults().setBool(true, kAllreadysShowMissionTip);
  defaults().synchronize();
}

void HVCloudMissionViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  UIApplication::sharedApplication().statusBarStyle = UIStatusBarStyleLightContent;
  defaults().setBool(true, kShowAlarm);
}

void HVCloudMissionViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  UIApplication::sharedApplication().statusBarStyle = UIStatusBarStyleDefault;
  defaults().setBool(false, kShowAlarm);
}

void HVCloudMissionViewController::back() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVCloudMissionViewController::btnClick(const std::shared_ptr<UIButton>&) {
  // The page goes first; the action may push the advert's page on the same stack.
  auto keep = shared_from_this();
  // Popping may drop the navigation stack's reference to the page, so keep holds the page and the
  // block is copied before the pop. An empty block just closes the page.
  auto block = startBlock;
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  if (block) block();
}

void HVCloudMissionViewController::createUI() {
  const double u = unit(), W = view()->bounds().size.width, H = view()->bounds().size.height;
  const bool xFamily = notchClass(), scrolling = compactLayout();
  auto self = std::static_pointer_cast<HVCloudMissionViewController>(shared_from_this());
  std::shared_ptr<UIView> host = view();
  // Without scrolling the bar is simply the page's view. With scrolling it becomes a view of its
  // own, added last so that it covers content moving beneath it.
  std::shared_ptr<UIView> bar = view();
  if (scrolling) {
    iPhone4BackView = std::make_shared<UIScrollView>(view()->bounds());
    view()->addSubview(iPhone4BackView);
    host = iPhone4BackView;
    bar = std::make_shared<UIView>(CGRectMake(0, 0, W, 64));
    bar->setBackgroundColor(rgb(43, 56, 73));
  }
  auto backBtn = whiteBackButton(xFamily && !scrolling ? 51 : 27);
  backBtn->addTarget(self, &HVCloudMissionViewController::back, UIControlEventTouchUpInside);
  bar->addSubview(backBtn);
  const CGRect titleFrame =
      scrolling ? CGRectMake(70 * u, 20, W - 140 * u, 44) : CGRectMake(70 * u, xFamily ? 56 : 32, W - 140 * u, 20);
  bar->addSubview(
      makeLabel(titleFrame, L("cloud_free_cloud_mission"), 18, UIColor::whiteColor(), NSTextAlignmentCenter));

  const bool tall = xFamily && !scrolling;
  const double gap = (tall ? 100 : 40) * u;
  // Right, left, right. With W = 360 and u = 0.5 in the ordinary variant, the first picture is at
  // (236, 89), the second at (55, 239) and the third at (236, 389), each 69 by 130 with 20 between
  // them.
  const CGRect one = CGRectMake(W - 110 * u - 138 * u, tall ? 120 * u + 88 : 50 * u + 64, 138 * u, 260 * u);
  const CGRect two = CGRectMake(110 * u, one.origin.y + one.size.height + gap, 138 * u, 260 * u);
  const CGRect three = CGRectMake(one.origin.x, two.origin.y + two.size.height + gap, 138 * u, 260 * u);
  const struct {
    CGRect frame;
    const char *picture, *title, *info;
  } steps[] = {{one, "pic-first-step", "cloud_free_one_temp", "cloud_free_one_temp_info"},
               {two, "pic-second-step", "cloud_free_two_temp", "cloud_free_two_temp_info"},
               {three, "pic-third-step", "cloud_free_third_temp", "cloud_free_third_temp_info"}};
  for (const auto& s : steps) {
    auto picture = std::make_shared<UIImageView>(s.frame);
    picture->setImage(UIImage::imageNamed(s.picture));
    host->addSubview(picture);
    host->addSubview(creatTipview(s.frame, L(s.title), L(s.info)));
  }

  // When scrolling, the button follows the third picture: one ending at 519 puts it at 569 with u
  // = 0.5. Otherwise it is tied to the bottom of the screen, whatever room the steps take.
  const double buttonTop = scrolling ? three.origin.y + three.size.height + 100 * u : H - 150 * u;
  startButton = std::make_shared<UIButton>(CGRectMake(60 * u, buttonTop, W - 120 * u, 80 * u));
  startButton->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(33, 201, 184)), UIControlStateNormal);
  startButton->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(30, 184, 169)), UIControlStateHighlighted);
  startButton->layer()->cornerRadius = 40 * u;
  startButton->setClipsToBounds(true);
  startButton->setTitle(L("cloud_free_do_mission"), UIControlStateNormal);
  startButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  startButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  startButton->addTarget(self, &HVCloudMissionViewController::btnClick, UIControlEventTouchUpInside);
  host->addSubview(startButton);
  if (scrolling) {
    iPhone4BackView->setContentSize(CGSizeMake(W, bottom(*startButton) + 40));
    view()->addSubview(bar);
  }
}

std::shared_ptr<UIView> HVCloudMissionViewController::creatTipview(CGRect picture, const std::string& title,
                                                                   const std::string& description) {
  // Builds the block at its own origin for a picture on the right, rearranges it if the picture is
  // on the left, and places it on the page last, when its size is known.
  const double u = unit(), W = view()->bounds().size.width;
  auto block = std::make_shared<UIView>();
  auto left = std::make_shared<UIImageView>(CGRectMake(0, 0, 6 * u, 20 * u));
  left->setImage(UIImage::imageNamed("icon-brackets-left"));
  auto titleLabel = makeLabel(CGRectMake(right(*left) + 6 * u, 0, 0, 20 * u), title, 13, rgb(33, 201, 184));
  // Only the measured width is wanted; the next line restores the row height of 20 * u, so the
  // title lines up with its brackets.
  titleLabel->sizeToFit();
  titleLabel->setFrame(CGRectMake(right(*left) + 6 * u, 0, titleLabel->frame().size.width, 20 * u));
  auto rightBracket = std::make_shared<UIImageView>(CGRectMake(right(*titleLabel) + 6 * u, 0, 6 * u, 20 * u));
  rightBracket->setImage(UIImage::imageNamed("icon-brackets-right"));
  auto desc = makeLabel(CGRectMake(0, 20 * u + 26 * u, 0, 0), description, 15, UIColor::whiteColor());
  desc->sizeToFit();
  // The extra 27 * u is the arrow's 21 * u and its 6 * u distance from the text. Both arrangements
  // use it, so the arrow fits inside the block on either side.
  const double height = bottom(*desc), width = desc->frame().size.width + 27 * u;
  auto arrow = std::make_shared<UIImageView>();
  const double arrowY = desc->frame().origin.y + (desc->frame().size.height - 21 * u) / 2;
  double x = 110 * u;
  if (picture.origin.x < 120 * u) {
    // The picture is on the left: the block goes to the right, its title row against its right edge.
    x = W - 110 * u - width;
    // The title row is laid from right to left, since each piece is placed from the one after it;
    // the order of these frames can't be changed.
    rightBracket->setFrame(CGRectMake(width - 6 * u, 0, 6 * u, 20 * u));
    titleLabel->setFrame(CGRectMake(rightBracket->frame().origin.x - 6 * u - titleLabel->frame().size.width, 0,
                                    titleLabel->frame().size.width, 20 * u));
    left->setFrame(CGRectMake(titleLabel->frame().origin.x - 6 * u, 0, 6 * u, 20 * u));
    arrow->setImage(UIImage::imageNamed("icon-arrow-left"));
    arrow->setFrame(CGRectMake(0, arrowY, 21 * u, 21 * u));
    CGRect d = desc->frame();
    d.origin.x = 27 * u;
    desc->setFrame(d);
  } else {
    arrow->setImage(UIImage::imageNamed("icon-arrow-right"));
    arrow->setFrame(CGRectMake(right(*desc) + 6 * u, arrowY, 21 * u, 21 * u));
  }
  for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{left, titleLabel, rightBracket, desc, arrow})
    block->addSubview(v);
  // Centres the block on the picture's height: a block 41 high beside a picture at 89 that is 130
  // high starts at 133.5.
  block->setFrame(CGRectMake(x, picture.origin.y + (picture.size.height - height) / 2, width, height));
  return block;
}
