// The in-app web page: titles, new-window links, the back button, the payment results and the stack they
// rebuild, the purchase notifications, the purchase completed inside the page and the user's cloud page.
#include <gtest/gtest.h>

#include "app/uikit/KTPageControl.h"
#include "app/web/HVWebViewController.h"
#include "app/web/tests/web_fixture.h"
#include "platform/uikit/window.h"

namespace {

using webtest::kHtml;
using webtest::WebTest;

// Gives the tests four small pages on the loopback server and the helpers to drive them. A test
// builds a controller with page() or stackOf(), push() from WebTest shows it, and loaded() then
// waits for the web engine, which works on its own thread, so a check on page content made before
// loaded() can see the old page. click() starts a navigation from inside the page and needs
// another loaded() after it.
class WebPageTest : public WebTest {
 protected:
  WebPageTest() {
    server.route("GET", "/short", tk::HttpServer::Response{200, kHtml, "<title>Short</title>"});
    server.route("GET", "/long", tk::HttpServer::Response{200, kHtml, "<title>" + kLong + "</title>"});
    server.route("GET", "/two", tk::HttpServer::Response{200, kHtml, "<title>Two</title>"});
    // Both anchors lead to /two and differ in their target alone, so a test can compare a plain
    // link with a new-window link by the same end page.
    server.route("GET", "/links",
                 tk::HttpServer::Response{200, kHtml,
                                          "<title>Links</title><a id=same href=/two>same</a>"
                                          "<a id=blank target=_blank href=/two>new window</a>"});
  }
  // Sets the fields and pushes nothing, so a test can still set a title or noChangeTitle before
  // the page is shown. The guid matches device() and comes back in the purchase notice and in the
  // cloud request.
  std::shared_ptr<HVWebViewController> page(const std::string& link, bool purchase = false) {
    auto p = std::make_shared<HVWebViewController>();
    p->link = NSURLRequest(link);
    p->isCloudStorageBuy = purchase;
    p->cloudDeviceguid = "AB100001";
    return p;
  }
  // Both conditions are needed: isLoading() is also false before a load has begun, and the title
  // can arrive while the page is still loading.
  bool loaded(const std::shared_ptr<HVWebViewController>& p, const std::string& title) {
    return waitFor([&] { return p->wkWebView->title() == title && !p->wkWebView->isLoading(); });
  }
  // The id is pasted into a single-quoted script string, so it must not contain a quote. No result
  // is awaited here.
  void click(const std::shared_ptr<HVWebViewController>& p, const std::string& id) {
    p->wkWebView->evaluateJavaScript("document.getElementById('" + id + "').click()", nullptr);
  }
  // A stack of the root, named pages and the purchase page on top.
  std::shared_ptr<HVWebViewController> stackOf(const std::vector<std::shared_ptr<UIViewController>>& below) {
    // The lower pages go straight to the navigation controller; the main loop runs once, in
    // push(p), when the whole stack stands.
    for (const auto& vc : below) nav->pushViewController(vc, false);
    auto p = page("", true);
    push(p);
    return p;
  }
  static Json::Value device() {
    Json::Value d(Json::objectValue);
    d["deviceGuid"] = "AB100001";
    return d;
  }
  // Members are initialised before the constructor body runs, so the /long route can use this
  // although it is declared last.
  const std::string kLong = "A page title that is much wider than the bar leaves room for it";
};

// Three pages pile up on one navigation controller, one for each title rule: kept by the opener,
// taken from a short page title, and taken from a long one, which needs a title view of its own.
TEST_F(WebPageTest, TitlesFollowThePageUnlessTheOpenerKeepsItsOwnAndLongOnesScroll) {
  auto kept = page(url("/long"));
  kept->setTitle("Privacy Policy");
  kept->noChangeTitle = true;
  push(kept);
  // The web view itself must already report the long title; otherwise the next check could pass
  // just because the page had not arrived yet.
  ASSERT_TRUE(loaded(kept, kLong));
  EXPECT_EQ(kept->title(), "Privacy Policy");
  EXPECT_FALSE(std::dynamic_pointer_cast<BaseTitleView>(kept->navigationItem().titleView));

  auto followed = page(url("/short"));
  push(followed);
  ASSERT_TRUE(loaded(followed, "Short"));
  EXPECT_EQ(followed->title(), "Short");
  EXPECT_FALSE(followed->navigationItem().titleView);
  // The bar shows the page's title, not the one it had when the page was pushed.
  EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Short");

  auto scrolled = page(url("/long"));
  push(scrolled);
  ASSERT_TRUE(loaded(scrolled, kLong));
  EXPECT_EQ(scrolled->title(), kLong);
  auto title = std::dynamic_pointer_cast<BaseTitleView>(scrolled->navigationItem().titleView);
  ASSERT_TRUE(title);
  // The title view leaves 100 points of the page's width free: a view 375 wide gives a title 275
  // wide.
  EXPECT_EQ(title->frame().size.width, scrolled->view()->bounds().size.width - 100);
  EXPECT_TRUE(title->isDescendantOfView(nav->navigationBar()));
}

TEST_F(WebPageTest, ANewWindowLinkLoadsInTheSameView) {
  auto p = page(url("/links"));
  push(p);
  ASSERT_TRUE(loaded(p, "Links"));
  click(p, "blank");
  ASSERT_TRUE(loaded(p, "Two"));
  // The two controllers are the root and this page, so the link opened no further controller.
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(p->wkWebView->URL(), url("/two"));
}

TEST_F(WebPageTest, BackStepsThroughTheHistoryOnlyOutsidePurchaseModeAndAfterALoad) {
  auto p = page(url("/links"));
  push(p);
  ASSERT_TRUE(loaded(p, "Links"));
  click(p, "same");
  ASSERT_TRUE(loaded(p, "Two"));
  // The history is Links, Two. The first BackClick returns to Links inside the web view; the
  // second finds nothing before Links and pops the controller.
  p->BackClick();
  ASSERT_TRUE(loaded(p, "Links"));
  EXPECT_EQ(nav->topViewController(), p);
  p->BackClick();
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), root);

  // In purchase mode the page leaves at once, history or not.
  auto buy = page(url("/links"), true);
  push(buy);
  ASSERT_TRUE(loaded(buy, "Links"));
  click(buy, "same");
  ASSERT_TRUE(loaded(buy, "Two"));
  // Shows that there is history to step back through, so the pop that follows comes from purchase
  // mode and not from an empty history.
  ASSERT_TRUE(buy->wkWebView->canGoBack());
  buy->BackClick();
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), root);

  // A page that failed before committing leaves at once.
  std::string dead;
  {
    // The address is taken while the server lives and used after the block has destroyed it, so
    // the load has no server to answer it.
    tk::HttpServer gone;
    dead = gone.url("/x");
  }
  auto failed = page(dead);
  push(failed);
  ASSERT_TRUE(waitFor([&] { return !failed->wkWebView->isLoading(); }));
  EXPECT_FALSE(failed->loadSuccess);
  failed->BackClick();
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), root);
}

