#include "platform/media/web_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class Recorder : public WKNavigationDelegate {
 public:
  std::vector<std::string> events;
  std::vector<std::string> asked;
  void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& a,
                                       std::function<void(WKNavigationActionPolicy)> decide) override {
    asked.push_back(a.request.URL);
    decide(a.request.URL.find("/blocked") == std::string::npos ? WKNavigationActionPolicyAllow
                                                               : WKNavigationActionPolicyCancel);
  }
  void didStartProvisionalNavigation(WKWebView&) override { events.push_back("start"); }
  void didCommitNavigation(WKWebView& w) override { events.push_back("commit " + w.URL()); }
  void didFinishNavigation(WKWebView& w) override { events.push_back("finish " + w.title()); }
  void didFailProvisionalNavigation(WKWebView&, const NSError& e) override {
    events.push_back("fail " + std::to_string(e.code));
  }
};

class WebViewTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    server_.route("GET", "/one",
                  tk::HttpServer::Response{200,
                                           {{"Content-Type", "text/html"}},
                                           "<html><head><TITLE>\n  Page &amp; One </TITLE></head>"
                                           "<script>document.title='hacked'</script></html>"});
    server_.route("GET", "/two", tk::HttpServer::Response{200, {}, "<title>第二页</title>"});
    server_.route("GET", "/blocked", tk::HttpServer::Response{200, {}, "<title>never</title>"});
    web_ = std::make_shared<WKWebView>(CGRectMake(0, 0, 320, 480));
    web_->navigationDelegate = delegate_;
  }
  void load(const std::string& url) {
    web_->loadRequest(NSURLRequest(url));
    foundation().runUntil([&] { return !web_->isLoading(); });
    runUntilIdle();
  }
  tk::HttpServer server_;
  std::shared_ptr<WKWebView> web_;
  std::shared_ptr<Recorder> delegate_ = std::make_shared<Recorder>();
};

TEST_F(WebViewTest, LoadsInOrderSkipsRefusedNavigationsGoesBackAndAnswersTheTitle) {
  std::vector<std::string> titles;
  web_->titleObserver = [&](const std::string& t) { titles.push_back(t); };
  load(server_.url("/one"));
  load(server_.url("/blocked"));
  load(server_.url("/two"));
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start", "commit " + server_.url("/one"), "finish Page & One",
                                                         "start", "commit " + server_.url("/two"), "finish 第二页"}));
  EXPECT_EQ(delegate_->asked.size(), 3u);
  EXPECT_EQ(server_.requests().size(), 2u);  // the refused page was never fetched
  ASSERT_TRUE(web_->canGoBack());
  web_->goBack();
  foundation().runUntil([&] { return !web_->isLoading(); });
  EXPECT_EQ(web_->title(), "Page & One");
  EXPECT_FALSE(web_->canGoBack());
  EXPECT_EQ(titles, (std::vector<std::string>{"Page & One", "第二页", "Page & One"}));

  Json::Value answer;
  std::shared_ptr<NSError> scriptError;
  web_->evaluateJavaScript("document.title;",
                           [&](const Json::Value& v, const std::shared_ptr<NSError>&) { answer = v; });
  web_->evaluateJavaScript("document.title='x'",
                           [&](const Json::Value&, const std::shared_ptr<NSError>& e) { scriptError = e; });
  runUntilIdle();
  EXPECT_EQ(answer.asString(), "Page & One");
  EXPECT_TRUE(scriptError);
  EXPECT_EQ(web_->title(), "Page & One");  // no page script ever ran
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
  load("http://127.0.0.1:1/none");
  ASSERT_EQ(delegate_->events.size(), 2u);
  EXPECT_EQ(delegate_->events[0], "start");
  EXPECT_EQ(delegate_->events[1].rfind("fail ", 0), 0u);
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
