/*
 * Turns plain buffers into cipher text and back with mbedTLS, and into Base64 text and back. The
 * two calls that take a cipher type only dispatch: AES works in both directions, RSA only for
 * encryption, and an unknown type gives -1. Results go into the caller's buffer and come back as a
 * length, with -1 for bad arguments, too little room or a library failure. No state outlives a
 * call.
 */
#include "VtlSDK/src/vtltp/vtl_crypt.h"

#include <mbedtls/aes.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/rsa.h>

#include <cstdint>
#include <cstring>

namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the sign bit
// of an int. The caller must have checked that four bytes are there.
uint32_t readBe32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The length is in bytes, despite the name: 16, 24 or 32 for AES-128, AES-192 and AES-256.
int aesKeyBitsOk(int keyLen) { return keyLen == 16 || keyLen == 24 || keyLen == 32; }

}  // namespace

// Padding is added even to a full last block: 20 bytes get 12 of padding and 16 bytes get 16, so
// both give 32. Empty input, where `in` may be null, gives one block of padding.
int vtl_crypt_aes_ecb_encrypt(const unsigned char* key, int keyLen, const unsigned char* in, int len,
                              unsigned char* out, int cap) {
  if (!key || !out || len < 0 || (len > 0 && !in) || !aesKeyBitsOk(keyLen)) return -1;
  int pad = 16 - (len % 16);
  // 64-bit sum: a length near INT_MAX must not wrap past the capacity check.
  if (int64_t(len) + pad > int64_t(cap)) return -1;
  mbedtls_aes_context ctx;
  mbedtls_aes_init(&ctx);
  if (mbedtls_aes_setkey_enc(&ctx, key, unsigned(keyLen) * 8) != 0) {
    mbedtls_aes_free(&ctx);
    return -1;
  }
  int full = len / 16 * 16;
  int rc = 0;
  for (int off = 0; off < full && rc == 0; off += 16)
    rc = mbedtls_aes_crypt_ecb(&ctx, MBEDTLS_AES_ENCRYPT, in + off, out + off);
  // The tail is completed in a local block, so the input is never read past `len`. For 20 bytes,
  // `rest` is 4 and the other 12 bytes are each set to 12.
  unsigned char last[16];
  int rest = len - full;
  if (rest > 0) memcpy(last, in + full, size_t(rest));
  memset(last + rest, pad, size_t(16 - rest));
  if (rc == 0) rc = mbedtls_aes_crypt_ecb(&ctx, MBEDTLS_AES_ENCRYPT, last, out + full);
  mbedtls_aes_free(&ctx);
  return rc == 0 ? len + pad : -1;
}

// The output must have room for the whole cipher text, because the padding is decrypted too and
// only then cut off: 32 bytes in need a capacity of 32 even if 20 come out.
int vtl_crypt_aes_ecb_decrypt(const unsigned char* key, int keyLen, const unsigned char* in, int len,
                              unsigned char* out, int cap) {
  if (!key || !out || len < 0 || len % 16 != 0 || len > cap || !aesKeyBitsOk(keyLen)) return -1;
  // Even an empty plain text encrypts to 16 bytes, so no input has length zero; the read of the
  // last byte below also relies on this.
  if (len == 0) return -1;
  if (!in) return -1;
  mbedtls_aes_context ctx;
  mbedtls_aes_init(&ctx);
  if (mbedtls_aes_setkey_dec(&ctx, key, unsigned(keyLen) * 8) != 0) {
    mbedtls_aes_free(&ctx);
    return -1;
  }
  int rc = 0;
  for (int off = 0; off < len && rc == 0; off += 16)
    rc = mbedtls_aes_crypt_ecb(&ctx, MBEDTLS_AES_DECRYPT, in + off, out + off);
  mbedtls_aes_free(&ctx);
  if (rc != 0) return -1;
  int pad = out[len - 1];
  if (pad > len) return -1;
  return len - pad;
}

