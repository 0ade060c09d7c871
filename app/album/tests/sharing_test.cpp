// Device sharing: the share page's count and limits, cancelling a share by the row's text, the QR page's
// requests and code, and the permission toggles.
#include <gtest/gtest.h>

#include "app/album/HVShareDeviceTableViewController.h"
#include "app/album/HVShareListControlTableViewController.h"
#include "app/album/HVSharePowerControlViewController.h"
#include "app/album/HVShareQRViewController.h"
#include "app/album/tests/album_fixture.h"
#include "platform/media/qr_code.h"

namespace {

using albumtest::AlbumTest;

// Splits a query string into a map: "n=Front+door&sid=sid-1" gives n "Front door" and sid "sid-1".
// Values are decoded, keys are not. A part without '=' becomes a key with an empty value, empty
// parts are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> queryOf(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at <= query.size()) {
    const size_t amp = query.find('&', at);
    const std::string part = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = part.find('=');
    std::string value = eq == std::string::npos ? "" : part.substr(eq + 1), decoded;
    for (size_t i = 0; i < value.size(); ++i) {
      // The bound needs two characters after the '%', so a cut-off "%4" at the end stays as it is.
      // Two characters that start with no hex digit make std::stoi throw, which fails the test.
      if (value[i] == '%' && i + 2 < value.size()) {
        decoded += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += value[i] == '+' ? ' ' : value[i];
      }
    }
    if (!part.empty()) out[part.substr(0, eq)] = decoded;
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

class Sharing : public AlbumTest {
 protected:
  // Sets the server's answer for the sharee list; a test calls it again midway to change what the
  // next request gets.
  void list(const std::string& json) { web.route("GET", album::kSharedUsersPath, tk::webOk(json)); }
  // The loop overwrites q on each match, so the last recorded request to the path wins. Without a
  // match the map is empty: operator[] then reads "", while at() throws.
  std::map<std::string, std::string> lastQuery(const std::string& path) {
    std::map<std::string, std::string> q;
    for (const auto& r : web.requests())
      if (r.path == path) q = queryOf(r.query);
    return q;
  }
  std::shared_ptr<HVShareDeviceTableViewController> openSharePage() {
    auto page = std::make_shared<HVShareDeviceTableViewController>();
    page->deviceGuid = "AB100001";
    page->deviceNickname = "Front door";
    push(page);
    // Waits for the first row's text as well as the request, because a recorded request does not
    // show that its reply has reached the page.
    settle([&] { return requestsTo(album::kSharedUsersPath) > 0 && !page->arrayList[0].detailName.empty(); });
    return page;
  }
};

TEST_F(Sharing, CountsOnlyEntriesWithPermissionOneAndKeepsTheLimitOfFour) {
  // Permission comes as the text "1" and as the number 1, and both count; the "0" entry drops out,
  // so four entries give three accounts. The unknown "extra" field must not disturb the parsing.
  list(R"([{"phone":"1","permission":"0"},{"phone":"2","permission":"1"},{"mail":"m@x.org","permission":1},
           {"username":"u","permission":"1","extra":true}])");
  auto page = openSharePage();
  EXPECT_EQ(page->arrayList[0].detailName, "3 accounts");
  EXPECT_TRUE(page->goToList);
  EXPECT_TRUE(page->creatQR);
  EXPECT_EQ(lastQuery(album::kSharedUsersPath)["sid"], "sid-1");

  // Four entries that all count reach the limit, so selecting row 1 shows the ceiling toast and
  // pushes nothing.
  list(R"([{"phone":"2","permission":"1"},{"phone":"3","permission":"1"},{"phone":"4","permission":"1"},
           {"phone":"5","permission":1}])");
  page->getShareList(false);
  settle([&] { return page->shareArr.size() == 4; });
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 1});
  runUntilIdle();
  EXPECT_TRUE(toasted(album::L("shareReachTheCeiling")));
  EXPECT_EQ(nav->topViewController(), page);

  // With nobody sharing, row 0 answers with a toast instead of opening the list.
  list("[]");
  page->getShareList(false);
  settle([&] { return page->shareArr.empty(); });
  EXPECT_EQ(page->arrayList[0].detailName, "0 accounts");
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  runUntilIdle();
  EXPECT_TRUE(toasted(album::L("DEVICENOTSHARE")));
}

// A permission that is no small whole number (beyond 64 bits, a real beyond any integer, a list) is no 1.
TEST(ShareList, HostilePermissionsCountAsNotShared) {
  Json::Value v;
  // The first number is 2^63, one more than a signed 64-bit integer holds. The real 1.0 equals 1
  // and is the one entry that counts, hence phone "4" below.
  Json::Reader().parse(R"([{"phone":"1","permission":9223372036854775808},{"phone":"2","permission":1e300},
      {"phone":"3","permission":[1]},{"phone":"4","permission":1.0},{"phone":"5","permission":-1e19}])",
                       v);
  std::vector<std::shared_ptr<HVShareModel>> out;
  ASSERT_TRUE(HVShareModel::shareesFrom(v, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->phone, "4");
}

