// The door bell's settings side of the simulated world: its configuration record with a key the application
// does not know, every configuration write kept (numbers stay numbers), and its details record.
#include "testkit/world/world.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/world/world_bellsettings.h"
#include "testkit/world/world_get.h"
#include "testkit/world/world_ring.h"

namespace {

// The "data" of a web reply of the world's services ("host:port", path and query).
Json::Value get(const std::string& hostPort, const std::string& target) {
  return tk::worldWebRoot(hostPort, target)["data"];
}

TEST(BellSettingsWorld, TheRecordTravelsWholeAndEveryWriteIsKept) {
  tk::TempDir dir;
  tk::WorldOptions o;
  o.dir = dir.file("world");
  o.clips = false;
  tk::World world(o);
  ASSERT_TRUE(world.ok()) << world.error();
  const std::string web = world.webHostPort();
  const Json::Value record = get(web, "/ThirdService/doorbell/config4APP?sid=s&deviceGuid=M100007&deviceType=LX4");
  ASSERT_TRUE(record.isObject());
  EXPECT_EQ(record["nBellRing"].asInt(), 1);
  EXPECT_EQ(record["nBellVolume"].asInt(), 60);
  EXPECT_EQ(record["bDismantleAlarmEnable"].asInt(), 0);
  EXPECT_TRUE(record.isMember("nRingVolume"));  // a key no page knows
  get(web, "/doorbell/modifyConfig?nBellRing=2&nRingVolume=5&sid=s&deviceGuid=M100007");
  const auto writes = world.ringSide()->configWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].at("nBellRing"), "2");
  EXPECT_EQ(writes[0].at("nRingVolume"), "5");
  const Json::Value after = get(web, "/ThirdService/doorbell/config4APP?sid=s&deviceGuid=M100007&deviceType=LX4");
  EXPECT_TRUE(after["nBellRing"].isIntegral());
  EXPECT_EQ(after["nBellRing"].asInt(), 2);
  EXPECT_EQ(get(web, "/ThirdService/doorbell/detail4APP?sid=s&deviceGuid=M100007"), tk::world::bellDetail());
}

}  // namespace
