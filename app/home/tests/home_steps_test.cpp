// The home screen's main road end to end: the demo program runs scripts/steps/home.steps in the simulated
// world (headless), and the shots show what each step left on the screen.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/safe_json.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(HomeSteps, TheMainRoadRunsInTheSimulatedWorld) {
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/home.steps",
                                           dir.path(), "--debug", 180);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;

  // The list: the classic camera first.
  ASSERT_FALSE(tk::shotViews(shots + "/home.json").empty());
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/home.json", "AB100001(Front door)"));
  // In diagnostic mode the row shows the address the classic LAN search found: the camera answers from
  // 127.0.0.1 with the port it serves on, which the connect library logs as it reports the answer. The relay
  // search, started with it and ending a little after it, finds nothing in this world, and an empty answer drops
  // the whole address table, so the row keeps the address only when the screen was laid out between the two
  // answers; on a loaded machine both may come within one pass, and the row rightly shows none. So the address
  // is held where it shows, and no other row shows one (that a stored address shows at once: lan_test). The
  // answer as the connect library reported it names the camera's number, address and port.
  std::string port;
  {
    const std::string key = "\"no\":100001,\"port\":";
    std::istringstream log(tk::readFileText(shots + "/library.log"));
    for (std::string line; port.empty() && std::getline(log, line);) {
      const size_t at = line.find(key);
      if (at == std::string::npos || line.find("\"ip\":\"127.0.0.1\"") == std::string::npos) continue;
      for (size_t i = at + key.size(); i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        port += line[i];
    }
  }
  ASSERT_FALSE(port.empty()) << "the classic camera never answered the LAN search";
  std::vector<std::string> addresses;
  for (const auto& v : tk::shotViews(shots + "/home.json"))
    if (const std::string text = safe::text(v, "text").value_or(""); text.rfind("127.", 0) == 0)
      addresses.push_back(text);
  EXPECT_LE(addresses.size(), 1u);
  for (const auto& a : addresses) EXPECT_EQ(a, "127.0.0.1 " + port);
  // The pull's header, with its text, and the list's last cards, each with its own kind's picture.
  EXPECT_TRUE(tk::shotShows(shots + "/pulled.json", "Loading…"));
  auto pictures = [](const std::string& shot) {
    std::string names;
    for (const auto& v : tk::shotViews(shot)) names += safe::text(v, "image").value_or("") + " ";
    return names;
  };
  EXPECT_NE(pictures(shots + "/cards_end.json").find("dev_gateway_default_icon"), std::string::npos);
  EXPECT_NE(pictures(shots + "/cards_end.json").find("dev_nw_default_icon"), std::string::npos);
  // The live screen went on top and came back.
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/live.json", "AB100001(Front door)"));
  // The pop-up of row 0 with its six-item grid (no cloud in this edition: five items).
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/popup.json", "Alarms"));
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/popup.json", "Alarm switch:\ntap to read"));
  // The touch outside closed it.
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/closed.json", "Alarms"));
  // The side menu (no groups yet: creating one and the explanation) offers the small rows; choosing them
  // closes it and the rows show their kind icons.
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/menu.json", "About groups"));
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/menu.json", "Small rows"));
  auto icons = [](const std::string& shot) {
    long n = 0;
    for (const auto& v : tk::shotViews(shot)) n += v["image"].asString() == "demo_home_camera_icon";
    return n;
  };
  EXPECT_EQ(icons(shots + "/closed.json"), 0);
  EXPECT_GT(icons(shots + "/small_rows.json"), 0);
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/small_rows.json", "About groups"));
}

}  // namespace
#endif
