/*
 * Feeds 188-byte transport stream packets to CTSParser and playlist text to CM3U8Parser, and
 * checks what each gives back. Recorder derives from the TS parser and stores the arguments of its
 * callbacks, so a test first feeds packets and then reads streamTypes and frames. Tests that build
 * PES packets set the version and call setup() first, because a PMT that arrives before a PAT is
 * not recognised. The ffmpeg test joins both parsers: the playlist supplies the version and the
 * segment names, and the segments go through one Recorder packet by packet.
 */
#include "QLKPlayerSDK/cloud/qhls_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "testkit/cloud/hls_fixture.h"
#include "testkit/cloud/ts_writer.h"
#include "testkit/core/temp_dir.h"

using namespace tk::cloud;

namespace {

// One OnFrameData call. In these tests kind is 0 for video before any key packet, 1 for a key
// frame, 2 for other video and 4 for audio; time is in microseconds from the first stamp.
struct Frame {
  int kind;
  int64_t time;
  std::vector<uint8_t> data;
};

class Recorder : public qhls::CTSParser {
 public:
  // The size bounds the frame buffer: the length test passes 256 so that a 2000-byte frame cannot
  // fit.
  explicit Recorder(int size = 512000) : CTSParser(size) {}
  void OnStreamType(int v, int a) override { streamTypes.push_back({v, a}); }
  void OnFrameData(int kind, int64_t time, const uint8_t* data, int length) override {
    // The bytes are copied, so a frame can still be compared after later packets have been fed.
    frames.push_back({kind, time, std::vector<uint8_t>(data, data + length)});
  }
  void feed(const std::vector<Packet>& packets) {
    for (const Packet& p : packets) parsePacket(p.data());
  }
  std::vector<std::pair<int, int>> streamTypes;
  std::vector<Frame> frames;
};

constexpr uint16_t kPmt = 0x1000, kVideo = 0x100, kAudio = 0x101;

std::vector<uint8_t> nal(size_t size, uint8_t fill) {
  // A start code and an IDR slice header, then the fill, `size` bytes in all (at least the five).
  std::vector<uint8_t> v(std::max<size_t>(size, 5), fill);
  // 0x65 & 0x1F is 5, the H.264 type of an IDR slice. Every payload built here therefore looks
  // like a key picture, whatever kind the test expects.
  const uint8_t head[] = {0, 0, 0, 1, 0x65};
  std::copy(std::begin(head), std::end(head), v.begin());
  return v;
}

// Sends the PAT before the PMT, as the parser needs, and announces H.264 video (0x1B) plus one
// audio stream. The default 0x31 is reported as audio kind 2, and 0x32 as kind 3.
void setup(Recorder& r, uint8_t audioType = 0x31) {
  r.feed({patPacket({{1, kPmt}}), pmtPacket(kPmt, kVideo, {{0x1B, kVideo}, {audioType, kAudio}})});
}

}  // namespace

// Program 1 wins wherever it stands: the third case keeps 0x0300 although another entry follows.
// Without a program 1 the last entry is taken, as in the second case.
TEST(TsParser, PatPicksProgramOneOrTheLastEntry) {
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> programs;
    uint16_t pmt;
  } cases[] = {{{{0, 0x0010}, {1, 0x1000}}, 0x1000}, {{{2, 0x0222}}, 0x0222}, {{{1, 0x0300}, {2, 0x0400}}, 0x0300}};
  for (const Case& c : cases) {
    Recorder r;
    Packet pat = patPacket(c.programs);
    r.parsePacket(pat.data());
    EXPECT_EQ(r.pmtPid(), c.pmt);
  }
}