TEST_F(Sharing, CancelSendsTheRowsAccountText) {
  list("[]");
  web.route("GET", album::kMultiDelSharePath, tk::webOk("\"true\""));
  // Each case blanks the field that won in the case before, so the expected text moves from phone
  // to mail to username; an empty string counts as absent.
  struct Case {
    const char* entry;
    const char* text;
  } cases[] = {{R"({"phone":"139","mail":"a@b.c","username":"u","permission":"1"})", "139"},
               {R"({"phone":"","mail":"a@b.c","username":"u","permission":"1"})", "a@b.c"},
               {R"({"phone":"","mail":"","username":"u","permission":"1"})", "u"}};
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<HVShareModel>> one;
    Json::Value v;
    Json::Reader().parse(std::string("[") + c.entry + "]", v);
    ASSERT_TRUE(HVShareModel::shareesFrom(v, one));
    auto page = std::make_shared<HVShareListControlTableViewController>();
    page->deviceGuid = "AB100001";
    page->shareArray = one;
    push(page);
    auto cell = std::dynamic_pointer_cast<HVshareListCell>(
        page->tableViewCellForRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->accountLabel->text(), c.text);
    // The button sends no request itself; it raises the confirmation, whose answer is then given
    // by calling the delegate method directly.
    cell->cancelButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(page->confirmAlert && page->confirmAlert->isOnShowing());
    // The request log grows over the three cases, so counts are compared with this value and not
    // with fixed numbers.
    const long before = requestsTo(album::kMultiDelSharePath);
    page->alertViewClickedButtonAtIndex(*page->confirmAlert, 0, "", 0, "", 0);  // cancel sends nothing
    EXPECT_EQ(requestsTo(album::kMultiDelSharePath), before);
    // Button 1 confirms. The wait covers the request and the emptied shareArr, so the page has
    // finished with the cancel before its query is checked and it is popped.
    page->alertViewClickedButtonAtIndex(*page->confirmAlert, 1, "", 0, "", 0);
    settle([&] { return requestsTo(album::kMultiDelSharePath) == before + 1 && page->shareArr.empty(); });
    EXPECT_EQ(lastQuery(album::kMultiDelSharePath)["userIdArr"], c.text);
    EXPECT_EQ(lastQuery(album::kMultiDelSharePath)["deviceGuid"], "AB100001");
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(Sharing, TheQrPageAsksForACodeBelowFourSharees) {
  list(R"([{"phone":"2","permission":"1"},{"phone":"3","permission":"1"},{"phone":"4","permission":"1"}])");
  // The '&', '=' and 'ä' in the text show that it passes through the JSON and the QR code
  // unchanged, with none of it taken for query syntax or lost as non-ASCII.
  const std::string url = "https://share.example.com/s?d=AB100001&n=Gäste";
  Json::Value d(Json::objectValue);
  d["shareUrl"] = url;
  Json::StreamWriterBuilder w;
  web.route("GET", album::kGenQRCodePath, tk::webOk(Json::writeString(w, d)));
  auto qr = std::make_shared<HVShareQRViewController>();
  qr->deviceGuid = "AB100001";
  qr->deviceNickname = "Front door";
  push(qr);
  settle([&] { return qr->qrcodeView != nullptr; });
  // Read with at(), so a parameter missing from the request throws instead of passing as an empty
  // string.
  const auto q = lastQuery(album::kGenQRCodePath);
  EXPECT_EQ(q.at("deviceGuid"), "AB100001");
  EXPECT_EQ(q.at("sid"), "sid-1");
  EXPECT_EQ(q.at("deviceNickname"), "Front door");
  // Drawn afresh from the same text at a known 250 pixels, so the pixel arithmetic below does not
  // depend on how the page lays out its view.
  auto code = HVShareQRViewController::createQRForString(url, 250);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size().width, 250);
  const auto found = tv::media::detectQRCodes(code);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].messageString, url);
  // The level is read back from the picture: the top-left finder gives the module size, and the format
  // information's first two modules (row 8, columns 0 and 1) are dark, light for level M once masked.
  auto dark = [&](double x, double y) { return (code->pixelRGBA(int(x), int(y)) >> 24) < 128; };
  // Walks the diagonal to the first dark pixel, the finder's outer corner. This counts on equal
  // margins at the left and the top, since x0 serves as both coordinates from here on.
  int x0 = 0;
  while (x0 < 250 && !dark(x0, x0)) ++x0;
  // Follows the finder's top edge, seven dark modules ended by a light one, so its length divided
  // by 7 is the module size in pixels.
  int x1 = x0;
  while (x1 < 250 && dark(x1, x0)) ++x1;
  const double module = (x1 - x0) / 7.0;
  // A picture without a dark pixel leaves x0 and x1 at 250 and the module at 0, so the test stops
  // here before it samples outside the image.
  ASSERT_GT(module, 1.0);
  // Samples the centre of a module, away from blurred edges. With x0 = 24 and a 6 pixel module,
  // at(0, 8) reads pixel (27, 75).
  auto at = [&](int mx, int my) { return dark(x0 + (mx + 0.5) * module, x0 + (my + 0.5) * module); };
  EXPECT_TRUE(at(0, 8));
  EXPECT_FALSE(at(1, 8));

  // An answer without a share text leaves the code on screen.
  const auto shown = qr->qrcodeView;
  // The share text is missing, empty, and a number in turn; none of them may replace or remove the
  // code.
  for (const char* answer : {"{}", R"({"shareUrl":""})", R"({"shareUrl":5})"}) {
    SCOPED_TRACE(answer);
    web.route("GET", album::kGenQRCodePath, tk::webOk(answer));
    const long before = requestsTo(album::kGenQRCodePath);
    qr->getQR();
    settle([&] { return requestsTo(album::kGenQRCodePath) == before + 1; });
    // The settle above ends once the request is recorded; the page must also work through the
    // reply before an unchanged code proves anything.
    runUntilIdle();
    EXPECT_EQ(qr->qrcodeView, shown);
    EXPECT_EQ(qr->qrcodeView->superview(), qr->backView);
  }

  // Four sharees: the page pops before any code is asked for.
  list(R"([{"phone":"2","permission":"1"},{"phone":"3","permission":"1"},{"phone":"4","permission":"1"},
           {"phone":"5","permission":"1"}])");
  // The first page and the three repeats have already asked for codes, so the check is that this
  // count stays the same.
  const long codes = requestsTo(album::kGenQRCodePath);
  auto second = std::make_shared<HVShareQRViewController>();
  second->deviceGuid = "AB100001";
  push(second);
  settle([&] { return nav->topViewController() != second; });
  EXPECT_EQ(requestsTo(album::kGenQRCodePath), codes);
  EXPECT_TRUE(toasted(album::L("shareReachTheCeiling")));
}