// Runs payResult() over a table. Code 9000 puts the cloud centre on top, 6001 drops the purchase
// page, and another code such as 4000 leaves a web page on top. What lies below decides the rest:
// the free offer is replaced by the centre and hands on its device, while with nothing but the
// root below, the web page stays under the new centre.
TEST_F(WebPageTest, PaymentResultsRebuildTheStackAroundTheCloudCentre) {
  auto& d = NSUserDefaults::standardUserDefaults();
  struct Case {
    const char* name;
    std::vector<const char*> below;  // named pages between the root and the purchase page
    const char* result;
    std::vector<std::string> stack;  // after the result
    bool deviceKept;
  } cases[] = {
      {"paid from the free offer",
       {"HVCloudOpenViewController"},
       R"({"resultCode":9000})",
       {"UIViewController", "HVCloudCenterViewController"},
       true},
      {"paid from the centre",
       {"HVCloudCenterViewController"},
       R"({"resultCode":"9000"})",
       {"UIViewController", "HVCloudCenterViewController"},
       false},
      {"paid from elsewhere",
       {},
       R"({"resultCode":9000})",
       {"UIViewController", "HVWebViewController", "HVCloudCenterViewController"},
       false},
      {"cancelled", {}, R"({"resultCode":6001})", {"UIViewController"}, false},
      {"cancelled with a return page",
       {},
       R"({"resultCode":6001,"returnUrl":"http://127.0.0.1:1/back"})",
       {"UIViewController", "HVWebViewController"},
       false},
      {"failed", {}, R"({"resultCode":4000,"returnUrl":""})", {"UIViewController", "HVWebViewController"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one controller and one toast list. Without this reset a toast from an
    // earlier case would still satisfy toasted().
    nav->popToRootViewControllerAnimated(false);
    toasts.clear();
    std::vector<std::shared_ptr<UIViewController>> below;
    for (const char* name : c.below) {
      Json::Value params(Json::objectValue);
      // The free offer is the one screen given a device, which is why deviceKept is true for that
      // case alone.
      if (std::string(name) == "HVCloudOpenViewController") params["deviceModel"] = device();
      below.push_back(std::make_shared<ShellNamedScreen>(name, params));
    }
    auto p = stackOf(below);
    Json::Value result;
    Json::Reader().parse(c.result, result);
    p->payResult(result);
    runUntilIdle();
    EXPECT_EQ(stack(), c.stack);
    // The code may come as a number or as a string; "9000" and 9000 both become 9000 here, and the
    // page must treat them alike too.
    const int code =
        result["resultCode"].isString() ? std::stoi(result["resultCode"].asString()) : result["resultCode"].asInt();
    // The stored flag is expected for neither paid nor cancelled: 9000 and 6001 give false, 4000
    // gives true.
    EXPECT_EQ(d.boolForKey(web::kNeedManagerAlipay), code != 9000 && code != 6001);
    EXPECT_EQ(toasted("Payment cancelled"), code == 6001);
    EXPECT_EQ(toasted("Cloud storage purchased"), code == 9000);
    auto top = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
    if (std::string(c.stack.back()) == "HVCloudCenterViewController") {
      ASSERT_TRUE(top);
      EXPECT_TRUE(top->params["getVideomember"].asBool());
      // Reading a missing key yields a null value, so for the other paid cases this checks that no
      // device was passed.
      EXPECT_EQ(top->params["deviceModel"], c.deviceKept ? device() : Json::Value());
    }
    // A web page on top can be the purchase page itself or a new one opened for returnUrl. The
    // link is compared for a new one, so the case with an empty returnUrl passes if p stayed.
    if (auto back = std::dynamic_pointer_cast<HVWebViewController>(nav->topViewController()); back && back != p) {
      EXPECT_EQ(back->link.URL, "http://127.0.0.1:1/back");
    }
  }
}

TEST_F(WebPageTest, ThePaymentPackageTakesThePaymentOverAndItsResultCompletesThePurchase) {
  // The script must be in place before stackOf(), because pushing the page already offers its
  // address to the payment package.
  tv::services::payment().script({"taken", R"({"resultCode":"9000"})"});
  auto p = stackOf({});
  runUntilIdle();
  const auto calls = tv::services::payment().calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].method, "payInterceptorWithUrl");
  EXPECT_TRUE(p->isloadAlipay);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(web::kNeedManagerAlipay));
  // The same stack as for a payment from elsewhere in the table above: the result from the package
  // goes the way of one given to payResult().
  EXPECT_EQ(stack(),
            (std::vector<std::string>{"UIViewController", "HVWebViewController", "HVCloudCenterViewController"}));
}

