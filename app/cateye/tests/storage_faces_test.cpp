// The family-member pages: the signed face requests, the member list with its delete, add and rename, the photo
// grid with its add tile, upload sizes and bounded delete, and the photo pager.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "app/cateye/storage/face/CatFaceRequests.h"
#include "app/cateye/storage/face/HVCAddOrModifyMemberOfFamilyViewController.h"
#include "app/cateye/storage/face/HVCMemberOfFamilyBrowserViewController.h"
#include "app/cateye/storage/face/HVCMemberOfFamilyViewController.h"
#include "app/cateye/tests/cateye_fixture.h"
#include "app/uikit/QLRegularUtils.h"
#include "testkit/core/temp_dir.h"
#include "testkit/foundation/form_query.h"
#include "testkit/uikit/golden.h"

namespace cattest {
namespace {

// The query's fields, decoded.
std::map<std::string, std::string> fields(const std::string& query) { return tk::formQuery(query); }

// Fixes the two inputs of a request's signature that would otherwise vary, the signing values and
// the random type, so that signatures can be compared with known text. Both belong to the whole
// program and not to a page, so the constructor saves them and the destructor puts them back. The
// web server's routes give the replies, and setting a route again replaces its reply for later
// requests.
class Faces : public CatEyeTest {
 protected:
  Faces() {
    saved_ = cateye::faceSigning();
    cateye::FaceSigning s;
    Json::Value v(Json::objectValue);
    v["modulus"] = 97;
    v["multiplier"] = 31;
    v["mask"] = 0x5A5A5A;
    v["salt"] = "Qz7!kP2#rT";
    // EXPECT and not ASSERT, because a fatal assertion returns from its function with a value,
    // which a constructor cannot do.
    EXPECT_TRUE(s.read(v));
    cateye::faceSigning() = s;
    savedRandom_ = cateye::faceRandom();
    // A constant of seven digits, like the real draw, so each request in these tests carries type
    // 1234567 unless a test sets another draw.
    cateye::faceRandom() = [] { return int32_t(1234567); };
  }
  // Also undoes what a test itself changed, such as an emptied signing or one read from a settings
  // file.
  ~Faces() override {
    cateye::faceSigning() = saved_;
    cateye::faceRandom() = savedRandom_;
  }
  // The fields of the newest request to the path. With no request yet the map is empty, so a
  // lookup gives an empty text and the check fails instead of reading past an empty list.
  std::map<std::string, std::string> last(const std::string& path) {
    auto q = queries(path);
    return q.empty() ? std::map<std::string, std::string>{} : fields(q.back());
  }
  // Ids count from 11 and names from 1: members(2) holds 11 "Member 1" and 12 "Member 2". The id
  // of row 1 is therefore 12.
  static std::string members(int n) {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
      Json::Value m(Json::objectValue);
      m["memberid"] = std::to_string(11 + i);
      m["nickname"] = "Member " + std::to_string(i + 1);
      m["face_url"] = "";
      list.append(m);
    }
    return json(list);
  }
  // Ids are single letters in the grid's order, so photos(5) gives a to e and a joined list of ids
  // shows both choice and order.
  static std::string photos(int n) {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
      Json::Value p(Json::objectValue);
      p["faceid"] = std::string(1, char('a' + i));
      p["face_url"] = "";
      list.append(p);
    }
    return json(list);
  }
  // Opens the photo grid of member m9 with the given number of photos. The wait counts the add
  // tile, which is there only below five photos: 1 photo makes 2 items, 4 make 5, and 5 stay 5.
  // The result of the wait is not checked here, so a test that depends on the size asserts it.
  std::shared_ptr<HVCMemberOfFamilyBrowserViewController> openGrid(int count) {
    web.route("GET", "/face/facesList", tk::webOk(photos(count)));
    auto grid = std::make_shared<HVCMemberOfFamilyBrowserViewController>();
    grid->memberid = "m9";
    grid->nickName = "Grandma";
    push(grid);
    runUntil([&] { return grid->resourceList.size() >= size_t(std::min(count + 1, 5)) && !hudShows(); });
    return grid;
  }