TEST_F(Sharing, LightPixelsTurnTransparentAndDarkOnesBlack) {
  // Four RGBA pixels in one row of 16 bytes. The first two differ by one in the blue byte and sit
  // on either side of the threshold; the others are white and a dark 0x0A141E.
  const uint8_t pixels[] = {0x99, 0x99, 0x99, 255, 0x99, 0x99, 0x98, 255, 255, 255, 255, 255, 10, 20, 30, 255};
  auto in = UIImage::imageWithRGBA(pixels, 4, 1, 16);
  auto out = HVShareQRViewController::imageBlackToTransparent(in, 0, 0, 0);
  ASSERT_TRUE(out);
  // pixelRGBA keeps alpha in its lowest byte, so the mask tests transparency alone, while
  // 0x000000FF is opaque black.
  EXPECT_EQ(out->pixelRGBA(0, 0) & 0xFF, 0u) << "0x999999 is transparent";
  EXPECT_EQ(out->pixelRGBA(1, 0), 0x000000FFu) << "0x999998 is black";
  EXPECT_EQ(out->pixelRGBA(2, 0) & 0xFF, 0u);
  EXPECT_EQ(out->pixelRGBA(3, 0), 0x000000FFu);
}

class Permissions : public AlbumTest {
 protected:
  std::map<std::string, std::string> lastQuery(const std::string& path) {
    std::map<std::string, std::string> q;
    for (const auto& r : web.requests())
      if (r.path == path) q = queryOf(r.query);
    return q;
  }
  // Opens the page for a device number with the given permission text from the server. It waits
  // until powerStr holds that text, so a late reply cannot overwrite a toggle made by the test.
  std::shared_ptr<HVSharePowerControlViewController> open(const std::string& number, const std::string& auth) {
    Json::Value d(Json::objectValue);
    d["auth"] = auth;
    Json::StreamWriterBuilder w;
    web.route("GET", album::kShareAuthPath, tk::webOk(Json::writeString(w, d)));
    web.route("GET", album::kShareAuthUpdatePath, tk::webOk("\"true\""));
    auto page = std::make_shared<HVSharePowerControlViewController>();
    page->deviceGuid = number;
    page->deviceModel = std::make_shared<DeviceInfoModel>();
    page->deviceModel->deviceGuid = number;
    page->shareUser = "13900000002";
    push(page);
    settle([&] { return page->powerStr == auth; });
    return page;
  }
};