// Each expected pair is video kind, then audio kind. 0x1B gives video 0 and 0x24 gives 1, while a
// table with neither gives 2; a table without audio gives 4.
TEST(TsParser, PmtReportsStreamKindsAtEveryPmt) {
  struct Case {
    std::vector<std::pair<uint8_t, uint16_t>> streams;
    std::pair<int, int> kinds;
  } cases[] = {{{{0x1B, 0x100}, {0x0F, 0x101}}, {0, 0}},
               {{{0x24, 0x100}, {0x32, 0x101}}, {1, 3}},
               {{{0x1B, 0x100}}, {0, 4}},
               {{{0x1B, 0x100}, {0x31, 0x101}}, {0, 2}},
               {{{0x03, 0x101}, {0x06, 0x102}}, {2, 1}}};
  for (const Case& c : cases) {
    Recorder r;
    // The same PMT is sent twice and must be reported twice: an unchanged table is not filtered
    // out.
    r.feed({patPacket({{1, kPmt}}), pmtPacket(kPmt, 0x100, c.streams), pmtPacket(kPmt, 0x100, c.streams)});
    ASSERT_EQ(r.streamTypes.size(), 2u);
    EXPECT_EQ(r.streamTypes[0], c.kinds);
  }
  Recorder none;
  none.feed({pmtPacket(kPmt, 0x100, {{0x1B, 0x100}})});  // no PAT yet: the PMT is not recognised
  EXPECT_TRUE(none.streamTypes.empty());
}

// A PTS is 33 bits of a 90 kHz clock, split 3, 15 and 15 with marker bits between. For the second
// case, 0x0005 >> 1 is 2 and 2 << 15 is 65536; 0xBF21 >> 1 is 24464; the sum is 90000 ticks, or
// 1000000 microseconds. The third is 2^29 ticks, with the fraction cut off.
TEST(TsParser, PtsBytesToMicroseconds) {
  struct Case {
    uint8_t b[5];
    int64_t us;
  } cases[] = {{{0x21, 0x00, 0x01, 0x00, 0x01}, 0},
               {{0x21, 0x00, 0x05, 0xBF, 0x21}, 1000000},
               {{0x21, 0x80, 0x01, 0x00, 0x01}, 5965232355LL},
               {{0x2F, 0xFF, 0xFF, 0xFF, 0xFF}, static_cast<int64_t>(((1ULL << 33) - 1) * 300 / 27)}};
  for (const Case& c : cases) EXPECT_EQ(qhls::CTSParser::readPts(c.b), c.us);
  // Checks the test kit's stamp writer against the same bytes, since the other tests build their
  // PES headers with it.
  EXPECT_EQ(ptsBytes(90000), (std::vector<uint8_t>{0x21, 0x00, 0x05, 0xBF, 0x21}));
}

// Stuffing marks the end of the frame, so each frame is delivered without waiting for the next
// PES.
TEST(TsParser, StuffedLastPacketClosesTheFrameAtOnce) {
  Recorder r;
  r.setVersion(4);
  setup(r);
  auto payload = nal(400, 0xAB);  // three packets, the last one stuffed
  auto pes = pesPackets(kVideo, 0xE0, 90000, payload, {.key = true, .withDelimiter = true});
  ASSERT_EQ(pes.size(), 3u);
  r.feed(pes);
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.frames[0].kind, 1);
  // The stamp was 90000 ticks, yet the time is 0: the first stamp becomes the origin.
  EXPECT_EQ(r.frames[0].time, 0);
  // The delimiter is skipped: the frame begins with the start code of the first NAL unit after it.
  EXPECT_EQ(r.frames[0].data, payload);

  auto second = nal(300, 1);
  r.feed(pesPackets(kVideo, 0xE0, 90000 + 3600, second));
  ASSERT_EQ(r.frames.size(), 2u);
  // The payload starts with an IDR header but was sent without the key option, so the kind follows
  // the packet's mark and not the NAL type. Its stamp is 3600 ticks later: 3600 / 90000 s is 40000
  // microseconds.
  EXPECT_EQ(r.frames[1].kind, 2);
  EXPECT_EQ(r.frames[1].time, 40000);
  // Without a delimiter the leading start code itself is skipped.
  EXPECT_EQ(r.frames[1].data, std::vector<uint8_t>(second.begin() + 4, second.end()));
}

