// Reading back our recordings and files that ffmpeg wrote: every frame as it went in, the searches at
// their edges, and errors (never faults) for broken files.
#include <gtest/gtest.h>

#include "Qmp4pkg/tests/pack_helpers.h"
#include "testkit/core/temp_dir.h"

using namespace qmp4test;

namespace {

using Bytes = std::vector<uint8_t>;

// Owns one reader handle for the length of a test: the constructor opens the file and the
// destructor closes it. A failed open leaves h null, so tests check h before they read frames.
// Pass it by reference, since a copy would close the same handle a second time.
struct Reader {
  QP_UnpkgInfo info{};
  QP_Unpkg* h = nullptr;
  explicit Reader(const std::string& path, bool noAdts = false) {
    // The last byte of audioCode carries the request into the open call, so it must be set before
    // QP_UnpkgOpen, which uses the same struct to report what it found.
    info.audioCode[7] = noAdts ? 1 : 0;
    h = QP_UnpkgOpen(path.c_str(), &info);
  }
  ~Reader() { QP_UnpkgClose(h); }
  int read(uint32_t type, uint32_t number, QP_UnpkgFrame& f) {
    // Clearing the frame first means nothing from an earlier read survives, so a null data pointer
    // after an error belongs to this call.
    f = QP_UnpkgFrame{};
    f.type = type;
    f.number = number;
    return QP_UnpkgOneFrame(h, &f);
  }
  // Copies the frame out, so the result doesn't depend on the library's buffer. A failed read
  // gives an empty vector, which then fails the comparison with a non-empty expected frame.
  Bytes get(uint32_t type, uint32_t number) {
    QP_UnpkgFrame f;
    if (read(type, number, f) != 1) return {};
    return Bytes(f.data, f.data + f.size);
  }
};

// ADTS header fields that matter (the ID bit and the buffer fullness may differ between writers).
void expectSameAdts(const Bytes& got, const Bytes& want, size_t i) {
  // The size checks come first because the lines below index the header directly. ASSERT leaves
  // only this helper, so the caller's loop goes on to the next frame.
  ASSERT_GE(got.size(), 7u) << "audio " << i;
  ASSERT_EQ(got.size(), want.size()) << "audio " << i;
  EXPECT_EQ(got[0], 0xFF);
  // The mask drops the ID bit but keeps protection_absent, so a header that still announced a CRC
  // would fail here.
  EXPECT_EQ(got[1] & 0xF7, want[1] & 0xF7) << "audio " << i;
  EXPECT_EQ(got[2] & 0xFD, want[2] & 0xFD) << "audio " << i;  // profile, rate index, channels
  // 0xC3 keeps the low two channel bits and the top two bits of the 13-bit frame length. The rest
  // of the length is in byte 4 and the top three bits of byte 5; the other bits of byte 5 and all
  // of byte 6 are left out because buffer fullness lies there.
  EXPECT_EQ(got[3] & 0xC3, want[3] & 0xC3) << "audio " << i;
  EXPECT_EQ(got[4], want[4]) << "audio " << i;
  EXPECT_EQ(got[5] & 0xE0, want[5] & 0xE0) << "audio " << i;
  EXPECT_TRUE(std::equal(got.begin() + 7, got.end(), want.begin() + 7)) << "audio " << i;
}

// NAL units with 4-byte start codes and without trailing zero bytes (writers differ in keeping those).
Bytes normalized(const Bytes& frame, bool hevc) {
  Bytes out;
  for (const auto& f : tk::splitAnnexB(frame, hevc)) out.insert(out.end(), f.begin(), f.end());
  return out;
}

// A null clip skips that stream. Sample numbers start at 1 while the clip vectors start at 0,
// hence the i + 1 in the reads.
void expectAllFrames(Reader& r, const tk::VideoClip* v, const tk::AudioClip* a, size_t audioFrames,
                     bool normalize = false) {
  ASSERT_NE(r.h, nullptr);
  if (v) {
    // The counts must match before the loop, or missing or extra samples would show up only as
    // read errors or not at all.
    ASSERT_EQ(r.info.videoSampleCount, v->frames.size());
    for (size_t i = 0; i < v->frames.size(); ++i) {
      QP_UnpkgFrame f;
      ASSERT_EQ(r.read(1, uint32_t(i + 1), f), 1) << i;
      Bytes got(f.data, f.data + f.size);
      // Only the frame read back is normalized, so the clip's own frames must already have that
      // form.
      if (normalize) got = normalized(got, v->hevc);
      ASSERT_EQ(got, v->frames[i]) << "video " << i;
      EXPECT_EQ(f.key, v->key[i] ? 1u : 0u) << i;
      // The clips run at 25 frames per second, 40 ms a frame, so index 3 must carry timestamp 120.
      EXPECT_EQ(f.timestamp, 40u * i) << i;
    }
  }
  if (a) {
    ASSERT_EQ(r.info.audioSampleCount, audioFrames);
    for (size_t i = 0; i < audioFrames; ++i) {
      Bytes got = r.get(2, uint32_t(i + 1));
      if (a->codec == "aac")
        expectSameAdts(got, a->frames[i], i);
      else
        ASSERT_EQ(got, a->frames[i]) << "audio " << i;
    }
  }
}

// Recordings with video hold audio only up to the end of the video. For example, 100 video frames
// last 4000 ms; with AAC frames of about 23.22 ms that gives 172.27, cut to 172, unless the clip
// has fewer. Without video every audio frame counts.
size_t audioFramesFor(const tk::VideoClip* v, const tk::AudioClip* a) {
  if (!v) return a->frames.size();
  return std::min(a->frames.size(), size_t(v->frames.size() * 40.0 / a->frameMs));
}

TEST(Reader, OurRecordingsComeBackAsTheyWentIn) {
  struct Case {
    const tk::VideoClip* v;
    const tk::AudioClip* a;
    uint32_t reserve;
  } cases[] = {{tk::h264Clip(), tk::alawClip(), 0}, {tk::h264Clip(), tk::ulawClip(), 0x80000000u},
               {tk::h264Clip(), tk::aacClip(), 1},  {tk::h265Clip(), tk::aacClip(), 0},
               {tk::h264Clip(), tk::amrClip(), 0},  {nullptr, tk::aacClip(), 0}};
  for (const auto& c : cases) {
    if (!c.a) {
      continue;  // no AMR encoder
    }
    tk::TempDir dir;
    std::string path = dir.file("r.mp4");
    PackOptions o;
    o.reserveMinutes = c.reserve;
    ASSERT_TRUE(pack(path, c.v, c.a, o));
    // Declared after the directory, so it is destroyed first and the file is closed before the
    // directory object goes.
    Reader r(path);
    SCOPED_TRACE(c.a->codec + (c.v && c.v->hevc ? " hevc" : c.v ? " avc" : " audio only"));
    expectAllFrames(r, c.v, c.a, audioFramesFor(c.v, c.a));
    if (c.v) {
      EXPECT_STREQ(r.info.videoCode, c.v->hevc ? "hvc1" : "avc1");
      EXPECT_EQ(r.info.width, 320u);
      EXPECT_EQ(r.info.height, 240u);
      EXPECT_DOUBLE_EQ(r.info.frameRate, 25.0);
    }
    // For codecs other than AAC and AMR the expected code is the clip's codec name itself.
    const char* code = c.a->codec == "aac" ? "mp4a" : c.a->codec == "amr" ? "samr" : c.a->codec.c_str();
    EXPECT_STREQ(r.info.audioCode, code);
  }
}

TEST(Reader, FilesThatFfmpegWroteComeBackAsTheyWentIn) {
  for (const tk::VideoClip* v : {tk::h264Clip(), tk::h265Clip()}) {
    ASSERT_NE(v, nullptr);
    const tk::AudioClip* a = tk::aacClip();
    ASSERT_NE(a, nullptr);
    tk::TempDir dir;
    std::string path = dir.file("ff.mp4");
    std::string out, err;
    // Stream copy keeps the encoded frames as they are, so they can be compared with the clips.
    // The rate stands before the video input because a raw stream has no timestamps of its own; 25
    // gives the 40 ms steps that expectAllFrames checks.
    ASSERT_EQ(tk::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-r", "25", "-i", v->esPath, "-i", a->path,
                              "-c", "copy", "-tag:v", v->hevc ? "hvc1" : "avc1", path},
                             &out, &err),
              0)
        << err;
    Reader r(path);
    SCOPED_TRACE(v->hevc ? "hevc" : "avc");
    // Nothing tells ffmpeg to stop at the shorter stream, so all audio frames are expected here,
    // not the number audioFramesFor would give.
    expectAllFrames(r, v, a, a->frames.size(), true);
  }
}

