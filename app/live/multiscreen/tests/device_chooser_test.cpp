// The device chooser panel and its rows: which devices are offered, the marks in both modes, the section and
// select-all boxes, and what the panel hands back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/devices/HVDeviceManager.h"
#include "app/live/multiscreen/HVSelectAddChannelView.h"
#include "app/video/tests/multiscreen_rig.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using mstest::device;

// Fills the shared device manager so that six devices pass the filter: four ungrouped and two in
// group "7". The managers are singletons, so they are reset before and after each test to keep one
// test's devices out of the next.
class DeviceChooserTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    mstest::resetManager();
    NSUserDefaults::standardUserDefaults().setObject(Json::Value("en"), "languages");  // as the launch writes it
    mstest::resetDeviceManager();
    auto m = HVDeviceManager::sharedInstance();
    // Ungrouped: two cameras (one offline), a cat-eye of the connect library and devices never offered.
    ungrouped({device("AA0001", "0", "Hall"), device("AA0002", "3", "Yard"), device("CC0003", "1", "Door"),
               device("CC0004", "3"), device("cc0005", "0", "Little c"), device("R00006", "0"), device("m00007", "0"),
               device("AA0008", "0", "On screen")});
    // Offline devices are still offered but sort behind the online ones, which puts AA0002 last in
    // its section.
    m->noGroupDevInfoDict["AA0002"]->online = "0";
    auto gw = device("AA0009", "0");
    // The number alone would pass the filter, so only the type can keep this record out.
    gw->deviceType = "gateWay";
    m->noGroupDevInfoDict["AA0009"] = gw;
    Json::Value g;
    g["groupId"] = "7";
    g["groupName"] = "Garden";
    m->GroupDeviceArr.append(g);
    // append stores a copy in the array, so the same value can be changed and appended again for
    // the second group.
    g["groupId"] = "8";
    g["groupName"] = "Empty";
    m->GroupDeviceArr.append(g);
    m->groupDevInfoDict["7"]["BB0001"] = device("BB0001", "0", "Shed");
    m->groupDevInfoDict["7"]["BB0002"] = device("BB0002", "0", "Gate");
    // A separate record with the number of an ungrouped device: the filter has to match numbers,
    // not pointers.
    QLKAllConnectViewController::shareAllVideoManageVC()->deviceInfoModelArray = {device("AA0008", "0")};
  }
  void TearDown() override {
    mstest::resetManager();
    mstest::resetDeviceManager();
  }
  void ungrouped(const std::vector<DeviceInfoModelPtr>& list) {
    for (auto& d : list) HVDeviceManager::sharedInstance()->noGroupDevInfoDict[d->deviceGuid] = d;
  }
  // Mode and view points are set before creatUI, which reads the mode for its titles. The sections
  // are loaded by a block on the main queue, so the panel has none until runUntilIdle has turned
  // the loop.
  std::shared_ptr<HVSelectAddChannelView> open(bool single, std::vector<std::string> viewPoints = {}) {
    auto p = HVSelectAddChannelView::initWithFrame(CGRectMake(0, 100, 375, 420));
    p->isSingleSelect = single;
    p->deviceSelectedArr = std::move(viewPoints);
    p->creatUI();
    window()->addSubview(p);
    p->AddDevicesBlock = [this](const HVSelectAddChannelView::Result& r) { results.push_back(r); };
    runUntilIdle();
    return p;
  }
  static std::vector<std::string> numbers(const std::vector<DeviceInfoModelPtr>& list) {
    std::vector<std::string> out;
    for (auto& d : list) out.push_back(d->deviceGuid);
    return out;
  }
  std::vector<HVSelectAddChannelView::Result> results;
  mstest::PortScope scope;
};

