#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BizAccSDK/BizCpUtil.h"
#include "platform/base/clock.h"
#include "test_files.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> files(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TZ", "UTC", 1), tzset(); }
  tk::FakeClock clock_;  // 2026-01-01 00:00:00 UTC
  tv::ScopedDefaultClock scoped_{clock_};
  tk::TempDir dir_;
};
}  // namespace

TEST_F(LogTest, DailyFilesWithPrefixAndLineFormat) {
  CBizCpLogFileEx log;
  log.SetDir(dir_.path());
  log.SetPrefix("bizacc");
  log.SetPeriod(2);
  log.Printf(3, "[Core]first %d", 1);
  clock_.advanceMs(24LL * 3600 * 1000);
  log.Printf(3, "[NET]second");
  EXPECT_EQ(files(dir_.path()), (std::vector<std::string>{"bizacc20260101.log", "bizacc20260102.log"}));
  std::string first = slurp(dir_.file("bizacc20260101.log"));
  EXPECT_EQ(first.rfind("[2026-01-01 00:00:00][0x", 0), 0u);
  EXPECT_NE(first.find("][DEBUG][Core]first 1\n"), std::string::npos);
}

TEST_F(LogTest, HourlyFilesAndEmptyPrefix) {
  CBizCpLogFileEx log;
  log.SetDir(dir_.path());
  log.SetPeriod(3);
  log.Printf(3, "a");
  clock_.advanceMs(3600 * 1000);
  log.Printf(3, "b");
  EXPECT_EQ(files(dir_.path()), (std::vector<std::string>{"2026010100.log", "2026010101.log"}));
}

TEST_F(LogTest, LongMessagesAreCutAndLevelsFiltered) {
  CBizCpLogFileEx log;
  log.SetDir(dir_.path());
  log.SetPrefix("x");
  std::string longText(2000, 'm');
  log.Printf(3, "%s", longText.c_str());
  log.Printf(2, "warn-kept");
  log.SetLevel(1);
  log.Printf(2, "warn-dropped");
  std::string text = slurp(dir_.file("x20260101.log"));
  size_t start = text.find("[DEBUG]") + 7;
  EXPECT_EQ(text.find('\n', start) - start, 1023u);
  EXPECT_NE(text.find("[WARN]warn-kept"), std::string::npos);
  EXPECT_EQ(text.find("warn-dropped"), std::string::npos);
}

TEST_F(LogTest, ACallbackTakesEveryLineAndNoFileIsMade) {
  CBizCpLogFileEx log;
  log.SetDir(dir_.path());
  std::vector<std::string> got;
  log.SetCallback(
      [](unsigned, const char* line, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); },
      &got);
  log.Printf(3, "[LIB]hello");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("][DEBUG][LIB]hello"), std::string::npos);
  EXPECT_TRUE(files(dir_.path()).empty());
}

TEST_F(LogTest, SetPathClosesTheOpenFile) {
  CBizCpLogFile log;
  log.SetPath(dir_.file("one.log"));
  log.WriteString(3, "1");
  EXPECT_TRUE(log.IsOpen());
  log.SetPath(dir_.file("two.log"));
  EXPECT_FALSE(log.IsOpen());
  log.WriteString(3, "2");
  EXPECT_NE(slurp(dir_.file("two.log")).find("[DEBUG]2"), std::string::npos);
}
