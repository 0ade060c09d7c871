// Tabs and the paging area, the four tables, a tap on an alarm, edit mode with its selection, and the actions:
// look, settings, share, delete, select all, the day and the background.
#include <algorithm>
#include <cmath>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/HVBellLandTableViewCell.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/HVShareSDKHandler.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

// One layout unit is a 720th of the short side, so a short side of 360 points gives 0.5 and a
// length written as 194 becomes 97 points.
double u() { return alarms::shortSide() / 720; }
// A reverse search that may begin no later than position 0 can match only at the very start, so
// this tests a prefix without scanning the text. An alarm type "3105" matches "31", while "1310"
// does not.
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
// The width is rounded up to a whole point so that a button sized from it does not cut its title
// by a fraction.
double textWidth(const std::string& text, double size) {
  return std::ceil(sizeWithAttributes(text, {{NSFontAttributeName, UIFont::systemFontOfSize(size)}}).width);
}
// A clip reference needs at least three characters. The tap handler uses the same limit from the
// other side, treating two or fewer as no clip, so the two must be changed together.
bool hasClip(const HVAlarmModel& r) { return r.avd.size() >= 3; }
// Records whose type begins with 31 or 36 are handled by their picture, even when they also carry
// a clip reference. Tapping and sharing both branch on this.
bool pictureShare(const HVAlarmModel& r) { return startsWith(r.atype, "31") || startsWith(r.atype, "36"); }

}  // namespace

// ---- Tabs ----

void HVDoorbellViewController::scrollViewButtonClick(const std::shared_ptr<UIButton>& sender) {
  // A tap on the tab that is already selected is ignored, so it neither scrolls nor reloads.
  if (!sender || sender->isSelected()) return;
  const long kind = sender->tag();
  // Exactly the sender ends up selected, which keeps the four buttons exclusive.
  for (auto& b : {oneButton, secondButton, threeButton, fourButton}) b->setSelected(b == sender);
  selectIndex = kind;
  // The button tag doubles as the page number: with a width of 360, tag 2 scrolls to x 720. The
  // tab state is set directly here, because scrollViewDidEndDecelerating belongs to a drag by the
  // finger and not to a programmed scroll.
  backScrollView->setContentOffsetAnimated(CGPointMake(kind * view()->bounds().size.width, 0), true);
  if (auto t = tableOf(kind)) t->reloadData();
  // Select all is judged per tab, so its state has to be worked out again whenever the visible
  // list changes.
  allSelectStatusSources(kind);
}

void HVDoorbellViewController::centerLabelTap(long kind) {
  // Any kind other than 0, 1 or 2 falls through to the fourth button.
  scrollViewButtonClick(kind == 0 ? oneButton : (kind == 1 ? secondButton : (kind == 2 ? threeButton : fourButton)));
}

void HVDoorbellViewController::scrollViewDidScroll(UIScrollView& scrollView) {
  // The tables are scroll views as well, so movement from anything but the paging area is ignored.
  if (&scrollView != backScrollView.get() || !lineView) return;
  const double o = scrollView.contentOffset().x, w = scrollView.frame().size.width;
  // The offset is divided by the width below, so an area that has no size yet is left alone.
  if (w <= 0) return;
  // The line follows the centres of the buttons and not a fixed step, because the tabs need not be
  // equally wide or evenly spaced.
  auto mid = [](const std::shared_ptr<UIButton>& b) { return b->frame().origin.x + b->frame().size.width / 2; };
  const double m0 = mid(oneButton), m1 = mid(secondButton), m2 = mid(threeButton), m3 = mid(fourButton);
  double x;
  // Each page width of scrolling covers one pair of neighbouring tabs. With w at 360 and o at 540
  // the second branch applies, (540 - 360) / 360 is 0.5, and the line stands halfway between the
  // second and third tabs.
  if (o <= w) {
    x = m0 + (m1 - m0) * o / w;
  } else if (o <= 2 * w) {
    x = m1 + (m2 - m1) * (o - w) / w;
  } else {
    x = m2 + (m3 - m2) * (o - 2 * w) / w;
  }
  lineView->setCenter(CGPointMake(x, centerView->frame().size.height - 13 * u()));
}

