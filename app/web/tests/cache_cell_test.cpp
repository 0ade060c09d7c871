// The clear-cache page (sizes, the choice, the clearing on the global queue), its row cell's size texts and the
// settings centre's cell.
#include <gtest/gtest.h>

#include "app/devices/HVSettingTableViewCell.h"
#include "app/web/HVClearCacheViewController.h"
#include "app/web/tests/web_fixture.h"
#include "platform/uikit/screen.h"

namespace {

using webtest::WebTest;

// Writes files of known sizes into the sandbox's documents folder and checks what the clear-cache
// page reports, selects and deletes, then does the same for the values a settings cell shows. The
// page's rows are reached through button tags and its choice through selectArr. Clearing ends on
// another queue, so the tests wait for a toast or a notification before they look at the disk. The
// settings cells are laid out afresh for each check, because they take the stored values up when
// their frame is updated.
class ClearCacheTest : public WebTest {
 protected:
  std::shared_ptr<HVClearCacheViewController> open() {
    auto page = std::make_shared<HVClearCacheViewController>();
    push(page);
    return page;
  }
  std::shared_ptr<UIButton> rowButton(HVClearCacheViewController& page, long row) {
    // The page tags the button of row n with 500 + n, so row 2 is found under 502.
    return std::dynamic_pointer_cast<UIButton>(page.view()->viewWithTag(500 + row));
  }
  std::string detail(HVClearCacheViewController& page, long row) {
    auto cell = std::dynamic_pointer_cast<HVClearCacheTableViewCell>(page.tableView->cellForRowAtIndexPath({0, row}));
    // The placeholder text makes a row without a cell fail with a readable difference rather than
    // a null access.
    return cell ? cell->detailLabel->text() : "<none>";
  }
  std::string docs(const std::string& name) { return tv::sandbox::documents() + "/" + name; }
};

TEST(ClearCacheCell, SizesAreShownInTheirUnit) {
  const struct {
    double bytes;
    const char* text;
  } cases[] = {{0, "0 B"},
               {1024, "1 KB"},
               {1536, "1.5 KB"},
               {1048576, "1 MB"},
               {3.0 * 1073741824.0, "3 GB"},
               {5.5 * 1048576, "5.5 MB"}};
  for (const auto& c : cases) EXPECT_EQ(HVClearCacheTableViewCell::sizeText(c.bytes), c.text) << c.bytes;
}

TEST_F(ClearCacheTest, SizesAreShownInTheUnitTheyReach) {
  struct Case {
    size_t bytes;
    // 1025 bytes are 1.00098 KB: rounding leaves 1.00 and the trailing zeros go, so the text is
    // the same as for 1024.
    const char* text;
  } cases[] = {{0, "0 B"}, {1, "1 B"}, {1024, "1 KB"}, {1025, "1 KB"}, {1536, "1.5 KB"}, {1048577, "1 MB"}};
  auto page = open();
  for (const auto& c : cases) {
    // The folder of row 0 is removed between cases, so sizes do not add up, and the zero case
    // measures a folder that does not exist.
    std::filesystem::remove_all(docs("imageFold"));
    if (c.bytes) writeDocument("imageFold/a.jpg", c.bytes);
    EXPECT_EQ(page->bottomLableSize({0}), c.text) << c.bytes;
  }
  EXPECT_EQ(HVClearCacheTableViewCell::sizeText(3.0 * 1073741824.0), "3 GB");
}

TEST_F(ClearCacheTest, TheCloudPictureRowCountsBothPictureFoldersAndAllFollowsTheRows) {
  writeDocument("NimbrelLifeCloudAlarmImage/a.jpg", 600);
  writeDocument("DoorBellCloudAlarmImage/b.jpg", 500);
  auto page = open();
  // 600 + 500 = 1100 bytes, and 1100 / 1024 = 1.074, shown as 1.07 KB. The count of 2 takes one
  // file from each folder.
  EXPECT_EQ(detail(*page, 2), "2 files, 1.07 KB");
  EXPECT_EQ(detail(*page, 1), "0 files, 0 B");
  tk::TouchInjector touch;
  touch.tap(rowButton(*page, 2));
  EXPECT_EQ(page->allSelectlabel->text(), "Frees 1.07 KB");
  touch.tap(rowButton(*page, 0));
  touch.tap(rowButton(*page, 1));
  EXPECT_TRUE(page->allSelectBtn->isSelected());
  // The choice keeps the order of the taps, and the "all" button turns on by itself once the third
  // row is in.
  EXPECT_EQ(page->selectArr, (std::vector<long>{2, 0, 1}));
  touch.tap(rowButton(*page, 0));
  // Taking one row out must also clear the "all" button, or its next press would empty the choice
  // instead of filling it.
  EXPECT_FALSE(page->allSelectBtn->isSelected());
  page->selectAction(page->allSelectBtn);  // all
  runUntilIdle();
  // Choosing all rebuilds the list in row order. The rows 2 and 1 still chosen from before are
  // neither doubled nor left in front.
  EXPECT_EQ(page->selectArr, (std::vector<long>{0, 1, 2}));
  for (long row : {0L, 1L, 2L}) EXPECT_TRUE(rowButton(*page, row)->isSelected()) << row;
  page->selectAction(page->allSelectBtn);  // none
  EXPECT_TRUE(page->selectArr.empty());
  EXPECT_EQ(page->allSelectlabel->text(), "Frees 0 B");
}

TEST_F(ClearCacheTest, ClearingEmptiesTheChosenFoldersKeepsThemAndTellsTheHomeListForDevicePictures) {
  writeDocument("imageFold/dev/a.jpg", 100);
  writeDocument("NimbrelLifeVideo/v.mp4", 100);
  writeDocument("NimbrelLifeCloudAlarmImage/a.jpg", 100);
  writeDocument("DoorBellCloudAlarmImage/sub/b.jpg", 100);
  int refreshes = 0;
  auto observer = NSNotificationCenter::defaultCenter().addObserverForName(web::kRefreshDeviceList, nullptr,
                                                                           [&](const NSNotification&) { ++refreshes; });
  auto page = open();
  page->selectAction(rowButton(*page, 2));
  // Asks for confirmation first; nothing is deleted until button 1 of the alert is pressed.
  page->delegateAction();
  ASSERT_TRUE(page->clearCacheAlert && page->clearCacheAlert->isOnShowing());
  page->alertViewClickedButtonAtIndex(*page->clearCacheAlert, 1, "", 0, "", 0);
  // The files go on the global queue, so the toast is the sign that the folders may be checked.
  ASSERT_TRUE(foundation().runUntil([&] { return toasted("Cache cleared"); }));
  for (const char* folder : {"NimbrelLifeCloudAlarmImage", "DoorBellCloudAlarmImage"}) {
    // The folders themselves must survive, while their contents go, including the nested sub
    // folder.
    EXPECT_TRUE(std::filesystem::is_directory(docs(folder))) << folder;
    EXPECT_TRUE(std::filesystem::is_empty(docs(folder))) << folder;
  }
  EXPECT_TRUE(std::filesystem::exists(docs("NimbrelLifeVideo/v.mp4")));
  // Cloud pictures do not concern the home list. The count must still be 0 here for the later wait
  // on 1 to prove anything.
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(page->allSelectlabel->text(), "Frees 0 B");
  runUntilIdle();
  // The choice outlives the clearing, so row 2 is still chosen when row 0 is added below.
  EXPECT_TRUE(rowButton(*page, 2)->isSelected());

  page->selectAction(rowButton(*page, 0));
  // Called directly, past the alert tested above.
  page->clear();
  ASSERT_TRUE(foundation().runUntil([&] { return refreshes == 1; }));
  EXPECT_TRUE(std::filesystem::is_empty(docs("imageFold")));
  // The observer's block refers to the local counter, so it must be removed before the counter
  // goes out of scope.
  NSNotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(ClearCacheTest, NothingToClearSaysSoAndDeletesNothing) {
  writeDocument("imageFold/a.jpg", 10);
  auto page = open();
  page->clear();  // nothing chosen
  ASSERT_TRUE(foundation().runUntil([&] { return toasted("Nothing to clear"); }));
  EXPECT_TRUE(std::filesystem::exists(docs("imageFold/a.jpg")));
  runUntilIdle();
  page->selectAction(rowButton(*page, 1));  // an empty folder
  ASSERT_EQ(page->selectArr, std::vector<long>{1});
  // Without this the toast of the first attempt would satisfy the second wait at once.
  toasts.clear();
  page->clear();
  ASSERT_TRUE(foundation().runUntil([&] { return toasted("Nothing to clear"); }));
}

// --- Settings-centre cell -----------------------------------------------------------------------------------------

class SettingCellTest : public WebTest {
 protected:
  std::shared_ptr<HVSettingTableViewCell> laidOut(NSIndexPath ip) {
    auto cell = std::make_shared<HVSettingTableViewCell>(UITableViewCellStyleSubtitle, "cellIndentifiy");
    const std::vector<std::string> titles{"T0", "T1", "T2", "T3", "T4"}, infos{"D0", "D1", "D2", "D3", "D4"};
    // Titles lie in one flat list across the sections. Path {1, 1} gives T2 and {2, 1} gives T4,
    // which fits one row in section 0 and two in section 1.
    cell->updateCellFrame(375, web::shortSide() * 136 / 720, ip, titles, infos);
    return cell;
  }
};

TEST_F(SettingCellTest, TheMtuRowShowsTheStoredValueOr1400) {
  auto& d = NSUserDefaults::standardUserDefaults();
  struct Case {
    const char* stored;
    // A missing key and a stored empty string are separate cases, and both must fall back to 1400.
    const char* shown;
  } cases[] = {{nullptr, "1400"}, {"", "1400"}, {"700", "700"}};
  for (const auto& c : cases) {
    if (c.stored)
      d.setObject(c.stored, web::kMtuValue);
    else
      d.removeObjectForKey(web::kMtuValue);
    auto cell = laidOut({1, 1});
    EXPECT_EQ(cell->cacheLabel->text(), c.shown);
    EXPECT_EQ(cell->titleLabel->text(), "T2");
    EXPECT_TRUE(cell->selectBtn->isHidden());
  }
}

TEST_F(SettingCellTest, TheSwitchFollowsTheStoredMonitoringAndTheFirstRowWrapsInEnglishOnSmallScreens) {
  EXPECT_FALSE(laidOut({0, 0})->selectBtn->isSelected());  // no user row
  userInfo(webtest::kUser, "networkMonitoring", "1");
  auto on = laidOut({0, 0});
  EXPECT_TRUE(on->selectBtn->isSelected());
  EXPECT_TRUE(on->nextImage->isHidden());
  EXPECT_EQ(on->titleLabelDes->font()->pointSize, 11);  // 750 x 1334, English
  userInfo(webtest::kUser, "networkMonitoring", "0");
  EXPECT_FALSE(laidOut({0, 0})->selectBtn->isSelected());
  // The larger profile has room for the English text, so the font goes from 11 to 12. A new cell
  // is needed to see it.
  ui().useProfile("iPhone6Plus");
  EXPECT_EQ(laidOut({0, 0})->titleLabelDes->font()->pointSize, 12);
  auto last = laidOut({2, 1});
  EXPECT_EQ(last->titleLabel->text(), "T4");
  EXPECT_FALSE(last->selectBtn->superview());
}

TEST_F(SettingCellTest, FolderSizesAreInMebibytes) {
  writeDocument("sizes/a", 1048576);
  writeDocument("sizes/b", 1048576);
  const float mib = HVSettingTableViewCell::folderSizeAtPath(tv::sandbox::documents() + "/sizes");
  EXPECT_GE(mib, 2.0f);
  // Two files of 1048576 bytes are exactly 2 MiB. The margin is about 10 KB, narrow enough to
  // catch a division by a million, which would give 2.097.
  EXPECT_LT(mib, 2.01f);
  EXPECT_EQ(HVSettingTableViewCell::folderSizeAtPath(tv::sandbox::documents() + "/none"), 0.0f);
}

}  // namespace