TEST(TsParser, VideoBeforeAnyKeyPacketIsKindZero) {
  Recorder r;
  r.setVersion(4);
  setup(r);
  r.feed(pesPackets(kVideo, 0xE0, 0, nal(300, 1)));
  r.feed(pesPackets(kVideo, 0xE0, 3600, nal(300, 2), {.key = true}));
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_EQ(r.frames[0].kind, 0);
  EXPECT_EQ(r.frames[1].kind, 1);
}

TEST(TsParser, VersionThreeMillisecondStampsAreScaled) {
  Recorder r;
  r.setVersion(3);
  setup(r);
  // 45 ticks of a 90 kHz clock are 500 microseconds; the expected step is 500000, a thousand times
  // as much. Version 4 streams in the other tests are not scaled this way.
  for (int i = 0; i < 3; ++i) r.feed(pesPackets(kVideo, 0xE0, 45 * i, nal(300, 1)));
  ASSERT_EQ(r.frames.size(), 3u);
  EXPECT_EQ(r.frames[0].time, 0);
  EXPECT_EQ(r.frames[1].time, 500000);
  EXPECT_EQ(r.frames[2].time, 1000000);
  EXPECT_EQ(r.timeUnitMode(), 2);
}

TEST(TsParser, G711AudioFramesComeAtTheNextUnitStart) {
  Recorder r;
  r.setVersion(4);
  setup(r, 0x32);
  EXPECT_EQ(r.streamTypes.back(), std::make_pair(0, 3));
  std::vector<uint8_t> alaw(160, 0xD5);
  r.feed(pesPackets(kAudio, 0xC0, 0, alaw));
  EXPECT_TRUE(r.frames.empty());  // one packet per frame: it waits for the next PES
  // 1800 ticks are 20 ms, the length of 160 samples at 8 kHz. This packet releases the first frame
  // and is itself held back, so the count is 1.
  r.feed(pesPackets(kAudio, 0xC0, 1800, alaw));
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.frames[0].kind, 4);
  EXPECT_EQ(r.frames[0].data, alaw);
}

TEST(TsParser, HostileLengthsStayInsideThePacketAndTheBuffers) {
  Recorder r(256);
  r.setVersion(4);
  setup(r);
  Packet p(188, 0xFF);
  p[0] = 0x47;
  // 0x40 is the payload unit start bit; the low bits carry the top of the 13-bit PID.
  p[1] = 0x40 | (kVideo >> 8);
  p[2] = kVideo & 0xFF;
  // 0x30 announces both an adaptation field and a payload, so the length in the next byte decides
  // where the payload would begin.
  p[3] = 0x30;
  p[4] = 250;  // adaptation field longer than the packet
  r.parsePacket(p.data());
  Packet pat = patPacket({{1, kPmt}});
  // The low 12 bits of these two bytes are the section length, here 0xFFF or 4095, while the
  // packet has 188 bytes.
  pat[6] = 0xBF, pat[7] = 0xFF;  // section length far past the packet
  r.parsePacket(pat.data());
  Packet pmt = pmtPacket(kPmt, kVideo, {{0x1B, kVideo}});
  pmt[16] = 0x0F, pmt[17] = 0xFF;  // program info length past the packet
  r.parsePacket(pmt.data());
  // A frame longer than the video buffer keeps what fits.
  r.feed(pesPackets(kVideo, 0xE0, 0, nal(2000, 7)));
  // A second unit start closes the long frame if it is still open, so there is a frame to measure.
  r.feed(pesPackets(kVideo, 0xE0, 3600, nal(10, 7)));
  ASSERT_FALSE(r.frames.empty());
  EXPECT_LE(r.frames[0].data.size(), 256u);
}