void HVDoorbellViewController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
  if (&scrollView != backScrollView.get()) return;
  const double w = scrollView.frame().size.width;
  // The quotient is cut to a whole page and then limited to the four tabs. An offset of 720 at
  // width 360 gives 2, and one of 1440 would give 4 and is held at 3.
  const long kind = std::clamp(long(scrollView.contentOffset().x / w), 0L, 3L);
  // After a swipe the state is brought to what a tab tap would leave: index, selected button,
  // fresh rows and the select all title.
  selectIndex = kind;
  std::shared_ptr<UIButton> tabs[] = {oneButton, secondButton, threeButton, fourButton};
  for (long i = 0; i < 4; ++i) tabs[i]->setSelected(i == kind);
  if (auto t = tableOf(kind)) t->reloadData();
  allSelectStatusSources(kind);
}

// ---- Tables ----

long HVDoorbellViewController::numberOfSectionsInTableView(UITableView&) { return 1; }

long HVDoorbellViewController::tableViewNumberOfRowsInSection(UITableView& tableView, long) {
  // The four tables share this controller as their data source, so the table passed in decides
  // which list is counted.
  return long(listOf(kindOfTable(tableView)).size());
}

double HVDoorbellViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath path) {
  // The first row is 20 units taller than the others. At a unit of 0.5 that is 97 points against
  // 87.
  return (path.row == 0 ? 194 : 174) * u();
}

std::shared_ptr<UITableViewCell> HVDoorbellViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                          NSIndexPath path) {
  auto& list = listOf(kindOfTable(tableView));
  // Both conditions matter: the landscape cell is used only while the side panel is showing. Code
  // that opens the panel must therefore unhide landBackView before it reloads the table.
  if (isLandscape && landBackView && !landBackView->isHidden()) {
    // The two cell classes have separate reuse identifiers, so a queue does not hand a portrait
    // cell to the panel. An empty queue gives null and a new cell is made.
    auto land = std::dynamic_pointer_cast<HVBellLandTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier("allTableViewLandCell"));
    if (!land) land = std::make_shared<HVBellLandTableViewCell>("allTableViewLandCell");
    // A row beyond the list gets a blank cell instead of an index outside the vector.
    if (path.row < 0 || size_t(path.row) >= list.size()) return land;
    const auto& r = list[size_t(path.row)];
    land->setBackgroundColor(UIColor::clearColor());
    land->isEditing = isEdit;
    land->permission = permission;
    land->indexPath = path;
    // The check for an empty mark keeps a record without an aguid from being highlighted when
    // nothing is marked.
    land->setSelectIndexPath(!markAguid.empty() && r->aguid == markAguid ? std::optional<NSIndexPath>(path)
                                                                         : std::nullopt);
    land->setAlarmModel(r);
    land->isSelect = std::find(selectDeleteArray.begin(), selectDeleteArray.end(), r->aguid) != selectDeleteArray.end();
    return land;
  }
  auto cell = std::dynamic_pointer_cast<HVBellAlarmTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier("allTableViewCell"));
  if (!cell) cell = std::make_shared<HVBellAlarmTableViewCell>("allTableViewCell");
  // Cells are reused, so the recognizer is added only when the content view has none. Otherwise
  // each reuse would add another and one press would be handled several times.
  if (cell->contentView()->gestureRecognizers().empty()) {
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    press->minimumPressDuration = 1;
    // The cell's view holds the recognizer and the recognizer holds this action, so strong
    // references here would keep the cell and the controller alive.
    std::weak_ptr<HVDoorbellViewController> weak = self();
    std::weak_ptr<HVBellAlarmTableViewCell> wc = cell;
    press->addAction([weak, wc](UIGestureRecognizer& g) {
      auto s = weak.lock();
      auto c = wc.lock();
      // A long press reports several states as it goes on. Acting on the first one alone keeps a
      // single press from being handled repeatedly.
      if (!s || !c || g.state() != UIGestureRecognizerStateBegan) return;
      // The index path is read from the cell at the moment of the press, because a reused cell may
      // show a different row from the one it had when the recognizer was added.
      if (auto t = s->tableOf(s->selectIndex)) s->cellLongPress(*t, c->indexPath);
    });
    cell->contentView()->addGestureRecognizer(press);
  }
  if (path.row < 0 || size_t(path.row) >= list.size()) return cell;
  const auto& r = list[size_t(path.row)];
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  cell->setIsEditing(isEdit);
  cell->permission = permission;
  cell->indexPath = path;
  cell->setSelectIndexPath(!markAguid.empty() && r->aguid == markAguid ? std::optional<NSIndexPath>(path)
                                                                       : std::nullopt);
  cell->setAlarmModel(r);
  const bool selected =
      std::find(selectDeleteArray.begin(), selectDeleteArray.end(), r->aguid) != selectDeleteArray.end();
  cell->setIsSelect(selected);
  if (isEdit) {
    // Sharing works on exactly one record, as shareButton checks, so the button is put in its
    // selected state for zero, two or more.
    boomShareButton->setSelected(selectDeleteArray.size() != 1);
    cell->backView->setBackgroundColor(selected ? alarms::rgb(240, 241, 242) : UIColor::whiteColor());
  } else {
    boomShareButton->setSelected(false);
    cell->backView->setBackgroundColor(UIColor::whiteColor());
  }
  return cell;
}

