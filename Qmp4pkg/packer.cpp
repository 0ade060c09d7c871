// The writing half of the library: live Annex-B video and audio frames into one MP4 file plus its
// recording index file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Qmp4pkg/index_file.h"
#include "Qmp4pkg/mp4_file.h"
#include "Qmp4pkg/packer_internal.h"
#include "Qmp4pkg/qmp4pkg.h"
#include "Qmp4pkg/start_code.h"
#include "platform/base/byteorder.h"

using qmp4::IndexFile;
using qmp4::IndexRecord;
using qmp4::IoContext;
using qmp4::Mp4File;
using qmp4::Mp4Track;
using qmp4::TrackCursor;

namespace {

struct AudioCodecRow {
  const char* code;
  uint32_t sampleSize;
  uint32_t samplesPerFrame;
  uint16_t channels;
  uint32_t sampleRate;
};

const AudioCodecRow kAudioCodecTable[4] = {
    {"samr", 42, 320, 1, 8000},
    {"alaw", 320, 320, 1, 8000},
    {"ulaw", 320, 320, 1, 8000},
    {"mp4a", 0, 1024, 2, 44100},
};

constexpr uint32_t kNoReserve = 0x80000000u;
// Ten seconds of 8 kHz G.711: no device sends a longer frame.
constexpr size_t kMaxG711FrameBytes = 80000;

struct TrackClock {
  uint64_t last = 0;
  uint64_t first = 0;
  bool started = false;
  double clock = 0;
};

struct Adts {
  uint32_t sampleRate = 0;
  uint8_t objectType = 0;
  uint8_t channelConfig = 0;
  uint8_t freqIndex = 0;
  uint8_t protectionAbsent = 1;
  uint8_t rawBlocks = 0;
};

bool parseAdts(const uint8_t* d, size_t n, Adts& a) {
  if (!d || n < 7) return false;
  if (((d[0] << 4) | (d[1] >> 4)) != 0xFFF) return false;
  uint8_t protectionAbsent = d[1] & 1;
  uint8_t profile = d[2] >> 6;
  uint8_t sfi = (d[2] >> 2) & 0xF;
  uint8_t ch = uint8_t(((d[2] & 1) << 2) | (d[3] >> 6));
  uint32_t frameLength = ((d[3] & 3u) << 11) | (uint32_t(d[4]) << 3) | (d[5] >> 5);
  uint32_t rate = qmp4::aacRateOfIndex(sfi);
  if (rate == 0 || frameLength <= 6) return false;
  a.sampleRate = rate;
  a.objectType = uint8_t(profile + 1);
  a.channelConfig = ch;
  a.freqIndex = sfi;
  a.protectionAbsent = protectionAbsent;
  a.rawBlocks = d[6] & 3;
  return true;
}

uint32_t clampDelta(double ticks) {
  if (!(ticks > 0)) return 0;
  if (ticks >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(ticks);
}

}  // namespace

struct QP_Package {
  uint32_t videoCount = 0, audioCount = 0;
  int videoCodec = 0;
  int audioCodec = 0;
  AudioCodecRow row{};
  uint8_t aacObjectType = 0;
  uint32_t audioRate = 0;
  uint16_t audioChannels = 0;
  float videoDurMs = 0;
  int videoDelta = 0;
  float audioDurMs = 0;
  double audioCarry = 0;
  bool firstKeyPending = false, markSeen = false, videoOn = false, audioOn = false;
  bool adtsMissing = false, aacSettled = false, aacGiven = false;
  std::string path;
  Mp4File file;
  Mp4Track* vtrack = nullptr;
  Mp4Track* atrack = nullptr;
  TrackCursor vcursor, acursor;
  IndexFile index;
  std::vector<IndexRecord> vring, aring;
  // Index records of the samples not yet in the file, in file order. A record joins its track's ring (and gets
  // its number there) only once its sample is in the tables, and goes with the sample when a failed block drops
  // it, so the index holds what the file holds.
  std::vector<IndexRecord> unsettled;
  uint64_t recordsEntered = 0, recordsDropped = 0;
  uint32_t videoIndexed = 0, audioIndexed = 0;
  TrackClock v, a;
  Adts adts;
  std::vector<uint8_t> collected{0, 0, 0, 1};
  size_t paramBytes = 0;  // the file's paramSetBytes(), which only the first key frame's scan changes
  // Chunk offsets and the mdat size are 32-bit: nothing may be written past this offset, with room
  // left for the moov.
  uint64_t offsetLimit = 0xFFFFFFFFull;
};

namespace qmp4 {
void setOffsetLimitForTesting(QP_Package* pkg, uint64_t limit) {
  if (pkg) pkg->offsetLimit = limit;
}
}  // namespace qmp4

namespace {

// Room the moov may take when it is written at the end: tables grow by at most 32 bytes a sample.
bool fits(QP_Package* p, uint64_t sampleBytes) {
  uint64_t samples = uint64_t(p->videoCount) + p->audioCount + 1;
  uint64_t moov = 16384 + 2 * uint64_t(p->paramBytes) + 32 * samples;
  int64_t pos = p->file.io->tell();
  if (pos < 0) return false;
  return uint64_t(pos) + sampleBytes + moov <= p->offsetLimit;
}

void enterRecord(QP_Package* p, IndexRecord r) {
  const bool video = r.kind == 'V';
  uint32_t& n = video ? p->videoIndexed : p->audioIndexed;
  std::vector<IndexRecord>& ring = video ? p->vring : p->aring;
  r.frameNumber = uint64_t(n) + 1;
  ring[n % IndexFile::kRingSize] = r;
  if (++n % IndexFile::kRingSize == 0) p->index.writeRing(ring.data());
}

// Follows the samples the last write or flush entered or dropped with their records.
void settleRecords(QP_Package* p) {
  const uint64_t entered = p->file.samplesEntered(), dropped = p->file.samplesDropped();
  if (p->recordsEntered == entered && p->recordsDropped == dropped) return;  // the sample waits in the buffer
  const size_t held = p->unsettled.size();
  size_t k = 0;
  for (; p->recordsEntered < entered; ++p->recordsEntered)
    if (k < held) enterRecord(p, p->unsettled[k++]);
  for (; p->recordsDropped < dropped; ++p->recordsDropped)
    if (k < held) ++k;
  p->unsettled.erase(p->unsettled.begin(), p->unsettled.begin() + long(k));
}

// Writes one sample with its index record.
int writeIndexed(QP_Package* p, Mp4Track* t, TrackCursor& c, const uint8_t* head, size_t headLen, const uint8_t* data,
                 size_t len, uint32_t delta, int mark, const IndexRecord& r) {
  if (p->index.isOpen()) p->unsettled.push_back(r);
  const int w = p->file.writeSample(t, c, head, headLen, data, len, delta, mark);
  settleRecords(p);
  return w;
}

void createAudioTrack(QP_Package* p) {
  if (p->audioChannels == 0) return;
  p->atrack =
      p->file.addAudioTrack(p->row.code, p->audioChannels, p->audioRate, p->aacObjectType, p->row.sampleSize, 160);
  p->audioDurMs = float(p->row.samplesPerFrame) * 1000.0f / float(p->audioRate);
}

void writeFtyp(IoContext& io) {
  io.wb32(0x24);
  io.writeTag("ftyp");
  io.writeTag("3gp5");
  io.wb32(0);
  for (const char* b : {"3gp5", "3gp4", "avc1", "mp42", "isom"}) io.writeTag(b);
}

int packAudio(QP_Package* p, QP_Frame* f) {
  if (!p->audioOn) return 0;
  const uint8_t* data = f->data;
  size_t size = f->size;
  bool g711 = p->audioCodec == QP_AUDIO_ALAW || p->audioCodec == QP_AUDIO_ULAW;
  if (g711) {
    // One byte is one sample: devices send 20, 40 or 80 ms frames alike. Only an empty frame or one
    // longer than any live audio frame is refused.
    if (size == 0 || size > kMaxG711FrameBytes) return 0;
  } else if (p->row.sampleSize && size != p->row.sampleSize) {
    // AMR frames have one size: the size box states it for all of them.
    return 0;
  }
  if (p->audioCodec == QP_AUDIO_AAC) {
    if (!p->aacSettled) {
      if (!parseAdts(data, size, p->adts)) p->adtsMissing = true;
      if (!p->aacGiven) {
        if (p->adtsMissing) return QP_ERR_NO_ADTS;
        p->audioChannels = p->adts.channelConfig;
        p->audioRate = p->adts.sampleRate;
        p->aacObjectType = p->adts.objectType;
        createAudioTrack(p);
        p->index.writeAacParams(p->aacObjectType, uint8_t(p->audioChannels), p->audioRate);
      }
      p->aacSettled = true;
    }
    if (!p->adtsMissing) {
      // The header is 7 bytes, 9 when it carries a CRC: the CRC is not audio data.
      size_t head = (size >= 2 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0 && !(data[1] & 1)) ? 9 : 7;
      if (size <= head) return 0;
      data += head;
      size -= head;
    }
  }
  if (!p->atrack) return 0;
  if (!fits(p, size)) return QP_ERR_OUTPUT;
  uint64_t ts = f->timestamp;
  if (!p->a.started) {
    if (p->v.started) {
      if (ts < p->v.first) return 1;
      p->a.last = p->v.first;
    }
    p->a.first = ts;
    p->a.started = true;
  }
  // A stamp that does not move forward gets the nominal duration: no zero-length sample, no unsigned
  // wrap-around into a huge one.
  bool stamped = p->a.last != 0 && ts > p->a.last;
  double nominal = g711 ? double(size) * 1000.0 / double(p->audioRate) : double(p->audioDurMs);
  double d = stamped ? double(ts - p->a.last) : nominal;
  uint32_t delta;
  if (stamped) {
    // Millisecond stamps rarely give whole ticks (44.1 kHz): the dropped fractions are carried to the
    // next sample so the audio does not drift behind the video over a long recording.
    double ticks = d * double(p->audioRate) / 1000.0 + p->audioCarry;
    delta = clampDelta(std::trunc(ticks));
    p->audioCarry = ticks - std::trunc(ticks);
    if (p->audioCarry < 0 || p->audioCarry >= 1) p->audioCarry = 0;
  } else {
    delta = clampDelta(std::trunc(d * double(p->audioRate) / 1000.0));
  }
  p->a.last = ts;

  IndexRecord r;
  r.kind = 'A';
  r.timestamp = ts ? ts : uint64_t(p->a.clock);
  p->a.clock += d;
  r.size = size;
  r.position = uint64_t(p->file.io->tell());
  p->audioCount++;

  // A G.711 frame of another size turns the track's one stated size into a size per sample.
  if (p->atrack->constantSampleSize && size != p->atrack->constantSampleSize)
    p->atrack->sizes.assign(p->atrack->chunkOffsets.size(), p->atrack->constantSampleSize);
  if (size != p->atrack->constantSampleSize) p->atrack->constantSampleSize = 0;
  int w = writeIndexed(p, p->atrack, p->acursor, nullptr, 0, data, size, delta, 0, r);
  if (w == 0) return 1;
  return p->file.io->error() ? QP_ERR_OUTPUT : 0;
}

int packVideo(QP_Package* p, QP_Frame* f) {
  if (!p->videoOn || !p->vtrack) return 0;
  const uint8_t* d = f->data;
  size_t n = f->size;
  if (!fits(p, n + 4)) return QP_ERR_OUTPUT;
  uint64_t ts = f->timestamp;
  if (!p->v.started) {
    if (p->a.started) {
      if (ts < p->a.first) return 1;
      p->v.last = p->a.first;
    }
    p->v.first = ts;
    p->v.started = true;
  }
  double dur;
  uint32_t delta;
  if (p->v.last != 0 && ts > p->v.last) {
    dur = double(ts - p->v.last);
    delta = clampDelta(90.0 * dur);
  } else {
    // no stamp, or one that does not move forward: the nominal frame duration
    dur = double(p->videoDurMs);
    delta = uint32_t(p->videoDelta);
  }
  p->v.last = ts;

  IndexRecord rec;
  rec.kind = 'V';
  rec.timestamp = ts ? ts : uint64_t(p->v.clock);
  p->v.clock += dur;
  rec.position = uint64_t(p->file.io->tell());

  if (n < 5 || d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 1) return QP_ERR_NO_START_CODE;

  bool hevc = p->videoCodec == QP_VIDEO_H265;
  auto nalType = [hevc](uint8_t b) { return hevc ? (b >> 1) & 0x3F : b & 0x1F; };
  auto isKey = [hevc](int t) { return hevc ? (t >= 19 && t <= 21) : t == 5; };
  auto isParamSet = [hevc](int t) { return hevc ? (t >= 32 && t <= 34) : (t == 7 || t == 8); };
  auto startCodeAt = [&](size_t i) { return qmp4::startCodeAt(d, n, i, hevc); };
  auto nextStartCode = [&](size_t i) { return qmp4::nextStartCode(d, n, i, hevc); };

  size_t cand = 4;
  bool candKey = false;
  int first = nalType(d[4]);
  bool psFrame = hevc ? (first == 32 || first == 39) : first == 7;
  if (psFrame) {
    size_t i = 0;
    while ((i = nextStartCode(i)) < n) {
      size_t sc = startCodeAt(i);
      size_t pl = i + sc;
      if (pl >= n) break;
      int t = nalType(d[pl]);
      cand = pl;
      candKey = isKey(t);
      if (p->firstKeyPending) {
        if (candKey) {
          p->firstKeyPending = false;
          p->index.writeParamBlock(p->collected.data(), p->collected.size() - 4);
          break;
        }
        size_t next = nextStartCode(pl);
        size_t len = next - pl;
        if (isParamSet(t)) {
          p->file.addParamSet(p->vtrack, p->vcursor, t, d + pl, len);
          p->paramBytes = p->file.paramSetBytes();
          // The collection must end before the AAC bytes of the index head; a set that does not fit
          // is left out of it.
          if (p->collected.size() + len + 4 <= 4 + IndexFile::kMaxParamBlock) {
            p->collected.insert(p->collected.end(), d + pl, d + pl + len);
            p->collected.insert(p->collected.end(), {0, 0, 0, 1});
          }
        }
        i = next;
        continue;
      }
      i = pl;
    }
  }

  int mark = candKey ? 1 : (f->type == 3 ? 2 : 0);
  if (mark == 2 && !p->markSeen) {
    p->markSeen = true;
    p->index.markSeen();
  }
  size_t len = n - cand;
  uint8_t head[4];
  tv::putBE32(head, uint32_t(len));
  rec.size = uint64_t(len) + 4;
  rec.mark = uint8_t(mark);
  p->videoCount++;
  int w = writeIndexed(p, p->vtrack, p->vcursor, head, 4, d + cand, len, delta, mark, rec);

  if (w == 0) return 1;
  return p->file.io->error() ? QP_ERR_OUTPUT : 0;
}

// Moves every byte after the ftyp forward by the moov's size, then writes the moov in front of them.
void shiftAndWriteMoov(QP_Package* p, int64_t end) {
  Mp4File& f = p->file;
  IoContext& io = *f.io;
  size_t size = f.measureMoov();
  for (auto& t : f.tracks)
    for (auto& o : t->chunkOffsets) o += uint32_t(size);
  size = f.measureMoov();
  io.flush();
  auto rd = IoContext::open(p->path, IoContext::kRead);
  if (!rd || size == 0) {
    for (auto& t : f.tracks)
      for (auto& o : t->chunkOffsets) o -= uint32_t(size);
    io.seek(end, 0);
    f.writeMoov(io);
    return;
  }
  rd->seek(36, 0);
  io.seek(36 + int64_t(size), 0);
  std::vector<uint8_t> cur(size), next(size);
  size_t have = rd->read(cur.data(), size);
  while (have > 0) {
    size_t got = rd->read(next.data(), size);
    io.write(cur.data(), have);
    cur.swap(next);
    have = got;
  }
  f.mdatStart += uint32_t(size);
  io.seek(36, 0);
  f.writeMoov(io);
}

}  // namespace

int QP_Init(int bufferSize, int) {
  std::printf("\n-------Qmp4pkg date: 2020-01-03  Ver: 1.3.1.12 \n");
  qmp4::setBufferSize(bufferSize);
  return 1;
}

QP_Package* QP_PackageOpen(const QP_PackageInfo* info, int video, int audio, const char* mp4Path, const char* indexPath,
                           int codec, int) {
  if (!info || !mp4Path) return nullptr;
  int videoValue = codec & 0xFF00;
  int audioNumber = codec & 0xFF;
  // Refuse what would make the file unreadable or the arithmetic undefined.
  if (video) {
    if (videoValue != 0 && videoValue != QP_VIDEO_H264 && videoValue != QP_VIDEO_H265) {
      std::printf("Qmp4pkg: unknown video codec 0x%x\n", videoValue);
      return nullptr;
    }
    if (!std::isfinite(info->frameRate) || !(info->frameRate > 0) || 90000.0 / info->frameRate >= 2147483647.0) {
      std::printf("Qmp4pkg: bad frame rate %f\n", double(info->frameRate));
      return nullptr;
    }
  }
  if (audio) {
    if (audioNumber > QP_AUDIO_AAC) {
      std::printf("Qmp4pkg: unknown audio codec %d\n", audioNumber);
      return nullptr;
    }
    if (audioNumber == QP_AUDIO_AAC && info->aac && info->aac->sampleRate == 0) {
      std::printf("Qmp4pkg: AAC sample rate 0\n");
      return nullptr;
    }
  }
  uint64_t reserveAt = 0;
  if (info->reserveMinutes != 0 && info->reserveMinutes != kNoReserve) {
    reserveAt = (uint64_t(info->reserveMinutes) + 2) * 60 * 730;
    if (reserveAt > 0x7FFFFFFF) {
      std::printf("Qmp4pkg: reserved area too large\n");
      return nullptr;
    }
  }

  auto* p = new (std::nothrow) QP_Package;
  if (!p) return nullptr;
  p->path = mp4Path;
  p->file.io = IoContext::open(mp4Path, IoContext::kReadWrite);
  if (!p->file.io) {
    delete p;
    return nullptr;
  }
  Mp4File& f = p->file;
  f.reserveMinutes = info->reserveMinutes;
  f.creationTime = f.modificationTime = qmp4::macTimeNow();
  writeFtyp(*f.io);
  if (reserveAt) f.io->seek(int64_t(reserveAt), 0);
  f.mdatStart = uint32_t(f.io->tell());
  f.mdatSize = 8;
  f.io->wb32(0);
  f.io->writeTag("mdat");
  f.io->flush();

  if (indexPath) p->index.open(indexPath);

  if (video) {
    p->videoOn = true;
    p->videoCodec = videoValue == QP_VIDEO_H265 ? QP_VIDEO_H265 : QP_VIDEO_H264;
    p->videoDurMs = 1000.0f / info->frameRate;
    p->videoDelta = int(90000.0f / info->frameRate);
    p->vtrack = f.addVideoTrack(p->videoCodec == QP_VIDEO_H265 ? "hvc1" : "avc1", info->width, info->height,
                                uint32_t(p->videoDelta));
    p->firstKeyPending = true;
    p->vring.resize(IndexFile::kRingSize);
  }
  if (audio) {
    p->audioOn = true;
    p->audioCodec = audioNumber;
    p->row = kAudioCodecTable[audioNumber];
    p->audioChannels = p->row.channels;
    p->audioRate = p->row.sampleRate;
    bool aacLate = false;
    if (audioNumber == QP_AUDIO_AAC) {
      if (info->aac) {
        p->audioChannels = info->aac->channels;
        p->audioRate = info->aac->sampleRate;
        p->aacObjectType = info->aac->objectType;
        p->aacGiven = true;
        p->index.writeAacParams(p->aacObjectType, uint8_t(p->audioChannels), p->audioRate);
      } else {
        aacLate = true;
      }
    }
    if (!aacLate) createAudioTrack(p);
    p->aring.resize(IndexFile::kRingSize);
  }
  p->index.writeHead(p->audioOn, p->row.code, p->videoOn, p->videoCodec == QP_VIDEO_H265 ? "hvc1" : "avc1",
                     info->frameRate, info->width, info->height);
  p->index.startRecords();
  return p;
}

int QP_PackageOneFrame(QP_Package* p, QP_Frame* f) {
  if (!p || !f || (!f->data && f->size)) return 0;
  if (f->type == 2) return packAudio(p, f);
  if (f->type == 1 || f->type == 3) return packVideo(p, f);
  return 0;
}

void QP_PackageClose(QP_Package* p) { QP_PackageCloseChecked(p); }

int QP_PackageCloseChecked(QP_Package* p) {
  if (!p) return 0;
  Mp4File& f = p->file;
  IoContext& io = *f.io;
  // Samples still in the buffer go to the file first. If they cannot, they are lost (and were reported
  // stored): the recording is closed without them and the close says so.
  const bool lost = f.flushSamples() > 0;
  settleRecords(p);
  // A failed write must not keep the file's closing boxes from being written.
  io.clearError();
  f.modificationTime = qmp4::macTimeNow();
  int64_t end = io.tell();
  io.seek(f.mdatStart, 0);
  io.wb32(f.mdatSize);
  io.seek(end, 0);
  uint32_t reserve = f.reserveMinutes;
  if (reserve == 0) {
    f.writeMoov(io);
  } else if (reserve == kNoReserve) {
    shiftAndWriteMoov(p, end);
  } else {
    size_t size = f.measureMoov();
    if (size <= f.mdatStart - 36) {
      io.seek(36, 0);
      f.writeMoov(io);  // the rest of the reserved area stays zero
    } else {
      // The moov outgrew the reserved area: it goes after the samples instead of over them.
      io.seek(36, 0);
      io.wb32(f.mdatStart - 36);
      io.writeTag("free");
      io.seek(end, 0);
      f.writeMoov(io);
    }
  }
  io.flush();
  const bool complete = !lost && io.error() == 0;
  f.io.reset();
  p->index.close();
  delete p;
  return complete ? 1 : QP_ERR_OUTPUT;
}