TEST(Reader, AacWithoutAdtsOnRequest) {
  const tk::AudioClip* a = tk::aacClip();
  ASSERT_NE(a, nullptr);
  tk::TempDir dir;
  ASSERT_TRUE(pack(dir.file("a.mp4"), nullptr, a));
  Reader r(dir.file("a.mp4"), true);
  ASSERT_NE(r.h, nullptr);
  EXPECT_EQ(r.info.audioCode[7], 0);  // the request is consumed
  // Without ADTS each sample is the bare AAC payload, the source frame minus its 7-byte header.
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(r.get(2, uint32_t(i + 1)), Bytes(a->frames[i].begin() + 7, a->frames[i].end()));
}

TEST(Reader, SearchesAndResultsAtTheEdges) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr);
  tk::TempDir dir;
  std::string path = dir.file("s.mp4");
  PackOptions o;
  o.stamps = false;
  ASSERT_TRUE(pack(path, v, tk::aacClip(), o));
  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  uint32_t n = r.info.videoSampleCount;
  ASSERT_EQ(n, 100u);
  // key frames at 1, 26, 51, 76
  EXPECT_EQ(QP_UnpkgFindKeyFrame(r.h, 0, 0), 1);
  // Direction 0 searches strictly before the given frame and direction 1 strictly after it. From
  // 26, itself a key frame, the answers are therefore 1 and 51, and from 1 backwards there is
  // none. Start number 0 is a special case that yields the first key frame.
  EXPECT_EQ(QP_UnpkgFindKeyFrame(r.h, 1, 0), -1);
  EXPECT_EQ(QP_UnpkgFindKeyFrame(r.h, 26, 0), 1);
  EXPECT_EQ(QP_UnpkgFindKeyFrame(r.h, 27, 0), 26);
  EXPECT_EQ(QP_UnpkgFindKeyFrame(r.h, 100, 0), 76);
  EXPECT_EQ(QP_UnpkgFindKeyFrame(r.h, 26, 1), 51);
  EXPECT_EQ(QP_UnpkgFindKeyFrame(r.h, 76, 1), -1);
  EXPECT_EQ(QP_UnpkgFindKeyFrame(r.h, 101, 0), -1);
  EXPECT_EQ(QP_UnpkgFindKeyFrame(nullptr, 1, 0), -2);

  // audio frames of 1024 samples at 44.1 kHz: 0, 23, 46, 69 ... ms
  uint64_t vt = 99, at = 99;
  // Both outputs start at 99, so the zeros below prove that the call wrote them.
  EXPECT_EQ(QP_UnpkgFindAudioFrame(r.h, 1, &vt, &at), 1);
  EXPECT_EQ(vt, 0u);
  EXPECT_EQ(at, 0u);
  // The result is the frame that started before 40 ms, although the one at 46 ms is nearer.
  EXPECT_EQ(QP_UnpkgFindAudioFrame(r.h, 2, &vt, &at), 2);  // 40 ms: the sample at 23 ms
  EXPECT_EQ(vt, 40u);
  EXPECT_EQ(at, 23u);
  EXPECT_EQ(QP_UnpkgFindAudioFrame(r.h, 0, &vt, &at), -2);
  EXPECT_EQ(QP_UnpkgFindAudioFrame(nullptr, 1, &vt, &at), -2);
  EXPECT_EQ(QP_UnpkgFindAudioFrame(r.h, 101, &vt, &at), -1);
  // Both time outputs are optional.
  EXPECT_GT(QP_UnpkgFindAudioFrame(r.h, 100, nullptr, nullptr), 0);

  QP_UnpkgFrame f;
  EXPECT_EQ(r.read(1, 0, f), QP_ERR_BAD_ARGUMENT);
  EXPECT_EQ(r.read(1, n + 1, f), QP_ERR_NO_SUCH_SAMPLE);
  EXPECT_EQ(f.data, nullptr);
  EXPECT_EQ(r.read(2, r.info.audioSampleCount + 1, f), QP_ERR_NO_SUCH_SAMPLE);
  // An unknown frame type counts as success with no data, so a return of 1 alone doesn't promise
  // bytes.
  EXPECT_EQ(r.read(7, 1, f), 1);
  EXPECT_EQ(f.data, nullptr);
  EXPECT_EQ(f.size, 0u);
  f.number = 1;
  EXPECT_EQ(QP_UnpkgOneFrame(nullptr, &f), QP_ERR_BAD_ARGUMENT);

  // audio shorter than the video: no audio sample at or after the last video frames
  tk::TempDir d2;
  std::string p2 = d2.file("short.mp4");
  QP_Init(0);
  QP_PackageInfo info{320, 240, 25, 0, nullptr, 0};
  QP_Package* p = QP_PackageOpen(&info, 1, 1, p2.c_str(), nullptr, QP_VIDEO_H264 | QP_AUDIO_ALAW);
  ASSERT_NE(p, nullptr);
  Bytes pcm(320, 0x55);
  for (size_t i = 0; i < 10; ++i) {
    Bytes fr = v->frames[i];
    QP_Frame vf{1, fr.data(), uint32_t(fr.size()), 0};
    EXPECT_EQ(QP_PackageOneFrame(p, &vf), 1);
    // Each 320-byte A-law frame lasts 40 ms, so three of them cover 0 to 120 ms. Video frame 3 at
    // 80 ms still finds audio frame 3, while video frame 4 at 120 ms finds none.
    if (i < 3) {
      QP_Frame af{2, pcm.data(), 320, 0};
      EXPECT_EQ(QP_PackageOneFrame(p, &af), 1);
    }
  }
  // The moov goes last, so the recording must be closed before a reader can open it.
  QP_PackageClose(p);
  Reader s(p2);
  ASSERT_NE(s.h, nullptr);
  EXPECT_EQ(QP_UnpkgFindAudioFrame(s.h, 3, &vt, &at), 3);
  EXPECT_EQ(QP_UnpkgFindAudioFrame(s.h, 4, &vt, &at), -1);
}