 private:
  cateye::FaceSigning saved_;
  std::function<int32_t()> savedRandom_;
};

TEST_F(Faces, RequestsAreSignedOverTheirFieldsInOrderWithAFreshSevenDigitType) {
  // Checked on its own before the signatures, so a wrong derived number is told apart from a fault
  // in the signing that follows.
  EXPECT_EQ(cateye::faceSigning().derived(1234567), 35496147);
  EXPECT_EQ(cateye::faceSigning().sign({"a,b,c", "m9"}, 1234567), "5e393ed3e67bf32e82322ab3d70bc785");
  // A nickname of other letters is signed as its UTF-8 bytes and sent as it is.
  EXPECT_EQ(cateye::faceSigning().sign({kStream, "\xE5\x84\xBF\xE5\xAD\x90"}, 1234567),
            "c3ebed8404de40833a1956b7d726906e");
  web.route("GET", "/face/delFaces", tk::webOk("{}"));
  // Neither callback is given: a request must go out without them too.
  cateye::faceRequest("/face/delFaces", {{"faceids", "a,b,c"}, {"memberid", "m9"}}, Json::Value(), nullptr, nullptr);
  ASSERT_TRUE(runUntil([&] { return !queries("/face/delFaces").empty(); }));
  auto q = last("/face/delFaces");
  EXPECT_EQ(q["faceids"], "a,b,c");
  EXPECT_EQ(q["memberid"], "m9");
  // The receiver needs the number that the signature was made with, so it travels in the open
  // beside sig.
  EXPECT_EQ(q["type"], "1234567");
  EXPECT_EQ(q["sig"], "5e393ed3e67bf32e82322ab3d70bc785");
  EXPECT_EQ(q["sid"], "sid-1");
  // The real draw stays within seven digits and changes between requests.
  cateye::faceRandom() = [] { return int32_t(QLRegularUtils::getRandomNumber(1000000, 9999999)); };
  std::set<int32_t> seen;
  // Two hundred draws from nine million values hardly ever repeat. Asking for more than 190
  // different ones leaves room for chance but still catches a constant or a narrow draw.
  for (int i = 0; i < 200; ++i) {
    const int32_t t = cateye::faceRandom()();
    EXPECT_GE(t, 1000000);
    EXPECT_LE(t, 9999999);
    seen.insert(t);
  }
  EXPECT_GT(seen.size(), 190u);
  // Without a signing configured nothing is sent and the request fails at once.
  cateye::faceSigning() = cateye::FaceSigning();
  bool failed = false;
  cateye::faceRequest("/face/MemberList", {{"deviceGuid", kStream}}, Json::Value(), nullptr,
                      [&](const HVNetError&) { failed = true; });
  // No reply is waited for, since the failure has to come from the request code itself.
  runUntilIdle();
  EXPECT_TRUE(failed);
  EXPECT_TRUE(queries("/face/MemberList").empty());
}

TEST_F(Faces, TheSettingsFileCarriesTheSigningAndABadOneChangesNothing) {
  tk::TempDir dir;
  // Each call overwrites the same file. The stream is a temporary that closes at the end of its
  // statement, so the text is on disk before the path is returned.
  auto write = [&](const std::string& text) {
    const std::string path = dir.path() + "/servers.json";
    std::ofstream(path) << text;
    return path;
  };
  std::string error;
  EXPECT_TRUE(cateye::applySettingsFile(
      write(R"({"faceSigning": {"modulus": 13, "multiplier": 7, "mask": 255, "salt": "0123456789"}})"), error));
  EXPECT_EQ(cateye::faceSigning().modulus, 13);
  // Each text breaks one rule: a modulus of 0, a mask of 16777216, which is one more than 24 bits
  // can hold, and a salt of 5 characters where the accepted one has 10.
  for (const char* bad :
       {R"({"faceSigning": {"modulus": 0, "multiplier": 7, "mask": 255, "salt": "0123456789"}})",
        R"({"faceSigning": {"modulus": 13, "multiplier": 7, "mask": 16777216, "salt": "0123456789"}})",
        R"({"faceSigning": {"modulus": 13, "multiplier": 7, "mask": 255, "salt": "short"}})"}) {
    EXPECT_FALSE(cateye::applySettingsFile(write(bad), error)) << bad;
    EXPECT_EQ(error.find("0123456789"), std::string::npos) << "the salt is never shown";
    // A refused file leaves the values of the last good one in force.
    EXPECT_EQ(cateye::faceSigning().modulus, 13);
  }
  // The signing is optional: a file without that section, and even no file, counts as success.
  EXPECT_TRUE(cateye::applySettingsFile(write(R"({"other": 1})"), error));
  EXPECT_TRUE(cateye::applySettingsFile(dir.path() + "/missing.json", error));
}

