// The client's settings from the servers settings file, and the process's one client.
#include <gtest/gtest.h>

#include <fstream>

#include "app/gateway/client/GatewayClient.h"
#include "testkit/core/temp_dir.h"

namespace {

using namespace gwclient;

class GatewaySettingsTest : public ::testing::Test {
 protected:
  ~GatewaySettingsTest() override {
    setClientSettings(ClientSettings());
    resetShared();
  }
  std::string write(const std::string& text) {
    const std::string path = dir_.file("servers.json");
    std::ofstream(path) << text;
    return path;
  }
  tk::TempDir dir_;
};

TEST_F(GatewaySettingsTest, TheSectionNamesTheServersAndABadOneChangesNothing) {
  std::string error;
  ASSERT_TRUE(applySettingsFile(
      write(R"({"gatewayClient": {"serverHost": "127.0.0.9", "serverPort": 1234, "secondHost": "::1"}})"), error))
      << error;
  EXPECT_EQ(clientSettings().serverHost, "127.0.0.9");
  EXPECT_EQ(clientSettings().serverPort, 1234u);
  EXPECT_EQ(clientSettings().secondHost, "::1");
  EXPECT_EQ(clientSettings().defaultPort, 8090u);
  for (const char* text : {R"({"gatewayClient": 3})", R"({"gatewayClient": {"serverHost": "a b"}})",
                           R"({"gatewayClient": {"serverHost": "x;rm"}})", R"({"gatewayClient": {"serverPort": 0}})",
                           R"({"gatewayClient": {"secondPort": "8090"}})", R"([1])"}) {
    EXPECT_FALSE(applySettingsFile(write(text), error)) << text;
    EXPECT_EQ(clientSettings().serverHost, "127.0.0.9") << text;
  }
  EXPECT_TRUE(applySettingsFile(dir_.file("missing.json"), error));
  EXPECT_TRUE(applySettingsFile(write(R"({"other": 1})"), error));
  EXPECT_EQ(ClientSettings().serverPort, 8090u);
}

TEST_F(GatewaySettingsTest, TheFirstUseMakesTheClientAndALaterSetServerChangesNothing) {
  auto first = std::dynamic_pointer_cast<GatewayClient>(setServer("127.0.0.5", 4000));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->currentHost(), "127.0.0.5");
  EXPECT_EQ(setServer("127.0.0.6", 5000), first);
  EXPECT_EQ(sharedClient(), first);
  resetShared();
  ClientSettings s;
  s.defaultHost = "127.0.0.7";
  setClientSettings(s);
  auto made = std::dynamic_pointer_cast<GatewayClient>(sharedClient());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->currentHost(), "127.0.0.7");
  EXPECT_EQ(made->currentPort(), 8090u);
  EXPECT_EQ(setServer("127.0.0.5", 4000), made);
}

}  // namespace
