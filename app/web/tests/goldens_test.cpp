// Golden pictures of the web, help, about, log, cache, feedback and status pages and of the advert views, at the
// default screen profile in English.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/devices/HVSettingTableViewCell.h"
#include "app/uikit/HVTopAdMapView.h"
#include "app/web/HVAboutOurViewController.h"
#include "app/web/HVBannerWebViewController.h"
#include "app/web/HVClearCacheViewController.h"
#include "app/web/HVGetSeverViewController.h"
#include "app/web/HVMyHelpViewController.h"
#include "app/web/HVTucaoViewController.h"
#include "app/web/HVWebViewController.h"
#include "app/web/QLKLogListViewController.h"
#include "app/web/tests/web_fixture.h"
#include "platform/foundation/file_manager.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

// A loopback port that takes connections but never answers: a page loading from it stays blank and waiting,
// whatever the machine's speed (a closed port's refusal could land before or after a shot).
class SilentPort {
 public:
  // Binds with port 0, so the system picks a free port, which getsockname then reads back. If a
  // step fails the port stays 0, and the test checks for that before using it.
  SilentPort() {
    // Close-on-exec keeps the socket out of the processes the web engine starts; a copy held there
    // would keep the port open after the destructor.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Nothing calls accept: the system completes the connection from the backlog, so the client is
    // connected and then waits for an answer.
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentPort() {
    if (fd_ >= 0) close(fd_);
  }
  // Two copies would close the same descriptor twice, and the second close could hit a descriptor
  // opened since.
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

using webtest::kHtml;
using webtest::WebTest;

class WebGoldens : public WebTest {
 protected:
  // The route exists before a test can push a page that loads it.
  WebGoldens() {
    server.route("GET", "/page",
                 tk::HttpServer::Response{200, kHtml,
                                          "<html><body style='margin:0;font:16px sans-serif'><title>Cloud storage"
                                          "</title><div style='background:#21c9b8;height:80px'></div>"
                                          "<p style='margin:12px'>Plans</p></body></html>"});
  }
  // The engine may draw a blank frame before the page's layout: wait for the page's teal band at its top.
  static bool bandDrawn(const WKWebView& web) {
    // The lowest byte is alpha, so the shift leaves red, green and blue: 0x21c9b8ff becomes
    // 0x21c9b8. Point (4, 4) lies inside the band, which is 80 high and starts at the corner
    // because the body has no margin.
    auto contents = web.contentsImage();
    return contents && (contents->pixelRGBA(4, 4) >> 8) == 0x21c9b8;
  }
  // Renders the whole window after five seconds of run loop, so views that move on a timer have
  // moved by then.
  std::shared_ptr<UIImage> shot() {
    ProgressHUD::dismiss();
    runForMs(5000);  // toasts and indicators gone
    return tv::renderView(window());
  }
};

TEST_F(WebGoldens, WebPages) {
  auto page = std::make_shared<HVWebViewController>();
  page->link = NSURLRequest(url("/page"));
  page->isCloudStorageBuy = true;
  page->haveRightBtn = true;
  push(page);
  // A finished load does not mean a drawn page, so both are awaited; either alone could give a
  // picture with a blank web view.
  ASSERT_TRUE(waitFor([&] { return page->loadSuccess && bandDrawn(*page->wkWebView); }));
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_page"));
  page->ShowCloudHelp();
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_page_help"));
  // Hidden before the banner page is pushed, so the help does not cover the next picture.
  page->helpAlert->hide();

  auto banner = std::make_shared<HVBannerWebViewController>();
  banner->indexUrl = url("/page");
  push(banner);
  // The title comes from the loaded document, so it shows that the load got as far as the page's
  // head.
  ASSERT_TRUE(waitFor([&] { return banner->title() == "Cloud storage" && bandDrawn(*banner->wkWebView); }));
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_banner"));
}

TEST_F(WebGoldens, HelpAndAbout) {
  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  // Stored before the help page is made, which takes its address from this setting.
  NSUserDefaults::standardUserDefaults().setObject("http://127.0.0.1:" + std::to_string(silent.port()) + "/help",
                                                   web::kHelp);
  auto help = std::make_shared<HVMyHelpViewController>();
  push(help);
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_help_chat"));
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // The silent port would leave this load pending for as long as the socket is open.
  help->wkwebView->stopLoading();
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_help"));

  auto about = std::make_shared<HVAboutOurViewController>();
  push(about);
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_about"));
  about->showpassword();
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_about_code"));
  // Each alert is hidden before the next opens, so a picture holds one at a time.
  about->alertView->hide();
  about->showEQView();
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_about_share"));
  about->eqAlert->hide();
}

TEST_F(WebGoldens, LogViewer) {
  tv::writeFileAtomically(tv::sandbox::documents() + "/AccountLOGPath.md",
                          std::string("AccountLOGPath.md\n[2026-12-18 10:00:00][NET]NetInit OK\n[2026-12-18 "
                                      "10:00:01][Core]CoreInit OK"));
  writeDocument("NimbrelLOG/dl.log", 10);
  // A file in a subfolder, so the folder picture shows nested entries as well as plain ones.
  writeDocument("NimbrelLOG/run/20261218.log", 10);
  auto list = std::make_shared<QLKLogListViewController>();
  push(list);
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_log_list"));
  // Row 3 is the account log written above, and row 5 below is the log folder.
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 3});
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_log_show"));
  nav->popViewControllerAnimated(false);
  list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 5});
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_log_folder"));
  nav->popViewControllerAnimated(false);
  // Called with fixed values instead of selecting the row, since real addresses would change the
  // picture from one machine to the next.
  list->showDeviceInformation("ab12cd", "192.168.1.20", R"({"ip":"203.0.113.7"})");
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_log_device"));
}

