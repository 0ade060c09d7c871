// In-memory model of an MP4 recording: what the packer fills while it writes samples and what the
// reader rebuilds from a file, plus the writer of the box tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Qmp4pkg/io_context.h"

namespace qmp4 {

using Bytes = std::vector<uint8_t>;
using UnitList = std::vector<Bytes>;

// Seconds since 1904-01-01, kept in 32 bits.
uint32_t macTimeNow();

struct ParamSetStore {
  uint8_t configVersion = 1;
  bool profileTaken = false;
  uint8_t profile = 66, compatibility = 0xC0, level = 13;
  uint8_t lengthSizeMinusOne = 3;
  bool hevc = false;
  std::shared_ptr<UnitList> vps = std::make_shared<UnitList>();
  std::shared_ptr<UnitList> sps = std::make_shared<UnitList>();
  UnitList pps;
  // VPS plus SPS entries: the SPS count of the avcC.
  int spsCount() const { return int(vps->size() + sps->size()); }
};

struct SampleEntry {
  char code[5] = {0, 0, 0, 0, 0};
  uint16_t dataRefIndex = 1;
  // video
  uint16_t width = 0, height = 0;
  uint8_t compressorName[32] = {};
  ParamSetStore store;
  // audio
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint8_t aacObjectType = 0;
  // reader: the codec configuration record (avcC / hvcC payload) and the parsed AudioSpecificConfig
  Bytes codecConfig;
  int ascFreqIndex = -1;
  int ascChannelConfig = -1;
};

struct SttsRun {
  uint32_t count, delta;
};
struct StscRun {
  uint32_t firstChunk, samplesPerChunk, descIndex;
};

struct Mp4Track {
  // tkhd
  uint32_t tkhdFlags = 1;
  uint32_t creationTime = 0, modificationTime = 0;
  uint32_t trackId = 0;
  uint32_t duration = 0;
  uint32_t width = 0, height = 0;
  int mediaType = 0;  // 1 video, 2 audio
  // mdhd
  uint32_t mdhdCreation = 0, mdhdModification = 0;
  uint32_t timeScale = 0;
  uint64_t mediaDuration = 0;
  uint16_t language = 0;
  char handlerType[5] = {0, 0, 0, 0, 0};
  std::vector<SampleEntry> entries;
  std::vector<SttsRun> stts;
  bool sttsPlaceholder = false;
  std::vector<uint32_t> stss;
  std::vector<SttsRun> ctts;
  std::vector<StscRun> stsc;
  uint32_t constantSampleSize = 0;
  uint32_t stszCount = 0;  // reader: the sample count the size box states
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> chunkOffsets;
};

struct TrackCursor {
  uint32_t chunkNumber = 1;
  uint32_t sampleNumber = 1;
  uint32_t samplesInChunk = 0;
  uint32_t descIndex = 1;
};

class Mp4File {
 public:
  uint32_t mdatStart = 0;
  uint32_t mdatSize = 8;
  uint64_t fileSize = 0;
  // movie header
  uint32_t creationTime = 0, modificationTime = 0;
  uint32_t timeScale = 90000;
  uint32_t duration = 0;
  uint32_t nextTrackId = 1;
  std::vector<std::unique_ptr<Mp4Track>> tracks;
  std::vector<uint8_t> marks;  // MarkList
  uint32_t reserveMinutes = 0;
  std::unique_ptr<IoContext> io;

  // Adds a track (at most four; a fifth request returns the last one).
  Mp4Track* addVideoTrack(const char* code, uint32_t width, uint32_t height, uint32_t placeholderDelta);
  Mp4Track* addAudioTrack(const char* code, uint16_t channels, uint32_t sampleRate, uint8_t objectType,
                          uint32_t constantSize, uint32_t placeholderDelta);

  // Appends one sample's bytes (a 4-byte length prefix `head` may be given) to the output's buffer. A sample
  // enters its track's tables once all its bytes are in the file. Returns -1 when a flush failed meanwhile:
  // the samples it held, this one among them, are dropped and the file is cut where the first of them
  // began, so the samples after them land at the offsets the tables give.
  int writeSample(Mp4Track* t, TrackCursor& c, const uint8_t* head, size_t headLen, const uint8_t* data, size_t len,
                  uint32_t delta, int mark);
  // Flushes the output and enters what reached the file. Returns the number of samples lost on the way
  // (the file is then cut where the first of them began, as after a failed sample).
  size_t flushSamples();
  // Adds a parameter set to the track's store while the first key frame is pending.
  void addParamSet(Mp4Track* t, TrackCursor& c, int nalType, const uint8_t* unit, size_t len);

  // Computes durations and renders "moov" into `out`.
  void finishTables();
  void writeMoov(IoContext& out, int64_t chunkOffsetShift = 0);
  // Size of the rendered moov, measured in memory.
  size_t measureMoov(int64_t chunkOffsetShift = 0);

  // Bytes of parameter sets held by the stores (an upper bound for their share of the moov).
  size_t paramSetBytes() const;

  // Samples entered into the tables and samples dropped by failed flushes, since the file was opened, each in
  // the order they were written; within one call the entered ones come before the dropped ones.
  uint64_t samplesEntered() const { return entered_; }
  uint64_t samplesDropped() const { return dropped_; }

 private:
  // A sample whose bytes are not all in the file yet, with what its table entries need.
  struct PendingSample {
    Mp4Track* track;
    TrackCursor* cursor;
    uint32_t offset, size, delta;
    uint32_t descIndex;  // the cursor's at the time of writing
    int mark;
  };
  void enterSample(const PendingSample& s);
  size_t settle();

  std::vector<PendingSample> pending_;  // in file order
  uint64_t entered_ = 0, dropped_ = 0;
};

// Box helpers (start remembers the position and writes size 0 and the type; end patches the size).
int64_t startBox(IoContext& io, const char* type);
void endBox(IoContext& io, int64_t start);

// ISO/IEC 14496-3 nearest-frequency index of a sample rate.
int aacFreqIndex(uint32_t rate);
// Sample rate of a frequency index (0 for indexes without one).
uint32_t aacRateOfIndex(int index);

}  // namespace qmp4
