// Alarm accessories: both managers' requests and their reading of the camera's answers (the open channel's
// result 1 for success, command 23's result 0), and the pages around them: the list with its switches, delete
// and door link, the pairing page's catalogue rule, learning overlay and 15-tick count, and the rename page's
// rules; the add-on sensor pages through the connect library's manager without a connection.
#include <gtest/gtest.h>

#include "app/alarm/zones/HVThirdAlarmDevConfigViewController.h"
#include "app/alarm/zones/HVThirdAlarmEditNickViewController.h"
#include "app/alarm/zones/HVThirdAlarmViewController.h"
#include "app/alarm/zones/HVTurnThirdAlarmViewController.h"
#include "app/alarm/zones/QLThirdAlarmManager.h"
#include "app/alarm/zones/QLTurnThirdAlarmManager.h"
#include "platform/foundation/environment.h"
#include "testkit/uikit/golden.h"
#include "zones_fixture.h"

namespace {

using zt::parse;

// Plays the camera's side against both accessory managers and their pages, with no device present.
// A manager or page acts, the recorded SDK calls show what was sent, and textChat() or turn()
// hands an answer to whoever holds the text-chat role at that moment. The listener here turns each
// notification into a short string, so a test can compare the whole sequence at once. Both
// managers and the catalogue are shared by the process, so the fixture resets them before and
// after each test.
struct Heard : QLThirdAlarmManagerDelegate {
  std::vector<std::string> calls;
  void refreshThirdAlarms() override { calls.push_back("all"); }
  // Written as "at <index> <packet type>", so "at 2 1008" is an add that landed in entry 2.
  void refreshThirdAlarmAtIndex(long i, int t) override {
    calls.push_back("at " + std::to_string(i) + " " + std::to_string(t));
  }
  // The last number is the reason: the camera's result code, or -1 when the answer carried no
  // result.
  void refreshFailedAtIndex(long i, int t, int r) override {
    calls.push_back("failed " + std::to_string(i) + " " + std::to_string(t) + " " + std::to_string(r));
  }
};

class Accessories : public zt::ZonesTest {
 protected:
  // An accessory list left in either singleton would shift the indexes and counts the tests rely
  // on.
  Accessories() {
    QLThirdAlarmManager::sharedInstance()->reset();
    QLTurnThirdAlarmManager::sharedInstance()->reset();
    ThirdAlarmCatalogue::shared().host = "127.0.0.1:1";  // nothing listens there: pages fail on loopback
  }
  ~Accessories() override {
    // The pages are popped and the loop settled first, so they go away before the managers they
    // read are emptied.
    nav->popToRootViewControllerAnimated(false);
    settle();
    QLThirdAlarmManager::sharedInstance()->reset();
    QLTurnThirdAlarmManager::sharedInstance()->reset();
    // Assigning a fresh object brings back the default host.
    ThirdAlarmCatalogue::shared() = ThirdAlarmCatalogue();
  }
  // A text-chat answer of the open channel, as the facade hands it over.
  void textChat(int type, const Json::Value& payload) {
    // The answer goes to the current holder of the role, so a request must have been made first. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    auto role = sdk->textRole();
    ASSERT_TRUE(role) << "nobody holds the text-chat role";
    role->nbrNetWorkHelpTextChatCallBack(1, type, payload);
    settle();
  }
  // A command-23 answer.
  void turn(int type, const Json::Value& data, bool withData = true) {
    auto role = sdk->textRole();
    ASSERT_TRUE(role);
    Json::Value reply(Json::objectValue);
    reply["nCmd"] = 23;
    // The packet type is the callback type less 1079: 1080 add gives 1, 1081 edit 2, 1082 list 3
    // and 1083 delete 4.
    reply["nPacketType"] = type - 1079;
    // With withData false the member is missing altogether, which is not the same as a null
    // "data".
    if (withData) reply["data"] = data;
    role->turnNetWorkHelpTextChatCallBack(1, type, reply);
    settle();
  }
  // Here the numbers are written as texts, while the command-23 answers below use real numbers;
  // the managers must read both. Entry 0 is on, entry 1 is off.
  static Json::Value two() {
    return parse(R"([{"guid": "3", "name": "Hall door", "enable": "1", "type": "2"},
                     {"guid": "4", "name": "Window", "enable": "0", "type": "5"}])");
  }
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

TEST_F(Accessories, TheOpenChannelManagerSendsEachOperationAndReadsTheAnswers) {
  auto m = QLThirdAlarmManager::sharedInstance();
  m->delegate = heard;
  m->queryThirdAlarmDevs(2);
  // The integers are channel, packet type and command; a query sends -1 where an add sends the
  // kind.
  EXPECT_EQ(sdk->named("op").at(0).ints, (std::vector<long>{2, 1009, -1}));
  EXPECT_EQ(sdk->textRole(), m) << "each operation takes the text-chat role";
  textChat(1009, Json::Value(Json::arrayValue));
  EXPECT_TRUE(m->thirdAlarmDevArray->empty());
  textChat(1009, two());
  ASSERT_EQ(m->thirdAlarmDevArray->size(), 2u);
  EXPECT_EQ((*m->thirdAlarmDevArray)[1]->alarmName, "Window");
  EXPECT_FALSE((*m->thirdAlarmDevArray)[1]->alarmState);
  EXPECT_EQ((*m->thirdAlarmDevArray)[1]->alarmType, 5);
  textChat(1009, Json::Value("not a list"));
  // The empty list and the list of two each notify once; the text in place of a list neither
  // notifies nor replaces the entries.
  EXPECT_EQ(heard->calls, (std::vector<std::string>{"all", "all"}));

  // A switch asks for the new state; the camera's yes inverts what is stored.
  m->changeThirdAlarmSwitchStatus(true, 0, 2);
  settle();
  // Channel 2, kind 2, guid 3, enable 1: kind and guid come from entry 0 of the list, not from the
  // caller.
  EXPECT_EQ(sdk->named("edit").at(0).ints, (std::vector<long>{2, 2, 3, 1}));
  EXPECT_EQ(sdk->named("edit").at(0).text, "Hall door");
  textChat(1011, parse(R"({"res": "1"})"));
  // Entry 0 was listed as on, so the inversion leaves it off although true was asked for.
  EXPECT_FALSE((*m->thirdAlarmDevArray)[0]->alarmState);
  textChat(1011, parse(R"({"res": "0"})"));
  // An answer with no result at all counts as a failure too, reported with reason -1.
  textChat(1011, Json::Value());
  // A rename always switches the accessory on.
  m->index = 1;
  m->editThirdAlarm("Back door", 2);
  settle();
  // Entry 1 is kind 5 and guid 4; the final 1 switches it on although it was listed as off.
  EXPECT_EQ(sdk->named("edit").at(1).ints, (std::vector<long>{2, 5, 4, 1}));
  EXPECT_EQ(sdk->named("edit").at(1).text, "Back door");
  textChat(1011, parse(R"({"res": "1"})"));
  EXPECT_EQ((*m->thirdAlarmDevArray)[1]->alarmName, "Back door");
  EXPECT_TRUE((*m->thirdAlarmDevArray)[1]->alarmState);

  // Adds: 1 adds, 0, 2 and 3 fail with their reason, others change nothing.
  m->addThirdAlarm(7, 2);
  EXPECT_EQ(sdk->named("op").back().ints, (std::vector<long>{2, 1008, 7}));
  // The failure is reported at index 1, where the rename left the manager, because a refused add
  // has no entry of its own.
  textChat(1008, parse(R"({"res": "2"})"));
  textChat(1008, parse(R"({"res": "5"})"));
  textChat(1008, parse(R"({"res": "1", "guid": "9", "name": "Smoke", "enable": "1", "type": "7"})"));
  ASSERT_EQ(m->thirdAlarmDevArray->size(), 3u);
  // The index moves to the new entry, the last of three, so a rename that follows applies to it.
  EXPECT_EQ(m->index, 2);
  // Deleting: out-of-range indexes send nothing.
  sdk->clear();
  // With three entries the valid rows are 0 to 2, so 3 is the first one past the end. The record
  // was cleared just before, so that any call at all would show.
  m->deleteThirdAlarm(3, 2);
  m->changeThirdAlarmSwitchStatus(false, 3, 2);
  settle();
  EXPECT_TRUE(sdk->calls().empty());
  m->deleteThirdAlarm(0, 2);
  settle();
  // Channel, kind and guid of entry 0; the row number itself is not sent to the camera.
  EXPECT_EQ(sdk->named("delete").at(0).ints, (std::vector<long>{2, 2, 3}));
  textChat(1010, parse(R"({"res": "1"})"));
  EXPECT_EQ(m->thirdAlarmDevArray->size(), 2u);
  // The complete history in order. Result 5, the text in place of a list and the two out-of-range
  // calls leave no trace in it.
  EXPECT_EQ(heard->calls, (std::vector<std::string>{"all", "all", "at 0 1011", "failed 0 1011 0", "failed 0 1011 -1",
                                                    "at 1 1011", "failed 1 1008 2", "at 2 1008", "at 0 1010"}));
}

// After the reset no list has arrived, so the add has to start one. The kind is taken from the
// answer alone: 3 was asked for, yet the entry gets 0 because the answer names none.
TEST_F(Accessories, AnAddBeforeAnyListBecomesTheFirstEntry) {
  auto m = QLThirdAlarmManager::sharedInstance();
  m->delegate = heard;
  m->addThirdAlarm(3, 1);
  textChat(1008, parse(R"({"res": "1", "guid": "1", "name": "Gate", "enable": "1"})"));
  ASSERT_EQ(m->thirdAlarmDevArray->size(), 1u);
  EXPECT_EQ((*m->thirdAlarmDevArray)[0]->alarmType, 0) << "a record without its kind";
  EXPECT_EQ(heard->calls, (std::vector<std::string>{"at 0 1008"}));
}

TEST_F(Accessories, TheConnectLibraryManagerReadsResultZeroAsSuccessByChannelOrDirectTransmission) {
  auto m = QLTurnThirdAlarmManager::sharedInstance();
  m->delegate = heard;
  auto camera = zt::relayCamera("HV7");
  // The same query goes out twice, first by direct transmission and then on the channel; only the
  // last integer, the connect type, differs.
  for (bool need : {false, true}) m->queryThirdAlarmDevsDeviceModel(camera, need, 3);
  auto sent = sdk->named("ipc");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].ints, (std::vector<long>{3, 1082, 1, 0}));
  EXPECT_EQ(sent[1].ints, (std::vector<long>{3, 1082, 1, 1}));
  EXPECT_EQ(sent[0].text, "HV7");
  // A success result without "config_list" is not taken as an empty list, so nobody is notified.
  turn(1082, parse(R"({"res": 0})"));  // no list: unchanged
  EXPECT_TRUE(heard->calls.empty());
  // An empty array is a real list and does notify, which accounts for the first "all" below.
  turn(1082, parse(R"({"config_list": []})"));
  turn(1082, parse(R"({"config_list": [{"guid": 3, "name": "Hall door", "enable": 1, "type": 2}]})"));
  ASSERT_EQ(m->thirdAlarmDevArray->size(), 1u);
  m->addThirdAlarm(6, camera, false, 3);
  EXPECT_EQ(sdk->named("ipc").back().ints, (std::vector<long>{3, 1080, 6, 0}));
  // Result 1, success on the open channel, is a failure here.
  turn(1080, parse(R"({"res": 1})"));
  turn(1080, parse(R"({"res": 0, "guid": 8, "name": "Smoke", "enable": 1, "type": 6})"));
  ASSERT_EQ(m->thirdAlarmDevArray->size(), 2u);
  m->changeThirdAlarmSwitchStatus(false, 0, camera, false, 3);
  settle();
  // Channel 3, kind 2, guid 3, enable 0, connect type 0.
  EXPECT_EQ(sdk->named("mediaEdit").at(0).ints, (std::vector<long>{3, 2, 3, 0, 0}));
  // Not reported as a failure either: the history below has no entry for it.
  turn(1081, parse(R"({"res": 2})"));
  EXPECT_TRUE((*m->thirdAlarmDevArray)[0]->alarmState) << "result 2 changes nothing";
  turn(1081, parse(R"({"res": 0})"));
  EXPECT_FALSE((*m->thirdAlarmDevArray)[0]->alarmState);
  m->deleteThirdAlarm(1, camera, true, 3);
  settle();
  // Entry 1 is the accessory just added, kind 6 and guid 8; the final 1 sends the delete on the
  // channel.
  EXPECT_EQ(sdk->named("mediaDelete").at(0).ints, (std::vector<long>{3, 6, 8, 1}));
  turn(1083, Json::Value(), false);  // no data: removed
  EXPECT_EQ(m->thirdAlarmDevArray->size(), 1u);
  // Listeners hear the open channel's numbers whichever manager is used: 1080 is reported as 1008,
  // 1081 as 1011 and 1083 as 1010. One set of pages can therefore follow both managers.
  EXPECT_EQ(heard->calls,
            (std::vector<std::string>{"all", "all", "failed 0 1008 1", "at 1 1008", "at 0 1011", "at 1 1010"}));
}