TEST(TsParser, FfmpegRecordingGivesEveryFrame) {
  tk::TempDir dir;
  ASSERT_TRUE(makeHlsRecording(dir.path(), "rec", 3));
  qhls::CM3U8Parser playlist;
  std::string text = readFile(dir.file("rec.m3u8"));
  playlist.parse(text.c_str());
  Recorder r;
  r.setVersion(playlist.version());
  while (const qhls::M3U8Node_t* n = playlist.nextNode()) {
    std::string ts = readFile(dir.file(n->szName));
    // The loop below steps by whole packets, so a partial one at the end would be read past the
    // string.
    ASSERT_EQ(ts.size() % 188, 0u);
    for (size_t i = 0; i < ts.size(); i += 188) r.parsePacket(reinterpret_cast<const uint8_t*>(ts.data() + i));
  }
  ASSERT_FALSE(r.streamTypes.empty());
  EXPECT_EQ(r.streamTypes.back().first, 0);
  // Three seconds at 25 frames a second are 75 frames; the last may still wait for a following
  // unit start, hence 74.
  ASSERT_GE(r.frames.size(), 74u);
  EXPECT_EQ(r.frames[0].kind, 1);
  EXPECT_EQ(r.frames[25].kind, 1);  // one key frame a second
  EXPECT_EQ(r.frames[1].kind, 2);
  // Times must rise by 40 ms across segment borders too, as one parser reads all the segments.
  for (size_t i = 0; i < r.frames.size(); ++i) EXPECT_EQ(r.frames[i].time, static_cast<int64_t>(i) * 40000) << i;
}

TEST(M3u8Parser, ReadsTheRecordingSubset) {
  for (const char* eol : {"\n", "\r\n"}) {
    std::string text;
    for (const char* l : {"#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:10", "#EXTINF:9.8,", "a.ts",
                          "#EXTINF:10.0,", "b.ts", "#EXT-X-ENDLIST"}) {
      text += std::string(l) + eol;
    }
    qhls::CM3U8Parser p;
    EXPECT_EQ(p.parse(text.c_str()), 0);
    EXPECT_EQ(p.version(), 3);
    EXPECT_EQ(p.targetDuration(), 10);
    // A bare end tag leaves endList() false; OddLines shows the form with ":1" setting it.
    EXPECT_FALSE(p.endList());
    ASSERT_EQ(p.nodes().size(), 2u);
    EXPECT_FLOAT_EQ(p.nodes()[0].fDuration, 9.8f);
    EXPECT_STREQ(p.nodes()[0].szName, "a.ts");
    EXPECT_FLOAT_EQ(p.nodes()[1].fDuration, 10.0f);
    EXPECT_STREQ(p.nodes()[1].szName, "b.ts");
  }
}

// Models a live playlist fetched again: parse() finds the entry returned last and nextNode() goes
// on after it, so a.ts is not given twice.
TEST(M3u8Parser, ReparsingContinuesAfterTheReturnedEntry) {
  const char* both = "#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n";
  qhls::CM3U8Parser p;
  p.parse(both);
  ASSERT_STREQ(p.nextNode()->szName, "a.ts");
  p.parse(both);
  const qhls::M3U8Node_t* n = p.nextNode();
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(n->szName, "b.ts");

  qhls::CM3U8Parser q;
  q.parse(both);
  q.nextNode();
  q.parse("#EXTINF:1,\nc.ts\n");
  // The new text no longer holds a.ts, the entry returned last, so there is no place to continue
  // from and c.ts is not offered.
  EXPECT_EQ(q.nextNode(), nullptr);
}

TEST(M3u8Parser, OddLines) {
  std::string longName(300, 'x');
  // A name counts only after an #EXTINF line, so orphan.ts makes no node. An empty duration still
  // makes one, a blank line before the name is passed over, leading spaces are dropped, and the
  // text ends in a tag without colon or line feed.
  std::string text = "orphan.ts\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:\n" + longName + "\n#EXTINF:2\n\n  c.ts\n" +
                     "#EXT-X-ENDLIST:1\n#EXTINF";
  qhls::CM3U8Parser p;
  p.parse(text.c_str());
  EXPECT_EQ(p.mediaSequence(), 7);
  EXPECT_TRUE(p.endList());
  ASSERT_EQ(p.nodes().size(), 2u);
  EXPECT_STREQ(p.nodes()[0].szName, "");  // too long to keep whole: left empty, never cut
  EXPECT_STREQ(p.nodes()[1].szName, "c.ts");
  qhls::CM3U8Parser empty;
  empty.parse("#EXTM3U\na.ts\n");
  EXPECT_EQ(empty.nextNode(), nullptr);
}
