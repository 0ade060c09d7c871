// Start codes in an Annex-B frame, as the packer's scan counts them: 00 00 00 01, and 00 00 01 (in H.264 only
// in front of an IDR slice, type 5).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qmp4 {

// Length of the start code that begins at `i` (4 or 3), or 0 when none does.
size_t startCodeAt(const uint8_t* d, size_t n, size_t i, bool hevc);

// Where the first start code at or after `i` begins, or `n` when there is none.
size_t nextStartCode(const uint8_t* d, size_t n, size_t i, bool hevc);

}  // namespace qmp4