// --- Pages ----------------------------------------------------------------------------------------------------------

class AccessoryPages : public Accessories {
 protected:
  // Pushing the page already sends the list query, so the first recorded "op" is that query and
  // textChat() has a receiver.
  std::shared_ptr<HVThirdAlarmViewController> openList() {
    auto list = std::make_shared<HVThirdAlarmViewController>();
    list->deviceModel = zt::relayCamera("AB1");
    list->selectLocalChannel = 2;
    push(list);
    return list;
  }
  // Fetch the cell again after each answer, as a reload may put another one in the row. The result
  // is null when the row's cell is of another class.
  std::shared_ptr<HVThirdAlarmTableViewCell> cell(const std::shared_ptr<HVThirdAlarmViewController>& list, long row) {
    return std::dynamic_pointer_cast<HVThirdAlarmTableViewCell>(
        list->tableView()->cellForRowAtIndexPath(NSIndexPath{0, row}));
  }
  // Runs the loop for 300 ms so that a fade can finish, which means that asking also moves time
  // on. A missing or still fading indicator counts as down.
  bool hudUp() {
    runForMs(300);
    auto h = ProgressHUD::shared();
    return h && h->hud && h->hud->alpha() == 1 && !h->isHiding();
  }
};

TEST_F(AccessoryPages, TheListFollowsTheManagerAndASwitchRollsBackWhenTheCameraRefuses) {
  Json::Value cached(Json::objectValue);
  // Stored before the page opens, together with the current guid; with this preset the row shows
  // its door button.
  cached["bDoorAPreset"] = 1;
  NSUserDefaults::standardUserDefaults().setObject(cached, "DeviceParamInfo-1-AB1");
  NSUserDefaults::standardUserDefaults().setObject("AB1", "guid");
  auto list = openList();
  EXPECT_EQ(sdk->named("op").at(0).ints, (std::vector<long>{2, 1009, -1}));
  EXPECT_FALSE(hudUp()) << "the first appearance shows the manager's list at once";
  textChat(1009, two());
  // Two accessories and the add row.
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "zones_accessories"));
  auto first = cell(list, 0);
  ASSERT_TRUE(first && first->checkBtn && first->doorABtn);
  EXPECT_TRUE(first->isChecked());
  EXPECT_FALSE(first->doorABtn->isHidden());
  EXPECT_EQ(first->detailTextLabel()->text(), "AB1");

  tk::TouchInjector().tap(first->checkBtn);
  settle();
  EXPECT_FALSE(cell(list, 0)->isChecked()) << "the switch flips at once";
  // The row was on, so the tap asks for enable 0.
  EXPECT_EQ(sdk->named("edit").at(0).ints, (std::vector<long>{2, 2, 3, 0}));
  textChat(1011, parse(R"({"res": "0"})"));
  EXPECT_TRUE(cell(list, 0)->isChecked()) << "and comes back when the camera refuses";
  EXPECT_TRUE(shows("third_alarm_edit_failed"));

  // The door link goes as packet 24 text and says so at once.
  cell(list, 0)->doorABtnClicked();
  EXPECT_EQ(sdk->named("opStr").at(0).ints, (std::vector<long>{2, 1060}));
  // The fields come from the manager's entry; enable=1 shows that the refused switch left that
  // entry on.
  EXPECT_EQ(sdk->named("opStr").at(0).text, "type=2;guid=3;name=Hall door;enable=1;");

  // A refused delete keeps the row and takes the busy indicator down.
  EXPECT_TRUE(list->tableViewCanEditRowAtIndexPath(*list->tableView(), NSIndexPath{0, 1}));
  // Row 2 is the add row, which cannot be deleted.
  EXPECT_FALSE(list->tableViewCanEditRowAtIndexPath(*list->tableView(), NSIndexPath{0, 2}));
  list->tableViewCommitEditingStyleForRowAtIndexPath(*list->tableView(), UITableViewCellEditingStyleDelete,
                                                     NSIndexPath{0, 1});
  settle();
  EXPECT_TRUE(hudUp());
  textChat(1010, parse(R"({"res": "0"})"));
  EXPECT_TRUE(shows("third_alarm_delete_failed"));
  EXPECT_FALSE(hudUp());
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
  // The same delete again, this time granted: three rows become two.
  list->tableViewCommitEditingStyleForRowAtIndexPath(*list->tableView(), UITableViewCellEditingStyleDelete,
                                                     NSIndexPath{0, 1});
  settle();
  textChat(1010, parse(R"({"res": "1"})"));
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
}