// Appends a private mark box to the moov (which our recordings put last).
void addMarks(const std::string& path, const Bytes& marks) {
  Bytes f = tk::readFile(path);
  size_t off = 0, moov = SIZE_MAX;
  while (off + 8 <= f.size()) {
    // Walks the top-level boxes, each starting with a 4-byte big-endian size and a 4-byte type. A
    // size below 8 can't cover that header, and a size of 0 would keep the walk in place forever,
    // so it stops there.
    uint32_t s = tv::getBE32(f.data() + off);
    if (std::string(f.begin() + long(off) + 4, f.begin() + long(off) + 8) == "moov") moov = off;
    if (s < 8) break;
    off += s;
  }
  ASSERT_NE(moov, SIZE_MAX);
  // The box has 20 bytes before the marks: size, type, eight zero bytes and the mark count at
  // offset 16. Four marks make a box of 24 bytes.
  Bytes udta(20 + marks.size(), 0);
  tv::putBE32(udta.data(), uint32_t(udta.size()));
  std::memcpy(udta.data() + 4, "udta", 4);
  tv::putBE32(udta.data() + 16, uint32_t(marks.size()));
  std::copy(marks.begin(), marks.end(), udta.begin() + 20);
  f.insert(f.end(), udta.begin(), udta.end());
  // The moov must grow by the same amount, or the new box would lie beside it instead of inside
  // it. Appending at the end of the file works only because the moov is the last box; the sample
  // data before it doesn't move.
  tv::putBE32(f.data() + moov, tv::getBE32(f.data() + moov) + uint32_t(udta.size()));
  tk::writeFile(path, f);
}

