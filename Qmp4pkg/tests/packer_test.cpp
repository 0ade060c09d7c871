// Recordings judged by ffprobe and ffmpeg, the index file's layout, and the packer's refusals.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>

#include "Qmp4pkg/packer_internal.h"
#include "Qmp4pkg/tests/pack_helpers.h"
#include "testkit/core/temp_dir.h"

using namespace qmp4test;

namespace {

const tk::AudioClip* clipByName(const std::string& name) {
  if (name == "alaw") return tk::alawClip();
  if (name == "ulaw") return tk::ulawClip();
  if (name == "amr") return tk::amrClip();
  return tk::aacClip();
}

struct AvCase {
  const char* audio;
  const char* ffCodec;
  bool aacInfo;
  uint32_t reserve;
};

class PackerAv : public ::testing::TestWithParam<AvCase> {};

TEST_P(PackerAv, FfprobeAgreesAndFfmpegDecodesSilently) {
  const AvCase& c = GetParam();
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr) << "ffmpeg could not make the H.264 clip";
  const tk::AudioClip* a = clipByName(c.audio);
  if (!a) GTEST_SKIP() << "no encoder for " << c.audio << " in this ffmpeg build";
  tk::TempDir dir;
  std::string path = dir.file("rec.mp4");
  QP_AacInfo aac{2, 2, {0, 0}, 44100};
  PackOptions o;
  o.aac = c.aacInfo ? &aac : nullptr;
  o.reserveMinutes = c.reserve;
  ASSERT_TRUE(pack(path, v, a, o));

  EXPECT_EQ(tk::ffmpegDecodeErrors(path), "");
  Json::Value probe = tk::ffprobe(path);
  Json::Value vs = tk::probeStream(probe, "video");
  Json::Value as = tk::probeStream(probe, "audio");
  ASSERT_FALSE(vs.isNull()) << probe.toStyledString();
  ASSERT_FALSE(as.isNull()) << probe.toStyledString();
  EXPECT_EQ(vs["codec_name"].asString(), "h264");
  EXPECT_EQ(vs["width"].asInt(), v->width);
  EXPECT_EQ(vs["height"].asInt(), v->height);
  EXPECT_EQ(std::stoul(vs["nb_read_frames"].asString()), v->frames.size());
  double videoTruth = double(v->frames.size()) / v->fps;
  EXPECT_NEAR(std::stod(vs["duration"].asString()), videoTruth, 1.0 / v->fps + 1e-6);

  EXPECT_EQ(as["codec_name"].asString(), c.ffCodec);
  EXPECT_EQ(std::stoi(as["sample_rate"].asString()), a->sampleRate);
  EXPECT_EQ(as["channels"].asInt(), a->channels);
  size_t na = std::min(a->frames.size(), size_t(videoTruth * 1000.0 / a->frameMs));
  double audioTruth = double(na) * a->frameMs / 1000.0;
  EXPECT_NEAR(std::stod(as["duration"].asString()), audioTruth, a->frameMs / 1000.0 + 1e-6);
  if (std::string(c.audio) != "amr") {  // ffmpeg counts AMR frames, two to a sample
    EXPECT_EQ(std::stoul(as["nb_frames"].asString()), na);
  }

  std::vector<uint32_t> expectSync;
  for (size_t i = 0; i < v->frames.size(); ++i)
    if (v->key[i]) expectSync.push_back(uint32_t(i + 1));
  EXPECT_EQ(syncSamples(path), expectSync);
  EXPECT_EQ(fileMode(path), 0600u);
  EXPECT_EQ(fileMode(dir.file("rec.qdx")), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PackerAv,
                         ::testing::Values(AvCase{"alaw", "pcm_alaw", false, 0}, AvCase{"ulaw", "pcm_mulaw", false, 0},
                                           AvCase{"amr", "amr_nb", false, 0}, AvCase{"aac", "aac", false, 0},
                                           AvCase{"aac", "aac", true, 0}, AvCase{"alaw", "pcm_alaw", false, 1},
                                           AvCase{"aac", "aac", false, 0x80000000u}),
                         [](const auto& info) {
                           const AvCase& c = info.param;
                           std::string n = c.audio;
                           if (c.aacInfo) n += "_info";
                           if (c.reserve == 1) n += "_reserved";
                           if (c.reserve == 0x80000000u) n += "_moov_first";
                           return n;
                         });

}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;

