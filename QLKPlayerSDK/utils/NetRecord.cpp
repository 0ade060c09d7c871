/*
 * Writes live or downloaded frames into an MP4 with a side index file, or saves downloaded bytes
 * as they are. A recorder is started with the stream's header, takes frames through writeRaw,
 * which turns G.711 into the file's codec 0 unless the audio is to be kept, and is completed by
 * stop. A download goes through open, setKind, write and finish; kinds 1 and 2 cut each block into
 * frames and feed them to a recorder of their own. The recorder's state is 0 while it runs, and
 * its mutex keeps writes apart from opening and closing.
 */
#include "QLKPlayerSDK/utils/NetRecord.h"

#include <cstdio>
#include <vector>

#include "NPlayer/src/codec/audio_codec.h"
#include "QLKPlayerSDK/utils/hvlog.h"
#include "Qmp4pkg/qmp4pkg.h"

CNetRecord::~CNetRecord() {
  std::lock_guard<std::mutex> lk(mutex_);
  closeAll();
}

// Callers hold mutex_. Handles that are null are skipped, so it also cleans up a start that failed
// halfway.
void CNetRecord::closeAll() {
  if (package_) QP_PackageClose(package_);
  if (enc_) QAE_EncodeCloseEx(enc_);
  if (dec_) QAD_DecodeCloseEx(dec_);
  package_ = nullptr;
  enc_ = nullptr;
  dec_ = nullptr;
}

int CNetRecord::start(const char* path, int withAudio, int withVideo, int keepAudio, const HVAVInfo* av,
                      int timeStamped) {
  std::lock_guard<std::mutex> lk(mutex_);
  if (!path || !av || state_ == 0) return -1;
  av_ = *av;
  std::string mp4 = path;
  // The last three characters give way to the index suffix: "rec/a.mp4" gives "rec/a.qdx". A path
  // shorter than three characters just gets it appended.
  std::string qdx = mp4.size() >= 3 ? mp4.substr(0, mp4.size() - 3) + "qdx" : mp4 + "qdx";
  HV_INFO("start record path:%s qdxPath:%s video:%d audio:%d ", mp4.c_str(), qdx.c_str(), withVideo, withAudio);
  int fileAudio = av_.eAencType;
  keepAudio_ = keepAudio;
  // Audio codecs 1 and 2 are decoded and encoded again unless keepAudio is set; from here on
  // fileAudio is the codec in the file, not the one in the stream.
  if (keepAudio == 0 && (fileAudio == 1 || fileAudio == 2)) {
    dec_ = QAD_DecodeOpenEx(fileAudio);
    if (!dec_) {
      HV_ERROR("QAD_DecodeOpenEx fail!");
      return -1;
    }
    HV_INFO("QAD_DecodeOpenEx success.");
    QAE_AudioParam p{};
    p.codec = 0;
    p.sampleRate = uint32_t(av_.nAudioSampleRate > 0 ? av_.nAudioSampleRate : 8000);
    p.bitsPerSample = uint32_t(av_.nAudioBits > 0 ? av_.nAudioBits : 16);
    p.channels = uint32_t(av_.nAudioChannels > 0 ? av_.nAudioChannels : 1);
    // One 320-byte G.711 unit decodes to 320 samples of 16 bits, which is 640 bytes.
    p.frameBytes = 640;
    enc_ = QAE_EncodeOpenEx(&p);
    if (!enc_) {
      HV_INFO("QAE_EncodeOpenEx fail!");
      closeAll();
      return -1;
    }
    HV_INFO("QAE_EncodeOpenEx success.");
    fileAudio = 0;
  }
  withAudio_ = withAudio && fileAudio >= 0 && fileAudio <= 2;
  withVideo_ = withVideo != 0;
  timeStamped_ = timeStamped != 0;
  // The low byte carries the audio codec and the next byte the video codec: audio 1 with video 2
  // gives 0x201.
  int codec = withAudio_ ? fileAudio : 0;
  if ((av_.eVencType == 1 || av_.eVencType == 2) && withVideo_) codec |= av_.eVencType << 8;
  HV_INFO("width:%d high:%d", av_.nWidth, av_.nHeight);
  // A header without a frame rate records at 25 frames per second (40 ms per frame).
  QP_PackageInfo info{
      uint32_t(av_.nWidth), uint32_t(av_.nHeight), av_.fFrameRate > 0 ? av_.fFrameRate : 25.f, 0, nullptr, 0};
  package_ = QP_PackageOpen(&info, withVideo_, withAudio_, mp4.c_str(), qdx.c_str(), codec, 0);
  if (!package_) {
    HV_ERROR("__mp4PkgHandle is null.");
    closeAll();
    return -1;
  }
  // Each recording waits for a key frame of its own, whatever the previous one had seen.
  waitKey_ = true;
  state_ = 0;
  HV_INFO("start record success.");
  return 0;
}