TEST(Reader, MarkListDecidesTheKeyOfVideoFrames) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr);
  tk::TempDir dir;
  std::string path = dir.file("m.mp4");
  PackOptions o;
  o.maxVideo = 5;
  ASSERT_TRUE(pack(path, v, nullptr, o));
  addMarks(path, {1, 0, 2, 0});  // one mark short of the samples
  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  // A set last byte of videoCode reports that the file has a mark list.
  EXPECT_EQ(r.info.videoCode[7], 1);
  std::vector<uint32_t> keys;
  for (uint32_t i = 1; i <= 5; ++i) {
    QP_UnpkgFrame f;
    ASSERT_EQ(r.read(1, i, f), 1);
    keys.push_back(f.key);
  }
  // The marks come back unchanged as key values, so key can be 2 and not just 0 or 1. The fifth
  // sample has no mark and reads as 0.
  EXPECT_EQ(keys, (std::vector<uint32_t>{1, 0, 2, 0, 0}));
}

TEST(Reader, ParameterSetsComeFromTheLastSpsOfTheRecord) {
  tk::TempDir dir;
  std::string path = dir.file("two.mp4");
  QP_Init(0);
  QP_PackageInfo info{320, 240, 25, 0, nullptr, 0};
  QP_Package* p = QP_PackageOpen(&info, 1, 0, path.c_str(), nullptr, QP_VIDEO_H264);
  ASSERT_NE(p, nullptr);
  Bytes sps1 = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xAA}, sps2 = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1F, 0xBB};
  Bytes pps = {0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80}, idr = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
  // The record holds both SPS units, then the PPS and the IDR slice. The two SPS differ in their
  // last two bytes, which shows which one was kept.
  Bytes first = sps1;
  for (const auto* b : {&sps2, &pps, &idr}) first.insert(first.end(), b->begin(), b->end());
  QP_Frame f{1, first.data(), uint32_t(first.size()), 0};
  EXPECT_EQ(QP_PackageOneFrame(p, &f), 1);
  QP_PackageClose(p);
  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  // The first SPS must be gone, and the kept sets must stand before the slice.
  Bytes want = sps2;
  want.insert(want.end(), pps.begin(), pps.end());
  want.insert(want.end(), idr.begin(), idr.end());
  EXPECT_EQ(r.get(1, 1), want);
}

