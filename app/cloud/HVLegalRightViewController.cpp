/*
 * Lists the account's video cards, lets the user copy a card's number, and explains the rules on a
 * second page. The list page requests the cards once it loads, keeps the reply as raw JSON in
 * cardArr, and builds each row from it, with a placeholder view when there are none. A row
 * remembers its own number and type, and its copy button hands them to the list page through a
 * weak delegate; that page fills the pasteboard and shows a tip. The rules page is independent of
 * this data and is pushed from the navigation bar button.
 */
#include "app/cloud/HVLegalRightViewController.h"

#include <cmath>
#include <vector>

#include "app/cloud/CloudCommon.h"
#include "app/cloud/CloudKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/pasteboard.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/screen.h"

using namespace cloud;

namespace {

// A left-aligned label `width` wide before it is sized to its text.
std::shared_ptr<UILabel> fitted(double x, double y, double width, const std::string& text, double size,
                                const std::shared_ptr<UIColor>& color) {
  auto l = makeLabel(CGRectMake(x, y, width, 0), text, size, color);
  // The very large height leaves the text unlimited downwards, so only the width constrains it.
  // The final frame may be narrower than asked, and its bottom edge is where callers hang the next
  // label.
  const CGSize s = l->sizeThatFits(CGSizeMake(width, 1e7));
  l->setFrame(CGRectMake(x, y, s.width, s.height));
  return l;
}

}  // namespace

// --- The card row ---------------------------------------------------------------------------------------------

HVLRTableViewCell::HVLRTableViewCell() : UITableViewCell(UITableViewCellStyleSubtitle, kReuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
}

void HVLRTableViewCell::initContentCells(long kind, const std::string& cardNum, const std::string& useTime,
                                         double width, double height) {
  // Works on a copy of the subview list, because removing a view changes the list being walked.
  // Without this clearing, a reused cell would pile new views on top of the old ones.
  for (auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  setClipsToBounds(true);
  // Kept because a button press delivers only the button; btnClick reads both values from here.
  cardTypeSave = kind;
  cardNumSave = cardNum;
  const double u = unit();
  BlineImageView = std::make_shared<UIView>(CGRectMake(42 * u, height - 0.5, width - 84 * u, 0.5));
  BlineImageView->setBackgroundColor(rgb(236, 238, 240));
  contentView()->addSubview(BlineImageView);
  headImageView = std::make_shared<UIImageView>(CGRectMake(42 * u, (height - 80 * u) / 2, 80 * u, 80 * u));
  const std::string icon = siteIcon(kind);
  // A kind without an icon leaves the picture blank, but the view still holds its place, so the
  // texts start at the same x in every row.
  if (!icon.empty()) headImageView->setImage(UIImage::imageNamed(icon));
  contentView()->addSubview(headImageView);
  const double x = right(*headImageView) + 30 * u;
  // The three texts form a stack: each hangs 7u below the measured bottom of the one before, so
  // they must be built in this order, and a title that wraps pushes the others down.
  labelTitle =
      fitted(x, headImageView->frame().origin.y - 1, 180, L("videoCard_" + std::to_string(kind)), 14, rgb(50, 54, 58));
  contentView()->addSubview(labelTitle);
  desTitle = fitted(x, bottom(*labelTitle) + 7 * u, 180, tv::uikit::fieldText(L("videoCard_num"), cardNum), 11,
                    rgb(148, 151, 155));
  contentView()->addSubview(desTitle);
  desDesTitle = fitted(x, bottom(*desTitle) + 7 * u, 180, tv::uikit::fieldText(L("videoCard_timeout"), useTime), 11,
                       rgb(148, 151, 155));
  contentView()->addSubview(desDesTitle);
  cardCopyBtn = std::make_shared<UIButton>(CGRectMake(width - 40 * u - 86 * u, (height - 42 * u) / 2, 86 * u, 42 * u));
  cardCopyBtn->setBackgroundImage(UIImage::imageNamed("bg_persion_copy"), UIControlStateNormal);
  cardCopyBtn->setTitle(L("videoCard_copy"), UIControlStateNormal);
  cardCopyBtn->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
  cardCopyBtn->titleLabel()->setFont(UIFont::systemFontOfSize(kCopyTitleSize));
  cardCopyBtn->titleLabel()->adjustsFontSizeToFitWidth = true;
  // The title shrinks to fit its box, but no further than a size that still reads: a long translation ("Copy card
  // number" came to 5 points in the 86u box) widens the box instead, its right edge where it stands. It keeps clear
  // of the box's rounded outline.
  cardCopyBtn->titleLabel()->minimumScaleFactor = kCopyTitleSmallest / kCopyTitleSize;
  cardCopyBtn->setTitleEdgeInsets(UIEdgeInsetsMake(0, kCopyTitleInset / 2, 0, kCopyTitleInset / 2));
  auto measure = std::make_shared<UILabel>();
  measure->setFont(UIFont::systemFontOfSize(kCopyTitleSmallest));
  measure->setText(L("videoCard_copy"));
  // Measures the title at the smallest allowed size, which gives the least width the button can
  // have. With u at 0.5 the normal box is 43 wide; if 60 is needed, the left edge moves to width -
  // 20 - 60, and the right edge stays at width - 20.
  const double titleAtSmallest = measure->sizeThatFits(CGSizeZero).width;
  if (const double needed = std::ceil(titleAtSmallest) + kCopyTitleInset; needed > 86 * u)
    cardCopyBtn->setFrame(CGRectMake(width - 40 * u - needed, (height - 42 * u) / 2, needed, 42 * u));
  // shared_from_this works only once a shared_ptr owns the cell, so this cannot move into the
  // constructor, and cells must be created with make_shared.
  cardCopyBtn->addTarget(std::static_pointer_cast<HVLRTableViewCell>(shared_from_this()), &HVLRTableViewCell::btnClick,
                         UIControlEventTouchUpInside);
  contentView()->addSubview(cardCopyBtn);
}

void HVLRTableViewCell::btnClick(const std::shared_ptr<UIButton>&) {
  // The delegate is held weakly, so a press after the list page has gone does nothing.
  if (auto d = delegate.lock()) d->HVCopyCard(cardNumSave, cardTypeSave);
}

// --- The rules page -------------------------------------------------------------------------------------------

void HVLeageRuleViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("game_rule"));
  createUI();
}

