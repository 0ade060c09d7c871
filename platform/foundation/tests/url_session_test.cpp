#include "platform/foundation/url_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/curl/curl_loader.h"
#include "platform/foundation/http.h"
#include "testkit/cloud/tls_front.h"
#include "testkit/core/temp_dir.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/foundation/http_server.h"

namespace {

namespace http = tv::http;
using Bytes = std::vector<uint8_t>;

struct Result {
  int calls = 0;
  bool onMain = false;
  Bytes data;
  std::shared_ptr<NSHTTPURLResponse> response;
  std::shared_ptr<NSError> error;
};

class UrlSessionTest : public tk::FoundationTest {
 protected:
  // Runs `request` as a data task and drives the main loop until its completion has run.
  Result load(const NSURLRequest& request, std::shared_ptr<NSURLSession> session = NSURLSession::sharedSession()) {
    auto r = std::make_shared<Result>();
    auto task = session->dataTaskWithRequest(request, [this, r](const Bytes& d, const auto& resp, const auto& err) {
      r->calls++;
      r->onMain = loop().isMainThread();
      r->data = d;
      r->response = resp;
      r->error = err;
    });
    task->resume();
    EXPECT_TRUE(runUntil([&] { return r->calls > 0; }));
    runUntilIdle();
    return *r;
  }
  static std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

  tk::HttpServer server;
};

TEST_F(UrlSessionTest, GetWithQueryCompletesOnTheMainQueue) {
  tk::HttpServer::Response reply;
  reply.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
  reply.body = R"({"root":{"result":"true","data":[1,2]}})";
  server.route("GET", "/deviceManage/deviceListData.do", reply);

  Json::Value params;
  params["sid"] = "abc 1";
  params["name"] = "中";
  params["q"] = "a&b=c/d?";
  params["page"] = 5;
  params["all"] = true;
  Result r = load(http::GETRequest(server.url("/deviceManage/deviceListData.do"), params));

  EXPECT_EQ(r.calls, 1);
  EXPECT_TRUE(r.onMain);
  ASSERT_FALSE(r.error) << r.error->localizedDescription();
  ASSERT_TRUE(r.response);
  EXPECT_EQ(r.response->statusCode, 200);
  EXPECT_EQ(r.response->MIMEType, "application/json");
  EXPECT_EQ(r.response->textEncodingName, "utf-8");
  EXPECT_EQ(r.response->valueForHTTPHeaderField("content-type"), "application/json; charset=UTF-8");
  EXPECT_EQ(text(r.data), reply.body);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  // Keys sorted, everything but unreserved characters, '/' and '?' escaped.
  EXPECT_EQ(seen[0].query, "all=1&name=%E4%B8%AD&page=5&q=a%26b%3Dc/d?&sid=abc%201");
}

TEST_F(UrlSessionTest, PostFormAndMultipartBodies) {
  server.route("POST", "/form", tk::HttpServer::Response{200, {}, "ok"});
  Json::Value params;
  params["user"] = "a+b@c";
  params["list"].append("x");
  params["list"].append("y");
  params["obj"]["k"] = "v";
  Result r = load(http::POSTFormRequest(server.url("/form"), params));
  ASSERT_FALSE(r.error);
  auto form = server.requests().at(0);
  EXPECT_EQ(form.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(form.body, "list%5B%5D=x&list%5B%5D=y&obj%5Bk%5D=v&user=a%2Bb%40c");

  // A face picture with the bytes that trip naive parsers: CR LF, dashes and zeros.
  Bytes picture = {0xFF, 0xD8, '\r', '\n', '-', '-', 0x00, 0x00, 0xFF, 0xD9};
  http::MultipartForm mp;
  mp.addField("sid", "s1");
  mp.addFile("file", "face\".jpg", "image/jpeg", picture);
  server.route("POST", "/upload", tk::HttpServer::Response{200, {}, "done"});
  r = load(mp.request(server.url("/upload")));
  ASSERT_FALSE(r.error);
  EXPECT_EQ(text(r.data), "done");
  auto up = server.requests().at(1);
  std::string type = up.header("content-type");
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
  std::string boundary = type.substr(type.find('=') + 1);
  std::string expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"sid\"\r\n\r\ns1\r\n--" +
                         boundary +
                         "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"face%22.jpg\"\r\n"
                         "Content-Type: image/jpeg\r\n\r\n" +
                         std::string(picture.begin(), picture.end()) + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(up.body, expected);
}

TEST_F(UrlSessionTest, StatusesRedirectsAndTransportErrors) {
  server.route("GET", "/missing-but-routed", tk::HttpServer::Response{404, {}, "nope"});
  server.route("GET", "/old", tk::HttpServer::Response{302, {{"Location", "/new"}}, ""});
  server.route("GET", "/new", tk::HttpServer::Response{200, {}, "moved here"});
  tk::HttpServer::Response drop;
  drop.dropConnection = true;
  server.route("GET", "/drop", drop);
  // A port with nobody listening: take one from the kernel and give it back.
  std::string closedPort;
  {
    tk::HttpServer gone;
    closedPort = std::to_string(gone.port());
  }

  Result r = load(NSURLRequest(server.url("/missing-but-routed")));
  EXPECT_FALSE(r.error);  // an HTTP error status is a reply, not a failure
  EXPECT_EQ(r.response->statusCode, 404);
  EXPECT_EQ(text(r.data), "nope");

  r = load(NSURLRequest(server.url("/old")));
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.response->statusCode, 200);
  EXPECT_EQ(r.response->URL, server.url("/new"));
  EXPECT_EQ(text(r.data), "moved here");

  struct Case {
    std::string url;
    long code;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + closedPort + "/x", NSURLErrorCannotConnectToHost},
      {server.url("/drop"), NSURLErrorNetworkConnectionLost},
      {"ftp://127.0.0.1/file", NSURLErrorUnsupportedURL},
      {"file:///etc/passwd", NSURLErrorUnsupportedURL},
      {"not a url", NSURLErrorUnsupportedURL},
      {"http://exa mple.com/", NSURLErrorBadURL},
      // A base address left unset: the first path segment is no host to look up.
      {"http:///group/allGroups", NSURLErrorBadURL},
      {"https:///x", NSURLErrorBadURL},
      {"http://", NSURLErrorBadURL},
  };
  for (const auto& c : cases) {
    r = load(NSURLRequest(c.url));
    ASSERT_TRUE(r.error) << c.url;
    EXPECT_EQ(r.error->domain, NSURLErrorDomain);
    EXPECT_EQ(r.error->code, c.code) << c.url;
    EXPECT_FALSE(r.response);
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.onMain);
  }
}

