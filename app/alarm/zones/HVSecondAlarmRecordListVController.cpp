#include "app/alarm/zones/HVSecondAlarmRecordListVController.h"

#include <algorithm>
#include <cmath>

#include "app/alarm/zones/AlarmSoundFiles.h"
#include "app/alarm/zones/ZonesCommon.h"
#include "app/alarm/zones/ZonesSdk.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using zones::defaults;
using zones::rgb;
using zones::text;
using zones::u;

std::shared_ptr<HVSecondAlarmRecordListVController> HVSecondAlarmRecordListVController::self() {
  return std::static_pointer_cast<HVSecondAlarmRecordListVController>(shared_from_this());
}

std::shared_ptr<ZonesSdk> HVSecondAlarmRecordListVController::sdk() const { return ZonesSdk::shared(); }

std::string HVSecondAlarmRecordListVController::folder() const {
  return alarmsound::folder(deviceModel ? deviceModel->deviceGuid : "");
}

void HVSecondAlarmRecordListVController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(text("devset_dev_alarm_sound"));
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  auto me = self();
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backButton");
  back->addTarget(me, &HVSecondAlarmRecordListVController::BackClick, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(back)};
  if (!defaults().boolForKey(zones::kDeleteRecordGuide)) {
    creatDerivationPic();
    defaults().setBool(true, zones::kDeleteRecordGuide);
    defaults().synchronize();
  }
  selectIndex = kNoRow;
  recordListArray = alarmsound::builtIn();

  const CGRect b = v->bounds();
  const double W = b.size.width, H = b.size.height, B = zones::barsHeight();
  tableView = std::make_shared<UITableView>(CGRectMake(0, 0, W, H - B), UITableViewStyleGrouped);
  tableView->setBackgroundColor(UIColor::whiteColor());
  tableView->separatorStyle = 0;
  tableView->rowHeight = u(112);
  tableView->dataSource = std::weak_ptr<UITableViewDataSource>(me);
  tableView->delegate = std::weak_ptr<UITableViewDelegate>(me);
  auto foot = std::make_shared<UIView>(CGRectMake(0, 0, W, u(84)));
  footLabel = std::make_shared<UILabel>(foot->bounds());
  footLabel->setFont(UIFont::systemFontOfSize(12));
  footLabel->setTextAlignment(NSTextAlignmentCenter);
  footLabel->setTextColor(rgb(185, 185, 195));
  footLabel->setText(text("devset_alarm_sound_add_tips"));
  foot->addSubview(footLabel);
  tableView->setTableFooterView(foot);
  v->addSubview(tableView);

  auto picture = UIImage::imageNamed("btn_addRecod_n");
  const CGSize ps = picture ? picture->size() : CGSizeMake(60, 60);
  const double bw = ps.width * 2 * zones::S() / 720, bh = ps.height * 2 * zones::S() / 720;
  const double screenW = UIScreen::mainScreen().bounds().size.width;
  const double screenH = UIScreen::mainScreen().bounds().size.height;
  addRecordButton = std::make_shared<UIButton>(CGRectMake(screenW - u(34) - bw, screenH - B - u(24) - bh, bw, bh));
  addRecordButton->setBackgroundImage(picture, UIControlStateNormal);
  addRecordButton->setBackgroundImage(UIImage::imageNamed("btn_addRecod_p"), UIControlStateHighlighted);
  addRecordButton->setTitle(text("qrAdd"), UIControlStateNormal);
  addRecordButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  addRecordButton->setAccessibilityIdentifier("addRecordButton");
  addRecordButton->addTarget(me, &HVSecondAlarmRecordListVController::addRecordButtonMethod,
                             UIControlEventTouchUpInside);
  v->addSubview(addRecordButton);

  refreshManagerFileData();
  tableviewRefresh();
  // The screen is named the listener here, on the main loop, and only the question leaves (the queue never holds
  // the screen): named from the pooled queue, a late block would put it over a screen opened since.
  auto port = sdk();
  port->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me));
  const int ch = selectChannel;
  const std::string user = deviceModel ? deviceModel->deviceUsername() : "";
  const std::string password = deviceModel ? deviceModel->devicePassword() : "";
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [port, ch, user, password] { port->VTLGetAlarmRecord(ch, user, password); });
}

