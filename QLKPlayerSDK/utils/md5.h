// MD5 digest with the incremental interface the cloud query signing uses.
#pragma once

#include <cstdint>
#include <vector>

class MD5 {
 public:
  MD5() = default;
  // Adds bytes; after finalize it complains on the error stream and ignores them.
  void update(const unsigned char* input, unsigned int length);
  void update(const char* input, unsigned int length) { update(reinterpret_cast<const unsigned char*>(input), length); }
  // Completes the digest; a second call complains and changes nothing.
  MD5& finalize();
  // A new 33-byte text (free with delete[]): the 32 lower-case hex digits, empty before finalize.
  char* hex_digest() const;

 private:
  std::vector<uint8_t> pending_;
  uint8_t digest_[16] = {};
  bool finalized_ = false;
};
