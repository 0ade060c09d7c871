// The frame message of the media services: u32 big-endian header length H, the frame header of H bytes,
// then the frame's data. Peer input: every length is checked before use.
#pragma once

#include <cstdint>

#include "VtlSDK/src/vtltp/vtl_pb.h"

// The unpacked frame header (free with VTL_PB_FREE), or null when the message is malformed.
VtlVtltpStreamFrame* vtl_media_parse_frame(const uint8_t* msg, int len, int* headLen);
// 1 when the frame's data lies within the message.
int vtl_media_frame_fits(const VtlVtltpStreamFrame* f, int len, int headLen);
