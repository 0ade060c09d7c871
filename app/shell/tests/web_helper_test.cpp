/*
 * Drives the web helper against a test HTTP server and checks what its success and failure blocks
 * receive, and in what order. The fixture's call() routes a canned reply, sends one plain or
 * upload request, and returns a log that the blocks and the showErrorTip observer share. Other
 * checks read the requests the server recorded, the helper's in-flight table or the isDirect
 * default. The helper is a shared instance, so its state carries over from test to test. The
 * error-text and model tests at the end send no request.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVBaseModel.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {
// Members are destroyed in reverse order, so the observer handle tip_ goes before log_, which its
// block writes to through this.
class WebHelperTest : public tk::FoundationTest {
 protected:
  void SetUp() override {
    // Requests an earlier test of this process left in flight are no longer anybody's.
    for (const auto& [command, url] : HVAFNetWorkingHelp::sharedAFNetWorking().requestDict())
      HVAFNetWorkingHelp::sharedAFNetWorking().finish(command);
    tip_ = NSNotificationCenter::defaultCenter().addObserverForName(
        "showErrorTip", NotificationObject(), [this](const NSNotification&) { log_.push_back("tip"); });
  }
  // Runs one request to `route` and returns what the blocks saw, in order.
  std::vector<std::string> call(const tk::HttpServer::Response& reply, bool withData = false) {
    // The reply is routed for both verbs, so a caller chooses between plain request and upload
    // with withData alone.
    server_.route("GET", "/svc/x.do", reply);
    server_.route("POST", "/svc/x.do", reply);
    log_.clear();
    // Both blocks set this, so a failure ends the wait as promptly as a success does.
    bool done = false;
    auto ok = [&](const Json::Value& data) {
      // Null is logged as a bare word; any other value goes through toStyledString, which ends in
      // a line break that the expected texts must include.
      log_.push_back("success " + (data.isNull() ? std::string("null") : data.toStyledString()));
      done = true;
    };
    auto bad = [&](const HVNetError& e) {
      log_.push_back("failure " + std::to_string(e.code) + " " + e.errormsg);
      done = true;
    };
    auto& h = HVAFNetWorkingHelp::sharedAFNetWorking();
    Json::Value params;
    params["sid"] = "s e/s";
    if (withData)
      h.postWithUrl(server_.url("/svc/x.do"), "/x.do", params, {1, 2, 3}, ok, bad);
    else
      h.requestWithUrl(server_.url("/svc/x.do"), "/x.do", params, ok, bad);
    EXPECT_TRUE(runUntil([&] { return done; }));
    // Draining the loop after the first block lets a late tip or a second block call still reach
    // the log, where the comparison would expose it.
    runUntilIdle();
    return log_;
  }
  tk::HttpServer server_;
  std::vector<std::string> log_;
  std::shared_ptr<NSNotificationObserver> tip_;
};

using V = std::vector<std::string>;
}  // namespace

TEST_F(WebHelperTest, EnvelopeOutcomes) {
  const std::string unreachable = NSLocalizedString("HVNetError-01");
  // A key without an entry comes back as itself. Without this check, the code -1 cases could not
  // tell a real text from a missing one.
  ASSERT_NE(unreachable, "HVNetError-01");
  Json::Value replaced(Json::arrayValue);
  // EF BF BD is U+FFFD in UTF-8, so this is the array expected for the reply whose string holds
  // the stray byte FF.
  replaced.append("a\xEF\xBF\xBD");
  // Each case pairs one reply with the whole log it must produce. A code sent as the text "403" is
  // read as the number 403 and posts the tip before the failure block runs; an empty code is read
  // as 0 and posts no tip.
  struct Case {
    const char* what;
    tk::HttpServer::Response reply;
    // The two kinds of request differ on null data: a plain one turns it into failure 400, while
    // an upload passes null to its success block.
    bool withData;
    V want;
  } cases[] = {
      {"data", tk::webOk("[1]"), false, {"success [\n\t1\n]\n"}},
      {"null data, plain", tk::webOk("null"), false, {"failure 400 The server had a problem, please try again later"}},
      {"null data, upload", tk::webOk("null"), true, {"success null"}},
      {"403 as text", tk::webError("\"403\"", "expired"), false, {"tip", "failure 403 expired"}},
      {"no code", tk::webError("", "x"), false, {"failure 0 x"}},
      {"code without a text", tk::webError("299", "bad"), false, {"failure 299 bad"}},
      {"no root",
       tk::webRaw(200, "application/json", "[1,2]"),
       false,
       {"failure 0 The request failed. Check the network and try again"}},
      // No usable reply: code -1, whose text the table gives (the bare "HVNetError" only without one).
      {"HTTP 500", tk::webRaw(500, "application/json", "{}"), false, {"failure -1 " + unreachable}},
      {"not JSON", tk::webRaw(200, "text/html", "<html>"), false, {"failure -1 " + unreachable}},
      {"content type", tk::webRaw(200, "image/png", "{}"), false, {"failure -1 " + unreachable}},
      // Past the JSON reader's own nesting limit (where it throws), past the reply's size bound, or cut short: no
      // usable reply either.
      {"nested 1001 deep",
       tk::webOk(std::string(1001, '[') + std::string(1001, ']')),
       false,
       {"failure -1 " + unreachable}},
      {"past the size bound",
       tk::webOk("\"" + std::string(HVAFNetWorkingHelp::kMaxReplyBytes, 'x') + "\""),
       false,
       {"failure -1 " + unreachable}},
      {"cut short",
       tk::webRaw(200, "application/json", R"({"root":{"result":"true","data":[1,)"),
       false,
       {"failure -1 " + unreachable}},
      // A byte that is no UTF-8 does not cost the reply: it reads as the replacement character.
      {"no UTF-8", tk::webOk("[\"a\xFF\"]"), false, {"success " + replaced.toStyledString()}},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the case's label tells which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(call(c.reply, c.withData), c.want) << c.what;
}

// The flag is set once and must survive the first two calls, so the call that clears it has to
// come last.
TEST_F(WebHelperTest, IsDirectIsClearedByEveryPlainReplyOnly) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "isDirect");
  // A 502 gives the helper no usable reply, so the flag stays.
  call(tk::webRaw(502, "application/json", "{}"));
  EXPECT_TRUE(d.boolForKey("isDirect"));
  // Uploads leave the flag alone even when they succeed.
  call(tk::webOk("{}"), true);
  EXPECT_TRUE(d.boolForKey("isDirect"));
  // An error envelope is still a reply: the plain request clears the flag although its failure
  // block runs.
  call(tk::webError("1", "x"));
  EXPECT_FALSE(d.boolForKey("isDirect"));
}

TEST_F(WebHelperTest, ParametersGoInTheQueryAndUploadsAsMultipart) {
  call(tk::webOk("1"));
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // In the query the blank becomes %20 while the slash stays as it is.
  EXPECT_EQ(reqs[0].query, "sid=s%20e/s");
  call(tk::webOk("1"), true);
  reqs = server_.requests();
  // The server keeps its record across calls, so the upload is the second entry, not the first.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_NE(reqs[1].header("content-type").find("multipart/form-data"), std::string::npos);
}

TEST_F(WebHelperTest, AFormPostCarriesItsParametersInTheBodyOnly) {
  server_.route("POST", "/svc/token", tk::webOk("{\"access_token\":\"t\"}"));
  Json::Value params;
  params["client_id"] = "id 1";
  // The ampersand would split the form field if it went out raw; the body check below expects it
  // as %26.
  params["client_secret"] = "s3cret&x";
  Json::Value got;
  // The failure block sets this too, so a failed request shows up at the access_token check
  // instead of as a timeout.
  bool done = false;
  HVAFNetWorkingHelp::sharedAFNetWorking().postFormWithUrl(
      server_.url("/svc/token"), server_.url("/svc/token"), params,
      [&](const Json::Value& data) {
        got = data;
        done = true;
      },
      [&](const HVNetError&) { done = true; });
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(got["access_token"].asString(), "t");
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].query, "");
  // The query is already known to be empty; this looks through the whole request target, so the
  // secret cannot hide in the path either.
  EXPECT_EQ(reqs[0].target.find("s3cret"), std::string::npos);
  EXPECT_NE(reqs[0].header("content-type").find("application/x-www-form-urlencoded"), std::string::npos);
  EXPECT_NE(reqs[0].body.find("client_secret=s3cret%26x"), std::string::npos) << reqs[0].body;
}

TEST_F(WebHelperTest, InFlightTableKeepsOneEntryPerCommand) {
  tk::HttpServer::Response held = tk::webOk("1");
  // A stalled reply keeps the requests in flight while the table is inspected.
  held.stall = true;
  server_.route("GET", "/slow", held);
  auto& h = HVAFNetWorkingHelp::sharedAFNetWorking();
  int failures = 0;
  // The two requests share the command "/dev.do" but differ in their query, which shows whose
  // address the table holds. The success block is null since no success is expected.
  auto t1 = h.requestWithUrl(server_.url("/slow?1"), "/dev.do", Json::Value(), nullptr, [&](auto&) { failures++; });
  auto t2 = h.requestWithUrl(server_.url("/slow?2"), "/dev.do", Json::Value(), nullptr, [&](auto&) { failures++; });
  h.requestWithUrl(server_.url("/slow"), "/alarmManage/alarmListData.do", Json::Value(), nullptr,
                   [&](auto&) { failures++; });
  auto table = h.requestDict();
  // Three requests are running, yet there is one entry: the second "/dev.do" replaced the first,
  // and the alarm list command is not recorded.
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table["/dev.do"], server_.url("/slow?2"));
  t1->cancel();
  ASSERT_TRUE(runUntil([&] { return failures == 1; }));
  // Entries are removed by command, so the end of the first request also takes out the entry of
  // the second, which is still running.
  EXPECT_TRUE(h.requestDict().empty());
  t2->cancel();
  server_.releaseStalled();
  // The count reaches 3 only when the cancelled requests and the released one have all reported
  // through their failure blocks.
  ASSERT_TRUE(runUntil([&] { return failures == 3; }));
}

TEST_F(WebHelperTest, ErrorTextsComeFromTheStringTable) {
  // The scratch bundle has to be in place before the strings file is written, so that the lookups
  // below see these four entries.
  foundation().useScratchBundle();
  foundation().writeBundleFile("en.lproj/Localizable.strings",
                               "\"HVNetError400\" = \"Busy\";\n\"HVNetError005\" = \"Five\";\n"
                               "\"HVNetError\" = \"Failed\";\n\"服务器异常\" = \"Server trouble\";\n");
  EXPECT_EQ(HVNetError(400, "server", Json::Value()).errormsg, "Busy");
  // The code is padded to three digits in the key: 5 looks up "HVNetError005".
  EXPECT_EQ(HVNetError(5, "server", Json::Value()).errormsg, "Five");
  // Code 6 has no entry, so the server's own message is shown.
  EXPECT_EQ(HVNetError(6, "server", Json::Value()).errormsg, "server");
  // A failure without a reply, or without a message, shows the helper's text, never its key.
  EXPECT_EQ(HVNetError().errormsg, "Failed");
  EXPECT_EQ(HVNetError(7, "", Json::Value()).errormsg, "Failed");
  // The server's message is itself tried as a key, which is how a fixed server text gets
  // translated.
  EXPECT_EQ(HVNetError(8, "服务器异常", Json::Value()).errormsg, "Server trouble");
  EXPECT_EQ(HVNetError().code, -1);
}

namespace {
struct Device : HVBaseModel {
  std::string deviceGuid, online;
  Json::Value extra;
  const HVFieldTable& fields() const override {
    // The table is built on the first call and shared by every Device; it refers to fields through
    // member pointers, so it is tied to no instance.
    static const HVFieldTable t = {{"deviceGuid", textField(&Device::deviceGuid)},
                                   {"online", textField(&Device::online)},
                                   {"extra", valueField(&Device::extra)}};
    return t;
  }
};
}  // namespace

TEST(HVBaseModel, FillsDeclaredKeysAndSkipsOthers) {
  Device d;
  Json::Value v;
  v["deviceGuid"] = "AB123";
  // A number given to a text field is stored as its text, here "1"; a value field such as extra
  // keeps the JSON structure.
  v["online"] = 1;
  v["extra"]["k"] = true;
  v["unknown"] = "x";
  d.setValuesForKeysWithDictionary(v);
  EXPECT_EQ(d.deviceGuid, "AB123");
  EXPECT_EQ(d.online, "1");
  EXPECT_TRUE(d.extra["k"].asBool());
  // An undeclared key is skipped without an error and reads back as null.
  EXPECT_TRUE(d.valueForKey("unknown").isNull());
  EXPECT_EQ(d.valueForKey("deviceGuid").asString(), "AB123");
}
