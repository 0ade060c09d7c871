// The cloud pages on other screens: the scrolling variant of 640 x 960 phones, the notch-class phones' taller
// headers and lower controls, and the larger texts of 1242 x 2208 phones; and the cloud notice's interface file.
#include <gtest/gtest.h>

#include <cmath>

#include "app/cloud/CloudCommon.h"
#include "app/cloud/HVAddDevCloudViewController.h"
#include "app/cloud/HVCloudAlertView.h"
#include "app/cloud/HVCloudCenterViewController.h"
#include "app/cloud/HVCloudMissionViewController.h"
#include "app/cloud/HVCloudOpenViewController.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "platform/uikit/nib.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/legibility.h"

namespace cloudtest {
namespace {

class Layouts : public CloudTest {
 protected:
  void useProfile(const std::string& name) {
    tk::UIKitTest::ui().useProfile(name);
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    runUntilIdle();
  }
  Json::Value params() {
    Json::Value p;
    p["deviceModel"] = camera->dictionary();
    p["deviceGuid"] = kCamera;
    p["buyCloudURL"] = "http://" + host() + "/buy";
    return p;
  }
  // The first image view of `root` showing the picture `name`.
  static std::shared_ptr<UIImageView> picture(const std::shared_ptr<UIView>& root, const std::string& name) {
    for (const auto& v : tk::findAll<UIImageView>(root))
      if (v->image() && v->image()->name == name) return v;
    return nullptr;
  }
};

TEST_F(Layouts, SmallPhonesScrollUnderAFixedBar) {
  useProfile("iPhone4");
  ASSERT_TRUE(cloud::compactLayout());
  auto centre = HVCloudCenterViewController::make(params());
  auto offer = HVCloudOpenViewController::make(params());
  auto added = HVAddDevCloudViewController::make(params());
  auto guide = std::make_shared<HVCloudMissionViewController>();
  centre->view();
  offer->view();
  added->view();
  guide->view();
  for (const auto& scroll :
       {centre->iPhone4BackView, offer->iPhone4BackView, added->iPhone4BackView, guide->iPhone4BackView}) {
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->contentSize().height, 0);
  }
  // Before its first reply the compact centre's badge reads "expired".
  EXPECT_EQ(centre->statusLable->text(), cloud::L("cloud_expire"));
  // The guide's content ends 40 points under its start button.
  EXPECT_NEAR(guide->iPhone4BackView->contentSize().height, cloud::bottom(*guide->startButton) + 40, 1e-6);
  // Other phones lay the pages out flat.
  useProfile("iPhone6");
  auto flat = HVCloudOpenViewController::make(params());
  flat->view();
  EXPECT_FALSE(flat->iPhone4BackView);
}

TEST_F(Layouts, NotchPhonesGetTallerHeadersAndLowerControls) {
  useProfile("iPhoneX");
  const double W = UIScreen::mainScreen().bounds().size.width, u = cloud::unit();
  auto centre = HVCloudCenterViewController::make(params());
  centre->view();
  auto header = picture(centre->view(), "bg-cloud-iphoneX");
  ASSERT_TRUE(header);
  EXPECT_NEAR(header->frame().size.height, W * 678 / 720, 1e-6);
  auto offer = HVCloudOpenViewController::make(params());
  offer->view();
  auto background = picture(offer->view(), "bg-CloudPay-iPhoneXM");
  ASSERT_TRUE(background);
  EXPECT_NEAR(background->frame().size.height, W * 728 / 720, 1e-6);
  EXPECT_NEAR(offer->freeCard->frame().origin.y, cloud::bottom(*background) - 206 * u, 1e-6);
  auto added = HVAddDevCloudViewController::make(params());
  added->view();
  ASSERT_TRUE(picture(added->view(), "bg-AddDev-cloudX"));
  EXPECT_NEAR(added->titleLabel->frame().origin.y, 30 * u + 88, 1e-6);
  for (const auto& page : std::vector<std::shared_ptr<UIViewController>>{centre, offer, added}) {
    auto back = tk::findAll<UIButton>(page->view());
    bool found = false;
    for (const auto& b : back)
      if (b->accessibilityIdentifier() == "back") found = std::fabs(b->frame().origin.y - 51) < 1e-6;
    EXPECT_TRUE(found) << page->className();
  }
}

// The centre's header is dark behind the white title of its bar and light behind the device's name and service
// line, on each header: the plain one, the notch phones' taller one and the compact variant's under its own bar.
// The service line's grey is the page's own; on white it reaches 3.8 at most.
TEST_F(Layouts, TheCentresHeaderTextsReadOnTheirHeader) {
  Json::Value status(Json::objectValue);
  status["status"] = 2;
  status["deadLineDate"] = "2030-01-01";
  status["timeInterval"] = "7";
  status["saveDuration"] = "7";
  reply("/csManage/csDetail.do", status);
  size_t asked = 0;
  for (const char* profile : {"iPhone6", "iPhoneX", "iPhone4"}) {
    SCOPED_TRACE(profile);
    useProfile(profile);
    auto centre = HVCloudCenterViewController::make(params());
    show(centre);
    ASSERT_TRUE(settle("/csManage/csDetail.do", ++asked));
    const auto shot = tv::renderView(window());
    ASSERT_EQ(centre->devInfoLabel->text(), "Service ends on 2030-01-01");
    EXPECT_GE(tk::textContrast(*shot, centre->devInfoLabel, window()), 3.0);
    EXPECT_GE(tk::textContrast(*shot, centre->devNameLabel, window()), 4.5);
    auto title = std::dynamic_pointer_cast<UILabel>(tk::findByText(centre->view(), cloud::L("cloud_persion_center")));
    ASSERT_TRUE(title);
    EXPECT_GE(tk::textContrast(*shot, title, window()), 4.5);
  }
}

// Every table's texts of the trial page and the centre read whole: each benefit's detail is one line under its
// title (in English a wrapped one left "broken" or "kept" alone on a second line; elsewhere the line is cut), the
// trial's one-line subtitle holds its whole sentence, and the keeping badge its longest count.
TEST_F(Layouts, TheTrialAndCentreTextsReadWholeInEveryTable) {
  Json::Value status(Json::objectValue);
  status["status"] = 1;
  status["csPay"] = 1;  // the third benefit turns into the no-adverts one
  status["deadLineDate"] = "2030-01-01";
  status["timeInterval"] = "7";
  status["saveDuration"] = "30";
  reply("/csManage/csDetail.do", status);
  size_t asked = 0;
  for (const char* language : {"en", "zh-Hans", "zh-Hant"}) {
    SCOPED_TRACE(language);
    foundation().usePhoneLanguage(language);
    auto added = HVAddDevCloudViewController::make(params());
    show(added);
    EXPECT_FALSE(added->subtitleLabel->currentLayout().truncated()) << added->subtitleLabel->text();
    auto centre = HVCloudCenterViewController::make(params());
    show(centre);
    ASSERT_TRUE(settle("/csManage/csDetail.do", ++asked));
    const std::pair<std::shared_ptr<UIViewController>, std::vector<const char*>> pages[] = {
        {added, {"cloud_info_1_less", "cloud_info_2_less", "cloud_info_3_less"}},
        {centre, {"cloud_info_1_less", "cloud_info_2_less", "cloud_info_4_less"}}};
    for (const auto& [page, keys] : pages)
      for (const char* key : keys) {
        auto detail = std::dynamic_pointer_cast<UILabel>(tk::findByText(page->view(), cloud::L(key)));
        ASSERT_TRUE(detail) << key;
        const tv::TextLayout drawn = detail->currentLayout();
        EXPECT_EQ(drawn.lineCount(), 1u) << key;
        EXPECT_FALSE(drawn.truncated()) << key;
      }
    EXPECT_EQ(centre->saveDadysLabel->text(), cloud::formatKey("bell_daySave", "30"));
    EXPECT_FALSE(centre->saveDadysLabel->currentLayout().truncated()) << centre->saveDadysLabel->text();
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(Layouts, LargePhonesEnlargeTheOffersTexts) {
  useProfile("iPhone6Plus");
  auto offer = HVCloudOpenViewController::make(params());
  offer->view();
  auto action = tk::findByText(offer->freeCard, cloud::L("cloud_free_do_mission"));
  auto label = std::dynamic_pointer_cast<UILabel>(action);
  ASSERT_TRUE(label);
  EXPECT_NEAR(label->font()->pointSize, 15 * 1.05, 1e-9);
}

TEST_F(Layouts, CloudNoticeComesFromItsInterfaceFile) {
  auto notice = tv::loadLastNibObject<HVCloudAlertView>("HVCloudAlertView");
  ASSERT_TRUE(notice);
  auto days = notice->dayLabel.lock();
  ASSERT_TRUE(days);
  EXPECT_EQ(days->superview().get(), notice.get());
}

}  // namespace
}  // namespace cloudtest