Bytes nal(std::initializer_list<uint8_t> head, size_t fill) {
  Bytes b(4 + head.size() + fill, 0xAA);
  b[3] = 1;
  b[0] = b[1] = b[2] = 0;
  std::copy(head.begin(), head.end(), b.begin() + 4);
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
const Bytes kSps = nal({0x67, 0x4D, 0x40, 0x1F}, 8);
const Bytes kPps = nal({0x68, 0xCE}, 2);
const Bytes kIdr = nal({0x65, 0x88}, 40);
const Bytes kP = nal({0x41, 0x9A}, 20);

struct Rec {
  tk::TempDir dir;
  std::string path = dir.file("r.mp4");
  std::string qdx = dir.file("r.qdx");
  QP_Package* p = nullptr;
  explicit Rec(int codec, bool video = true, bool audio = false, QP_AacInfo* aac = nullptr, float fps = 25,
               int bufferSize = 0) {
    QP_Init(bufferSize);
    QP_PackageInfo info{};
    info.width = 320;
    info.height = 240;
    info.frameRate = fps;
    info.aac = aac;
    p = QP_PackageOpen(&info, video, audio, path.c_str(), qdx.c_str(), codec);
  }
  ~Rec() { close(); }
  int put(uint32_t type, Bytes data, uint64_t ts = 0) {
    QP_Frame f{type, data.data(), uint32_t(data.size()), ts};
    return QP_PackageOneFrame(p, &f);
  }
  void close() {
    if (p) QP_PackageClose(p);
    p = nullptr;
  }
  Bytes file() { return tk::readFile(path); }
};

// stts runs of every track, in track order
std::vector<std::vector<std::pair<uint32_t, uint32_t>>> sttsRuns(const Bytes& file) {
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> out;
  for (const auto& b : tk::findBoxes(file, "stts")) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    uint32_t n = tv::getBE32(b.data() + 4);
    for (uint32_t i = 0; i < n; ++i)
      runs.push_back({tv::getBE32(b.data() + 8 + 8 * i), tv::getBE32(b.data() + 12 + 8 * i)});
    out.push_back(runs);
  }
  return out;
}

TEST(PackerTimestamps, NominalDeltasWithoutStampsAndForBackwardStamps) {
  Rec r(QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
  ASSERT_NE(r.p, nullptr);
  Bytes pcm(320, 0xD5);
  // no stamps: nominal durations
  EXPECT_EQ(r.put(1, cat({kSps, kPps, kIdr})), 1);
  EXPECT_EQ(r.put(2, pcm), 1);
  EXPECT_EQ(r.put(1, kP), 1);
  EXPECT_EQ(r.put(2, pcm), 1);
  r.close();
  auto runs = sttsRuns(r.file());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3600}}));
  EXPECT_EQ(runs[1], (std::vector<std::pair<uint32_t, uint32_t>>{{2, 320}}));

  // stamps that go backwards (and a stamp of 0 after stamped frames) get the nominal delta
  Rec s(QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
  EXPECT_EQ(s.put(1, cat({kSps, kPps, kIdr}), 1000), 1);
  EXPECT_EQ(s.put(2, pcm, 1000), 1);
  EXPECT_EQ(s.put(1, kP, 1040), 1);
  EXPECT_EQ(s.put(2, pcm, 1040), 1);
  EXPECT_EQ(s.put(1, kP, 500), 1);
  EXPECT_EQ(s.put(2, pcm, 900), 1);
  EXPECT_EQ(s.put(1, kP, 520), 1);
  EXPECT_EQ(s.put(2, pcm, 0), 1);
  s.close();
  runs = sttsRuns(s.file());
  ASSERT_EQ(runs.size(), 2u);
  // video: nominal, 40 ms, backwards -> nominal, 20 ms
  EXPECT_EQ(runs[0], (std::vector<std::pair<uint32_t, uint32_t>>{{3, 3600}, {1, 1800}}));
  // audio: same stamp as the video's first (nominal, not 0), then 40 ms, then nominal twice
  EXPECT_EQ(runs[1], (std::vector<std::pair<uint32_t, uint32_t>>{{4, 320}}));
}

TEST(PackerTrackStart, EarlyAudioDroppedOtherTypesIgnored) {
  Rec r(QP_VIDEO_H264 | QP_AUDIO_ULAW, true, true);
  Bytes pcm(320, 0xFF);
  EXPECT_EQ(r.put(1, cat({kSps, kPps, kIdr}), 1000), 1);
  EXPECT_EQ(r.put(2, pcm, 900), 1);  // before the first video frame: dropped
  EXPECT_EQ(r.put(4, pcm, 1000), 0);
  EXPECT_EQ(r.put(1, Bytes{0, 0, 1, 0x41, 1, 2}, 1040), QP_ERR_NO_START_CODE);
  EXPECT_EQ(r.put(1, Bytes{0, 0, 0, 1}, 1040), QP_ERR_NO_START_CODE);
  r.close();
  auto stsz = tk::findBoxes(r.file(), "stsz");
  ASSERT_EQ(stsz.size(), 2u);
  EXPECT_EQ(tv::getBE32(stsz[0].data() + 8), 1u);  // one video sample
  EXPECT_EQ(tv::getBE32(stsz[1].data() + 8), 0u);  // no audio sample
}

TEST(PackerFaults, AmrFrameOfWrongSizeIsRefused) {
  Rec r(QP_AUDIO_AMRNB, false, true);
  EXPECT_EQ(r.put(2, Bytes(42, 0x3C), 0), 1);
  EXPECT_EQ(r.put(2, Bytes(41, 0x3C), 0), 0);
  EXPECT_EQ(r.put(2, Bytes(84, 0x3C), 0), 0);
  EXPECT_EQ(r.put(2, Bytes(42, 0x3C), 0), 1);
  r.close();
  Bytes file = r.file();
  std::vector<uint8_t> stsz, mdat;
  ASSERT_TRUE(tk::findBox(file, "stsz", &stsz));
  EXPECT_EQ(tv::getBE32(stsz.data() + 4), 42u);
  EXPECT_EQ(tv::getBE32(stsz.data() + 8), 2u);
  ASSERT_TRUE(tk::findBox(file, "mdat", &mdat));
  EXPECT_EQ(mdat.size(), 84u);
}

