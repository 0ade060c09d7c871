#include "platform/media/web_view.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/process_end.h"
#include "platform/foundation/url_session.h"
#include "platform/uikit/window.h"
#include "testkit/cloud/tls_front.h"
#include "testkit/core/process_stats.h"
#include "testkit/core/temp_dir.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class Recorder : public WKNavigationDelegate {
 public:
  std::vector<std::string> events;
  std::vector<std::string> asked;
  std::vector<int> types;
  std::function<void()> afterFailure;  // run once, when a committed page fails
  void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& a,
                                       std::function<void(WKNavigationActionPolicy)> decide) override {
    asked.push_back(a.request.URL);
    types.push_back(a.navigationType);
    decide(a.request.URL.find("/blocked") == std::string::npos ? WKNavigationActionPolicyAllow
                                                               : WKNavigationActionPolicyCancel);
  }
  void didStartProvisionalNavigation(WKWebView&) override { events.push_back("start"); }
  void didCommitNavigation(WKWebView& w) override { events.push_back("commit " + w.URL()); }
  void didFinishNavigation(WKWebView& w) override { events.push_back("finish " + w.title()); }
  void didFailProvisionalNavigation(WKWebView&, const NSError& e) override {
    events.push_back("fail " + std::to_string(e.code));
  }
  void didFailNavigation(WKWebView&, const NSError& e) override {
    events.push_back("failed " + std::to_string(e.code));
    if (auto then = std::exchange(afterFailure, nullptr)) then();
  }
};

class WebViewTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    const std::vector<std::pair<std::string, std::string>> html = {{"Content-Type", "text/html; charset=utf-8"}};
    server_.route("GET", "/one",
                  tk::HttpServer::Response{200, html,
                                           "<html><head><TITLE>\n  Page &amp; One </TITLE></head>"
                                           "<body><a id=two href=/two>two</a> <a id=blocked href=/blocked>no</a>"
                                           "</body></html>"});
    server_.route("GET", "/two", tk::HttpServer::Response{200, html, "<title>第二页</title>"});
    server_.route("GET", "/blocked", tk::HttpServer::Response{200, html, "<title>never</title>"});
    server_.route("GET", "/script",
                  tk::HttpServer::Response{200, html,
                                           "<title>before</title><script>document.title = 'by ' + 'script';"
                                           "var answer = {n: 6 * 7, s: 'x', a: [1, true]};</script>"});
    // Red page with a green box of 100 x 50 points at its top left.
    server_.route("GET", "/colours",
                  tk::HttpServer::Response{200, html,
                                           "<html><body style='margin:0;background:#ff0000'>"
                                           "<div style='width:100px;height:50px;background:#00ff00'></div>"
                                           "</body></html>"});
    server_.route("GET", "/cookie", [](const tk::HttpServer::Request& r) {
      return tk::HttpServer::Response{200,
                                      {{"Content-Type", "text/html"}, {"Set-Cookie", "fromServer=1; Path=/"}},
                                      "<title>" + r.header("cookie") + "</title>"};
    });
    web_ = std::make_shared<WKWebView>(CGRectMake(0, 0, 200, 120));
    web_->navigationDelegate = delegate_;
  }
  // The engine starts processes of its own, so the first page may take seconds of real time.
  bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 12 && !done(); ++i) foundation().runUntil(done, 5000);
    runUntilIdle();
    return done();
  }
  void load(const std::string& url) {
    web_->loadRequest(NSURLRequest(url));
    ASSERT_TRUE(waitFor([&] { return !web_->isLoading(); })) << url;
  }
  tk::HttpServer server_;
  std::shared_ptr<WKWebView> web_;
  std::shared_ptr<Recorder> delegate_ = std::make_shared<Recorder>();
};

