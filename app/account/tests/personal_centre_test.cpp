// The personal centre's header and rows, and the user information page with its logout.
#include <fstream>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/account/AccountServices.h"
#include "app/account/HVPersionViewController.h"
#include "app/account/HVUserCell.h"
#include "app/account/HVUserOperationCell.h"
#include "app/account/UserInfoViewController.h"
#include "app/account/tests/account_fixture.h"
#include "app/devices/HVDeviceManager.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/image_picker.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

using namespace acctest;

namespace {

class PersonalCentreTest : public AccountTest {
 protected:
  void loggedIn(const std::string& user) {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject(user, "user");
    d.setBool(true, "UserLoginStatus");
    AccountSessionStore::setUserSession("sid-1");
    HVDatabaseHelper::sqliteEngine().addRecordToUserInfoTable(user);
  }
};

// The Me tab with the phone in each Chinese table (the order row shows in Simplified Chinese only).
class PersonalCentreInChinese : public PersonalCentreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PersonalCentreInChinese, Golden) {
  foundation().usePhoneLanguage(GetParam());
  loggedIn("13800000001");
  auto page = std::make_shared<HVPersionViewController>();
  show(page);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), std::string("account_centre_") + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Tables, PersonalCentreInChinese, ::testing::Values("zh-Hans", "zh-Hant"));

// Fresh account details with no nickname leave the header's one-line name as the account and a line break: the
// name shows whole, with no ellipsis after it.
TEST_F(PersonalCentreTest, TheAccountReloadedWithoutANicknameShowsWhole) {
  loggedIn("demo");
  auto page = std::make_shared<HVPersionViewController>();
  show(page);
  NSNotificationCenter::defaultCenter().postNotificationName("reloadData");
  runUntilIdle();
  ASSERT_EQ(page->nickName->text(), "demo\n");
  const auto shown = page->nickName->currentLayout();
  EXPECT_EQ(shown.lineTexts(), std::vector<std::string>{"demo"});
  EXPECT_FALSE(shown.truncated());
}

// Accounts longer than 12 characters are masked in the header; a stored nickname replaces the account.
TEST_F(PersonalCentreTest, TheHeaderShowsTheNicknameOrTheMaskedAccount) {
  EXPECT_EQ(HVPersionViewController::maskedAccount("abcdefghijkl"), "abcdefghijkl");
  EXPECT_EQ(HVPersionViewController::maskedAccount("abcdefghijklm"), "abc******klm");
  EXPECT_EQ(HVPersionViewController::maskedAccount("13800000001"), "13800000001");
  loggedIn("abcdefghijklm");
  auto page = std::make_shared<HVPersionViewController>();
  show(page);
  EXPECT_EQ(page->nickName->text(), "abc******klm");
  EXPECT_EQ(page->titleArray.size(), 5u) << "no order row in English";
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_centre"));
  HVDatabaseHelper::sqliteEngine().setUserInfo("abcdefghijklm", "nickName", "Neo");
  NSNotificationCenter::defaultCenter().postNotificationName("reloadData");
  EXPECT_EQ(page->nickName->text(), "abcdefghijklm\nNeo");
  page->viewWillAppear(false);
  EXPECT_EQ(page->nickName->text(), "Neo");
  // The experience row follows the server switch.
  NSUserDefaults::standardUserDefaults().setObject("1", "hvVisit");
  page->viewWillAppear(false);
  page->viewWillAppear(false);
  EXPECT_EQ(page->titleArray.size(), 6u);
  EXPECT_EQ(page->titleArray.back(), "Try a camera");
  NSUserDefaults::standardUserDefaults().setObject("0", "hvVisit");
  page->viewWillAppear(false);
  EXPECT_EQ(page->titleArray.size(), 5u);
  // The header opens the user information page.
  tk::TouchInjector(window()).tap(page->tableView->tableHeaderView());
  runUntilIdle();
  EXPECT_EQ(shellScreenName(nav->topViewController()), "UserInfoViewController");
}