TEST_F(AccessoryPages, PairingFollowsOnlyTheCatalogueAndLearnsTheKindItNames) {
  auto list = openList();
  // With an empty list the add row is row 0, the one selected next.
  textChat(1009, Json::Value(Json::arrayValue));
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, 0});
  settle();
  auto page = std::dynamic_pointer_cast<HVThirdAlarmDevConfigViewController>(nav->topViewController());
  ASSERT_TRUE(page);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("DelGusterBack"));
  // The catalogue cannot be reached (nothing listens at its address): the page says so.
  ASSERT_TRUE(foundation().runUntil([&] { return shows("NETQORK_ERROR_PLEASE_MEAKSURE"); }, 30000));
  // Leaves time for the network error's toast to go, so that it is not in the picture.
  runForMs(3500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "zones_accessory_pairing"));
  // The second address names kind 0, which is allowed but must not start learning. The third has
  // the right host without HTTPS. In the last, the catalogue's address stands before the "@" and
  // is only user information; the host is elsewhere.example.
  struct Case {
    std::string url;
    bool allowed;
    long kind;
  } cases[] = {{"https://127.0.0.1:1/device.html?lan=en", true, 0},
               {"https://127.0.0.1:1/list?device=0&x=1", true, 0},
               {"http://127.0.0.1:1/learn?device=7", false, 0},
               {"https://elsewhere.example/learn?device=7", false, 0},
               {"https://127.0.0.1:1@elsewhere.example/learn?device=7", false, 0}};
  auto web = std::make_shared<WKWebView>(CGRectMake(0, 0, 10, 10));
  for (const auto& c : cases) {
    WKNavigationAction a;
    a.request = NSURLRequest(c.url);
    // -1 is neither policy, so a decision handler that is not called during the call fails the
    // comparison.
    int policy = -1;
    page->decidePolicyForNavigationAction(*page->webView, a, [&](WKNavigationActionPolicy p) { policy = p; });
    EXPECT_EQ(policy, c.allowed ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel) << c.url;
    // Holds for the allowed addresses as well, since none of them names a kind above 0.
    EXPECT_FALSE(page->helpIView) << c.url;
  }
  EXPECT_TRUE(sdk->named("op").size() == 1u) << "only the list was asked";
  // A catalogue link meant for a new window loads in the page's own view; one off the catalogue does not.
  for (const auto& c : cases) {
    WKNavigationAction a;
    a.request = NSURLRequest(c.url);
    // A link without a target frame is how WebKit presents one meant for a new window.
    a.hasTargetFrame = false;
    page->decidePolicyForNavigationAction(*page->webView, a, [](WKNavigationActionPolicy) {});
    EXPECT_EQ(page->webView->isLoading(), c.allowed) << c.url;
    // Nothing listens there: the load fails, and its own questions are over before the next case.
    EXPECT_TRUE(foundation().runUntil([&] { return !page->webView->isLoading(); }, 30000)) << c.url;
    settle();
  }
  EXPECT_TRUE(sdk->named("op").size() == 1u);
  // A kind followed by further parameters starts learning that kind; the 15th tick closes the overlay.
  WKNavigationAction learn;
  // %3D is an encoded "=", so the query reads device=7&from=list; the kind must come out as 7
  // without the parameter after it.
  learn.request = NSURLRequest("https://127.0.0.1:1/learn?device%3D7&from=list");
  // The fifteen seconds count from the request: the settling after it takes its own share of them.
  const int64_t learnUs = tv::RunLoop::main().nowUs();
  page->decidePolicyForNavigationAction(*page->webView, learn, [](WKNavigationActionPolicy) {});
  settle();
  EXPECT_EQ(page->deviceType, 7);
  ASSERT_TRUE(page->helpIView);
  EXPECT_EQ(sdk->named("op").back().ints, (std::vector<long>{2, 1008, 7}));
  // Runs up to 14.5 s after the request, less what settling used: if that took 200 ms, 14300 ms
  // remain. The next second crosses the tick at 15 s.
  runForMs(14500 - (tv::RunLoop::main().nowUs() - learnUs) / 1000);
  EXPECT_TRUE(page->helpIView);
  runForMs(1000);
  EXPECT_FALSE(page->helpIView);
  // Back while learning closes the overlay and stays; a refusal for being full says so.
  page->decidePolicyForNavigationAction(*page->webView, learn, [](WKNavigationActionPolicy) {});
  page->BackClick();
  EXPECT_FALSE(page->helpIView);
  // The first Back only ends the learning; the page itself stays on top.
  EXPECT_EQ(nav->topViewController(), page);
  page->decidePolicyForNavigationAction(*page->webView, learn, [](WKNavigationActionPolicy) {});
  // Result 2 is the camera's answer when it can hold no more accessories.
  textChat(1008, parse(R"({"res": "2"})"));
  EXPECT_FALSE(page->helpIView);
  EXPECT_TRUE(shows("third_alarm_add_max"));
  // Success opens the rename page for the new accessory.
  page->decidePolicyForNavigationAction(*page->webView, learn, [](WKNavigationActionPolicy) {});
  // The answer has an empty name and is switched off, so the name and the enable 1 sent later must
  // come from the rename.
  textChat(1008, parse(R"({"res": "1", "guid": "9", "name": "", "enable": "0", "type": "7"})"));
  EXPECT_FALSE(page->helpIView);
  ASSERT_TRUE(page->model);
  EXPECT_EQ(page->model->alarmGuid, 9);
  auto rename = std::dynamic_pointer_cast<HVThirdAlarmEditNickViewController>(nav->topViewController());
  ASSERT_TRUE(rename);
  runForMs(3500);  // the earlier toast gone
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "zones_accessory_rename"));

  // Renaming: the rules, then the edit, then back to the list, which shows the new name.
  struct Name {
    // Blanks and tabs alone count as no name, and "@" is not an accepted character; each case has
    // its own toast.
    std::string typed, toast;
  } names[] = {{"  \t ", "third_alarm_dev_nickname_not_null"}, {"a@b", "nickNameErr"}};
  for (const auto& n : names) {
    rename->textFieldNick->setText(n.typed);
    rename->finishEditDeviceNick();
    settle();
    EXPECT_TRUE(shows(n.toast)) << n.typed;
  }
  // Both names were turned down on the page, before anything was sent.
  EXPECT_TRUE(sdk->named("edit").empty());
  rename->textFieldNick->setText("  Smoke-2\t");
  rename->finishEditDeviceNick();
  settle();
  ASSERT_EQ(sdk->named("edit").size(), 1u);
  // The blanks and the tab around the typed name are removed before it is sent.
  EXPECT_EQ(sdk->named("edit")[0].text, "Smoke-2");
  EXPECT_EQ(sdk->named("edit")[0].ints, (std::vector<long>{2, 7, 9, 1}));
  textChat(1011, parse(R"({"res": "1"})"));
  EXPECT_EQ(nav->topViewController(), list);
  // The new accessory and the add row; the list took it from the manager without a second query.
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
  EXPECT_EQ(cell(list, 0)->textLabel()->text(), "Smoke-2");
  EXPECT_TRUE(cell(list, 0)->isChecked());
  EXPECT_FALSE(hudUp()) << "the list's refresh takes the indicator down";
}