TEST_F(WebViewTest, LoadsInOrderSkipsRefusedNavigationsAndLinksGoesBackAndReportsTitleAndProgress) {
  std::vector<std::string> titles;
  double progress = 0;
  web_->titleObserver = [&](const std::string& t) {
    if (!t.empty()) titles.push_back(t);  // a new page has no title until it sets one
  };
  web_->progressObserver = [&](double p) { progress = p; };
  load(server_.url("/one"));
  EXPECT_EQ(progress, 1.0);
  load(server_.url("/blocked"));
  EXPECT_EQ(web_->URL(), server_.url("/one"));
  // A link the page follows is asked too, as a link: refused, it is never fetched.
  web_->evaluateJavaScript("document.getElementById('blocked').click()", nullptr);
  ASSERT_TRUE(waitFor([&] { return delegate_->asked.size() == 3; }));
  web_->evaluateJavaScript("document.getElementById('two').click()", nullptr);
  ASSERT_TRUE(waitFor([&] { return web_->title() == "第二页" && !web_->isLoading(); }));
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start", "commit " + server_.url("/one"), "finish Page & One",
                                                         "start", "commit " + server_.url("/two"), "finish 第二页"}));
  EXPECT_EQ(delegate_->asked, (std::vector<std::string>{server_.url("/one"), server_.url("/blocked"),
                                                        server_.url("/blocked"), server_.url("/two")}));
  EXPECT_EQ(delegate_->types, (std::vector<int>{WKNavigationTypeOther, WKNavigationTypeOther,
                                                WKNavigationTypeLinkActivated, WKNavigationTypeLinkActivated}));
  for (const auto& r : server_.requests()) EXPECT_NE(r.path, "/blocked");
  ASSERT_TRUE(web_->canGoBack());
  web_->goBack();
  ASSERT_TRUE(waitFor([&] { return web_->title() == "Page & One" && !web_->isLoading(); }));
  EXPECT_FALSE(web_->canGoBack());
  EXPECT_EQ(titles, (std::vector<std::string>{"Page & One", "第二页", "Page & One"}));
}

TEST_F(WebViewTest, RunsPageScriptsAndAnswersScripts) {
  load(server_.url("/script"));
  EXPECT_EQ(web_->title(), "by script");
  struct Case {
    std::string script;
    Json::Value answer;
    bool fails;
  } cases[] = {
      {"document.title", Json::Value("by script"), false},
      {"answer", Json::Value(), false},
      {"undefined", Json::Value(), false},
      {"throw new Error('no')", Json::Value(), true},
  };
  Json::Value object;
  object["n"] = 42;
  object["s"] = "x";
  object["a"].append(1);
  object["a"].append(true);
  cases[1].answer = object;
  for (const auto& c : cases) {
    bool answered = false;
    Json::Value value;
    std::shared_ptr<NSError> error;
    web_->evaluateJavaScript(c.script, [&](const Json::Value& v, const std::shared_ptr<NSError>& e) {
      answered = true;
      value = v;
      error = e;
    });
    ASSERT_TRUE(waitFor([&] { return answered; })) << c.script;
    EXPECT_EQ(bool(error), c.fails) << c.script;
    EXPECT_EQ(value, c.answer) << c.script;
  }
}

TEST_F(WebViewTest, DrawsThePageInItsFrame) {
  auto window = std::make_shared<UIView>(CGRectMake(0, 0, 200, 120));
  window->addSubview(web_);
  load(server_.url("/colours"));
  std::shared_ptr<UIImage> picture;
  auto pixel = [&](int x, int y) {  // 0xRRGGBB of a point's pixel
    cairo_surface_t* s = picture->surface();
    cairo_surface_flush(s);
    const uint8_t* p = cairo_image_surface_get_data(s) + y * 2 * cairo_image_surface_get_stride(s) + x * 2 * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  };
  // The engine may draw an empty page before the loaded one.
  ASSERT_TRUE(waitFor([&] {
    picture = tv::renderView(window, 2);
    return web_->framesDrawn() > 0 && pixel(199, 119) == 0xFF0000u;
  }));
  ASSERT_EQ(cairo_image_surface_get_width(picture->surface()), 400);
  EXPECT_EQ(pixel(10, 10), 0x00FF00u);
  EXPECT_EQ(pixel(99, 49), 0x00FF00u);
  EXPECT_EQ(pixel(101, 10), 0xFF0000u);
  EXPECT_EQ(pixel(10, 51), 0xFF0000u);
  EXPECT_EQ(pixel(199, 119), 0xFF0000u);
}