TEST_F(Permissions, TogglesFollowTheRowsOfTheDeviceKind) {
  auto page = open("AB100001", "1010");
  EXPECT_EQ(page->arrayList.size(), 4u);
  // Here the row number is also the index of the character it flips: row 3 turns "1010" into
  // "1011", and row 1 gives "1110". Row 0 refuses.
  EXPECT_TRUE(page->toggleRow(3));
  EXPECT_EQ(page->powerStr, "1011");
  page->powerStr = "1010";
  EXPECT_TRUE(page->toggleRow(1));
  EXPECT_EQ(page->powerStr, "1110");
  EXPECT_FALSE(page->toggleRow(0));
  // With a six-character text, row 3 flips its character and cuts the text to four, "101101" to
  // "1010", while row 2 flips in place and keeps all six.
  page->powerStr = "101101";
  page->toggleRow(3);
  EXPECT_EQ(page->powerStr, "1010");
  page->powerStr = "101101";
  page->toggleRow(2);
  EXPECT_EQ(page->powerStr, "100101");

  // This number gets three rows, and its last row 2 flips character 3, so "1101" becomes "1100".
  // Row and character index are not the same here.
  auto bell = open("M100007", "1101");
  EXPECT_EQ(bell->arrayList.size(), 3u);
  EXPECT_FALSE(bell->toggleRow(1));
  EXPECT_TRUE(bell->toggleRow(2));
  EXPECT_EQ(bell->powerStr, "1100");
}

TEST_F(Permissions, ToggledBackSavesNothingAndShortTextsChangeNothing) {
  auto page = open("AB100001", "1010");
  // Two flips bring back the server's "1010", and saving sends nothing because the text is
  // compared, not the fact that a row was touched.
  page->toggleRow(3);
  page->toggleRow(3);
  page->btnClick();
  runUntilIdle();
  EXPECT_EQ(requestsTo(album::kShareAuthUpdatePath), 0);
  page->toggleRow(1);
  page->btnClick();
  // serverPowerStr takes the new text after the save, which makes it the base for the next
  // comparison.
  settle([&] { return requestsTo(album::kShareAuthUpdatePath) == 1 && page->serverPowerStr == "1110"; });
  EXPECT_EQ(lastQuery(album::kShareAuthUpdatePath)["auth"], "1110");
  EXPECT_EQ(lastQuery(album::kShareAuthUpdatePath)["shareacc"], "13900000002");

  // Row 1 refuses although "10" has a character at index 1; a text this short is left whole.
  auto shortText = open("AB100001", "10");
  EXPECT_FALSE(shortText->toggleRow(1));
  EXPECT_EQ(shortText->powerStr, "10");
}

}  // namespace

namespace {

// Pulling down asks for the list again; the animation ends 1.0 s later whatever the reply does.
TEST_F(Sharing, PullToRefreshAsksAgainAndEndsAfterOneSecond) {
  list(R"([{"phone":"2","permission":"1"}])");
  auto page = std::make_shared<HVShareListControlTableViewController>();
  page->deviceGuid = "AB100001";
  push(page);
  ASSERT_TRUE(page->header);
  // Counted after the push, so a request made by opening the page is not mistaken for the one from
  // the pull.
  const long before = requestsTo(album::kSharedUsersPath);
  page->headerRefreshingData();
  // The table takes no touches while it refreshes, and must take them again once the second is
  // over.
  EXPECT_FALSE(page->tableView()->isUserInteractionEnabled());
  settle([&] { return page->shareArr.size() == 1; });
  EXPECT_EQ(requestsTo(album::kSharedUsersPath), before + 1);
  runForMs(1000);
  EXPECT_TRUE(page->tableView()->isUserInteractionEnabled());
}

}  // namespace

namespace {

TEST_F(Sharing, WithoutNetworkTheErrorAlertOffersLaterOrAgain) {
  list(R"([{"phone":"2","permission":"1"}])");
  // Switched off before the push, because the page looks at this setting when it opens: it shows
  // the alert and sends no request.
  NSUserDefaults::standardUserDefaults().setBool(false, album::kNetCon);
  auto page = std::make_shared<HVShareDeviceTableViewController>();
  page->deviceGuid = "AB100001";
  push(page);
  ASSERT_TRUE(page->netAlert && page->netAlert->isOnShowing());
  EXPECT_EQ(requestsTo(album::kSharedUsersPath), 0);
  // Must be on again before button 1 is pressed, or the retry would meet the same check.
  NSUserDefaults::standardUserDefaults().setBool(true, album::kNetCon);
  page->alertViewClickedButtonAtIndex(*page->netAlert, 1, "", 0, "", 0);  // try again
  settle([&] { return page->shareArr.size() == 1; });
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  runUntilIdle();
  EXPECT_TRUE(std::dynamic_pointer_cast<HVShareListControlTableViewController>(nav->topViewController()));
}

}  // namespace
