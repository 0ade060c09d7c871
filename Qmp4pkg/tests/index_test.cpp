// The recording index file: head and frame records as laid out for other tools.
#include <gtest/gtest.h>

#include "Qmp4pkg/tests/pack_helpers.h"
#include "testkit/core/temp_dir.h"

using namespace qmp4test;

namespace {

std::vector<uint32_t> chunkOffsets(const std::vector<uint8_t>& stco) {
  std::vector<uint32_t> out;
  uint32_t n = tv::getBE32(stco.data() + 4);
  for (uint32_t i = 0; i < n; ++i) out.push_back(tv::getBE32(stco.data() + 8 + 4 * i));
  return out;
}

TEST(IndexFile, VideoOnlyRecordingWithoutStamps) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr);
  tk::TempDir dir;
  PackOptions o;
  o.stamps = false;
  o.maxVideo = 60;
  ASSERT_TRUE(pack(dir.file("a.mp4"), v, nullptr, o));
  auto q = tk::readFile(dir.file("a.qdx"));
  ASSERT_EQ(q.size(), 1024u + 2 * 1000u);  // frames 51 to 60 never reach the file
  const uint8_t head[16] = {1, 3, 2, 12, 1, 0, 0, 1, 0, 0, 0, 0, 'a', 'v', 'c', '1'};
  EXPECT_TRUE(std::equal(head, head + 16, q.begin()));
  EXPECT_EQ(tv::getBE32(q.data() + 16), 250u);
  EXPECT_EQ(tv::getBE32(q.data() + 20), 320u);
  EXPECT_EQ(tv::getBE32(q.data() + 24), 240u);
  // parameter-set block: the first frame's SPS and PPS in Annex-B form
  const auto& f0 = v->frames[0];
  size_t idr = 0;
  for (size_t i = 4; i + 5 <= f0.size(); ++i)
    if (f0[i] == 0 && f0[i + 1] == 0 && f0[i + 2] == 0 && f0[i + 3] == 1 && (f0[i + 4] & 0x1F) == 5) {
      idr = i;
      break;
    }
  ASSERT_GT(idr, 0u);
  EXPECT_EQ(tv::getBE32(q.data() + 28), idr);
  EXPECT_TRUE(std::equal(f0.begin(), f0.begin() + long(idr), q.begin() + 32));
  for (size_t i = 32 + idr; i < 1024; ++i) ASSERT_EQ(q[i], 0) << i;

  std::vector<uint8_t> stco, stsz;
  auto mp4 = tk::readFile(dir.file("a.mp4"));
  ASSERT_TRUE(tk::findBox(mp4, "stco", &stco));
  ASSERT_TRUE(tk::findBox(mp4, "stsz", &stsz));
  auto offsets = chunkOffsets(stco);
  for (uint32_t i = 0; i < 50; ++i) {
    const uint8_t* r = q.data() + 1024 + 40 * i;
    EXPECT_EQ(r[0], 'V');
    EXPECT_EQ(r[1], v->key[i] ? 1 : 0);
    for (int k = 2; k < 8; ++k) EXPECT_EQ(r[k], 0);
    EXPECT_EQ(tv::getLE64(r + 8), i + 1);
    EXPECT_EQ(tv::getLE64(r + 16), tv::getBE32(stsz.data() + 12 + 4 * i));
    EXPECT_EQ(tv::getLE64(r + 24), 40u * i);
    EXPECT_EQ(tv::getLE64(r + 32), offsets[i]);
  }
  EXPECT_EQ(fileMode(dir.file("a.qdx")), 0600u);
}