// G.711 devices send 20, 40 or 80 ms frames: every size is stored whole, lasting one sample a byte.
TEST(PackerG711, AnyFrameSizeIsStoredWithItsOwnDuration) {
  struct Case {
    std::vector<size_t> sizes;
    uint32_t statedSize;  // 0: one size per sample
  } cases[] = {
      {{320, 320, 320}, 320}, {{160, 160, 160}, 0}, {{640, 640}, 0}, {{320, 160, 640, 320}, 0}, {{1, 80000}, 0},
  };
  for (int codec : {QP_AUDIO_ALAW, QP_AUDIO_ULAW})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << codec << " first size " << c.sizes[0]);
      Rec r(codec, false, true);
      size_t total = 0;
      for (size_t n : c.sizes) {
        EXPECT_EQ(r.put(2, Bytes(n, 0xD5), 0), 1);
        total += n;
      }
      EXPECT_EQ(r.put(2, Bytes{}, 0), 0);             // nothing to hear
      EXPECT_EQ(r.put(2, Bytes(80001, 0xD5), 0), 0);  // longer than any live frame
      r.close();
      Bytes file = r.file();
      std::vector<uint8_t> stsz, mdat;
      ASSERT_TRUE(tk::findBox(file, "stsz", &stsz));
      EXPECT_EQ(tv::getBE32(stsz.data() + 4), c.statedSize);
      ASSERT_EQ(tv::getBE32(stsz.data() + 8), c.sizes.size());
      if (c.statedSize == 0) {
        for (size_t i = 0; i < c.sizes.size(); ++i) EXPECT_EQ(tv::getBE32(stsz.data() + 12 + 4 * i), c.sizes[i]);
      }
      ASSERT_TRUE(tk::findBox(file, "mdat", &mdat));
      EXPECT_EQ(mdat.size(), total);
      // unstamped frames last their own length at 8 kHz
      std::vector<std::pair<uint32_t, uint32_t>> want;
      for (size_t n : c.sizes) {
        if (!want.empty() && want.back().second == n)
          want.back().first++;
        else
          want.push_back({1, uint32_t(n)});
      }
      EXPECT_EQ(sttsRuns(file).at(0), want);
    }
}

TEST(PackerG711, MixedFrameSizesDecodeToTheirFullLength) {
  tk::TempDir dir;
  std::string path = dir.file("g711.mp4");
  QP_Init(0x20000);
  QP_PackageInfo info{};
  QP_Package* p = QP_PackageOpen(&info, 0, 1, path.c_str(), nullptr, QP_AUDIO_ALAW);
  ASSERT_NE(p, nullptr);
  uint64_t ts = 1000;
  size_t samples = 0;
  for (int i = 0; i < 30; ++i) {
    size_t n = i % 3 == 0 ? 160 : i % 3 == 1 ? 320 : 640;
    Bytes pcm(n, 0xD5);
    QP_Frame f{2, pcm.data(), uint32_t(n), ts};
    EXPECT_EQ(QP_PackageOneFrame(p, &f), 1);
    ts += n / 8;
    samples += n;
  }
  QP_PackageClose(p);
  EXPECT_EQ(tk::ffmpegDecodeErrors(path), "");
  Json::Value as = tk::probeStream(tk::ffprobe(path), "audio");
  ASSERT_FALSE(as.isNull());
  EXPECT_EQ(as["codec_name"].asString(), "pcm_alaw");
  // every frame was stored: the last one's duration comes from its stamp-less nominal length
  EXPECT_NEAR(std::stod(as["duration"].asString()), double(samples) / 8000.0, 0.1);
}

TEST(PackerFaults, RefusedParametersOpenNothing) {
  tk::TempDir dir;
  QP_AacInfo zeroRate{2, 2, {0, 0}, 0};
  QP_PackageInfo info{320, 240, 25, 0, &zeroRate, 0};
  std::string path = dir.file("x.mp4");
  EXPECT_EQ(QP_PackageOpen(&info, 1, 1, path.c_str(), nullptr, QP_VIDEO_H264 | QP_AUDIO_AAC), nullptr);
  info.aac = nullptr;
  EXPECT_EQ(QP_PackageOpen(&info, 1, 1, path.c_str(), nullptr, QP_VIDEO_H264 | 7), nullptr);
  EXPECT_EQ(QP_PackageOpen(&info, 1, 0, path.c_str(), nullptr, 0x300), nullptr);
  info.frameRate = 0;
  EXPECT_EQ(QP_PackageOpen(&info, 1, 0, path.c_str(), nullptr, QP_VIDEO_H264), nullptr);
  EXPECT_FALSE(tk::runProgram({"test", "-e", path}) == 0) << "a refused open must not leave a file";
  EXPECT_EQ(QP_PackageOpen(&info, 1, 0, dir.file("no/such/dir.mp4").c_str(), nullptr, QP_VIDEO_H264), nullptr);
}