// `bytes` zero bytes, compressed by gzip: a small body that grows past any bound once decoded.
std::string gzippedZeros(size_t bytes) {
  const std::string command = "head -c " + std::to_string(bytes) + " /dev/zero | gzip -c -n";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A reply larger than its request's bound fails as too long, whether its length says so at once or it only grows
// there (a compressed body), and none of it is handed over; without a bound of its own a data task has the default.
// A host under "invalid." (the defaults a deployment replaces) is never looked up or asked: the request fails as a
// host that cannot be found, a redirect to one too. The test server stands as the proxy every other host would go
// through, so whatever left for such a host would reach it.
TEST_F(UrlSessionTest, HostsUnderInvalidAreNeverLookedUpOrAsked) {
  server.route("GET", "/to-invalid", tk::HttpServer::Response{302, {{"Location", "http://lists.maker.invalid/y"}}, ""});
  const std::string proxy = server.url("");
  setenv("http_proxy", proxy.c_str(), 1);
  setenv("no_proxy", "127.0.0.1", 1);
  for (const std::string& url :
       {std::string("http://lists.maker.invalid/x"), std::string("http://INVALID./x"), server.url("/to-invalid")}) {
    SCOPED_TRACE(url);
    const Result r = load(NSURLRequest(url));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, NSURLErrorCannotFindHost);
  }
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  for (const auto& q : server.requests()) EXPECT_EQ(q.path, "/to-invalid") << "asked for " << q.target;
}

