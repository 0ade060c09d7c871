/*
 * Turns an H.264 elementary stream into codec-0 frames by parsing each slice and writing a shorter
 * form of it: the QP, the macroblock syntax, then the residual bits unchanged. Parameter sets are
 * kept as they arrive and steer the parsing of later slices, so they have to precede them in the
 * stream. Residual blocks are decoded just far enough to find their end and their coefficient
 * count, which selects the code table of neighbouring blocks. A stream feature that the parser
 * refuses throws Fail, which ends the run and becomes the error text; frames finished before that
 * stay in the result.
 */
#include "testkit/media/codec0_rewriter.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tk {
namespace {

// A type of its own lets run() turn a refused stream into an error text while other exceptions,
// such as a failed allocation, pass through.
struct Fail : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads bits from the most significant end of a NAL payload whose escape bytes are already
// removed. The reading methods all go through bit(), whose bounds check makes a truncated stream
// throw.
class BitIn {
 public:
  explicit BitIn(std::vector<uint8_t> rbsp) : d_(std::move(rbsp)) {}
  int bit() {
    if (pos_ >= d_.size() * 8) throw Fail("read past the end of a NAL unit");
    // Position 10 is byte 1, shifted right by 5: the third bit from the top.
    int b = (d_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return b;
  }
  uint32_t u(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | uint32_t(bit());
    return v;
  }
  // Counts the leading zeros, then reads as many bits after the 1. For 00101 there are two zeros
  // and the suffix 01, so the value is 4 - 1 + 1 = 4. The limit of 31 zeros keeps the shift inside
  // 32 bits.
  uint32_t ue() {
    int zeros = 0;
    while (bit() == 0)
      if (++zeros > 31) throw Fail("bad Exp-Golomb code");
    return (uint32_t(1) << zeros) - 1 + u(zeros);
  }
  // Unsigned codes alternate in sign: 1, 2, 3, 4 become 1, -1, 2, -2.
  int32_t se() {
    uint32_t k = ue();
    return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
  }
  size_t pos() const { return pos_; }
  // Looks at a bit without moving the position and without a bounds check, so `p` must lie inside
  // the data.
  int bitAt(size_t p) const { return (d_[p >> 3] >> (7 - (p & 7))) & 1; }
  // True when only the stop bit and zero bits remain.
  bool atTrailingBits() const {
    if (pos_ >= d_.size() * 8 || bitAt(pos_) != 1) return false;
    for (size_t p = pos_ + 1; p < d_.size() * 8; ++p)
      if (bitAt(p) != 0) return false;
    return true;
  }

 private:
  std::vector<uint8_t> d_;
  size_t pos_ = 0;
};

// The writing counterpart of BitIn. A new zero byte is added at each eighth bit, so an unfinished
// last byte is already padded with zeros; no stop bit is written.
class BitOut {
 public:
  void bit(int b) {
    if (n_ % 8 == 0) d_.push_back(0);
    if (b) d_.back() |= uint8_t(0x80 >> (n_ % 8));
    ++n_;
  }
  void u(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
  }
  // The value 4 becomes x = 5 with len = 2: two zeros, then 101.
  void ue(uint32_t v) {
    uint64_t x = uint64_t(v) + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    u(0, len);
    u(uint32_t(x), len + 1);
  }
  void se(int32_t v) { ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * int64_t(v))); }
  // Moves the bytes out, so the writer is finished after this call.
  std::vector<uint8_t> take() { return std::move(d_); }

 private:
  std::vector<uint8_t> d_;
  size_t n_ = 0;
};