TEST_F(WebViewTest, ATapFollowsTheLinkUnderTheFinger) {
  // Two links side by side, each half of the page wide and its whole height.
  server_.route("GET", "/halves",
                tk::HttpServer::Response{
                    200,
                    {{"Content-Type", "text/html"}},
                    "<html><body style='margin:0'>"
                    "<a href=/two style='position:absolute;left:0;top:0;width:100px;height:120px'>two</a>"
                    "<a href=/blocked style='position:absolute;left:100px;top:0;width:100px;height:120px'>no</a>"
                    "</body></html>"});
  window()->addSubview(web_);
  window()->makeKeyAndVisible();
  load(server_.url("/halves"));
  tk::TouchInjector touch(window());
  touch.tap(CGPointMake(150, 60));
  ASSERT_TRUE(waitFor([&] { return delegate_->asked.size() == 2; }));
  EXPECT_EQ(delegate_->asked.back(), server_.url("/blocked"));
  EXPECT_EQ(delegate_->types.back(), WKNavigationTypeLinkActivated);
  touch.tap(CGPointMake(50, 60));
  ASSERT_TRUE(waitFor([&] { return web_->title() == "第二页" && !web_->isLoading(); }));
  EXPECT_EQ(delegate_->asked.back(), server_.url("/two"));
  web_->removeFromSuperview();
}

TEST_F(WebViewTest, CookiesGoToPagesAndComeBack) {
  NSHTTPCookie cookie;
  cookie.name = "session";
  cookie.value = "abc";
  cookie.domain = "127.0.0.1";
  bool set = false;
  WKHTTPCookieStore::shared().setCookie(cookie, [&] { set = true; });
  ASSERT_TRUE(waitFor([&] { return set; }));
  load(server_.url("/cookie"));
  EXPECT_EQ(web_->title(), "session=abc");
  std::vector<std::string> names;
  bool got = false;
  WKHTTPCookieStore::shared().getCookiesForURL(server_.url("/"), [&](std::vector<NSHTTPCookie> cookies) {
    for (auto& c : cookies) names.push_back(c.name + "=" + c.value);
    got = true;
  });
  ASSERT_TRUE(waitFor([&] { return got; }));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fromServer=1", "session=abc"}));
}

TEST_F(WebViewTest, OtherSchemesAreAskedThenFailUnfetchedAndDeadHostsFail) {
  for (const std::string url : {"tel://10086", "file:///etc/passwd", "javascript:alert(1)", "noscheme"}) {
    delegate_->events.clear();
    load(url);
    EXPECT_EQ(delegate_->events, std::vector<std::string>{"fail " + std::to_string(NSURLErrorUnsupportedURL)}) << url;
  }
  EXPECT_EQ(delegate_->asked.size(), 4u);
  EXPECT_EQ(web_->URL(), "");
  delegate_->events.clear();
  // A port the engine refuses fails instead of showing an empty page as if it had loaded.
  delegate_->events.clear();
  load("http://127.0.0.1:1/none");
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{
                                   "start", "fail " + std::to_string(WKWebView::kWebKitErrorCannotUseRestrictedPort)}));
  EXPECT_EQ(web_->URL(), "");
  delegate_->events.clear();
  std::string dead;
  {
    tk::HttpServer gone;
    dead = gone.url("/none");
  }
  load(dead);
  ASSERT_EQ(delegate_->events.size(), 2u) << ::testing::PrintToString(delegate_->events);
  EXPECT_EQ(delegate_->events[0], "start");
  EXPECT_EQ(delegate_->events[1].rfind("fail ", 0), 0u);
}

