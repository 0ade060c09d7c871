#include "BizAccSDK/Account.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "BizAccSDK/AccountSessionStore.h"
#include "BizAccSDK/BizAccCore.h"
#include "BizAccSDK/HVXMLHelp.h"
#include "platform/base/crypto.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "test_files.h"
#include "testkit/account/fake_account_server.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/foundation/http_server.h"

namespace {
struct Recorder : QLKAccountloginDelegate,
                  QLKAccountInitDelegate,
                  QLKPushDelegate,
                  QLKAccountGatewayDelegate,
                  QLKSubsystemGatewayDelegate,
                  QLKAccountDelegate,
                  QLKPushSwitchDelegate {
  std::mutex mu;
  std::vector<std::string> calls;
  void add(const std::string& c) {
    std::lock_guard<std::mutex> g(mu);
    calls.push_back(c);
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> g(mu);
    return calls;
  }
  void loginCallBackWithStatus(int s) override { add("login " + std::to_string(s)); }
  void accountInitSDKCallBack(int s) override { add("init " + std::to_string(s)); }
  void serverPushCallBack(int t, const std::vector<uint8_t>& d) override {
    add("push " + std::to_string(t) + " " + std::string(d.begin(), d.end()));
  }
  void getDeviceListPushCallBack(int t, const std::vector<uint8_t>& d) override {
    add("gateway " + std::to_string(t) + " " + std::to_string(d.size()));
  }
  void subsystemGatewayCallBack(int t, const std::vector<uint8_t>& d) override {
    add("subsystem " + std::to_string(t) + " " + std::to_string(d.size()));
  }
  void loginOnOtherDevice() override { add("elsewhere"); }
  void pushSDKCallBack(int r) override { add("switch " + std::to_string(r)); }
};

class AccountTest : public tk::FoundationTest {
 protected:
  void SetUp() override {
    Account::sharedAccountHelper().resetForTesting();
    rec_ = std::make_shared<Recorder>();
    auto& a = Account::sharedAccountHelper();
    a.setAccLoginDelegate(rec_);
    a.setAccInitdelegate(rec_);
    a.setPushDelegate(rec_);
    a.setGatewayDelegate(rec_);
    a.setSubsystemGatewayDelegate(rec_);
    a.setDelegate(rec_);
    a.setPushSwitchDelegate(rec_);
    getUrlObserver_ = NSNotificationCenter::defaultCenter().addObserverForName(
        "getUrl", NotificationObject(), [this](const NSNotification&) { getUrls_++; });
  }
  void TearDown() override {
    auto& a = Account::sharedAccountHelper();
    a.setAccLoginDelegate(nullptr);
    a.setAccInitdelegate(nullptr);
    a.setPushDelegate(nullptr);
    a.setSubsystemGatewayDelegate(nullptr);
    a.setDelegate(nullptr);
    a.setPushSwitchDelegate(nullptr);
    a.setHooks({});
  }
  std::string writeDocs(const std::string& name, const std::string& text) {
    tv::sandbox::prepare();
    std::string path = tv::sandbox::documents() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::shared_ptr<Recorder> rec_;
  std::shared_ptr<NSNotificationObserver> getUrlObserver_;
  std::atomic<int> getUrls_{0};
};

const char* kSixServices =
    "<root><retcode>0</retcode><domainlist>"
    "<domain name=\"deviceService\"><url>dev.example.com</url></domain>"
    "<domain name=\"accountService\"><url>acc.example.com:8080</url></domain>"
    "<domain name=\"alarmService\"><url>10.1.2.3</url></domain>"
    "<domain name=\"otherService\"><url>other.example.com</url></domain>"
    "<domain name=\"ThirdService\"><url>third.example.com</url></domain>"
    "<domain name=\"csPlay\"><url>cs.example.com</url></domain>"
    "</domainlist></root>";
}  // namespace

TEST_F(AccountTest, SixDomainsGiveSixKeysAndOneGetUrl) {
  HVXMLHelp::sharedInstance().parseFile(writeDocs("a.md", kSixServices));
  auto& d = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(d.stringForKey("deviceService"), "dev.example.com");
  EXPECT_EQ(d.stringForKey("accountService"), "acc.example.com:8080");
  EXPECT_EQ(d.stringForKey("alarmService"), "10.1.2.3");
  EXPECT_EQ(d.stringForKey("otherService"), "other.example.com");
  EXPECT_EQ(d.stringForKey("ThirdService"), "third.example.com");
  EXPECT_EQ(d.stringForKey("csPlay"), "cs.example.com");
  EXPECT_EQ(getUrls_.load(), 1);
  EXPECT_TRUE(d.objectForKey("dns").isNull());
}

TEST_F(AccountTest, PairingIsByPositionAndOnlyServiceHostsAreWritten) {
  auto& d = NSUserDefaults::standardUserDefaults();
  HVXMLHelp::sharedInstance().parseFile(
      writeDocs("b.md",
                "<root><domainlist>"
                "<domain name=\"deviceService\"><ip>1.1.1.1</ip><ip>2.2.2.2</ip></domain>"
                "<domain name=\"alarmService\"><url>dropped.example.com</url></domain>"
                "<domain name=\"downloadDNS\"><url>x.example.com</url></domain>"
                "<domain name=\"otherService\"><url>evil.example.com/../x?a=1</url></domain>"
                "</domainlist></root>"));
  EXPECT_EQ(d.stringForKey("deviceService"), "1.1.1.1");
  EXPECT_EQ(d.stringForKey("alarmService"), "2.2.2.2");
  // The third text pairs with "downloadDNS", which no file may set; the fourth with otherService; the last
  // has no name left.
  EXPECT_TRUE(d.objectForKey("downloadDNS").isNull());
  EXPECT_EQ(d.stringForKey("otherService"), "x.example.com");

  // A value that is not a host or an address is refused.
  HVXMLHelp::sharedInstance().parseFile(writeDocs(
      "d.md",
      "<root><domainlist><domain name=\"ThirdService\"><url>a.example.com/../b</url></domain></domainlist></root>"));
  EXPECT_TRUE(d.objectForKey("ThirdService").isNull());

  // A broken file stops the parse: keys before the error stay, no "getUrl".
  int before = getUrls_.load();
  HVXMLHelp::sharedInstance().parseFile(
      writeDocs("c.md", "<root><domainlist><domain name=\"csPlay\"><url>cs2.example.com</url></domain><broken>"));
  EXPECT_EQ(d.stringForKey("csPlay"), "cs2.example.com");
  EXPECT_EQ(getUrls_.load(), before);
}

// The pages' addresses (help, the maker's website, the store's start) are kept as web addresses, nothing else.
TEST_F(AccountTest, PageDomainsKeepOnlyWebAddresses) {
  auto& d = NSUserDefaults::standardUserDefaults();
  const struct {
    const char* name;
    const char* value;
    bool kept;
  } cases[] = {{"help", "https://help.example.com/faq?plat=1", true},
               {"quenlar", "http://www.example.com", true},
               {"mall", "http://10.1.2.3:8080/shop/index.html", true},
               {"mall", "javascript:alert(1)", false},
               {"help", "file:///etc/passwd", false},
               {"quenlar", "http://exa mple.com/", false},
               {"help", "https://", false},
               {"mall", "shop.example.com", false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    d.removeObjectForKey(c.name);
    HVXMLHelp::sharedInstance().parseFile(
        writeDocs("p" + std::to_string(n++) + ".md", std::string("<root><domainlist><domain name=\"") + c.name +
                                                         "\"><url>" + c.value + "</url></domain></domainlist></root>"));
    if (c.kept)
      EXPECT_EQ(d.stringForKey(c.name), c.value);
    else
      EXPECT_TRUE(d.objectForKey(c.name).isNull());
  }
  // A page address is no service host.
  HVXMLHelp::sharedInstance().parseFile(writeDocs(
      "q.md",
      "<root><domainlist><domain name=\"alarmService\"><url>http://a.example.com/</url></domain></domainlist></root>"));
  EXPECT_TRUE(d.objectForKey("alarmService").isNull());
}

TEST_F(AccountTest, ThreeFailedDownloadsUseTheBundledCopy) {
  tk::HttpServer server;
  server.route("GET", "/publicService/ipManage/getaccdns.do", tk::HttpServer::Response{500, {}, "no"});
  foundation().useScratchBundle();
  foundation().writeBundleFile("getaccdns.txt", kSixServices);
  auto& a = Account::sharedAccountHelper();
  a.settings().domesticListBase = server.url("");
  a.downLoadDNSConfig();
  ASSERT_TRUE(runUntil([&] { return getUrls_.load() == 1; }));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  for (auto& r : reqs) {
    ASSERT_EQ(r.query.rfind("ran=", 0), 0u);
    EXPECT_EQ(r.query.find_first_not_of("0123456789", 4), std::string::npos);
  }
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("downloadDNS"));
  EXPECT_EQ(slurp(a.getDNSPath()), kSixServices);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("csPlay"), "cs.example.com");

