// H.265 recordings: the hvcC record against ffmpeg's own remux of the same stream, and the record
// builder's edge cases.
#include <gtest/gtest.h>

#include "Qmp4pkg/hevc_config.h"
#include "Qmp4pkg/tests/pack_helpers.h"
#include "testkit/core/temp_dir.h"

using namespace qmp4test;

namespace {

// Fields hold the coded values as they stand in the record: a name ending in Minus8 or Minus1
// keeps its offset, so lengthMinus1 of 3 means four-byte NAL lengths. arrayTypes lists the NAL
// unit type of each array in record order.
struct Hvcc {
  int version, space, tier, profile, level, chroma, lumaMinus8, chromaMinus8, temporalLayers, nested, lengthMinus1;
  uint32_t compat;
  uint64_t constraints;
  std::vector<int> arrayTypes;
};

// Takes the box payload without its size and type. A payload shorter than the 23 fixed bytes fails
// the expectation and yields zeros, so a caller can go on comparing without a read past the end.
Hvcc parse(const std::vector<uint8_t>& b) {
  Hvcc h{};
  EXPECT_GE(b.size(), 23u);
  if (b.size() < 23) return h;
  h.version = b[0];
  h.space = b[1] >> 6;
  h.tier = (b[1] >> 5) & 1;
  h.profile = b[1] & 0x1F;
  h.compat = tv::getBE32(b.data() + 2);
  // The 48 constraint bits are joined from four bytes and two: 0x90112233 and 0x4455 give
  // 0x901122334455.
  h.constraints = (uint64_t(tv::getBE32(b.data() + 6)) << 16) | tv::getBE16(b.data() + 10);
  h.level = b[12];
  h.chroma = b[16] & 3;
  h.lumaMinus8 = b[17] & 7;
  h.chromaMinus8 = b[18] & 7;
  h.temporalLayers = (b[21] >> 3) & 7;
  h.nested = (b[21] >> 2) & 1;
  h.lengthMinus1 = b[21] & 3;
  size_t at = 23;
  // Byte 22 counts the arrays. Each starts with a type byte and a two-byte unit count, then every
  // unit follows its own two-byte length. A length that leads past the end stops both loops, since
  // each checks the bytes left before it reads.
  for (int i = 0; i < b[22] && at + 3 <= b.size(); ++i) {
    h.arrayTypes.push_back(b[at] & 0x3F);
    int n = tv::getBE16(b.data() + at + 1);
    at += 3;
    for (int k = 0; k < n && at + 2 <= b.size(); ++k) at += 2 + tv::getBE16(b.data() + at);
  }
  return h;
}

TEST(Hevc, RecordMatchesFfmpegsRemuxAndTheFileDecodes) {
  const tk::VideoClip* v = tk::h265Clip();
  ASSERT_NE(v, nullptr) << "ffmpeg could not make the H.265 clip";
  tk::TempDir dir;
  std::string ours = dir.file("ours.mp4"), theirs = dir.file("theirs.mp4");
  ASSERT_TRUE(pack(ours, v, tk::aacClip()));
  ASSERT_TRUE(tk::ffmpegCopy(v->esPath, theirs, {"-r", "25"}));
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(tk::findBox(tk::readFile(ours), "hvcC", &a));
  ASSERT_TRUE(tk::findBox(tk::readFile(theirs), "hvcC", &b));
  Hvcc x = parse(a), y = parse(b);
  // Version, length size and array order are held to fixed values; the other fields must equal
  // those of ffmpeg's record.
  EXPECT_EQ(x.version, 1);
  EXPECT_EQ(x.space, y.space);
  EXPECT_EQ(x.tier, y.tier);
  EXPECT_EQ(x.profile, y.profile);
  EXPECT_EQ(x.compat, y.compat);
  EXPECT_EQ(x.constraints, y.constraints);
  EXPECT_EQ(x.level, y.level);
  EXPECT_EQ(x.chroma, y.chroma);
  EXPECT_EQ(x.lumaMinus8, y.lumaMinus8);
  EXPECT_EQ(x.chromaMinus8, y.chromaMinus8);
  EXPECT_EQ(x.temporalLayers, y.temporalLayers);
  EXPECT_EQ(x.nested, y.nested);
  EXPECT_EQ(x.lengthMinus1, 3);
  EXPECT_EQ(x.arrayTypes, (std::vector<int>{32, 33, 34}));

  EXPECT_EQ(tk::ffmpegDecodeErrors(ours), "");
  Json::Value vs = tk::probeStream(tk::ffprobe(ours), "video");
  EXPECT_EQ(vs["codec_name"].asString(), "hevc");
  // hvc1 is the sample entry whose parameter sets live in the hvcC record, not in the samples.
  EXPECT_EQ(vs["codec_tag_string"].asString(), "hvc1");
  EXPECT_EQ(std::stoul(vs["nb_read_frames"].asString()), v->frames.size());
  std::vector<uint32_t> expectSync;
  for (size_t i = 0; i < v->frames.size(); ++i)
    if (v->key[i]) expectSync.push_back(uint32_t(i + 1));
  // Sample numbers count from 1, so a key frame at index 0 is expected as sample 1.
  EXPECT_EQ(syncSamples(ours), expectSync);
}

// Units of the clip's first frame, without start codes.
std::vector<qmp4::Bytes> firstUnits() {
  std::vector<qmp4::Bytes> units;
  const tk::VideoClip* v = tk::h265Clip();
  // Without a clip the list is empty, which the callers catch with their size assertions before
  // indexing it.
  if (!v) return units;
  const auto& f = v->frames[0];
  // The frame is taken to open with a four-byte start code. Only four-byte codes split units here;
  // a three-byte one would stay inside its unit.
  size_t i = 4;
  while (i < f.size()) {
    size_t j = i;
    while (j + 4 <= f.size() && !(f[j] == 0 && f[j + 1] == 0 && f[j + 2] == 0 && f[j + 3] == 1)) ++j;
    // The scan stops once fewer than four bytes remain, so the last unit is stretched to the end.
    // In a 20-byte frame j stops at 17 and becomes 20, or three bytes would be lost.
    if (j + 4 > f.size()) j = f.size();
    units.emplace_back(f.begin() + long(i), f.begin() + long(j));
    i = j + 4;
  }
  return units;
}

// The result includes the eight-byte box header, which is why offsets in the test below start at
// 8.
std::vector<uint8_t> render(const qmp4::ParamSetStore& s) {
  auto io = qmp4::IoContext::openDynamic();
  qmp4::writeHvcc(*io, s);
  return io->takeDynamic();
}

TEST(Hevc, RecordEdgeCases) {
  auto units = firstUnits();
  ASSERT_GE(units.size(), 4u);  // VPS, SPS, PPS, slice
  qmp4::ParamSetStore s;
  s.hevc = true;
  s.vps->push_back(units[0]);
  s.sps->push_back(units[1]);
  // no PPS: the box holds its header alone
  EXPECT_EQ(render(s).size(), 8u);
  s.pps.push_back(units[2]);
  auto box = render(s);
  ASSERT_GT(box.size(), 8u + 23u);
  Hvcc h = parse(std::vector<uint8_t>(box.begin() + 8, box.end()));
  EXPECT_EQ(h.arrayTypes, (std::vector<int>{32, 33, 34}));
  // x265 streams have no VUI bitstream restriction: min_spatial_segmentation 0, parallelism 0
  EXPECT_EQ(tv::getBE16(box.data() + 8 + 13), 0xF000u);
  // Six reserved one bits sit above the two parallelism bits, so parallelism 0 reads as 0xFC.
  EXPECT_EQ(box[8 + 15], 0xFC);
  // arrays keep their units as stored, emulation-prevention bytes included
  size_t at = 8 + 23;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(box[at] & 0x80, 0);  // array_completeness 0
    // Each array holds one unit here: three bytes of array header, two of length, then the unit.
    // The length is therefore at offset 3 and the next array starts 5 + len further on.
    size_t len = tv::getBE16(box.data() + at + 3);
    const auto& u = k == 0 ? units[0] : k == 1 ? units[1] : units[2];
    EXPECT_EQ(std::vector<uint8_t>(box.begin() + long(at + 5), box.begin() + long(at + 5 + len)), u);
    at += 5 + len;
  }
  qmp4::HevcConfig c;
  qmp4::Bytes slice = units[3];
  // A slice is no parameter set: it is refused and must not create an array.
  EXPECT_FALSE(c.addNalUnit(slice));
  EXPECT_TRUE(c.arrays.empty());
  // a unit whose walk fails stays in its array
  qmp4::Bytes cut(units[1].begin(), units[1].begin() + 6);
  // True tells that the unit was stored, not that its fields could be read.
  EXPECT_TRUE(c.addNalUnit(cut));
  EXPECT_EQ(c.arrays.size(), 1u);
}

