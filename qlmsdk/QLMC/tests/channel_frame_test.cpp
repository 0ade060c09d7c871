// Frame reader rules, the recheck and password layouts, and the group-letter check.
#include <gtest/gtest.h>

#include <cstring>

#include "qlmsdk/QLMC/CChannelFrame.h"
#include "qlmsdk/QLMC/QLMCTypes.h"

namespace {

std::vector<uint8_t> hdr(uint8_t t, uint32_t n) {
  return {t, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
}

FrameStep step(const std::vector<uint8_t>& b, FrameView* v = nullptr, bool oldVideo = false,
               size_t maxTotal = QLM_MAX_MSG) {
  FrameRules r;
  r.known = QlmChannelKnownType;
  r.oldVideo = oldVideo;
  r.maxTotal = maxTotal;
  return QlmNextFrame(b.data(), b.size(), r, v);
}

TEST(ChannelFrame, ReaderStepsFollowTheLengthRules) {
  FrameView v;
  EXPECT_EQ(step({0x80, 0, 0, 0}), FrameStep::kNeedMore);
  EXPECT_EQ(step(hdr(0x80, 0), &v), FrameStep::kFrame);
  EXPECT_EQ(v.total, 5u);
  EXPECT_EQ(step(hdr(0x00, 0)), FrameStep::kDropByte);
  EXPECT_EQ(step(hdr(0xFF, 0)), FrameStep::kDropByte);
  EXPECT_EQ(step(hdr(0x04, 819200)), FrameStep::kDropHeader);
  EXPECT_EQ(step(hdr(0x04, 0xFFFFFFFF)), FrameStep::kDropHeader);
  // A frame that can never be held whole is refused at once instead of being waited for.
  EXPECT_EQ(step(hdr(0x04, 819199)), FrameStep::kDropHeader);
  EXPECT_EQ(step(hdr(0x04, 600000), nullptr, false, QLM_MAX_MSG - QLM_UDT_READ_ROOM), FrameStep::kDropHeader);
  EXPECT_EQ(step(hdr(0x04, 3)), FrameStep::kNeedMore);
}

TEST(ChannelFrame, OldFormatVideoIsCompleteOnlyWithItsStampBytes) {
  auto b = hdr(0x01, 3);
  b.insert(b.end(), {9, 9, 9, 9, 1, 2});  // 4 stamp bytes, 2 of the 3 frame bytes
  FrameView v;
  EXPECT_EQ(step(b, &v, true), FrameStep::kNeedMore);
  b.push_back(3);
  ASSERT_EQ(step(b, &v, true), FrameStep::kFrame);
  EXPECT_EQ(v.total, 12u);
  EXPECT_EQ(v.payload[0], 1);
}

TEST(ChannelFrame, LengthChecksOfTheHandlers) {
  struct Case {
    uint8_t t;
    int32_t n;
    bool ok;
  } cases[] = {{0x01, 0, false},  {0x01, 1, true},  {0x05, 8, true},   {0x05, 7, false},  {0x80, 0, true},
               {0x80, 1, false},  {0x99, 4, true},  {0x99, 5, false},  {0x9A, 1, true},   {0xA1, 20, true},
               {0xA1, 19, false}, {0x21, 3, false}, {0x94, 47, false}, {0x9E, 31, false}, {0x11, 0, true}};
  for (auto& c : cases) EXPECT_EQ(QlmChannelLengthOk(c.t, c.n), c.ok) << int(c.t) << " " << c.n;
}

TEST(ChannelFrame, RecheckRequestFormByPeerVersion) {
  const uint8_t user[3] = {'a', 'b', 'c'};
  struct Case {
    int32_t ver;
    size_t size;
  } cases[] = {{0, 12}, {20140319, 12}, {20140320, 15}, {20170214, 15}, {20170215, 26}};
  for (auto& c : cases) EXPECT_EQ(QlmBuildRecheck(c.ver, false, 0, true, 3, user, 3).size(), c.size) << c.ver;

  // Golden bytes of the full request by number, with user data.
  auto f = QlmBuildRecheck(20170518, true, 123456, true, 2, user, 3);
  std::vector<uint8_t> want = {0x13, 21, 0,    0,    0,    1,    0x40, 0xE2, 0x01, 0, 1,   0,   1,
                               0,    2,  0x16, 0xC7, 0x33, 0x01, 3,    0,    0,    0, 'a', 'b', 'c'};
  EXPECT_EQ(f, want);
  // A new peer without user data: 23 bytes, length 18, data length 0.
  auto g = QlmBuildRecheck(20170518, false, 5, false, 0, nullptr, 0);
  std::vector<uint8_t> want2 = {0x13, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x16, 0xC7, 0x33, 0x01, 0, 0, 0, 0};
  EXPECT_EQ(g, want2);
  // Requests over 256 bytes are not built.
  std::vector<uint8_t> big(240, 1);
  EXPECT_TRUE(QlmBuildRecheck(20170518, false, 0, false, 0, big.data(), 240).empty());
}

TEST(ChannelFrame, RecheckAnswerFields) {
  std::vector<uint8_t> p(40, 0);
  p[0] = 1;
  p[1] = 2;
  p[7] = 22;
  p[13] = 1;
  p[14] = 1;
  p[15] = 0xFF;
  p[16] = 7;
  p[21] = 3;
  p[25] = 'x';
  RecheckAnswer a;
  ASSERT_TRUE(QlmParseRecheck(p.data(), 15, 15, true, &a));
  EXPECT_FALSE(a.hasFrameTimes);
  ASSERT_TRUE(QlmParseRecheck(p.data(), 17, 17, true, &a));
  EXPECT_TRUE(a.hasFrameTimes);
  EXPECT_EQ(a.playFrameTime, -1);
  EXPECT_EQ(a.videoFrameTime, 7);
  EXPECT_EQ(a.userLen, 0);
  ASSERT_TRUE(QlmParseRecheck(p.data(), 28, 28, true, &a));
  EXPECT_EQ(a.userLen, 3);
  EXPECT_EQ(a.parts[0], 2);
  EXPECT_EQ(a.parts[3], 22);
  EXPECT_TRUE(a.partner2);
  // User data that claims more than was received, or more than 128 bytes, is not taken.
  ASSERT_TRUE(QlmParseRecheck(p.data(), 28, 27, true, &a));
  EXPECT_EQ(a.userLen, 0);
  p[21] = 129;
  ASSERT_TRUE(QlmParseRecheck(p.data(), 40, 40, true, &a));
  EXPECT_EQ(a.userLen, 0);
  EXPECT_FALSE(QlmParseRecheck(p.data(), 14, 14, true, &a));
  EXPECT_FALSE(QlmParseRecheck(p.data(), 20, 14, true, &a));
}

TEST(ChannelFrame, PasswordRequestLayout) {
  EXPECT_EQ(QlmBuildCheckPass("", 0, "", 0), (std::vector<uint8_t>{0x71, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(QlmBuildCheckPass("ad", 2, "pw1", 3),
            (std::vector<uint8_t>{0x71, 2, 0, 0, 0, 3, 0, 0, 0, 'a', 'd', 'p', 'w', '1'}));
}

TEST(ChannelFrame, HelperConnectRequestLayout) {
  STCONNECTPARAM p;
  p.nConnectMode = 0;
  p.nLocalChannel = 0x0102;
  p.nChannel = 3;
  p.nLocalPort = 9200;
  std::strcpy(p.chServerIP, "10.0.0.1");
  p.nServerPort = 99;
  p.nNbrNo = 0x10203;
  std::memcpy(p.chGroup, "AB", 2);
  p.bLocalTry = 1;
  std::strcpy(p.chUser, "u");
  std::strcpy(p.chPassword, "pw");
  uint8_t r[QLM_HELPCONNREQ_SIZE];
  QlmBuildHelpConnReq(p, r);
  std::vector<uint8_t> want(QLM_HELPCONNREQ_SIZE, 0);
  want[0] = 1;
  want[4] = 2;
  want[5] = 1;
  want[8] = 3;
  want[36] = 3;
  want[37] = 2;
  want[38] = 1;
  want[40] = 'A';
  want[41] = 'B';
  want[81] = 'u';
  want[337] = 'p';
  want[338] = 'w';
  EXPECT_EQ(std::vector<uint8_t>(r, r + QLM_HELPCONNREQ_SIZE), want);
}

TEST(ChannelFrame, GroupLettersAreOneToFourAsciiLetters) {
  struct Case {
    char g[4];
    bool ok;
  } cases[] = {{{'A', 0, 0, 0}, true},    {{'s', 'c', 0, 0}, true},  {{'A', 'B', 'C', 'D'}, true},
               {{0, 0, 0, 0}, false},     {{'.', '.', 0, 0}, false}, {{'A', '/', 0, 0}, false},
               {{'A', 0, 'B', 0}, false}, {{'1', 0, 0, 0}, false},   {{char(0xC3), char(0xA9), 0, 0}, false}};
  for (auto& c : cases) EXPECT_EQ(QlmGroupValid(c.g), c.ok);
}

}  // namespace