TEST_F(UrlSessionTest, AReplyPastItsBoundFailsAsTooLongAndNoneOfItIsKept) {
  server.route("GET", "/fits", tk::HttpServer::Response{200, {}, std::string(1000, 'a')});
  server.route("GET", "/long", tk::HttpServer::Response{200, {}, std::string(1001, 'a')});
  const std::string bomb = gzippedZeros(NSURLRequest::kDefaultMaximumResponseBytes + 1);
  ASSERT_LT(bomb.size(), 200000u);
  server.route("GET", "/bomb", tk::HttpServer::Response{200, {{"Content-Encoding", "gzip"}}, bomb});

  NSURLRequest fits(server.url("/fits"));
  fits.maximumResponseBytes = 1000;
  Result r = load(fits);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.data.size(), 1000u);

  struct Case {
    std::string path;
    int64_t bound;
  };
  for (const Case& c : {Case{"/long", 1000}, Case{"/bomb", 100000}, Case{"/bomb", -1}}) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.bound));
    NSURLRequest request(server.url(c.path));
    request.maximumResponseBytes = c.bound;
    r = load(request);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, NSURLErrorDataLengthExceedsMaximum);
    EXPECT_FALSE(r.response);
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(r.calls, 1);
  }
  NSURLRequest unbounded(server.url("/bomb"));
  unbounded.maximumResponseBytes = NSURLRequest::kDefaultMaximumResponseBytes + 1;
  r = load(unbounded);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.data.size(), size_t(NSURLRequest::kDefaultMaximumResponseBytes + 1));
}

// A redirect to another host leaves the request's credentials behind, and a 303 after a POST asks with a GET.
TEST_F(UrlSessionTest, RedirectsChangeMethodAndLeaveCredentialsWithTheirHost) {
  const std::string elsewhere = "http://localhost:" + std::to_string(server.port());
  server.route("POST", "/form", tk::HttpServer::Response{303, {{"Location", elsewhere + "/done"}}, ""});
  server.route("GET", "/done", tk::HttpServer::Response{200, {}, "done"});
  NSURLRequest request(server.url("/form"));
  request.HTTPMethod = "POST";
  request.HTTPBody = {'a', '=', '1'};
  request.setValue("Bearer k", "Authorization");
  request.setValue("kept", "X-Kept");
  const Result r = load(request);
  ASSERT_EQ(r.error, nullptr);
  EXPECT_EQ(text(r.data), "done");
  EXPECT_EQ(r.response->URL, elsewhere + "/done");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer k");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_EQ(seen[1].header("authorization"), "");
  EXPECT_EQ(seen[1].header("x-kept"), "kept");
}

