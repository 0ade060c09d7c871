// No built-in host names a real one: every host the program reaches for when the servers file leaves its key
// out (or when there is no file) is under ".invalid", so it resolves nowhere until a deployment names it, and
// no salt or key is built in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "BizAccSDK/Account.h"
#include "app/account/AccountServices.h"
#include "app/alarm/zones/ThirdAlarmPort.h"
#include "app/cloud/CloudSettings.h"
#include "app/gateway/client/GatewaySettings.h"
#include "app/shell/DEMOTableBarViewController.h"
#include "app/shell/ShellSettings.h"
#include "app/shell/launch/server_settings.h"
#include "app/web/WebServices.h"
#include "platform/foundation/url_session.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "testkit/core/temp_dir.h"

namespace {

// Takes either a full URL or a bare host with an optional port, and compares only the host's
// ending: "lists.invalid:8080" is cut to "lists.invalid" and passes, while "lists.invalid.com"
// fails.
bool resolvesNowhere(const std::string& hostOrAddress) {
  std::string host = hostOrAddress.find("://") != std::string::npos ? tv::hostOfURL(hostOrAddress) : hostOrAddress;
  // With no colon, find gives npos and substr keeps the whole string, so a host without a port
  // passes through unchanged.
  host = host.substr(0, host.find(':'));
  const std::string tail = ".invalid";
  // The strict size test comes first: it keeps the unsigned subtraction from wrapping on a short
  // or empty host, and it turns down a bare ".invalid" with no name before it.
  return host.size() > tail.size() && host.compare(host.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(BuiltInHosts, AServersFileThatLeavesTheKeysOutReachesForNoRealHost) {
  // Copies, not references: both settings objects are shared by the whole process, and the values
  // from before the file is applied are put back at the end.
  const CCWorkerSettings classicBefore = QlmcWorkerSettings();
  const AccountSettings accountBefore = Account::sharedAccountHelper().settings();
  tk::TempDir dir;
  const std::string path = dir.file("servers.json");
  // An empty object parses but sets no key. The stream is a temporary, so the file is flushed and
  // closed before it is read below.
  std::ofstream(path) << "{}";
  ShellSettings shell;
  std::string error;
  ASSERT_TRUE(launch::applyServerSettingsFile(path, shell, error)) << error;
  // References to the live shared settings, so the table below sees what they hold after the file
  // was applied.
  const CCWorkerSettings& classic = QlmcWorkerSettings();
  const AccountSettings& account = Account::sharedAccountHelper().settings();
  // These five are default-constructed, so their rows check the hosts they start with.
  const web::Services::AccountSettings webPages;
  const acc::Services accountPages;
  const cloud::CloudSettings store;
  const gwclient::ClientSettings gateway;
  const ThirdAlarmCatalogue catalogue;
  // Nothing gathers the hosts by itself: a new built-in host is checked only once it has a row
  // here.
  const struct {
    const char* what;
    std::string host;
  } hosts[] = {
      {"publicProbeHost", shell.publicProbeHost},
      {"makerProbeHost", shell.makerProbeHost},
      {"ownPageHost", shell.ownPageHost},
      {"bellConfigHost", shell.bellConfigHost},
      {"classic main list host", classic.listHostMain},
      {"classic backup list host", classic.listHostBackup},
      {"classic position host", classic.posHostMaker},
      {"classic IP-location host", classic.posHostIpLoc},
      {"classic partner list host", classic.partnerListHost},
      {"classic partner position host", classic.partnerPosHost},
      {"account address list", account.domesticListBase},
      {"account address list abroad", account.internationalListBase},
      {"web pages' own-page host", webPages.ownPageHost},
      {"web pages' privacy host", webPages.privacyHost},
      {"account pages' own-page host", accountPages.ownPageHost},
      {"account pages' privacy host", accountPages.privacyHost},
      {"store's own-page host", store.ownPageHost},
      {"storefront gateway", store.storefrontGateway},
      {"gateway server", gateway.serverHost},
      {"gateway vendor server", gateway.defaultHost},
      {"gateway vendor server in English", gateway.secondHost},
      {"accessory catalogue", catalogue.host},
      {"store feature page", DEMOTableBarViewController::storeFeaturePage()},
  };
  // EXPECT, not ASSERT, so one bad host neither hides the rest nor skips the restoring below.
  for (const auto& h : hosts) EXPECT_TRUE(resolvesNowhere(h.host)) << h.what << ": " << h.host;
  EXPECT_TRUE(shell.k7StopRingSalt.empty());
  EXPECT_TRUE(shell.cloudSignSalt.empty());
  QlmcWorkerSettings() = classicBefore;
  Account::sharedAccountHelper().settings() = accountBefore;
}

}  // namespace
