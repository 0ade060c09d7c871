// What the relay-service adapter reads from relay devices, for tests and fuzzing.
#pragma once

#include <cstdint>

#include "QLKPlayerSDK/HVPlayerTypes.h"

namespace relay {
// The stream header of a relay recording's 96-byte file head (magic "QLS "); false when the data is
// shorter than the head or lacks the magic.
bool parseRecordingHead(const uint8_t* data, uint32_t len, HVAVInfo* out);
}  // namespace relay