TEST_F(UrlSessionTest, DownloadToFileWithProgress) {
  std::string body(256 * 1024, '\0');
  for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>(i * 7 + i / 251);
  tk::HttpServer::Response slow;
  slow.headers = {{"Content-Type", "video/mp4"}};
  slow.body = body;
  slow.chunkBytes = 16 * 1024;
  slow.chunkDelayMs = 1;
  slow.holdAfterBytes = 64 * 1024;  // the test sees part of the body before the rest comes
  server.route("GET", "/cloud/rec.mp4", slow);

  std::vector<int64_t> totals;
  int64_t sum = 0, expected = 0;
  bool progressOnMain = true;
  std::string content, location;
  mode_t mode = 0;
  std::shared_ptr<NSError> error;
  bool done = false;
  auto task = NSURLSession::sharedSession()->downloadTaskWithRequest(
      NSURLRequest(server.url("/cloud/rec.mp4")), [&](const std::string& loc, const auto& resp, const auto& err) {
        done = true;
        error = err;
        location = loc;
        EXPECT_EQ(resp->statusCode, 200);
        std::ifstream in(loc, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        content = ss.str();
        struct stat st {};
        stat(loc.c_str(), &st);
        mode = st.st_mode & 0777;
      });
  task->downloadProgressHandler = [&](int64_t bytes, int64_t total, int64_t exp) {
    progressOnMain = progressOnMain && loop().isMainThread();
    EXPECT_FALSE(done);  // every report comes before the completion
    sum += bytes;
    totals.push_back(total);
    expected = exp;
  };
  task->resume();
  ASSERT_TRUE(runUntil([&] { return !totals.empty() && totals.back() == 64 * 1024; }));
  EXPECT_FALSE(done);
  EXPECT_EQ(task->countOfBytesReceived(), 64 * 1024);
  server.releaseStalled();
  ASSERT_TRUE(runUntil([&] { return done; }));
  ASSERT_FALSE(error);
  EXPECT_EQ(content, body);
  EXPECT_EQ(mode, 0600u);
  EXPECT_EQ(location.rfind(foundation().home() + "/tmp/", 0), 0u) << location;
  EXPECT_FALSE(std::filesystem::exists(location));  // the temporary file goes when the handler returns
  EXPECT_TRUE(progressOnMain);
  ASSERT_GE(totals.size(), 2u);
  EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
  EXPECT_EQ(totals.back(), static_cast<int64_t>(body.size()));
  EXPECT_EQ(sum, static_cast<int64_t>(body.size()));
  EXPECT_EQ(expected, static_cast<int64_t>(body.size()));
  EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
}

TEST_F(UrlSessionTest, UploadReportsProgress) {
  server.route("POST", "/put", tk::HttpServer::Response{200, {}, "ok"});
  Bytes payload(300 * 1024, 0x5A);
  int64_t last = 0;
  bool done = false;
  auto task = NSURLSession::sharedSession()->uploadTaskWithRequest(NSURLRequest(server.url("/put")), payload,
                                                                   [&](const Bytes&, const auto&, const auto& err) {
                                                                     EXPECT_FALSE(err);
                                                                     done = true;
                                                                   });
  task->uploadProgressHandler = [&](int64_t, int64_t total, int64_t exp) {
    last = total;
    EXPECT_EQ(exp, static_cast<int64_t>(payload.size()));
  };
  task->resume();
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(last, static_cast<int64_t>(payload.size()));
  EXPECT_EQ(server.requests().at(0).body.size(), payload.size());
}

// A cancel that lands while the body streams in at full speed is seen first by curl's progress callback, not by
// the engine's own sweep between turns: the task still ends as cancelled, never as an unknown failure. A round
// whose body came whole before the cancel proves nothing and is not counted.
TEST_F(UrlSessionTest, ACancelWhileTheBodyStreamsInEndsAsCancelled) {
  tk::HttpServer::Response flood;
  flood.body.assign(size_t{64} << 20, 'x');
  flood.chunkBytes = size_t{64} << 10;
  server.route("GET", "/flood", flood);
  int landed = 0;
  for (int round = 0; round < 20 && landed < 5; ++round) {
    SCOPED_TRACE(round);
    int calls = 0;
    std::shared_ptr<NSError> error;
    NSURLRequest request(server.url("/flood"));
    request.maximumResponseBytes = int64_t{128} << 20;
    auto task =
        NSURLSession::sharedSession()->dataTaskWithRequest(request, [&](const Bytes&, const auto&, const auto& err) {
          calls++;
          error = err;
        });
    task->resume();
    // The engine's thread counts the bytes as they come; the main loop hears only of the end.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (task->countOfBytesReceived() == 0 && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    task->cancel();
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    if (!error) continue;  // the body came whole first
    ++landed;
    EXPECT_EQ(error->code, NSURLErrorCancelled);
  }
  EXPECT_GT(landed, 0) << "every body came whole before its cancel";
}

TEST_F(UrlSessionTest, CancelEndsTheTransferWithCancelled) {
  tk::HttpServer::Response stall;
  stall.stall = true;
  server.route("GET", "/stall", stall);
  int calls = 0;
  std::shared_ptr<NSError> error;
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(NSURLRequest(server.url("/stall")),
                                                                 [&](const Bytes&, const auto&, const auto& err) {
                                                                   calls++;
                                                                   error = err;
                                                                 });
  task->resume();
  ASSERT_TRUE(server.waitForRequests(1));
  task->cancel();
  task->cancel();
  ASSERT_TRUE(runUntil([&] { return calls > 0; }));
  runUntilIdle();
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, NSURLErrorCancelled);
  EXPECT_TRUE(server.waitForDisconnects());

  // A task cancelled before it starts completes the same way; so do the tasks of an invalidated session.
  calls = 0;
  auto never = NSURLSession::sharedSession()->dataTaskWithURL(server.url("/stall"),
                                                              [&](const Bytes&, const auto&, const auto& err) {
                                                                calls++;
                                                                EXPECT_EQ(err->code, NSURLErrorCancelled);
                                                              });
  never->cancel();
  auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration());
  auto running = session->dataTaskWithURL(server.url("/stall"), [&](const Bytes&, const auto&, const auto& err) {
    calls++;
    EXPECT_EQ(err->code, NSURLErrorCancelled);
  });
  running->resume();
  ASSERT_TRUE(server.waitForRequests(2));
  session->invalidateAndCancel();
  ASSERT_TRUE(runUntil([&] { return calls == 2; }));
  EXPECT_EQ(server.requests().size(), 2u);  // the one cancelled early never reached the server
}

