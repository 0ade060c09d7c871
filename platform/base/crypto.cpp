/*
 * Turns buffers into digests, MACs, text forms and ciphertext through one-shot mbed TLS calls. No
 * state is kept between calls: the AES functions set up a context, use it and free it before
 * returning, and what must carry over, such as the CBC chaining value, lives in the caller's
 * buffers. The ciphers and Base64 decoding report failure by their result, while random bytes
 * either arrive in full or the process aborts.
 */
#include "platform/base/crypto.h"

#include <mbedtls/aes.h>
#include <mbedtls/base64.h>
#include <mbedtls/gcm.h>
#include <mbedtls/md.h>
#include <mbedtls/md5.h>
#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace tv {

std::array<uint8_t, 16> md5(const void* data, size_t len) {
  std::array<uint8_t, 16> out{};
  mbedtls_md5_ret(static_cast<const unsigned char*>(data), len, out.data());
  return out;
}

std::array<uint8_t, 20> sha1(const void* data, size_t len) {
  std::array<uint8_t, 20> out{};
  mbedtls_sha1_ret(static_cast<const unsigned char*>(data), len, out.data());
  return out;
}

std::array<uint8_t, 32> sha256(const void* data, size_t len) {
  std::array<uint8_t, 32> out{};
  // The last argument picks the variant: 0 is SHA-256, 1 would be SHA-224.
  mbedtls_sha256_ret(static_cast<const unsigned char*>(data), len, out.data(), 0);
  return out;
}

std::array<uint8_t, 20> hmacSha1(const void* key, size_t keyLen, const void* data, size_t len) {
  std::array<uint8_t, 20> out{};
  mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), static_cast<const unsigned char*>(key), keyLen,
                  static_cast<const unsigned char*>(data), len, out.data());
  return out;
}

std::array<uint8_t, 32> hmacSha256(const void* key, size_t keyLen, const void* data, size_t len) {
  std::array<uint8_t, 32> out{};
  mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), static_cast<const unsigned char*>(key), keyLen,
                  static_cast<const unsigned char*>(data), len, out.data());
  return out;
}

bool equalInConstantTime(const uint8_t* a, const uint8_t* b, size_t len) {
  uint8_t diff = 0;
  // Differences are OR-ed together with no early exit, so the loop takes len rounds wherever the
  // first mismatch lies. For example 0x41 against 0x43 leaves 0x02 in diff, which later equal
  // bytes cannot clear.
  for (size_t i = 0; i < len; ++i) diff |= uint8_t(a[i] ^ b[i]);
  return diff == 0;
}

std::string toHex(const uint8_t* data, size_t len) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    // High nibble first: 0xaf gives digits[10] and digits[15], "af".
    s.push_back(digits[data[i] >> 4]);
    s.push_back(digits[data[i] & 15]);
  }
  return s;
}

std::string base64Encode(const uint8_t* data, size_t len) {
  size_t olen = 0;
  // With no buffer this only reports the size needed, terminating NUL included: 3 input bytes give
  // 5. The second call sets olen to the text alone, 4, and the resize drops the NUL.
  mbedtls_base64_encode(nullptr, 0, &olen, data, len);
  std::string out(olen, '\0');
  if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out.data()), out.size(), &olen, data, len) != 0) return {};
  out.resize(olen);
  return out;
}

bool base64Decode(const std::string& text, std::vector<uint8_t>& out) {
  size_t olen = 0;
  auto* src = reinterpret_cast<const unsigned char*>(text.data());
  int rc = mbedtls_base64_decode(nullptr, 0, &olen, src, text.size());
  // The sizing call also fails for want of a buffer, which is expected, so only a bad character
  // ends here, with `out` untouched.
  if (rc == MBEDTLS_ERR_BASE64_INVALID_CHARACTER) return false;
  out.assign(olen, 0);
  if (mbedtls_base64_decode(out.data(), out.size(), &olen, src, text.size()) != 0) return false;
  out.resize(olen);
  return true;
}

static bool validKey(size_t keyLen) { return keyLen == 16 || keyLen == 24 || keyLen == 32; }