void HVSecondAlarmRecordListVController::creatDerivationPic() {
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window) return;
  const std::string lang = defaults().stringForKey(zones::kLanguages);
  std::string name = lang == "zh-Hant"              ? "secondDeleteRecordHant_pic"
                     : lang == "de" || lang == "en" ? "secondDeleteRecordEn_pic"
                                                    : "secondDeleteRecord_pic";
  if (zones::notched()) name += "X";
  derivationPicImageV = std::make_shared<UIImageView>(UIScreen::mainScreen().bounds());
  derivationPicImageV->setImage(UIImage::imageNamed(name));
  derivationPicImageV->setUserInteractionEnabled(true);
  derivationPicImageV->setAccessibilityIdentifier(zones::kDeleteRecordGuide);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  std::weak_ptr<UIImageView> guide = derivationPicImageV;
  tap->addAction([guide](UIGestureRecognizer&) {
    if (auto g = guide.lock()) g->removeFromSuperview();
  });
  derivationPicImageV->addGestureRecognizer(tap);
  window->addSubview(derivationPicImageV);
}

void HVSecondAlarmRecordListVController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  stopPlayer();
  if (alertview) alertview->hide();
  alertview.reset();
  removeTimer();
}

void HVSecondAlarmRecordListVController::back() {
  sdk()->setVTLSETDEVICEDelegate({});
  BaseViewController::back();
}

void HVSecondAlarmRecordListVController::BackClick() {
  ProgressHUD::dismiss();
  sdk()->setVTLSETDEVICEDelegate({});
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void HVSecondAlarmRecordListVController::refreshManagerFileData() {
  auto& fm = NSFileManager::defaultManager();
  const std::string dir = folder();
  bool isDir = false;
  if (fm.fileExistsAtPath(dir, &isDir) && isDir) {
    std::vector<std::string> names = fm.contentsOfDirectoryAtPath(dir);
    std::vector<std::pair<double, std::string>> dated;
    for (const auto& n : names) {
      const Json::Value a = fm.attributesOfItemAtPath(dir + "/" + n);
      dated.emplace_back(safe::number(a, NSFileCreationDate).value_or(0), n);
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    recordListArray.resize(std::min<size_t>(recordListArray.size(), 3));
    for (const auto& [when, n] : dated) recordListArray.push_back(n);
    if (tableView) tableView->reloadData();
  } else {
    fm.createDirectoryAtPath(dir, true);
  }
  if (addRecordButton) addRecordButton->setHidden(recordListArray.size() > 3);
}

void HVSecondAlarmRecordListVController::tableviewRefresh() {
  if (footLabel) footLabel->setHidden(recordListArray.size() > 3);
  if (tableView) tableView->reloadData();
}

void HVSecondAlarmRecordListVController::addRecordButtonMethod() {
  auto vc = std::make_shared<HVSecondAlarmRecordViewController>();
  vc->delegate = std::weak_ptr<BackReloadDelegate>(self());
  vc->nameArray = recordListArray;
  vc->deviceModel = deviceModel;
  if (auto nav = navigationController()) nav->pushViewController(vc, true);
}

void HVSecondAlarmRecordListVController::comeBackReloadDelegateMethod() {
  refreshManagerFileData();
  tableviewRefresh();
}

// --- Device replies ---------------------------------------------------------------------------------------------

void HVSecondAlarmRecordListVController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, reply] {
    if (auto s = std::static_pointer_cast<HVSecondAlarmRecordListVController>(weak.lock())) s->handleReply(reply);
  });
}

void HVSecondAlarmRecordListVController::handleReply(const Json::Value& reply) {
  if (!reply.isObject() || reply.empty()) return;
  const std::string method = zones::textOf(zones::member(reply, "method"));
  const long errorcode = zones::intOf(zones::member(zones::member(reply, "error"), "errorcode"));
  if (method == "alarm_sound_get") {
    if (errorcode != 0) {
      selectIndex = kNoRow;
      zones::toast("get_failed");
    } else {
      const std::string n = zones::textOf(zones::member(zones::member(reply, "result"), "file_name")) + ".aac";
      auto it = std::find(recordListArray.begin(), recordListArray.end(), n);
      selectIndex = it != recordListArray.end() ? static_cast<int>(it - recordListArray.begin())
                    : n == "Default.aac"        ? 0
                                                : kNoRow;
    }
    tableviewRefresh();
    ProgressHUD::dismiss();
  } else if (method == "alarm_sound_set") {
    if (errorcode != 0) {
      ProgressHUD::dismiss();
      zones::toast("devset_dev_Fail");
    } else {
      selectIndex = static_cast<int>(selectIndexPath.row);
      tableviewRefresh();
      ProgressHUD::dismiss();
      zones::toast("devset_dev_success");
    }
    removeTimer();
  }
}