// Time-outs follow the process clock, which the test moves: no real waiting for them.
TEST_F(UrlSessionTest, IdleTimeOutOnTheVirtualClock) {
  tk::HttpServer::Response stall;
  stall.stall = true;
  server.route("GET", "/stall", stall);
  NSURLRequest req(server.url("/stall"), 2.0);
  std::shared_ptr<NSError> error;
  bool done = false;
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(req, [&](const Bytes&, const auto&, const auto& err) {
    error = err;
    done = true;
  });
  task->resume();
  ASSERT_TRUE(server.waitForRequests(1));
  clock().advanceMs(2100);
  ASSERT_TRUE(runUntil([&] { return done; }));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, NSURLErrorTimedOut);
  EXPECT_EQ(error->userInfo[NSErrorFailingURLStringKey].asString(), server.url("/stall"));

  // The session's shorter limit wins over the request's.
  NSURLSessionConfiguration cfg;
  cfg.timeoutIntervalForRequest = 1.0;
  auto session = NSURLSession::sessionWithConfiguration(cfg);
  done = false;
  session
      ->dataTaskWithRequest(NSURLRequest(server.url("/stall")),
                            [&](const Bytes&, const auto&, const auto& err) {
                              error = err;
                              done = true;
                            })
      ->resume();
  ASSERT_TRUE(server.waitForRequests(2));
  clock().advanceMs(1100);
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(error->code, NSURLErrorTimedOut);
}

// A slow server is no time-out while the process clock stands still: only the clock decides.
TEST_F(UrlSessionTest, RealDelaysDoNotTimeOutOnAStillClock) {
  tk::HttpServer::Response late;
  late.delayMs = 150;
  late.body = "late";
  server.route("GET", "/late", late);
  Result r = load(NSURLRequest(server.url("/late"), 0.01));
  ASSERT_FALSE(r.error) << r.error->localizedDescription();
  EXPECT_EQ(text(r.data), "late");
}

// Cookies a server sets come back on later requests until the shell clears them at start-up.
TEST_F(UrlSessionTest, SharedCookieStorage) {
  auto& jar = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  for (const auto& c : jar.cookies()) jar.deleteCookie(c);
  server.route("GET", "/login",
               tk::HttpServer::Response{200, {{"Set-Cookie", "JSESSIONID=abc123; Path=/; HttpOnly"}}, ""});
  server.route("GET", "/api", tk::HttpServer::Response{200, {}, ""});
  ASSERT_FALSE(load(NSURLRequest(server.url("/login"))).error);
  ASSERT_FALSE(load(NSURLRequest(server.url("/api"))).error);
  EXPECT_EQ(server.requests().at(1).header("cookie"), "JSESSIONID=abc123");

  auto cookies = jar.cookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "JSESSIONID");
  EXPECT_EQ(cookies[0].value, "abc123");
  EXPECT_EQ(cookies[0].domain, "127.0.0.1");
  EXPECT_TRUE(cookies[0].isHTTPOnly);
  EXPECT_FALSE(cookies[0].expiresDate);

  NSHTTPCookie mine;
  mine.name = "lang";
  mine.value = "en";
  mine.domain = "127.0.0.1";
  jar.setCookie(mine);
  jar.deleteCookie(cookies[0]);
  ASSERT_FALSE(load(NSURLRequest(server.url("/api"))).error);
  EXPECT_EQ(server.requests().at(2).header("cookie"), "lang=en");
  for (const auto& c : jar.cookies()) jar.deleteCookie(c);
  EXPECT_TRUE(jar.cookies().empty());
  ASSERT_FALSE(load(NSURLRequest(server.url("/api"))).error);
  EXPECT_EQ(server.requests().at(3).header("cookie"), "");
}

