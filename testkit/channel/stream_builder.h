// Builds a device's live stream the way it travels to a channel in partner mode: frames (type, stamp,
// bytes) laid out as frame records in consecutive numbered chunks of at most 16384 bytes, with the
// 32-byte chunk headers, the chunk-data and buffer-map messages the device sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

struct StreamFrame {
  uint8_t type = 0;    // 1 key frame, 2/3/9/0x16 other video, 4 audio
  uint32_t stamp = 0;  // ms
  std::vector<uint8_t> bytes;
};

struct DeviceChunk {
  uint32_t number = 0;
  bool flag = false;              // the first frame that starts in this chunk is a key frame
  int32_t value = -1;             // sequence number of the first frame that starts in this chunk, -1 when none
  int32_t firstFrameOffset = -1;  // offset of the first frame record that starts here, -1 when none
  uint32_t stamp = 0;             // stamp of the first frame with bytes in this chunk
  uint32_t completeStamp = 0;     // stamp of the last frame with bytes in this chunk: when a live device has it
  std::vector<uint8_t> bytes;

  std::vector<uint8_t> header() const;   // 32-byte chunk header
  std::vector<uint8_t> message() const;  // QLM_RSP_CHUNKDATA frame: [0x9E][32 + length][header][bytes]
};

constexpr size_t kFrameRecordHead = 16;
constexpr size_t kDeviceChunkBytes = 16384;

// Checksum a frame record carries in its head (bytes 12..15): FNV-1a over the frame bytes.
uint32_t frameChecksum(const std::vector<uint8_t>& bytes);

// Cuts the frames into chunks numbered from `firstNumber`. Each frame record is a 16-byte head
// ([type][sequence, 24-bit][length][stamp][checksum], little-endian) and the frame bytes, which may run on
// into the following chunks. A head never straddles two chunks: when fewer than 16 bytes are left in a
// chunk after a frame, the chunk ends there. With `keyStartsChunk` a key frame always opens a new chunk (as
// the device does, so a reader waiting for a key frame finds it at the first-frame offset of a flagged chunk).
std::vector<DeviceChunk> buildChunks(const std::vector<StreamFrame>& frames, uint32_t firstNumber = 1,
                                     size_t chunkBytes = kDeviceChunkBytes, bool keyStartsChunk = true);

// The device's buffer map frame QLM_RSP_BM: [0x94][48][newest][count][ten stamps, newest first].
std::vector<uint8_t> deviceBufferMap(uint32_t newest, int32_t count, const uint32_t stamps[10]);

// A test stream: `seconds` of video at `fps` with a key frame every `keyEvery` frames (key frames of
// keyMin..keyMax bytes, others of 1500..4000 bytes) and one audio frame (320 bytes) after each video frame.
// Frame bytes are deterministic from `seed` and begin with the frame's index (32-bit little-endian).
// Stamps start at `baseStamp` (a device never stamps 0, which means "no stamp").
std::vector<StreamFrame> makeStream(int seconds, int fps, int keyEvery, size_t keyMin, size_t keyMax, uint32_t seed = 1,
                                    bool audio = true, uint32_t baseStamp = 1000);

}  // namespace tk
