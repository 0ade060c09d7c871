// Qmp4pkg: records live H.264/H.265 video and AMR-NB, G.711 or AAC audio into MP4 files (with a
// recording index file beside them) and reads MP4 files back frame by frame.
//
// No threads or locks inside: each handle is used by one thread at a time.
#pragma once

#include <cstdint>

struct QP_AacInfo {
  uint8_t objectType;  // MPEG-4 audio object type (2 = AAC LC)
  uint8_t channels;
  uint8_t reserved[2];
  uint32_t sampleRate;  // Hz
};

struct QP_PackageInfo {
  uint32_t width;
  uint32_t height;
  float frameRate;
  uint32_t reserved;
  QP_AacInfo* aac;          // may be null
  uint32_t reserveMinutes;  // 0: moov at the end of the file
};

struct QP_Frame {
  uint32_t type;  // 1 video, 2 audio, 3 marked video
  uint8_t* data;
  uint32_t size;
  uint64_t timestamp;  // ms; 0 = none, the nominal frame duration applies
};

// Codec word of QP_PackageOpen: bits 8-15 video, bits 0-7 audio.
enum : int {
  QP_VIDEO_H264 = 0x100,
  QP_VIDEO_H265 = 0x200,
  QP_AUDIO_AMRNB = 0,
  QP_AUDIO_ALAW = 1,
  QP_AUDIO_ULAW = 2,
  QP_AUDIO_AAC = 3,
};

// Results of QP_PackageOneFrame besides 1 (stored) and 0 (not stored). A stored frame is taken into the file's
// buffer and reaches the file with the next buffer-sized block (QP_Init) or at the close; its index record
// enters the index file's blocks once it is there.
enum : int {
  // A write to the file failed: this frame and those stored since the last block that reached the file are
  // lost and left out of the file's tables and its index; the recording goes on after the last frame in the
  // file, and the index numbers the frames the file keeps.
  QP_ERR_OUTPUT = -10,
  QP_ERR_NO_START_CODE = -12,
  QP_ERR_NO_ADTS = -30,
};

struct QP_Package;

// Sets the buffer size of every MP4 file opened afterwards (0 = 32768 bytes). Returns 1.
int QP_Init(int bufferSize, int unused = 0);
QP_Package* QP_PackageOpen(const QP_PackageInfo* info, int video, int audio, const char* mp4Path, const char* indexPath,
                           int codec, int unused = 0);
int QP_PackageOneFrame(QP_Package* pkg, QP_Frame* frame);
void QP_PackageClose(QP_Package* pkg);
// The same, saying whether the file was completed: 1, or QP_ERR_OUTPUT when the frames still buffered could
// not be written (the file is closed without them and stays playable) or a write of its closing boxes failed
// (the recording is then not playable). 0 for a null handle.
int QP_PackageCloseChecked(QP_Package* pkg);

struct QP_UnpkgInfo {
  char videoCode[8];  // zero-terminated code; [7] = 1 when the file marks frames
  uint32_t width;
  uint32_t height;
  uint32_t videoSampleCount;
  double frameRate;
  char audioCode[8];  // zero-terminated code; [7] on input: not 0 asks for AAC without ADTS headers
  uint32_t audioSampleCount;
};

struct QP_UnpkgFrame {
  uint32_t type;    // in: 1 video, 2 audio
  uint32_t number;  // in: 1-based sample number
  uint8_t* data;    // out: valid until the next read of the same type
  uint32_t size;
  uint64_t timestamp;  // ms
  uint32_t key;
};

// Results of QP_UnpkgOneFrame besides 1 (read) and 0 (absent or unreadable).
enum : int {
  QP_ERR_BAD_ARGUMENT = -9,
  QP_ERR_BAD_SAMPLE = -12,
  QP_ERR_NO_SUCH_SAMPLE = -13,
};

struct QP_Unpkg;

QP_Unpkg* QP_UnpkgOpen(const char* path, QP_UnpkgInfo* info, int unused = 0);
int QP_UnpkgOneFrame(QP_Unpkg* h, QP_UnpkgFrame* frame);
// direction 0: the last key frame before `number`; otherwise the first after it.
int QP_UnpkgFindKeyFrame(QP_Unpkg* h, int number, int direction);
int QP_UnpkgFindAudioFrame(QP_Unpkg* h, int number, uint64_t* videoTimestamp, uint64_t* audioTimestamp);
void QP_UnpkgClose(QP_Unpkg* h);