  // The try count is not reset: a later download makes one try before it falls back.
  a.downLoadDNSConfig();
  ASSERT_TRUE(runUntil([&] { return getUrls_.load() == 2; }));
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(AccountTest, TheAddressListURLIsFixedAtTheFirstUse) {
  auto& a = Account::sharedAccountHelper();
  a.settings().domesticListBase = "https://home.example";
  a.settings().internationalListBase = "https://world.example";
  struct Case {
    bool international, testList;
    std::string url;
  } cases[] = {
      {false, false, "https://home.example/publicService/ipManage/getaccdns.do"},
      {false, true, "https://home.example/publicService/ipManaget/getaccdns.do"},
      {true, true, "https://world.example/publicService/ipManage/getaccdns.do"},
  };
  for (const auto& c : cases) {
    a.resetForTesting();
    a.setHooks({[&] { return c.international; }, nullptr});
    NSUserDefaults::standardUserDefaults().setBool(c.testList, "adPushTest");
    EXPECT_EQ(a.addressListURL(), c.url);
    NSUserDefaults::standardUserDefaults().setBool(!c.testList, "adPushTest");
    EXPECT_EQ(a.addressListURL(), c.url);
  }
}

TEST_F(AccountTest, ADownloadedListReplacesTheFile) {
  tk::HttpServer server;
  server.route("GET", "/publicService/ipManage/getaccdns.do",
               tk::HttpServer::Response{200, {{"Content-Type", "text/plain"}}, kSixServices});
  writeDocs("accountServiceConfig.md", "old");
  auto& a = Account::sharedAccountHelper();
  a.settings().domesticListBase = server.url("");
  a.downLoadDNSConfig();
  ASSERT_TRUE(runUntil([&] { return getUrls_.load() == 1; }));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("downloadDNS"));
  EXPECT_EQ(slurp(a.getDNSPath()), kSixServices);
}