// Of the nine ungrouped records five drop out: CC0004, R00006, m00007, the gateway AA0009 and
// AA0008, which is on screen. Four remain, three of them online, and the group's two bring the
// marked total to six.
TEST_F(DeviceChooserTest, OffersOnlyDevicesThatCanJoinTheGridAllMarked) {
  auto p = open(false);
  ASSERT_EQ(p->deviceSourceArray.size(), 2u) << "an empty group gets no section";
  EXPECT_EQ(numbers(p->deviceSourceArray[0]), (std::vector<std::string>{"AA0001", "CC0003", "cc0005", "AA0002"}))
      << "online first; offline offered; lower-case c is a camera";
  EXPECT_EQ(numbers(p->deviceSourceArray[1]), (std::vector<std::string>{"BB0001", "BB0002"}));
  EXPECT_EQ(p->showInfoArray[0]["name"].asString(), NSLocalizedString("device_group_free"));
  EXPECT_EQ(p->showInfoArray[0]["onlineCount"].asInt(), 3);
  EXPECT_EQ(p->showInfoArray[0]["sumCount"].asInt(), 4);
  EXPECT_EQ(p->showInfoArray[1]["name"].asString(), "Garden");
  EXPECT_EQ(p->selectAddMuArray.size(), 6u);
  EXPECT_FALSE(p->rightButton->isSelected()) << "shows \"allNoSelect\"";
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(p), "multiscreen_device_chooser"));

  p->sureButtonClickMethod(p->sureButton);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].has_value());
  EXPECT_EQ(numbers(*results[0]),
            (std::vector<std::string>{"AA0001", "CC0003", "cc0005", "AA0002", "BB0001", "BB0002"}));
  // The left button shares its handler with select-all and is told apart only by the pointer
  // passed in.
  p->rightNavigationItem(p->leftButton);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[1].has_value()) << "back hands nil, not an empty list";
}

// Follows one panel through bulk and single changes, so each step starts from the marks the
// previous one left.
TEST_F(DeviceChooserTest, SelectAllSectionBoxAndRowsKeepTheResultInOrder) {
  auto p = open(false);
  p->rightNavigationItem(p->rightButton);
  EXPECT_TRUE(p->selectAddMuArray.empty());
  EXPECT_TRUE(p->rightButton->isSelected());
  p->sureButtonClickMethod(p->sureButton);
  ASSERT_TRUE(results.back().has_value());
  EXPECT_TRUE(results.back()->empty()) << "confirm with none hands an empty list";

  // indexPathForRow takes the row first: this is BB0002, and the next line reaches AA0001.
  p->tableViewDidSelectRowAtIndexPath(*p->myTableView, NSIndexPath::indexPathForRow(1, 1));
  p->clickButtonCallBackIndexPath(NSIndexPath::indexPathForRow(0, 0), true);
  EXPECT_EQ(numbers(p->selectAddMuArray), (std::vector<std::string>{"BB0002", "AA0001"})) << "in the order tapped";
  EXPECT_TRUE(p->rightButton->isSelected()) << "keeps its state until empty or complete";

  auto box = std::make_shared<UIButton>();
  // Tag 101 stands for section 1. A new button is unselected, so the tap selects it and marks both
  // devices there; the result is rebuilt in section order.
  box->setTag(101);
  p->selectAddDevicesButton(box);
  EXPECT_EQ(numbers(p->selectAddMuArray), (std::vector<std::string>{"AA0001", "BB0001", "BB0002"}));
  auto fold = std::make_shared<UIButton>();
  fold->setTag(1);
  p->cellOperation(fold);
  EXPECT_EQ(p->tableViewNumberOfRowsInSection(*p->myTableView, 1), 0);
  EXPECT_EQ(p->selectAddMuArray.size(), 3u) << "folding keeps the marks";
  // With three of six marked the button is still selected from the earlier clearing, so this tap
  // unselects it and marks everything.
  p->rightNavigationItem(p->rightButton);
  EXPECT_EQ(p->selectAddMuArray.size(), 6u);
  EXPECT_FALSE(p->rightButton->isSelected());
}

// The confirm title fills the table's text with the count; the text itself is never read as a format, so one that
// holds printf conversions (a translation's slip, or a table from elsewhere) shows as written.
TEST_F(DeviceChooserTest, TheConfirmTitleFillsItsTableTextAndNeverReadsItAsAFormat) {
  // Puts the bundle path back from its destructor, so a failed ASSERT that leaves the test early
  // does not pass the altered path on.
  struct BundleScope {
    std::string was = tv::Environment::bundlePath();
    ~BundleScope() { tv::Environment::setBundlePath(was); }
  } scope;
  tk::TempDir dir;
  const std::string bundle = dir.path() + "/bundle";
  std::filesystem::copy(scope.was, bundle, std::filesystem::copy_options::recursive);
  // Appended after the copied entries, so the expectation below depends on the later entry for
  // this key being the one used.
  std::ofstream(bundle + "/en.lproj/Localizable.strings", std::ios::app)
      << "\n\"split_screen_add_sure\" = \"Add %s%s%n (%@)\";\n";
  tv::Environment::setBundlePath(bundle);
  auto p = open(false);  // every device offered is marked
  ASSERT_EQ(p->selectAddMuArray.size(), 6u);
  // Only the "%@" placeholder takes the count; the other conversions stay in the title as plain
  // characters.
  EXPECT_EQ(p->sureButton->titleLabel()->text(), "Add %s%s%n (6)");
  tv::Environment::setBundlePath(scope.was);
  p->rightNavigationItem(p->rightButton);  // none, then all again: the title is filled anew
  p->rightNavigationItem(p->rightButton);
  // The loop is not run after the two taps, so layout is requested directly before the label is
  // read.
  p->sureButton->layoutSubviews();
  EXPECT_EQ(p->sureButton->titleLabel()->text(), "Add (6)");
}

