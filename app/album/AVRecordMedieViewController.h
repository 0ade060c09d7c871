// The full-screen page that plays back a recording just made on a video page. It leaves on back, 0.8 s after
// the end of the file, when the application goes to the background or returns with the page on top, and on
// "backWindow"; leaving turns the host's channel sound off and disconnects it through the facade, off the
// main thread.
//
// Threads: main thread; the two facade calls of leaving run on a global queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "app/video/AVRecordMediePlayerView.h"

class AVRecordMedieViewController : public BaseViewController {
 public:
  ~AVRecordMedieViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  unsigned supportedInterfaceOrientations() const override { return 26; }

  void createSysPlayer();
  // Leaves the page with its clean-up (replaces the base page's back).
  void leave();
  void exit();
  void applicationDidEnterBackground();
  void applicationDidEnterForeground();

  std::string _StrViedoPlay;
  int selectChannel = 0;
  std::shared_ptr<AVRecordMediePlayerView> playerView;

 private:
  void removeObservers();
  std::vector<std::shared_ptr<NSNotificationObserver>> observers_;
  bool leaving_ = false;
  std::weak_ptr<UINavigationController> nav_;  // the bar is shown again while the page is being popped
};
