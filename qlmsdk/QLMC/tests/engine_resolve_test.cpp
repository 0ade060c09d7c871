// The engine looks its list and position hosts up through the process's resolver: a DNS server that never
// answers holds neither the engine's release nor anything after it.
#include <gtest/gtest.h>

#include <chrono>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/core/held_resolver.h"
#include "testkit/core/temp_dir.h"

namespace {

TEST(EngineResolve, AHangingLookUpOfTheListHostDoesNotHoldTheRelease) {
  const CCWorkerSettings saved = QlmcWorkerSettings();
  tk::HeldResolver names;
  for (const char* host : {"lists.example", "backup-lists.example", "where.example", "maker-where.example"})
    names.holdName(host);
  auto& s = QlmcWorkerSettings();
  s.listHostMain = "lists.example";
  s.listHostBackup = "backup-lists.example";
  s.posHostIpLoc = "where.example";
  s.posHostMaker = "maker-where.example";
  s.netCard = "lo";
  s.upnp = false;
  tk::TempDir dir;
  ASSERT_TRUE(QLK_InitSDK(0, dir.path().c_str(), nullptr, 0));
  ASSERT_TRUE(names.waitAsked(1)) << "the list host is looked up through the shared resolver";
  EXPECT_EQ(names.askedFor("lists.example"), 1);
  const auto start = std::chrono::steady_clock::now();
  QLK_ReleaseSDK();
  const auto took = std::chrono::steady_clock::now() - start;
  // Generous for a loaded machine; before, the release waited for the look-up itself (here 30 s).
  EXPECT_LT(took, std::chrono::seconds(5));
  QlmcWorkerSettings() = saved;
}

}  // namespace
