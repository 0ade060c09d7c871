// The cat-eye and family-sharing scanner: which codes open the add-by-number page, the refusals and their one
// alert at a time, the firmware card, and the share add.
#include <gtest/gtest.h>

#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/code/HVCameraQRViewController.h"
#include "app/adddevice/code/tests/adddev_fixture.h"
#include "testkit/uikit/alerts.h"

namespace {
using namespace addtest;

// Codes reach the page through its capture delegate as ready-made metadata objects, so no picture
// is decoded here. A test opens the page with a type (1 for viewers, 2 for family shares), shows
// it a code with see(), and then reads the top page, the top alert or the recorded requests. see()
// lets replies and queued work finish before it returns, so the checks can follow at once.
class CameraQRTest : public AddDevTest {
 protected:
  // Alerts still up are dismissed without animation before the page is let go, so none is left on
  // screen for the next test.
  ~CameraQRTest() override {
    for (const auto& a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
    page.reset();
  }
  void open(int type, const Json::Value& rows = Json::Value(Json::arrayValue)) {
    NSUserDefaults::standardUserDefaults().setBool(true, "isShowAlert");
    Json::Value p(Json::objectValue);
    p["type"] = type;
    p["deviceSouceArr"] = rows;
    page = HVCameraQRViewController::make(p);
    push(page);
  }
  void see(const std::string& code) {
    AVCaptureMetadataOutput out;
    page->captureOutputDidOutputMetadataObjects(out, {{AVMetadataObjectTypeQRCode, code}});
    settle();
    runUntilIdle();
  }
  std::string alertTitle() { return tk::topAlert().shown ? tk::topAlert().title : ""; }
  std::shared_ptr<HVCameraQRViewController> page;
};

TEST_F(CameraQRTest, AViewerCodeWithItsDigestOpensTheAddByNumberPage) {
  open(1);
  see(numberCode("c12345678"));
  EXPECT_EQ(top(), "HVAddDeviceByIDViewController");
  EXPECT_EQ(topParams()["LandeviceNum"].asString(), "c12345678") << "handed on as scanned";
  EXPECT_EQ(topParams()["type"].asInt(), 1);
}

TEST_F(CameraQRTest, ViewerCodesThatAreNotRightGetTheirAlertOneAtATime) {
  open(1);
  const std::string good = numberCode("C12345678");
  // The first ten characters, the nine of the number and the one after it, stay as they are. Only
  // the digest is upper-cased, and that alone must bring the refusal.
  see(good.substr(0, 10) + addcode::upper(good.substr(10)));
  EXPECT_EQ(alertTitle(), NSLocalizedString("catScan_qrNoDevice"));
  // Resumes the page while the first alert is still up. "H12345" has an alert title of its own, as
  // the last check shows, so the unchanged title proves that it was held back.
  page->goonRunning();
  see("H12345");
  EXPECT_EQ(alertTitle(), NSLocalizedString("catScan_qrNoDevice")) << "no second alert while one is up";
  ASSERT_TRUE(tk::answerAlert(NSLocalizedString("qrContinue")));
  runForMs(1100);
  EXPECT_TRUE(page->isScanning);
  see("H12345");
  EXPECT_EQ(alertTitle(), NSLocalizedString("catScan_qrNoCatDevice"));
}

TEST_F(CameraQRTest, AViewerNumberWithoutDigestShowsTheFirmwareCard) {
  open(1);
  see("C12345678");
  EXPECT_EQ(tk::findByClass(window(), "HVCatUpdateAlertView").size(), 1u);
}

TEST_F(CameraQRTest, FamilySharesAreAddedOnceAndListedDevicesRefused) {
  Json::Value rows(Json::arrayValue);
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = "A361";
  rows.append(r);
  serve(adddev::kDeviceShareAdd, tk::webOk("{}"));
  open(2, rows);
  see("not a share");
  EXPECT_EQ(alertTitle(), NSLocalizedString("no_homeShare"));
  ASSERT_TRUE(tk::answerAlert(NSLocalizedString("qrContinue")));
  runForMs(1100);
  see("x?deviceGuid=A361&k=v");
  EXPECT_EQ(alertTitle(), NSLocalizedString("alreadyAdd"));
  EXPECT_TRUE(asked(adddev::kDeviceShareAdd).empty());
  ASSERT_TRUE(tk::answerAlert(NSLocalizedString("qrContinue")));
  runForMs(1100);
  // The code brings its own sid, "theirs"; the request must carry the signed-in user's instead.
  see("x?deviceGuid=B7&sid=theirs");
  const auto s = asked(adddev::kDeviceShareAdd);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].at("deviceGuid"), "B7");
  EXPECT_EQ(s[0].at("sid"), "sid-1");
  runForMs(1000);
  EXPECT_EQ(nav->topViewController(), root);
}

}  // namespace
