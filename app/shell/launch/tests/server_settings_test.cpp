// The servers settings file: every key reaches the library setting it names, and a file that cannot be read
// whole changes nothing.
#include "app/shell/launch/server_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "BizAccSDK/Account.h"
#include "QLKPlayerSDK/cloud/qhls_download.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_search.h"
#include "connectlib/hv_settings.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "sdk/QLKNimbrelSDK.h"
#include "testkit/core/temp_dir.h"

namespace {

// The settings these tests change are process-wide, so the fixture saves them before each test and
// puts them back after. Without that, a host or port applied by one test would still be in force
// in the next, whose checks expect the defaults.
class ServerSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    hv_ = hv_get_settings();
    classic_ = QlmcWorkerSettings();
    account_ = Account::sharedAccountHelper().settings();
    // Saved apart from classic_ because the one key "classicListPort" lands in two places, this
    // static and the worker settings' listPort.
    listPort_ = CCChannel::s_svrListPort;
    facade_ = QLKNimbrelSDK::settings();
  }
  void TearDown() override {
    hv_set_settings(hv_);
    QlmcWorkerSettings() = classic_;
    Account::sharedAccountHelper().settings() = account_;
    CCChannel::s_svrListPort = listPort_;
    // SetUp keeps no copy of the configured relay servers or of the search address, so both are
    // reset here instead of put back. The loop clears slots 1 up to kVtlConfiguredCss - 1 with an
    // empty host and port 0; slot 0 is left alone.
    for (int i = 1; i < kVtlConfiguredCss; ++i) vtl_client_worker_set_builtin_css(i, "", 0);
    vtl_search_set_broadcast_addr(nullptr);
    QLKNimbrelSDK::setSettings(facade_);
  }
  // Each call overwrites the same servers.json. The temporary stream closes at the end of its
  // statement, so the text is on disk before the path is handed to the reader.
  std::string write(const std::string& text) {
    const std::string path = dir.file("servers.json");
    std::ofstream(path) << text;
    return path;
  }
  tk::TempDir dir;
  hv_settings hv_;
  CCWorkerSettings classic_;
  AccountSettings account_;
  int listPort_ = 0;
  QLKNimbrelSDKSettings facade_;
};

TEST_F(ServerSettings, EveryKeyReachesItsSetting) {
  ShellSettings shell;
  std::string error;
  ASSERT_TRUE(launch::applyServerSettingsFile(write(R"({
    "accountAddressList": "http://127.0.0.1:8080",
    "classicListHost": "127.0.0.3", "classicListPort": 8081, "classicNetCard": "lo",
    "connectLookupHost": "127.0.0.7", "connectLookupPort": 9000, "connectNewLookupPort": 9001,
    "connectSearchHost": "127.0.0.8", "connectSearchPort": 9002, "relaySearchHost": "127.0.0.9",
    "relaySearchClientPort": 0,
    "relayConfigServers": [{"host": "127.0.0.2", "port": 6088}],
    "publicProbeHost": "127.0.0.1", "makerProbeHost": "127.0.0.1", "ownPageHost": "127.0.0.1:8080"})"),
                                              shell, error))
      << error;
  // One "accountAddressList" fills both the domestic and the international base.
  EXPECT_EQ(Account::sharedAccountHelper().settings().domesticListBase, "http://127.0.0.1:8080");
  EXPECT_EQ(Account::sharedAccountHelper().settings().internationalListBase, "http://127.0.0.1:8080");
  EXPECT_EQ(QlmcWorkerSettings().listHostMain, "127.0.0.3");
  EXPECT_EQ(QlmcWorkerSettings().listHostBackup, "");
  EXPECT_EQ(QlmcWorkerSettings().listPort, 8081);
  EXPECT_EQ(CCChannel::s_svrListPort, 8081);
  EXPECT_EQ(QlmcWorkerSettings().netCard, "lo");
  EXPECT_EQ(hv_get_settings().lookupHost, "127.0.0.7");
  EXPECT_EQ(hv_get_settings().lookupPort, 9000);
  EXPECT_EQ(hv_get_settings().newLookupPort, 9001);
  EXPECT_EQ(hv_get_settings().searchHost, "127.0.0.8");
  EXPECT_EQ(hv_get_settings().searchPort, 9002);
  EXPECT_EQ(vtl_search_broadcast_addr(), "127.0.0.9");
  // Zero is a legal value for this port and differs from the default of 8888, so the check shows
  // that it was really applied. A relay server's port, by contrast, refuses 0.
  EXPECT_EQ(QLKNimbrelSDK::settings().relaySearchClientPort, 0);
  EXPECT_EQ(shell.ownPageHost, "127.0.0.1:8080");
  EXPECT_EQ(shell.publicProbeHost, "127.0.0.1");
}