// Table 9-5 as printed: TrailingOnes, TotalCoeff, then the codes for 0<=nC<2, 2<=nC<4, 4<=nC<8, 8<=nC and
// nC == -1 ("-" where a column has no code).
const char* const kCoeffTokenTable = R"(
0 0 1 11 1111 000011 01
0 1 000101 001011 001111 000000 000111
1 1 01 10 1110 000001 1
0 2 00000111 000111 001011 000100 000100
1 2 000100 00111 01111 000101 000110
2 2 001 011 1101 000110 001
0 3 000000111 0000111 001000 001000 000011
1 3 00000110 001010 01100 001001 0000011
2 3 0000101 001001 01110 001010 0000010
3 3 00011 0101 1100 001011 000101
0 4 0000000111 00000111 0001111 001100 000010
1 4 000000110 000110 01010 001101 00000011
2 4 00000101 000101 01011 001110 00000010
3 4 000011 0100 1011 001111 0000000
0 5 00000000111 00000100 0001011 010000 -
1 5 0000000110 0000110 01000 010001 -
2 5 000000101 0000101 01001 010010 -
3 5 0000100 00110 1010 010011 -
0 6 0000000001111 000000111 0001001 010100 -
1 6 00000000110 00000110 001110 010101 -
2 6 0000000101 00000101 001101 010110 -
3 6 00000100 001000 1001 010111 -
0 7 0000000001011 00000001111 0001000 011000 -
1 7 0000000001110 000000110 001010 011001 -
2 7 00000000101 000000101 001001 011010 -
3 7 000000100 000100 1000 011011 -
0 8 0000000001000 00000001011 00001111 011100 -
1 8 0000000001010 00000001110 0001110 011101 -
2 8 0000000001101 00000001101 0001101 011110 -
3 8 0000000100 0000100 01101 011111 -
0 9 00000000001111 000000001111 00001011 100000 -
1 9 00000000001110 00000001010 00001110 100001 -
2 9 0000000001001 00000001001 0001010 100010 -
3 9 00000000100 000000100 001100 100011 -
0 10 00000000001011 000000001011 000001111 100100 -
1 10 00000000001010 000000001110 00001010 100101 -
2 10 00000000001101 000000001101 00001101 100110 -
3 10 0000000001100 00000001100 0001100 100111 -
0 11 000000000001111 000000001000 000001011 101000 -
1 11 000000000001110 000000001010 000001110 101001 -
2 11 00000000001001 000000001001 00001001 101010 -
3 11 00000000001100 00000001000 00001100 101011 -
0 12 000000000001011 0000000001111 000001000 101100 -
1 12 000000000001010 0000000001110 000001010 101101 -
2 12 000000000001101 0000000001101 000001101 101110 -
3 12 00000000001000 000000001100 00001000 101111 -
0 13 0000000000001111 0000000001011 0000001101 110000 -
1 13 000000000000001 0000000001010 000000111 110001 -
2 13 000000000001001 0000000001001 000001001 110010 -
3 13 000000000001100 0000000001100 000001100 110011 -
0 14 0000000000001011 0000000000111 0000001001 110100 -
1 14 0000000000001110 00000000001011 0000001100 110101 -
2 14 0000000000001101 0000000000110 0000001011 110110 -
3 14 000000000001000 0000000001000 0000001010 110111 -
0 15 0000000000000111 00000000001001 0000000101 111000 -
1 15 0000000000001010 00000000001000 0000001000 111001 -
2 15 0000000000001001 00000000001010 0000000111 111010 -
3 15 0000000000001100 0000000000001 0000000110 111011 -
0 16 0000000000000100 00000000000111 0000000001 111100 -
1 16 0000000000000110 00000000000110 0000000100 111101 -
2 16 0000000000000101 00000000000101 0000000011 111110 -
3 16 0000000000001000 00000000000100 0000000010 111111 -
)";

