/*
 * Collects the samples and parameter sets of up to four tracks in memory and renders them as the
 * moov box tree. Sample bytes go to the output's buffer first and wait in a pending queue; they
 * reach the tables only after the buffer has been written out, so a failed flush leaves no entry
 * for lost bytes. Parameter sets choose the description index that later samples carry. Call
 * flushSamples before writeMoov, because samples still pending are in no table. Boxes are nested
 * by remembering each start position and patching the size once the content is written.
 */
#include "Qmp4pkg/mp4_file.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "Qmp4pkg/hevc_config.h"

namespace qmp4 {

namespace {

// Lists of a store stay within what the configuration records can state (avcC: 31 SPS in five bits;
// hvcC: at most 16 VPS and 32 SPS) and units within their 16-bit length fields.
constexpr size_t kMaxVps = 16;
constexpr size_t kMaxSps = 31;
constexpr size_t kMaxUnit = 0xFFFF;

// The identity matrix: 0x00010000 is 1.0 in 16.16 and the last element, 0x40000000, is 1.0 in
// 2.30.
const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

// Byte-exact match; the size is compared first so that memcmp never reads past a shorter stored
// unit.
bool contains(const UnitList& l, const uint8_t* p, size_t n) {
  for (const auto& u : l)
    if (u.size() == n && std::memcmp(u.data(), p, n) == 0) return true;
  return false;
}

void fullBox(IoContext& io, uint8_t version, uint32_t flags) {
  io.w8(version);
  io.wb24(flags);
}

void writeMatrix(IoContext& io) {
  for (uint32_t v : kMatrix) io.wb32(v);
}

void writeAvcc(IoContext& io, const ParamSetStore& s) {
  int64_t b = startBox(io, "avcC");
  io.w8(s.configVersion);
  io.w8(s.profile);
  io.w8(s.compatibility);
  io.w8(s.level);
  io.w8(0xFC | s.lengthSizeMinusOne);
  // The three reserved high bits are set and the count takes the low five, so one SPS gives 0xE1.
  // A count of 32 would wrap to 0, which the cap of 31 in addParamSet prevents for an AVC track,
  // whose VPS list that method leaves empty.
  io.w8(uint8_t(0xE0 | (s.spsCount() & 0x1F)));
  for (const auto* l : {s.vps.get(), s.sps.get()})
    for (const auto& u : *l) {
      io.wb16(uint16_t(u.size()));
      io.write(u.data(), u.size());
    }
  io.w8(uint8_t(s.pps.size()));
  for (const auto& u : s.pps) {
    io.wb16(uint16_t(u.size()));
    io.write(u.data(), u.size());
  }
  endBox(io, b);
}

// Spreads the length over four 7-bit groups, with the high bit set on all but the last: 34 becomes
// 80 80 80 22 in hex. The fixed four-byte form lets writeEsds state its nested lengths as
// constants.
void writeDescLen(IoContext& io, uint32_t len) {
  io.w8(uint8_t(0x80 | ((len >> 21) & 0x7F)));
  io.w8(uint8_t(0x80 | ((len >> 14) & 0x7F)));
  io.w8(uint8_t(0x80 | ((len >> 7) & 0x7F)));
  io.w8(uint8_t(len & 0x7F));
}

void writeEsds(IoContext& io, const SampleEntry& e, uint32_t trackId) {
  int64_t b = startBox(io, "esds");
  io.wb32(0);
  io.w8(0x03);
  // 34 is 3 bytes of id and flags, 25 for the decoder descriptor (tag, four length bytes, 20 of
  // content) and 6 for the last descriptor. The 20 is likewise 13 bytes of fields plus 7 for the
  // two-byte audio configuration. Adding a field means raising every enclosing length.
  writeDescLen(io, 34);
  io.wb16(uint16_t(trackId));
  io.w8(0);
  io.w8(0x04);
  writeDescLen(io, 20);
  io.w8(0x40);
  io.w8(0x15);
  io.wb24(0);
  io.wb32(0);
  io.wb32(0);
  io.w8(0x05);
  writeDescLen(io, 2);
  int idx = aacFreqIndex(e.sampleRate);
  // Five bits of object type, four of frequency index, four of channels and three zero bits.
  // Object type 2 at 48000 Hz (index 3) with 2 channels gives 0x1000 + 0x180 + 0x10 = 0x1190.
  uint16_t asc = uint16_t(((e.aacObjectType & 0x1F) << 11) | ((idx & 0xF) << 7) | ((e.channels & 0xF) << 3));
  io.wb16(asc);
  io.w8(0x06);
  writeDescLen(io, 1);
  io.w8(0x02);
  endBox(io, b);
}

void writeSampleEntry(IoContext& io, const Mp4Track& t, const SampleEntry& e) {
  int64_t b = startBox(io, e.code);
  for (int i = 0; i < 6; ++i) io.w8(0);
  io.wb16(e.dataRefIndex);
  if (t.mediaType == 1) {
    for (int i = 0; i < 16; ++i) io.w8(0);
    io.wb16(e.width);
    io.wb16(e.height);
    io.wb32(0x00480000);
    io.wb32(0x00480000);
    io.wb32(0);
    io.wb16(1);
    // The whole 32-byte field is written: a length byte, the name and zero padding.
    io.write(e.compressorName, 32);
    io.wb16(0x0018);
    io.wb16(0xFFFF);
    if (e.store.hevc)
      writeHvcc(io, e.store);
    else
      writeAvcc(io, e.store);
  } else {
    io.wb32(0);
    io.wb32(0);
    io.wb16(e.channels);
    io.wb16(16);
    io.wb32(0);
    io.wb16(uint16_t(e.sampleRate));
    io.wb16(0);
    // Other audio codes end after the fixed fields and carry no configuration box.
    if (std::strcmp(e.code, "mp4a") == 0) writeEsds(io, e, t.trackId);
  }
  endBox(io, b);
}

// A table of (count, delta) runs: the decoding-time and the composition-offset boxes share this layout.
void writeRunBox(IoContext& io, const char* type, const std::vector<SttsRun>& runs) {
  int64_t b = startBox(io, type);
  fullBox(io, 0, 0);
  io.wb32(uint32_t(runs.size()));
  for (const auto& r : runs) {
    io.wb32(r.count);
    io.wb32(r.delta);
  }
  endBox(io, b);
}

// Renders one track from its finished tables; the durations must already be set, which writeMoov
// ensures by running finishTables first. `shift` affects the chunk offsets alone.
void writeTrak(IoContext& io, Mp4Track& t, int64_t shift) {
  int64_t trak = startBox(io, "trak");
  int64_t b = startBox(io, "tkhd");
  fullBox(io, 0, t.tkhdFlags);
  io.wb32(t.creationTime);
  io.wb32(t.modificationTime);
  io.wb32(t.trackId);
  io.wb32(0);
  io.wb32(t.duration);
  io.wb32(0);
  io.wb32(0);
  io.wb32(0);
  io.wb16(t.mediaType == 2 ? 0x0100 : 0);
  io.wb16(0);
  writeMatrix(io);
  // Width and height are 16.16 here, so 1920 is stored as 0x07800000; the sample entry holds plain
  // 16-bit integers.
  io.wb32(t.mediaType == 1 ? t.width << 16 : 0);
  io.wb32(t.mediaType == 1 ? t.height << 16 : 0);
  endBox(io, b);

  int64_t mdia = startBox(io, "mdia");
  b = startBox(io, "mdhd");
  fullBox(io, 0, 0);
  io.wb32(t.mdhdCreation);
  io.wb32(t.mdhdModification);
  io.wb32(t.timeScale);
  io.wb32(uint32_t(t.mediaDuration));
  io.wb16(t.language);
  io.wb16(0);
  endBox(io, b);

  b = startBox(io, "hdlr");
  fullBox(io, 0, 0);
  io.wb32(0);
  io.writeTag(t.handlerType);
  io.wb32(0);
  io.wb32(0);
  io.wb32(0);
  const char* name = t.mediaType == 1 ? "KT Video Media Handler" : "KT Sound Media Handler";
  io.write(reinterpret_cast<const uint8_t*>(name), std::strlen(name) + 1);
  endBox(io, b);

  int64_t minf = startBox(io, "minf");
  if (t.mediaType == 1) {
    b = startBox(io, "vmhd");
    fullBox(io, 0, 1);
    io.wb32(0);
    io.wb32(0);
  } else {
    b = startBox(io, "smhd");
    fullBox(io, 0, 0);
    io.wb32(0);
  }
  endBox(io, b);
  int64_t dinf = startBox(io, "dinf");
  int64_t dref = startBox(io, "dref");
  fullBox(io, 0, 0);
  io.wb32(1);
  b = startBox(io, "url ");
  // Flag 1 says the media is in this same file, so no location string follows.
  fullBox(io, 0, 1);
  endBox(io, b);
  endBox(io, dref);
  endBox(io, dinf);

  int64_t stbl = startBox(io, "stbl");
  b = startBox(io, "stsd");
  fullBox(io, 0, 0);
  io.wb32(uint32_t(t.entries.size()));
  for (const auto& e : t.entries) writeSampleEntry(io, t, e);
  endBox(io, b);

  writeRunBox(io, "stts", t.stts);

  // Without this box the format takes every sample to be a sync sample, which suits audio:
  // enterSample fills the list for video only.
  if (!t.stss.empty()) {
    b = startBox(io, "stss");
    fullBox(io, 0, 0);
    io.wb32(uint32_t(t.stss.size()));
    io.wb32Array(t.stss.data(), t.stss.size());
    endBox(io, b);
  }

  // A single run with offset 0 says the same as no box at all, so both cases leave it out.
  bool plainCtts = t.ctts.empty() || (t.ctts.size() == 1 && t.ctts[0].delta == 0);
  if (!plainCtts) {
    writeRunBox(io, "ctts", t.ctts);
  }

  b = startBox(io, "stsc");
  fullBox(io, 0, 0);
  io.wb32(uint32_t(t.stsc.size()));
  for (const auto& r : t.stsc) {
    io.wb32(r.firstChunk);
    io.wb32(r.samplesPerChunk);
    io.wb32(r.descIndex);
  }
  endBox(io, b);

  b = startBox(io, "stsz");
  fullBox(io, 0, 0);
  io.wb32(t.constantSampleSize);
  // With a constant size the per-sample list stays empty, so the sample count comes from the time
  // runs; a placeholder run adds 0.
  if (t.constantSampleSize) {
    uint64_t n = 0;
    for (const auto& r : t.stts) n += r.count;
    io.wb32(uint32_t(n));
  } else {
    io.wb32(uint32_t(t.sizes.size()));
    io.wb32Array(t.sizes.data(), t.sizes.size());
  }
  endBox(io, b);

  b = startBox(io, "stco");
  fullBox(io, 0, 0);
  io.wb32(uint32_t(t.chunkOffsets.size()));
  io.wb32Array(t.chunkOffsets.data(), t.chunkOffsets.size(), shift);
  endBox(io, b);

  endBox(io, stbl);
  endBox(io, minf);
  endBox(io, mdia);
  endBox(io, trak);
}

}  // namespace

// 2082844800 is the number of seconds from 1904 to the Unix epoch in 1970.
uint32_t macTimeNow() { return uint32_t(uint64_t(std::time(nullptr)) + 2082844800ull); }

// Returns the start position, which the caller must hand to the matching endBox. `type` needs
// exactly four characters, since writeTag emits whatever comes before the terminating zero.
int64_t startBox(IoContext& io, const char* type) {
  int64_t pos = io.tell();
  io.wb32(0);
  io.writeTag(type);
  return pos;
}

// The size includes the 8 header bytes, so a box without content gets 8. Inner boxes have to be
// closed before the outer one, whose size runs to the current cursor. The second seek returns to
// the end, or the next box would overwrite this one's content.
void endBox(IoContext& io, int64_t start) {
  int64_t end = io.tell();
  io.seek(start, 0);
  io.wb32(uint32_t(end - start));
  io.seek(end, 0);
}

// Each threshold lies between two neighbouring standard rates, so odd rates map to a close one:
// 44100 fails the first four tests, passes 37565 and yields 4. The order of the tests matters, as
// each relies on the earlier ones having failed. The result stays within 0 to 11.
int aacFreqIndex(uint32_t rate) {
  if (rate > 92016) return 0;
  if (rate > 75131) return 1;
  if (rate > 55425) return 2;
  if (rate > 46008) return 3;
  if (rate > 37565) return 4;
  if (rate > 27712) return 5;
  if (rate > 23003) return 6;
  if (rate > 18782) return 7;
  if (rate > 13855) return 8;
  if (rate > 11501) return 9;
  if (rate < 9391) return 11;
  return 10;
}

uint32_t aacRateOfIndex(int index) {
  static const uint32_t rates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
  return index >= 0 && index < 13 ? rates[index] : 0;
}

static Mp4Track* newTrack(Mp4File& f) {
  if (f.tracks.size() >= 4) return f.tracks.back().get();
  auto t = std::make_unique<Mp4Track>();
  uint32_t now = macTimeNow();
  t->creationTime = t->modificationTime = now;
  t->mdhdCreation = t->mdhdModification = now;
  t->trackId = f.nextTrackId++;
  t->stsc.clear();
  t->sizes.reserve(2000);
  t->chunkOffsets.reserve(2000);
  f.tracks.push_back(std::move(t));
  return f.tracks.back().get();
}

Mp4Track* Mp4File::addVideoTrack(const char* code, uint32_t width, uint32_t height, uint32_t placeholderDelta) {
  // Checked before newTrack, which would also return the last track when full; the code below
  // would then overwrite that track's fields and add a second entry to it.
  if (tracks.size() >= 4) return tracks.back().get();
  Mp4Track* t = newTrack(*this);
  t->mediaType = 1;
  t->width = width;
  t->height = height;
  t->timeScale = 90000;
  std::memcpy(t->handlerType, "vide", 5);
  // A run with count 0 keeps the time table non-empty for a track without samples. The first
  // sample entered replaces it instead of extending it.
  t->stts.push_back({0, placeholderDelta});
  t->sttsPlaceholder = true;
  t->stss.reserve(100);
  SampleEntry e;
  // Copies four characters and leaves the fifth at zero, so the code can be used as a terminated
  // string later.
  std::memcpy(e.code, code, 4);
  e.width = uint16_t(width);
  e.height = uint16_t(height);
  e.store.hevc = std::strcmp(code, "hvc1") == 0;
  const char* name = e.store.hevc ? "\nHEVC Coding" : "\nAVC Coding";
  size_t n = std::strlen(name);
  e.compressorName[0] = uint8_t(n);
  std::memcpy(e.compressorName + 1, name, n);
  t->entries.push_back(std::move(e));
  marks.reserve(100);
  return t;
}

Mp4Track* Mp4File::addAudioTrack(const char* code, uint16_t channels, uint32_t sampleRate, uint8_t objectType,
                                 uint32_t constantSize, uint32_t placeholderDelta) {
  if (tracks.size() >= 4) return tracks.back().get();
  Mp4Track* t = newTrack(*this);
  t->mediaType = 2;
  // One time unit is one audio sample, so the deltas of this track count audio samples.
  t->timeScale = sampleRate;
  std::memcpy(t->handlerType, "soun", 5);
  t->stts.push_back({0, placeholderDelta});
  t->sttsPlaceholder = true;
  t->constantSampleSize = constantSize;
  if (constantSize) t->sizes.shrink_to_fit();
  SampleEntry e;
  std::memcpy(e.code, code, 4);
  e.channels = channels;
  e.sampleRate = sampleRate;
  e.aacObjectType = objectType;
  t->entries.push_back(std::move(e));
  return t;
}

// A result of 0 does not mean the bytes are on disk: the sample may still be in the buffer, to be
// entered or dropped by a later call. The queue keeps the address of `c`, so the cursor must
// outlive its pending samples. The error is cleared first so that the result speaks for this call
// alone, and the offset is taken before the bytes move the cursor.
int Mp4File::writeSample(Mp4Track* t, TrackCursor& c, const uint8_t* head, size_t headLen, const uint8_t* data,
                         size_t len, uint32_t delta, int mark) {
  io->clearError();
  int64_t off = io->tell();
  if (headLen) io->write(head, headLen);
  io->write(data, len);
  pending_.push_back({t, &c, uint32_t(off), uint32_t(headLen + len), delta, c.descIndex, mark});
  return settle() ? -1 : 0;
}

size_t Mp4File::flushSamples() {
  io->clearError();
  io->flush();
  return settle();
}

// Enters the samples whose bytes all reached the file; after a failed flush drops the others and cuts the file
// where the first of them began. Returns how many were dropped.
size_t Mp4File::settle() {
  // Samples are queued in file order, so the scan can stop at the first incomplete one. With a
  // buffer start of 32768, a sample at 32000 of 1000 bytes ends at 33000 and has to wait.
  const int64_t inFile = io->bufferStart();
  size_t k = 0;
  while (k < pending_.size() && int64_t(pending_[k].offset) + pending_[k].size <= inFile) enterSample(pending_[k++]);
  size_t lost = 0;
  if (io->error() && k < pending_.size()) {
    lost = pending_.size() - k;
    io->cutAt(pending_[k].offset);
    k = pending_.size();
  }
  pending_.erase(pending_.begin(), pending_.begin() + long(k));
  dropped_ += lost;
  return lost;
}

void Mp4File::enterSample(const PendingSample& s) {
  Mp4Track* t = s.track;
  TrackCursor& c = *s.cursor;
  // The size counts from the box's start, header included: a start of 32 and a sample of 100 bytes
  // at 40 give 108.
  uint64_t end = uint64_t(s.offset) + s.size - mdatStart;
  if (end > mdatSize) mdatSize = uint32_t(end);
  t->chunkOffsets.push_back(s.offset);
  if (!t->constantSampleSize) t->sizes.push_back(s.size);
  // Equal deltas in a row share a run: 3000, 3000, 3600 become (2, 3000) and (1, 3600).
  if (t->sttsPlaceholder) {
    t->stts.assign(1, {1, s.delta});
    t->sttsPlaceholder = false;
  } else if (!t->stts.empty() && t->stts.back().delta == s.delta) {
    t->stts.back().count++;
  } else {
    t->stts.push_back({1, s.delta});
  }
  if (t->mediaType == 1) {
    if (s.mark == 1) t->stss.push_back(c.sampleNumber);
    marks.push_back(uint8_t(s.mark));
  }
  // Every sample is a chunk of its own: one run covers the track while the description stays the same.
  if (t->stsc.empty() || t->stsc.back().samplesPerChunk != 1 || t->stsc.back().descIndex != s.descIndex)
    t->stsc.push_back({c.chunkNumber, 1, s.descIndex});
  // The numbers start at 1 and advance only here, after the entries above have used them, so
  // dropped samples leave no gap.
  c.chunkNumber++;
  c.sampleNumber++;
  c.samplesInChunk = 1;
  ++entered_;
}

// Empty units, units over 65535 bytes, duplicates and units beyond a list's cap are ignored
// silently. A type that is neither the PPS nor the HEVC VPS type goes to the SPS list, so callers
// must pass parameter sets only.
void Mp4File::addParamSet(Mp4Track* t, TrackCursor& c, int nalType, const uint8_t* unit, size_t len) {
  if (!t || t->entries.empty() || len == 0 || len > kMaxUnit) return;
  ParamSetStore& s0 = t->entries[0].store;
  bool isPps = s0.hevc ? nalType == 34 : nalType == 8;
  if (!isPps) {
    bool isVps = s0.hevc && nalType == 32;
    UnitList& l = isVps ? *s0.vps : *s0.sps;
    if (contains(l, unit, len) || l.size() >= (isVps ? kMaxVps : kMaxSps)) return;
    l.emplace_back(unit, unit + len);
    // Byte 0 is the unit's header; the next three bytes of the first long enough SPS replace the
    // default profile, compatibility and level. Later ones leave them alone.
    if (!s0.hevc && !isVps && !s0.profileTaken && len >= 4) {
      s0.profile = unit[1];
      s0.compatibility = unit[2];
      s0.level = unit[3];
      s0.profileTaken = true;
    }
    return;
  }
  if (s0.pps.size() < 2) {
    if (!contains(s0.pps, unit, len)) s0.pps.emplace_back(unit, unit + len);
    return;
  }
  if (len == s0.pps[0].size()) {
    c.descIndex = 1;
    return;
  }
  if (t->entries.size() == 1) {
    // The copy shares the VPS and SPS lists through their shared pointers, so units added later
    // show up in both entries, while the PPS list is its own. `s0` must not be used after the
    // push_back, which may move the entries.
    SampleEntry e1 = t->entries[0];
    e1.store.pps.clear();
    t->entries.push_back(std::move(e1));
  }
  ParamSetStore& s1 = t->entries[1].store;
  if (s1.pps.size() >= 2) {
    c.descIndex = 2;
    return;
  }
  if (!contains(s1.pps, unit, len)) s1.pps.emplace_back(unit, unit + len);
}

// Starts from zero on every call, so measuring and then writing the moov gives the same durations.
void Mp4File::finishTables() {
  duration = 0;
  for (auto& t : tracks) {
    uint64_t d = 0;
    for (const auto& r : t->stts) d += uint64_t(r.count) * r.delta;
    t->mediaDuration = d;
    // Converts to units of 1/90000 s: 96000 ticks at 48000 per second are 2 s, or 180000. A time
    // scale of 0 gives 0 instead of a division by zero.
    t->duration = t->timeScale ? uint32_t(float(d) / float(t->timeScale) * 90000.0f) : 0;
    // A track that got no samples keeps both its chunk tables empty: a sample-to-chunk entry that
    // names chunk 1 beside an empty chunk-offset table makes readers refuse the whole file.
    if (t->stsc.empty() && !t->chunkOffsets.empty()) t->stsc.push_back({1, 1, 1});
    duration = std::max(duration, t->duration);
  }
}

void Mp4File::writeMoov(IoContext& out, int64_t shift) {
  finishTables();
  int64_t moov = startBox(out, "moov");
  int64_t b = startBox(out, "mvhd");
  fullBox(out, 0, 0);
  out.wb32(creationTime);
  out.wb32(modificationTime);
  out.wb32(timeScale);
  out.wb32(duration);
  out.wb32(0x00010000);
  out.wb16(0x0100);
  out.wb16(0);
  out.wb32(0);
  out.wb32(0);
  writeMatrix(out);
  for (int i = 0; i < 6; ++i) out.wb32(0);
  // The next free track id, given that ids were handed out from 1 upward.
  out.wb32(uint32_t(tracks.size() + 1));
  endBox(out, b);
  for (auto& t : tracks) writeTrak(out, *t, shift);
  endBox(out, moov);
}

// Renders the complete box tree into memory and counts the bytes, updating the durations as a side
// effect. Chunk offsets have a fixed width, so the size does not depend on `shift`: it can be
// measured first and then used as the shift.
size_t Mp4File::measureMoov(int64_t shift) {
  auto dyn = IoContext::openDynamic();
  writeMoov(*dyn, shift);
  return dyn->takeDynamic().size();
}

size_t Mp4File::paramSetBytes() const {
  size_t n = 0;
  for (const auto& t : tracks)
    for (const auto& e : t->entries) {
      // The casts give the braced list a single pointer type, since the PPS list is const here and
      // the shared lists are not. Lists shared by two entries are counted twice, just as writeMoov
      // writes them once per entry.
      for (const UnitList* l : {static_cast<const UnitList*>(e.store.vps.get()),
                                static_cast<const UnitList*>(e.store.sps.get()), &e.store.pps})
        for (const auto& u : *l) n += u.size() + 4;
      n += e.codecConfig.size();
    }
  return n;
}

}  // namespace qmp4