int CNetRecord::stop() {
  std::lock_guard<std::mutex> lk(mutex_);
  if (state_ != 0) return -1;
  state_ = 1;
  keepAudio_ = -1;
  HV_INFO("stop record");
  // Under the mutex: no write is inside the packer while it closes.
  const bool complete = !package_ || QP_PackageCloseChecked(package_) == 1;
  // The checked close has already ended this handle; without the reset closeAll would close it a
  // second time.
  package_ = nullptr;
  closeAll();
  if (!complete) {
    HV_ERROR("stop record: the recording could not be completed\n");
    return -1;
  }
  HV_INFO("stop record success.");
  return 0;
}

void CNetRecord::write(const HVFrame* f) {
  if (f) writeRaw(f->pBuf, f->nSize, f->nType, f->ullTs);
}

void CNetRecord::writeRaw(const uint8_t* data, int len, int nType, uint64_t ts) {
  if (!data || len <= 0) return;
  std::lock_guard<std::mutex> lk(mutex_);
  // The stream's video codec must be 1 or 2 for audio frames to be taken as well.
  if (state_ != 0 || !package_ || (av_.eVencType != 1 && av_.eVencType != 2)) return;
  if (nType == HV_FRAME_I || nType == HV_FRAME_P || nType == HV_FRAME_P2 || nType == HV_FRAME_VI) {
    if (!withVideo_) return;
    // Inter frames before the first key frame have no picture to build on, so they are dropped,
    // and audio is held back with them.
    if (nType == HV_FRAME_I) waitKey_ = false;
    if (waitKey_) return;
    QP_Frame q{1, const_cast<uint8_t*>(data), uint32_t(len), timeStamped_ ? ts : 0};
    int r = QP_PackageOneFrame(package_, &q);
    if (r <= 0) HV_ERROR("QP_PackageOneFrame error. ret:%d\n", r);
  } else if (nType == HV_FRAME_AUDIO) {
    if (!withAudio_ || av_.eAencType == 4 || waitKey_) return;
    // Kept audio goes to the packer unchanged, in pieces of whatever length arrives.
    if (keepAudio_ != 0) {
      QP_Frame q{2, const_cast<uint8_t*>(data), uint32_t(len), timeStamped_ ? ts : 0};
      QP_PackageOneFrame(package_, &q);
      return;
    }
    if (!dec_ || !enc_ || len != 320) return;  // the G.711 decoder takes whole 320-byte units
    int16_t* pcm = nullptr;
    int n = QAD_DecodeOneFrameEx(dec_, data, &pcm);
    if (n < 0) {
      HV_ERROR("QAD_DecodeOneFrameEx fail!");
      return;
    }
    uint8_t* out = nullptr;
    int m = QAE_EncodeOneFrameEx(enc_, pcm, &out);
    if (m < 0) {
      HV_ERROR("QAE_EncodeOneFrameEx fail!");
      return;
    }
    QP_Frame q{2, out, uint32_t(m), timeStamped_ ? ts : 0};
    int r = QP_PackageOneFrame(package_, &q);
    if (r != 1) HV_ERROR("packet audio failed:%d", r);
  }
}

int downloadFrameType(int t) {
  switch (t) {
    case 1:
      return HV_FRAME_I;
    case 2:
    case 3:
      return HV_FRAME_P2;
    case 4:
      return HV_FRAME_AUDIO;
    case 22:
      return HV_FRAME_VI;
    default:
      return t;
  }
}

CDownload::~CDownload() {
  // A plain download that never reached finish leaves no temporary file behind.
  if (file_) {
    fclose(file_);
    std::remove((path_ + ".part").c_str());
  }
  delete recorder_;
}

void CDownload::open(const char* path) {
  std::lock_guard<std::mutex> lk(mutex_);
  path_ = path ? path : "";
  hasPath_ = path != nullptr;
  state_ = 0;
}