TEST(PackerFaults, AacWithoutAdtsOrInfoIsRefused) {
  Rec r(QP_AUDIO_AAC, false, true);
  EXPECT_EQ(r.put(2, Bytes(100, 0x21), 0), QP_ERR_NO_ADTS);
  const tk::AudioClip* a = tk::aacClip();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(r.put(2, a->frames[0], 0), QP_ERR_NO_ADTS);  // the decision holds for the recording
}

TEST(PackerFaults, ParameterSetsThatDoNotFitTheIndexHeadAreLeftOut) {
  Rec r(QP_VIDEO_H264 | QP_AUDIO_AAC, true, true, nullptr);
  Bytes bigSps = nal({0x67, 0x64, 0x00, 0x28}, 700);
  Bytes bigPps = nal({0x68, 0xEE}, 600);
  EXPECT_EQ(r.put(1, cat({bigSps, bigPps, kIdr}), 1000), 1);
  const tk::AudioClip* a = tk::aacClip();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(r.put(2, a->frames[0], 1000), 1);
  r.close();
  Bytes q = tk::readFile(r.qdx);
  ASSERT_GE(q.size(), 1014u);
  uint32_t len = tv::getBE32(q.data() + 28);
  EXPECT_LE(len, 976u);
  EXPECT_EQ(len, bigSps.size());  // the SPS with its start code; the PPS did not fit
  EXPECT_TRUE(std::equal(bigSps.begin(), bigSps.end(), q.begin() + 32));
  EXPECT_EQ(q[1008], 2);  // AAC bytes intact
  EXPECT_EQ(q[1009], 2);
  EXPECT_EQ(tv::getBE32(q.data() + 1010), 44100u);
  // the configuration record still carries both
  std::vector<uint8_t> avcc;
  ASSERT_TRUE(tk::findBox(r.file(), "avcC", &avcc));
  EXPECT_EQ(avcc.size(), 6 + 2 + bigSps.size() - 4 + 1 + 2 + bigPps.size() - 4);
}

TEST(PackerFaults, RecordingStopsBeforeThe32BitOffsetsOverflowAndClosesCleanly) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr);
  Rec r(QP_VIDEO_H264, true, false);
  size_t total = 0;
  for (const auto& f : v->frames) total += f.size();
  const uint64_t limit = total / 2 + 20000;
  qmp4::setOffsetLimitForTesting(r.p, limit);
  size_t stored = 0;
  int last = 1;
  for (size_t i = 0; i < v->frames.size() && last == 1; ++i) {
    last = r.put(1, v->frames[i], 1000 + 40 * i);
    if (last == 1) ++stored;
  }
  EXPECT_EQ(last, QP_ERR_OUTPUT);
  EXPECT_GT(stored, 0u);
  EXPECT_LT(stored, v->frames.size());
  EXPECT_EQ(r.put(1, v->frames[stored], 99999), QP_ERR_OUTPUT);  // and every later frame
  r.close();
  EXPECT_LE(tk::readFile(r.path).size(), limit);
  EXPECT_EQ(tk::ffmpegDecodeErrors(r.path), "");
  Json::Value vs = tk::probeStream(tk::ffprobe(r.path), "video");
  EXPECT_EQ(std::stoul(vs["nb_read_frames"].asString()), stored);
}