TEST_F(Faces, TheMemberListDeletesAtOnceAndEveryReturnFetchesItAgain) {
  web.route("GET", "/face/MemberList", tk::webOk(members(2)));
  web.route("GET", "/face/delMember", tk::webOk("{}"));
  // Needed by the member's photo page, which is opened further down.
  web.route("GET", "/face/facesList", tk::webOk("[]"));
  auto list = std::make_shared<HVCMemberOfFamilyViewController>();
  list->deviceModel = catEye(kStream, "1");
  push(list);
  ASSERT_TRUE(runUntil([&] { return list->arrayList.size() == 2; }));
  EXPECT_EQ(last("/face/MemberList")["deviceGuid"], kStream);
  // The cell is asked for through the data source method, so its delete button can be found
  // without a touch on the screen.
  auto cell = list->tableViewCellForRowAtIndexPath(*list->tableView, NSIndexPath::indexPathForRow(1, 0));
  std::shared_ptr<UIButton> del;
  for (const auto& v : cell->contentView()->subviews())
    if (auto b = std::dynamic_pointer_cast<UIButton>(v)) del = b;
  ASSERT_TRUE(del);
  EXPECT_EQ(del->tag(), 101);
  // The handler gets nothing but the button. Its tag 101, on row 1, leads to the delete of member
  // 12. No question is asked first.
  list->deleteMember(del);
  // The route goes on answering with both members, so the refresh is seen by counting requests;
  // the number of rows would not change.
  ASSERT_TRUE(runUntil([&] { return queries("/face/MemberList").size() == 2; }));
  EXPECT_EQ(last("/face/delMember")["memberid"], "12");
  // A member's photos from a tap, left again: the list is fetched again on the return.
  list->tableViewDidSelectRowAtIndexPath(*list->tableView, NSIndexPath::indexPathForRow(0, 0));
  runUntilIdle();
  auto photos = std::dynamic_pointer_cast<HVCMemberOfFamilyBrowserViewController>(nav->topViewController());
  ASSERT_TRUE(photos);
  EXPECT_EQ(photos->memberid, "11");
  nav->popViewControllerAnimated(false);
  // The third fetch: one for the first showing, one after the delete and one for this return.
  ASSERT_TRUE(runUntil([&] { return queries("/face/MemberList").size() == 3; }));
  // An empty reply: no rows, no message.
  web.route("GET", "/face/MemberList", tk::webOk("[]"));
  // Called directly, since the page is already in front and no return would start a fetch.
  list->loadData();
  ASSERT_TRUE(runUntil([&] { return list->arrayList.empty(); }));
  EXPECT_TRUE(toasts().empty());
}