// Call it after open, since the recorder takes path_ here. Kinds 1 and 2 need the header in av,
// and calling again replaces the earlier recorder.
int CDownload::setKind(int kind, const HVAVInfo* av) {
  curFrame_ = 0;
  totalFrames_ = 0;
  if (kind == 0) {
    kind_ = 0;
    return 0;
  }
  if ((kind == 1 || kind == 2) && av) {
    kind_ = kind;
    delete recorder_;
    recorder_ = new CNetRecord();
    // Audio and video are both on, G.711 is transcoded, and timestamps are off because the block
    // parsers pass 0 for them.
    recorder_->start(path_.c_str(), 1, 1, 0, av, 0);
    totalFrames_ = av->nRecordTotalFrames;
    return 0;
  }
  return -1;
}

// The result depends on the kind: bytes written for 0, the full len for 1, and 0 for 2.
int CDownload::write(const uint8_t* data, int len) {
  if (state_ != 0 || !data || len < 0) return -1;
  switch (kind_) {
    case 0: {
      // Bytes go to a temporary name until the download completes.
      if (!file_) file_ = fopen((path_ + ".part").c_str(), "wb");
      if (!file_) return -1;
      return int(fwrite(data, 1, size_t(len), file_));
    }
    case 1:
      writeClassic(data, len);
      return len;
    case 2:
      writeRelay(data, len);
      return 0;
    default:
      return -1;
  }
}

// Each frame has a 16-byte header with its type at byte 4 and a little-endian 24-bit payload
// length at bytes 5 to 7. Length bytes 34 12 00 (hex) mean 4660 bytes, so the next header is 4676
// bytes further on.
void CDownload::writeClassic(const uint8_t* d, int len) {
  int off = 0;
  while (off + 16 <= len) {
    int type = d[off + 4];
    int plen = d[off + 5] | (d[off + 6] << 8) | (d[off + 7] << 16);
    if (plen > len - off - 16) break;  // a frame longer than the block is cut: stop at it
    int t = downloadFrameType(type);
    if (t == HV_FRAME_I || t == HV_FRAME_P2 || t == HV_FRAME_VI) ++curFrame_;
    if (recorder_) recorder_->writeRaw(d + off + 16, plen, t, 0);
    off += 16 + plen;
  }
}

// The block opens with 80 bytes that hold the audio frame count at 24 and the video frame count at
// 28. Parsing ends when both counts are reached or the bytes run out; frames of other types are
// stepped over without being counted.
void CDownload::writeRelay(const uint8_t* d, int len) {
  if (len < 80) return;
  // The top byte is widened before its shift, because 0x80 << 24 does not fit a signed int.
  auto u32 = [](const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); };
  uint32_t audioN = u32(d + 24), videoN = u32(d + 28), audio = 0, video = 0;
  int off = 80;
  while ((audio < audioN || video < videoN) && off + 16 <= len) {
    // Type and length share one word: 0x00123401 is type 1 with 4660 bytes of payload.
    uint32_t w = u32(d + off + 4);
    int type = int(w & 0xFF);
    int plen = int(w >> 8);
    if (plen > len - off - 16) break;
    int t = downloadFrameType(type);
    if (t == HV_FRAME_I || t == HV_FRAME_P2 || t == HV_FRAME_VI) {
      ++video;
      ++curFrame_;
      if (recorder_) recorder_->writeRaw(d + off + 16, plen, t, 0);
    } else if (t == HV_FRAME_AUDIO) {
      ++audio;
      if (recorder_) recorder_->writeRaw(d + off + 16, plen, t, 0);
    }
    off += 16 + plen;
  }
}

void CDownload::finish(bool complete) {
  HV_INFO("CDownload::finish :E");
  std::lock_guard<std::mutex> lk(mutex_);
  // From here on write refuses data until open sets the state back to 0.
  state_ = 2;
  if (file_) {
    fclose(file_);
    file_ = nullptr;
    std::string part = path_ + ".part";
    if (complete)
      std::rename(part.c_str(), path_.c_str());
    else
      std::remove(part.c_str());
  }
  if ((kind_ == 1 || kind_ == 2) && recorder_) {
    // Stopped before the removal below, so the packer has closed its files by the time their names
    // go.
    recorder_->stop();
    // Frames turned into an MP4 go to the file's own name as they come: a download that did not end whole leaves
    // neither it nor its index.
    if (!complete && !path_.empty()) {
      std::remove(path_.c_str());
      if (path_.size() >= 3) std::remove((path_.substr(0, path_.size() - 3) + "qdx").c_str());
    }
  }
  // Back to the unopened state, so the object can take another open; the frame counters read 0
  // from now on.
  if (hasPath_) {
    curFrame_ = totalFrames_ = 0;
    kind_ = -1;
    if (file_) fclose(file_);
    file_ = nullptr;
    delete recorder_;
    recorder_ = nullptr;
    hasPath_ = false;
    path_.clear();
  }
}