TEST(PackerLayout, GoldenBoxes) {
  QP_AacInfo aac{2, 2, {0, 0}, 44100};
  Rec r(QP_VIDEO_H264 | QP_AUDIO_AAC, true, true, &aac);
  EXPECT_EQ(r.put(1, kP, 0), 1);  // no parameter sets ever
  EXPECT_EQ(r.put(2, Bytes(50, 0x11), 0), 1);
  r.close();
  Bytes f = r.file();
  const uint8_t ftyp[36] = {0,   0,   0,   0x24, 'f', 't', 'y', 'p', '3', 'g', 'p', '5', 0,   0,   0,   0,   '3', 'g',
                            'p', '5', '3', 'g',  'p', '4', 'a', 'v', 'c', '1', 'm', 'p', '4', '2', 'i', 's', 'o', 'm'};
  ASSERT_GE(f.size(), 44u);
  EXPECT_TRUE(std::equal(ftyp, ftyp + 36, f.begin()));
  EXPECT_EQ(std::string(f.begin() + 40, f.begin() + 44), "mdat");
  EXPECT_EQ(tv::getBE32(f.data() + 36), 8u + kP.size() + 50u);
  std::vector<uint8_t> b;
  ASSERT_TRUE(tk::findBox(f, "avcC", &b));
  EXPECT_EQ(b, (Bytes{1, 66, 0xC0, 13, 0xFF, 0xE0, 0}));
  ASSERT_TRUE(tk::findBox(f, "esds", &b));
  EXPECT_EQ(b, (Bytes{0,    0,    0,    0,    0x03, 0x80, 0x80, 0x80, 34,   0,    2,    0, 0x04, 0x80, 0x80,
                      0x80, 20,   0x40, 0x15, 0,    0,    0,    0,    0,    0,    0,    0, 0,    0,    0,
                      0x05, 0x80, 0x80, 0x80, 2,    0x12, 0x10, 0x06, 0x80, 0x80, 0x80, 1, 0x02}));
  ASSERT_TRUE(tk::findBox(f, "avc1", &b));
  ASSERT_GE(b.size(), 78u);
  EXPECT_EQ(tv::getBE16(b.data() + 6), 1u);
  EXPECT_EQ(tv::getBE16(b.data() + 24), 320u);
  EXPECT_EQ(tv::getBE16(b.data() + 26), 240u);
  EXPECT_EQ(b[42], 11);
  EXPECT_EQ(std::string(b.begin() + 43, b.begin() + 54), "\nAVC Coding");
  EXPECT_EQ(tv::getBE16(b.data() + 74), 0x18u);
  EXPECT_EQ(tv::getBE16(b.data() + 76), 0xFFFFu);
  EXPECT_FALSE(tk::findBox(f, "stss", nullptr));
  EXPECT_FALSE(tk::findBox(f, "ctts", nullptr));
  auto stsc = tk::findBoxes(f, "stsc");
  ASSERT_EQ(stsc.size(), 2u);
  EXPECT_EQ(stsc[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  auto hdlr = tk::findBoxes(f, "hdlr");
  ASSERT_EQ(hdlr.size(), 2u);
  EXPECT_EQ(std::string(hdlr[0].begin() + 8, hdlr[0].begin() + 12), "vide");
  EXPECT_EQ(std::string(hdlr[0].begin() + 24, hdlr[0].end()), std::string("KT Video Media Handler") + '\0');
  EXPECT_EQ(std::string(hdlr[1].begin() + 24, hdlr[1].end()), std::string("KT Sound Media Handler") + '\0');
}

TEST(PackerLayout, TrackWithoutSamplesKeepsItsPlaceholders) {
  Rec r(QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
  r.close();
  Bytes f = r.file();
  auto runs = sttsRuns(f);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3600}}));
  EXPECT_EQ(runs[1], (std::vector<std::pair<uint32_t, uint32_t>>{{0, 160}}));
  for (const auto& stco : tk::findBoxes(f, "stco")) EXPECT_EQ(tv::getBE32(stco.data() + 4), 0u);
  EXPECT_EQ(tk::findBoxes(f, "stsc").size(), 2u);
}

TEST(PackerLayout, ThirdDistinctPpsMakesASecondSampleEntry) {
  Rec r(QP_VIDEO_H264);
  Bytes pps2 = nal({0x68, 0xCF}, 2), pps3 = nal({0x68, 0xEB, 0x01}, 2);
  EXPECT_EQ(r.put(1, cat({kSps, kPps, pps2, pps3, kIdr})), 1);
  r.close();
  std::vector<uint8_t> stsd;
  ASSERT_TRUE(tk::findBox(r.file(), "stsd", &stsd));
  EXPECT_EQ(tv::getBE32(stsd.data() + 4), 2u);
  auto avcc = tk::findBoxes(r.file(), "avcC");
  ASSERT_EQ(avcc.size(), 2u);
  EXPECT_EQ(avcc[0][5], 0xE1);  // shared SPS
  EXPECT_EQ(avcc[1][5], 0xE1);
  EXPECT_EQ(avcc[0][6 + 2 + kSps.size() - 4], 2);  // two PPS in the first entry
  EXPECT_EQ(avcc[1][6 + 2 + kSps.size() - 4], 1);  // the third in the second
}

}  // namespace