void HVSecondAlarmRecordListVController::setTimer() {
  removeTimer();
  second = kUploadSeconds;
  std::weak_ptr<HVSecondAlarmRecordListVController> weak = self();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->secondCountTimer();
  });
  timer->setFireDate(tv::kDistantPastSeconds);
}

void HVSecondAlarmRecordListVController::secondCountTimer() {
  if (second == 0) {
    removeTimer();
    zones::toast("devset_dev_Fail");
    ProgressHUD::dismiss();
  }
  --second;
}

void HVSecondAlarmRecordListVController::removeTimer() {
  if (!timer) return;
  timer->setFireDate(tv::kDistantFutureSeconds);
  timer->invalidate();
  timer.reset();
}

void HVSecondAlarmRecordListVController::sendSound(const Json::Value& param) {
  setTimer();
  auto port = sdk();
  port->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(self()));
  const int ch = selectChannel;
  const std::string user = deviceModel ? deviceModel->deviceUsername() : "";
  const std::string password = deviceModel ? deviceModel->devicePassword() : "";
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [port, ch, user, password, param] { port->VTLSetAlarmRecord(ch, param, user, password); });
}

bool HVSecondAlarmRecordListVController::builtInParam(const std::string& name, Json::Value& param) const {
  const bool sixteen = !alarmsound::is8k(deviceModel ? deviceModel->deviceGuid : "");
  std::vector<uint8_t> bytes;
  const std::string path = alarmsound::builtInPath(name, sixteen);
  if (path.empty() || !alarmsound::readFile(path, bytes)) return false;
  param = Json::Value(Json::objectValue);
  param["file_name"] = name;
  param["file_data"] = Base64Helper::base64EncodedStringFrom(bytes);
  return true;
}

void HVSecondAlarmRecordListVController::stopPlayer() {
  if (!audioPlayer) return;
  audioPlayer->delegate.reset();
  audioPlayer->stop();
  audioPlayer.reset();
}

// --- Table --------------------------------------------------------------------------------------------------------

std::shared_ptr<UITableViewCell> HVSecondAlarmRecordListVController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                    NSIndexPath path) {
  static const std::string kId = "cellIndentifiyCell";
  auto cell = table.dequeueReusableCellWithIdentifier(kId);
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kId);
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  auto content = cell->contentView();
  for (const auto& sub : std::vector<std::shared_ptr<UIView>>(content->subviews())) sub->removeFromSuperview();
  const double rowH = u(112);
  const double screenW = UIScreen::mainScreen().bounds().size.width;
  auto line = std::make_shared<UIView>(CGRectMake(u(40), rowH - 1, screenW - u(80), 1));
  line->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(line);
  if (path.row == selectIndex) {
    auto mark =
        std::make_shared<UIImageView>(CGRectMake(view()->bounds().size.width - 20 - u(40), (rowH - 20) / 2, 20, 20));
    mark->setImage(UIImage::imageNamed("icon_select_Sound"));
    mark->setAccessibilityIdentifier("icon_select_Sound");
    content->addSubview(mark);
  }
  auto label = std::make_shared<UILabel>(CGRectMake(u(40), 0, content->bounds().size.width - u(80) - 20, rowH));
  label->setFont(UIFont::systemFontOfSize(15));
  label->setTextColor(rgb(50, 54, 58));
  label->setTextAlignment(NSTextAlignmentLeft);
  if (path.row >= 0 && static_cast<size_t>(path.row) < recordListArray.size())
    label->setText(alarmsound::withoutExtension(recordListArray[path.row]));
  content->addSubview(label);
  return cell;
}

double HVSecondAlarmRecordListVController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return u(112);
}
double HVSecondAlarmRecordListVController::tableViewHeightForHeaderInSection(UITableView&, long) {
  return static_cast<double>(0.01f);
}
double HVSecondAlarmRecordListVController::tableViewHeightForFooterInSection(UITableView&, long) {
  return static_cast<double>(0.01f);
}

