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

}  // namespace