TEST_F(WebGoldens, ClearCacheFeedbackAndStatusQuery) {
  writeDocument("imageFold/a.jpg", 2048);
  writeDocument("NimbrelLifeCloudAlarmImage/b.jpg", 1500);
  auto cache = std::make_shared<HVClearCacheViewController>();
  push(cache);
  // Tag 502 is the button of row 2, the cloud pictures: 1500 bytes, or 1.46 KB to free.
  cache->selectAction(std::dynamic_pointer_cast<UIButton>(cache->view()->viewWithTag(502)));
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_clear_cache"));
  nav->popViewControllerAnimated(false);

  auto feedback = std::make_shared<HVTucaoViewController>();
  push(feedback);
  feedback->textView->setText("The live page could show the battery.");
  // Setting the text in code does not call the text view's delegate, so the page is told by hand
  // as if the user had typed.
  feedback->textViewDidChange(*feedback->textView);
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_feedback"));
  // An empty field makes submitAdvice answer with a tip, and that tip must outlast the five
  // seconds shot() waits.
  feedback->textfield->setText("");
  feedback->submitAdvice();
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_feedback_tip"));
  nav->popViewControllerAnimated(false);

  auto status = std::make_shared<HVGetSeverViewController>();
  push(status);
  status->passWordSure->setText("13900000001");
  // Fills in the answer of a query that is never sent; the table therefore has to be added and
  // reloaded by hand below.
  status->infoArr = Json::Value(Json::arrayValue);
  for (const char* service : {"Cloud storage", "Alarm push"}) {
    Json::Value row(Json::objectValue);
    row["contact"] = "13900000001";
    row["serviceName"] = service;
    row["status"] = "running";
    status->infoArr.append(row);
  }
  status->view()->addSubview(status->tableViewList);
  status->tableViewList->reloadData();
  EXPECT_TRUE(tk::matchesGolden(shot(), "web_status_query"));
}

TEST_F(WebGoldens, AdvertViewsAndTheSettingsCell) {
  auto holder = std::make_shared<UIViewController>();
  push(holder);
  holder->view()->setBackgroundColor(UIColor::whiteColor());
  const double W = holder->view()->bounds().size.width;
  auto images = std::make_shared<HVTopAdMapView::ImageArray>(HVTopAdMapView::ImageArray{
      std::string("devAdv_default"), std::string("icon_Scene_graph"), std::string("icon_cloud_photo")});
  // 375 / 2.57 is about 146, the banner height the scroller's own tests use.
  auto banner = HVTopAdMapView::initWithFrame(CGRectMake(0, 15, W, W / 2.57), images);
  holder->view()->addSubview(banner);
  auto cell = std::make_shared<HVSettingTableViewCell>(UITableViewCellStyleSubtitle, "cellIndentifiy");
  const double h = web::shortSide() * 136 / 720;
  cell->setFrame(CGRectMake(0, 200, W, h));
  // Path {1, 1} takes the third title, "Network MTU", so the cell shows a value instead of a
  // switch.
  cell->updateCellFrame(W, h, {1, 1}, {"Mobile network", "Push", "Network MTU", "Gesture", "Clear cache"},
                        {"a", "b", "The packet size of the device links", "d", "e"});
  holder->view()->addSubview(cell);
  runUntilIdle();
  // Rendered directly and not through shot(), whose five seconds would let the banner turn to
  // another picture.
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "web_banner_cell"));
  banner->removeFromSuperview();
  cell->removeFromSuperview();

  auto popup = HVADView::initWithFrame(window()->bounds());
  // Holds two numbers, 30 and 3. The text of 3 first occurs inside 30, so the separate 3 stays
  // plain in the picture.
  popup->updateTipShow("Cloud storage", 0, "Go", "Save 30% on 3 months");
  window()->addSubview(popup);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "web_advert_popup"));
  popup->removeFromSuperview();
}

}  // namespace
