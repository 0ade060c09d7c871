// The membership benefits of the account: the video-site membership cards that came with its cloud-storage
// purchases, one row each with a copy button, an empty-list picture when there are none, and a rules page.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"

// Told by a card row when its copy button is pressed.
class HVCopyCardDelegate {
 public:
  virtual ~HVCopyCardDelegate() = default;
  virtual void HVCopyCard(const std::string& cardNum, long cardType) {
    (void)cardNum;
    (void)cardType;
  }
};

class HVLRTableViewCell : public UITableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "cellIndentifiy";
  // The copy button's title: its size, the smallest it shrinks to, and the room it keeps inside the box's outline.
  static constexpr double kCopyTitleSize = 13, kCopyTitleSmallest = 9, kCopyTitleInset = 16;
  HVLRTableViewCell();

  long cardTypeSave = 0;
  std::string cardNumSave;
  std::shared_ptr<UIView> BlineImageView;
  std::shared_ptr<UIImageView> headImageView;
  std::shared_ptr<UILabel> labelTitle, desTitle, desDesTitle;
  std::shared_ptr<UIButton> cardCopyBtn;
  std::weak_ptr<HVCopyCardDelegate> delegate;

  // Rebuilds the row for one card (nothing of an earlier card stays).
  void initContentCells(long kind, const std::string& cardNum, const std::string& useTime, double width, double height);
  void btnClick(const std::shared_ptr<UIButton>& sender);
};

class HVLeageRuleViewController : public BaseViewController {
 public:
  void viewDidLoad() override;
  void createUI();
};

class HVLegalRightViewController : public BaseTableViewController,
                                   public HVCopyCardDelegate,
                                   public QLAlertViewDelegate {
 public:
  HVLegalRightViewController() : BaseTableViewController(UITableViewStylePlain) {}

  Json::Value cardArr;  // the cards of the last successful reply (null before)
  std::shared_ptr<UIView> nonView;
  std::shared_ptr<QLAlertView> copyTipView;

  void viewDidLoad() override;
  void getVideoCardlist();
  void createNonView();
  void showHelp();
  void HVCopyCard(const std::string& cardNum, long cardType) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
};