bool aesEcb(bool encrypt, const uint8_t* key, size_t keyLen, const uint8_t* in, size_t len, uint8_t* out) {
  if (!validKey(keyLen) || len % 16 != 0) return false;
  mbedtls_aes_context ctx;
  mbedtls_aes_init(&ctx);
  // Encryption and decryption expand the key differently, so the schedule must match the
  // direction. mbed TLS takes the key size in bits: 16 bytes become 128.
  int rc = encrypt ? mbedtls_aes_setkey_enc(&ctx, key, unsigned(keyLen * 8))
                   : mbedtls_aes_setkey_dec(&ctx, key, unsigned(keyLen * 8));
  for (size_t off = 0; rc == 0 && off < len; off += 16)
    rc = mbedtls_aes_crypt_ecb(&ctx, encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, in + off, out + off);
  mbedtls_aes_free(&ctx);
  return rc == 0;
}

bool aesCbc(bool encrypt, const uint8_t* key, size_t keyLen, uint8_t iv[16], const uint8_t* in, size_t len,
            uint8_t* out) {
  if (!validKey(keyLen) || len % 16 != 0) return false;
  mbedtls_aes_context ctx;
  mbedtls_aes_init(&ctx);
  int rc = encrypt ? mbedtls_aes_setkey_enc(&ctx, key, unsigned(keyLen * 8))
                   : mbedtls_aes_setkey_dec(&ctx, key, unsigned(keyLen * 8));
  // mbed TLS leaves the last ciphertext block in `iv`, so a long message can be passed in
  // consecutive pieces with the same `iv` buffer. No padding is added or removed.
  if (rc == 0) rc = mbedtls_aes_crypt_cbc(&ctx, encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, len, iv, in, out);
  mbedtls_aes_free(&ctx);
  return rc == 0;
}

bool aesGcmSeal(const uint8_t* key, size_t keyLen, const uint8_t nonce[12], const std::vector<uint8_t>& plain,
                std::vector<uint8_t>& sealed) {
  mbedtls_gcm_context g;
  mbedtls_gcm_init(&g);
  // Sized before encrypting, so `sealed` must not be the same vector as `plain`. 20 plain bytes
  // give 36: ciphertext at 0 to 19, tag at 20 to 35.
  sealed.assign(plain.size() + 16, 0);
  bool ok = mbedtls_gcm_setkey(&g, MBEDTLS_CIPHER_ID_AES, key, unsigned(keyLen * 8)) == 0 &&
            mbedtls_gcm_crypt_and_tag(&g, MBEDTLS_GCM_ENCRYPT, plain.size(), nonce, 12, nullptr, 0, plain.data(),
                                      sealed.data(), 16, sealed.data() + plain.size()) == 0;
  mbedtls_gcm_free(&g);
  if (!ok) sealed.clear();
  return ok;
}

bool aesGcmOpen(const uint8_t* key, size_t keyLen, const uint8_t nonce[12], const std::vector<uint8_t>& sealed,
                std::vector<uint8_t>& plain) {
  plain.clear();
  // Keeps the subtraction below from wrapping; exactly 16 bytes is a bare tag and opens to an
  // empty `plain`.
  if (sealed.size() < 16) return false;
  const size_t n = sealed.size() - 16;
  mbedtls_gcm_context g;
  mbedtls_gcm_init(&g);
  std::vector<uint8_t> out(n);
  bool ok =
      mbedtls_gcm_setkey(&g, MBEDTLS_CIPHER_ID_AES, key, unsigned(keyLen * 8)) == 0 &&
      mbedtls_gcm_auth_decrypt(&g, n, nonce, 12, nullptr, 0, sealed.data() + n, 16, sealed.data(), out.data()) == 0;
  mbedtls_gcm_free(&g);
  // Decrypted into a local first, so the caller gets bytes only after the tag has matched.
  if (ok) plain = std::move(out);
  return ok;
}

void randomBytes(void* out, size_t len) {
  auto* p = static_cast<uint8_t*>(out);
  while (len > 0) {
    ssize_t n = getrandom(p, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no entropy source: nothing safe to fall back on
    }
    // getrandom may deliver fewer bytes than asked, so the loop goes on with the rest.
    p += n;
    len -= size_t(n);
  }
}

uint32_t randomU32() {
  uint32_t v;
  randomBytes(&v, sizeof v);
  return v;
}

}  // namespace tv
