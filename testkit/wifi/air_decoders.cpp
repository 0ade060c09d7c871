/*
 * Turns captured provisioning signals back into the text and credentials they carry. Sound becomes
 * chord rows, then bytes checked by a CRC, then text through a modular power; addresses become a
 * frame, which the TLV reader deciphers, and the address message has its own reader. The readers
 * check framing and checksums before they decipher, and report failure through flags and empty
 * fields.
 */
#include "testkit/wifi/air_decoders.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

namespace tk::wifi {

namespace {

constexpr int kRate = 44100;

// Energy of frequency f in a window, by one Goertzel pass.
double power(const int16_t* x, size_t n, double f) {
  const double w = 2 * M_PI * f / kRate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Not scaled by n, so results compare only between tones measured over the same window.
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Index of the sorted subset {a<b<c<d} of 0..10 in lexicographic order.
int subsetIndex(const int t[4]) {
  // Counts through all 330 subsets: {0,1,2,3} gives 0, {0,1,2,4} gives 1 and {7,8,9,10} gives 329.
  // An unsorted t matches none and gives -1.
  int index = 0;
  for (int a = 0; a < 11; ++a)
    for (int b = a + 1; b < 11; ++b)
      for (int c = b + 1; c < 11; ++c)
        for (int d = c + 1; d < 11; ++d) {
          if (a == t[0] && b == t[1] && c == t[2] && d == t[3]) return index;
          ++index;
        }
  return -1;
}

// Square and multiply. The products must fit in 64 bits, which holds for a modulus of at most 32
// bits.
uint64_t powMod(uint64_t b, uint64_t e, uint64_t m) {
  uint64_t r = 1;
  b %= m;
  while (e) {
    if (e & 1) r = r * b % m;
    b = b * b % m;
    e >>= 1;
  }
  return r;
}

// Extended Euclid, keeping g equal to a*x modulo m. For a = 3, m = 10 it ends with g = 1 and x =
// -3, returned as 7 (3*7 = 21). A common factor gives -1.
int64_t inverse(int64_t a, int64_t m) {
  int64_t g = m, x = 0, x1 = 1, aa = a;
  while (aa) {
    const int64_t q = g / aa;
    std::swap(g, aa);
    aa -= q * g;
    std::swap(x, x1);
    x1 -= q * x;
  }
  return g == 1 ? (x % m + m) % m : -1;
}

uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The subtraction makes an all-ones mask when the low bit is set, so the polynomial is applied
    // without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Ones' complement sum of big-endian 16-bit words, an odd last byte being the high half: 01 02 03
// sums to 0x0402 and gives 0xFBFD.
uint16_t checksum(const uint8_t* p, size_t n) {
  uint64_t s = 0;
  for (size_t i = 0; i < n; i += 2) s += (uint32_t(p[i]) << 8) | (i + 1 < n ? p[i + 1] : 0);
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return uint16_t(~s);
}

// Padding is off, so n must be a multiple of 16 for the modes used here, and any padding stays in
// the output. A failure leaves `out` empty.
bool cipher(const EVP_CIPHER* type, const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t n,
            std::vector<uint8_t>& out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  out.assign(n + 32, 0);
  int l1 = 0, l2 = 0;
  bool ok = EVP_DecryptInit_ex(ctx, type, nullptr, key, iv) == 1 && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_DecryptUpdate(ctx, out.data(), &l1, in, int(n)) == 1 &&
            EVP_DecryptFinal_ex(ctx, out.data() + l1, &l2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(ok ? size_t(l1 + l2) : 0);
  return ok;
}

}  // namespace

HeardSound hearSoundWave(const std::vector<int16_t>& samples, uint32_t exponent, uint32_t modulus) {
  HeardSound heard;
  // Walk the signal: skip silence, then judge one 882-sample chord from where the sound starts.
  size_t i = 0;
  const size_t n = samples.size();
  while (i < n) {
    while (i < n && samples[i] == 0) ++i;
    if (i >= n) break;
    const size_t start = i > 0 ? i - 1 : 0;  // the first sample of a chord is zero (sin 0)
    const size_t len = std::min<size_t>(882, n - start);
    double p[11];
    // A full window is 20 ms, in which each tone from 10 to 12 kHz makes a whole number of cycles,
    // so the tones do not leak into one another.
    for (int k = 0; k < 11; ++k) p[k] = power(samples.data() + start, len, 10000 + 200.0 * k);
    int order[11];
    for (int k = 0; k < 11; ++k) order[k] = k;
    std::sort(order, order + 11, [&](int a, int b) { return p[a] > p[b]; });
    int t[4] = {order[0], order[1], order[2], order[3]};
    // Back from order of strength to order of pitch, which subsetIndex needs.
    std::sort(t, t + 4);
    heard.rows.push_back(subsetIndex(t));
    i = start + 882;
  }
  const auto& r = heard.rows;
  // Two opening rows, six digits and two closing rows make the minimum of ten, so the fixed
  // positions read below exist.
  if (r.size() < 10 || r[0] != 294 || r[1] != 294 || r[r.size() - 1] != 295 || r[r.size() - 2] != 295) return heard;
  for (int k = 2; k < 8; ++k)
    if (r[size_t(k)] < 48 || r[size_t(k)] > 57) return heard;
  // The length is sent twice as three ASCII digits and counts every row. "026" means 26 rows: 10
  // of framing and 16 payload bytes, which are three data words and the CRC, or up to 9
  // characters.
  const int d = (r[2] - 48) * 100 + (r[3] - 48) * 10 + (r[4] - 48);
  if (r[2] != r[5] || r[3] != r[6] || r[4] != r[7] || size_t(d) != r.size()) return heard;
  const size_t payloadLen = size_t(d - 10);
  if (payloadLen < 8 || payloadLen % 4) return heard;
  std::vector<uint8_t> payload;
  for (size_t k = 8; k < 8 + payloadLen; ++k) {
    if (r[k] < 0 || r[k] > 255) return heard;
    payload.push_back(uint8_t(r[k]));
  }
  const size_t words = payloadLen / 4 - 1;
  const uint32_t crc = (uint32_t(payload[4 * words]) << 24) | (uint32_t(payload[4 * words + 1]) << 16) |
                       (uint32_t(payload[4 * words + 2]) << 8) | payload[4 * words + 3];
  heard.crcOk = crc == crc32(payload.data(), 4 * words);
  if (!heard.crcOk) return heard;
  // By Fermat's little theorem, the exponent's inverse modulo (modulus - 1) undoes the power when
  // the modulus is prime. Without an inverse the text stays empty although crcOk is true.
  const int64_t dexp = inverse(exponent, int64_t(modulus) - 1);
  if (dexp < 0) return heard;
  std::string text;
  for (size_t w = 0; w < words; ++w) {
    const uint32_t v = (uint32_t(payload[4 * w]) << 24) | (uint32_t(payload[4 * w + 1]) << 16) |
                       (uint32_t(payload[4 * w + 2]) << 8) | payload[4 * w + 3];
    const uint64_t g = powMod(v, uint64_t(dexp), modulus);
    // The word was read high byte first, but its characters come out low byte first: 0x434241
    // gives "ABC".
    for (int b = 0; b < 3; ++b) text.push_back(char((g >> (8 * b)) & 0xFF));
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  heard.text = text;
  return heard;
}

std::vector<uint8_t> smartFrameFromAddresses(const std::vector<uint32_t>& addresses) {
  std::vector<uint8_t> frame;
  for (uint32_t a : addresses) {
    if ((a >> 24) != 234) break;
    // The second address byte numbers the byte pair: 234.21.x.y fills bytes 0 and 1, 234.23.x.y
    // bytes 4 and 5. A repeated address overwrites its pair, and a skipped one leaves zeros.
    const size_t pair = ((a >> 16) & 0xFF) - 21;
    if (frame.size() < 2 * pair + 2) frame.resize(2 * pair + 2);
    frame[2 * pair] = uint8_t(a >> 8);
    frame[2 * pair + 1] = uint8_t(a);
  }
  return frame;
}

SmartTlv readSmartTlvFrame(const std::vector<uint8_t>& frame, const std::string& key) {
  SmartTlv out;
  if (frame.size() < 12 || key.size() < 16) return out;
  uint8_t sum = 0;
  for (uint8_t b : frame) sum = uint8_t(sum + b);
  const size_t n = frame[9];
  // The sum runs over the whole frame, checksum included, so it must come to 0 modulo 256. Byte 9
  // counts the enciphered bytes after the 12-byte head.
  if (sum != 0 || frame.size() < 12 + n || frame[6] != 4 || frame[8] != 12) return out;
  std::vector<uint8_t> plain;
  if (!cipher(EVP_aes_128_ecb(), reinterpret_cast<const uint8_t*>(key.data()), nullptr, frame.data() + 12, n, plain))
    return out;
  for (size_t i = 0; i + 2 <= plain.size();) {
    const uint8_t type = plain[i], len = plain[i + 1];
    // Type 0 is the zero fill after the last element. An element running past the end also stops
    // the walk, keeping those already read.
    if (type == 0 || i + 2 + len > plain.size()) break;
    const std::string v(plain.begin() + long(i + 2), plain.begin() + long(i + 2 + len));
    if (type == 1 && len == 1) out.authMode = uint8_t(v[0]);
    if (type == 2) out.ssid = v;
    if (type == 3) out.password = v;
    if (type == 5) out.psk.assign(v.begin(), v.end());
    if (type == 127) out.custom = v;
    i += 2 + len;
  }
  out.ok = true;
  return out;
}

AddressMessage readAddressMessage(const std::vector<uint8_t>& m, const std::vector<uint8_t>& fixedKey) {
  AddressMessage out;
  // 84 is a 16-byte IV, the 48-byte enciphered key, a checksum, a second IV and the last checksum
  // (16 + 48 + 2 + 16 + 2); the rest must be whole AES blocks.
  if (m.size() < 66 + 18 || (m.size() - 84) % 16) return out;
  const auto stored = [&](size_t at) { return uint16_t((m[at] << 8) | m[at + 1]); };
  out.checksumsOk =
      checksum(m.data(), 64) == stored(64) && checksum(m.data() + 66, m.size() - 68) == stored(m.size() - 2);
  if (!out.checksumsOk) return out;
  const EVP_CIPHER* outer = fixedKey.size() == 32   ? EVP_aes_256_cbc()
                            : fixedKey.size() == 24 ? EVP_aes_192_cbc()
                                                    : EVP_aes_128_cbc();
  std::vector<uint8_t> msgKey;
  if (!cipher(outer, fixedKey.data(), m.data(), m.data() + 16, 48, msgKey) || msgKey.size() != 48) return out;
  // The 32-byte message key is followed by a full block of PKCS#7 padding, so a wrong fixed key
  // shows here.
  for (size_t i = 32; i < 48; ++i)
    if (msgKey[i] != 0x10) return out;  // the padding block
  // The result needs no test, as cipher empties `plain` when it fails.
  cipher(EVP_aes_256_cbc(), msgKey.data(), m.data() + 66, m.data() + 82, m.size() - 84, out.plain);
  return out;
}

}  // namespace tk::wifi