// Pays twice with the same result. The one difference is the resign-active notification before the
// second, so the count going from 0 to 1 shows what the notices depend on.
TEST_F(WebPageTest, PurchaseNoticesArePostedOnlyWhenTheUserWentToThePaymentApp) {
  int cards = 0;
  std::string guid;
  auto& center = NSNotificationCenter::defaultCenter();
  auto a = center.addObserverForName(web::kGetVideoCard, nullptr, [&](const NSNotification&) { ++cards; });
  auto b = center.addObserverForName(web::kGetVideoCardGuid, nullptr,
                                     [&](const NSNotification& n) { guid = n.userInfo["deviceGuid"].asString(); });
  auto p = stackOf({});  // its load was a navigation decision
  Json::Value paid(Json::objectValue);
  paid["resultCode"] = 9000;
  p->payResult(paid);
  EXPECT_EQ(cards, 0);

  auto again = stackOf({});
  // Has to come between the push and the result: the second page must exist to hear it, and
  // payResult() looks at what has happened so far.
  center.postNotificationName(UIApplicationWillResignActiveNotification);
  again->payResult(paid);
  EXPECT_EQ(cards, 1);
  EXPECT_EQ(guid, "AB100001");
  // The observer blocks hold references to cards and guid, so they are removed before those locals
  // go out of scope.
  center.removeObserver(a.get());
  center.removeObserver(b.get());
}