// Each refused tap must leave the result untouched, and each accepted one must replace the earlier
// choice.
TEST_F(DeviceChooserTest, SingleSelectionPicksOneOwnCameraThatIsNoViewPointYet) {
  // Permission "1" makes the record count as shared; it is the offline device, hence row 3 of the
  // first section below.
  HVDeviceManager::sharedInstance()->noGroupDevInfoDict["AA0002"]->permission = "1";
  auto p = open(true, {"AA0001"});
  EXPECT_TRUE(p->selectAddMuArray.empty()) << "nothing starts marked";
  // Takes the section first and the row second, the reverse of indexPathForRow.
  auto tap = [&](long s, long r) {
    p->tableViewDidSelectRowAtIndexPath(*p->myTableView, NSIndexPath::indexPathForRow(r, s));
  };
  tap(0, 0);  // already a view point
  tap(0, 3);  // shared to the user
  EXPECT_TRUE(p->selectAddMuArray.empty());
  // Marks BB0001, which the next tap has to unmark across sections when it picks CC0003.
  tap(1, 0);
  tap(0, 1);
  EXPECT_EQ(numbers(p->selectAddMuArray), (std::vector<std::string>{"CC0003"}));
  // A second tap on the chosen row takes the choice back, so single selection can end with none.
  tap(0, 1);
  EXPECT_TRUE(p->selectAddMuArray.empty());
  p->sureButtonClickMethod(p->sureButton);
  ASSERT_TRUE(results.back().has_value());
  EXPECT_TRUE(results.back()->empty());
}

// In single selection a row is dimmed to 0.25 when its permission is "1" or it is already
// selected, while permission "2" stays at full strength. In multiple selection the same permission
// "1" is not dimmed. The lower-case cc1 gets the camera icon, as the filter also treats it.
TEST_F(DeviceChooserTest, RowIconsAndDimming) {
  struct Case {
    bool single, selected;
    std::string number, permission, online, icon;
    double alpha;
  } cases[] = {
      {false, false, "AA1", "1", "1", "icon-IPC-onLine", 1},   {false, false, "CC1", "0", "0", "icon-cat-offLine", 1},
      {true, false, "AA1", "1", "1", "icon-IPC-shared", 0.25}, {true, false, "AA1", "2", "1", "icon-IPC-shared", 1},
      {true, true, "AA1", "0", "1", "icon-IPC-shared", 0.25},  {false, false, "cc1", "0", "1", "icon-IPC-onLine", 1},
  };
  for (const auto& c : cases) {
    auto cell = DevicesListAddTableViewCell::initWithStyle(UITableViewCellStyleDefault, "id");
    auto d = device(c.number, "0");
    d->permission = c.permission;
    d->online = c.online;
    // Mode and selection are set before the record, in the same order as the panel fills its
    // cells.
    cell->setIsSingleSelect(c.single);
    cell->setIsSelected(c.selected);
    cell->setDeviceInfoM(d);
    ASSERT_TRUE(cell->deviceTypeImage->image());
    EXPECT_EQ(cell->deviceTypeImage->image()->name, c.icon) << c.number << " " << c.permission;
    EXPECT_DOUBLE_EQ(cell->guidLabel->textColor()->alpha, c.alpha) << c.number << " " << c.permission;
  }
  struct Got : ClickMethodDelegate {
    std::vector<bool> states;
    void clickButtonCallBackIndexPath(NSIndexPath, bool s) override { states.push_back(s); }
  };
  auto got = std::make_shared<Got>();
  auto cell = DevicesListAddTableViewCell::initWithStyle(UITableViewCellStyleDefault, "id");
  cell->markButtonMethod(cell->markButton);  // no delegate: it just flips
  cell->clickDelegate = got;
  // A new button starts unselected, so two flips bring it back to false, the one state the
  // delegate hears.
  cell->markButtonMethod(cell->markButton);
  EXPECT_EQ(got->states, (std::vector<bool>{false}));
}

}  // namespace
