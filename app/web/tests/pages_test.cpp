// The feedback page, the service-status query, the help page with its chat, and the banner and storefront page.
#include <gtest/gtest.h>

#include "app/web/HVBannerWebViewController.h"
#include "app/web/HVGetSeverViewController.h"
#include "app/web/HVMyHelpViewController.h"
#include "app/web/HVTucaoViewController.h"
#include "app/web/tests/web_fixture.h"
#include "platform/base/crypto.h"
#include "platform/foundation/url_session.h"
#include "platform/services/location.h"
#include "platform/services/stand_ins_views.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"
#include "testkit/cloud/tls_front.h"
#include "testkit/core/temp_dir.h"

namespace {

using webtest::kHtml;
using webtest::WebTest;

std::string param(const tk::HttpServer::Request& r, const std::string& key) {
  const std::string q = "&" + r.query;
  const size_t at = q.find("&" + key + "=");
  if (at == std::string::npos) return "<none>";
  const size_t start = at + key.size() + 2, end = q.find('&', start);
  return web::percentDecode(q.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// --- Feedback -----------------------------------------------------------------------------------------------------

class FeedbackTest : public WebTest {
 protected:
  FeedbackTest() {
    // The route holds its own copy of the pointer and reads the response at each request, so a
    // test changes the next answer by assigning to *reply.
    server.route("GET", web::kSubmitAdvicePath, [r = reply](const tk::HttpServer::Request&) { return *r; });
    // Read through this at each call, so a test can switch the network type between two sends.
    web::Services::shared().currentNetStatus = [this] { return netStatus; };
  }
  // The keyboard language and the location settings belong to the process, not to the page, and
  // would carry over into later tests.
  ~FeedbackTest() override {
    tv::setKeyboardInputLanguage("");
    tv::services::setLocationSettings(tv::services::LocationSettings());
  }
  std::shared_ptr<HVTucaoViewController> open() {
    auto page = std::make_shared<HVTucaoViewController>();
    push(page);
    return page;
  }
  // Sets both fields in code and submits without a tap, so the keyboard's length limit plays no
  // part here.
  void send(HVTucaoViewController& page, const std::string& comment, const std::string& contact) {
    page.textView->setText(comment);
    page.textfield->setText(contact);
    page.submitAdvice();
  }
  // Waits until at least n feedback requests have arrived since the test began. The count is never
  // reset, so callers pass a running total; the result is false after five seconds.
  bool sent(size_t n) {
    return foundation().runUntil([&] { return size_t(requestsTo(web::kSubmitAdvicePath)) >= n; }, 5000);
  }
  // Held by the routes as well: the server's thread may answer while the test ends.
  std::shared_ptr<tk::HttpServer::Response> reply = std::make_shared<tk::HttpServer::Response>(tk::webOk("{}"));
  int netStatus = 0;
};

TEST_F(FeedbackTest, TheCommentStopsAt140Characters) {
  auto page = open();
  // Typed text goes to the view that is being edited, so the text view has to take the focus
  // first.
  page->textView->becomeFirstResponder();
  EXPECT_EQ(tv::keyboardTypeText(std::string(139, 'a')), 139u);
  // The label counts what is left, 140 - 139 = 1, and changes to words when nothing is left.
  EXPECT_EQ(page->numLable->text(), "1");
  tv::keyboardTypeText("b");
  EXPECT_EQ(page->numLable->text(), "Limit reached");
  EXPECT_TRUE(toasts.empty());
  tv::keyboardTypeText("c");  // the 141st
  EXPECT_TRUE(toasted("At most 140 characters"));
  // The character over the limit is dropped and the text before it stays as it was.
  EXPECT_EQ(page->textView->text(), std::string(139, 'a') + "b");
  EXPECT_EQ(page->numLable->text(), "Limit reached");
  // A pasted text is cut to its first 140, whole characters kept (a character beyond U+FFFF counts two).
  page->textView->replaceRange({0, 140}, std::string(139, 'x') + "\xF0\x9F\x98\x80" + std::string(160, 'y'));
  // The 139 x's leave room for one UTF-16 unit, but the emoji needs two. Half of it would be a
  // broken character, so it goes completely, with the y's after it, and the text ends at 139.
  EXPECT_EQ(page->textView->text(), std::string(139, 'x'));
  // The return key ends editing and adds no line break.
  page->textView->setText("hi");
  tv::keyboardReturn();
  EXPECT_EQ(page->textView->text(), "hi");
  EXPECT_FALSE(page->textView->isEditing());
}

TEST_F(FeedbackTest, AChineseKeyboardWaitsForTheSyllableBeforeCutting) {
  tv::setKeyboardInputLanguage("zh-Hans");
  auto page = open();
  page->textView->becomeFirstResponder();
  // While composing is set the limit is not enforced, since a cut would break the syllable being
  // typed. All 141 units stay, although the label already reports the limit.
  page->composing = true;
  tv::keyboardTypeText(std::string(141, 'n'));
  EXPECT_EQ(tv::utf16Length(page->textView->text()), 141u);
  EXPECT_EQ(page->numLable->text(), "Limit reached");
  page->composing = false;
  // The next change after composing ends applies the limit: 141 + 1 = 142 units are cut to 140.
  tv::keyboardTypeText("i");
  EXPECT_EQ(tv::utf16Length(page->textView->text()), 140u);
  EXPECT_TRUE(toasted("At most 140 characters"));
}

TEST_F(FeedbackTest, TheContactMustBeAnAccountNumberAMobileNumberOrAnEMailAddress) {
  // The refused numbers either begin with 0 or, like "1234", are shorter than the five digits of
  // "12345". "12345678901" passes although it has the length of a mobile number without looking
  // like "13912345678".
  struct Case {
    const char* contact;
    bool accepted;
  } cases[] = {{"12345", true}, {"12345678901", true}, {"13912345678", true}, {"me@home.cn", true},
               {"0123", false}, {"01234567", false},   {"1234", false},       {"not a contact", false}};
  auto page = open();
  // Counts accepted contacts only, so the comparison after the loop also catches a request that a
  // refused contact sent late.
  size_t sentSoFar = 0;
  for (const auto& c : cases) {
    toasts.clear();
    send(*page, "works well", c.contact);
    if (c.accepted) {
      EXPECT_TRUE(sent(++sentSoFar)) << c.contact;
      // The reply empties the form.
      EXPECT_TRUE(foundation().runUntil([&] { return page->textView->text().empty(); }, 5000)) << c.contact;
    } else {
      EXPECT_TRUE(toasted("Please enter a valid QQ number, mobile number or e-mail address")) << c.contact;
    }
    runUntilIdle();
  }
  EXPECT_EQ(size_t(requestsTo(web::kSubmitAdvicePath)), sentSoFar);
  toasts.clear();
  // The contact is valid here, so the empty comment alone causes the refusal.
  send(*page, "", "12345");
  EXPECT_TRUE(toasted("Please write your feedback"));
  // An empty contact: the pop-up sends the user back to the field.
  runForMs(4000);  // the last success panel has gone
  // A missing contact is treated differently from a malformed one: it opens the pop-up, where a
  // malformed one gets a toast.
  send(*page, "works well", "");
  EXPECT_FALSE(page->tipView->isHidden());
  // The pop-up's button both closes it and puts the cursor into the contact field.
  tk::TouchInjector().tap(page->tipView->button);
  EXPECT_TRUE(page->tipView->isHidden());
  EXPECT_TRUE(page->textfield->isEditing());
}

TEST_F(FeedbackTest, TheFeedbackCarriesThePhonesDetailsAndTheRegisteredContact) {
  auto& d = NSUserDefaults::standardUserDefaults();
  userInfo(webtest::kUser, "phone", "13800000000");
  userInfo("alice", "phone", "13700000000");
  // The registered contact is found in three ways. The fixture's user is sent as it stands
  // although a phone is stored for it, alice is replaced by her stored phone, and bob, who has
  // none, falls back to his own name. Network status 0 is sent as "1", while 1 and 2 are both sent
  // as "0".
  struct Case {
    const char* user;
    int net;
    const char* registered;
    const char* netType;
  } cases[] = {{webtest::kUser, 0, webtest::kUser, "1"}, {"alice", 1, "13700000000", "0"}, {"bob", 2, "bob", "0"}};
  auto page = open();
  size_t n = 0;
  for (const auto& c : cases) {
    d.setObject(c.user, web::kUser);
    page->textView->setText("x");
    netStatus = c.net;
    send(*page, "works well", "12345");
    ASSERT_TRUE(sent(++n));
    // Requests pile up over the loop, so the newest one belongs to this case.
    const auto r = requestsOf(web::kSubmitAdvicePath).back();
    EXPECT_EQ(param(r, "registerContact"), c.registered);
    EXPECT_EQ(param(r, "netType"), c.netType);
    EXPECT_EQ(param(r, "message"), "works well");
    EXPECT_EQ(param(r, "contact"), "12345");
    // The space and the slash come through the escaping of the query unchanged.
    EXPECT_EQ(param(r, "sid"), "sid 1/2");
    EXPECT_EQ(param(r, "plat"), "1");
    EXPECT_EQ(param(r, "sysVersion"), "iOS" + UIDevice::currentDevice().systemVersion());
    EXPECT_EQ(param(r, "region"), "");
    // Wait for the form to empty, as the reply would otherwise clear the next case's text.
    ASSERT_TRUE(foundation().runUntil([&] { return page->textView->text().empty(); }, 5000));
  }
  // Success empties the form.
  EXPECT_EQ(page->textView->text(), "");
  EXPECT_EQ(page->textfield->text(), "");
  // The counter goes back to the full 140 together with the fields.
  EXPECT_EQ(page->numLable->text(), "140");
}

TEST_F(FeedbackTest, RefusalsKeepTheFormAndNoNetworkSendsNothing) {
  auto page = open();
  // Code 411 is shown as a problem with the contact; 500 gets the general text. In both cases the
  // service's own word, "refused", is not what the user reads.
  struct Case {
    const char* code;
    const char* toast;
  } cases[] = {{"411", "Please enter a valid QQ number, mobile number or e-mail address"},
               {"500", "The feedback could not be sent"}};
  size_t n = 0;
  for (const auto& c : cases) {
    *reply = tk::webError(c.code, "refused");
    toasts.clear();
    send(*page, "works well", "12345");
    ASSERT_TRUE(sent(++n));
    ASSERT_TRUE(foundation().runUntil([&] { return toasted(c.toast); }, 5000)) << c.code;
    // The comment stays after a refusal, so the user can correct the form and send it again.
    EXPECT_EQ(page->textView->text(), "works well");
  }
  NSUserDefaults::standardUserDefaults().setBool(false, web::kNetCon);
  toasts.clear();
  send(*page, "works well", "12345");
  EXPECT_TRUE(toasted("The feedback could not be sent"));
  // Gives a request that should not exist time to arrive before the count is compared.
  runForMs(200);
  EXPECT_EQ(size_t(requestsTo(web::kSubmitAdvicePath)), n);
}

TEST_F(FeedbackTest, ThePositionIsAskedForWhileInUseAndBecomesTheRegion) {
  tv::services::LocationSettings l;
  l.hasPosition = true;
  l.placemarks = {{"Guangdong", "Shenzhen"}};
  // Must be set before the page opens, since the page looks for the position by itself, without a
  // call from the test.
  tv::services::setLocationSettings(l);
  auto page = open();
  // The position arrives some time after opening. Sending earlier would carry an empty region, so
  // the test waits for the city first.
  ASSERT_TRUE(foundation().runUntil([&] { return !page->currentCity.empty(); }, 5000));
  EXPECT_EQ(page->currentCity, "Guangdong Shenzhen");
  EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusAuthorizedWhenInUse);
  send(*page, "works well", "12345");
  ASSERT_TRUE(sent(1));
  EXPECT_EQ(param(requestsOf(web::kSubmitAdvicePath).back(), "region"), "Guangdong Shenzhen");
}

// --- Service-status query -----------------------------------------------------------------------------------------

class StatusQueryTest : public WebTest {
 protected:
  // Points the support service at the loopback server and gives it a known signing key, so the
  // signature can be computed again in the test. Member initialisers run before this body, so
  // reply exists when the route copies it, although it is declared further down.
  StatusQueryTest() {
    auto& w = web::settings();
    w.supportHost = "127.0.0.1";
    w.supportPort = server.port();
    w.supportSigning = kSigning;
    server.route("GET", web::kStatusQueryPath, [r = reply](const tk::HttpServer::Request&) { return *r; });
    server.route("GET", web::kSendCodePath, tk::webOk("{}"));
  }
  std::shared_ptr<HVGetSeverViewController> open() {
    auto page = std::make_shared<HVGetSeverViewController>();
    push(page);
    return page;
  }
  static constexpr const char* kSigning = "0123456789ABCDEF0123456789ABCDEF";
  // Two rows by default; a test that needs another answer assigns to *reply.
  std::shared_ptr<tk::HttpServer::Response> reply = std::make_shared<tk::HttpServer::Response>(tk::webOk(
      R"([{"contact":"Li","serviceName":"Cloud","status":"on"},{"contact":"Li","serviceName":"SMS","status":"off"}])"));
};

TEST_F(StatusQueryTest, TheQueryIsSignedAndItsRowsReplaceTheShownOnes) {
  auto page = open();
  page->passWordSure->setText("13900000001");
  page->checkCode->setText("1234");
  page->registerBtnClicked();
  ASSERT_TRUE(foundation().runUntil([&] { return page->infoArr.size() == 2; }, 5000));
  const auto r = requestsOf(web::kStatusQueryPath).back();
  // The signature is the MD5 of key, account and code joined in this order without separators.
  // Changing the order changes the digest.
  EXPECT_EQ(param(r, "sig"), tv::md5Hex(std::string(kSigning) + "13900000001" + "1234"));
  EXPECT_EQ(param(r, "validateCode"), "1234");
  ASSERT_TRUE(page->tableViewList->superview());
  // The table needs a turn of the run loop to lay out its rows before a cell can be asked for.
  runUntilIdle();
  // Row 1 is the second entry of the reply, the SMS service.
  auto cell = std::dynamic_pointer_cast<webTableViewCell>(page->tableViewList->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->severLable->text(), "服务:SMS");
  *reply = tk::webOk(R"([{"contact":"Wang","serviceName":"Cloud","status":"on"}])");
  page->registerBtnClicked();
  // One row, not three: the second answer takes the place of the first instead of being added to
  // it.
  ASSERT_TRUE(foundation().runUntil([&] { return page->infoArr.size() == 1; }, 5000));
  EXPECT_EQ(page->tableViewList->numberOfRowsInSection(0), 1);
}

TEST_F(StatusQueryTest, OnlyFourDigitCodesAndValidAccountsAreSent) {
  // "12a4" has the right length but holds a letter, so length alone is not enough. An empty code
  // has a tip of its own, and an account of no known form shows no tip at all, yet is not sent
  // either.
  struct Case {
    const char* account;
    const char* code;
    const char* tip;  // nullptr: none
  } cases[] = {{"13900000001", "123", "Wrong verification code"},
               {"13900000001", "12345", "Wrong verification code"},
               {"13900000001", "12a4", "Wrong verification code"},
               {"me@home.cn", "", "Please enter the verification code"},
               {"not an account", "1234", nullptr}};
  auto page = open();
  for (const auto& c : cases) {
    // Clears what the case before left behind, so a tip seen below belongs to this case.
    page->hiddenTipView();
    page->tipLabel->setText("");
    page->passWordSure->setText(c.account);
    page->checkCode->setText(c.code);
    page->registerBtnClicked();
    EXPECT_EQ(page->tipBackView->isHidden(), c.tip == nullptr) << c.code;
    if (c.tip) {
      EXPECT_EQ(page->tipLabel->text(), c.tip);
    }
  }
  // A request wrongly sent by one of the cases would need a moment to reach the server.
  runForMs(100);
  EXPECT_EQ(requestsTo(web::kStatusQueryPath), 0);
}

TEST_F(StatusQueryTest, TheCountdownRunsFrom60To1AndTheButtonReturnsAt0) {
  auto page = open();
  page->passWordSure->setText("13900000001");
  page->getCheckCodeAction();
  // The countdown shows its first value only after the pending work has run.
  runUntilIdle();
  EXPECT_FALSE(page->getCheckCode->isEnabled());
  EXPECT_EQ(page->countLabel->text(), "60 s");
  // 60 - 59 = 1, the last value shown while the button is still disabled; the next second brings 0
  // and gives the button back.
  runForMs(59000);
  EXPECT_EQ(page->countLabel->text(), "1 s");
  EXPECT_FALSE(page->getCheckCode->isEnabled());
  runForMs(1000);
  EXPECT_TRUE(page->getCheckCode->isEnabled());
  EXPECT_TRUE(page->countLabel->isHidden());
  EXPECT_EQ(page->getCheckCode->titleForState(UIControlStateNormal), "Send again");
  ASSERT_TRUE(foundation().runUntil([&] { return requestsTo(web::kSendCodePath) == 1; }, 5000));
  EXPECT_EQ(param(requestsOf(web::kSendCodePath)[0], "account"), "13900000001");
  // Three more seconds would lead to "-3 s" if the timer were still counting.
  runForMs(3000);
  EXPECT_EQ(page->countLabel->text(), "0 s");  // paused
}

TEST_F(StatusQueryTest, AFailedQueryShowsTheServicesTextForThreeSecondsAfterTheLastTip) {
  *reply = tk::webError("7", "account unknown");
  auto page = open();
  page->passWordSure->setText("13900000001");
  page->checkCode->setText("1234");
  page->registerBtnClicked();
  ASSERT_TRUE(foundation().runUntil([&] { return !page->tipBackView->isHidden(); }, 5000));
  EXPECT_EQ(page->tipLabel->text(), "account unknown");
  // The first tip would end at 3 s, but the second one, shown at 2 s, starts the three seconds
  // again. So the tip is still up at 4 s and gone at 5.1 s, just after its new end at 5 s. Without
  // the restart the check at 4 s would fail.
  runForMs(2000);
  page->showTipWithTip("again");
  runForMs(2000);
  EXPECT_FALSE(page->tipBackView->isHidden());
  runForMs(1100);
  EXPECT_TRUE(page->tipBackView->isHidden());
}

// --- Help ---------------------------------------------------------------------------------------------------------

class HelpTest : public WebTest {};

TEST_F(HelpTest, TheHelpAddressIsAlwaysHTTPSWithThePlatformAndLanguage) {
  // http is replaced by https, and the added parameters begin with "?" or, when the address
  // already has a query, with "&".
  struct Case {
    const char* help;
    const char* address;
  } cases[] = {{"http://h/p", "https://h/p?plat=iOS&lan=en"},
               {"http://h/p?a=1", "https://h/p?a=1&plat=iOS&lan=en"},
               {"https://h/p", "https://h/p?plat=iOS&lan=en"}};
  for (const auto& c : cases) EXPECT_EQ(HVMyHelpViewController::helpAddress(c.help, "en"), c.address);
}

TEST_F(HelpTest, EnglishUsersGetTheChatAtOnceWithAFreshTokenEachTime) {
  userInfo(webtest::kUser, "mail", "me@home.cn");
  NSUserDefaults::standardUserDefaults().setObject("http://127.0.0.1:" + std::to_string(server.port()) + "/help",
                                                   web::kHelp);
  std::vector<std::string> tokens;
  for (int opening = 0; opening < 2; ++opening) {
    auto help = std::make_shared<HVMyHelpViewController>();
    push(help);
    // Pushing the help page puts the chat on top of it at once, so leaving takes two pops: the
    // first uncovers the help page, the second removes it.
    EXPECT_TRUE(std::dynamic_pointer_cast<web::chat::CustomerChatViewController>(nav->topViewController()));
    // Taken while the page is alive; each opening builds a new page, and the two tokens are
    // compared after the loop.
    tokens.push_back(help->sdkToken);
    nav->popViewControllerAnimated(false);  // out of the chat
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), help);
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
  EXPECT_NE(tokens[0], tokens[1]);
  const auto calls = tv::services::customerChat().calls();
  // The second opening adds calls of its own, so only a lower bound is checked and the first three
  // calls are looked at in order: customer, organisation, chat view.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].method, "updateCustomer");
  EXPECT_EQ(calls[0].args["nickName"], "me@home.cn");  // no nick name and no phone
  EXPECT_EQ(calls[0].args["description"], "赫岚智慧家庭_iOS用户");
  EXPECT_EQ(calls[1].method, "initWithOrganization");
  EXPECT_EQ(calls[2].method, "pushChatView");
  EXPECT_EQ(calls[2].args["languageType"], 1);
}

// The chat screen shows the chat client's view when it opens, and says the chat cannot be had when the client
// reports that, rather than standing empty under its title.
TEST_F(HelpTest, AChatThatCannotOpenSaysSoInsteadOfAnEmptyScreen) {
  NSUserDefaults::standardUserDefaults().setObject("http://127.0.0.1:" + std::to_string(server.port()) + "/help",
                                                   web::kHelp);
  // The failing round comes first, while nothing is scripted for the chat client; the scripts of
  // the second round would otherwise be there already.
  for (const bool opens : {false, true}) {
    SCOPED_TRACE(opens ? "the chat opens" : "the chat is not available");
    if (opens) {
      tv::services::customerChat().script({"success"});  // the customer's update
      tv::services::customerChat().script({"opened"});   // the chat view
    }
    auto help = std::make_shared<HVMyHelpViewController>();
    push(help);
    runUntilIdle();
    auto chat = std::dynamic_pointer_cast<web::chat::CustomerChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(tk::findAll<tv::services::StandInView>(chat->view()).size(), opens ? 1u : 0u);
    // The label is created only when the chat cannot be had, so a null pointer is the sign of
    // success.
    EXPECT_EQ(chat->unavailableLabel != nullptr, !opens);
    EXPECT_EQ(
        tk::findByText(chat->view(), "The customer service chat is not available right now. Please try again later.") !=
            nullptr,
        !opens);
    // Two pops again, first the chat and then the help page beneath it, so the next round starts
    // from the root.
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(HelpTest, OtherLanguagesShowTheHelpPageWhoseFailureShowsTheNoNetworkView) {
  // With a language other than English the help page itself stays on top and the chat waits for
  // onlineService.
  NSUserDefaults::standardUserDefaults().setObject("zh-Hans", web::kLanguages);
  NSUserDefaults::standardUserDefaults().setObject("http://127.0.0.1:" + std::to_string(server.port()) + "/help",
                                                   web::kHelp);
  auto help = std::make_shared<HVMyHelpViewController>();
  push(help);
  EXPECT_EQ(nav->topViewController(), help);
  // The loopback server speaks no HTTPS.
  ASSERT_TRUE(waitFor([&] { return !help->noNetView->isHidden(); }));
  EXPECT_TRUE(toasted("Network error, please check your connection"));
  help->onlineService();
  runUntilIdle();
  EXPECT_TRUE(std::dynamic_pointer_cast<web::chat::CustomerChatViewController>(nav->topViewController()));
}

// --- Banner and storefront page -----------------------------------------------------------------------------------

// The storefront bridge takes the client secret, so it is reached over HTTPS only: a TLS front on loopback with a
// certificate trusted for 127.0.0.1 alone stands for the web-page host.
class BannerTest : public WebTest {
 protected:
  // Prepares a store host on loopback: a fresh certificate, a TLS front before the plain server,
  // and the account, user and routes that the login bridge needs. Requests made over TLS end up in
  // the same server, so requestsOf sees them like all others.
  BannerTest() {
    const std::string pem = certificates.file("cert.pem"), key = certificates.file("key.pem");
    // The address is named in subjectAltName because a client that connects to an IP address
    // checks the certificate for that address, not for the common name.
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj '/CN=pages' -addext 'subjectAltName=IP:127.0.0.1' -keyout '" +
        key + "' -out '" + pem + "' >/dev/null 2>&1";
    // A constructor cannot use the ASSERT macros, which return from the function, so failures are
    // only recorded here.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    front = std::make_unique<tk::cloud::TlsFront>(server.port(), pem, key);
    EXPECT_TRUE(front->ok());
    tv::trustCertificateForHost("127.0.0.1", pem);
    auto& a = account;
    a.ownPageHost = "127.0.0.1:" + std::to_string(front->port());
    a.storefrontClientId = "123456789abcdef012";
    a.storefrontClientSecret = "0123456789abcdef0123456789abcdef";
    web::settings().storefrontPageHost = "127.0.0.1";
    userInfo(webtest::kUser, "userId", "u77");
    userInfo(webtest::kUser, "mail", "me@home.cn");
    server.route("POST", web::kStoreLoginPath, [r = login](const tk::HttpServer::Request&) { return *r; });
    server.route("POST", web::kStoreLogoutPath, tk::webOk("{}"));
    server.route("GET", "/store/page", tk::HttpServer::Response{200, kHtml, "<title>Store</title>"});
  }
  // The trust was registered by host name and not with this object, so it has to be taken back by
  // hand.
  ~BannerTest() override { tv::trustCertificateForHost("127.0.0.1", ""); }
  // A form field of a POST body.
  static std::string field(const tk::HttpServer::Request& r, const std::string& key) {
    // A form body is written like a query, so a copy of the request with the body in the query's
    // place lets param do the reading.
    tk::HttpServer::Request asQuery = r;
    asQuery.query = r.body;
    return param(asQuery, key);
  }
  // The store calls reached the bridge as POST forms over the TLS front, the secret in the body and nowhere in
  // the address.
  void expectSecretInBodiesOnly(const std::string& path) {
    const auto calls = requestsOf(path);
    // The loop below would pass without checking anything if no call had been made. A failure here
    // leaves this helper only, not the test that called it.
    ASSERT_FALSE(calls.empty()) << path;
    for (const auto& r : calls) {
      EXPECT_EQ(r.method, "POST") << path;
      // Both the parameter's name and the secret's value are searched for, so the secret is found
      // in the address under another name as well.
      EXPECT_EQ(r.query.find("client_secret"), std::string::npos) << r.query;
      EXPECT_EQ(r.query.find(account.storefrontClientSecret), std::string::npos) << r.query;
      EXPECT_EQ(field(r, "client_secret"), account.storefrontClientSecret);
    }
  }
  tk::TempDir certificates;
  std::unique_ptr<tk::cloud::TlsFront> front;
  std::shared_ptr<tk::HttpServer::Response> login = std::make_shared<tk::HttpServer::Response>(
      tk::webOk(R"({"access_token":"t","cookie_key":"k","cookie_value":"v"})"));
};

// With no chat view of the client's own, the chat screen shows the chat service's web chat of the organisation's
// domain over TLS, for this customer and in the language asked for; a domain that is no host, or a web chat that
// cannot be reached, ends on the notice instead. (The banner tests' TLS front serves the web chat.)
using WebChatTest = BannerTest;

TEST_F(WebChatTest, TheChatScreenShowsTheServicesWebChatOrSaysItCannotBeHad) {
  server.route("GET", "/im/chat", tk::HttpServer::Response{200, kHtml, "<title>Chat</title><p>Hello</p>"});
  NSUserDefaults::standardUserDefaults().setObject("http://127.0.0.1:" + std::to_string(server.port()) + "/help",
                                                   web::kHelp);
  auto& w = web::settings();
  w.chatAppId = "0123456789abcdef";
  w.chatAppKey = "0123456789abcdef0123456789abcdef";
  // The first domain is the TLS front itself. The third carries a path and a question mark, so it
  // is no plain host and must not become part of an address.
  const struct {
    std::string domain;
    bool loads;
  } cases[] = {{"127.0.0.1:" + std::to_string(front->port()), true},
               {"127.0.0.1:1", false},  // nothing listens there
               {"evil.example/x?", false},
               {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    w.chatDomain = c.domain;
    // The server keeps the requests of earlier rounds, so the old count is both the index of this
    // round's first request and the number that must not grow when the chat fails.
    const size_t before = requestsOf("/im/chat").size();
    auto help = std::make_shared<HVMyHelpViewController>();  // English: the chat at once
    push(help);
    auto chat = std::dynamic_pointer_cast<web::chat::CustomerChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    if (c.loads) {
      // webChat may still be null just after the push, so it is tested before its title is read.
      ASSERT_TRUE(waitFor([&] { return chat->webChat && chat->webChat->title() == "Chat"; }));
      const auto r = requestsOf("/im/chat").at(before);
      EXPECT_EQ(param(r, "app_id"), "0123456789abcdef");
      EXPECT_EQ(param(r, "customer_token"), help->sdkToken);
      EXPECT_EQ(param(r, "nick_name"), "me@home.cn");
      // This comes from language type 1, which the help page passes for English.
      EXPECT_EQ(param(r, "language"), "en-us");
      EXPECT_EQ(r.query.find(w.chatAppKey), std::string::npos) << "the app key stays in the client";
      EXPECT_FALSE(chat->unavailableLabel);
    } else {
      ASSERT_TRUE(waitFor([&] { return chat->unavailableLabel != nullptr; }));
      // Either no web chat was ever built, as for a domain that is refused, or it was taken off
      // the screen after its load failed.
      EXPECT_TRUE(!chat->webChat || !chat->webChat->superview());
      EXPECT_EQ(requestsOf("/im/chat").size(), before);
    }
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
  // The settings are shared by the process, so the chat service is removed again for whatever runs
  // next.
  w.chatDomain = w.chatAppId = w.chatAppKey = "";
}

// A nick name with marks of an address is sent escaped; language type 1 asks for English, any other follows the
// phone's language.
TEST(WebChatAddress, EscapesTheCustomerAndNamesTheLanguage) {
  // The fields are domain, key and id. The port stays in the address, the space in the id becomes
  // %20, and the key does not appear in the result.
  const web::chat::Organization o{"chat.example:8443", "key", "id 1"};
  web::chat::Customer customer;
  customer.sdkToken = "42";
  // Unescaped, the "&" and "=" would read as the start of a further parameter, and the customer
  // would arrive as "a". The last character is sent as its three UTF-8 bytes, %E5%BC%A0.
  customer.nickName = "a&b=c 张";
  using web::chat::CustomerChatViewController;
  EXPECT_EQ(CustomerChatViewController::webChatAddress(o, customer, 1, "zh-Hans"),
            "https://chat.example:8443/im/chat?app_id=id%201&customer_token=42&nick_name=a%26b%3Dc%20%E5%BC%A0"
            "&language=en-us");
  const struct {
    int type;
    const char *phone, *language;
  } cases[] = {{0, "zh-Hans", "zh-cn"}, {0, "zh-Hant", "zh-tw"}, {0, "en", "en-us"}, {1, "zh-Hant", "en-us"}};
  for (const auto& c : cases) {
    const std::string address = CustomerChatViewController::webChatAddress(o, customer, c.type, c.phone);
    // The language is the last parameter, so the text from the last "&" on is all that varies
    // between the cases.
    EXPECT_EQ(address.substr(address.rfind('&')), std::string("&language=") + c.language) << c.phone << c.type;
  }
}

TEST_F(BannerTest, StorefrontPagesAreKnownByTheirParsedHost) {
  struct Case {
    const char* address;
    bool store;
  } cases[] = {{"https://shop123.example.com/u", true},
               {"http://shop.example.com", true},
               {"https://127.0.0.1/x", true},
               {"https://other.example.com/shop", false},
               {"http://shopping@evil.example/x", false},
               {"https://evil.example/?https://shop1", false},
               {"ftp://shop1.example.com", false}};
  for (const auto& c : cases)
    EXPECT_EQ(HVBannerWebViewController::isStorefrontAddress(c.address), c.store) << c.address;
}

TEST_F(BannerTest, AStorefrontPageLoadsAfterTheLoginBridgeAndLogsOutWithThePage) {
  {
    // Declared in an inner block so that, after the pop, the last reference held here goes at the
    // closing brace. The logout is tied to the end of the page, so a reference kept longer would
    // hold it back.
    auto page = std::make_shared<HVBannerWebViewController>();
    page->indexUrl = url("/store/page");
    push(page);
    ASSERT_TRUE(page->storeWebView);
    ASSERT_TRUE(waitFor([&] { return page->title() == "Store" && page->loadSuccess; }));
    const auto r = requestsOf(web::kStoreLoginPath).at(0);
    EXPECT_EQ(field(r, "client_id"), "123456789abcdef012");
    EXPECT_EQ(field(r, "open_user_id"), "u77");
    // The name sent to the store is built from a prefix and the user's mail address.
    EXPECT_EQ(field(r, "nick_name"), "HVI_me@home.cn");
    // No phone is stored for this user; the field is still sent, with nothing in it.
    EXPECT_EQ(field(r, "telephone"), "");
    EXPECT_EQ(tv::services::storefront().callCount("syncToken"), 1u);
    // A login notice of the storefront logs in again and reloads.
    page->storeWebView->postNotice(1);
    // The second token shows that the notice ran the whole login again, not just a reload of the
    // page.
    ASSERT_TRUE(foundation().runUntil([&] { return tv::services::storefront().callCount("syncToken") == 2; }, 5000));
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
  // The logout is a request of its own that outlives the page, so the test waits for it outside
  // the block.
  ASSERT_TRUE(foundation().runUntil([&] { return tv::services::storefront().callCount("logout") == 1; }, 5000));
  EXPECT_EQ(field(requestsOf(web::kStoreLogoutPath).at(0), "open_user_id"), "u77");
  expectSecretInBodiesOnly(web::kStoreLoginPath);
  expectSecretInBodiesOnly(web::kStoreLogoutPath);
}

TEST_F(BannerTest, AFailedLoginStillLoadsAndAReplyOfTheWrongKindLoadsNothing) {
  *login = tk::webError("9", "no");
  auto failed = std::make_shared<HVBannerWebViewController>();
  failed->indexUrl = url("/store/page");
  push(failed);
  ASSERT_TRUE(waitFor([&] { return failed->loadSuccess; }));
  // After a refused login there is no token to hand on, but the page opens all the same, as for a
  // visitor who is not logged in.
  EXPECT_EQ(tv::services::storefront().callCount("syncToken"), 0u);

  *login = tk::webOk("[1]");
  auto odd = std::make_shared<HVBannerWebViewController>();
  odd->indexUrl = url("/store/page");
  push(odd);
  // The counter covers both pages, so 2 means the second page's login has been asked for.
  ASSERT_TRUE(foundation().runUntil([&] { return requestsTo(web::kStoreLoginPath) == 2; }, 5000));
  // Leaves time for the reply to be handled. It reports success but holds an array instead of an
  // object, so no web view may be created afterwards.
  runForMs(500);
  EXPECT_FALSE(odd->storeWebView->webView());
}

TEST_F(BannerTest, OtherPagesOpenInAWebViewWhoseBackButtonAlwaysLeaves) {
  server.route("GET", "/a", tk::HttpServer::Response{200, kHtml, "<title>A</title><a id=b href=/b>b</a>"});
  server.route("GET", "/b", tk::HttpServer::Response{200, kHtml, "<title>B</title>"});
  // Takes back the fixture's store host, so that the loopback address is an ordinary page and
  // opens in wkWebView.
  web::settings().storefrontPageHost = "";
  // The second value is how many points the web view is shorter than the screen, which differs
  // between the two phones.
  for (const auto& [profile, shorter] : {std::pair<const char*, double>{"iPhoneX", 88}, {"iPhone5", 64}}) {
    // The profile changes the screen's size, so the window is set up again before the page is
    // built and measured.
    ui().useProfile(profile);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    auto page = std::make_shared<HVBannerWebViewController>();
    page->indexUrl = url("/a");
    push(page);
    ASSERT_TRUE(page->wkWebView);
    EXPECT_EQ(page->wkWebView->frame().size.height, UIScreen::mainScreen().bounds().size.height - shorter) << profile;
    ASSERT_TRUE(waitFor([&] { return page->title() == "A"; }));
    page->wkWebView->evaluateJavaScript("document.getElementById('b').click()", nullptr);
    // canGoBack is part of the wait: only with a history to return to does the next step prove
    // anything.
    ASSERT_TRUE(waitFor([&] { return page->title() == "B" && page->wkWebView->canGoBack(); }));
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "B");
    // Page A is still in the web view's history, yet the button leaves the page and lands on the
    // root controller instead of going back to A.
    page->BackClick();
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), root);
  }
}

}  // namespace