// The id, the read flag and the model of a selected record are kept in three containers that must
// change together. The two arrays match by position, and deleteIdList pairs them by index.
void HVDoorbellViewController::toggleSelection(const std::shared_ptr<HVAlarmModel>& r) {
  auto it = std::find(selectDeleteArray.begin(), selectDeleteArray.end(), r->aguid);
  if (it != selectDeleteArray.end()) {
    // The position is taken before the erase, which invalidates the iterator, and is then used to
    // remove the matching read flag.
    const auto i = it - selectDeleteArray.begin();
    selectDeleteArray.erase(it);
    isReadDeleteArray.erase(isReadDeleteArray.begin() + i);
    selectModelDic.erase(r->aguid);
  } else {
    selectDeleteArray.push_back(r->aguid);
    // The read flag is copied as it stands at selection time, and that copy is what a deletion
    // sends.
    isReadDeleteArray.push_back(r->isread);
    selectModelDic[r->aguid] = r;
  }
}

void HVDoorbellViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath path) {
  const long kind = kindOfTable(tableView);
  auto& list = listOf(kind);
  if (path.row < 0 || size_t(path.row) >= list.size()) return;
  // The shared pointer is copied rather than referenced, so the record outlives a reload of the
  // list while the work below is still queued.
  auto r = list[size_t(path.row)];
  auto table = tableOf(kind);
  // The tapped record is remembered even in edit mode. shareButtonClick uses it as the record to
  // share in landscape.
  clickModel = r;
  // In edit mode a tap changes only the selection and does not start or stop playback.
  if (isEdit) {
    toggleSelection(r);
    allSelectStatusSources(kind);
    table->reloadData();
    return;
  }
  const std::string picture = getRandomPicLocalPath(r->atss, r->aguid);
  const bool cached = !picture.empty() && NSFileManager::defaultManager().fileExistsAtPath(picture);
  // A second tap on the marked row does nothing while a clip plays, or when the record is of a
  // picture type and its picture is already on disk.
  if (r->aguid == markAguid && (videoView->videoStatus == bell::kClipPlaying || (cached && pictureShare(*r)))) return;
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  // This branch takes records with neither a picture key nor a usable clip. Types starting with 35
  // show the battery alert and the placeholder picture.
  if (r->apic.empty() && r->avd.size() <= 2) {
    if (!startsWith(r->atype, "35")) return;  // "37" and the others show nothing
    alertview = QLAlertView::initWithTitle("", alarms::text("bell_replace_battery"),
                                           std::weak_ptr<QLAlertViewDelegate>(self()), "", alarms::text("I_know"));
    alertview->setTag(bell::kBatteryAlertTag);
    alertview->show();
    if (videoView->videoStatus != bell::kClipIdle) {
      sdk->disconnect(1);
      playVideoFailText("connectResultInfo_14", true);
    }
    setMark(r);
    showPicture(noPictureImage());
    table->reloadData();
    return;
  }
  if (!r->apic.empty()) {
    ProgressHUD::show("");
    // downNumber counts download attempts for one picture, so it starts again from zero for every
    // tap.
    downNumber = 0;
    downCloudPicPath(r, table);
  }
  // The read status is changed only when the permission reads as 0 and the record is still unread.
  const bool own = DeviceInfoModel::textInt(permission) == 0;
  const bool unread = r->isread == 0;
  // These flags are read on the main thread and captured by value, so the background block does
  // not read the controller's state from another thread.
  const bool stop = videoView->videoStatus != bell::kClipIdle;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  std::weak_ptr<UITableView> wt = table;
  // The disconnect runs off the main thread so that it does not hold up the interface. The block
  // queued after it on the main queue starts the new clip, so the old connection is told to stop
  // before another one begins.
  dispatch_async(dispatch_get_global_queue(0, 0), [weak, wt, r, own, unread, stop] {
    auto s = weak.lock();
    if (!s) return;
    if (own && unread) {
      dispatch_async(dispatch_get_main_queue(), [weak, wt, r] {
        if (auto s2 = weak.lock()) s2->changeAlarmMessageReadStatus(r, wt.lock());
      });
    }
    if (stop) QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1);
    dispatch_async(dispatch_get_main_queue(), [weak, wt, r, stop] {
      auto s2 = weak.lock();
      if (!s2) return;
      if (stop) s2->playVideoFailText("connectResultInfo_14", true);
      auto t = wt.lock();
      if (hasClip(*r) && !pictureShare(*r)) {
        NSDateFormatter f;
        f.setDateFormat("yyyy-MM-dd HH:mm:ss");
        const auto when = f.dateFromString(r->atss);
        // A time that cannot be parsed gets an age of 1e9 seconds, which counts as old and goes on
        // to the recorded clip.
        const double age = when ? NSDate().timeIntervalSince1970() - when->timeIntervalSince1970() : 1e9;
        // A very fresh alarm opens the live view instead of its recording, provided the look
        // button is selected. An alarm stamped 12 seconds ago qualifies, one of 16 seconds does
        // not.
        if (age <= 15 && s2->lookVideoButton->isSelected()) {
          ProgressHUD::dismiss();
          s2->lookButtonClick();
          return;
        }
        s2->setMark(r);
        s2->bellAlarmImageView->setHidden(true);
        s2->imageChangeLandBtn->setHidden(true);
        std::string url, name;
        splitClipReference(r->avd, url, name);
        s2->downButton->setSelected(std::find(s2->downFinishMuArray.begin(), s2->downFinishMuArray.end(), name) !=
                                    s2->downFinishMuArray.end());
        // When the player has finished this same record it can simply be played again. If the last
        // load was made for sharing, the player is set up anew instead.
        if (s2->playOver && s2->selectModel && s2->selectModel->aguid == r->aguid) {
          // The old flag is saved before both share flags are cleared, since the choice below
          // depends on it.
          const bool wasShare = s2->isShare;
          s2->isShare = s2->isLandShare = false;
          s2->playOver = false;
          if (wasShare) {
            s2->PlayerHelperInit(r);
          } else {
            QLKNimbrelSDK::shareQLKNimbrelSDK()->QLKHLSPlay(1);
          }
        } else {
          s2->isShare = s2->isLandShare = false;
          ProgressHUD::show("");
          s2->PlayerHelperInit(r);
        }
        if (t) t->reloadData();
        return;
      }
      // For picture types the HUD is left up, because the picture requested through
      // downCloudPicPath may still be on its way.
      if (!pictureShare(*r)) ProgressHUD::dismiss();
      if (t) t->reloadData();
    });
  });
}

