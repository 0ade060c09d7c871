#include "app/doorbell/HVBellAlarmRecordListViewController.h"

#include <algorithm>
#include <filesystem>

#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace bellcall;

namespace {

constexpr const char* kPresetKeys[4] = {"bell_wait_come", "bell_wait_openDoor", "bell_people_noHome",
                                        "bell_ems_doorExit"};
// In English a preset's text names the bundle sound at the same position.
constexpr const char* kEnglish[4] = {"Opening the door for you", "Iam coming to open the door, please wait",
                                     "The owner is not at home, please leave a message",
                                     "please drop the parcel outside the door, Thank you!"};
constexpr const char* kSounds[4] = {"稍等稍等马上来1", "这就给您开门，请稍等1", "主人不在家，请给赫岚留言1",
                                    "你好快递请放在门口，谢谢1"};
constexpr long kDeleteTag = 1000;

double navHeight() { return notched() ? 88 : 64; }

}  // namespace

std::shared_ptr<HVBellAlarmRecordListViewController> HVBellAlarmRecordListViewController::self() {
  return std::static_pointer_cast<HVBellAlarmRecordListViewController>(shared_from_this());
}

std::shared_ptr<HVBellAlarmRecordListViewController> HVBellAlarmRecordListViewController::make(
    const Json::Value& params) {
  auto vc = std::make_shared<HVBellAlarmRecordListViewController>();
  if (const Json::Value& m = safe::objectForKey(params, "deviceModel"); m.isObject()) {
    vc->deviceModel = std::make_shared<DeviceInfoModel>();
    vc->deviceModel->setValuesForKeysWithDictionary(m);
  }
  return vc;
}

HVBellAlarmRecordListViewController::~HVBellAlarmRecordListViewController() {
  if (derivationPicImageV) derivationPicImageV->removeFromSuperview();
}

std::string HVBellAlarmRecordListViewController::folder() { return tv::sandbox::documents() + "/" + kReplyFolder; }

std::vector<std::string> HVBellAlarmRecordListViewController::messageList() {
  std::vector<std::string> out;
  const std::filesystem::path dir(folder());
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
  } else {
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() <= 4) continue;  // nothing would be left of the name
      found.emplace_back(e.last_write_time(ec), name.substr(0, name.size() - 4));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& f : found) out.push_back(f.second);
  }
  for (const char* k : kPresetKeys) out.push_back(text(k));
  return out;
}

bool HVBellAlarmRecordListViewController::isRecorded(long row) const {
  const long count = long(recordListArray.size());
  return count >= 5 && row >= 0 && row < count - 4;
}

std::string HVBellAlarmRecordListViewController::fileForRow(long row) const {
  if (row < 0 || size_t(row) >= recordListArray.size()) return "";
  const std::string& name = recordListArray[size_t(row)];
  if (isRecorded(row)) {
    const std::string path = folder() + "/" + name + ".wav";
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? path : "";
  }
  return presetSoundPath(name);
}

std::string HVBellAlarmRecordListViewController::presetSoundPath(const std::string& text) {
  std::string sound = text;
  if (defaults().stringForKey("languages") == "en") {
    sound.clear();
    for (int i = 0; i < 4; ++i)
      if (text == kEnglish[i]) sound = kSounds[i];
    if (sound.empty()) return "";
  }
  return NSBundle::mainBundle().pathForResource(sound, "aac");
}

void HVBellAlarmRecordListViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(text("bell_configSound_back"));
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  if (!defaults().boolForKey("secondDeleteRecord")) {
    const std::string lang = defaults().stringForKey("languages");
    std::string name = lang == "zh-Hant"              ? "secondDeleteRecordHant_pic"
                       : lang == "de" || lang == "en" ? "secondDeleteRecordEn_pic"
                                                      : "secondDeleteRecord_pic";
    if (notched()) name += "X";
    derivationPicImageV = std::make_shared<UIImageView>(UIScreen::mainScreen().bounds());
    derivationPicImageV->setImage(UIImage::imageNamed(name));
    derivationPicImageV->setUserInteractionEnabled(true);
    derivationPicImageV->setAccessibilityIdentifier("secondDeleteRecord");
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(self(), &HVBellAlarmRecordListViewController::oneTap);
    derivationPicImageV->addGestureRecognizer(tap);
    if (auto w = UIApplication::sharedApplication().keyWindow()) w->addSubview(derivationPicImageV);
    defaults().setBool(true, "secondDeleteRecord");
    defaults().synchronize();
  }
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backButton");
  back->addTarget(self(), &HVBellAlarmRecordListViewController::listBack, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(back)};
  const CGRect b = v->bounds();
  tableView = std::make_shared<UITableView>(CGRectMake(0, 0, b.size.width, b.size.height - navHeight()),
                                            UITableViewStyleGrouped);
  tableView->setBackgroundColor(UIColor::whiteColor());
  tableView->dataSource = self();
  tableView->delegate = self();
  tableView->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, b.size.width, u(84))));
  v->addSubview(tableView);

  const CGSize image = imageSize("btn_addRecod_n");
  const double w = 2 * image.width * S() / 720, h = 2 * image.height * S() / 720;
  addRecordButton = button("addRecordButton", "btn_addRecod_n", "btn_addRecod_p");
  addRecordButton->setFrame(CGRectMake(b.size.width - u(34) - w, b.size.height - navHeight() - u(24) - h, w, h));
  addRecordButton->setTitle(text("qrAdd"), UIControlStateNormal);
  addRecordButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  addRecordButton->addTarget(self(), &HVBellAlarmRecordListViewController::addRecordButtonMethod,
                             UIControlEventTouchUpInside);
  v->addSubview(addRecordButton);
  refreshManagerFileData();
}

void HVBellAlarmRecordListViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  defaults().setBool(true, "HVSetting");
  defaults().setBool(true, bell::kDelGusterBack);
}

void HVBellAlarmRecordListViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  stopPlayer();
  if (alertview) alertview->hide();
  alertview.reset();
  defaults().setBool(false, "HVSetting");
  defaults().setBool(false, bell::kShowAlarm);
  defaults().setBool(false, bell::kDelGusterBack);
}

void HVBellAlarmRecordListViewController::oneTap() {
  if (derivationPicImageV) derivationPicImageV->removeFromSuperview();
  derivationPicImageV.reset();
}

void HVBellAlarmRecordListViewController::refreshManagerFileData() {
  recordListArray = messageList();
  if (tableView) tableView->reloadData();
  if (addRecordButton) addRecordButton->setHidden(recordListArray.size() > 8);
}

void HVBellAlarmRecordListViewController::addRecordButtonMethod() {
  auto app = AppDelegate::shared();
  if (!app) return;
  Json::Value p(Json::objectValue);
  p["nameArray"] = Json::Value(Json::arrayValue);
  for (const auto& n : recordListArray) p["nameArray"].append(n);
  auto page = app->ui().makeScreen("BellRecordSoundViewController", p);
  if (page)
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

long HVBellAlarmRecordListViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return long(recordListArray.size());
}

double HVBellAlarmRecordListViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return u(112);
}

std::shared_ptr<UITableViewCell> HVBellAlarmRecordListViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("cellIndentifiyCell");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiyCell");
  for (const auto& sub : std::vector<std::shared_ptr<UIView>>(cell->contentView()->subviews()))
    sub->removeFromSuperview();
  const double w = table.bounds().size.width, h = u(112);
  auto line = std::make_shared<UIView>(CGRectMake(u(40), h - 1, w - 2 * u(40), 1));
  line->setBackgroundColor(rgb(236, 238, 240));
  cell->contentView()->addSubview(line);
  auto l = label("", 15, rgb(50, 54, 58));
  l->setTextAlignment(NSTextAlignmentLeft);
  l->setNumberOfLines(0);
  l->setFrame(CGRectMake(u(40), 0, w - 2 * u(40), h));
  const long row = indexPath.row;
  l->setText(row >= 0 && size_t(row) < recordListArray.size() ? recordListArray[size_t(row)] : "");
  cell->contentView()->addSubview(l);
  return cell;
}

void HVBellAlarmRecordListViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  const long row = indexPath.row;
  const std::string path = fileForRow(row);
  if (path.empty()) {
    // A recorded file that is gone stops what plays; a missing preset sound leaves it.
    if (isRecorded(row)) stopPlayer();
    return;
  }
  stopPlayer();
  AVAudioSession::sharedInstance().setCategory(AVAudioSessionCategoryPlayback);
  audioPlayer = AVAudioPlayer::initWithContentsOfURL(path);
  if (!audioPlayer) return;
  audioPlayer->delegate = self();
  audioPlayer->play();
}

bool HVBellAlarmRecordListViewController::tableViewCanEditRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  return isRecorded(indexPath.row);
}

std::vector<std::shared_ptr<UITableViewRowAction>>
HVBellAlarmRecordListViewController::tableViewEditActionsForRowAtIndexPath(UITableView&, NSIndexPath) {
  std::weak_ptr<HVBellAlarmRecordListViewController> weak = self();
  auto action = UITableViewRowAction::rowActionWithStyleTitleHandler(
      0, text("delete"), [weak](const std::shared_ptr<UITableViewRowAction>&, NSIndexPath path) {
        if (auto s = weak.lock()) s->askDelete(path.row);
      });
  action->backgroundColor = rgb(255, 95, 95);
  return {action};
}

void HVBellAlarmRecordListViewController::askDelete(long row) {
  auto body = label("devset_alarm_sound_sure_to_delete", 15, rgb(50, 54, 58));
  body->setNumberOfLines(0);
  body->setFrame(CGRectMake(0, 0, u(500), u(120)));
  alertview = QLAlertView::initWithCustomStyle(4, "", body, self(), text("cancel"), text("sure"));
  alertview->setTag(kDeleteTag + row);
  alertview->show();
}

void HVBellAlarmRecordListViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                        const std::string&, int, const std::string&,
                                                                        int) {
  alert.hide();
  if (index != 1) return;
  const long row = alert.tag() - kDeleteTag;
  if (!isRecorded(row)) return;
  const std::string path = folder() + "/" + recordListArray[size_t(row)] + ".wav";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  stopPlayer();
  std::filesystem::remove(path, ec);
  refreshManagerFileData();
}

void HVBellAlarmRecordListViewController::audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool) {
  if (audioPlayer.get() != &player) return;
  audioPlayer->delegate.reset();
  audioPlayer.reset();
}

void HVBellAlarmRecordListViewController::stopPlayer() {
  if (!audioPlayer) return;
  audioPlayer->delegate.reset();
  audioPlayer->stop();
  audioPlayer.reset();
}

void HVBellAlarmRecordListViewController::listBack() {
  ProgressHUD::dismiss();
  auto keep = self();  // the block or the pop may drop the last owner
  if (OpenListionBlock) OpenListionBlock();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