// Tables 9-7/9-8 (total_zeros by TotalCoeff, 4x4 blocks), 9-9a (chroma DC) and 9-10 (run_before by
// zerosLeft, the last row for more than 6): one row of codes per table column, values from 0.
const char* const kTotalZerosRows[15] = {
    "1 011 010 0011 0010 00011 00010 000011 000010 0000011 0000010 00000011 00000010 000000011 000000010 000000001",
    "111 110 101 100 011 0101 0100 0011 0010 00011 00010 000011 000010 000001 000000",
    "0101 111 110 101 0100 0011 100 011 0010 00011 00010 000001 00001 000000",
    "00011 111 0101 0100 110 101 100 0011 011 0010 00010 00001 00000",
    "0101 0100 0011 111 110 101 100 011 0010 00001 0001 00000",
    "000001 00001 111 110 101 100 011 010 0001 001 000000",
    "000001 00001 101 100 011 11 010 0001 001 000000",
    "000001 0001 00001 011 11 10 010 001 000000",
    "000001 000000 0001 11 10 001 01 00001",
    "00001 00000 001 11 10 01 0001",
    "0000 0001 001 010 1 011",
    "0000 0001 01 1 001",
    "000 001 1 01",
    "00 01 1",
    "0 1"};
// Rows are for 1, 2 and 3 coefficients; a full block of 4 has no zeros to count and needs no row.
const char* const kTotalZerosDcRows[3] = {"1 01 001 000", "1 01 00", "1 0"};
const char* const kRunBeforeRows[7] = {"1 0",
                                       "1 01 00",
                                       "11 10 01 00",
                                       "11 10 01 001 000",
                                       "11 10 011 010 001 000",
                                       "11 000 001 011 010 101 100",
                                       "111 110 101 100 011 010 001 0001 00001 000001 0000001 00000001 000000001 "
                                       "0000000001 00000000001"};

