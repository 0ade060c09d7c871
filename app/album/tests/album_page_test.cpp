// The album page: rows of three tiles by day with the date in the first row, the centre crop, the flat index
// that opens the browser, and edit mode (the empty-tab toast, deleting videos with their covers, the back
// button's width, and a selection that never outlives what is shown); the page back in portrait as soon as
// the turned video player leaves it.
#include <gtest/gtest.h>

#include "app/album/HVPhotoViewControllerNew.h"
#include "app/album/KavriPhotoBrowser.h"
#include "app/album/tests/album_fixture.h"
#include "app/shell/AppDelegate.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

using albumtest::AlbumTest;
using H = HVPhotoOperationHelper;

class AlbumPage : public AlbumTest {
 protected:
  std::shared_ptr<HVPhotoViewControllerNew> open(int kind = 1) {
    page = HVPhotoViewControllerNew::initWithType(kind);
    push(page);
    settle([&] { return page->sourceArr->size() == 2; });
    return page;
  }
  std::vector<std::shared_ptr<UIButton>> tiles(const std::shared_ptr<UITableView>& table, long section, long row) {
    std::vector<std::shared_ptr<UIButton>> out;
    auto cell = page->tableViewCellForRowAtIndexPath(*table, NSIndexPath{section, row});
    for (auto& v : cell->contentView()->subviews())
      if (auto b = std::dynamic_pointer_cast<UIButton>(v)) out.push_back(b);
    return out;
  }
  long labels(const std::shared_ptr<UITableView>& table, long section, long row) {
    auto cell = page->tableViewCellForRowAtIndexPath(*table, NSIndexPath{section, row});
    long n = 0;
    for (auto& v : cell->contentView()->subviews()) n += std::dynamic_pointer_cast<UILabel>(v) != nullptr;
    return n;
  }
  std::shared_ptr<HVPhotoViewControllerNew> page;
};

TEST_F(AlbumPage, SevenPicturesMakeRowsOfThreeThreeAndOneWithTheDateFirst) {
  for (int i = 0; i < 7; ++i) writePicture(H::kCapture, "20261218", std::to_string(1000 + i) + ".jpg");
  open();
  auto& t = page->tableViewPic;
  ASSERT_EQ(page->numberOfSectionsInTableView(*t), 1);
  ASSERT_EQ(page->tableViewNumberOfRowsInSection(*t, 0), 3);
  EXPECT_EQ(tiles(t, 0, 0).size(), 3u);
  EXPECT_EQ(tiles(t, 0, 1).size(), 3u);
  EXPECT_EQ(tiles(t, 0, 2).size(), 1u);
  EXPECT_EQ(labels(t, 0, 0), 2) << "year.month and the day";
  EXPECT_EQ(labels(t, 0, 1), 0);
  EXPECT_EQ(labels(t, 0, 2), 0);
  EXPECT_TRUE(page->noPicDataView->isHidden());
  EXPECT_FALSE(page->noVideoDataView->isHidden());
}

TEST_F(AlbumPage, TilesShowTheCentreSquare) {
  struct Case {
    CGSize size;
    CGRect crop;
  } cases[] = {
      {{300, 200}, {{50, 0}, {200, 200}}}, {{200, 300}, {{0, 50}, {200, 200}}}, {{64, 64}, {{0, 0}, {64, 64}}}};
  for (const auto& c : cases) {
    const CGRect r = HVPhotoViewControllerNew::getImageRect(c.size);
    EXPECT_TRUE(r.origin.x == c.crop.origin.x && r.origin.y == c.crop.origin.y && r.size.width == c.crop.size.width &&
                r.size.height == c.crop.size.height)
        << c.size.width << "x" << c.size.height;
  }
  auto crop = HVPhotoViewControllerNew::getCropImage(albumtest::picture(300, 200), CGRectMake(50, 0, 200, 200));
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->size().width, 200);
  EXPECT_EQ(crop->size().height, 200);
}