// A reply far longer than any address list is no list: it fails as a download does, and the bundled copy follows.
TEST_F(AccountTest, AnAddressListPastItsBoundFailsAsADownload) {
  tk::HttpServer server;
  server.route(
      "GET", "/publicService/ipManage/getaccdns.do",
      tk::HttpServer::Response{200, {{"Content-Type", "text/plain"}}, kSixServices + std::string(256 << 10, ' ')});
  foundation().useScratchBundle();
  foundation().writeBundleFile("getaccdns.txt", kSixServices);
  auto& a = Account::sharedAccountHelper();
  a.settings().domesticListBase = server.url("");
  a.downLoadDNSConfig();
  ASSERT_TRUE(runUntil([&] { return getUrls_.load() == 1; }));
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("downloadDNS"));
  EXPECT_EQ(slurp(a.getDNSPath()), kSixServices);
}

TEST_F(AccountTest, GatewayRepliesRouteBySubsystemByte) {
  auto& a = Account::sharedAccountHelper();
  struct Case {
    std::vector<uint8_t> frame;
    std::string call;
  } cases[] = {
      {{1, 2, 18, 4, 5}, "gateway 7 5"},
      {{1, 2, 19, 4}, "subsystem 7 4"},
      {{1, 2, 20, 4}, ""},
      {{1, 2, 19}, ""},
  };
  for (const auto& c : cases) {
    rec_->calls.clear();
    std::string b64 = tv::base64Encode(c.frame.data(), c.frame.size());
    a.onServerPush(7, reinterpret_cast<const uint8_t*>(b64.c_str()), static_cast<uint32_t>(b64.size()));
    EXPECT_EQ(rec_->all(), c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
  }
  rec_->calls.clear();
  a.onServerPush(7, reinterpret_cast<const uint8_t*>("!!!not base64"), 13);
  EXPECT_TRUE(rec_->all().empty());
}

TEST_F(AccountTest, OtherPushesGoToThePushDelegateWithADebugToast) {
  auto& a = Account::sharedAccountHelper();
  std::vector<std::string> toasts;
  a.setHooks({nullptr, [&](const std::string& t) { toasts.push_back(t); }});
  NSUserDefaults::standardUserDefaults().setBool(true, "logDebug");
  std::string text = "{\"atype\":\"14\"}";
  a.onServerPush(5, reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(toasts, std::vector<std::string>{"收到报警" + text});
  EXPECT_EQ(rec_->all(), std::vector<std::string>{"push 5 " + text});
}

TEST_F(AccountTest, LoginResultsKeepTheSessionInTheSecureStore) {
  auto& a = Account::sharedAccountHelper();
  a.onLoginResult(1, 0, "S1", "B1");
  EXPECT_EQ(a.loginStatus(), 1);
  EXPECT_EQ(AccountSessionStore::userSession(), "S1");
  EXPECT_EQ(AccountSessionStore::nimbrelUserSession(), "B1");
  a.onLoginResult(1, 3, "S2", "B2");
  EXPECT_EQ(AccountSessionStore::userSession(), "S1");
  a.onSessionUpdate("S3");
  EXPECT_EQ(AccountSessionStore::userSession(), "S3");
  EXPECT_EQ(rec_->all(), (std::vector<std::string>{"login 0", "login 3"}));
  // Nothing of the session reaches the plain settings file.
  NSUserDefaults::standardUserDefaults().synchronize();
  EXPECT_EQ(slurp(NSUserDefaults::standardUserDefaults().filePath()).find("S3"), std::string::npos);
}

TEST_F(AccountTest, TheAccountLogStartsWithItsName) {
  auto& a = Account::sharedAccountHelper();
  tv::sandbox::prepare();
  a.writefile("one");
  a.writefile("two");
  EXPECT_EQ(slurp(tv::sandbox::documents() + "/AccountLOGPath.md"), "AccountLOGPath.md\none\ntwo");
}

// Starts the process's session client: run under ctest, each test has its own process.
TEST_F(AccountTest, EndToEndLoginAgainstTheFakeServer) {
  tk::FakeAccountServer server("127.0.0.2");
  ASSERT_TRUE(server.ok());
  writeDocs("accountServiceConfig.md", "<root><retcode>0</retcode><domainlist><domain name=\"" +
                                           BizAccAccessHostName() + "\" port=\"" + std::to_string(server.port()) +
                                           "\" timeout=\"5\"><ip>127.0.0.2</ip></domain></domainlist></root>");
  auto& a = Account::sharedAccountHelper();
  a.BizAccInitWithappid(1);
  if (a.configDownSuccess() == -5) GTEST_SKIP() << "an earlier test of this process started the client";
  EXPECT_EQ(a.configDownSuccess(), 0);
  EXPECT_EQ(a.BizAccUpdatePushSwitch(1), -1);
  EXPECT_EQ(a.BizAccOnline("alice", "pa55word", ""), 0);
  EXPECT_EQ(a.loginStatus(), 0);
  ASSERT_TRUE(runUntil([&] { return a.loginStatus() == 1; }));
  EXPECT_EQ(AccountSessionStore::userSession().size(), 64u);
  EXPECT_EQ(a.BizAccUpdatePushSwitch(1), 0);
  ASSERT_TRUE(runUntil([&] {
    auto c = rec_->all();
    return std::find(c.begin(), c.end(), "switch 0") != c.end();
  }));
  server.sendRemoteLogin(1, "x", 0);
  ASSERT_TRUE(runUntil([&] {
    auto c = rec_->all();
    return std::find(c.begin(), c.end(), "elsewhere") != c.end();
  }));
  a.BizAccInitWithappid(1);
  EXPECT_EQ(a.configDownSuccess(), -5);
  // The client's lines reach the account log on the main queue; none holds the password.
  runUntilIdle();
  std::string log = slurp(tv::sandbox::documents() + "/AccountLOGPath.md");
  EXPECT_NE(log.find("[LIB]BizAccInit reinit"), std::string::npos);
  EXPECT_EQ(log.find("pa55word"), std::string::npos);
  EXPECT_EQ(log.find(AccountSessionStore::userSession()), std::string::npos);
  a.BizAccTerm();
}
