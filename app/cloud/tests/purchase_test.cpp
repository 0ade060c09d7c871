// A purchase ending in the program's purchase page (every screen registered, as the programs do): the page moves
// on to the user centre, which ends the purchase, and the user lands on the device's cloud centre showing the
// card of the purchase, whether the page was opened from the centre or from the free-offer page.
#include <gtest/gtest.h>

#include "app/cloud/CloudCommon.h"
#include "app/cloud/HVCloudCenterViewController.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "app/screens/Screens.h"
#include "testkit/account/fake_web_services.h"

namespace cloudtest {
namespace {

constexpr const char* kDetail = "/csManage/csDetail.do";
constexpr const char* kCard = "/csManage/csVideoCard.do";

class Purchase : public CloudTest {
 protected:
  Purchase() {
    registerScreens(*ui);
    web.route("GET", "/cloud/buy.html", [](const tk::HttpServer::Request&) {
      return tk::webRaw(200, "text/html; charset=utf-8",
                        "<html><head><meta http-equiv=\"refresh\" content=\"0; url=/cloud/userCenterAPP.html\">"
                        "</head><body>Paying</body></html>");
    });
    web.route("GET", "/cloud/userCenterAPP.html", [](const tk::HttpServer::Request&) {
      return tk::webRaw(200, "text/html; charset=utf-8", "<html><body>Paid</body></html>");
    });
    Json::Value d(Json::objectValue);
    d["status"] = 1;
    d["deadLineDate"] = "2030-01-01";
    d["timeInterval"] = "7";
    d["saveDuration"] = "7";
    reply(kDetail, d);
    Json::Value card(Json::objectValue);
    card["videocard"] = "VC-0001";
    card["usetime"] = "30 days";
    card["videotype"] = 4;
    reply(kCard, card);
  }
  ~Purchase() override { unregisterScreens(); }

  // Opens the purchase page over `from` and waits until the purchase has landed on a centre showing its card.
  std::shared_ptr<HVCloudCenterViewController> buyFrom(const std::shared_ptr<UIViewController>& from) {
    show(from);
    runForMs(300);
    cloud::openPurchasePage(*from, web.url("/cloud/buy.html"), kCamera, true);
    std::shared_ptr<HVCloudCenterViewController> centre;
    runUntil(
        [&] {
          centre = std::dynamic_pointer_cast<HVCloudCenterViewController>(top());
          return centre && centre->videoCardAlert && centre->videoCardAlert->isOnShowing();
        },
        15000);
    // The left page's last load ends in the engine before the test does.
    runUntil([&] { return foundation().loop().externalWork() == 0; });
    return centre;
  }
};

TEST_F(Purchase, FromTheCentreItComesBackWithTheCardOfThePurchase) {
  Json::Value p(Json::objectValue);
  p["deviceModel"] = camera->dictionary();
  auto opener = cloud::makeScreen("HVCloudCenterViewController", p);
  auto centre = buyFrom(opener);
  ASSERT_TRUE(centre) << testing::PrintToString(stack());
  EXPECT_EQ(centre, opener);
  EXPECT_EQ(stack(), (std::vector<std::string>{"root", "HVCloudCenterViewController"}));
  ASSERT_FALSE(queries(kCard).empty());
  EXPECT_EQ(queries(kCard)[0].at("deviceGuid"), kCamera);
  EXPECT_TRUE(showsText("Card number: VC-0001"));
}

TEST_F(Purchase, FromTheFreeOfferANewCentreOfTheSameDeviceTakesItsPlace) {
  Json::Value p(Json::objectValue);
  p["deviceModel"] = camera->dictionary();
  auto centre = buyFrom(cloud::makeScreen("HVCloudOpenViewController", p));
  ASSERT_TRUE(centre) << testing::PrintToString(stack());
  EXPECT_EQ(stack(), (std::vector<std::string>{"root", "HVCloudCenterViewController"}));
  ASSERT_TRUE(centre->deviceModel);
  EXPECT_EQ(centre->deviceModel->deviceGuid, kCamera);
  ASSERT_FALSE(queries(kCard).empty());
  EXPECT_EQ(queries(kCard)[0].at("deviceGuid"), kCamera);
  EXPECT_TRUE(showsText("Front door"));
}

}  // namespace
}  // namespace cloudtest