void HVLeageRuleViewController::createUI() {
  const double u = unit(), W = view()->bounds().size.width;
  auto heading = makeLabel(CGRectMake(60 * u, 42 * u, W - 120 * u, 0), L("game_rule"), 24, rgb(50, 54, 58));
  heading->sizeToFit();
  view()->addSubview(heading);
  // The text column starts after the 60u margin, the 14u bullet and a 16u gap, 90u in all. Taking
  // 150u off the page width therefore leaves 60u on the right, equal to the left margin.
  const double textX = 60 * u + 14 * u + 16 * u;
  double top = bottom(*heading) + 38 * u;
  double bulletOffset = 0;
  for (int i = 1; i <= 4; ++i) {
    auto paragraph = makeLabel(CGRectMake(textX, top, W - 150 * u, 0), "", 14, rgb(110, 114, 118));
    const std::string text = L("game_rule_" + std::to_string(i));
    if (i == 1) {
      paragraph->setText(text);
      paragraph->setNumberOfLines(0);
    } else {
      // The later rules are set with extra line spacing, while the first is plain text, so its
      // height can serve as the measure for the bullets below.
      setSpacedText(*paragraph, text, 3);
      paragraph->setLineBreakMode(NSLineBreakByWordWrapping);
    }
    fitToText(*paragraph);
    CGRect f = paragraph->frame();
    // Puts back the full column width after the fitting, which may have narrowed the label; the
    // fitted height is kept.
    f.size.width = W - 150 * u;
    paragraph->setFrame(f);
    view()->addSubview(paragraph);
    if (i == 1) bulletOffset = (f.size.height - 14 * u) / 2;
    auto bullet = std::make_shared<UIImageView>(CGRectMake(60 * u, f.origin.y + bulletOffset, 14 * u, 14 * u));
    bullet->setImage(UIImage::imageNamed("icon_point"));
    view()->addSubview(bullet);
    // The next rule starts below the fitted height of this one, so translations of different
    // lengths do not overlap.
    top = bottom(*paragraph) + 32 * u;
  }
}

// --- The list page -------------------------------------------------------------------------------------------

void HVLegalRightViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(L("my_memeber"));
  view()->setBackgroundColor(UIColor::whiteColor());
  getVideoCardlist();
  tableView()->separatorStyle = 0;
  auto rule = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  rule->setImage(UIImage::imageNamed("icon_nav_rule"), UIControlStateNormal);
  rule->setAccessibilityIdentifier("showHelp");
  rule->addTarget(std::static_pointer_cast<HVLegalRightViewController>(shared_from_this()),
                  &HVLegalRightViewController::showHelp, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(rule)};
}

