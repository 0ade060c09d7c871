/*
 * Builds the H.265 decoder configuration record by walking the bits of each parameter set and
 * merging what they say into one HevcConfig. writeHvcc feeds the units to addNalUnit, which strips
 * the escape bytes into a scratch copy, files the original unit by type and hands the copy to the
 * VPS, SPS or PPS walk. The fields start at neutral values that the walks narrow or raise, so
 * write must come after the last unit. Syntax elements that the record doesn't need are still
 * decoded or skipped, since later fields can only be found by passing them.
 */
#include "Qmp4pkg/hevc_config.h"

#include <algorithm>

namespace qmp4 {

namespace {

// Reads bits most significant first; any read past the end marks the reader failed and yields 0.
class BitReader {
 public:
  BitReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool failed() const { return failed_; }
  // Bit 10, for example, is in byte 1 and is shifted down by 5. At most 32 bits fit the result.
  uint32_t u(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
      if (bit_ >= n_ * 8) {
        failed_ = true;
        return 0;
      }
      v = (v << 1) | ((p_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1);
      ++bit_;
    }
    return v;
  }
  void skip(size_t bits) {
    // An overrun also moves the position to the end, so that later reads fail too instead of
    // picking up stray bits.
    if (bit_ + bits > n_ * 8) {
      failed_ = true;
      bit_ = n_ * 8;
    } else {
      bit_ += bits;
    }
  }
  // Exp-Golomb code: count the leading zeros, then read that many bits after the 1. The bits 00101
  // have two zeros and then 01, giving 3 + 1 = 4. Over 31 zeros is a failure, which keeps the
  // value within 32 bits.
  uint32_t ue() {
    int zeros = 0;
    while (u(1) == 0) {
      if (failed_ || ++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    if (zeros == 0) return 0;
    return uint32_t((uint64_t(1) << zeros) - 1 + u(zeros));
  }
  // Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2.
  int32_t se() {
    uint32_t v = ue();
    return (v & 1) ? int32_t((v + 1) / 2) : -int32_t(v / 2);
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t bit_ = 0;
  bool failed_ = false;
};

struct Ptl {
  uint8_t space, tier, idc;
  uint32_t compat;
  uint64_t constraints;
  uint8_t level;
};

// A higher tier brings its own level, since levels of different tiers don't compare; otherwise the
// larger level stays. The tier test must come before tierFlag is raised. Compatibility and
// constraint flags start as all ones and are ANDed, so a flag survives only if each merged unit
// sets it: 0x60000000 and 0x40000000 leave 0x40000000.
void mergePtl(HevcConfig& c, const Ptl& p) {
  c.profileSpace = p.space;
  if (p.tier > c.tierFlag)
    c.levelIdc = p.level;
  else
    c.levelIdc = std::max(c.levelIdc, p.level);
  c.tierFlag = std::max(c.tierFlag, p.tier);
  c.profileIdc = std::max(c.profileIdc, p.idc);
  c.profileCompatibility &= p.compat;
  c.constraintFlags &= p.constraints;
}

bool parsePtl(BitReader& br, HevcConfig& c, unsigned maxSubLayersMinus1) {
  Ptl p;
  p.space = uint8_t(br.u(2));
  p.tier = uint8_t(br.u(1));
  p.idc = uint8_t(br.u(5));
  p.compat = br.u(32);
  p.constraints = (uint64_t(br.u(32)) << 16) | br.u(16);
  p.level = uint8_t(br.u(8));
  if (br.failed()) return false;
  // Merged before the sub-layer part is walked, so the general values count even if the unit ends
  // early after them.
  mergePtl(c, p);
  // The sub-layer count comes from a 3-bit field, so it is at most 7 and fits these arrays.
  bool profilePresent[8] = {}, levelPresent[8] = {};
  for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
    profilePresent[i] = br.u(1);
    levelPresent[i] = br.u(1);
  }
  // When there are sub-layers, the flag pairs are padded to eight: with 2 sub-layers, 2 pairs are
  // read and 6 skipped.
  if (maxSubLayersMinus1 > 0)
    for (unsigned i = maxSubLayersMinus1; i < 8; ++i) br.skip(2);
  for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
    // A sub-layer profile has the size of the general one without its level: 2 + 1 + 5 + 32 + 48 =
    // 88 bits.
    if (profilePresent[i]) br.skip(88);
    if (levelPresent[i]) br.skip(8);
  }
  return !br.failed();
}

// cpbCnt is the coded count minus one, so the loop includes it: 0 still means one entry.
void skipSubLayerHrd(BitReader& br, unsigned cpbCnt, bool subPic) {
  for (unsigned i = 0; i <= cpbCnt && !br.failed(); ++i) {
    br.ue();
    br.ue();
    if (subPic) {
      br.ue();
      br.ue();
    }
    br.skip(1);
  }
}

bool skipHrd(BitReader& br, bool commonInf, unsigned maxSubLayersMinus1) {
  bool nal = false, vcl = false, subPic = false;
  if (commonInf) {
    nal = br.u(1);
    vcl = br.u(1);
    if (nal || vcl) {
      subPic = br.u(1);
      if (subPic) br.skip(8 + 5 + 1 + 5);
      br.skip(4 + 4);
      if (subPic) br.skip(4);
      br.skip(5 + 5 + 5);
    }
  }
  for (unsigned i = 0; i <= maxSubLayersMinus1 && !br.failed(); ++i) {
    bool general = br.u(1);
    // A set general flag implies a fixed rate within the sequence, so the second flag is in the
    // stream only when the first is clear.
    bool withinCvs = true;
    if (!general) withinCvs = br.u(1);
    bool lowDelay = false;
    if (withinCvs)
      br.ue();
    else
      lowDelay = br.u(1);
    unsigned cpbCnt = 0;
    if (!lowDelay) {
      cpbCnt = br.ue();
      // Bounds the entry loops at 32 rounds whatever the stream claims.
      if (cpbCnt > 31) return false;
    }
    if (nal) skipSubLayerHrd(br, cpbCnt, subPic);
    if (vcl) skipSubLayerHrd(br, cpbCnt, subPic);
  }
  return !br.failed();
}

bool skipScalingListData(BitReader& br) {
  for (int sizeId = 0; sizeId < 4; ++sizeId)
    for (int matrixId = 0; matrixId < 6; matrixId += (sizeId == 3) ? 3 : 1) {
      if (!br.u(1)) {
        br.ue();
      } else {
        // Gives 16 coefficients for size 0 and 64 for the others. The two larger sizes carry an
        // extra DC value first, and the largest has only two matrices, hence the step of 3.
        int coefNum = std::min(64, 1 << (4 + (sizeId << 1)));
        if (sizeId > 1) br.se();
        for (int i = 0; i < coefNum && !br.failed(); ++i) br.se();
      }
      if (br.failed()) return false;
    }
  return true;
}

// numDeltaPocs keeps the picture count of each set already walked, because a predicted set has one
// entry more than its reference has pictures. In an SPS the reference is the set just before: if
// that has 3 pictures, 4 entries are read here. Sets must therefore be parsed in order from 0.
bool parseStRps(BitReader& br, unsigned idx, unsigned numDeltaPocs[64]) {
  bool interPred = false;
  if (idx != 0) interPred = br.u(1);
  if (interPred) {
    br.skip(1);  // delta_rps_sign
    br.ue();     // abs_delta_rps_minus1
    unsigned ref = idx - 1;
    numDeltaPocs[idx] = 0;
    for (unsigned j = 0; j <= numDeltaPocs[ref] && !br.failed(); ++j) {
      bool used = br.u(1);
      bool useDelta = true;
      if (!used) useDelta = br.u(1);
      if (used || useDelta) numDeltaPocs[idx]++;
    }
  } else {
    unsigned neg = br.ue(), pos = br.ue();
    // Also keeps neg + pos from wrapping round: the sum is at most 32.
    if (neg > 16 || pos > 16) return false;
    numDeltaPocs[idx] = neg + pos;
    for (unsigned i = 0; i < neg + pos && !br.failed(); ++i) {
      br.ue();
      br.skip(1);
    }
  }
  return !br.failed();
}

bool parseVui(BitReader& br, HevcConfig& c, unsigned maxSubLayersMinus1) {
  if (br.u(1)) {  // aspect_ratio_info_present_flag
    // 255 means that the sample aspect ratio follows as two 16-bit numbers.
    if (br.u(8) == 255) br.skip(32);
  }
  if (br.u(1)) br.skip(1);  // overscan
  if (br.u(1)) {            // video_signal_type_present_flag
    br.skip(4);
    if (br.u(1)) br.skip(24);
  }
  if (br.u(1)) {  // chroma_loc_info_present_flag
    br.ue();
    br.ue();
  }
  br.skip(3);     // neutral chroma, field seq, frame field info
  if (br.u(1)) {  // default_display_window_flag
    for (int i = 0; i < 4; ++i) br.ue();
  }
  if (br.u(1)) {  // vui_timing_info_present_flag
    br.skip(64);
    if (br.u(1)) br.ue();
    if (br.u(1) && !skipHrd(br, true, maxSubLayersMinus1)) return false;
  }
  if (br.u(1)) {  // bitstream_restriction_flag
    br.skip(3);
    uint32_t mss = br.ue();
    // Checked before the minimum is taken, because a failed read yields 0 and would wipe out a
    // real value from an earlier SPS.
    if (br.failed()) return false;
    c.minSpatialSegmentation = std::min(c.minSpatialSegmentation, mss);
    br.ue();
    br.ue();
    br.ue();
    br.ue();
  }
  return !br.failed();
}

bool parseVps(BitReader& br, HevcConfig& c) {
  br.skip(4 + 1 + 1 + 6);
  unsigned maxSub = br.u(3);
  br.skip(1 + 16);
  if (br.failed()) return false;
  // The field is coded minus one, and the largest count over all VPS and SPS units is kept.
  c.numTemporalLayers = std::max<uint8_t>(c.numTemporalLayers, uint8_t(maxSub + 1));
  return parsePtl(br, c, maxSub);
}

bool parseSps(BitReader& br, HevcConfig& c) {
  br.skip(4);
  unsigned maxSub = br.u(3);
  if (br.failed()) return false;
  c.numTemporalLayers = std::max<uint8_t>(c.numTemporalLayers, uint8_t(maxSub + 1));
  c.temporalIdNested = uint8_t(br.u(1));
  if (!parsePtl(br, c, maxSub)) return false;
  br.ue();  // sps_seq_parameter_set_id
  unsigned chroma = br.ue();
  // Failed reads return 0, so the check comes before the value is stored.
  if (br.failed()) return false;
  c.chromaFormat = uint8_t(chroma & 3);
  if (chroma == 3) br.skip(1);
  br.ue();
  br.ue();
  if (br.u(1))
    for (int i = 0; i < 4; ++i) br.ue();
  unsigned luma = br.ue(), chromaDepth = br.ue();
  if (br.failed()) return false;
  c.bitDepthLumaMinus8 = uint8_t(luma & 7);
  c.bitDepthChromaMinus8 = uint8_t(chromaDepth & 7);
  // Kept because each long-term entry below has this many bits plus one flag: a coded 4 gives 8,
  // so 9 bits are skipped per entry.
  unsigned log2MaxPocLsb = br.ue() + 4;
  if (log2MaxPocLsb > 16) return false;
  bool subLayerOrdering = br.u(1);
  // With the flag clear, only one triple is coded, for the highest sub-layer. For maxSub 2 that is
  // one round instead of three.
  for (unsigned i = subLayerOrdering ? 0 : maxSub; i <= maxSub; ++i) {
    br.ue();
    br.ue();
    br.ue();
  }
  for (int i = 0; i < 6; ++i) br.ue();
  // The second bit exists only when the first is set, so the short-circuit order is part of the
  // parsing.
  if (br.u(1) && br.u(1) && !skipScalingListData(br)) return false;
  br.skip(2);     // amp, sample adaptive offset
  if (br.u(1)) {  // pcm_enabled_flag
    br.skip(8);
    br.ue();
    br.ue();
    br.skip(1);
  }
  unsigned numStRps = br.ue();
  // This limit is also the size of numDeltaPocs, which parseStRps indexes by set number.
  if (br.failed() || numStRps > 64) return false;
  unsigned numDeltaPocs[64] = {};
  for (unsigned i = 0; i < numStRps; ++i)
    if (!parseStRps(br, i, numDeltaPocs)) return false;
  if (br.u(1)) {  // long_term_ref_pics_present_flag
    unsigned n = br.ue();
    if (n > 32) return false;
    for (unsigned i = 0; i < n && !br.failed(); ++i) br.skip(log2MaxPocLsb + 1);
  }
  br.skip(2);  // temporal mvp, strong intra smoothing
  if (br.u(1) && !parseVui(br, c, maxSub)) return false;
  return !br.failed();
}

bool parsePps(BitReader& br, HevcConfig& c) {
  br.ue();
  br.ue();
  br.skip(1 + 1 + 3 + 1 + 1);
  br.ue();
  br.ue();
  br.se();
  br.skip(1 + 1);
  if (br.u(1)) br.ue();  // cu_qp_delta_enabled_flag
  br.se();
  br.se();
  br.skip(1 + 1 + 1 + 1);
  bool tiles = br.u(1);
  bool sync = br.u(1);
  if (br.failed()) return false;
  // The codes are 0 for mixed or unknown, 1 for slices, 2 for tiles and 3 for wavefronts.
  if (tiles && sync)
    c.parallelismType = 0;
  else if (sync)
    c.parallelismType = 3;
  else if (tiles)
    c.parallelismType = 2;
  else
    c.parallelismType = 1;
  return true;
}

}  // namespace

// The array keeps a pointer to the caller's unit, not a copy, so the unit must stay alive and in
// place until write has run.
bool HevcConfig::addNalUnit(const Bytes& unit) {
  if (unit.size() < 2) return false;
  // working copy without emulation-prevention bytes
  Bytes rbsp;
  rbsp.reserve(unit.size());
  rbsp.push_back(unit[0]);
  rbsp.push_back(unit[1]);
  // Zeros are counted in the input: the escape byte itself ends the run, so a genuine 03 right after
  // an escaped 00 00 03 is data.
  int zeros = (unit[1] == 0) ? (unit[0] == 0 ? 2 : 1) : 0;
  for (size_t i = 2; i < unit.size(); ++i) {
    // For example 00 00 03 00 00 03 becomes 00 00 00 00: the count starts again after each dropped
    // byte.
    if (unit[i] == 3 && zeros >= 2) {
      zeros = 0;
      continue;
    }
    zeros = unit[i] == 0 ? zeros + 1 : 0;
    rbsp.push_back(unit[i]);
  }
  BitReader br(rbsp.data(), rbsp.size());
  // The two-byte header is one zero bit, six type bits and nine bits of layer and temporal id;
  // 0x42 0x01 gives type 33.
  br.skip(1);
  uint8_t type = uint8_t(br.u(6));
  br.skip(9);
  if (type != 32 && type != 33 && type != 34 && type != 39 && type != 40) return false;
  Array* arr = nullptr;
  for (auto& a : arrays)
    if (a.nalType == type) arr = &a;
  if (!arr) {
    // The number of arrays is written in 8 bits and the number of units per array in 16, so both
    // are capped here.
    if (arrays.size() >= 255) return false;
    arrays.push_back({0, type, {}});
    arr = &arrays.back();
  }
  if (arr->units.size() >= 0xFFFF) return false;
  arr->units.push_back(&unit);
  if (type == 32)
    parseVps(br, *this);
  else if (type == 33)
    parseSps(br, *this);
  else if (type == 34)
    parsePps(br, *this);
  return true;
}

void HevcConfig::write(IoContext& io) {
  // The starting value 4097 means that no SPS gave a segmentation limit; it is written as 0, and
  // the parallelism type is then cleared as well.
  if (minSpatialSegmentation > 4096) minSpatialSegmentation = 0;
  if (minSpatialSegmentation == 0) parallelismType = 0;
  avgFrameRate = 0;
  constantFrameRate = 0;
  size_t vps = 0, sps = 0, pps = 0;
  for (const auto& a : arrays) {
    if (a.nalType == 32) vps += a.units.size();
    if (a.nalType == 33) sps += a.units.size();
    if (a.nalType == 34) pps += a.units.size();
  }
  // Tested before the first byte goes out, so a refusal never leaves half a record.
  if (vps < 1 || vps > 16 || sps < 1 || sps > 32 || pps < 1 || pps > 256) return;
  io.w8(configurationVersion);
  io.w8(uint8_t(profileSpace << 6 | tierFlag << 5 | profileIdc));
  io.wb32(profileCompatibility);
  io.wb32(uint32_t(constraintFlags >> 16));
  io.wb16(uint16_t(constraintFlags));
  io.w8(levelIdc);
  io.wb16(uint16_t(0xF000 | minSpatialSegmentation));
  // Reserved bits above each value are written as ones: chroma format 1 becomes 0xFD.
  io.w8(0xFC | parallelismType);
  io.w8(0xFC | chromaFormat);
  io.w8(0xF8 | bitDepthLumaMinus8);
  io.w8(0xF8 | bitDepthChromaMinus8);
  io.wb16(avgFrameRate);
  // One layer, nested, with four-byte unit lengths gives 8 + 4 + 3 = 0x0F.
  io.w8(uint8_t(constantFrameRate << 6 | (numTemporalLayers & 7) << 3 | temporalIdNested << 2 | lengthSizeMinusOne));
  io.w8(uint8_t(arrays.size()));
  for (const auto& a : arrays) {
    io.w8(uint8_t(a.completeness << 7 | a.nalType));
    io.wb16(uint16_t(a.units.size()));
    // Units go out as they were received, escape bytes included; the stripped copy serves only the
    // parser.
    for (const Bytes* u : a.units) {
      io.wb16(uint16_t(u->size()));
      io.write(u->data(), u->size());
    }
  }
}

// The store's vps and sps must be set, as both are dereferenced. If write refuses the counts, the
// box is still closed and has no record in it.
void writeHvcc(IoContext& io, const ParamSetStore& store) {
  int64_t b = startBox(io, "hvcC");
  HevcConfig c;
  for (const auto& u : *store.vps) c.addNalUnit(u);
  for (const auto& u : *store.sps) c.addNalUnit(u);
  for (const auto& u : store.pps) c.addNalUnit(u);
  c.write(io);
  endBox(io, b);
}

}  // namespace qmp4
