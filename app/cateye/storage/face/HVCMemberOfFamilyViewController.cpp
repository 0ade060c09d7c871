/*
 * Shows the family members returned by the face service as table rows, and deletes a member or
 * opens the pages that add, edit or view one. loadData fills arrayList from the reply and reloads
 * the table. The row actions then look their member up by position in that array, so rows,
 * delete-button tags and arrayList must stay in step. Other pages are opened through push, which
 * sets isOperationPush; viewWillAppear reads and clears that flag to fetch the list again on
 * return.
 */
#include "app/cateye/storage/face/HVCMemberOfFamilyViewController.h"

#include "app/cateye/storage/face/CatFaceRequests.h"
#include "app/cateye/storage/face/HVCAddOrModifyMemberOfFamilyViewController.h"
#include "app/cateye/storage/face/HVCMemberOfFamilyBrowserViewController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/web_image.h"

using namespace cateye;

namespace {

// Shared by the height callback and the cell layout, which centres its views in this height; the
// two must agree.
double rowHeight() { return unit(140); }

void toastText(const std::string& t) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(t); }

}  // namespace

// Needs the page to be owned by a shared_ptr already, so it cannot be used from a constructor.
std::shared_ptr<HVCMemberOfFamilyViewController> HVCMemberOfFamilyViewController::self() {
  return std::static_pointer_cast<HVCMemberOfFamilyViewController>(shared_from_this());
}

void HVCMemberOfFamilyViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  arrayList = Json::Value(Json::arrayValue);
  // Cleared so that the first viewWillAppear does not repeat the fetch started at the end of this
  // method.
  isOperationPush = false;
  setTitle(text("Setting_member_of_family"));
  rightNavBtn = std::make_shared<UIButton>(CGRectMake(0, 0, 80, 44));
  rightNavBtn->setTitle(text("Setting_member_of_family_add"), UIControlStateNormal);
  rightNavBtn->setTitleColor(rgb(50, 54, 58), UIControlStateNormal);
  rightNavBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  rightNavBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  rightNavBtn->addTarget(self(), &HVCMemberOfFamilyViewController::addMember, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(rightNavBtn)};
  const CGRect b = view()->bounds();
  tableView =
      std::make_shared<UITableView>(CGRectMake(0, 0, b.size.width, b.size.height - unit(146)), UITableViewStylePlain);
  // Style 0 draws no separators; the cells add their own line at the bottom.
  tableView->separatorStyle = 0;
  tableView->setBackgroundColor(UIColor::whiteColor());
  tableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(self());
  tableView->delegate = std::static_pointer_cast<UITableViewDelegate>(self());
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  // A press has to last a full second before the recognizer begins, so an ordinary tap still
  // selects the row.
  press->minimumPressDuration = 1.0;
  press->addTarget(self(), &HVCMemberOfFamilyViewController::longPress);
  tableView->addGestureRecognizer(press);
  view()->addSubview(tableView);
  loadData();
}

void HVCMemberOfFamilyViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (!isOperationPush) return;
  // Cleared before fetching, so a later appearance that follows no push leaves the list alone.
  isOperationPush = false;
  loadData();
}

void HVCMemberOfFamilyViewController::loadData() {
  ProgressHUD::show("", true);
  auto me = self();  // the reply keeps the page until it has come
  // Without a device model the request still goes out, with an empty deviceGuid.
  const std::string device = deviceModel ? deviceModel->deviceGuid : "";
  faceRequest(
      "/face/MemberList", {{"deviceGuid", device}}, Json::Value(),
      [me](const Json::Value& data) {
        // Only members the service names can be shown or deleted: anything else in the list is left out.
        me->arrayList = Json::Value(Json::arrayValue);
        // Skipped entries shift the ones after them: row numbers follow the filtered array, not
        // the positions in the reply.
        for (const auto& e : safe::elements(data))
          if (e.isObject() && !safe::text(e, "memberid").value_or("").empty()) me->arrayList.append(e);
        if (me->tableView) me->tableView->reloadData();
        ProgressHUD::dismiss();
      },
      [](const HVNetError& e) {
        // arrayList is not touched on failure, so the rows of the last good reply stay usable.
        ProgressHUD::dismiss();
        toastText(e.errormsg);
      });
}