TEST_F(AlbumPage, TheFifthPictureOfTheSecondDayOpensTheBrowserAtSeven) {
  for (int i = 0; i < 3; ++i) writePicture(H::kCapture, "20261218", std::to_string(2000 + i) + ".jpg");
  for (int i = 0; i < 6; ++i) writePicture(H::kCapture, "20261217", std::to_string(1000 + i) + ".jpg");
  open();
  auto fifth = tiles(page->tableViewPic, 1, 1)[1];
  EXPECT_EQ(fifth->tag(), 7);
  EXPECT_EQ(page->getInPhotosByIndexValue(1, 1), 3);
  fifth->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runUntilIdle();
  ASSERT_EQ(page->childViewControllers().size(), 1u);
  auto browser = std::dynamic_pointer_cast<KavriPhotoBrowser>(page->childViewControllers()[0]);
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->currentPhotoIndex(), 7u);
  EXPECT_EQ(browser->photos().size(), 9u);
  EXPECT_EQ(browser->photoIndexLabel->text(), "8/9");
  EXPECT_TRUE(page->mArrayPicDatas[7]->selectState);
}

TEST_F(AlbumPage, ManageOnAnEmptyTabToastsNoAndTheAlbumWord) {
  open(1);
  page->managerClick(page->managerBtn);
  runUntilIdle();
  EXPECT_TRUE(toasted(album::L("no") + album::L("album_capture")));
  EXPECT_FALSE(page->managerPhotos);
  page->managerType = 2;
  page->managerClick(page->managerBtn);
  runUntilIdle();
  EXPECT_TRUE(toasted(album::L("no") + album::L("album_video")));
}