void HVLegalRightViewController::getVideoCardlist() {
  ProgressHUD::show("");
  Json::Value params(Json::objectValue);
  params["sid"] = sessionId();
  std::weak_ptr<HVLegalRightViewController> weak =
      std::static_pointer_cast<HVLegalRightViewController>(shared_from_this());
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kDeviceService, kVideoCardListPath), "", params,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        // The progress display does not belong to the page, so it has to be dismissed even when
        // the page was closed before the reply.
        if (!s) return ProgressHUD::dismiss();
        // Stored before the reload, since the row count and the cells read from it. The reply is
        // kept whatever its type; a value that is not an array counts as no rows and brings up the
        // placeholder.
        s->cardArr = data;
        s->tableView()->reloadData();
        ProgressHUD::dismiss();
        if (!data.isArray() || data.empty()) s->createNonView();
      },
      [](const HVNetError&) {
        // A failed request leaves cardArr as it was and does not show the placeholder, so an error
        // is not presented as having no cards.
        ProgressHUD::dismiss();
        toastKey("获取卡密失败");
      });
}

void HVLegalRightViewController::createNonView() {
  // The view is built at most once; a second empty reply finds it already in place.
  if (nonView) return;
  const double u = unit(), W = UIScreen::mainScreen().bounds().size.width;
  nonView = std::make_shared<UIView>(CGRectMake(0, 234 * u, W, 500));
  // The picture has 166u margins on both sides and a height of two thirds of its width (26 / 39),
  // so a width of 240 gives 160.
  const double pw = W - 332 * u;
  auto picture = std::make_shared<UIImageView>(CGRectMake(166 * u, 0, pw, pw * 26 / 39));
  picture->setImage(UIImage::imageNamed("icon_my_member"));
  nonView->addSubview(picture);
  auto tip = makeLabel(CGRectMake(90 * u, bottom(*picture) + 48 * u, W - 180 * u, 40), "", 14, rgb(110, 114, 118),
                       NSTextAlignmentCenter);
  setSpacedText(*tip, L("my_memeber_non_tip"), 3);
  tip->setLineBreakMode(NSLineBreakByWordWrapping);
  nonView->addSubview(tip);
  // Added to the table rather than the page, so it moves with the table when that is scrolled.
  tableView()->addSubview(nonView);
}

void HVLegalRightViewController::showHelp() {
  if (auto nav = navigationController()) nav->pushViewController(std::make_shared<HVLeageRuleViewController>(), false);
}

void HVLegalRightViewController::HVCopyCard(const std::string& cardNum, long cardType) {
  UIPasteboard::generalPasteboard().setString(cardNum.empty() ? "123456789" : cardNum);
  // The pasteboard is filled before the tip appears, and the card's type goes into copyTipContent
  // to choose the wording.
  copyTipView =
      QLAlertView::initWithVideoCard("", copyTipContent(cardType, false), true,
                                     std::static_pointer_cast<QLAlertViewDelegate>(
                                         std::static_pointer_cast<HVLegalRightViewController>(shared_from_this())),
                                     L("device_goup_complate"), "");
  copyTipView->show();
}

long HVLegalRightViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  // The type check comes first because a JSON object also has a size, and its members would
  // otherwise be counted as cards.
  return cardArr.isArray() ? long(cardArr.size()) : 0;
}

// Must match the height given to initContentCells below, which places the separator and centres
// the icon and button by it.
double HVLegalRightViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return 140 * unit(); }

std::shared_ptr<UITableViewCell> HVLegalRightViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                            NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVLRTableViewCell>(
      table.dequeueReusableCellWithIdentifier(HVLRTableViewCell::kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<HVLRTableViewCell>();
    // Set once for each new cell; reused cells keep it, while their content is rebuilt on every
    // pass.
    cell->delegate = std::static_pointer_cast<HVCopyCardDelegate>(
        std::static_pointer_cast<HVLegalRightViewController>(shared_from_this()));
  }
  // The row is tested for being negative before the cast, as ArrayIndex is unsigned and would turn
  // -1 into a huge index. A path outside the list yields a null card instead of reading past the
  // end.
  const Json::Value card = cardArr.isArray() && path.row >= 0 && Json::ArrayIndex(path.row) < cardArr.size()
                               ? cardArr[Json::ArrayIndex(path.row)]
                               : Json::Value();
  cell->initContentCells(intOf(member(card, "type"), 0), textOf(member(card, "videocard")),
                         textOf(member(card, "usetime")), view()->bounds().size.width, 140 * unit());
  return cell;
}
