// The HEVCDecoderConfigurationRecord ("hvcC") of an H.265 sample entry, built from the VPS, SPS and PPS
// units its parameter-set store collected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Qmp4pkg/io_context.h"
#include "Qmp4pkg/mp4_file.h"

namespace qmp4 {

class HevcConfig {
 public:
  struct Array {
    uint8_t completeness = 0;
    uint8_t nalType = 0;
    std::vector<const Bytes*> units;
  };

  // Adds one NAL unit (without start code). Returns false when the unit is refused (not a VPS, SPS,
  // PPS or SEI); a unit whose walk fails stays in its array.
  bool addNalUnit(const Bytes& unit);
  // Writes the record (nothing when the VPS/SPS/PPS counts are out of range).
  void write(IoContext& io);

  uint8_t configurationVersion = 1;
  uint8_t profileSpace = 0, tierFlag = 0, profileIdc = 0;
  uint32_t profileCompatibility = 0xFFFFFFFF;
  uint64_t constraintFlags = 0xFFFFFFFFFFFFull;
  uint8_t levelIdc = 0;
  uint32_t minSpatialSegmentation = 4097;
  uint8_t parallelismType = 0, chromaFormat = 0, bitDepthLumaMinus8 = 0, bitDepthChromaMinus8 = 0;
  uint16_t avgFrameRate = 0;
  uint8_t constantFrameRate = 0, numTemporalLayers = 0, temporalIdNested = 0, lengthSizeMinusOne = 3;
  std::vector<Array> arrays;
};

// Starts an "hvcC" box, adds the store's VPS, SPS and PPS units in that order, writes the record.
void writeHvcc(IoContext& io, const ParamSetStore& store);

}  // namespace qmp4