// Opens a page and notes that the list must be fetched again on return. Without a navigation
// controller nothing opens, but the flag stays set and the next appearance still fetches.
void HVCMemberOfFamilyViewController::push(const std::shared_ptr<UIViewController>& page) {
  isOperationPush = true;
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

void HVCMemberOfFamilyViewController::addMember() {
  auto page = std::make_shared<HVCAddOrModifyMemberOfFamilyViewController>();
  page->deviceModel = deviceModel;
  page->selectLocalChannel = selectLocalChannel;
  page->isAdd = true;
  push(page);
}

void HVCMemberOfFamilyViewController::openPhotos(long row) {
  // The bounds check must come before the lookup: indexing a non-const Json::Value past its end
  // appends null entries, which would become extra rows.
  if (row < 0 || row >= long(arrayList.size())) return;
  const Json::Value& e = arrayList[Json::ArrayIndex(row)];
  auto page = std::make_shared<HVCMemberOfFamilyBrowserViewController>();
  page->memberid = textOf(member(e, "memberid"));
  page->nickName = textOf(member(e, "nickname"));
  push(page);
}

void HVCMemberOfFamilyViewController::longPress(UILongPressGestureRecognizer& recognizer) {
  // The recognizer also reports later states of the same press; acting on the first one alone
  // keeps one press from pushing several pages.
  if (recognizer.state() != UIGestureRecognizerStateBegan || !tableView) return;
  const NSIndexPath path = tableView->indexPathForRowAtPoint(recognizer.locationInView(tableView));
  if (path.row < 0 || path.row >= long(arrayList.size())) return;
  const Json::Value& e = arrayList[Json::ArrayIndex(path.row)];
  auto page = std::make_shared<HVCAddOrModifyMemberOfFamilyViewController>();
  page->deviceModel = deviceModel;
  page->selectLocalChannel = selectLocalChannel;
  // The same page serves adding and editing: with isAdd false it is also given the id and nickname
  // of the existing member.
  page->isAdd = false;
  page->memberid = textOf(member(e, "memberid"));
  page->nickName = textOf(member(e, "nickname"));
  push(page);
}

void HVCMemberOfFamilyViewController::deleteMember(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  // Undoes the offset that the cell builder puts on the tag: tag 103 is row 3.
  const long row = sender->tag() - 100;
  if (row < 0 || row >= long(arrayList.size())) return;
  ProgressHUD::show("", true);
  auto me = self();
  faceRequest(
      "/face/delMember", {{"memberid", textOf(member(arrayList[Json::ArrayIndex(row)], "memberid"))}}, Json::Value(),
      [me](const Json::Value&) {
        ProgressHUD::dismiss();
        // The list is fetched again rather than edited here, which also gives the delete buttons
        // fresh tags. The spinner is dismissed first because loadData shows its own, which a later
        // dismiss would take away.
        me->loadData();
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        toastText(e.errormsg);
      });
}

long HVCMemberOfFamilyViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return long(arrayList.size());
}

double HVCMemberOfFamilyViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return rowHeight();
}

std::shared_ptr<UITableViewCell> HVCMemberOfFamilyViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                 NSIndexPath path) {
  auto cell = table.dequeueReusableCellWithIdentifier("cellIndentifiy");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  auto content = cell->contentView();
  // The content is made again on every use: what an earlier row put there goes.
  const auto old = content->subviews();
  // Runs over the copy taken above, since removing a view changes the content's own list. The
  // cell's built-in label and image view are kept.
  for (const auto& v : old)
    if (v != cell->textLabel() && v != cell->imageView()) v->removeFromSuperview();
  // Checked after the clean-up, so a row outside the list gives a blank cell and not an earlier
  // member's content.
  if (path.row < 0 || path.row >= long(arrayList.size())) return cell;
  const Json::Value& e = arrayList[Json::ArrayIndex(path.row)];
  const double w = view()->bounds().size.width, h = rowHeight();
  cell->setFrame(CGRectMake(0, 0, w, h));
  auto placeholder = UIImage::imageNamed("Setting_member_of_family_user_icon");
  const CGSize ps = placeholder ? placeholder->size() : CGSizeMake(40, 40);
  // Twice the placeholder's width, scaled to a 720-wide short side: a width of 40 gives 80 at 720
  // and 40 at 360. Height is ignored, so the avatar is square and a radius of half the side makes
  // it a circle.
  const double side = 2 * ps.width * shortSide() / 720;
  auto avatar = std::make_shared<UIImageView>(CGRectMake(unit(40), (h - side) / 2, side, side));
  avatar->layer()->cornerRadius = side / 2;
  avatar->layer()->masksToBounds = true;
  tv::setWebImage(avatar, textOf(member(e, "face_url")), placeholder);
  content->addSubview(avatar);
  auto name = std::make_shared<UILabel>(CGRectMake(unit(40) + side + unit(40), 0, w / 2, h));
  name->setText(textOf(member(e, "nickname")));
  name->setFont(UIFont::systemFontOfSize(14));
  name->setTextColor(rgb(50, 54, 58));
  content->addSubview(name);
  auto del = std::make_shared<UIButton>(CGRectMake(w - unit(40) - unit(100), (h - unit(44)) / 2, unit(100), unit(44)));
  del->setTitle(text("del_dev"), UIControlStateNormal);
  del->setTitleColor(rgb(110, 114, 118), UIControlStateNormal);
  del->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  del->layer()->cornerRadius = unit(22);
  del->layer()->borderWidth = 0.5;
  del->layer()->borderColor = rgb(200, 202, 204);
  // deleteMember finds the row from this tag, so both must use the same offset. It also keeps row
  // 0 apart from a view's default tag of 0.
  del->setTag(path.row + 100);
  del->addTarget(self(), &HVCMemberOfFamilyViewController::deleteMember, UIControlEventTouchUpInside);
  content->addSubview(del);
  auto line = std::make_shared<UIView>(CGRectMake(unit(40), h - 0.5, w - unit(80), 0.5));
  line->setBackgroundColor(rgb(230, 232, 234));
  content->addSubview(line);
  return cell;
}

void HVCMemberOfFamilyViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  openPhotos(path.row);
}