TEST(IndexFile, AudioRecordsAacParametersAndInterleavedBlocks) {
  const tk::AudioClip* a = tk::aacClip();
  ASSERT_NE(a, nullptr);
  tk::TempDir dir;
  ASSERT_TRUE(pack(dir.file("b.mp4"), nullptr, a));
  auto q = tk::readFile(dir.file("b.qdx"));
  size_t blocks = a->frames.size() / 25;
  ASSERT_EQ(q.size(), 1024u + blocks * 1000u);
  const uint8_t head[16] = {1, 3, 2, 12, 1, 1, 0, 0, 'm', 'p', '4', 'a', 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(head, head + 16, q.begin()));
  for (size_t i = 16; i < 1008; ++i) ASSERT_EQ(q[i], 0) << i;
  EXPECT_EQ(q[1008], 2);
  EXPECT_EQ(q[1009], 2);
  EXPECT_EQ(tv::getBE32(q.data() + 1010), 44100u);
  for (uint32_t i = 0; i < 25 * blocks; ++i) {
    const uint8_t* r = q.data() + 1024 + 40 * i;
    ASSERT_EQ(r[0], 'A');
    EXPECT_EQ(tv::getLE64(r + 8), i + 1);
    EXPECT_EQ(tv::getLE64(r + 16), a->frames[i].size() - 7);  // stored without the ADTS header
    EXPECT_EQ(tv::getLE64(r + 24), 100000u + uint64_t(std::llround(i * a->frameMs)));
  }
}

TEST(IndexFile, MarkedFramesAndNoIndexPath) {
  tk::TempDir dir;
  QP_PackageInfo info{320, 240, 25, 0, nullptr, 0};
  std::string qdx = dir.file("c.qdx");
  QP_Package* p = QP_PackageOpen(&info, 1, 0, dir.file("c.mp4").c_str(), qdx.c_str(), QP_VIDEO_H264);
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> f = {0, 0, 0, 1, 0x41, 0x9A, 1, 2, 3};
  QP_Frame fr{3, f.data(), uint32_t(f.size()), 0};
  EXPECT_EQ(QP_PackageOneFrame(p, &fr), 1);
  QP_PackageClose(p);
  auto q = tk::readFile(qdx);
  ASSERT_GE(q.size(), 8u);
  EXPECT_EQ(q[7], 3);

  QP_Package* n = QP_PackageOpen(&info, 1, 0, dir.file("d.mp4").c_str(), nullptr, QP_VIDEO_H264);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(QP_PackageOneFrame(n, &fr), 1);
  QP_PackageClose(n);
  // an index file that cannot be created costs the index only
  QP_Package* m = QP_PackageOpen(&info, 1, 0, dir.file("e.mp4").c_str(), dir.file("no/e.qdx").c_str(), QP_VIDEO_H264);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(QP_PackageOneFrame(m, &fr), 1);
  QP_PackageClose(m);
}

// The 32-bit entries of a sample table box (after its version, flags and `skip` leading fields), or its one
// stated size repeated `count` times.
std::vector<uint32_t> tableEntries(const std::vector<uint8_t>& box, size_t skip) {
  std::vector<uint32_t> out;
  if (box.size() < 4 * (skip + 1)) return out;
  const uint32_t n = tv::getBE32(box.data() + 4 * skip);
  for (uint32_t i = 0; i < n && 4 * (skip + 1 + i) + 4 <= box.size(); ++i)
    out.push_back(tv::getBE32(box.data() + 4 * (skip + 1 + i)));
  return out;
}