// A missing file counts as success, while a file that is present but bad returns false with a
// message.
TEST_F(ServerSettings, AMissingFileKeepsTheDefaultsAndABadOneChangesNothing) {
  ShellSettings shell;
  std::string error;
  EXPECT_TRUE(launch::applyServerSettingsFile(dir.file("none.json"), shell, error));
  EXPECT_EQ(hv_get_settings().lookupHost, "hvlookup.invalid");
  // Nested past the JSON reader's own limit (where it throws), or past the file's size bound.
  const std::string deep =
      R"({"connectLookupHost": "127.0.0.7", "x": )" + std::string(1001, '[') + std::string(1001, ']') + "}";
  // 1 << 20 is 1,048,576 characters of filler, so with the keys around it the text is just over 1
  // MiB. It is otherwise well-formed JSON, which leaves its size as the reason to refuse it.
  const std::string huge = R"({"connectLookupHost": "127.0.0.7", "x": ")" + std::string(1 << 20, 'x') + "\"}";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {deep, "not a JSON object"},
      {huge, "larger than"},
      {"[1]", "not a JSON object"},
      {"{\"connectLookupHost\": \"x\"", "not a JSON object"},
      {R"({"connectLookupHost": "127.0.0.7", "classicListPort": 70000})", "\"classicListPort\" wants a port"},
      {R"({"connectLookupHost": "evil host; rm"})", "\"connectLookupHost\" wants a host name"},
      {R"({"connectLookupHost": "127.0.0.7", "ownPageHost": 5})", "\"ownPageHost\" wants a host name"},
      {R"({"connectLookupHost": "127.0.0.7", "accountAddressList": "file:///etc/passwd"})",
       "\"accountAddressList\" wants"},
      {R"({"connectLookupHost": "127.0.0.7", "relayConfigServers": [{"host": "a", "port": 0}]})",
       "\"relayConfigServers[0].port\" wants a port"},
      {R"({"connectLookupHost": "127.0.0.7", "relayConfigServers": {"host": "a"}})",
       "\"relayConfigServers\" wants a list"},
      // The relay search goes to an address as it stands: a name would never be looked up.
      {R"({"connectLookupHost": "127.0.0.7", "relaySearchHost": "relay.example"})",
       "\"relaySearchHost\" wants an IPv4 address"},
      {R"({"connectLookupHost": "127.0.0.7", "relaySearchHost": "127.0.0.1/8"})", "\"relaySearchHost\" wants a host"},
      {R"({"connectLookupHost": "127.0.0.7", "relaySearchClientPort": -1})", "\"relaySearchClientPort\" wants a port"},
      {R"({"connectLookupHost": "127.0.0.7", "relaySearchClientPort": "8888"})",
       "\"relaySearchClientPort\" wants a port"},
  };
  for (const auto& c : cases) {
    ShellSettings s;
    // Keeps the failure output short, since the nested and oversized texts run to thousands of
    // characters and more.
    const std::string shown = c.text.substr(0, 80);
    EXPECT_FALSE(launch::applyServerSettingsFile(write(c.text), s, error)) << shown;
    EXPECT_NE(error.find(c.error), std::string::npos) << shown << " -> " << error;
    EXPECT_EQ(hv_get_settings().lookupHost, "hvlookup.invalid") << shown;
    EXPECT_EQ(s.ownPageHost, ShellSettings().ownPageHost);
    EXPECT_EQ(vtl_search_broadcast_addr(), "255.255.255.255") << shown;
    // For the quoted "8888" case this holds either way, as it names the default port; there the
    // false result and the message show the refusal.
    EXPECT_EQ(QLKNimbrelSDK::settings().relaySearchClientPort, 8888) << shown;
  }
}

}  // namespace

// The cloud download's settings are not among those the fixture saves, so this test stands outside
// it and keeps its own copy to restore at the end.
TEST(ServerSettingsCloud, TheCloudSaltAndStorePortReachTheCloudDownloadAndABadSaltIsRefused) {
  tk::TempDir dir;
  auto write = [&](const std::string& text) {
    const std::string path = dir.file("servers.json");
    std::ofstream(path, std::ios::trunc) << text;
    return path;
  };
  const QhlsCloudSettings before = QhlsDownload::settings();
  ShellSettings shell;
  std::string error;
  ASSERT_TRUE(
      launch::applyServerSettingsFile(write(R"({"cloudSignSalt": "salt-1", "cloudStorePort": 9100})"), shell, error))
      << error;
  EXPECT_EQ(QhlsDownload::settings().signSalt, "salt-1");
  EXPECT_EQ(QhlsDownload::settings().storePort, 9100);
  EXPECT_EQ(shell.cloudSignSalt, "salt-1") << "the alarm list signs its token call with the same salt";
  // The same shell is reused on purpose: it already holds salt-1 from the accepted file, so the
  // checks after the loop show that a refused file leaves earlier values standing, not just
  // defaults.
  for (const char* bad : {R"({"cloudSignSalt": "a b"})", R"({"cloudSignSalt": ""})", R"({"cloudSignSalt": 7})",
                          R"({"cloudStorePort": 0})"}) {
    EXPECT_FALSE(launch::applyServerSettingsFile(write(bad), shell, error)) << bad;
    EXPECT_EQ(error.find("salt-1"), std::string::npos) << "the salt is never shown";
  }
  EXPECT_EQ(QhlsDownload::settings().signSalt, "salt-1");
  EXPECT_EQ(shell.cloudSignSalt, "salt-1");
  QhlsDownload::setSettings(before);
}
