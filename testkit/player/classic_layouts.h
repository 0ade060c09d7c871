// Byte layouts of classic devices, written from the device side: what a device sends through the classic
// library (stream headers, tagged frames, text packets). Apart from the library stand-in, so tests that run
// the real library can build the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

// A stream header ("O frame") of the given family with width and height; `vuz` adds the extended header
// with the given video codec, frame rate, device audio type (1 AMR, 2 A-law, 3 mu-law, 4 G.729).
std::vector<uint8_t> classicStreamHeader(uint8_t family, uint32_t width, uint32_t height, bool vuz,
                                         uint16_t videoCodec = 1, uint16_t fpsNum = 25, uint16_t fpsDen = 1,
                                         uint16_t audioType = 2, uint16_t sampleRate = 8000, bool viFrames = false);
// Prefixes a frame with the 8-byte "QLS" tag: kind in bits 0-3, payload length in bits 4-23.
std::vector<uint8_t> qlsPrefixed(const std::vector<uint8_t>& payload, int kind, int lengthField = -1);
// A text packet (type 81): packed header word, four extension words, then the data text.
std::vector<uint8_t> textPacket(int type, int count, int id, int32_t et, int32_t e1, int32_t e2, int32_t e3,
                                const std::vector<uint8_t>& text);

}  // namespace tk