// A host pinned to a certificate trusts that certificate alone. The engine keeps every certificate it was ever
// handed for the host (and would take one the system's authorities vouch for): once the pin moves to another
// certificate, a page that still shows the old one is refused, unseen, while the new one loads.
TEST_F(WebViewTest, APinnedHostLoadsOnlyWithItsPinnedCertificate) {
  tk::TempDir dir;
  auto certificate = [&](const std::string& name) {
    const std::string pem = dir.path() + "/" + name + "-cert.pem", key = dir.path() + "/" + name + "-key.pem";
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
        "'/CN=" +
        name + "' -addext 'subjectAltName=IP:127.0.0.1' -keyout '" + key + "' -out '" + pem + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return std::pair{pem, key};
  };
  const auto [oldPem, oldKey] = certificate("old");
  const auto [newPem, newKey] = certificate("new");
  tk::cloud::TlsFront oldFront(server_.port(), oldPem, oldKey), newFront(server_.port(), newPem, newKey);
  ASSERT_TRUE(oldFront.ok() && newFront.ok());
  const std::string oldBase = "https://127.0.0.1:" + std::to_string(oldFront.port());
  const std::string newBase = "https://127.0.0.1:" + std::to_string(newFront.port());

  tv::trustCertificateForHost("127.0.0.1", oldPem);
  load(oldBase + "/two");
  EXPECT_EQ(web_->title(), "第二页");
  tv::trustCertificateForHost("127.0.0.1", newPem);
  delegate_->events.clear();
  load(oldBase + "/one");
  EXPECT_EQ(delegate_->events,
            (std::vector<std::string>{"start", "failed " + std::to_string(NSURLErrorServerCertificateUntrusted)}));
  EXPECT_NE(web_->title(), "Page & One");
  delegate_->events.clear();
  load(newBase + "/one");
  EXPECT_EQ(web_->title(), "Page & One");
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start", "commit " + newBase + "/one", "finish Page & One"}));
  // A load asked for the moment the refusal is told comes while the refused page is still being replaced:
  // nothing of that page or of its replacement is told after the new load begins.
  delegate_->events.clear();
  delegate_->afterFailure = [&] { web_->loadRequest(NSURLRequest(newBase + "/two")); };
  load(oldBase + "/two");
  ASSERT_TRUE(waitFor([&] { return web_->URL() == newBase + "/two" && !web_->isLoading(); }));
  EXPECT_EQ(web_->title(), "第二页");
  EXPECT_EQ(delegate_->events,
            (std::vector<std::string>{"start", "failed " + std::to_string(NSURLErrorServerCertificateUntrusted),
                                      "start", "commit " + newBase + "/two", "finish 第二页"}));
  tv::trustCertificateForHost("127.0.0.1", "");
}

// The engine's threads of this process by name (as the kernel keeps them, cut to 15 characters), " "-led.
std::string engineThreadsLeft() {
  const std::set<std::string> engines = {"tv-web", "ReceiveQueue", "ebsiteDataStore", "WebsiteDataStor",
                                         "HashSaltStorage"};
  std::string left;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream f(t.path() / "comm");
    std::string name;
    std::getline(f, name);
    if (engines.count(name)) left += " " + name;
  }
  return left;
}