namespace {

struct ScanCase {
  const char* name;
  std::vector<Bytes> frames;
  std::vector<uint32_t> sizes;  // stored sample sizes
  std::vector<uint32_t> sync;
  int spsInRecord, ppsInRecord;
};

TEST(PackerScan, ParameterSetFramesAndKeyFrames) {
  Bytes idr3 = {0, 0, 1, 0x65, 0x88, 0x80, 0x40};  // IDR after a 3-byte start code
  Bytes sei3 = {0, 0, 1, 0x06, 0x05, 0x01, 0x80};  // 3-byte start code before a non-IDR: not a start code
  std::vector<ScanCase> cases = {
      {"ps+key",
       {cat({kSps, kPps, kIdr}), kP, cat({kSps, kPps, kIdr})},
       {uint32_t(kIdr.size()), uint32_t(kP.size()), uint32_t(kIdr.size())},
       {1, 3},
       1,
       1},
      {"key without ps is plain", {kIdr, kP}, {uint32_t(kIdr.size()), uint32_t(kP.size())}, {}, 0, 0},
      {"ps without key keeps waiting",
       {cat({kSps, kPps}), cat({kSps, kPps, kIdr})},
       {uint32_t(kPps.size()), uint32_t(kIdr.size())},
       {2},
       1,
       1},
      {"sps and pps as frames of their own",
       {kSps, kPps, kIdr},
       {uint32_t(kSps.size()), uint32_t(kPps.size()), uint32_t(kIdr.size())},
       {},
       1,
       0},
      {"3-byte start codes", {cat({kSps, kPps, sei3, idr3})}, {uint32_t(idr3.size() + 1)}, {1}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec r(QP_VIDEO_H264);
    for (const auto& f : c.frames) EXPECT_EQ(r.put(1, f), 1);
    r.close();
    Bytes file = r.file();
    std::vector<uint8_t> stsz, avcc;
    ASSERT_TRUE(tk::findBox(file, "stsz", &stsz));
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i < tv::getBE32(stsz.data() + 8); ++i) sizes.push_back(tv::getBE32(stsz.data() + 12 + 4 * i));
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(syncSamples(r.path), c.sync);
    ASSERT_TRUE(tk::findBox(file, "avcC", &avcc));
    EXPECT_EQ(avcc[5] & 0x1F, c.spsInRecord);
    size_t at = 6;
    for (int i = 0; i < c.spsInRecord; ++i) at += 2 + tv::getBE16(avcc.data() + at);
    EXPECT_EQ(avcc[at], c.ppsInRecord);
  }
}

TEST(PackerLayout, MoovThatOutgrowsTheReservedAreaGoesAfterTheSamples) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr);
  tk::TempDir dir;
  std::string path = dir.file("big.mp4");
  QP_Init(0);
  QP_PackageInfo info{320, 240, 25, 0, nullptr, 1};  // room for the moov: 131364 bytes
  QP_Package* p = QP_PackageOpen(&info, 1, 0, path.c_str(), nullptr, QP_VIDEO_H264);
  ASSERT_NE(p, nullptr);
  const size_t n = 18000;  // about 8 bytes of tables a sample
  Bytes buf;
  for (size_t i = 0; i < n; ++i) {
    buf = v->frames[i % v->frames.size()];
    QP_Frame f{1, buf.data(), uint32_t(buf.size()), 1000 + 40 * i};
    ASSERT_EQ(QP_PackageOneFrame(p, &f), 1);
  }
  QP_PackageClose(p);
  Bytes file = tk::readFile(path);
  ASSERT_GT(file.size(), 131400u);
  EXPECT_EQ(std::string(file.begin() + 40, file.begin() + 44), "free");
  EXPECT_EQ(tv::getBE32(file.data() + 36), 131400u - 36);
  EXPECT_EQ(std::string(file.begin() + 131404, file.begin() + 131408), "mdat");
  std::string out;
  ASSERT_EQ(tk::runProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "stream=nb_frames",
                            "-of", "default=nw=1:nk=1", path},
                           &out),
            0);
  EXPECT_EQ(std::stoul(out), n);
  QP_UnpkgInfo ri{};
  QP_Unpkg* r = QP_UnpkgOpen(path.c_str(), &ri);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ri.videoSampleCount, n);
  QP_UnpkgFrame f{1, uint32_t(n), nullptr, 0, 0, 0};
  EXPECT_EQ(QP_UnpkgOneFrame(r, &f), 1);
  EXPECT_EQ(Bytes(f.data, f.data + f.size), v->frames[(n - 1) % v->frames.size()]);
  QP_UnpkgClose(r);
}

}  // namespace

namespace {

TEST(PackerTimestamps, AacDeltasDoNotDrift) {
  QP_AacInfo aac{2, 2, {0, 0}, 44100};
  // no stamps: every delta is one frame of 1024 samples, however long the recording
  Rec r(QP_AUDIO_AAC, false, true, &aac);
  Bytes frame(24, 0x21);
  for (int i = 0; i < 30000; ++i) ASSERT_EQ(r.put(2, frame, 0), 1);
  r.close();
  auto runs = sttsRuns(r.file());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::pair<uint32_t, uint32_t>>{{30000, 1024}}));

  // millisecond stamps: the deltas add up to the stamped span, not short of it by a tick a frame
  Rec s(QP_AUDIO_AAC, false, true, &aac);
  const int n = 5000;
  uint64_t first = 5000, last = 0;
  for (int i = 0; i < n; ++i) {
    last = first + uint64_t(std::llround(i * 1024 * 1000.0 / 44100));
    ASSERT_EQ(s.put(2, frame, last), 1);
  }
  s.close();
  runs = sttsRuns(s.file());
  ASSERT_EQ(runs.size(), 1u);
  uint64_t sum = 0;
  for (auto [count, delta] : runs[0]) sum += uint64_t(count) * delta;
  double span = double(last - first) * 44.1 + 1024;  // the first frame has the nominal duration
  EXPECT_NEAR(double(sum), span, 1.0);
}

}  // namespace

// A camera without a microphone still opens its recording with an audio track. The empty track must
// not make the file unreadable: an empty chunk table and an empty sample-to-chunk table go together.
TEST(PackerFaults, AnAudioTrackThatGotNoSamplesLeavesTheVideoReadable) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr) << "ffmpeg could not make the H.264 clip";
  tk::TempDir dir;
  std::string path = dir.file("silent.mp4");
  QP_Init(0x20000);
  QP_PackageInfo info{};
  info.width = uint32_t(v->width);
  info.height = uint32_t(v->height);
  info.frameRate = float(v->fps);
  QP_Package* p = QP_PackageOpen(&info, 1, 1, path.c_str(), nullptr, QP_VIDEO_H264 | QP_AUDIO_ALAW);
  ASSERT_NE(p, nullptr);
  uint64_t ts = 1000;
  for (const auto& frame : v->frames) {
    Bytes buf = frame;
    QP_Frame f{1, buf.data(), uint32_t(buf.size()), ts};
    ASSERT_EQ(QP_PackageOneFrame(p, &f), 1);
    ts += uint64_t(1000.0 / v->fps);
  }
  QP_PackageClose(p);
  EXPECT_EQ(tk::ffmpegDecodeErrors(path), "");
  Json::Value vs = tk::probeStream(tk::ffprobe(path), "video");
  ASSERT_FALSE(vs.isNull());
  EXPECT_EQ(std::stoul(vs["nb_read_frames"].asString()), v->frames.size());
}