TEST(Hevc, EscapeByteIsRemovedButAGenuine03AfterItIsKept) {
  // VPS whose compatibility flags are 00 00 03 60: written with one escape byte, 00 00 03 03 60.
  qmp4::Bytes vps{0x40, 0x01, 0x0C, 0x01, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x03,
                  0x03, 0x60, 0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x5D};
  qmp4::HevcConfig c;
  ASSERT_TRUE(c.addNalUnit(vps));
  EXPECT_EQ(c.profileIdc, 1);
  // Dropping only the first 03 leaves 00 00 03 60. Dropping both would pull 0x90 into the flags,
  // and dropping none would give 00 00 03 03.
  EXPECT_EQ(c.profileCompatibility, 0x00000360u);
  EXPECT_EQ(c.constraintFlags, 0x901122334455ull);
  EXPECT_EQ(c.levelIdc, 0x5D);
  // The layer count is coded minus one; its three bits in the fourth byte, 0x01, are zero, which
  // means one layer.
  EXPECT_EQ(c.numTemporalLayers, 1);
  // the array keeps the unit as written
  ASSERT_EQ(c.arrays.size(), 1u);
  EXPECT_EQ(*c.arrays[0].units[0], vps);
}

TEST(Hevc, HostileUnitsNeverReadPastTheirEnd) {
  auto units = firstUnits();
  ASSERT_GE(units.size(), 3u);
  // Each prefix goes in twice, first as cut and then with scrambled contents. Prefixes start at
  // two bytes, the length of the NAL header.
  for (const auto& u : units)
    for (size_t n = 2; n <= u.size(); ++n) {
      qmp4::Bytes part(u.begin(), u.begin() + long(n));
      qmp4::HevcConfig c;
      c.addNalUnit(part);
      for (auto& b : part) b ^= 0x5A;
      // The header is put back because it carries the unit type: a VPS's 0x40 would turn into
      // 0x1A, type 13 instead of 32, and the parameter-set parser would not be reached.
      part[0] = u[0];
      part[1] = u[1];
      c.addNalUnit(part);
    }
}

}  // namespace