// The engine's thread and the threads that serve its context (the connections to its processes, its data store)
// end with the process's other long-lived parts, before main returns, after a page has been shown. Run in a
// process of its own: the engine does not start again once it has ended.
TEST_F(WebViewTest, TheEngineAndItsContextsThreadsEndWithTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const tk::ChildTempDirs childFolders;
  EXPECT_EXIT(
      {
        alarm(60);
        load(server_.url("/one"));
        if (web_->title() != "Page & One") std::_Exit(3);
        web_.reset();
        runUntilIdle();
        tv::runProcessEnd();
        const std::string left = engineThreadsLeft();
        std::fprintf(stderr, "engine threads left:%s\n", left.empty() ? " none" : left.c_str());
        std::_Exit(left.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "engine threads left: none");
}

// The engine's own libraries, as their files are named (GLib, under them, may come into a test program with the
// test kit's fake Secret Service).
const char* const kEngineLibraries[] = {"libWPEWebKit-1.1.so", "libWPEBackend-fdo-1.0.so", "libwpe-1.0.so",
                                        "libsoup-3.0.so"};

// The engine and everything under it stay out of a process until its first page, which opens them and loads. Run
// in a process of its own: the libraries, once open, stay for the process.
TEST_F(WebViewTest, TheEngineLibrariesOpenWithTheFirstPage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const tk::ChildTempDirs childFolders;
  EXPECT_EXIT(
      {
        alarm(60);
        std::string open;
        for (const char* l : kEngineLibraries)
          if (tk::libraryMapped(l)) open += std::string(" ") + l;
        if (tv::media::webEngineLoaded()) open += " (loaded)";
        load(server_.url("/one"));
        const bool shown = web_->title() == "Page & One";
        const bool opened = tv::media::webEngineLoaded() && tk::libraryMapped("libWPEWebKit-1.1.so");
        std::fprintf(stderr, "open before the first page:%s; page shown %d, engine open %d\n",
                     open.empty() ? " none" : open.c_str(), int(shown), int(opened));
        web_.reset();
        runUntilIdle();
        tv::runProcessEnd();
        std::_Exit(open.empty() && shown && opened ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "open before the first page: none; page shown 1, engine open 1");
}

// Without the engine a page cannot load: its load fails as an unreachable host, a script fails, the cookie store
// answers empty, and the program goes on with nothing of the engine left open. Run in a process of its own.
TEST_F(WebViewTest, WithoutTheEngineLoadsFailAndTheProgramGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const tk::ChildTempDirs childFolders;
  EXPECT_EXIT(
      {
        alarm(60);
        tv::media::detail::setWebEngineFileForTest("libWPEWebKit-tollivane-missing.so.0");
        load(server_.url("/one"));
        bool scriptFailed = false;
        bool cookiesAnswered = false;
        web_->evaluateJavaScript(
            "1", [&](const Json::Value&, const std::shared_ptr<NSError>& e) { scriptFailed = e != nullptr; });
        WKHTTPCookieStore::shared().getCookiesForURL(server_.url("/one"),
                                                     [&](std::vector<NSHTTPCookie> c) { cookiesAnswered = c.empty(); });
        waitFor([&] { return scriptFailed && cookiesAnswered; });
        std::string events;
        for (const auto& e : delegate_->events) events += e + ";";
        std::fprintf(stderr, "events %s script failed %d, cookies %d, open %d%d, fetched %zu\n", events.c_str(),
                     int(scriptFailed), int(cookiesAnswered), int(tv::media::webEngineLoaded()),
                     int(tk::libraryMapped("libWPEWebKit")), server_.requests().size());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "events fail -1004; script failed 1, cookies 1, open 00, fetched 0");
}

TEST(HtmlTitleTest, TitleTextIsDecodedAndCollapsed) {
  struct Case {
    std::string html, title;
  } cases[] = {
      {"<title>a</title>", "a"},
      {"<TITLE lang=en>  a \n b </TITLE>", "a b"},
      {"<titles>x</titles><title>y</title>", "y"},
      {"<title>&lt;&#65;&#x4e2d;&gt; &bogus; &#99999999;</title>", "<A中> &bogus; &#99999999;"},
      {"<title>unterminated", ""},
      {"no title", ""},
  };
  for (auto& c : cases) EXPECT_EQ(tv::media::htmlTitle(c.html), c.title) << c.html;
}

}  // namespace