// The rows of a mobile account with a long e-mail address, and the logout: the account session is left, the
// account service told with the session id, and the login page comes back with the account.
TEST_F(PersonalCentreTest, TheUserPageListsTheAccountAndLogsOut) {
  web.route("GET", "/accountManage/accountLogout.do", tk::webOk("{}"));
  loggedIn("13800000001");
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.setUserInfo("13800000001", "phone", "13800000001");
  db.setUserInfo("13800000001", "mail", "someone.long@example.org");
  auto page = std::make_shared<UserInfoViewController>();
  show(page);
  const auto& rows = page->arrayList();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3]->itemName, "E-mail:someone***ple.org");
  EXPECT_EQ(rows[3]->type, "0");
  EXPECT_EQ(rows[2]->type, "1");
  EXPECT_EQ(UserInfoViewController::maskedMail("abcdefgh@ijk.com"), "abcdefgh@ijk.com");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_user"));

  // The session cannot be left: the user stays.
  acc::Services::shared().logout = [this] {
    log.push_back("acc.exit");
    return -1;
  };
  page->nextClick();
  EXPECT_TRUE(has(log, "toast Could not log out. Please try again."));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("UserLoginStatus"));

  acc::Services::shared().logout = [this] {
    log.push_back("acc.exit");
    return 0;
  };
  bool loginRoot = false;
  acc::Services::shared().showLoginRoot = [&] { loginRoot = true; };
  log.clear();
  page->nextClick();
  settle(1);
  EXPECT_TRUE(loginRoot);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("UserLoginStatus"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("loginUser"), "13800000001");
  EXPECT_TRUE(has(log, "post clear"));
  EXPECT_TRUE(has(log, "post setUser"));
  EXPECT_TRUE(has(log, "track loginOut"));
  const auto out = requestsTo("/accountManage/accountLogout.do");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].query, "sid=sid-1");
}

// The row cell splits its text at ":" and shows the pieces by the row's kind.
TEST_F(PersonalCentreTest, TheRowCellShowsTitleValueArrowAndPhotoByKind) {
  const struct {
    const char* text;
    const char* type;
    const char* title;
    const char* value;
    bool valueShown, arrow, head;
  } cases[] = {
      {"Nickname:Neo", "1", "Nickname", "Neo", true, true, false},
      {"Nickname:", "0", "Nickname", "", true, false, false},
      {"a:b:c", "1", "a", "", true, true, false},
      {"Change password", "2", "Change password", "", false, true, false},
      {"Photo:x", "3", "Photo", "x", false, true, true},
      {"Phone:1", "x", "Phone", "1", true, false, false},
  };
  for (const auto& c : cases) {
    HVUserOperationCell cell(UITableViewCellStyleDefault, "c");
    UserOperationModel m;
    m.itemName = c.text;
    m.type = c.type;
    cell.initContentCells(m, 375, 56);
    EXPECT_EQ(cell.titleLabel->text(), c.title) << c.text;
    EXPECT_EQ(cell.valueLabel->text(), c.value) << c.text;
    EXPECT_EQ(!cell.valueLabel->isHidden(), c.valueShown) << c.text;
    EXPECT_EQ(!cell.indicatorImv->isHidden(), c.arrow) << c.text;
    EXPECT_EQ(!cell.headImageView->isHidden(), c.head) << c.text;
  }
}

}  // namespace

namespace {

// The head photo: a tap on the header offers the camera and the library; a library picture replaces the
// account's photo file and the personal centre is told; a denied camera asks for the setting, a missing one
// says so.
TEST_F(PersonalCentreTest, AHeaderTapReplacesTheHeadPhotoFromTheLibrary) {
  loggedIn("alice");
  const std::string photo = tv::sandbox::documents() + "/ImageFile/alice.png";
  NSFileManager::defaultManager().createDirectoryAtPath(tv::sandbox::documents() + "/ImageFile", true);
  HVDatabaseHelper::sqliteEngine().setUserInfo("alice", "headImagePath", photo);
  std::vector<uint8_t> rgba(8 * 8 * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;  // red, opaque
  ASSERT_TRUE(tv::media::createAlbum("Camera Roll"));
  ASSERT_FALSE(tv::media::saveToAlbum("Camera Roll",
                                      UIImagePNGRepresentation(UIImage::imageWithRGBA(rgba.data(), 8, 8, 32)), "png")
                   .empty());
  auto page = std::make_shared<UserInfoViewController>();
  show(page);
  const auto before = page->headImageView->image();
  EXPECT_TRUE(!before || before->name == "icon-center-headImage");
  tk::TouchInjector(window()).tap(page->headerView);
  runUntilIdle();
  auto sheet = std::dynamic_pointer_cast<UIAlertController>(nav->presentedViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), "Select a photo");
  ASSERT_TRUE(sheet->tapButtonWithTitle("Photo library"));
  runUntilIdle();
  auto picker = std::dynamic_pointer_cast<UIImagePickerController>(nav->presentedViewController());
  ASSERT_TRUE(picker);
  ASSERT_EQ(picker->libraryPictures().size(), 1u);
  log.clear();
  ASSERT_TRUE(picker->pickLibraryPicture(picker->libraryPictures()[0]));
  runForMs(600);
  EXPECT_FALSE(nav->presentedViewController());
  EXPECT_TRUE(has(log, "post changeHeadIcon"));
  ASSERT_TRUE(UIImage::imageWithContentsOfFile(photo));
  ASSERT_TRUE(page->headImageView->image());
  EXPECT_NE(page->headImageView->image()->name, "icon-center-headImage");

  tv::media::setCameraAuthorization(PHAuthorizationStatusDenied);
  page->takePhoto();
  runUntilIdle();
  ASSERT_TRUE(QLAlertViewHelper::sharedInstance()->alert);
  QLAlertViewHelper::sharedInstance()->hiddenTip();
  tv::media::setCameraAuthorization(PHAuthorizationStatusAuthorized);
  log.clear();
  page->takePhoto();
  EXPECT_TRUE(has(log, "toast " + NSLocalizedString("cameraError")));
  tv::media::setCameraAuthorization(PHAuthorizationStatusNotDetermined);
}

}  // namespace