namespace {
// Every video sample of a recording as the reader hands it out (empty when the file does not open).
std::vector<Bytes> videoSamples(const std::string& path) {
  std::vector<Bytes> out;
  QP_UnpkgInfo info{};
  QP_Unpkg* u = QP_UnpkgOpen(path.c_str(), &info);
  if (!u) return out;
  for (uint32_t n = 1; n <= info.videoSampleCount; ++n) {
    QP_UnpkgFrame f{};
    f.type = 1;
    f.number = n;
    if (QP_UnpkgOneFrame(u, &f) != 1) {
      ADD_FAILURE() << "sample " << n << " of " << path << " does not read";
      break;
    }
    out.emplace_back(f.data, f.data + f.size);
  }
  QP_UnpkgClose(u);
  return out;
}

// The clip recorded with nothing failing: sample k is frame k as the reader hands it out, and the sizes the
// file gives its samples.
struct CleanClip {
  std::vector<Bytes> samples;
  std::vector<uint32_t> sizes;
};
CleanClip cleanRecording(const tk::VideoClip& v) {
  CleanClip c;
  Rec r(QP_VIDEO_H264, true, false);
  for (size_t i = 0; i < v.frames.size(); ++i) EXPECT_EQ(r.put(1, v.frames[i], 1000 + 40 * i), 1);
  r.close();
  c.samples = videoSamples(r.path);
  Bytes stsz;
  if (tk::findBox(tk::readFile(r.path), "stsz", &stsz) && stsz.size() >= 12)
    for (size_t at = 12; at + 4 <= stsz.size(); at += 4) c.sizes.push_back(tv::getBE32(stsz.data() + at));
  return c;
}

// The top-level boxes cover the file exactly: no bytes of a failed write are left after the last box.
void expectBoxesCoverTheFile(const Bytes& file) {
  size_t at = 0;
  while (at + 8 <= file.size()) {
    const uint32_t size = tv::getBE32(file.data() + at);
    ASSERT_GE(size, 8u) << "box at " << at;
    at += size;
  }
  EXPECT_EQ(at, file.size());
}

}  // namespace

// A write that fails for a while (a full disk that is then cleared) loses the frames of the block it could
// not write, and the call during which it failed says so. The file holds, in order, frames that were
// reported stored, each read back as written at the offset its table gives; a frame reported stored is
// missing only when a failure was reported after it.
TEST(PackerFaults, ATemporaryWriteFailureLosesOnlyTheFramesItTellsOf) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr);
  const size_t n = v->frames.size();
  ASSERT_GE(n, 40u);
  const CleanClip clean = cleanRecording(*v);
  ASSERT_EQ(clean.samples.size(), n);

  FileSizeLimit limit;
  // A small buffer: blocks are written every few frames, and a key frame spans several.
  Rec r(QP_VIDEO_H264, true, false, nullptr, 25, 4096);
  std::vector<int> results(n);
  size_t liftAt = n;
  for (size_t i = 0; i < n; ++i) {
    if (i == n / 4) limit.set(rlim_t(tk::readFile(r.path).size() + 10));
    if (i == liftAt) limit.lift();
    results[i] = r.put(1, v->frames[i], 1000 + 40 * i);
    if (results[i] != 1) {
      EXPECT_EQ(results[i], QP_ERR_OUTPUT) << i;
      if (liftAt == n) liftAt = i + 3;
    }
  }
  ASSERT_LT(liftAt, n) << "no write failed";
  ASSERT_EQ(QP_PackageCloseChecked(r.p), 1);
  r.p = nullptr;

  const std::vector<Bytes> got = videoSamples(r.path);
  size_t j = 0;
  std::vector<size_t> untold;  // frames reported stored that the file lacks, with no failure reported since
  for (size_t i = 0; i < n; ++i) {
    if (results[i] != 1) {
      untold.clear();
      continue;
    }
    if (j < got.size() && got[j] == clean.samples[i]) {
      EXPECT_TRUE(untold.empty()) << "frame " << untold.front() << " was lost and no failure said so";
      untold.clear();
      ++j;
    } else {
      untold.push_back(i);
    }
  }
  EXPECT_EQ(j, got.size()) << "sample " << j + 1 << " is not the frame that was stored in its place";
  EXPECT_TRUE(untold.empty()) << "frame " << untold.front() << " was lost and no failure said so";
  EXPECT_GT(got.size(), n / 2);
  EXPECT_LT(got.size(), n);
  EXPECT_EQ(tk::ffmpegDecodeErrors(r.path), "");
}