// ---- Edit mode ----

void HVDoorbellViewController::cellLongPress(UITableView& table, NSIndexPath path) {
  // Edit mode begins only in portrait, and a further long press while editing has no effect.
  if (isLandscape || isEdit) return;
  const long kind = kindOfTable(table);
  auto& list = listOf(kind);
  if (path.row < 0 || size_t(path.row) >= list.size()) return;
  setEditNavigation();
  boomView->setHidden(false);
  lookVideoButton->setHidden(true);
  isEdit = true;
  if (videoView->videoStatus != bell::kClipIdle) {
    std::weak_ptr<HVDoorbellViewController> weak = self();
    dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
      QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1);
      dispatch_async(dispatch_get_main_queue(), [weak] {
        if (auto s = weak.lock()) s->playVideoFailText("connectResultInfo_14", true);
      });
    });
  }
  // The pressed row becomes the first selected record, so edit mode opens with one record chosen.
  toggleSelection(list[size_t(path.row)]);
  // All four tables are reloaded, not just the visible one, because each cell takes its edit look
  // from isEdit when it is built.
  for (long k = 0; k < 4; ++k) tableOf(k)->reloadData();
}

void HVDoorbellViewController::sizeAllDeleteButton() {
  if (!allDeleteButton) return;
  const std::string t = alarms::text(allDeleteButton->isSelected() ? "bell_cancel_all_select" : "selectAll");
  // The two titles differ in width, so the frame must follow each change of the selected state.
  // The text is measured at size 16 while the button draws at 15, which leaves a little room.
  allDeleteButton->setFrame(CGRectMake(0, 0, textWidth(t, 16), 30));
}