TEST_F(Faces, JunkEntriesInTheMemberAndPhotoListsAreLeftOut) {
  // Each list: one real entry among a number, a text, an array, an entry without its id and one whose id is
  // beyond 64 bits (kept, by its text).
  Json::Value list(Json::arrayValue);
  // The only entry with an id, placed after the junk, so a reader that stopped at the first bad
  // entry would lose it.
  Json::Value real(Json::objectValue);
  real["memberid"] = "11";
  real["nickname"] = "Member 1";
  for (const Json::Value& junk : {Json::Value(5), Json::Value("x"), Json::Value(Json::arrayValue)}) list.append(junk);
  list.append(real);
  Json::Value nameless(Json::objectValue);
  nameless["nickname"] = "No id";
  list.append(nameless);
  web.route("GET", "/face/MemberList", tk::webOk(json(list)));
  auto members = std::make_shared<HVCMemberOfFamilyViewController>();
  members->deviceModel = catEye(kStream, "1");
  push(members);
  // Waits for the request and for the indicator to go, not for a number of rows. A wrong number
  // then shows in the check below and not as a timeout.
  ASSERT_TRUE(runUntil([&] { return queries("/face/MemberList").size() == 1 && !hudShows(); }));
  runUntilIdle();
  ASSERT_EQ(members->arrayList.size(), 1u);
  EXPECT_EQ(members->arrayList[0]["memberid"].asString(), "11");

  Json::Value faces(Json::arrayValue);
  for (const Json::Value& junk : {Json::Value(5), Json::Value("x"), Json::Value(Json::arrayValue)}) faces.append(junk);
  Json::Value face(Json::objectValue);
  // The largest unsigned 64-bit number, which does not fit a signed one. Reading the id as text
  // keeps every digit.
  face["faceid"] = Json::UInt64(18446744073709551615ull);
  face["face_url"] = "";
  faces.append(face);
  // An object with no fields at all, the photo list's entry without an id.
  faces.append(Json::Value(Json::objectValue));
  web.route("GET", "/face/facesList", tk::webOk(json(faces)));
  auto grid = std::make_shared<HVCMemberOfFamilyBrowserViewController>();
  grid->memberid = "m9";
  push(grid);
  ASSERT_TRUE(runUntil([&] { return queries("/face/facesList").size() == 1 && !hudShows(); }));
  runUntilIdle();
  // The one real photo and the add tile, which follows it because there are fewer than five
  // photos.
  ASSERT_EQ(grid->resourceList.size(), 2u);
  EXPECT_EQ(grid->resourceList[0]->faceid, "18446744073709551615");
  EXPECT_TRUE(grid->resourceList[1]->isAdd);
}

TEST_F(Faces, AddShowsTheServersOwnWordsRenameTheErrorsTextAndQuickPicksReplaceTheField) {
  // The two failures are shown differently: adding shows the server's message, while renaming
  // shows the string table's text for the code. The wording of the 703 reply is there to be
  // noticed if it reached the screen.
  web.route("GET", "/face/addMember", tk::webError("511", "Nickname taken"));
  web.route("GET", "/face/modifyMember", tk::webError("703", "whatever the server says"));
  auto add = std::make_shared<HVCAddOrModifyMemberOfFamilyViewController>();
  add->deviceModel = catEye(kStream, "1");
  add->isAdd = true;
  push(add);
  add->nickNameBtnClick(add->nickNameButtons[0]);
  // A second pick must leave only its own word in the field, not both joined.
  add->nickNameBtnClick(add->nickNameButtons[3]);
  EXPECT_EQ(add->nickNameWithFiled->text(), NSLocalizedString("Setting_member_of_family_nickname_wife"));
  add->rightNavBtnClick();
  ASSERT_TRUE(runUntil([&] { return !toasts().empty(); }));
  EXPECT_EQ(toasts().back(), "Nickname taken");
  auto q = last("/face/addMember");
  EXPECT_EQ(q["nickname"], NSLocalizedString("Setting_member_of_family_nickname_wife"));
  // The signature covers the device's id first and the nickname second; the other order would give
  // another signature.
  EXPECT_EQ(q["sig"], cateye::faceSigning().sign({kStream, q["nickname"]}, 1234567));
  // After a failure the page stays open with the name still to be changed.
  EXPECT_TRUE(onTop(add));
  nav->popViewControllerAnimated(false);
  runUntilIdle();

  auto rename = std::make_shared<HVCAddOrModifyMemberOfFamilyViewController>();
  rename->isAdd = false;
  // A rename names the member by this id. Unlike adding, it is given no device here.
  rename->memberid = "11";
  rename->nickName = "Grandma";
  push(rename);
  EXPECT_EQ(rename->nickNameWithFiled->text(), "Grandma");
  rename->rightNavBtnClick();  // an unchanged nickname is sent all the same
  ASSERT_TRUE(runUntil([&] { return !queries("/face/modifyMember").empty() && !hudShows(); }));
  EXPECT_EQ(last("/face/modifyMember")["nickname"], "Grandma");
  runUntilIdle();
  EXPECT_TRUE(toasted("HVNetError703")) << "the string table's text of the code";
  // The same page tries again and this time succeeds, on which it closes by itself.
  web.route("GET", "/face/modifyMember", tk::webOk("{}"));
  rename->rightNavBtnClick();
  ASSERT_TRUE(runUntil([&] { return !stacked(rename); }));
}