// When the closing boxes cannot be written the recording is not playable, and closing says so.
TEST(PackerFaults, ClosingReportsARecordingItCouldNotComplete) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr);
  FileSizeLimit limit;
  Rec r(QP_VIDEO_H264, true, false);
  for (size_t i = 0; i < 10 && i < v->frames.size(); ++i) ASSERT_EQ(r.put(1, v->frames[i], 1000 + 40 * i), 1);
  limit.set(rlim_t(tk::readFile(r.path).size()));
  EXPECT_EQ(QP_PackageCloseChecked(r.p), QP_ERR_OUTPUT);
  r.p = nullptr;
}

// A disk that fills while the last frames wait in the buffer: closing says they are lost, and the file, closed
// without them, reads back every frame that reached it, with nothing of the failed write after its last box.
TEST(PackerFaults, ClosingReportsFramesItsLastBlockLostAndTheFileStaysReadable) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr);
  const CleanClip clean = cleanRecording(*v);
  ASSERT_EQ(clean.samples.size(), v->frames.size());
  ASSERT_EQ(clean.sizes.size(), v->frames.size());
  const size_t buffer = 32768;
  FileSizeLimit limit;
  Rec r(QP_VIDEO_H264, true, false, nullptr, 25, int(buffer));
  // Frames until a block has been written and more than half a block waits behind it.
  size_t put = 0, written = 0;
  uint64_t end = 44;  // where the frames put so far end in the file
  while (put < v->frames.size()) {
    ASSERT_EQ(r.put(1, v->frames[put], 1000 + 40 * put), 1);
    end += clean.sizes[put++];
    written = tk::readFile(r.path).size();
    if (written > 44 && end - written > buffer / 2) break;
  }
  ASSERT_GT(end - written, buffer / 2) << "the clip is too short";
  // The frames that lie wholly in the written blocks.
  size_t kept = 0;
  for (uint64_t at = 44; kept < put && at + clean.sizes[kept] <= written; at += clean.sizes[kept++]) {
  }
  // Room for the closing boxes, not for what waits.
  limit.set(rlim_t(written + buffer / 4));
  EXPECT_EQ(QP_PackageCloseChecked(r.p), QP_ERR_OUTPUT);
  r.p = nullptr;
  limit.lift();

  const std::vector<Bytes> got = videoSamples(r.path);
  ASSERT_EQ(got.size(), kept);
  for (size_t k = 0; k < kept; ++k) EXPECT_EQ(got[k], clean.samples[k]) << "sample " << k + 1;
  expectBoxesCoverTheFile(tk::readFile(r.path));
  EXPECT_EQ(tk::ffmpegDecodeErrors(r.path), "");
  const Json::Value vs = tk::probeStream(tk::ffprobe(r.path), "video");
  ASSERT_FALSE(vs.isNull());
  EXPECT_EQ(std::stoul(vs["nb_read_frames"].asString()), kept);
}

// Frames reach the file in blocks of the buffer's size: a recorder killed right after its reports leaves every
// whole block behind, holding the frames' bytes, and loses only the block it had not filled.
TEST(PackerFaults, ARecorderKilledMidwayLeavesEveryFullBlockInTheFile) {
  tk::TempDir dir;
  const std::string path = dir.file("killed.mp4");
  const size_t block = 4096;
  // Frames of one NAL unit each: a sample is its length and the unit.
  std::vector<Bytes> frames;
  Bytes stream;  // the samples as the file must hold them
  for (size_t i = 0; i < 40; ++i) {
    Bytes f = {0, 0, 0, 1, 0x41};
    for (size_t k = 0; k < 37 * i + 20; ++k) f.push_back(uint8_t(i * 31 + k));
    frames.push_back(f);
    const uint32_t len = uint32_t(f.size() - 4);
    stream.insert(stream.end(), {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
    stream.insert(stream.end(), f.begin() + 4, f.end());
  }
  ASSERT_GT(stream.size(), 3 * block);
  int reports[2], release[2];
  ASSERT_EQ(pipe(reports), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(reports[0]);
    close(release[1]);
    QP_Init(int(block));
    QP_PackageInfo info{64, 48, 25, 0, nullptr, 0};
    QP_Package* p = QP_PackageOpen(&info, 1, 0, path.c_str(), nullptr, QP_VIDEO_H264);
    uint8_t stored = 0;
    for (size_t i = 0; p && i < frames.size(); ++i) {
      Bytes buf = frames[i];
      QP_Frame f{1, buf.data(), uint32_t(buf.size()), 1000 + 40 * uint64_t(i)};
      if (QP_PackageOneFrame(p, &f) != 1) break;
      ++stored;
    }
    if (write(reports[1], &stored, 1) != 1) _exit(1);
    // Killed here; the bound only keeps a parent that failed from leaving the child behind.
    pollfd w{release[0], POLLIN, 0};
    poll(&w, 1, 10000);
    _exit(0);
  }
  close(reports[1]);
  close(release[0]);
  uint8_t stored = 0;
  pollfd r{reports[0], POLLIN, 0};
  const bool told = poll(&r, 1, 10000) == 1 && read(reports[0], &stored, 1) == 1;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(reports[0]);
  close(release[1]);
  ASSERT_TRUE(told);
  ASSERT_EQ(stored, frames.size());

  const Bytes file = tk::readFile(path);
  ASSERT_EQ(file.size(), 44 + stream.size() / block * block);
  EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), stream.begin()));
}