void HVDoorbellViewController::setEditNavigation() {
  const std::string cancel = alarms::text("cancel");
  cancelEditButton = std::make_shared<UIButton>(CGRectMake(0, 0, textWidth(cancel, 16), 30));
  cancelEditButton->setTitle(cancel, UIControlStateNormal);
  cancelEditButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  cancelEditButton->setTitleColor(alarms::rgb(80, 84, 88), UIControlStateNormal);
  cancelEditButton->addTarget(self(), &HVDoorbellViewController::cancelButton, UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  // A negative fixed space pulls the cancel button 5 points towards the screen edge.
  space->width = -5;
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(cancelEditButton)};
  allDeleteButton = std::make_shared<UIButton>(CGRectZero);
  allDeleteButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  allDeleteButton->setTitleColor(alarms::rgb(80, 84, 88), UIControlStateNormal);
  allDeleteButton->setTitle(alarms::text("selectAll"), UIControlStateNormal);
  allDeleteButton->setTitle(alarms::text("selectAll"), UIControlStateHighlighted);
  allDeleteButton->setTitle(alarms::text("bell_cancel_all_select"), UIControlStateSelected);
  // Selected and highlighted together is a state of its own. Without this title, pressing the
  // selected button would fall back to the normal title for as long as the finger is down.
  allDeleteButton->setTitle(alarms::text("bell_cancel_all_select"), UIControlStateSelected | UIControlStateHighlighted);
  allDeleteButton->addTarget(self(), &HVDoorbellViewController::allSelectButtonClick, UIControlEventTouchUpInside);
  sizeAllDeleteButton();
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(allDeleteButton)};
  if (auto nav = navigationController()) nav->refreshNavigationBar();
}

void HVDoorbellViewController::allSelectStatusSources(long kind) {
  if (!isEdit || !allDeleteButton) return;
  const auto& list = listOf(kind);
  // An empty list does not count as fully selected. Otherwise one missing record is enough to
  // decide: with three records and two selected, the result is false.
  bool all = !list.empty();
  for (const auto& r : list)
    if (std::find(selectDeleteArray.begin(), selectDeleteArray.end(), r->aguid) == selectDeleteArray.end()) {
      all = false;
      break;
    }
  allDeleteButton->setSelected(all);
  sizeAllDeleteButton();
}

// This is the common way out of edit mode: the cancel button, a successful deletion and a turn to
// landscape all come through here.
void HVDoorbellViewController::cancelButton() {
  // With the pointer gone, the select all helpers return early until setEditNavigation makes a new
  // button.
  if (isEdit || allDeleteButton) allDeleteButton.reset();
  setNormalNavigation();
  lookVideoButton->setHidden(false);
  boomView->setHidden(true);
  isEdit = false;
  selectDeleteArray.clear();
  isReadDeleteArray.clear();
  selectModelDic.clear();
  // The reload comes last, after isEdit and the selection are cleared, so that the cells are drawn
  // without their edit look.
  for (long k = 0; k < 4; ++k)
    if (auto t = tableOf(k)) t->reloadData();
}