TEST_F(AlbumPage, TheBackButtonIsWiderInEnglishInEditMode) {
  writePicture(H::kCapture, "20261218", "1.jpg");
  for (const auto& [language, width] : std::vector<std::pair<std::string, double>>{{"en", 75}, {"zh-Hans", 50}}) {
    NSUserDefaults::standardUserDefaults().setObject(language, album::kLanguages);
    open(1);
    page->managerClick(page->managerBtn);
    EXPECT_TRUE(page->managerPhotos);
    EXPECT_EQ(page->backBtn->frame().size.width, width) << language;
    page->managerClick(page->managerBtn);
    EXPECT_EQ(page->backBtn->frame().size.width, 30);
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(AlbumPage, DeletingEveryVideoRemovesItAndItsCoverAndLeavesEditMode) {
  std::vector<std::string> files;
  for (const char* n : {"202612181000000000", "202612181100000000"}) {
    files.push_back(writeFile(H::kVideo, "20261218", std::string(n) + ".mp4"));
    files.push_back(writeFile(H::kVideo, "20261218", std::string(n) + ".jpg"));  // its cover
  }
  const std::string other = writePicture(H::kCapture, "20261218", "1.jpg");
  open(1);
  page->videoLabelClick();
  ASSERT_EQ(page->managerType, 2);
  ASSERT_EQ(page->mArrayVideoDatas.size(), 2u);
  page->managerClick(page->managerBtn);
  ASSERT_TRUE(page->managerPhotos);
  EXPECT_FALSE(page->deleteBtn->isEnabled());
  page->back(page->backBtn);  // select all
  EXPECT_EQ(page->delPicArr.size(), 2u);
  EXPECT_TRUE(page->deleteBtn->isEnabled());
  page->deleteBtnClick();
  runUntilIdle();
  for (const auto& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  EXPECT_TRUE(std::filesystem::exists(other)) << "deleting asks nothing of other files";
  EXPECT_TRUE(page->mArrayVideoDatas.empty());
  EXPECT_FALSE(page->noVideoDataView->isHidden());
  EXPECT_FALSE(page->managerPhotos);
  EXPECT_TRUE(page->deleteView->isHidden());
  EXPECT_FALSE(page->managerBtn->isSelected());
  EXPECT_EQ(page->backBtn->frame().size.width, 30);
}

// Records chosen and then hidden (edit mode left, or the list reloaded) are never deleted unseen.
TEST_F(AlbumPage, ASelectionDoesNotOutliveWhatIsShown) {
  const std::string a = writePicture(H::kCapture, "20261218", "1.jpg");
  const std::string b = writePicture(H::kCapture, "20261218", "2.jpg");
  open(1);
  page->managerClick(page->managerBtn);
  auto first = tiles(page->tableViewPic, 0, 0)[0];
  page->clickPic(first);
  EXPECT_EQ(page->delPicArr.size(), 1u);
  page->managerClick(page->managerBtn);  // leave edit mode: the marks go
  EXPECT_TRUE(page->delPicArr.empty());
  page->managerClick(page->managerBtn);
  EXPECT_FALSE(page->deleteBtn->isEnabled());
  page->deleteBtnClick();
  runUntilIdle();
  EXPECT_TRUE(toasted(album::L("photo_album_del_tip")));
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_TRUE(std::filesystem::exists(b));
  // A reload makes new records; an earlier choice goes with the old ones.
  page->clickPic(tiles(page->tableViewPic, 0, 0)[1]);
  EXPECT_EQ(page->delPicArr.size(), 1u);
  page->getSorceData(true);
  EXPECT_TRUE(page->delPicArr.empty());
}

}  // namespace

namespace {

TEST_F(AlbumPage, TitlesMoveBetweenThePagesAndVideoTilesCountEarlierDays) {
  for (const char* day : {"20261218", "20261217", "20261216"})
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::string(day) + "10000000" + std::to_string(i);
      writeFile(H::kVideo, day, n + ".mp4");
      writeFile(H::kVideo, day, n + ".jpg");
    }
  open(1);
  const double w = page->view()->bounds().size.width;
  page->videoLabelClick();
  EXPECT_EQ(page->backScrollView->contentOffset().x, w);
  EXPECT_EQ(page->managerType, 2);
  page->videoLabelClick();
  EXPECT_EQ(page->backScrollView->contentOffset().x, w);
  page->picLabelClick();
  EXPECT_EQ(page->backScrollView->contentOffset().x, 0);
  EXPECT_EQ(page->managerType, 1);
  EXPECT_EQ(tiles(page->tableViewVideo, 2, 0)[0]->tag(), 4) << "the first tile of the third day";
}

}  // namespace

namespace {

// The album's video player as the application takes it (the window lets it turn to landscape-right alone): it
// turns the phone as it loads, and its leave turns the phone back before its animated pop.
class TurnedPlayer : public ShellNamedScreen {
 public:
  TurnedPlayer() : ShellNamedScreen("AVPlayerMedieViewController", Json::Value()) {}
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override {
    return UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape;
  }
  void viewDidLoad() override {
    ShellNamedScreen::viewDidLoad();
    BaseViewController::setControllerOrientation(1);
  }
  void leave() {
    BaseViewController::setControllerOrientation(0);
    if (auto n = navigationController()) n->popViewControllerAnimated(true);
  }
};

// Left by any road, the player gives back the page under it in portrait from the moment that page is on top
// again, not only once the pop's animation has run: the player's own turn back is refused while the window
// still allows it landscape alone.
TEST_F(AlbumPage, AVideoLeftByAnyRoadGivesThePageBackInPortrait) {
  writeFile(H::kVideo, "20261218", "202612181000000000.mp4");
  auto& app = UIApplication::sharedApplication();
  auto shell = std::make_shared<AppDelegate>();
  app.setDelegate(shell);  // the window's orientations by the screen in front
  std::shared_ptr<TurnedPlayer> player;
  album::setScreenMaker([&](const std::string& name, const Json::Value&) -> std::shared_ptr<UIViewController> {
    if (name != "AVPlayerMedieViewController") return nullptr;
    return player = std::make_shared<TurnedPlayer>();
  });
  const struct {
    const char* road;
    std::function<void()> leave;
  } roads[] = {
      {"its leave", [&] { player->leave(); }},
      {"a pop with the phone turned the other way",
       [&] {
         UIDevice::currentDevice().deviceDidTurn(UIDeviceOrientationLandscapeRight);
         nav->popViewControllerAnimated(true);
       }},
  };
  open(1);
  page->videoLabelClick();
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    // Each appearance reloads the tiles, under a busy cover that takes touches until it has faded.
    tk::TouchInjector touches(window());
    std::shared_ptr<UIButton> tile;
    settle([&] {
      tile.reset();
      for (auto& b : tk::findAll<UIButton>(page->tableViewVideo))
        if (b->accessibilityIdentifier() == "tile-0") tile = b;
      return tile && window()->hitTest(touches.centerOf(tile)) == tile;
    });
    touches.tap(tile);
    ASSERT_TRUE(
        foundation().runUntil([&] { return player && nav->topViewController() == player && !nav->isTransitioning(); }));
    ASSERT_EQ(app.statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    r.leave();
    ASSERT_EQ(nav->topViewController(), page);
    EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientationPortrait) << "while the player slides away";
    EXPECT_EQ(window()->bounds().size, CGSizeMake(375, 667));
    settle([&] { return !player->navigationController(); });
    EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientationPortrait);
    EXPECT_EQ(page->view()->bounds().size.width, 375);
    EXPECT_EQ(page->navbarView->frame().size.width, 375) << "its own top bar across the portrait width";
    player.reset();
  }
}

}  // namespace
