#include "platform/foundation/exception.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// The handler writes what it was given where the parent can read it after the child ends.
std::string g_reportPath;

void writeReport(NSException& e) {
  FILE* f = std::fopen(g_reportPath.c_str(), "w");
  if (!f) return;
  std::string stack;
  for (const auto& s : e.callStackSymbols()) stack += s + "\n";
  std::fprintf(f, "name:%s\nreason:\n%s\nframes:%zu\n", e.name().c_str(), e.reason().c_str(),
               e.callStackSymbols().size());
  std::fclose(f);
}

std::string readAll(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

TEST(UncaughtExceptionHandler, InstallsReplacesAndAnswersTheCurrentOne) {
  auto other = [](NSException&) {};
  NSSetUncaughtExceptionHandler(writeReport);
  EXPECT_EQ(NSGetUncaughtExceptionHandler(), &writeReport);
  NSSetUncaughtExceptionHandler(other);
  EXPECT_EQ(NSGetUncaughtExceptionHandler(), static_cast<NSUncaughtExceptionHandler>(other));
  NSSetUncaughtExceptionHandler(nullptr);
  EXPECT_EQ(NSGetUncaughtExceptionHandler(), nullptr);
  NSException e = NSException::exceptionWithNameReasonUserInfo(NSRangeException, "index 3 beyond bounds");
  EXPECT_EQ(e.name(), NSRangeException);
  EXPECT_STREQ(e.what(), "index 3 beyond bounds");
  EXPECT_FALSE(e.callStackSymbols().empty());
  EXPECT_THROW(e.raise(), NSException);
}

TEST(UncaughtExceptionHandlerDeathTest, AnExceptionNothingCatchesReachesTheHandlerThenEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::function<void()> fault;
    std::string report;
  };
  const std::vector<Case> cases = {
      // Raised where nothing catches it (a frame that lets no exception out).
      {[]() noexcept { NSException::raise(NSInvalidArgumentException, "nil key"); },
       "name:NSInvalidArgumentException\nreason:\nnil key\n"},
      // On another thread, and a C++ exception of the standard library.
      {[] { std::thread([] { throw std::out_of_range("vector index"); }).join(); },
       "name:std::out_of_range\nreason:\nvector index\n"},
  };
  // The child runs the test again from its start and finds the parent's id in its environment, so
  // that two runs of this program side by side never share (and remove) each other's reports.
  const bool parent = !std::getenv("TOLLIVANE_UNCAUGHT_REPORT_RUN");
  if (parent) setenv("TOLLIVANE_UNCAUGHT_REPORT_RUN", std::to_string(getpid()).c_str(), 1);
  const std::string run = std::getenv("TOLLIVANE_UNCAUGHT_REPORT_RUN");
  int i = 0;
  for (const auto& c : cases) {
    g_reportPath = ::testing::TempDir() + "/tollivane-uncaught-report-" + run + "-" + std::to_string(i++);
    std::remove(g_reportPath.c_str());
    EXPECT_DEATH(
        {
          NSSetUncaughtExceptionHandler(writeReport);
          c.fault();
        },
        "");
    std::string report = readAll(g_reportPath);
    std::remove(g_reportPath.c_str());
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
    EXPECT_EQ(report.find("frames:0\n"), std::string::npos) << report;
  }
  if (parent) unsetenv("TOLLIVANE_UNCAUGHT_REPORT_RUN");
}

}  // namespace