void HVDoorbellViewController::allSelectButtonClick() {
  if (!allDeleteButton) return;
  allDeleteButton->setSelected(!allDeleteButton->isSelected());
  sizeAllDeleteButton();
  if (selectIndex < 0 || selectIndex > 3) return;
  const bool on = allDeleteButton->isSelected();
  for (const auto& r : listOf(selectIndex)) {
    const bool in = std::find(selectDeleteArray.begin(), selectDeleteArray.end(), r->aguid) != selectDeleteArray.end();
    // Only records that are not yet in the wanted state are toggled. With two of three selected,
    // switching on adds just the third. Records chosen on another tab and absent from this list
    // keep their selection.
    if (on != in) toggleSelection(r);
  }
  tableOf(selectIndex)->reloadData();
}

// ---- Actions ----

void HVDoorbellViewController::pushScreen(const std::string& name, const Json::Value& params, bool animated) {
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  // If there is no app object, or it makes no screen for the name, a ShellNamedScreen takes its
  // place so that there is still something to push.
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  // The flag has to be set before the push, since that is when the navigation controller reads it.
  vc->hidesBottomBarWhenPushed = true;
  if (auto nav = navigationController()) nav->pushViewController(vc, animated);
}

void HVDoorbellViewController::lookButtonClick() {
  // The look button stays tappable while unselected and then only explains itself with a toast.
  // Its selected state is what allows the live view.
  if (!lookVideoButton->isSelected()) return toast("bell_personMove_Video");
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  if (videoView->videoStatus != bell::kClipIdle) {
    playVideoFailText("connectResultInfo_14", true);
    sdk->disconnect(1);
  }
  Json::Value p(Json::objectValue);
  p["isLive"] = true;
  if (deviceModel_) p["deviceModel"] = deviceModel_->dictionary();
  // Indexing twice creates the inner object on the way. Without a device the guid is sent as an
  // empty string.
  p["alarmDict"]["dguid"] = deviceModel_ ? deviceModel_->deviceGuid : "";
  pushScreen("HVBellPushAlarmViewController", p, true);
}

void HVDoorbellViewController::settingButton() {
  if (videoView->videoStatus != bell::kClipIdle) {
    playVideoFailText("connectResultInfo_14", false);
    QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1);
  }
  Json::Value p(Json::objectValue);
  // The settings screen is handed the look button's current state under this key.
  p["isLion"] = lookVideoButton->isSelected();
  if (deviceModel_) p["deviceModel"] = deviceModel_->dictionary();
  p["selectLocalChannel"] = 1;
  pushScreen("HVBellSettingViewController", p, false);
}

void HVDoorbellViewController::shareButton() {
  // Sharing needs exactly one selected record; none or several end here silently.
  if (selectDeleteArray.size() != 1) return;
  // The record comes from selectModelDic and not from a list, so it is found even if the tables
  // have been reloaded since it was selected.
  auto it = selectModelDic.find(selectDeleteArray.front());
  if (it == selectModelDic.end()) return;
  auto r = it->second;
  shareSelectModel = r;
  const bool stop = videoView->videoStatus != bell::kClipIdle;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_global_queue(0, 0), [weak, r, stop] {
    if (stop) {
      QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1);
      dispatch_async(dispatch_get_main_queue(), [weak] {
        if (auto s = weak.lock()) s->playVideoFailText("connectResultInfo_14", true);
      });
    }
    // The main queue runs blocks in order, so a stopped clip has been shown as ended before
    // sharing starts.
    dispatch_async(dispatch_get_main_queue(), [weak, r] {
      auto s = weak.lock();
      if (!s) return;
      if (pictureShare(*r)) {
        ProgressHUD::show("");
        // A picture is looked for on disk first, then fetched by its key, and only when there is
        // no key does the toast appear.
        const std::string path = s->getRandomPicLocalPath(r->atss, r->aguid);
        auto picture = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
        if (picture) {
          HVShareSDKHandler::BellshareImage(picture, s);
          ProgressHUD::dismiss();
        } else if (!r->apic.empty()) {
          s->downNumber = 0;
          s->downShareImage(r);
        } else {
          ProgressHUD::dismiss();
          s->toast("bell_noPicture_share");
        }
        return;
      }
      if (!hasClip(*r)) return;
      ProgressHUD::show("");
      const std::string clip = shareClipPath(r->aguid);
      if (!clip.empty() && NSFileManager::defaultManager().fileExistsAtPath(clip)) {
        HVShareSDKHandler::shareVideo(clip, nullptr, s);
        // The delay is in nanoseconds, so the HUD goes away 0.8 seconds after the share call.
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 800000000LL), dispatch_get_main_queue(),
                       [] { ProgressHUD::dismiss(); });
        return;
      }
      // No finished file exists yet, so the player is started for this record with isShare set.
      // The tap handler later reads the flag to tell such a load from ordinary viewing.
      s->isShare = true;
      if (s->playOver && s->selectModel && s->selectModel->aguid == r->aguid) {
        QLKNimbrelSDK::shareQLKNimbrelSDK()->QLKHLSPlay(1);
      } else {
        s->PlayerHelperInit(r);
      }
    });
  });
}

