// The reply messages kept on the phone: up to five recorded ones (WAV files in Documents/BellAlarmRecordSound,
// newest first) and the four presets the application carries. A tap plays a message, a recorded one can be
// deleted after a confirmation, and the add button opens the recorder while fewer than five are recorded.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/uikit/table_view.h"

// The recorder tells the list to rebuild after a save.
class BellBackReloadDelegate {
 public:
  virtual ~BellBackReloadDelegate() = default;
  virtual void comeBackReloadDelegateMethod() {}
};

class HVBellAlarmRecordListViewController : public BaseViewController,
                                            public UITableViewDataSource,
                                            public UITableViewDelegate,
                                            public AVAudioPlayerDelegate,
                                            public QLAlertViewDelegate,
                                            public BellBackReloadDelegate {
 public:
  static std::shared_ptr<HVBellAlarmRecordListViewController> make(const Json::Value& params);
  ~HVBellAlarmRecordListViewController() override;

  // The folder of the recorded messages (made when missing) and the list: recorded names, newest first, then
  // the four preset texts.
  static std::string folder();
  static std::vector<std::string> messageList();
  // The file a row plays ("" when none): a recorded message's WAV, or a preset's bundle sound.
  std::string fileForRow(long row) const;
  // The bundle sound of a preset's text ("" when none): in English by its position among the English texts.
  static std::string presetSoundPath(const std::string& text);

  std::shared_ptr<DeviceInfoModel> deviceModel;
  // Run when the user leaves by the back button, before the pop (the call screen sets it).
  std::function<void()> OpenListionBlock;
  std::vector<std::string> recordListArray;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<UIButton> addRecordButton;
  std::shared_ptr<AVAudioPlayer> audioPlayer;
  std::shared_ptr<QLAlertView> alertview;
  std::shared_ptr<UIImageView> derivationPicImageV;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void refreshManagerFileData();
  void comeBackReloadDelegateMethod() override { refreshManagerFileData(); }
  void addRecordButtonMethod();
  // Back: the HUD goes, the block runs, the page pops (animated).
  void listBack();
  void oneTap();

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0.01; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.01; }
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  bool tableViewCanEditRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  std::vector<std::shared_ptr<UITableViewRowAction>> tableViewEditActionsForRowAtIndexPath(
      UITableView& tableView, NSIndexPath indexPath) override;
  // Asks before deleting the recorded message of `row`.
  void askDelete(long row);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) override;

 private:
  std::shared_ptr<HVBellAlarmRecordListViewController> self();
  bool isRecorded(long row) const;
  void stopPlayer();
};
