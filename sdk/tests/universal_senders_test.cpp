// The named universal-frame senders: each puts its family, command and text into a 1024-byte frame and
// sends it as message type 5, or by connect type (5 for 1, 11 otherwise).
#include <functional>

#include "sdk/QLKNimbrelSendGeneralHelper.h"
#include "sdk/tests/facade_rig.h"

namespace {

using UniversalSenders = ftest::FacadeTest;

// The frame as the device reads it: version 1, family, command, nParam 0, length, text, zeros.
std::vector<uint8_t> frame(uint8_t family, uint8_t command, const std::string& text) {
  // Family and command sit at offsets 4 and 5, and nParam fills offsets 6 to 9. The length follows
  // at 10 and the text starts at 14.
  std::vector<uint8_t> b = {1, 0, 0, 0, family, command, 0, 0, 0, 0};
  // The length goes low byte first: "bAlarmEnable=1" has 14 characters and gives 14, 0, 0, 0.
  const uint32_t n = uint32_t(text.size());
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(n >> (8 * i)));
  b.insert(b.end(), text.begin(), text.end());
  // This leaves 1010 bytes for text after the 14-byte header. A longer text would be cut here
  // while its length field kept the full count, so the cases must stay below that.
  b.resize(1024, 0);
  return b;
}