// In a fresh process of its own, with a URL library that cannot be opened: a task ends with the reason, on the main
// queue, as a transfer that could not start, and the cookie jar reads empty; the program goes on.
class UrlSessionDeathTest : public UrlSessionTest {};
TEST_F(UrlSessionDeathTest, WithoutTheUrlLibraryATaskFailsWithTheReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const tk::ChildTempDirs childFolders;
  server.route("GET", "/a", tk::HttpServer::Response{200, {}, "body"});
  EXPECT_EXIT(
      {
        tvcurl::detail::setLibraryForTest("libcurl-tollivane-missing.so.4");
        auto& jar = NSHTTPCookieStorage::sharedHTTPCookieStorage();
        const bool noCookies = jar.cookies().empty();
        Result r = load(NSURLRequest(server.url("/a")));
        Result again = load(NSURLRequest(server.url("/a")));
        const bool failed = r.calls == 1 && r.onMain && r.error && !r.response && r.data.empty() &&
                            r.error->localizedDescription().find("libcurl-tollivane-missing") != std::string::npos &&
                            again.calls == 1 && again.error;
        std::_Exit(noCookies && failed && server.requests().empty() && !tvcurl::loaded() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(UrlSessionTest, HeadersFromSessionAndRequestAndNoInjectedLines) {
  server.route("GET", "/h", tk::HttpServer::Response{200, {}, ""});
  NSURLSessionConfiguration cfg;
  cfg.HTTPAdditionalHeaders["X-Client"] = "session";
  cfg.HTTPAdditionalHeaders["X-Both"] = "session";
  NSURLRequest req(server.url("/h"));
  req.setValue("request", "x-both");
  req.setValue("v\r\nX-Evil: 1", "X-Smuggle");
  Result r = load(req, NSURLSession::sessionWithConfiguration(cfg));
  ASSERT_FALSE(r.error);
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.header("x-client"), "session");
  EXPECT_EQ(seen.header("x-both"), "request");
  EXPECT_EQ(seen.header("x-evil"), "");
  EXPECT_EQ(seen.header("x-smuggle"), "");
}

}  // namespace

// A certificate trusted for one host by a setting: the TLS front on loopback shows a self-signed certificate that
// no system authority knows. Without the setting the load is refused; with it, that host alone takes that
// certificate alone, and the names in it must still match the host.
class HostTrustTest : public UrlSessionTest {
 protected:
  HostTrustTest() {
    server.route("GET", "/page", tk::HttpServer::Response{200, {}, "trusted page"});
    loopback = makeCertificate("loopback", "IP:127.0.0.1");
    elsewhere = makeCertificate("elsewhere", "DNS:elsewhere.test");
    other = makeCertificate("other", "IP:127.0.0.1");
  }
  ~HostTrustTest() override {
    for (const char* host : {"127.0.0.1", "localhost"}) tv::trustCertificateForHost(host, "");
  }
  struct Cert {
    std::string pem, key;
  };
  Cert makeCertificate(const std::string& name, const std::string& altName) {
    Cert c{dir.file(name + "-cert.pem"), dir.file(name + "-key.pem")};
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
        "' -addext 'subjectAltName=" + altName + "' -keyout '" + c.key + "' -out '" + c.pem + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return c;
  }
  tk::TempDir dir;
  Cert loopback, elsewhere, other;
};

TEST_F(HostTrustTest, OnlyTheNamedHostTakesTheNamedCertificate) {
  struct Case {
    const char* what;
    const Cert* shown;        // what the server shows
    const char* trustedHost;  // the setting's host (none: no setting)
    const Cert* trusted;      // the setting's certificate
    bool loads;
  };
  const Case cases[] = {
      {"no setting: system trust only", &loopback, nullptr, nullptr, false},
      {"the certificate trusted for this host", &loopback, "127.0.0.1", &loopback, true},
      {"trusted for another host only", &loopback, "localhost", &loopback, false},
      {"another certificate trusted for this host", &loopback, "127.0.0.1", &other, false},
      {"trusted, but it names another host", &elsewhere, "127.0.0.1", &elsewhere, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tk::cloud::TlsFront front(server.port(), c.shown->pem, c.shown->key);
    ASSERT_TRUE(front.ok());
    if (c.trustedHost) tv::trustCertificateForHost(c.trustedHost, c.trusted->pem);
    const Result r = load(NSURLRequest("https://127.0.0.1:" + std::to_string(front.port()) + "/page"));
    if (c.loads) {
      EXPECT_EQ(r.error, nullptr);
      EXPECT_EQ(text(r.data), "trusted page");
    } else {
      ASSERT_NE(r.error, nullptr);
      EXPECT_TRUE(r.error->code == NSURLErrorServerCertificateUntrusted ||
                  r.error->code == NSURLErrorSecureConnectionFailed)
          << r.error->code;
    }
    for (const char* host : {"127.0.0.1", "localhost"}) tv::trustCertificateForHost(host, "");
  }
  // Taken away, the host is back to system trust.
  tk::cloud::TlsFront front(server.port(), loopback.pem, loopback.key);
  EXPECT_NE(load(NSURLRequest("https://127.0.0.1:" + std::to_string(front.port()) + "/page")).error, nullptr);
}

// Each hop of a redirect is a load of its own: its host's own trust, never the first host's pin (the certificate
// pinned for 127.0.0.1 also names localhost, so only the host rule keeps it from standing for localhost), and a
// secure load never goes on in clear text.
TEST_F(HostTrustTest, ARedirectIsCheckedAgainstItsOwnHostsTrust) {
  const Cert both = makeCertificate("both", "IP:127.0.0.1,DNS:localhost");
  tk::cloud::TlsFront pinned(server.port(), both.pem, both.key), other(server.port(), both.pem, both.key);
  ASSERT_TRUE(pinned.ok() && other.ok());
  tv::trustCertificateForHost("127.0.0.1", both.pem);
  const std::string pinnedBase = "https://127.0.0.1:" + std::to_string(pinned.port());
  server.route(
      "GET", "/to-localhost",
      tk::HttpServer::Response{302, {{"Location", "https://localhost:" + std::to_string(other.port()) + "/page"}}, ""});
  server.route("GET", "/to-pinned", tk::HttpServer::Response{302, {{"Location", pinnedBase + "/page"}}, ""});
  server.route("GET", "/to-clear", tk::HttpServer::Response{302, {{"Location", server.url("/page")}}, ""});
  server.route("GET", "/to-same", tk::HttpServer::Response{302, {{"Location", "/page"}}, ""});
  struct Case {
    const char* what;
    std::string url;
    long error;  // 0: loads
  };
  const Case cases[] = {
      {"pinned host to another host: that host's own trust refuses it", pinnedBase + "/to-localhost",
       NSURLErrorServerCertificateUntrusted},
      {"an unpinned host to the pinned one: the pin of its own host",
       "http://localhost:" + std::to_string(server.port()) + "/to-pinned", 0},
      {"https to http: not followed", pinnedBase + "/to-clear", NSURLErrorAppTransportSecurityRequiresSecureConnection},
      {"within the pinned host", pinnedBase + "/to-same", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = server.requests().size();
    const Result r = load(NSURLRequest(c.url));
    if (c.error == 0) {
      EXPECT_EQ(r.error, nullptr);
      EXPECT_EQ(text(r.data), "trusted page");
      continue;
    }
    ASSERT_NE(r.error, nullptr);
    EXPECT_TRUE(r.error->code == c.error ||
                (c.error == NSURLErrorServerCertificateUntrusted && r.error->code == NSURLErrorSecureConnectionFailed))
        << r.error->code;
    EXPECT_FALSE(r.response);
    // The page behind the refused hop was never asked for.
    const auto seen = server.requests();
    for (size_t i = before; i < seen.size(); ++i) EXPECT_NE(seen[i].path, "/page");
  }
}

TEST(HostOfUrl, NamesTheHostWithoutPortOrBrackets) {
  EXPECT_EQ(tv::hostOfURL("https://127.0.0.1:8443/device.html?lan=en"), "127.0.0.1");
  EXPECT_EQ(tv::hostOfURL("https://Catalogue.Example/x"), "catalogue.example");
  EXPECT_EQ(tv::hostOfURL("https://[::1]:8443/"), "::1");
  EXPECT_EQ(tv::hostOfURL("http:///group/allGroups"), "");
  EXPECT_EQ(tv::hostOfURL("https://user@elsewhere.test/"), "elsewhere.test");
  EXPECT_EQ(tv::hostOfURL("not an address"), "");
}