TEST_F(Faces, TheGridEndsWithTheAddTileBelowFivePhotosAndDeletesAtMostFive) {
  web.route("GET", "/face/delFaces", tk::webOk("{}"));
  // Four photos and the add tile fill the five places.
  auto grid = openGrid(4);
  ASSERT_EQ(grid->resourceList.size(), 5u);
  EXPECT_TRUE(grid->resourceList.back()->isAdd);
  // The first grid is left before a second one is pushed, so the controls used below belong to the
  // page in front.
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  grid = openGrid(5);
  ASSERT_EQ(grid->resourceList.size(), 5u);
  for (const auto& i : grid->resourceList) EXPECT_FALSE(i->isAdd) << "five photos: no add tile";
  grid->editClick();
  runForMs(400);
  EXPECT_TRUE(grid->collectionView->allowsMultipleSelection);
  // Index 0 is the delete. It is called with nothing ticked, so it must end in a message and no
  // request.
  grid->didItemSelected(0, nullptr);
  runUntilIdle();
  EXPECT_TRUE(toasted("catStorage_nothingSelected"));
  // Ticked out of order on purpose: rows 2, 0 and 4 must still be sent as a,c,e, because the
  // signature covers the joined text and its order.
  for (long row : {2, 0, 4}) {
    grid->collectionView->selectItemAtIndexPath(NSIndexPath::indexPathForItem(row, 0), false);
    grid->collectionViewDidSelectItemAtIndexPath(*grid->collectionView, NSIndexPath::indexPathForItem(row, 0));
  }
  EXPECT_TRUE(grid->editionBar->isEnabel());
  // From here the delete fails, which shows what the page keeps after a failure.
  web.route("GET", "/face/delFaces", tk::webError("500", "no"));
  grid->didItemSelected(0, nullptr);
  ASSERT_TRUE(runUntil([&] { return !queries("/face/delFaces").empty() && !hudShows(); }));
  auto q = last("/face/delFaces");
  EXPECT_EQ(q["faceids"], "a,c,e") << "in the grid's order";
  EXPECT_EQ(q["sig"], cateye::faceSigning().sign({"a,c,e", "m9"}, 1234567));
  EXPECT_TRUE(grid->isEditing) << "a failed delete keeps edit mode and the marks";
  EXPECT_TRUE(grid->resourceList[2]->selected);
  // Six marked (as the service's grid could hold): refused here.
  grid->resourceList.push_back(CatStorageItem::faceItem(Json::Value()));
  for (auto& i : grid->resourceList) i->selected = true;
  grid->didItemSelected(0, nullptr);
  runUntilIdle();
  EXPECT_TRUE(toasted("HVNetError703"));
  // Still the one request from before: the sixth mark is refused before anything is sent.
  EXPECT_EQ(queries("/face/delFaces").size(), 1u);
}