void HVSecondAlarmRecordListVController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= recordListArray.size()) return;
  selectIndexPath = path;
  const std::string entry = recordListArray[path.row];
  const std::string name = alarmsound::withoutExtension(entry);
  Json::Value param;
  std::string play;
  if (path.row >= 3) {
    const std::string file = folder() + "/" + entry;
    std::vector<uint8_t> bytes;
    if (alarmsound::readFile(file, bytes)) {
      param = Json::Value(Json::objectValue);
      param["file_name"] = name;
      param["file_data"] = Base64Helper::base64EncodedStringFrom(bytes);
      play = file;
    }
  } else {
    if (builtInParam(name, param)) play = alarmsound::builtInPath(name, false);
  }
  if (play.empty()) return;
  ProgressHUD::show("", false);
  AVAudioSession::sharedInstance().setCategory(AVAudioSessionCategoryPlayback);
  stopPlayer();
  audioPlayer = AVAudioPlayer::initWithContentsOfURL(play);
  if (audioPlayer) audioPlayer->delegate = std::weak_ptr<AVAudioPlayerDelegate>(self());
  if (!audioPlayer || !audioPlayer->play()) {
    // Nothing plays, so nothing goes to the camera; the busy indicator must not stay up.
    audioPlayer.reset();
    ProgressHUD::dismiss();
    return;
  }
  sendSound(param);
}

void HVSecondAlarmRecordListVController::audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool) {
  if (audioPlayer.get() != &player) return;
  audioPlayer->delegate.reset();
  audioPlayer.reset();
}

std::vector<std::shared_ptr<UITableViewRowAction>>
HVSecondAlarmRecordListVController::tableViewEditActionsForRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.row < 3) return {};
  std::weak_ptr<HVSecondAlarmRecordListVController> weak = self();
  auto action = UITableViewRowAction::rowActionWithStyleTitleHandler(
      1, text("delete"), [weak](const std::shared_ptr<UITableViewRowAction>&, NSIndexPath p) {
        if (auto s = weak.lock()) s->confirmDelete(p.row);
      });
  action->backgroundColor = rgb(255, 95, 95);
  return {action};
}

void HVSecondAlarmRecordListVController::confirmDelete(long row) {
  auto body = std::make_shared<UIView>(CGRectMake(0, 0, 280, 100));
  auto label = std::make_shared<UILabel>(body->bounds());
  label->setText(text("devset_alarm_sound_sure_to_delete"));
  label->setFont(UIFont::systemFontOfSize(15));
  label->setTextColor(rgb(50, 54, 58));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setNumberOfLines(0);
  body->addSubview(label);
  if (alertview) alertview->hide();
  alertview = QLAlertView::initWithCustomStyle(4, "", body, std::weak_ptr<QLAlertViewDelegate>(self()), text("cancel"),
                                               text("sure"));
  alertview->setTag(kDeleteTagBase + row);
  alertview->show();
}

void HVSecondAlarmRecordListVController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                       const std::string&, int, const std::string&,
                                                                       int) {
  alert.hide();
  const long tag = alert.tag();
  if (alertview.get() == &alert) alertview.reset();
  if (index != 1) return;
  const long r = tag - kDeleteTagBase;
  if (r < 3 || static_cast<size_t>(r) >= recordListArray.size()) return;
  const std::string path = folder() + "/" + recordListArray[r];
  auto& fm = NSFileManager::defaultManager();
  if (!fm.fileExistsAtPath(path)) return;
  stopPlayer();
  fm.removeItemAtPath(path);
  if (r == selectIndex) {
    ProgressHUD::show("", false);
    selectIndexPath = NSIndexPath{0, 0};
    Json::Value param;
    const bool ready = builtInParam(alarmsound::withoutExtension(recordListArray[0]), param);
    recordListArray.erase(recordListArray.begin() + r);
    if (ready)
      sendSound(param);
    else
      ProgressHUD::dismiss();
  } else if (selectIndex >= 0 && static_cast<size_t>(selectIndex) < recordListArray.size()) {
    const std::string kept = recordListArray[selectIndex];
    recordListArray.erase(recordListArray.begin() + r);
    selectIndex =
        static_cast<int>(std::find(recordListArray.begin(), recordListArray.end(), kept) - recordListArray.begin());
  } else {
    recordListArray.erase(recordListArray.begin() + r);
  }
  refreshManagerFileData();
  tableviewRefresh();
}