TEST(Reader, BrokenFilesGiveErrorsNeverFaults) {
  const tk::VideoClip* v = tk::h264Clip();
  ASSERT_NE(v, nullptr);
  tk::TempDir dir;
  std::string good = dir.file("g.mp4");
  PackOptions o;
  o.maxVideo = 30;
  ASSERT_TRUE(pack(good, v, tk::alawClip(), o));
  Bytes file = tk::readFile(good);
  std::string bad = dir.file("b.mp4");

  // missing file, empty file, no moov
  QP_UnpkgInfo info{};
  EXPECT_EQ(QP_UnpkgOpen(dir.file("none.mp4").c_str(), &info), nullptr);
  EXPECT_EQ(QP_UnpkgOpen(good.c_str(), nullptr), nullptr);
  tk::writeFile(bad, {});
  EXPECT_EQ(QP_UnpkgOpen(bad.c_str(), &info), nullptr);

  // Opens a damaged file and uses every kind of read on it. Refusing to open is a fine outcome,
  // and so is any error code, as long as a failed read leaves data null.
  auto readAll = [](const std::string& path) {
    QP_UnpkgInfo in{};
    QP_Unpkg* h = QP_UnpkgOpen(path.c_str(), &in);
    if (!h) return;
    for (uint32_t t = 1; t <= 2; ++t) {
      uint32_t n = t == 1 ? in.videoSampleCount : in.audioSampleCount;
      // The cap keeps damaged counts from running the test for billions of reads; with a count of
      // 0xFFFFFFFF an uncapped 32-bit index could never pass the limit.
      for (uint32_t i = 1; i <= std::min(n, 64u); ++i) {
        QP_UnpkgFrame f{t, i, nullptr, 0, 0, 0};
        int rc = QP_UnpkgOneFrame(h, &f);
        if (rc != 1) {
          EXPECT_EQ(f.data, nullptr);
        }
      }
    }
    QP_UnpkgFindKeyFrame(h, int(in.videoSampleCount), 0);
    QP_UnpkgFindAudioFrame(h, int(in.videoSampleCount), nullptr, nullptr);
    QP_UnpkgClose(h);
  };
  // every truncation of the moov
  size_t moovAt = file.size() - 1;
  while (moovAt > 8 && std::string(file.begin() + long(moovAt) - 4, file.begin() + long(moovAt)) != "moov") --moovAt;
  // The scan from the end stops just behind the type field, 8 bytes into the box. For a moov at
  // 1000 it stops at 1008, and this step returns to 1000.
  moovAt -= 8;
  // The first cut removes the moov completely. A step of 7 is not a multiple of 4, so later cuts
  // also fall inside 32-bit fields.
  for (size_t cut = moovAt; cut < file.size(); cut += 7) {
    tk::writeFile(bad, Bytes(file.begin(), file.begin() + long(cut)));
    QP_UnpkgInfo in{};
    QP_Unpkg* h = QP_UnpkgOpen(bad.c_str(), &in);
    EXPECT_EQ(h, nullptr) << "cut at " << cut;
    QP_UnpkgClose(h);
  }
  // a recording cut inside its samples: the moov is gone
  tk::writeFile(bad, Bytes(file.begin(), file.begin() + long(moovAt / 2)));
  EXPECT_EQ(QP_UnpkgOpen(bad.c_str(), &info), nullptr);

  // hostile counts and sizes in every table: 32-bit words of the moov set to extreme values
  for (size_t at = moovAt + 8; at + 4 <= file.size(); at += 4) {
    for (uint32_t val : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x00010000u}) {
      // Each round starts from the intact file, so one word is wrong at a time. The moov's own
      // size and type stay whole because the loop begins behind them.
      Bytes m = file;
      tv::putBE32(m.data() + at, val);
      tk::writeFile(bad, m);
      readAll(bad);
    }
  }
  // a sample whose length field overruns it
  Bytes m = file;
  // Offset 44 depends on what the writer puts before the first sample, so a change in that layout
  // moves it. The moov is untouched, so the open succeeds and the error appears only when the
  // frame is read.
  tv::putBE32(m.data() + 44, 0x00FFFFFF);
  tk::writeFile(bad, m);
  Reader r(bad);
  ASSERT_NE(r.h, nullptr);
  QP_UnpkgFrame f;
  EXPECT_EQ(r.read(1, 1, f), QP_ERR_BAD_SAMPLE);
  EXPECT_EQ(f.data, nullptr);
}

}  // namespace