TEST_F(AccessoryPages, TheRenameFieldStopsGrowingAtItsLimit) {
  for (const char* lang : {"en", "zh-Hans"}) {
    tv::Environment::setLanguage(lang);
    const long limit = HVThirdAlarmEditNickViewController::lengthLimit();
    // The limit follows the language: 20 in English, 10 in simplified Chinese.
    EXPECT_EQ(limit, std::string(lang) == "en" ? 20 : 10);
    auto page = std::make_shared<HVThirdAlarmEditNickViewController>();
    push(page);
    page->textFieldNick->setText(std::string(limit - 1, 'a'));
    // In English, 19 letters and two more would make 21, and this is still accepted: what counts
    // is the length before the change.
    EXPECT_TRUE(page->textFieldShouldChangeCharactersInRangeReplacementString(*page->textFieldNick,
                                                                              NSMakeRange(limit - 1, 0), "bc"));
    page->textFieldNick->setText(std::string(limit, 'a'));
    EXPECT_FALSE(page->textFieldShouldChangeCharactersInRangeReplacementString(*page->textFieldNick,
                                                                               NSMakeRange(limit, 0), "b"));
    // A full field still takes a replacement that adds no length, two letters for two, and the
    // deletion below.
    EXPECT_TRUE(
        page->textFieldShouldChangeCharactersInRangeReplacementString(*page->textFieldNick, NSMakeRange(0, 2), "xy"));
    EXPECT_TRUE(
        page->textFieldShouldChangeCharactersInRangeReplacementString(*page->textFieldNick, NSMakeRange(3, 1), ""));
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
  // The language is shared by the process, so it is put back for the tests that follow.
  tv::Environment::setLanguage("en");
}

TEST_F(AccessoryPages, AddOnSensorsWithoutAConnectionGoByDirectTransmissionAndPairingLearnsThem) {
  auto list = std::make_shared<HVTurnThirdAlarmViewController>();
  list->deviceModel = zt::relayCamera("HV7");
  list->selectLocalChannel = 4;
  list->needConnectDev = false;
  push(list);
  ASSERT_EQ(sdk->named("ipc").size(), 1u);
  // Channel 4, list request 1082, command 1 and connect type 0, which is direct transmission
  // because needConnectDev is false.
  EXPECT_EQ(sdk->named("ipc")[0].ints, (std::vector<long>{4, 1082, 1, 0}));
  EXPECT_EQ(sdk->textRole(), QLTurnThirdAlarmManager::sharedInstance());
  turn(1082, parse(R"({"config_list": [{"guid": 3, "name": "Hall door", "enable": 1, "type": 2}]})"));
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
  // cell() has already cast to the open channel's cell class, so this one must derive from it.
  EXPECT_TRUE(std::dynamic_pointer_cast<HVTurnThirdAlarmTableViewCell>(cell(list, 0)));
  // Row 1 is the add row, after the single accessory.
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, 1});
  settle();
  auto page = std::dynamic_pointer_cast<HVTurnThirdAlarmDevConfigViewController>(nav->topViewController());
  ASSERT_TRUE(page);
  // The open channel's pairing page sets this key; this one must leave it unset.
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("DelGusterBack"));
  WKNavigationAction learn;
  learn.navigationType = WKNavigationTypeLinkActivated;
  learn.request = NSURLRequest("https://127.0.0.1:1/learn?device=7");
  page->decidePolicyForNavigationAction(*page->webView, learn, [](WKNavigationActionPolicy) {});
  EXPECT_TRUE(page->helpIView) << "a kind above 0 starts learning, whatever the navigation's type";
  // The add carries kind 7 from the address and keeps the list's channel 4 and connect type 0.
  EXPECT_EQ(sdk->named("ipc").back().ints, (std::vector<long>{4, 1080, 7, 0}));
  turn(1080, parse(R"({"res": 1})"));
  EXPECT_FALSE(page->helpIView) << "a plain refusal closes the overlay without a word";
  EXPECT_FALSE(shows("third_alarm_add_failed"));
}

}  // namespace
