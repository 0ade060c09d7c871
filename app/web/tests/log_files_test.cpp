// The application's log files: the device-number log, the typed writer's codes, the crash report, and the
// interface addresses the device information shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/web/QLKIPAddresses.h"
#include "app/web/QLKLogHelper.h"
#include "app/web/WebServices.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/sandbox.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/foundation/http_server.h"

namespace {

// The tests here change process-wide state: the shared log helper, the uncaught-exception handler,
// the source of the interface table and the web settings. The destructor puts these four back, so
// no test depends on the one that ran before it.
class LogFilesTest : public tk::FoundationTest {
 protected:
  ~LogFilesTest() override {
    QLKLogHelper::releaseShared();
    NSSetUncaughtExceptionHandler(before_);
    QLKIPAddresses::setTableSource(nullptr);
    web::settings() = web::Settings();
  }
  static std::string doc(const std::string& name) { return tv::sandbox::documents() + "/" + name; }
  // An absent file reads as "<missing>", so a comparison with "" also proves that the file exists.
  static std::string read(const std::string& name) { return tv::readFile(doc(name)).value_or("<missing>"); }
  // Read while the fixture is built, before a test body can install the crash writer.
  NSUncaughtExceptionHandler before_ = NSGetUncaughtExceptionHandler();
};

TEST_F(LogFilesTest, DeviceNumbersAreLoggedOnceRegardlessOfCaseAndEachProcessStartsAfresh) {
  // Planted before the helper is first asked for, so the empty result below shows that creating
  // the helper drops old numbers.
  tv::writeFileAtomically(doc("nbrnumber.md"), std::string("OLD1|"));
  auto& log = QLKLogHelper::shareQLKLogHelper();
  EXPECT_EQ(log.nbrNumberWithLog(), "");
  // "a1" equals "A1" apart from case and the last "A1" is a repeat, so four writes leave two
  // entries, in the spelling that came first.
  for (const char* n : {"A1", "a1", "B2", "A1"}) log.performWrite(n, QLKLogHelper::kNumberLog);
  EXPECT_EQ(read("nbrnumber.md"), "A1|B2|");
  EXPECT_TRUE(log.checkNbrNumberIsInNbrNumbers("b2"));
  // "B" is a part of the entry "B2"; whole numbers are compared, so it is not found.
  EXPECT_FALSE(log.checkNbrNumberIsInNbrNumbers("B"));
  // Written on the global queue as well.
  log.writeDataToFile("C3", QLKLogHelper::kNumberLog);
  // The write finishes on another thread, so the file is polled instead of read once.
  ASSERT_TRUE(runUntil([&] { return read("nbrnumber.md") == "A1|B2|C3|"; }));

  // The other types and codes outside the table write nothing; every stream was opened (files created).
  for (int code : {0, 1, 2, 3, 5, -1}) log.performWrite("text", code);
  for (const char* name :
       {"applog.md", "DeviceManagerLog.md", "AccountLOGPath.md", "CatchCrash.md", "accountServiceConfig.md"})
    EXPECT_EQ(read(name), "") << name;
  // The second allocation yields nothing; the shared helper stays the one.
  EXPECT_EQ(QLKLogHelper::allocWithZone(), nullptr);
  EXPECT_EQ(&QLKLogHelper::shareQLKLogHelper(), &log);

  // A new process empties the log again.
  QLKLogHelper::releaseShared();
  EXPECT_EQ(QLKLogHelper::shareQLKLogHelper().nbrNumberWithLog(), "");
}

TEST_F(LogFilesTest, AClosedStreamAndAMissingLogTakeNumbersQuietly) {
  auto& log = QLKLogHelper::shareQLKLogHelper();
  log.close();
  EXPECT_EQ(log.streamOf(QLKLogHelper::kAppLog), nullptr);
  EXPECT_NE(log.streamOf(QLKLogHelper::kNumberLog), nullptr);
  // Without a stream the number is dropped and the file stays empty.
  log.writeNbrNumberHandleDataToFile("A1", nullptr);
  EXPECT_EQ(read("nbrnumber.md"), "");
  // With the file gone the lookup has nothing to search and answers false.
  std::filesystem::remove(doc("nbrnumber.md"));
  EXPECT_FALSE(log.checkNbrNumberIsInNbrNumbers("A1"));
}

TEST_F(LogFilesTest, EachCrashReplacesTheReportWithItsNameReasonAndStack) {
  QLKLogHelper::setDefaultHandler();
  // The loop calls whatever handler is installed, so a wrong or null one has to end the test here.
  ASSERT_EQ(QLKLogHelper::getHandler(), &QLKLogHelper::crashWriter);
  for (const char* reason : {"first", "second"}) {
    NSException e(NSRangeException, reason);
    // Calling the handler directly, without throwing, keeps the process alive for a second crash.
    NSGetUncaughtExceptionHandler()(e);
  }
  const std::string report = read("CatchCrash.md");
  // rfind with position 0 tests the beginning only; the stack that follows differs between runs.
  EXPECT_EQ(
      report.rfind("========异常错误报告========\nname:NSRangeException\nreason:\nsecond\ncallStackSymbols:\n", 0), 0u)
      << report;
  EXPECT_EQ(report.find("first"), std::string::npos);
  // With a stack passed in, the whole text is fixed and can be compared to its end.
  EXPECT_EQ(QLKLogHelper::crashReport("N", "R", "a\nb"),
            "========异常错误报告========\nname:N\nreason:\nR\ncallStackSymbols:\na\nb");
}

TEST_F(LogFilesTest, OnlyWholeDottedQuadsOfNumbersUpTo255AreAddresses) {
  // A part may have leading zeros up to three digits, so "010" passes and "0001" does not. The
  // trailing space fails because the whole text must match, not just its beginning.
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"192.168.1.20", true},  {"010.001.001.001", true}, {"0.0.0.0", true},  {"255.255.255.255", true},
      {"249.250.199.9", true}, {"256.1.1.1", false},      {"1.1.1", false},   {"1.1.1.1.1", false},
      {"300.1.1.1", false},    {"1.1.1.1 ", false},       {"", false},        {"fe80::1", false},
      {"0001.1.1.1", false},   {"1..1.1", false},         {"a.b.c.d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(QLKIPAddresses::isValidatIP(c.text), c.valid) << c.text;
}

TEST_F(LogFilesTest, TheTunnelsIPv4WinsThenWiFiThenCellular) {
  using T = QLKIPAddresses::Table;
  struct Case {
    const char* name;
    std::optional<T> table;
    bool preferIPv4;
    std::string expected;
  } cases[] = {
      {"Wi-Fi and cellular", T{{"en0/ipv4", "192.168.1.20"}, {"pdp_ip0/ipv4", "10.2.3.4"}}, true, "192.168.1.20"},
      {"VPN up", T{{"utun0/ipv4", "10.8.0.2"}, {"en0/ipv4", "192.168.1.20"}}, true, "10.8.0.2"},
      {"IPv6 preferred still takes IPv4", T{{"en0/ipv6", "fe80::1"}, {"en0/ipv4", "192.168.1.20"}}, false,
       "192.168.1.20"},
      {"IPv6 only", T{{"en0/ipv6", "fe80::1"}, {"pdp_ip0/ipv6", "2001:db8::5"}}, true, "2001:db8::5"},
      {"IPv6 only, no cellular", T{{"en0/ipv6", "fe80::1"}}, true, "0.0.0.0"},
      {"nothing", std::nullopt, true, "0.0.0.0"},
      {"other interfaces only", T{{"lo/ipv4", "127.0.0.1"}}, true, "0.0.0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(QLKIPAddresses::chooseIPAddress(c.table, c.preferIPv4), c.expected) << c.name;
  // A fixed table makes the answer independent of the machine the test runs on.
  QLKIPAddresses::setTableSource([] { return std::optional<T>(T{{"utun0/ipv4", "10.8.0.2"}}); });
  EXPECT_EQ(QLKIPAddresses::getIPAddress(true), "10.8.0.2");
  // The system's own table lists the loopback interface, which is up.
  QLKIPAddresses::setTableSource(nullptr);
  const auto system = QLKIPAddresses::getIPAddresses();
  ASSERT_TRUE(system);
  EXPECT_EQ(system->count("lo/ipv4"), 1u);
}

TEST_F(LogFilesTest, ThePublicAddressIsTheEchoServicesAnswerOrNothing) {
  EXPECT_FALSE(QLKIPAddresses::getPublicIPAddress());  // no service configured
  tk::HttpServer echo;
  echo.route("GET", "/json",
             tk::HttpServer::Response{200, {{"Content-Type", "application/json"}}, R"({"ip":"1.2.3.4"})"});
  web::settings().publicAddressService = echo.url("");
  // The service's body comes back whole, as JSON text; the address is not picked out of it.
  EXPECT_EQ(QLKIPAddresses::getPublicIPAddress().value_or(""), R"({"ip":"1.2.3.4"})");
  echo.route("GET", "/json", tk::HttpServer::Response{200, {}, std::string("\xff\xfe", 2)});
  EXPECT_FALSE(QLKIPAddresses::getPublicIPAddress());  // not UTF-8
  // The body is valid text this time, so the status alone makes the answer empty.
  echo.route("GET", "/json", tk::HttpServer::Response{500, {}, "no"});
  EXPECT_FALSE(QLKIPAddresses::getPublicIPAddress());
  // The main thread's form answers on the main queue.
  echo.route("GET", "/json", tk::HttpServer::Response{200, {}, "{}"});
  // The outer optional tells that the callback ran, the inner one is its answer; an answer of
  // nothing would therefore still end the wait.
  std::optional<std::optional<std::string>> answer;
  QLKIPAddresses::getPublicIPAddress([&](const std::optional<std::string>& body) { answer = body; });
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->value_or(""), "{}");
}

}  // namespace