namespace {

TEST(Reader, AdtsFramesWithCrcAreStoredWithoutIt) {
  const tk::AudioClip* a = tk::aacClip();
  ASSERT_NE(a, nullptr);
  // Works on a copy, because the original frames are the expected result at the end.
  tk::AudioClip crc = *a;
  for (auto& f : crc.frames) {
    // The length counts the two CRC bytes and is split over three header bytes. A frame of 300
    // bytes becomes 302: the top two bits are 0, byte 4 gets 37 and the top three bits of byte 5
    // get 6.
    size_t len = f.size() + 2;
    f[1] &= 0xFE;  // protection_absent 0
    f[3] = uint8_t((f[3] & 0xFC) | ((len >> 11) & 3));
    f[4] = uint8_t(len >> 3);
    f[5] = uint8_t((f[5] & 0x1F) | ((len & 7) << 5));
    // The CRC sits right behind the 7-byte header. Its value is fixed, not computed, so this test
    // relies on the packer accepting it unchecked.
    f.insert(f.begin() + 7, {0xAB, 0xCD});
  }
  tk::TempDir dir;
  std::string path = dir.file("crc.mp4");
  ASSERT_TRUE(pack(path, nullptr, &crc));
  EXPECT_EQ(tk::ffmpegDecodeErrors(path), "");
  Reader r(path);
  ASSERT_NE(r.h, nullptr);
  ASSERT_EQ(r.info.audioSampleCount, a->frames.size());
  // Comparing with the untouched frames checks that the CRC bytes are gone, the length is two
  // smaller again and protection_absent is back to 1.
  for (size_t i = 0; i < a->frames.size(); ++i) expectSameAdts(r.get(2, uint32_t(i + 1)), a->frames[i], i);
}

}  // namespace