TEST_F(Faces, AnUploadKeepsAShortCompressionAndRecodesALongOneByItsLength) {
  struct Case {
    size_t length;
    double quality;
  };
  // The length is that of the first compression, and -1 means that its bytes are kept. 204800 is
  // 200 * 1024 and still counts as short; 524289 and 1048577 are one byte over 512 and 1024 KB,
  // where the stronger qualities already apply.
  for (const Case& c : {Case{150000, -1}, Case{204800, -1}, Case{300000, 0.4}, Case{524289, 0.2}, Case{1048577, 0.1},
                        Case{3000000, 0.05}})
    EXPECT_DOUBLE_EQ(HVCMemberOfFamilyBrowserViewController::qualityFor(c.length), c.quality) << c.length;
  auto small = UIImage::imageNamed("bg_cat_thumb_default_photo");
  ASSERT_TRUE(small);
  // This picture is short enough, so the upload is the first compression byte for byte.
  EXPECT_EQ(HVCMemberOfFamilyBrowserViewController::uploadBytes(small),
            QLRegularUtils::compressWithImage(small, HVCMemberOfFamilyBrowserViewController::kJpegLimit));
  // A reply without any content still counts as a success.
  web.route("POST", "/face/upFaces", tk::webOk("null"));
  auto grid = openGrid(1);
  // Opening the grid has already loaded the list, so the reload is counted from here.
  const size_t before = queries("/face/facesList").size();
  grid->upload(small);
  ASSERT_TRUE(runUntil([&] { return queries("/face/facesList").size() == before + 1; })) << "a success loads again";
  bool sent = false;
  // Goes through the raw requests because the method matters too: the photo must be sent by POST.
  for (const auto& r : web.requests()) sent = sent || (r.path == "/face/upFaces" && r.method == "POST");
  EXPECT_TRUE(sent);
}

TEST_F(Faces, ThePagerStartsAtTheTappedPhotoAndItsTitleFollowsTheSwipe) {
  auto grid = openGrid(5);
  // Row 2 is the third photo, hence the title "3/5" and an offset of two page widths.
  grid->collectionViewDidSelectItemAtIndexPath(*grid->collectionView, NSIndexPath::indexPathForItem(2, 0));
  runUntilIdle();
  auto pager = std::dynamic_pointer_cast<HVCMemberOfFamilyShowPhotosViewController>(nav->topViewController());
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->title(), "3/5");
  const double w = pager->scrollView->bounds().size.width;
  EXPECT_DOUBLE_EQ(pager->scrollView->contentOffset().x, 2 * w);
  // Moving the scroll view from code does not end a swipe, so the delegate method that does is
  // called by hand. Three widths make the fourth page.
  pager->scrollView->setContentOffset(CGPointMake(3 * w, 0));
  pager->scrollViewDidEndDecelerating(*pager->scrollView);
  EXPECT_EQ(pager->title(), "4/5");
}

TEST_F(Faces, TheMemberPagesInEnglish) {
  web.route("GET", "/face/MemberList", tk::webOk(members(3)));
  auto list = std::make_shared<HVCMemberOfFamilyViewController>();
  list->deviceModel = catEye(kStream, "1");
  push(list);
  ASSERT_TRUE(runUntil([&] { return list->arrayList.size() == 3 && !hudShows(); }));
  // Lets the push animation end, so the picture compared is of a page at rest.
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_members"));
  list->addMember();
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_member_add"));
  // Leaves both member pages, so the grid is pushed over the root page.
  nav->popToRootViewControllerAnimated(false);
  runUntilIdle();
  auto grid = openGrid(3);
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_member_photos"));
  // The pager over a photo the face service serves.
  auto picture = UIImage::imageNamed("bg_member_of_family_thumb_default_photo_add");
  ASSERT_TRUE(picture);
  const std::vector<uint8_t> jpeg = UIImageJPEGRepresentation(picture, 0.9);
  web.route("GET", "/faces/a.jpg", tk::webRaw(200, "image/jpeg", std::string(jpeg.begin(), jpeg.end())));
  // Set only after the grid's own picture was compared, which keeps that one to tiles without an
  // address. The port is known only while the server runs, so the address is built here.
  for (auto& i : grid->resourceList) i->face_url = "http://127.0.0.1:" + std::to_string(web.port()) + "/faces/a.jpg";
  grid->collectionViewDidSelectItemAtIndexPath(*grid->collectionView, NSIndexPath::indexPathForItem(1, 0));
  runUntilIdle();
  auto pager = std::dynamic_pointer_cast<HVCMemberOfFamilyShowPhotosViewController>(nav->topViewController());
  ASSERT_TRUE(pager);
  // The photo comes over the network after the pager has opened. Page 1 is the one tapped, and
  // comparing earlier would catch it still empty.
  ASSERT_TRUE(runUntil([&] { return pager->pages[1]->image() != nullptr; }));
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_member_pager"));
}

}  // namespace
}  // namespace cattest
