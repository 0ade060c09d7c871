// Hostile gateway replies through the frame cutter and the message classes the pages parse them with, into the
// sub-device records built from them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/gateway/GatewayPush.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "gateway.pb.h"
#include "nwkmgr.pb.h"
#include "testkit/fuzz/fuzz_driver.h"
#include "testkit/world/world_gateway.h"

using tk::world::Wire;

// Makes one whole frame for each branch of LLVMFuzzerTestOneInput: (18, 29), (18, 21), (19, 61),
// (19, 24) and (19, 44). In every payload field 1 repeats the command number, as in varint(1, 29)
// for command 29.
extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  auto add = [&](int subsystem, int command, const std::string& payload) {
    const std::string f = tk::world::replyFrame(subsystem, command, payload);
    seeds.emplace_back(f.begin(), f.end());
  };
  const Wire address = Wire().varint(1, 0).fixed64(2, 0x00124B0001A2B3C4ull).varint(5, 1);
  Wire entry;
  entry.varint(1, 1).fixed64(2, 0x00124B0001A2B3C4ull).varint(4, 1);
  // Field 5 is written twice on this entry, numbered 1 and 2 in its own first field; only the
  // first carries a nested field 7.
  entry.message(5, Wire().varint(1, 1).varint(2, 260).varint(3, 1026).varint(4, 1).message(
                       7, Wire().varint(1, 1280).varint(2, 1).varint(3, 13)));
  entry.message(5, Wire().varint(1, 2).varint(2, 260).varint(3, 2).varint(4, 1));
  entry.varint(6, 1).message(7, Wire().bytes(4, "Hall"));
  add(18, 29, Wire().varint(1, 29).varint(2, 0).message(3, entry).str());
  Wire info;
  info.varint(1, 2)
      .fixed64(2, 7)
      .varint(4, 1)
      .message(5, Wire().varint(1, 1).varint(2, 260).varint(3, 10))
      .varint(6, 1);
  add(18, 21, Wire().varint(1, 21).message(2, info).str());
  // The two-byte string is given its length because the literal alone would end at its zero byte.
  add(19, 61,
      Wire()
          .varint(1, 61)
          .message(2, address)
          .varint(3, 1280)
          .message(4, Wire().varint(1, 1).varint(2, 49).bytes(3, std::string("\x0d\x00", 2)))
          .str());
  // Field 13 is one zero byte, made by count; a plain "\0" literal would give an empty string.
  add(19, 24,
      Wire().varint(1, 24).message(3, address).varint(6, 257).varint(12, 1).bytes(13, std::string(1, '\0')).str());
  add(19, 44, Wire().varint(1, 44).message(4, address).varint(5, 5).str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = gateway::cutReply(std::vector<uint8_t>(data, data + size));
  if (!reply) return 0;
  // The subsystem is taken from the raw input, as the third byte, after the two length bytes and
  // before the command. Input too short for it gives 0, which matches no branch.
  const int subsystem = size > 2 ? data[2] : 0;
  if (subsystem == 18 && reply->command == 29) {
    TollivaneFuzzReached("device list");
    const auto cnf = gateway::parseMessage<nw::NwkGetDeviceListExCnf>(reply->payload);
    for (const auto& d : cnf.devicelist()) {
      // A new list for each device, so endpoints of one entry never mix with those of the next.
      std::vector<OneSelfDeviceModelPtr> endpoints;
      auto r = OneSelfDeviceModel::fromDeviceList(d, &endpoints);
      (void)r->kindIcon();
    }
  } else if (subsystem == 18 && reply->command == 21) {
    TollivaneFuzzReached("announcement");
    (void)OneSelfDeviceModel::fromAnnouncement(
        gateway::parseMessage<nw::NwkZigbeeDeviceInd>(reply->payload).deviceinfo());
  } else if (subsystem == 19 && reply->command == 61) {
    TollivaneFuzzReached("attribute report");
    OneSelfDeviceModel r;
    r.takeAttributeReport(gateway::parseMessage<gw::GwDeviceAttributeInd>(reply->payload));
  } else if (subsystem == 19 && reply->command == 24) {
    TollivaneFuzzReached("lock answer");
    const auto ind = gateway::parseMessage<gw::GwZclFrameReceiveInd>(reply->payload);
    (void)(ind.payload().empty() ? 0 : ind.payload()[0]);
  } else if (subsystem == 19 && reply->command == 44) {
    TollivaneFuzzReached("on/off answer");
    (void)gateway::parseMessage<gw::DevGetOnOffStateRspInd>(reply->payload).has_statevalue();
  }
  // Pairs of subsystem and command without a branch also end here; an unknown reply is a normal
  // run, not a failure.
  return 0;
}

// These texts equal, letter for letter, the ones the branches pass to TollivaneFuzzReached, so a
// rename has to be made in both places.
extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"device list", "announcement", "attribute report", "lock answer", "on/off answer"};
}