// A write that fails midway through a block drops the block's frames from the file and its tables, and the
// index keeps only what the file holds: read back from its layout, each track's records are its samples in
// order (number, offset and size as the tables give them), each lies inside the file, and the offsets only grow.
TEST(IndexFile, AFailedBlockLeavesNoRecordsOfTheFramesItLost) {
  const tk::VideoClip* v = tk::h264Clip();
  const tk::AudioClip* a = tk::alawClip();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(a, nullptr);
  tk::TempDir dir;
  const std::string mp4 = dir.file("f.mp4"), qdx = dir.file("f.qdx");
  // A small buffer: a block is written every few frames, so a failure lands inside the index's blocks of 25.
  QP_Init(4096);
  QP_PackageInfo info{uint32_t(v->width), uint32_t(v->height), float(v->fps), 0, nullptr, 0};
  QP_Package* p = QP_PackageOpen(&info, 1, 1, mp4.c_str(), qdx.c_str(), QP_VIDEO_H264 | QP_AUDIO_ALAW);
  ASSERT_NE(p, nullptr);
  FileSizeLimit limit;
  // The clip three times over, video and sound interleaved by time, as a device sends them.
  const size_t nv = 3 * v->frames.size();
  size_t iv = 0, ia = 0, failures = 0, liftAt = SIZE_MAX;
  while (iv < nv) {
    const double tv = double(iv) * 1000.0 / v->fps, ta = double(ia) * a->frameMs;
    const bool video = tv <= ta;
    std::vector<uint8_t> buf = video ? v->frames[iv % v->frames.size()] : a->frames[ia % a->frames.size()];
    QP_Frame f{video ? 1u : 2u, buf.data(), uint32_t(buf.size()), 1000 + uint64_t(std::llround(video ? tv : ta))};
    if (video && iv == nv / 3 + 7) limit.set(rlim_t(tk::readFile(mp4).size() + 10));
    if (video && iv == liftAt) limit.lift();
    const int r = QP_PackageOneFrame(p, &f);
    if (r != 1) {
      EXPECT_EQ(r, QP_ERR_OUTPUT);
      if (failures++ == 0) liftAt = iv + 3;
    }
    (video ? iv : ia)++;
  }
  limit.lift();
  ASSERT_GT(failures, 0u) << "no write failed";
  ASSERT_EQ(QP_PackageCloseChecked(p), 1);
  QP_Init(0);

  const std::vector<uint8_t> file = tk::readFile(mp4), q = tk::readFile(qdx);
  const auto stco = tk::findBoxes(file, "stco"), stsz = tk::findBoxes(file, "stsz");
  ASSERT_EQ(stco.size(), 2u);
  ASSERT_EQ(stsz.size(), 2u);
  ASSERT_EQ((q.size() - 1024) % 1000, 0u);
  struct Track {
    uint8_t kind;
    std::vector<uint32_t> offsets, sizes;
    size_t records = 0;
    uint64_t lastOffset = 0;
  } tracks[2] = {{'V', tableEntries(stco[0], 1), tableEntries(stsz[0], 2)},
                 {'A', tableEntries(stco[1], 1), tableEntries(stsz[1], 2)}};
  // The sound's frames are all of one size: the size box states it once.
  ASSERT_EQ(tv::getBE32(stsz[1].data() + 4), 320u);
  tracks[1].sizes.assign(tracks[1].offsets.size(), 320);
  ASSERT_EQ(tracks[0].sizes.size(), tracks[0].offsets.size());
  ASSERT_LT(tracks[0].offsets.size(), nv) << "the failure lost no frame";
  for (size_t at = 1024; at + 40 <= q.size(); at += 40) {
    const uint8_t* r = q.data() + at;
    Track& t = r[0] == 'V' ? tracks[0] : tracks[1];
    ASSERT_TRUE(r[0] == 'V' || r[0] == 'A') << "record at " << at;
    const uint64_t number = tv::getLE64(r + 8), size = tv::getLE64(r + 16), offset = tv::getLE64(r + 32);
    SCOPED_TRACE(testing::Message() << char(t.kind) << " record " << t.records + 1 << " at " << at);
    EXPECT_GE(offset, 44u);
    EXPECT_LE(offset + size, file.size()) << "beyond the file";
    EXPECT_GT(offset, t.lastOffset) << "offsets must grow";
    t.lastOffset = offset;
    ASSERT_LT(t.records, t.offsets.size()) << "more records than samples";
    EXPECT_EQ(number, t.records + 1);
    EXPECT_EQ(offset, t.offsets[t.records]);
    EXPECT_EQ(size, t.sizes[t.records]);
    ++t.records;
  }
  // Every full block of 25 samples is in the index.
  for (const Track& t : tracks) EXPECT_EQ(t.records, t.offsets.size() / 25 * 25) << char(t.kind);
}

}  // namespace