int vtl_crypt_rsa_pub_encrypt(const unsigned char* blob, int blobLen, const unsigned char* in, int len,
                              unsigned char* out, int cap) {
  if (!blob || blobLen < 4 || len < 0 || (len > 0 && !in) || !out) return -1;
  uint32_t n = readBe32(blob);
  // The sums are done in 64 bits, so a length field near 2^32 cannot wrap. Each field is checked
  // before it is read, since the exponent's position depends on `n`.
  if (uint64_t(n) + 4 > uint64_t(blobLen)) return -1;
  const unsigned char* mod = blob + 4;
  if (uint64_t(n) + 8 > uint64_t(blobLen)) return -1;
  uint32_t e = readBe32(blob + 4 + n);
  if (uint64_t(n) + 8 + e > uint64_t(blobLen)) return -1;
  const unsigned char* exp = blob + 8 + n;
  if (n == 0 || e == 0) return -1;

  int result = -1;
  mbedtls_mpi N, E;
  mbedtls_rsa_context rsa;
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  // Everything is initialised before the first `break`, so the frees at the end are valid on every
  // path.
  mbedtls_mpi_init(&N);
  mbedtls_mpi_init(&E);
  mbedtls_rsa_init(&rsa, MBEDTLS_RSA_PKCS_V15, 0);
  mbedtls_entropy_init(&entropy);
  mbedtls_ctr_drbg_init(&drbg);
  static const char kPers[] = "vtl_crypt_rsa_pub_encrypt";
  do {
    if (mbedtls_mpi_read_binary(&N, mod, n) != 0 || mbedtls_mpi_read_binary(&E, exp, e) != 0) break;
    if (mbedtls_rsa_import(&rsa, &N, nullptr, nullptr, nullptr, &E) != 0) break;
    if (mbedtls_rsa_complete(&rsa) != 0 || mbedtls_rsa_check_pubkey(&rsa) != 0) break;
    int k = int(mbedtls_rsa_get_len(&rsa));
    // PKCS#1 v1.5 takes at least 11 bytes of each block. A modulus this short would leave a chunk
    // of zero or less, and the loop below could not advance.
    if (k <= 11) break;
    if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, reinterpret_cast<const unsigned char*>(kPers),
                              sizeof kPers - 1) != 0)
      break;
    int chunk = k - 11;
    int written = 0;
    bool ok = true;
    // Each chunk becomes a full block of `k` bytes: with a 256-byte modulus, 300 bytes go as 245
    // and 55 and give 512. On failure, earlier blocks may already be in `out`.
    for (int off = 0; off < len; off += chunk) {
      int piece = len - off < chunk ? len - off : chunk;
      if (cap - written < k) {
        ok = false;
        break;
      }
      if (mbedtls_rsa_pkcs1_encrypt(&rsa, mbedtls_ctr_drbg_random, &drbg, MBEDTLS_RSA_PUBLIC, size_t(piece), in + off,
                                    out + written) != 0) {
        ok = false;
        break;
      }
      written += k;
    }
    if (ok) result = written;
  } while (false);
  mbedtls_ctr_drbg_free(&drbg);
  mbedtls_entropy_free(&entropy);
  mbedtls_rsa_free(&rsa);
  mbedtls_mpi_free(&E);
  mbedtls_mpi_free(&N);
  return result;
}

int vtl_crypt_encrypt(int type, const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                      unsigned char* out, int outCap) {
  if (type == VTL_CRYPT_RSA) return vtl_crypt_rsa_pub_encrypt(key, keyLen, in, inLen, out, outCap);
  if (type == VTL_CRYPT_AES) return vtl_crypt_aes_ecb_encrypt(key, keyLen, in, inLen, out, outCap);
  return -1;
}

int vtl_crypt_decrypt(int type, const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                      unsigned char* out, int outCap) {
  if (type == VTL_CRYPT_AES) return vtl_crypt_aes_ecb_decrypt(key, keyLen, in, inLen, out, outCap);
  return -1;
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters, and missing bytes count as zero bits: the single byte 0x41
// gives "QQ==". The terminating zero needs room but is not in the returned length.
int vtl_base64_encode(char* out, int cap, const unsigned char* in, int len) {
  if (!out || len < 0 || (len > 0 && !in)) return -1;
  int64_t need = int64_t(len + 2) / 3 * 4;
  if (need + 1 > int64_t(cap)) return -1;
  int o = 0;
  for (int i = 0; i < len; i += 3) {
    uint32_t v = uint32_t(in[i]) << 16;
    if (i + 1 < len) v |= uint32_t(in[i + 1]) << 8;
    if (i + 2 < len) v |= in[i + 2];
    out[o++] = kB64[(v >> 18) & 63];
    out[o++] = kB64[(v >> 12) & 63];
    out[o++] = i + 1 < len ? kB64[(v >> 6) & 63] : '=';
    out[o++] = i + 2 < len ? kB64[v & 63] : '=';
  }
  out[o] = 0;
  return o;
}

static int b64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;  // characters are not validated; '=' and others count as zero bits
}

int vtl_base64_decode(unsigned char* out, int cap, const char* text, int textLen) {
  if (!out || !text) return -1;
  if (textLen < 0) textLen = int(strlen(text));
  if (textLen % 4 != 0) return -1;
  int pads = 0;
  if (textLen >= 1 && text[textLen - 1] == '=') ++pads;
  if (textLen >= 2 && text[textLen - 2] == '=') ++pads;
  // Each trailing '=' takes one byte off: "QQ==" gives 3 - 2 = 1. The copy loop stops at this
  // length, so the filler bytes of the last group are dropped.
  int result = textLen / 4 * 3 - pads;
  if (result > cap) return -1;
  int o = 0;
  for (int i = 0; i < textLen; i += 4) {
    uint32_t v = (uint32_t(b64Value(text[i])) << 18) | (uint32_t(b64Value(text[i + 1])) << 12) |
                 (uint32_t(b64Value(text[i + 2])) << 6) | uint32_t(b64Value(text[i + 3]));
    unsigned char b[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    for (int j = 0; j < 3 && o < result; ++j) out[o++] = b[j];
  }
  return result;
}