TEST_F(WebPageTest, APurchaseFinishedInsideThePageCountsOnlyOnTheApplicationsOwnHosts) {
  server.route("GET", "/pay/userCenterAPP.html", tk::HttpServer::Response{200, kHtml, "<title>Paid</title>"});
  auto foreign = page("http://127.0.0.2:" + std::to_string(server.port()) + "/pay/userCenterAPP.html", true);
  push(foreign);
  EXPECT_EQ(stack(), (std::vector<std::string>{"UIViewController", "HVWebViewController"}));
  nav->popToRootViewControllerAnimated(false);

  auto own = page(url("/pay/userCenterAPP.html"), true);
  push(own);
  EXPECT_EQ(stack(),
            (std::vector<std::string>{"UIViewController", "HVWebViewController", "HVCloudCenterViewController"}));
  EXPECT_TRUE(toasted("Cloud storage purchased"));
}

TEST_F(WebPageTest, TheUsersCloudPageCarriesTheSessionEncodedAndOnlyToOwnHosts) {
  const std::string ownPage = url("/my?x=1");
  // The route captures this by reference, so assigning a new value later changes the next answer
  // without registering the route again.
  std::string answer = ownPage;
  server.route("GET", web::kMyCloudPath, [&](const tk::HttpServer::Request&) {
    Json::Value data(Json::objectValue);
    data["goToUrl"] = answer;
    return tk::webOk(Json::FastWriter().write(data));
  });
  auto p = page("", true);
  push(p);
  p->getCloudURL();
  ASSERT_TRUE(waitFor([&] { return p->link.URL != ""; }));
  // The address already has a query, so the additions start with "&". The stored session "sid 1/2"
  // is encoded: the space becomes %20 and the slash %2F.
  EXPECT_EQ(p->link.URL, ownPage + "&sid=sid%201%2F2&version=new");
  const auto asked = requestsOf(web::kMyCloudPath);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].query.find("deviceGuid=AB100001"), std::string::npos);
  EXPECT_NE(asked[0].query.find("lan=en"), std::string::npos);

  answer = "http://127.0.0.2:9/their?y=2";
  p->getCloudURL();
  // The link is no longer empty after the first answer, so the wait looks for a part of the new
  // address instead.
  ASSERT_TRUE(waitFor([&] { return p->link.URL.find("their") != std::string::npos; }));
  // A foreign host still gets the version but no sid, so the session stays with the own hosts.
  EXPECT_EQ(p->link.URL, "http://127.0.0.2:9/their?y=2&version=new");

  server.route("GET", web::kMyCloudPath, tk::webError("500", "no"));
  p->getCloudURL();
  ASSERT_TRUE(waitFor([&] { return toasted("获取我的云存储失败"); }));
}

TEST_F(WebPageTest, AfterAHandOverTheNextAppearanceLeavesOutsideSimplifiedChinese) {
  auto p = page("", true);
  push(p);
  // Set by hand in place of a real hand-over. Covering the page and popping the cover then makes
  // it appear a second time, and the fixture's language is English, so it must leave for the root.
  p->isloadAlipay = true;
  auto cover = std::make_shared<UIViewController>();
  push(cover);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), root);
}

// The cloud help lies on the window: it goes with its page, whichever way the page leaves or is covered.
TEST_F(WebPageTest, TheCloudHelpGoesWithItsPage) {
  for (bool covered : {false, true}) {
    auto p = page("", true);
    push(p);
    p->ShowCloudHelp();
    ASSERT_TRUE(p->helpAlert && p->helpAlert->isOnShowing());
    if (covered)
      push(std::make_shared<UIViewController>());
    else
      nav->popViewControllerAnimated(false);
    // One round is enough of a bound here. The result is ignored because the checks below report
    // which way of leaving failed; p still holds the page after a pop, so its help can be read.
    waitFor([&] { return !p->helpAlert->superview(); }, 1);
    EXPECT_FALSE(p->helpAlert->isOnShowing()) << (covered ? "covered" : "popped");
    EXPECT_FALSE(p->helpAlert->superview()) << (covered ? "covered" : "popped");
    // Removes the covered page and its cover; after the popped case the root is already on top.
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

}  // namespace
