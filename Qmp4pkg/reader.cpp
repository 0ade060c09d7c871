// The reading half of the library: opens an MP4 file and hands out its samples as a live stream has
// them (Annex-B video with parameter sets before key frames, AAC with ADTS headers).
//
// Every box is held against its parent and the file, every count against its box and every sample
// against the file, so a truncated or hostile file gives an error, never a read out of bounds or an
// allocation out of proportion to the file.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Qmp4pkg/mp4_file.h"
#include "Qmp4pkg/qmp4pkg.h"
#include "platform/base/byteorder.h"

using qmp4::Bytes;
using qmp4::IoContext;
using qmp4::Mp4File;
using qmp4::Mp4Track;
using qmp4::SampleEntry;

namespace {

// A moov larger than this is refused (an hour of recording needs a few megabytes).
constexpr uint64_t kMaxMoov = 256ull << 20;
// Samples per track (more than 45 hours at 25 frames per second).
constexpr uint64_t kMaxSamples = 1ull << 22;

// Bounded reader over bytes in memory; a read past the end marks it failed and yields zeros.
class Cur {
 public:
  // An empty reader: left() is 0 and ok() is true, so a nextBox loop over it ends at once.
  Cur() = default;
  Cur(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t left() const { return n_ - i_; }
  bool ok() const { return ok_; }
  // Every read goes through here. A failed check also moves to the end, so later reads of one byte
  // or more fail too and a parser may read several fields in a row and test ok() once afterwards.
  bool need(size_t k) {
    if (k > left()) {
      ok_ = false;
      i_ = n_;
      return false;
    }
    return true;
  }
  uint8_t u8() { return need(1) ? p_[i_++] : 0; }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = tv::getBE16(p_ + i_);
    i_ += 2;
    return v;
  }
  uint32_t u24() {
    if (!need(3)) return 0;
    uint32_t v = (uint32_t(p_[i_]) << 16) | (uint32_t(p_[i_ + 1]) << 8) | p_[i_ + 2];
    i_ += 3;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = tv::getBE32(p_ + i_);
    i_ += 4;
    return v;
  }
  uint64_t u64() {
    if (!need(8)) return 0;
    uint64_t v = tv::getBE64(p_ + i_);
    i_ += 8;
    return v;
  }
  void skip(size_t k) {
    if (need(k)) i_ += k;
  }
  // The pointer leads into the caller's buffer, nothing is copied, so it lasts no longer than that
  // buffer.
  const uint8_t* bytes(size_t k) {
    if (!need(k)) return nullptr;
    const uint8_t* r = p_ + i_;
    i_ += k;
    return r;
  }
  // The child has its own position and its own ok flag: a child that runs out does not fail the
  // parent, which already stands behind the child's bytes and can go on with the next sibling.
  Cur sub(size_t k) {
    const uint8_t* b = bytes(k);
    return b ? Cur(b, k) : Cur();
  }