// Fetches a picture in two steps: the service turns the record's key into a Base64 coded address,
// then that address is downloaded, stored and shared. Callers reset downNumber first, because the
// retries count on it.
void HVDoorbellViewController::downShareImage(const std::shared_ptr<HVAlarmModel>& r) {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["key"] = r->apic;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(bell::kAlarmService, "/csManage/csGetURL.do"), "", p,
      [weak, r](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        const std::string path = s->getRandomPicLocalPath(r->atss, r->aguid);
        const Json::Value& info = safe::objectForKey(data, "info");
        // An answer whose info is not a string becomes an empty address, which takes the retry
        // path like any other unsuitable one.
        const std::string u = info.isString() ? Base64Helper().Base64Deconding(safe::text(info).value_or("")) : "";
        // An address is accepted at once only if it holds exactly one percent sign. Starting at 0,
        // the counter allows retries at 0, 1, 2 and 3, so at most five requests are sent. After
        // that the last address goes on to the check below.
        if (std::count(u.begin(), u.end(), '%') != 1 && s->downNumber <= 3) {
          ++s->downNumber;
          s->downShareImage(r);
          return;
        }
        if (path.empty() || !(startsWith(u, "http://") || startsWith(u, "https://"))) return ProgressHUD::dismiss();
        auto fetch = NSURLSession::sharedSession()->dataTaskWithRequest(
            NSURLRequest::requestWithURL(u, 10),
            [weak, r, path](const std::vector<uint8_t>& bytes, const std::shared_ptr<NSHTTPURLResponse>& response,
                            const std::shared_ptr<NSError>& error) {
              auto s2 = weak.lock();
              // The HUD is dismissed before any check, so that it also goes away when the download
              // fails or the controller is gone.
              ProgressHUD::dismiss();
              if (!s2 || error || !response || response->statusCode < 200 || response->statusCode > 299) return;
              s2->setMark(r);
              // The bytes must be written before the share call, which loads the image back from
              // this same path.
              QLKSystemUtility::shareSystemUtilityInstance().saveDataOfPathURLString(path, bytes);
              r->alarmPic = path;
              HVShareSDKHandler::BellshareImage(UIImage::imageWithContentsOfFile(path), s2);
            });
        if (fetch) fetch->resume();
      },
      [](const HVNetError&) { ProgressHUD::dismiss(); });
  keepTask(task);
}

void HVDoorbellViewController::deleteButtonClick() {
  // Without a selection no alert is shown, so an empty id list is not sent from here. The deletion
  // itself waits for the answer to the alert.
  if (selectDeleteArray.empty()) return;
  alertview =
      QLAlertView::initWithTitle("", alarms::text("mydev_delete_alarmMsg"), std::weak_ptr<QLAlertViewDelegate>(self()),
                                 alarms::text("cancel"), alarms::text("sure"));
  alertview->setTag(bell::kDeleteAlertTag);
  alertview->show();
}

void HVDoorbellViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                             const std::string&, int) {
  // The tag tells the two alerts apart. The delete alert acts on index 1 alone, while the battery
  // alert closes on whichever button is pressed.
  if (alert.tag() == bell::kDeleteAlertTag && index == 1) {
    alert.hide();
    deleteAlarmPushInfo();
  } else if (alert.tag() == bell::kBatteryAlertTag) {
    alert.hide();
  }
}

// Joins each id with its read flag. Ids a1 and b2 with flags 0 and 1 first give ",a1_0,b2_1" and
// come back as "a1_0,b2_1". The loop stops at the shorter array, so an index is valid in both.
std::string HVDoorbellViewController::deleteIdList() const {
  std::string list;
  for (size_t i = 0; i < selectDeleteArray.size() && i < isReadDeleteArray.size(); ++i)
    list += "," + selectDeleteArray[i] + "_" + std::to_string(isReadDeleteArray[i]);
  // The leading comma is cut off. The empty case is handled apart because substr(1) on an empty
  // string throws.
  return list.empty() ? "" : list.substr(1);
}

void HVDoorbellViewController::deleteAlarmPushInfo() { deleteAlarmMessage("include", deleteIdList()); }

void HVDoorbellViewController::deleteAlarmMessage(const std::string& deleteType, const std::string& aguids) {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceModel_ ? deviceModel_->deviceGuid : "";
  p["deleteType"] = deleteType;
  p["aguids"] = aguids;
  p["type"] = "1";
  std::weak_ptr<HVDoorbellViewController> weak = self();
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(bell::kAlarmService, "/alarmManage/alarmDeleteInfo.do"),
      "/alarmManage/alarmDeleteInfo.do", p,
      [weak](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        s->reloadFirstPages(false);
        QLKAlertHelper::shareAlertHelper().alertHidenToastOnWindow();
        ProgressHUD::showSuccess(alarms::text("deleteSuccess"));
        // Edit mode ends only after the service reports success. The error handler leaves the
        // selection alone, so the user can try again.
        s->cancelButton();
      },
      [](const HVNetError& e) {
        QLKAlertHelper::shareAlertHelper().alertHidenToastOnWindow();
        ProgressHUD::dismiss();
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(e.errormsg);
      });
  keepTask(task);
}

void HVDoorbellViewController::titleTap() {
  // The calendar stays closed during edit mode, so the day cannot be switched from the title while
  // records are being selected.
  if (isEdit || !hVCalendarView) return;
  if (hVCalendarView->isShow) {
    hVCalendarView->hide();
    return;
  }
  std::string day = dateStr;
  // The calendar takes the day without hyphens, so they are removed from a copy and dateStr keeps
  // its form.
  day.erase(std::remove(day.begin(), day.end(), '-'), day.end());
  hVCalendarView->selectDate = day;
  if (auto grid = hVCalendarView->collectionView()) grid->reloadData();
  hVCalendarView->show();
}

void HVDoorbellViewController::selectDay(const std::string& day) {
  // Choosing the current day again, or any day without a network, just closes the calendar and
  // leaves the lists as they are.
  if (day == dateStr || isNoNetStaus) {
    if (hVCalendarView && hVCalendarView->isShow) hVCalendarView->hide();
    return;
  }
  dateStr = day;
  reloadFirstPages(false);
  titleDateLable->setText(day);
  // The selection belongs to the old day. If it were kept, a later deletion would still send ids
  // that the new lists may not show. Edit mode itself stays on.
  selectDeleteArray.clear();
  isReadDeleteArray.clear();
  selectModelDic.clear();
  if (allDeleteButton) {
    allDeleteButton->setSelected(false);
    sizeAllDeleteButton();
  }
  if (hVCalendarView && hVCalendarView->isShow) hVCalendarView->hide();
}

void HVDoorbellViewController::applicationDidEnterBackgroundBellList() {
  // Only a clip that is actually playing is disconnected here. In other states just the HUD is
  // removed.
  if (videoView->videoStatus == bell::kClipPlaying) {
    QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1);
    playVideoFailText("connectResultInfo_14", false);
  } else {
    ProgressHUD::dismiss();
  }
  if (lookVideoButton->isSelected()) changeGrayLookVideo();
  // With playOver cleared, the next tap on the same record sets the player up again instead of
  // replaying the earlier one.
  playOver = false;
}
