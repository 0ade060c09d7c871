// The gateway's journey of scripts/steps/gateway.steps, run by the demo program in the simulated world: the home
// list opens the gateway's devices, the lock opens remotely with its PIN, an endpoint of the switch is turned and
// the sensors page lists the sensor that joins; the fake gateway records what the phone asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/safe_json.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(GatewaySteps, TheGatewaysDevicesListALockOpensASwitchTurnsAndASensorJoins) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/gateway.steps",
                                           dir.path(), "", 240);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"list", "lock", "switch", "sensors"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The list: the four devices with their kinds.
  for (const char* text : {"Smart lock", "Smart switch", "Smart socket", "Motion sensor", "Online"})
    EXPECT_TRUE(tk::shotShows(shots + "/list.json", text)) << text;
  // The switch and the socket by the names their owner gave them on the gateway, none of them unknown.
  for (const char* text : {"Hall lights", "Desk lamp"}) EXPECT_TRUE(tk::shotShows(shots + "/list.json", text)) << text;
  EXPECT_FALSE(tk::shotShows(shots + "/list.json", "Unknown device"));
  // The lock's page with its rows, the alarm on all day.
  for (const char* text : {"Lock settings", "Lock alarms", "All day", "Bind a door viewer", "Remote unlock"})
    EXPECT_TRUE(tk::shotShows(shots + "/lock.json", text)) << text;
  // The switch page's three endpoints; endpoint record 1, on as the gateway said, is off after its tap.
  long bulbs = 0, offs = 0;
  for (const auto& v : tk::shotViews(shots + "/switch.json")) {
    if (safe::text(v, "text").value_or("") == "Smart bulb") ++bulbs;
    if (v["image"].asString() == "HVSwitch_Close") ++offs;
  }
  EXPECT_EQ(bulbs, 3);
  EXPECT_EQ(offs, 3);
  // The sensors panel lists the motion sensor.
  EXPECT_TRUE(tk::shotShows(shots + "/sensors.json", "Motion sensor"));
  EXPECT_TRUE(tk::shotShows(shots + "/sensors.json", "Finish"));
}

}  // namespace
#endif