// Table 9-4, chroma format 1: coded_block_pattern by code number for Intra_4x4 and Inter macroblocks.
const int kCbpIntra[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                           16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                           8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
const int kCbpInter[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                           14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                           17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

using CodeMap = std::map<std::string, int>;  // code text -> value

// The printed code tables as lookup maps, keyed by the code's bits as text. The last three groups
// are indexed directly by coefficient count or zeros left, so their element 0 stays empty.
struct Vlc {
  CodeMap token[5];  // value = TotalCoeff * 4 + TrailingOnes
  CodeMap totalZeros[16], totalZerosDc[4], runBefore[8];
  Vlc() {
    std::istringstream in(kCoeffTokenTable);
    int t1, tc;
    while (in >> t1 >> tc)
      for (int c = 0; c < 5; ++c) {
        std::string code;
        in >> code;
        // One coefficient that is no trailing one is stored as 4, and two with one trailing one as
        // 9; skipBlock takes them apart with / 4 and % 4.
        if (code != "-") token[c][code] = tc * 4 + t1;
      }
    auto rows = [](const char* text, CodeMap& m) {
      std::istringstream r(text);
      std::string code;
      // A code's place in its row is its value: the third code of a row means 2.
      for (int v = 0; r >> code; ++v) m[code] = v;
    };
    for (int i = 0; i < 15; ++i) rows(kTotalZerosRows[i], totalZeros[i + 1]);
    for (int i = 0; i < 3; ++i) rows(kTotalZerosDcRows[i], totalZerosDc[i + 1]);
    for (int i = 0; i < 7; ++i) rows(kRunBeforeRows[i], runBefore[i + 1]);
  }
};

const Vlc& vlc() {
  // Built at the first call and shared afterwards; initialisation of a local static is
  // thread-safe.
  static const Vlc v;
  return v;
}

// Adds one bit at a time until the text matches a code. No code in a table is the start of
// another, so the first match is the right one. The limit of 16 is the length of the longest code
// in the tables.
int readCode(BitIn& in, const CodeMap& m, const char* what) {
  std::string code;
  while (code.size() < 16) {
    code.push_back(char('0' + in.bit()));
    auto it = m.find(code);
    if (it != m.end()) return it->second;
  }
  throw Fail(std::string("no ") + what + " code");
}

// Parses one residual block and returns its TotalCoeff.
int skipBlock(BitIn& in, int nC, int maxCoeff) {
  const Vlc& t = vlc();
  // nC is the count predicted from the neighbours, or -1 for chroma DC: 5 selects table 2, and 8
  // or more selects the fixed-length table 3.
  const CodeMap& m = t.token[nC == -1 ? 4 : nC < 2 ? 0 : nC < 4 ? 1 : nC < 8 ? 2 : 3];
  int v = readCode(in, m, "coeff_token");
  const int total = v / 4, ones = v % 4;
  if (total == 0) return 0;
  if (total > maxCoeff) throw Fail("too many coefficients");
  // The starting suffix length must match the encoder's, because it sets how many bits the first
  // level takes.
  int suffixLength = total > 10 && ones < 3 ? 1 : 0;
  for (int i = 0; i < total; ++i) {
    if (i < ones) {
      // A trailing one has magnitude 1, so its sign is the one bit stored.
      in.bit();
      continue;
    }
    int prefix = 0;
    while (in.bit() == 0) ++prefix;
    if (prefix > 15) throw Fail("level_prefix above 15");
    // The level's value matters here because it sets the next suffix length. With prefix 3,
    // suffixLength 1 and suffix bit 1, code is 6 + 1 = 7 and the level is -4; its magnitude
    // exceeds 3, so suffixLength grows to 2.
    int code = std::min(15, prefix) << suffixLength;
    // Two escapes break the rule that the suffix has suffixLength bits: prefix 14 with no suffix
    // length yet reads 4 bits, and prefix 15 reads 12.
    int size = prefix == 14 && suffixLength == 0 ? 4 : prefix >= 15 ? prefix - 3 : suffixLength;
    if (size > 0) code += int(in.u(size));
    if (prefix >= 15 && suffixLength == 0) code += 15;
    // With fewer than three trailing ones the next level can't be 1 or -1, or it would have been
    // counted among them. The code skips those two values, so code 0 means level 2.
    if (i == ones && ones < 3) code += 2;
    int level = code % 2 == 0 ? (code + 2) / 2 : -(code + 1) / 2;
    if (suffixLength == 0) suffixLength = 1;
    if (std::abs(level) > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
  }
  int zeros = 0;
  // A full block has no room for zeros, so no total_zeros code is present. A maxCoeff of 4
  // identifies chroma DC, which has its own tables.
  if (total < maxCoeff)
    zeros = readCode(in, maxCoeff == 4 ? t.totalZerosDc[total] : t.totalZeros[total], "total_zeros");
  // The last coefficient takes whatever zeros remain, so at most total - 1 runs are coded, and
  // none once the zeros are used up.
  for (int i = 0; i < total - 1 && zeros > 0; ++i) zeros -= readCode(in, t.runBefore[std::min(zeros, 7)], "run_before");
  // The row for more than 6 zeros holds runs up to 14, so with 7 left a damaged stream can take
  // the count below zero.
  if (zeros < 0) throw Fail("run_before past total_zeros");
  return total;
}

// Drops the byte 3 that follows two zeros: 00 00 03 01 becomes 00 00 01. Bit positions are right
// only after this step.
std::vector<uint8_t> unescape(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  int zeros = 0;
  for (size_t i = 0; i < n; ++i) {
    if (zeros >= 2 && p[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = p[i] == 0 ? zeros + 1 : 0;
    out.push_back(p[i]);
  }
  return out;
}

struct Sps {
  int log2MaxFrameNum = 0, pocType = 0, log2MaxPocLsb = 0, mbW = 0, mbH = 0;
  bool deltaPicOrderAlwaysZero = false;
};
struct Pps {
  int picInitQp = 26;
  bool deblockingControl = false, redundantPicCnt = false, bottomFieldPicOrder = false;
};

// Holds the state of one stream. Parameter set ids are read but not kept, so the latest SPS and
// PPS apply to the slices that follow.
class Rewriter {
 public:
  Codec0Stream run(const std::vector<uint8_t>& es) {
    Codec0Stream out;
    try {
      for (auto& nal : splitNals(es)) handle(nal, &out);
      // Sizes are whole macroblocks; 20 by 15 gives 320 by 240.
      out.width = sps_.mbW * 16;
      out.height = sps_.mbH * 16;
    } catch (const Fail& f) {
      out.error = f.what();
    }
    return out;
  }

 private:
  static std::vector<std::vector<uint8_t>> splitNals(const std::vector<uint8_t>& es) {
    std::vector<std::vector<uint8_t>> nals;
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= es.size()) {
      if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
        if (start != std::string::npos) {
          // Zeros before a start code are padding or the first byte of a four-byte start code, not
          // payload.
          size_t end = i;
          while (end > start && es[end - 1] == 0) --end;
          nals.push_back(unescape(es.data() + start, end - start));
        }
        i += 3;
        start = i;
      } else {
        ++i;
      }
    }
    if (start != std::string::npos && start < es.size()) nals.push_back(unescape(es.data() + start, es.size() - start));
    return nals;
  }

  void handle(const std::vector<uint8_t>& nal, Codec0Stream* out) {
    if (nal.empty()) return;
    // A header byte of 0x67 gives type 7 and refIdc 3.
    const int type = nal[0] & 0x1F, refIdc = (nal[0] >> 5) & 3;
    BitIn in(std::vector<uint8_t>(nal.begin() + 1, nal.end()));
    if (type == 7)
      parseSps(in);
    else if (type == 8)
      parsePps(in);
    else if (type == 1 || type == 5)
      out->frames.push_back(slice(in, type == 5, refIdc));
  }

  void parseSps(BitIn& in) {
    const int profile = int(in.u(8));
    in.u(16);
    in.ue();
    // These profiles place extra fields at this point, and the reads below would take them for the
    // frame number size.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244) throw Fail("not a Baseline stream");
    sps_.log2MaxFrameNum = int(in.ue()) + 4;
    sps_.pocType = int(in.ue());
    if (sps_.pocType == 0)
      sps_.log2MaxPocLsb = int(in.ue()) + 4;
    else if (sps_.pocType == 1) {
      sps_.deltaPicOrderAlwaysZero = in.u(1);
      in.se();
      in.se();
      for (uint32_t n = in.ue(), i = 0; i < n; ++i) in.se();
    }
    in.ue();  // max_num_ref_frames
    in.u(1);
    sps_.mbW = int(in.ue()) + 1;
    sps_.mbH = int(in.ue()) + 1;
    if (!in.u(1)) throw Fail("field coding");
  }

  // Fields have to be read in stream order even when their value is unused, since each one's
  // length fixes where the next begins. Settings that the output frame has no place for are
  // refused unless they hold their plain value.
  void parsePps(BitIn& in) {
    in.ue();
    in.ue();
    if (in.u(1)) throw Fail("CABAC");
    pps_.bottomFieldPicOrder = in.u(1);
    if (in.ue() != 0) throw Fail("slice groups");
    if (in.ue() != 0) throw Fail("more than one reference");
    in.ue();
    if (in.u(1)) throw Fail("weighted prediction");
    in.u(2);
    pps_.picInitQp = 26 + in.se();
    in.se();
    if (in.se() != 0) throw Fail("chroma QP offset");
    pps_.deblockingControl = in.u(1);
    if (in.u(1)) throw Fail("constrained intra prediction");
    pps_.redundantPicCnt = in.u(1);
  }

  Codec0Frame slice(BitIn& in, bool idr, int refIdc) {
    // The first field is the slice's first macroblock; anything but 0 means the picture was split
    // into slices.
    if (in.ue() != 0) throw Fail("more than one slice");
    const int sliceType = int(in.ue()) % 5;
    if (sliceType != 0 && sliceType != 2) throw Fail("slice type other than I and P");
    in.ue();
    in.u(sps_.log2MaxFrameNum);
    if (idr) in.ue();
    if (sps_.pocType == 0) {
      in.u(sps_.log2MaxPocLsb);
      if (pps_.bottomFieldPicOrder) in.se();
    } else if (sps_.pocType == 1 && !sps_.deltaPicOrderAlwaysZero) {
      in.se();
      if (pps_.bottomFieldPicOrder) in.se();
    }
    if (pps_.redundantPicCnt) in.ue();
    const bool p = sliceType == 0;
    if (p) {
      if (in.u(1) && in.ue() != 0) throw Fail("more than one active reference");
      if (in.u(1)) throw Fail("reference list modification");
    }
    if (refIdc != 0) {
      if (idr)
        in.u(2);
      else if (in.u(1))
        throw Fail("memory management operations");
    }
    const int qp = pps_.picInitQp + in.se();
    if (pps_.deblockingControl) {
      // Codec-0 frames at QP 15 and below are never deblocked, so the encoder may switch it off there.
      int idc = int(in.ue());
      if (idc == 1 && qp > 15) throw Fail("deblocking switched off");
      // With idc 1 the two offsets are absent from the stream, and the short-circuit keeps them
      // from being read.
      if (idc != 1 && (in.se() != 2 || in.se() != 2)) throw Fail("deblocking offsets other than 2:2");
    }
    Codec0Frame f;
    f.frameType = p ? 0 : 1;
    f.qp = qp;
    BitOut out;
    // QP is stored relative to 28: QP 30 is written as 2.
    out.se(qp - 28);
    macroblocks(in, out, p);
    // Checks the whole walk: a wrong code length anywhere before would hardly end exactly at the
    // stop bit.
    if (!in.atTrailingBits()) throw Fail("slice data did not end where the pictures end");
    f.data = out.take();
    return f;
  }

  int lumaTotal(int bx, int by) const { return lumaTotals_[size_t(by) * sps_.mbW * 4 + bx]; }
  // Predicts a block's coefficient count from its left and upper neighbours, rounding up: 3 and 4
  // give 4. Neighbours are absent just at the left and top picture edges, because a picture is a
  // single slice.
  int nCLuma(int bx, int by) const {
    const bool a = bx > 0, b = by > 0;
    if (a && b) return (lumaTotal(bx - 1, by) + lumaTotal(bx, by - 1) + 1) >> 1;
    return a ? lumaTotal(bx - 1, by) : b ? lumaTotal(bx, by - 1) : 0;
  }
  int nCChroma(int c, int bx, int by) const {
    auto t = [&](int x, int y) { return chromaTotals_[c][size_t(y) * sps_.mbW * 2 + x]; };
    const bool a = bx > 0, b = by > 0;
    if (a && b) return (t(bx - 1, by) + t(bx, by - 1) + 1) >> 1;
    return a ? t(bx - 1, by) : b ? t(bx, by - 1) : 0;
  }

  void macroblocks(BitIn& in, BitOut& out, bool p) {
    const int total = sps_.mbW * sps_.mbH;
    // Starting from zero also covers skipped macroblocks, which are never visited but still serve
    // as neighbours with no coefficients.
    lumaTotals_.assign(size_t(total) * 16, 0);
    chromaTotals_[0].assign(size_t(total) * 4, 0);
    chromaTotals_[1].assign(size_t(total) * 4, 0);
    for (int mb = 0; mb < total;) {
      if (p) {
        uint32_t run = in.ue();
        out.ue(run);
        mb += int(run);
        // A skip run can reach the end of the picture, and then no macroblock follows it.
        if (mb >= total) break;
      }
      macroblock(in, out, p, mb % sps_.mbW, mb / sps_.mbW);
      ++mb;
    }
  }

  // Copies one macroblock: the type, prediction data and coded block pattern are read and written
  // again, and the residual is walked by skipBlock and then copied bit for bit.
  void macroblock(BitIn& in, BitOut& out, bool p, int mbX, int mbY) {
    int type = int(in.ue());
    bool intra = true;
    if (p) {
      if (type < 5)
        intra = false;
      else
        type -= 5;
      if (!intra && type == 4) type = 3;  // P_8x8ref0: the same as P_8x8 with one reference
    }
    if (intra && type == 25) throw Fail("I_PCM");
    if (intra && type > 25) throw Fail("bad mb_type");
    // Folding type 4 into 3 leaves one inter type fewer, so intra types in P frames start at 4
    // instead of 5.
    out.ue(uint32_t(p ? (intra ? type + 4 : type) : type));
    int cbpLuma = 0, cbpChroma = 0;
    const bool i16 = intra && type != 0;
    if (intra) {
      if (type == 0) {
        for (int i = 0; i < 16; ++i) {
          int flag = in.bit();
          out.bit(flag);
          if (!flag) out.u(in.u(3), 3);
        }
      } else {
        // Types 1 to 24 carry the coded block pattern in their number: type 18 gives chroma 17 / 4
        // % 3 = 1 and luma 15.
        cbpChroma = ((type - 1) / 4) % 3;
        cbpLuma = type >= 13 ? 15 : 0;
      }
      out.ue(in.ue());  // intra_chroma_pred_mode
    } else {
      // One, two or four partitions, each with a horizontal and a vertical motion vector
      // difference.
      const int parts = type == 0 ? 1 : type == 3 ? 4 : 2;
      if (type == 3)
        for (int i = 0; i < 4; ++i)
          if (in.ue() != 0) throw Fail("sub-8x8 partition");
      for (int i = 0; i < parts * 2; ++i) out.se(in.se());
    }
    if (!i16) {
      uint32_t code = in.ue();
      if (code > 47) throw Fail("bad coded_block_pattern");
      out.ue(code);
      // The same code number means different patterns: 0 is 47 for intra (luma 15, chroma 2) and 0
      // for inter (nothing coded).
      const int cbp = intra ? kCbpIntra[code] : kCbpInter[code];
      cbpLuma = cbp & 15;
      cbpChroma = cbp >> 4;
    }
    const int bw = sps_.mbW * 4;
    for (int i = 0; i < 16; ++i) lumaTotals_[size_t(mbY * 4 + i / 4) * bw + mbX * 4 + i % 4] = 0;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 4; ++i) chromaTotals_[c][size_t(mbY * 2 + i / 2) * (bw / 2) + mbX * 2 + i % 2] = 0;
    // Without coded coefficients the stream has neither a QP delta nor a residual; a 16x16 intra
    // macroblock always has both.
    if (cbpLuma == 0 && cbpChroma == 0 && !i16) return;
    if (in.se() != 0) throw Fail("mb_qp_delta other than 0");
    // Taken after the QP delta, which therefore isn't copied to the output.
    const size_t start = in.pos();
    // The DC block's count isn't stored, as neighbours are predicted from the AC blocks alone.
    if (i16) skipBlock(in, nCLuma(mbX * 4, mbY * 4), 16);
    for (int blk = 0; blk < 16; ++blk) {
      if (!(cbpLuma & (1 << (blk / 4)))) continue;
      // Blocks run in 8x8 groups, not row by row: block 6 sits at column 2, row 1. This order also
      // guarantees that the neighbours' counts are stored before nCLuma reads them.
      const int bx = mbX * 4 + (blk / 4 % 2) * 2 + blk % 2, by = mbY * 4 + (blk / 8) * 2 + (blk % 4) / 2;
      lumaTotals_[size_t(by) * bw + bx] = uint8_t(skipBlock(in, nCLuma(bx, by), i16 ? 15 : 16));
    }
    // Chroma DC of both planes comes before any chroma AC, and AC is present just for pattern 2.
    if (cbpChroma != 0)
      for (int c = 0; c < 2; ++c) skipBlock(in, -1, 4);
    if (cbpChroma == 2)
      for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 4; ++b) {
          const int bx = mbX * 2 + b % 2, by = mbY * 2 + b / 2;
          chromaTotals_[c][size_t(by) * (bw / 2) + bx] = uint8_t(skipBlock(in, nCChroma(c, bx, by), 15));
        }
    for (size_t pos = start; pos < in.pos(); ++pos) out.bit(in.bitAt(pos));  // residual bits as they stand
  }

  Sps sps_;
  Pps pps_;
  std::vector<uint8_t> lumaTotals_, chromaTotals_[2];
};

}  // namespace

// A new Rewriter for each call keeps parameter sets of one stream from reaching the next.
Codec0Stream rewriteToCodec0(const std::vector<uint8_t>& annexB) { return Rewriter().run(annexB); }

}  // namespace tk
