// Digests, ciphers, Base64 and random bytes, on mbed TLS and the OS random source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

std::array<uint8_t, 16> md5(const void* data, size_t len);
std::array<uint8_t, 20> sha1(const void* data, size_t len);
std::array<uint8_t, 32> sha256(const void* data, size_t len);
// HMAC (RFC 2104) over SHA-1.
std::array<uint8_t, 20> hmacSha1(const void* key, size_t keyLen, const void* data, size_t len);
// HMAC (RFC 2104) over SHA-256.
std::array<uint8_t, 32> hmacSha256(const void* key, size_t keyLen, const void* data, size_t len);
// Compares two byte strings in a time that does not depend on where they differ (for MACs).
bool equalInConstantTime(const uint8_t* a, const uint8_t* b, size_t len);
// Lower-case hex of any byte string.
std::string toHex(const uint8_t* data, size_t len);
inline std::string md5Hex(const std::string& s) {
  auto d = md5(s.data(), s.size());
  return toHex(d.data(), d.size());
}

std::string base64Encode(const uint8_t* data, size_t len);
// False when `text` is not valid Base64.
bool base64Decode(const std::string& text, std::vector<uint8_t>& out);

// AES with a 16, 24 or 32-byte key. ECB works on whole 16-byte blocks; CBC updates `iv`.
// Return false on a bad key or a length that is not a multiple of 16.
bool aesEcb(bool encrypt, const uint8_t* key, size_t keyLen, const uint8_t* in, size_t len, uint8_t* out);
bool aesCbc(bool encrypt, const uint8_t* key, size_t keyLen, uint8_t iv[16], const uint8_t* in, size_t len,
            uint8_t* out);

// AES-GCM with a 16, 24 or 32-byte key and a 12-byte nonce (never used twice with one key): `sealed` is the
// ciphertext followed by the 16-byte tag. Open returns false when the key, the nonce or a byte of `sealed` differs
// from the seal's (nothing is returned then).
bool aesGcmSeal(const uint8_t* key, size_t keyLen, const uint8_t nonce[12], const std::vector<uint8_t>& plain,
                std::vector<uint8_t>& sealed);
bool aesGcmOpen(const uint8_t* key, size_t keyLen, const uint8_t nonce[12], const std::vector<uint8_t>& sealed,
                std::vector<uint8_t>& plain);

// Bytes from the OS random source (getrandom); used for sequence numbers, ids and generator seeds.
void randomBytes(void* out, size_t len);
uint32_t randomU32();

}  // namespace tv