 private:
  const uint8_t* p_ = nullptr;
  size_t n_ = 0;
  size_t i_ = 0;
  bool ok_ = true;
};

// Next child box of a container: its type and its payload. False at the end of the container or
// when the box does not fit in it.
bool nextBox(Cur& c, std::string& type, Cur& body) {
  // Fewer than 8 bytes left cannot hold a box header and end the walk without marking the reader
  // failed. A size of 24 means 8 header bytes and a body of 16; a size of 0 takes the rest of the
  // container.
  if (c.left() < 8) return false;
  uint32_t size = c.u32();
  const uint8_t* t = c.bytes(4);
  type.assign(reinterpret_cast<const char*>(t), 4);
  size_t len;
  if (size == 0)
    len = c.left();
  else if (size < 8)
    len = 0;  // 64-bit sizes are not supported; such a box is taken as its header alone
  else
    len = size - 8;
  // Tested before sub(), so a box that overruns its container ends the walk without clearing ok().
  if (len > c.left()) return false;
  body = c.sub(len);
  return true;
}

// Lets parseFile tell a box header from other bytes. The zeros that the packer leaves behind a
// moov in a reserved area fail here, which ends the scan after the moov has been parsed.
bool fourLetters(const uint8_t* t) {
  for (int i = 0; i < 4; ++i)
    if (!((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= '0' && t[i] <= '9') || t[i] == ' '))
      return false;
  return true;
}

// Reads bits from the highest of each byte downwards. Past the end the missing low bits come back
// as zeros, and there is no failure flag.
struct BitCur {
  const uint8_t* p;
  size_t n;
  size_t bit = 0;
  uint32_t u(int k) {
    uint32_t v = 0;
    for (int i = 0; i < k; ++i) {
      if (bit >= n * 8) return v << (k - i);
      v = (v << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1);
      ++bit;
    }
    return v;
  }
};

// Descriptor lengths hold 7 bits a byte, and a set top bit announces another byte, up to four in
// all: 0x81 0x00 gives 1 * 128 + 0 = 128.
uint32_t descLen(Cur& c) {
  uint32_t len = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = c.u8();
    len = (len << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return len;
}

// Walks the nested descriptors in their fixed order down to the AudioSpecificConfig. The lengths
// of the outer ones are read only to step over them. The cursor is a copy, so the caller's
// position does not move.
void parseEsds(Cur c, SampleEntry& e) {
  c.skip(4);
  uint8_t tag = c.u8();
  descLen(c);
  // The flags announce optional fields: a 16-bit stream id, a URL with a length byte before it,
  // and a 16-bit clock reference. Each one present must be skipped or the next tag is read from
  // the wrong place.
  if (tag == 3) {
    c.u16();
    uint8_t flags = c.u8();
    if (flags & 0x80) c.u16();
    if (flags & 0x40) c.skip(c.u8());
    if (flags & 0x20) c.u16();
  } else {
    c.u16();
  }
  tag = c.u8();
  descLen(c);
  if (tag == 4) {
    c.u8();
    c.u8();
    c.u24();
    c.u32();
    c.u32();
  }
  tag = c.u8();
  uint32_t len = descLen(c);
  // A damaged or unexpected descriptor leaves the entry as it was and does not set Parser::bad;
  // QP_UnpkgOpen can still take rate and channels from the sample entry.
  if (!c.ok() || tag != 5 || len < 1 || len > 0x40000000 || len > c.left()) return;
  const uint8_t* asc = c.bytes(len);
  // The bytes 0x12 0x10 split into 00010, 0100 and 0010: object type 2, frequency index 4, channel
  // configuration 2.
  BitCur b{asc, len};
  e.aacObjectType = uint8_t(b.u(5));
  uint32_t fi = b.u(4);
  // Index 15 means that the rate itself follows in 24 bits; it is turned back into an index
  // because an ADTS header can only carry that.
  if (fi == 15) {
    uint32_t rate = b.u(24);
    e.ascFreqIndex = qmp4::aacFreqIndex(rate);
  } else {
    e.ascFreqIndex = int(fi);
  }
  uint32_t ch = b.u(4);
  e.ascChannelConfig = int(ch);
  // Configuration 7 stands for eight channels. For 0, or for 8 and above, the channel count of the
  // sample entry is kept.
  static const uint16_t kChannels[8] = {0, 1, 2, 3, 4, 5, 6, 8};
  if (ch < 8 && kChannels[ch]) e.channels = kChannels[ch];
}

// Walks the box tree and fills the Mp4File. Each method gets its cursor for one box body. A box
// too short for its version and flags is passed over, but a table count that does not fit or a
// truncated sample entry sets `bad`, and parseFile then refuses the whole file.
struct Parser {
  Mp4File& f;
  bool bad = false;

  bool fullHeader(Cur& c, uint8_t& version) {
    version = c.u8();
    c.u24();
    return c.ok();
  }

  // The track's mediaType must be known by now, because it decides whether the bytes are read as a
  // video or an audio entry; parseMinf sees to that.
  void parseSampleEntry(Mp4Track& t, const std::string& code, Cur c) {
    SampleEntry e;
    std::memcpy(e.code, code.data(), 4);
    c.skip(6);
    e.dataRefIndex = c.u16();
    if (t.mediaType == 1) {
      c.skip(16);
      e.width = c.u16();
      e.height = c.u16();
      c.skip(14);
      if (const uint8_t* n = c.bytes(32)) std::memcpy(e.compressorName, n, 32);
      c.skip(4);
      e.store.hevc = code == "hvc1" || code == "hev1";
    } else {
      c.skip(8);
      e.channels = c.u16();
      c.u16();
      c.skip(4);
      // The rate is a 16.16 fixed-point number: this is the whole part, and the fraction is
      // skipped. A 0 here makes QP_UnpkgOpen use the track's time scale.
      e.sampleRate = c.u16();
      c.skip(2);
    }
    if (!c.ok()) {
      bad = true;
      return;
    }
    std::string type;
    Cur body;
    while (nextBox(c, type, body)) {
      if (type == "esds" && code == "mp4a") {
        parseEsds(body, e);
      } else if (type == "avcC" || type == "hvcC" || type == "hev1") {
        size_t n = body.left();
        // The first configuration box that is not empty wins; later ones are ignored.
        if (e.codecConfig.empty() && n) {
          const uint8_t* p = body.bytes(n);
          e.codecConfig.assign(p, p + n);
        }
      }
    }
    t.entries.push_back(std::move(e));
  }

  // Reads a table's entry count and checks that `entrySize` bytes each fit in the box.
  bool tableCount(Cur& c, size_t entrySize, uint32_t& n) {
    // Must run before the table is resized, since it keeps the allocation in proportion to the
    // box. The product is taken in 64 bits: 0x20000000 entries of 8 bytes would come to 0 in 32
    // bits and pass.
    n = c.u32();
    if (!c.ok() || uint64_t(n) * entrySize > c.left()) {
      bad = true;
      return false;
    }
    return true;
  }

  // The boxes may come in any order, as nothing here compares one table with another; sampleCount
  // and chunkRuns do that later. A repeated table replaces the earlier one, while a repeated stsd
  // adds entries.
  void parseStbl(Mp4Track& t, Cur c) {
    std::string type;
    Cur b;
    while (nextBox(c, type, b)) {
      uint8_t v;
      uint32_t n;
      if (type == "stsd") {
        if (!fullHeader(b, v)) continue;
        n = b.u32();
        std::string code;
        Cur e;
        for (uint32_t i = 0; i < n && nextBox(b, code, e); ++i) parseSampleEntry(t, code, e);
      } else if (type == "stts" || type == "ctts") {
        if (!fullHeader(b, v) || !tableCount(b, 8, n)) continue;
        auto& runs = type == "stts" ? t.stts : t.ctts;
        runs.resize(n);
        for (auto& r : runs) {
          r.count = b.u32();
          r.delta = b.u32();
        }
      } else if (type == "stss") {
        if (!fullHeader(b, v) || !tableCount(b, 4, n)) continue;
        t.stss.resize(n);
        for (auto& s : t.stss) s = b.u32();
      } else if (type == "stsc") {
        if (!fullHeader(b, v) || !tableCount(b, 12, n)) continue;
        t.stsc.resize(n);
        for (auto& r : t.stsc) {
          r.firstChunk = b.u32();
          r.samplesPerChunk = b.u32();
          r.descIndex = b.u32();
        }
      } else if (type == "stsz") {
        if (!fullHeader(b, v)) continue;
        t.constantSampleSize = b.u32();
        // With one size for all samples there is no table, so `sizes` is not filled from this box.
        // The count is stored unchecked; sampleCount does not rely on it and goes by the file size
        // instead.
        if (t.constantSampleSize) {
          t.stszCount = b.u32();
        } else {
          if (!tableCount(b, 4, n)) continue;
          t.stszCount = n;
          t.sizes.resize(n);
          for (auto& s : t.sizes) s = b.u32();
        }
      } else if (type == "stco") {
        if (!fullHeader(b, v) || !tableCount(b, 4, n)) continue;
        t.chunkOffsets.resize(n);
        for (auto& o : t.chunkOffsets) o = b.u32();
      }
    }
  }

  // Two passes over the same bytes: the first finds the media type from vmhd or smhd, the second
  // parses stbl. A file that puts stbl first would otherwise have its sample entries read with the
  // wrong layout.
  void parseMinf(Mp4Track& t, Cur c) {
    Cur again = c;
    std::string type;
    Cur b;
    while (nextBox(c, type, b)) {
      if (type == "vmhd") t.mediaType = 1;
      if (type == "smhd") t.mediaType = 2;
    }
    while (nextBox(again, type, b))
      if (type == "stbl") parseStbl(t, b);
  }

  void parseMdia(Mp4Track& t, Cur c) {
    std::string type;
    Cur b;
    while (nextBox(c, type, b)) {
      uint8_t v;
      if (type == "mdhd") {
        if (!fullHeader(b, v)) continue;
        // Version 1 has 64-bit times and duration, version 0 has 32-bit ones. Reading the wrong
        // form would shift the time scale that every video timestamp depends on.
        if (v == 1) {
          t.mdhdCreation = uint32_t(b.u64());
          t.mdhdModification = uint32_t(b.u64());
          t.timeScale = b.u32();
          t.mediaDuration = b.u64();
        } else {
          t.mdhdCreation = b.u32();
          t.mdhdModification = b.u32();
          t.timeScale = b.u32();
          t.mediaDuration = b.u32();
        }
        t.language = b.u16();
      } else if (type == "hdlr") {
        if (!fullHeader(b, v)) continue;
        b.u32();
        if (const uint8_t* h = b.bytes(4)) std::memcpy(t.handlerType, h, 4);
      } else if (type == "minf") {
        parseMinf(t, b);
      }
    }
  }

  void parseTrak(Cur c) {
    auto t = std::make_unique<Mp4Track>();
    std::string type;
    Cur b;
    while (nextBox(c, type, b)) {
      uint8_t v;
      if (type == "tkhd") {
        if (!fullHeader(b, v)) continue;
        if (v == 1) {
          t->creationTime = uint32_t(b.u64());
          t->modificationTime = uint32_t(b.u64());
          t->trackId = b.u32();
          b.skip(4);
          t->duration = uint32_t(b.u64());
        } else {
          t->creationTime = b.u32();
          t->modificationTime = b.u32();
          t->trackId = b.u32();
          b.skip(4);
          t->duration = b.u32();
        }
        // Steps over the reserved words, layer, volume and matrix to the size, which is 16.16
        // fixed point: 0x05000000 >> 16 is 1280.
        b.skip(52);
        t->width = b.u32() >> 16;
        t->height = b.u32() >> 16;
      } else if (type == "mdia") {
        parseMdia(*t, b);
      }
    }
    // At most four tracks are kept; further ones are parsed and dropped.
    if (f.tracks.size() < 4) f.tracks.push_back(std::move(t));
  }

  void parseMoov(Cur c) {
    std::string type;
    Cur b;
    while (nextBox(c, type, b)) {
      uint8_t v;
      if (type == "mvhd") {
        if (!fullHeader(b, v)) continue;
        if (v == 1) {
          f.creationTime = uint32_t(b.u64());
          f.modificationTime = uint32_t(b.u64());
          f.timeScale = b.u32();
          f.duration = uint32_t(b.u64());
        } else {
          f.creationTime = b.u32();
          f.modificationTime = b.u32();
          f.timeScale = b.u32();
          f.duration = b.u32();
        }
        // Covers everything between the duration and the next track id: rate, volume, reserved
        // bytes, matrix and predefined words.
        b.skip(76);
        f.nextTrackId = b.u32();
      } else if (type == "trak") {
        parseTrak(b);
      } else if (type == "udta") {
        // private form: version and flags, a word not used, a count, then one mark per video sample
        b.u32();
        b.u32();
        uint32_t n = b.u32();
        // ok() matters here: a box of less than 12 bytes yields a count of 0, which would pass the
        // second test and clear the marks.
        if (b.ok() && n <= b.left()) {
          const uint8_t* m = b.bytes(n);
          f.marks.assign(m, m + n);
        }
      }
    }
  }
};

// Reads the top-level boxes and parses the first moov. False for a file that cannot be parsed.
bool parseFile(Mp4File& f) {
  // Hops from header to header and loads only the moov into memory, so the size of the mdat does
  // not matter. Sample positions come from the chunk offsets, which count from the start of the
  // file.
  IoContext& io = *f.io;
  int64_t size = io.size();
  if (size < 0) return false;
  f.fileSize = uint64_t(size);
  uint64_t off = 0;
  bool moovSeen = false;
  Parser parser{f};
  while (off + 8 <= f.fileSize) {
    uint8_t h[8];
    if (io.seek(int64_t(off), 0) < 0 || io.read(h, 8) != 8) break;
    if (!fourLetters(h + 4)) break;
    uint32_t s = tv::getBE32(h);
    // The step is never below 8, so the loop always moves on. Size 0 means that the box reaches to
    // the end of the file.
    uint64_t boxSize = s == 0 ? f.fileSize - off : (s < 8 ? 8 : s);
    std::string type(reinterpret_cast<char*>(h + 4), 4);
    if (type == "mdat") {
      f.mdatStart = uint32_t(off);
      f.mdatSize = s;
    } else if (type == "moov" && !moovSeen) {
      // Checked before the body is allocated. Stopping here is not reported as a failure by
      // itself: without tracks both sample counts stay 0, and QP_UnpkgOpen refuses the file for
      // that reason.
      if (boxSize > f.fileSize - off || boxSize - 8 > kMaxMoov) break;
      std::vector<uint8_t> body(size_t(boxSize - 8));
      if (io.read(body.data(), body.size()) != body.size()) break;
      parser.parseMoov(Cur(body.data(), body.size()));
      moovSeen = true;
    }
    off += boxSize;
  }
  return !parser.bad;
}

}  // namespace

// Where the last sample located in a track lies, so that reading a chunk of many samples in order does
// not add up the sizes before each one again.
struct LocateCache {
  bool valid = false;
  // Sample `index` starts at file offset `offset` and lies in the chunk whose first sample is
  // `firstOfChunk`; the sample numbers count from 0.
  uint64_t firstOfChunk = 0;
  uint64_t index = 0;
  uint64_t offset = 0;
};

// The first sample of each sample-to-chunk run, worked out once, so a sample's run is found by a
// binary search; false `ok` when the runs are not in order.
struct ChunkRuns {
  bool ok = false;
  // Runs parallel to the track's stsc table, with 0-based sample numbers, and begins with 0
  // whenever it is not empty.
  std::vector<uint64_t> start;
  LocateCache cache;
};

// The state of one open file. The tracks belong to `file`, and vtrack and atrack only point into
// it. Frames are handed out as pointers into vbuf and abuf, so these are sized once at opening and
// not resized afterwards.
struct QP_Unpkg {
  Mp4File file;
  ChunkRuns vruns, aruns;
  bool hevc = false;
  uint32_t videoCount = 0, audioCount = 0;
  uint32_t width = 0, height = 0;
  double frameRate = 0;
  // One of the QP_AUDIO_ values, or -1 for a sample entry code that is none of the four known
  // ones.
  int audioCodec = -1;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint8_t aacObjectType = 0;
  int freqIndex = 0, channelConfig = 0;
  bool noAdts = false;
  Mp4Track* vtrack = nullptr;
  Mp4Track* atrack = nullptr;
  // The parameter sets fill the first psLen bytes for good, and each sample is read in right
  // behind them. A key frame can thus be returned with its sets without copying.
  std::vector<uint8_t> vbuf;
  size_t psLen = 0;
  std::vector<uint8_t> abuf;
  std::vector<uint64_t> vts, ats;
  bool useMarks = false;
};

namespace {

// Samples the tables can describe: the time-to-sample total, no more than the size table holds or
// the file can contain.
uint32_t sampleCount(const QP_Unpkg* h, const Mp4Track* t) {
  // The result bounds every later index: locate and largestSample read sizes[i] without a check of
  // their own. If the time table describes 1000 samples and the size table holds 900, the count is
  // 900.
  uint64_t n = 0;
  for (const auto& r : t->stts) n += r.count;
  if (t->constantSampleSize)
    n = std::min<uint64_t>(n, h->file.fileSize / t->constantSampleSize);
  else
    n = std::min<uint64_t>(n, t->sizes.size());
  return uint32_t(std::min(n, kMaxSamples));
}

// Sizes beyond the file are left out, since locate refuses such samples anyway and they would only
// inflate the buffer. Callers pass a count above 0, which for a constant size means that it is no
// larger than the file.
uint32_t largestSample(const QP_Unpkg* h, const Mp4Track* t, uint32_t count) {
  if (t->constantSampleSize) return t->constantSampleSize;
  uint32_t m = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (t->sizes[i] <= h->file.fileSize) m = std::max(m, t->sizes[i]);
  return m;
}

// Timestamps in ms of every sample, from the running sum of deltas: video on its track's time scale
// (taking every file as 90 kHz would play files of other writers at the wrong speed), audio on its
// sample rate.
std::vector<uint64_t> timestamps(const Mp4Track* t, uint32_t count, bool video, uint32_t rate) {
  uint64_t scale = t->timeScale ? t->timeScale : 90000;
  std::vector<uint64_t> ts(size_t(count) + 4, 0);
  uint64_t sum = 0;
  uint32_t i = 0;
  for (const auto& r : t->stts) {
    for (uint32_t k = 0; k < r.count && i < count; ++k) {
      // Whole seconds and remainder are scaled apart so that sum * 1000 cannot overflow. On a
      // 90000 scale a sum of 93600 gives 1000 + 3600 * 1000 / 90000 = 1040 ms.
      if (video)
        ts[i] = (sum / scale) * 1000 + (sum % scale) * 1000 / scale;
      else
        ts[i] = rate ? uint64_t(double(sum) * 1000.0 / double(rate)) : 0;
      sum += r.delta;
      ++i;
    }
    if (i >= count) break;
  }
  return ts;
}

// In the configuration a set takes its length plus 2 bytes, here its length plus 4. The result is
// therefore never more than twice the configuration, which the size of vbuf counts on.
void appendUnit(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
  out.insert(out.end(), {0, 0, 0, 1});
  out.insert(out.end(), p, p + n);
}

// The codec configuration's parameter sets in Annex-B form.
std::vector<uint8_t> paramSets(const Bytes& cfg, bool hevc) {
  std::vector<uint8_t> out;
  Cur c(cfg.data(), cfg.size());
  if (hevc) {
    // The hvcC record has 22 bytes before its number of arrays; each array is a type byte, a
    // 16-bit count and that many sets with a 16-bit length. A truncated record yields the sets
    // read so far.
    c.skip(22);
    uint8_t arrays = c.u8();
    for (int a = 0; a < arrays && c.ok(); ++a) {
      c.u8();
      uint16_t n = c.u16();
      for (int k = 0; k < n && c.ok(); ++k) {
        uint16_t len = c.u16();
        if (const uint8_t* u = c.bytes(len)) appendUnit(out, u, len);
      }
    }
  } else {
    c.skip(5);
    // Only the low five bits hold the SPS count; the upper three are reserved.
    int sps = c.u8() & 0x1F;
    const uint8_t* last = nullptr;
    uint16_t lastLen = 0;
    for (int i = 0; i < sps && c.ok(); ++i) {
      uint16_t len = c.u16();
      if (const uint8_t* u = c.bytes(len)) {
        last = u;
        lastLen = len;
      }
    }
    if (last) appendUnit(out, last, lastLen);  // of several SPS only the last one is used
    int pps = c.u8();
    for (int i = 0; i < pps && c.ok(); ++i) {
      uint16_t len = c.u16();
      if (const uint8_t* u = c.bytes(len)) appendUnit(out, u, len);
    }
  }
  return out;
}

// Euclid's method. QP_UnpkgOpen calls it with both numbers above 0, so the result can be divided
// by.
uint64_t gcd(uint64_t a, uint64_t b) {
  while (b) {
    uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Adds up chunks times samples per chunk. Runs starting at chunks 1, 4 and 6 with 10, 5 and 8
// samples a chunk give the starts 0, 30 and 40.
ChunkRuns chunkRuns(const Mp4Track* t) {
  ChunkRuns c;
  const uint64_t cap = 1ull << 40;  // beyond any sample number
  uint64_t base = 0;
  for (size_t r = 0; r < t->stsc.size(); ++r) {
    uint64_t first = t->stsc[r].firstChunk, spc = t->stsc[r].samplesPerChunk;
    // Both returns leave ok false, and locate then refuses every sample of the track. A zero
    // samples-per-chunk would be a division by zero there, and chunk numbers that do not rise
    // would make the difference below wrap around.
    if (spc == 0 || first == 0) return c;
    if (r + 1 < t->stsc.size() && t->stsc[r + 1].firstChunk <= first) return c;
    c.start.push_back(base);
    if (r + 1 < t->stsc.size()) {
      uint64_t chunks = t->stsc[r + 1].firstChunk - first;
      // The division tests for overflow before the product is formed. Starts held at the cap still
      // do not fall, so the binary search stays valid.
      base = chunks > cap / spc ? cap : std::min(cap, base + chunks * spc);
    }
  }
  c.ok = !c.start.empty();
  return c;
}

// Finds the file offset and size of sample `i` (0-based) of a track.
bool locate(const QP_Unpkg* h, const Mp4Track* t, ChunkRuns& runs, uint32_t i, uint64_t& off, uint32_t& size) {
  size = t->constantSampleSize ? t->constantSampleSize : t->sizes[i];
  if (size == 0 || !runs.ok) return false;
  // The last run that starts at or before the sample. The first start is 0, so the subtraction
  // cannot go below the first run. With starts 0, 30 and 40 and 5 samples a chunk from chunk 4 on,
  // sample 37 is in run 1: k = 7 / 5 = 1, chunk 5, whose first sample is 35.
  size_t r = size_t(std::upper_bound(runs.start.begin(), runs.start.end(), uint64_t(i)) - runs.start.begin()) - 1;
  uint64_t spc = t->stsc[r].samplesPerChunk;
  uint64_t k = (i - runs.start[r]) / spc;
  uint64_t chunk = t->stsc[r].firstChunk + k;
  uint64_t firstOfChunk = runs.start[r] + k * spc;
  LocateCache& cache = runs.cache;
  if (t->chunkOffsets.empty())
    off = 8;
  else if (chunk > t->chunkOffsets.size())
    off = t->chunkOffsets.back();
  else
    off = t->chunkOffsets[chunk - 1];
  if (t->constantSampleSize) {
    off += uint64_t(t->constantSampleSize) * (i - firstOfChunk);
  } else {
    uint64_t j = firstOfChunk;
    // The cached offset helps only for the same chunk and a sample at or after the cached one; a
    // step backwards adds up the sizes from the start of the chunk again.
    if (cache.valid && cache.firstOfChunk == firstOfChunk && cache.index <= i) {
      j = cache.index;
      off = cache.offset;
    }
    for (; j < i; ++j) off += t->sizes[j];
    cache = {true, firstOfChunk, i, off};
  }
  // Written as a subtraction after the first test so that off + size cannot overflow: in a file of
  // 1000 bytes, offset 900 allows a size of 100 but not 101.
  return off <= h->file.fileSize && size <= h->file.fileSize - off;
}

// A short read counts as a failure, so a frame is never handed out partly filled.
bool readAt(QP_Unpkg* h, uint64_t off, uint8_t* dst, uint32_t size) {
  IoContext& io = *h->file.io;
  return io.seek(int64_t(off), 0) >= 0 && io.read(dst, size) == size;
}

// Needs the sorted list that QP_UnpkgOpen prepares. Sample numbers count from 1 here, and without
// a list no sample is a sync sample.
bool isSync(const Mp4Track* t, uint32_t number) { return std::binary_search(t->stss.begin(), t->stss.end(), number); }

// Clears the outputs so that the caller cannot go on using the pointer of an earlier frame, then
// passes the code through.
int fail(QP_UnpkgFrame* fr, int code) {
  fr->data = nullptr;
  fr->size = 0;
  fr->timestamp = 0;
  fr->key = 0;
  return code;
}

// Turns the stored sample into Annex-B in place: each 4-byte length is overwritten by a 4-byte
// start code, so nothing moves and the size stays the same.
int readVideo(QP_Unpkg* h, QP_UnpkgFrame* fr) {
  if (!h->vtrack || h->videoCount == 0) return fail(fr, 0);
  if (fr->number > h->videoCount) return fail(fr, QP_ERR_NO_SUCH_SAMPLE);
  uint64_t off;
  uint32_t size;
  if (!locate(h, h->vtrack, h->vruns, fr->number - 1, off, size) || size < 4) return fail(fr, 0);
  if (h->psLen + size > h->vbuf.size()) return fail(fr, 0);
  uint8_t* s = h->vbuf.data() + h->psLen;
  if (!readAt(h, off, s, size)) return fail(fr, 0);
  bool hasPs = false;
  size_t p = 0;
  while (p < size) {
    size_t rest = size - p;
    if (rest < 4) return fail(fr, QP_ERR_BAD_SAMPLE);
    uint32_t len = tv::getBE32(s + p);
    // The length must fit in what follows it: in a sample of 14 bytes a first length of 10 is
    // accepted and 11 is refused. This also bounds the read of the unit's first byte below.
    if ((len & 0x80000000u) || len > rest - 4) return fail(fr, QP_ERR_BAD_SAMPLE);
    s[p] = 0;
    s[p + 1] = 0;
    s[p + 2] = 0;
    s[p + 3] = 1;
    if (len > 0) {
      uint8_t b = s[p + 4];
      int t = h->hevc ? (b >> 1) & 0x3F : b & 0x1F;
      // An SPS, or for H.265 also a VPS, shows that the sample brings its own parameter sets.
      if (h->hevc ? (t == 32 || t == 33) : t == 7) hasPs = true;
    }
    p += size_t(len) + 4;
  }
  bool sync = isSync(h->vtrack, fr->number);
  // A key frame without sets starts at the head of vbuf, where the stored ones lie directly before
  // it. One that has its own starts at the sample, so they are not sent twice.
  if (sync && !hasPs) {
    fr->data = h->vbuf.data();
    fr->size = uint32_t(h->psLen + size);
  } else {
    fr->data = s;
    fr->size = size;
  }
  fr->timestamp = h->vts[fr->number - 1];
  fr->key = sync ? 1 : 0;
  // With marks in use the key field carries the file's mark, which can be 2 as well as 0 or 1.
  // Samples beyond the list keep the sync flag.
  if (h->useMarks && fr->number - 1 < h->file.marks.size()) fr->key = h->file.marks[fr->number - 1];
  return 1;
}

int readAudio(QP_Unpkg* h, QP_UnpkgFrame* fr) {
  if (!h->atrack || h->audioCount == 0) return fail(fr, 0);
  if (fr->number > h->audioCount) return fail(fr, QP_ERR_NO_SUCH_SAMPLE);
  bool adts = h->audioCodec == QP_AUDIO_AAC && !h->noAdts;
  size_t hdr = adts ? 7 : 0;
  uint64_t off;
  uint32_t size;
  if (!locate(h, h->atrack, h->aruns, fr->number - 1, off, size) || size < 4) return fail(fr, 0);
  if (hdr + size > h->abuf.size()) return fail(fr, 0);
  // an ADTS frame states its length in 13 bits
  if (adts && size + 7 > 0x1FFF) return fail(fr, 0);
  uint8_t* dst = h->abuf.data();
  // The sample is read in behind the 7 bytes kept free for the header, so header and data form one
  // block without a copy.
  if (!readAt(h, off, dst + hdr, size)) return fail(fr, 0);
  if (adts) {
    // The length includes the header and is spread over three bytes. A 200-byte sample gives 207:
    // the top two bits are 0, the middle byte is 207 >> 3 = 25, and the low three bits are 7. The
    // profile is the object type minus one, so AAC LC is written as 1.
    uint32_t len = size + 7;
    uint8_t profile = uint8_t((h->aacObjectType - 1) & 3);
    uint8_t fi = uint8_t(h->freqIndex & 0xF), ch = uint8_t(h->channelConfig & 7);
    dst[0] = 0xFF;
    dst[1] = 0xF9;  // MPEG-2 ID, layer 0, no CRC
    dst[2] = uint8_t(profile << 6 | fi << 2 | (ch >> 2));
    dst[3] = uint8_t((ch & 3) << 6 | ((len >> 11) & 3));
    dst[4] = uint8_t(len >> 3);
    dst[5] = uint8_t((len & 7) << 5 | 0x1F);
    dst[6] = 0xFC;
  }
  fr->data = dst;
  fr->size = uint32_t(size + hdr);
  fr->timestamp = h->ats[fr->number - 1];
  fr->key = isSync(h->atrack, fr->number) ? 1 : 0;
  return 1;
}

}  // namespace

QP_Unpkg* QP_UnpkgOpen(const char* path, QP_UnpkgInfo* info, int) {
  if (!info || !path) return nullptr;
  auto* h = new (std::nothrow) QP_Unpkg;
  if (!h) return nullptr;
  // The caller's request must be taken before the next line clears the structure it arrives in.
  h->noAdts = info->audioCode[7] != 0;
  std::memset(info, 0, sizeof *info);
  h->file.io = IoContext::open(path, IoContext::kRead);
  if (!h->file.io || !parseFile(h->file)) {
    QP_UnpkgClose(h);
    return nullptr;
  }
  for (auto& t : h->file.tracks) {
    // With several tracks of one kind the last one is used.
    if (t->mediaType == 1) h->vtrack = t.get();
    if (t->mediaType == 2) h->atrack = t.get();
    // isSync and QP_UnpkgFindKeyFrame search this list by halves, so it must be in order whatever
    // the file holds.
    std::sort(t->stss.begin(), t->stss.end());
    t->stss.erase(std::unique(t->stss.begin(), t->stss.end()), t->stss.end());
  }
  if (Mp4Track* t = h->vtrack) {
    h->videoCount = sampleCount(h, t);
    if (h->videoCount > 0) {
      // Without the codec configuration there are no parameter sets to put before key frames, so a
      // file with such a video track is refused.
      if (t->entries.empty() || t->entries[0].codecConfig.empty()) {
        QP_UnpkgClose(h);
        return nullptr;
      }
      const SampleEntry& e = t->entries[0];
      h->width = e.width;
      h->height = e.height;
      uint64_t dur = 0;
      for (const auto& r : t->stts) dur += uint64_t(r.count) * r.delta;
      if (dur) {
        // Rate = time scale * samples / duration, reduced first. For 250 samples of 3600 ticks at
        // 90000, the divisor is 250, which leaves 90000 * 1 / 3600 = 25.
        uint64_t g = gcd(h->videoCount, dur);
        h->frameRate = double(t->timeScale) * double(h->videoCount / g) / double(dur / g);
      }
      h->hevc = std::strcmp(e.code, "hev1") == 0 || std::strcmp(e.code, "hvc1") == 0;
      std::vector<uint8_t> ps = paramSets(e.codecConfig, h->hevc);
      h->psLen = ps.size();
      // Room for the sets, at most twice the configuration, followed by the largest sample.
      // readVideo checks the fit again for each frame.
      uint64_t bufSize = uint64_t(largestSample(h, t, h->videoCount)) + 2 * e.codecConfig.size() + 8;
      h->vbuf.assign(size_t(bufSize), 0);
      std::copy(ps.begin(), ps.end(), h->vbuf.begin());
      // Marks replace the sync flags only if at least one sample has mark 2, which the packer
      // gives to frames of type 3 that do not start with a key picture.
      if (std::find(h->file.marks.begin(), h->file.marks.end(), 2) != h->file.marks.end()) h->useMarks = true;
      h->vts = timestamps(t, h->videoCount, true, 0);
      h->vruns = chunkRuns(t);
    }
  }
  if (Mp4Track* t = h->atrack) {
    h->audioCount = t->entries.empty() ? 0 : sampleCount(h, t);
    if (h->audioCount > 0) {
      const SampleEntry& e = t->entries[0];
      h->channels = e.channels;
      h->sampleRate = e.sampleRate ? e.sampleRate : t->timeScale;
      h->aacObjectType = e.aacObjectType;
      // Only indexes 0 to 12 stand for a rate; otherwise the index is looked up from the sample
      // rate.
      h->freqIndex = e.ascFreqIndex >= 0 && e.ascFreqIndex < 13 ? e.ascFreqIndex : qmp4::aacFreqIndex(h->sampleRate);
      h->channelConfig = e.ascChannelConfig >= 0 ? e.ascChannelConfig : e.channels;
      // The order must match the QP_AUDIO_ values, because the position found becomes audioCodec.
      static const char* kCodes[4] = {"samr", "alaw", "ulaw", "mp4a"};
      for (int i = 0; i < 4; ++i)
        if (std::strcmp(e.code, kCodes[i]) == 0) h->audioCodec = i;
      // The 32 extra bytes leave room for the ADTS header before the largest sample.
      h->abuf.assign(size_t(largestSample(h, t, h->audioCount)) + 32, 0);
      h->ats = timestamps(t, h->audioCount, false, h->sampleRate);
      h->aruns = chunkRuns(t);
    }
  }
  if (h->videoCount == 0 && h->audioCount == 0) {
    QP_UnpkgClose(h);
    return nullptr;
  }
  if (h->vtrack && h->videoCount) {
    std::memcpy(info->videoCode, h->vtrack->entries[0].code, 4);
    info->videoCode[7] = h->useMarks ? 1 : 0;
  }
  info->width = h->width;
  info->height = h->height;
  info->videoSampleCount = h->videoCount;
  info->frameRate = h->frameRate;
  if (h->atrack && h->audioCount) std::memcpy(info->audioCode, h->atrack->entries[0].code, 4);
  info->audioSampleCount = h->audioCount;
  return h;
}

int QP_UnpkgOneFrame(QP_Unpkg* h, QP_UnpkgFrame* fr) {
  if (!fr) return QP_ERR_BAD_ARGUMENT;
  if (!h || fr->number == 0) return fail(fr, QP_ERR_BAD_ARGUMENT);
  if (fr->type == 1) return readVideo(h, fr);
  if (fr->type == 2) return readAudio(h, fr);
  return fail(fr, 1);
}

// Sample numbers count from 1, and number 0 asks for the first key frame in either direction. Both
// searches exclude the given number: with key frames 1, 51 and 101, number 51 gives 101 forwards
// and 1 backwards. Returns -1 if there is none and -2 without a handle or a video track.
int QP_UnpkgFindKeyFrame(QP_Unpkg* h, int number, int direction) {
  if (!h || !h->vtrack) return -2;
  const auto& s = h->vtrack->stss;
  if (number < 0 || uint32_t(number) > h->videoCount || s.empty()) return -1;
  if (number == 0) return int(s[0]);
  if (direction != 0) {
    auto it = std::upper_bound(s.begin(), s.end(), uint32_t(number));
    return it == s.end() ? -1 : int(*it);
  }
  auto it = std::lower_bound(s.begin(), s.end(), uint32_t(number));
  return it == s.begin() ? -1 : int(*(it - 1));
}

// Returns the 1-based number of the audio sample with the same time as the given video sample, or
// else of the last one before it; -1 if the video sample does not exist or is later than every
// audio sample.
int QP_UnpkgFindAudioFrame(QP_Unpkg* h, int number, uint64_t* videoTs, uint64_t* audioTs) {
  if (!h || number <= 0) return -2;
  if (uint32_t(number) > h->videoCount) return -1;
  uint64_t v = h->vts[size_t(number) - 1];
  // The end comes from the count and not from the vector, which carries four zeros more that would
  // break the ascending order the search needs.
  auto begin = h->ats.begin(), end = h->ats.begin() + h->audioCount;
  auto it = std::lower_bound(begin, end, v);
  if (it == end) return -1;
  size_t j = size_t(it - begin);
  if (*it == v) {
    if (videoTs) *videoTs = v;
    if (audioTs) *audioTs = *it;
    return int(j + 1);
  }
  // j is the 0-based place of the first later sample and so also the 1-based number of the one
  // before it. With audio at 0, 20 and 40 ms and video at 30, j is 2 and sample 2, at 20 ms, is
  // returned.
  size_t k = j == 0 ? 1 : j;
  if (videoTs) *videoTs = v;
  if (audioTs) *audioTs = h->ats[k - 1];
  return int(k);
}

// Frees the buffers too, so frame data handed out earlier is no longer valid. A null handle is
// allowed.
void QP_UnpkgClose(QP_Unpkg* h) { delete h; }
