// The flat functions on the process's one client. Each test runs in its own process under ctest.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "BizAccSDK/BizAccApi.h"
#include "BizAccSDK/BizAccCore.h"
#include "testkit/core/temp_dir.h"

namespace {
std::mutex g_mu;
std::vector<std::string> g_lines;
}  // namespace

TEST(BizAccApi, SecondInitIsRefusedAndTermDoesNotAllowAThird) {
  tk::TempDir dir;
  BizAccCallbacks cb;
  cb.OnLog = [](const char* empty, const char* line) {
    std::lock_guard<std::mutex> g(g_mu);
    EXPECT_STREQ(empty, "");
    g_lines.push_back(line);
  };
  int first = BizAccInit(0, 0, 1, &cb, dir.path().c_str(), dir.file("missing.md").c_str(), nullptr);
  if (first == -5) GTEST_SKIP() << "an earlier test of this process started the client (ctest runs each apart)";
  EXPECT_EQ(first, 0);
  EXPECT_EQ(BizAccInit(0, 0, 1, &cb, dir.path().c_str(), dir.file("missing.md").c_str(), nullptr), -5);
  EXPECT_EQ(BizAccUpdatePushSwitch(1), -1);
  std::vector<char> big(4097, 'x');
  EXPECT_EQ(BizAccSendPush(5, static_cast<uint32_t>(big.size()), big.data()), -1);
  EXPECT_EQ(BizAccTriggerReconnect(), 0);
  EXPECT_EQ(BizAccTerm(), 0);
  EXPECT_EQ(BizAccInit(0, 0, 1, &cb, dir.path().c_str(), dir.file("missing.md").c_str(), nullptr), -5);
  std::lock_guard<std::mutex> g(g_mu);
  bool reinit = false;
  for (auto& l : g_lines) {
    reinit |= l.find("[DEBUG][LIB]BizAccInit reinit") != std::string::npos;
    EXPECT_EQ(l.rfind("[", 0), 0u);
  }
  EXPECT_TRUE(reinit);
  // With a log callback no file is written.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