namespace {

// The services page nothing opens yet: its title and an empty list.
TEST_F(PersonalCentreTest, TheServicesPage) {
  auto page = std::make_shared<HVMyServiceViewController>();
  show(page);
  EXPECT_EQ(page->title(), NSLocalizedString("myService"));
  EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_my_service"));
}

}  // namespace

namespace {

// The order row (Simplified Chinese only) opens the store's user centre: the storefront's page host, the
// user-centre path and the shop's alias from the settings file's web pages' section. Without both settings there is
// no address; a member of the wrong type refuses the file and keeps the address of before.
TEST_F(PersonalCentreTest, TheOrderRowOpensTheStoresUserCentreFromTheSettings) {
  const std::string path = foundation().scratch("settings") + "/servers.json";
  auto apply = [&](const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
    std::string error;
    return acc::applySettingsFile(path, error);
  };
  ASSERT_TRUE(apply(R"({"webPages":{"storefrontPageHost":"shop.example:8443"}})"));
  EXPECT_EQ(acc::Services::shared().storeUserCenterAddress, "") << "no alias, no address";
  ASSERT_TRUE(apply(R"({"webPages":{"storefrontPageHost":"shop.example:8443","storeUserCenterAlias":"a b&c"}})"));
  const std::string address = "https://shop.example:8443/v2/showcase/usercenter?alias=a%20b%26c";
  EXPECT_EQ(acc::Services::shared().storeUserCenterAddress, address);
  for (const char* bad : {R"({"webPages":{"storefrontPageHost":7,"storeUserCenterAlias":"x"}})",
                          R"({"webPages":{"storefrontPageHost":"h","storeUserCenterAlias":["x"]}})"}) {
    EXPECT_FALSE(apply(bad)) << bad;
    EXPECT_EQ(acc::Services::shared().storeUserCenterAddress, address) << bad;
  }

  foundation().usePhoneLanguage("zh-Hans");
  NSUserDefaults::standardUserDefaults().setObject("zh-Hans", "languages");
  loggedIn("13800000001");
  auto page = std::make_shared<HVPersionViewController>();
  show(page);
  ASSERT_GE(page->titleArray.size(), 2u);
  ASSERT_EQ(page->titleArray[1], NSLocalizedString("my_order"));
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath::indexPathForRow(1, 0));
  runUntilIdle();
  auto opened = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->name, "HVBannerWebViewController");
  EXPECT_EQ(safe::text(opened->params, "indexUrl").value_or(""), address);
}

}  // namespace

namespace {

// With the experience switch on, the row is there while the device manager lists no device, goes at the next
// appearance once a device whose number begins with C (or H) is listed, and stays as it was with only other devices.
TEST_F(PersonalCentreTest, TheExperienceRowFollowsTheDeviceManagersList) {
  loggedIn("abcdefghijklm");
  NSUserDefaults::standardUserDefaults().setObject("1", "hvVisit");
  auto page = std::make_shared<HVPersionViewController>();
  show(page);
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto add = [&](const std::string& number) {
    auto d = std::make_shared<DeviceInfoModel>();
    d->deviceGuid = number;
    devices[number] = d;
  };
  const std::string row = NSLocalizedString("device_experience");
  EXPECT_EQ(page->titleArray.back(), row) << "no device: the row";
  add("AB100001");
  page->viewWillAppear(false);
  EXPECT_EQ(page->titleArray.back(), row) << "only other devices: the row stays";
  add("C1000007");
  page->viewWillAppear(false);
  EXPECT_NE(page->titleArray.back(), row) << "a C device: the row goes";
  devices.erase("C1000007");
  page->viewWillAppear(false);
  EXPECT_NE(page->titleArray.back(), row) << "only other devices: no row comes back";
  HVDeviceManager::deviceManagerDealloc();
}

}  // namespace
