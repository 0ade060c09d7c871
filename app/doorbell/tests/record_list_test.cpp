// The reply-message list: recorded messages newest first then the presets, the add button hidden at five
// recorded messages, deleting after the confirmation, and the first-use guide shown once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/doorbell/HVBellAlarmRecordListViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// Puts the list screen on a navigation stack over an empty root. The recorded messages are plain
// .wav files in folder(), so a test must write them with record() before it calls show().
class RecordList : public tk::UIKitTest {
 protected:
  // The expected preset texts are English, so the language is set before any screen exists.
  RecordList() { NSUserDefaults::standardUserDefaults().setObject("en", "languages"); }
  ~RecordList() override {
    // An alert still open is hidden while the screen that holds it is alive. The files go last,
    // after the pending work has run.
    if (screen && screen->alertview) screen->alertview->hide();
    screen.reset();
    nav.reset();
    runUntilIdle();
    std::error_code ec;
    // The error_code form reports a failure without throwing; an exception leaving a destructor
    // would end the program.
    std::filesystem::remove_all(HVBellAlarmRecordListViewController::folder(), ec);
  }
  // Recorded messages, the first named the oldest.
  void record(const std::vector<std::string>& names) {
    const std::string dir = HVBellAlarmRecordListViewController::folder();
    std::filesystem::create_directories(dir);
    // The times start an hour back and rise by a minute per file, so the order rests on clearly
    // different times and not on how fast the files are written.
    auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& n : names) {
      const std::string path = dir + "/" + n + ".wav";
      // The unnamed stream closes at the end of this statement. A stream still open could write
      // later and overwrite the time set next.
      std::ofstream(path) << "RIFF";
      std::filesystem::last_write_time(path, when);
      when += std::chrono::minutes(1);
    }
  }
  void show() {
    screen = HVBellAlarmRecordListViewController::make(Json::Value());
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(screen, false);
    runUntilIdle();
  }
  std::shared_ptr<HVBellAlarmRecordListViewController> screen;
  std::shared_ptr<DEMONavigationController> nav;
};

TEST_F(RecordList, RecordedMessagesComeNewestFirstThenThePresetsAndTheAddButtonGoesAtFive) {
  struct Case {
    std::vector<std::string> recorded;
    std::vector<std::string> firstRows;
    bool addShown;
  };
  // With four recorded messages the fifth row is the first preset and the add button stays; with
  // five it goes.
  for (const Case& c : {Case{{}, {"Opening the door for you"}, true},
                        Case{{"a", "b", "c", "d"}, {"d", "c", "b", "a", "Opening the door for you"}, true},
                        Case{{"a", "b", "c", "d", "e"}, {"e", "d"}, false}}) {
    std::error_code ec;
    // The cases share one fixture object, so the files of the case before must be cleared by hand.
    std::filesystem::remove_all(HVBellAlarmRecordListViewController::folder(), ec);
    record(c.recorded);
    show();
    const auto& list = screen->recordListArray;
    // The 4 are the presets: five recorded messages make nine rows.
    ASSERT_EQ(list.size(), c.recorded.size() + 4);
    for (size_t i = 0; i < c.firstRows.size(); ++i) EXPECT_EQ(list[i], c.firstRows[i]);
    EXPECT_EQ(list.back(), "please drop the parcel outside the door, Thank you!");
    EXPECT_EQ(!screen->addRecordButton->isHidden(), c.addShown) << c.recorded.size();
    // Only recorded rows can be edited. With four recorded, rows 0 to 3 can and rows 4 to 7
    // cannot.
    for (long r = 0; r < long(list.size()); ++r)
      EXPECT_EQ(screen->tableViewCanEditRowAtIndexPath(*screen->tableView, NSIndexPath::indexPathForRow(r, 0)),
                r < long(c.recorded.size()));
  }
}

TEST_F(RecordList, DeletingTheNewestAsksFirstAndRemovesItsFile) {
  record({"old", "mid", "new"});
  show();
  // Row 0 is "new", the name given last to record().
  screen->askDelete(0);
  ASSERT_NE(screen->alertview, nullptr);
  // Button 0 cancels and button 1 deletes. Three recorded and four presets stay at seven rows,
  // then drop to six.
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 0, "", 0, "", 0);  // cancelled
  EXPECT_EQ(screen->recordListArray.size(), 7u);
  screen->askDelete(0);
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 1, "", 0, "", 0);
  EXPECT_FALSE(std::filesystem::exists(HVBellAlarmRecordListViewController::folder() + "/new.wav"));
  ASSERT_EQ(screen->recordListArray.size(), 6u);
  EXPECT_EQ(screen->recordListArray[0], "mid");
}

TEST_F(RecordList, TheGuideShowsOnceAndATapRemovesIt) {
  // Without this key the screen counts as never used, which brings up the guide.
  NSUserDefaults::standardUserDefaults().removeObjectForKey("secondDeleteRecord");
  show();
  ASSERT_NE(screen->derivationPicImageV, nullptr);
  EXPECT_NE(screen->derivationPicImageV->superview(), nullptr);
  screen->oneTap();
  EXPECT_EQ(screen->derivationPicImageV, nullptr);
  // The first screen is let go completely, so only the stored defaults can tell the second one
  // that the guide was shown.
  screen.reset();
  nav.reset();
  runUntilIdle();
  show();
  EXPECT_EQ(screen->derivationPicImageV, nullptr);
}

TEST_F(RecordList, ThePageInEnglish) {
  // Keeps the guide out of the picture.
  NSUserDefaults::standardUserDefaults().setBool(true, "secondDeleteRecord");
  record({"Back at six", "Call me"});
  show();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "doorbell_reply_list"));
}

}  // namespace