// One open player serves the whole table. The lambdas capture `s` and `p` by reference and run
// only in the loop below, while both are still alive.
TEST_F(UniversalSenders, EachSenderSendsItsFamilyCommandAndText) {
  auto h = open(11, "ABC11");
  ASSERT_TRUE(h);
  const int p = h->playerID;
  auto& s = QLKNimbrelSendGeneralHelper::shareQLKNimbrelSendGeneralHelper();
  // The flip cases read this stored value, as it is not among their arguments. 9 is 1001 in binary
  // and the flip expects 15, 1111, so bits 1 and 2 are added; flipping back expects 9 again, with
  // those two bits clear.
  NSUserDefaults::standardUserDefaults().setInteger(9, "effect_flag");
  struct Case {
    const char* name;
    std::function<void()> send;
    int type;
    uint8_t family, command;
    std::string text;
  };
  // Connect types 0, 2 and 3 all appear with message type 11, so "otherwise" is tested with more
  // than one value. The alarm-off case by operation type passes 9, which must leave no trace in
  // the frame.
  const std::vector<Case> cases = {
      {"basic info", [&] { s.RemoteGetBasicInfoPlayerId(p); }, 5, 2, 1, ""},
      {"alarm on, connect library", [&] { s.RemoteSetAlarmPlayerIdEnable(p, 1, 1); }, 5, 8, 9, "bAlarmEnable=1"},
      {"alarm on, classic", [&] { s.RemoteSetAlarmPlayerIdEnable(p, 1, 0); }, 11, 8, 9, "bAlarmEnable=1"},
      {"talk open keeps nParam 0", [&] { s.RemoteOpenTalk(7, p); }, 5, 4, 1, ""},
      {"talk close", [&] { s.RemoteCloseTalk(7, p); }, 5, 4, 2, ""},
      {"bell volume", [&] { s.RemoteBellSetVolumePlayerId(p, 3); }, 5, 7, 9, "nBellVolume=3"},
      {"pir", [&] { s.RemoteSetIntelLigencePIRPlayerId(p, 1); }, 5, 8, 3, "bPirEnable=1"},
      {"bell power saving", [&] { s.RemoteSetBellPowerSavingPlayerId(p, 0); }, 5, 8, 25, "bPowerSaving=0"},
      {"time zone by connect type", [&] { s.RemoteSetCatTimeZonePlayerIdConnectType(p, -5, 2); }, 11, 3, 3,
       "timezone=-5"},
      {"time zone", [&] { s.RemoteSetCatTimeZonePlayerId(p, 8); }, 5, 3, 3, "nTimeZone=8"},
      {"record type", [&] { s.RemoteSetRecordTypePlayerId(p, 2, 1); }, 5, 6, 6, "nRecordType=2;chFrameSec=4;"},
      {"record time", [&] { s.RemoteSetRecodeTimePlayerId(p, 30, 3); }, 11, 6, 7, "nRecordType=3;chFrameSec=30;"},
      {"light alarm info ignores its type", [&] { s.RemoteGetLightAlarmInfoPlayerId(p, 5, 1); }, 5, 8, 1, ""},
      {"picture flip from effect_flag", [&] { s.RemoteSetDeviceViewCheckPlayerId(p, 0, 1); }, 5, 8, 12,
       "nEffectFlag=15"},
      {"picture flip back", [&] { s.RemoteSetDeviceViewCheckPlayerId(p, 4, 1); }, 5, 8, 12, "nEffectFlag=9"},
      {"move track", [&] { s.RemoteSetMoveTrackSecValuePlayerId(p, 12, 1); }, 5, 22, 9, "mtrack_track_sec=12"},
      {"ptz location always connect library", [&] { s.RemoteMediaSetPTZLocation(p, "x=1"); }, 5, 22, 6, "x=1"},
      {"alarm switch on", [&] { s.RemoteOpenCloseAlarm(2, p); }, 5, 19, 2, ""},
      {"alarm switch off", [&] { s.RemoteOpenCloseAlarm(0, p); }, 5, 19, 3, ""},
      {"video list", [&] { s.RemoteSendCheckVideoListRequestPlayerId(p, "20200102"); }, 5, 18, 1,
       "TimeRange=20200102000000"
       "20200102000000"},
      {"third device list has no text", [&] { s.RemoteSelectThirdDevicePlayerId(p); }, 5, 23, 3, ""},
      {"reboot by connect type", [&] { s.RemoteSetABOUTREBOOTPlayerIdConnectType(p, 0); }, 11, 9, 2, ""},
      {"alarm time", [&] { s.RemoteSetAlarmPlayerIdTime(p, "0800-1800", 1); }, 5, 8, 11, "alarmTime0SE=0800-1800"},
      {"by operation type: bell ring", [&] { EXPECT_TRUE(s.QLKSendOperation(p, 1084, 2)); }, 5, 7, 8, "nBellRing=2"},
      {"by operation type: knock", [&] { EXPECT_TRUE(s.QLKSendOperation(p, 1089, 1)); }, 5, 8, 20,
       "bKnockDoorNotice=1"},
      {"by operation type: alarm off", [&] { EXPECT_TRUE(s.QLKSendOperation(p, 1034, 9)); }, 5, 19, 3, ""},
      {"by operation type: battery", [&] { EXPECT_TRUE(s.QLKSendOperation(p, 1094, 0)); }, 5, 19, 6, ""},
  };
  for (const auto& c : cases) {
    // Forgets the calls of the case before, so the count below belongs to this sender alone.
    qlk().reset();
    c.send();
    auto sent = qlk().callsNamed("QLK_SendData");
    // Fatal, unlike the checks below, because `sent[0]` does not exist when nothing was sent. The
    // case name in the message tells which table row failed.
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].ints.at(1), c.type) << c.name;
    // Comparing whole vectors also checks the frame's size of 1024 and the zeros after the text.
    EXPECT_EQ(sent[0].bytes, frame(c.family, c.command, c.text)) << c.name;
  }

  // Nothing goes out for an operation type without a sender, or a time that would add an item.
  qlk().reset();
  // The false result alone would not show that nothing was sent, so the recorded calls are checked
  // as well, once for both refusals.
  EXPECT_FALSE(s.QLKSendOperation(p, 1014, 1));
  // Items in a frame's text are parted by semicolons, as in "nRecordType=2;chFrameSec=4;". This
  // time would therefore reach the device as a time of 08 plus a second item that turns the alarm
  // off.
  EXPECT_FALSE(s.RemoteSetAlarmPlayerIdTime(p, "08;bAlarmEnable=0", 1));
  EXPECT_TRUE(qlk().callsNamed("QLK_SendData").empty());
}

}  // namespace
