/*
 * Collects the whole message in memory and hashes it in one go at finalize, so memory use grows
 * with the input.
 */
#include "QLKPlayerSDK/utils/md5.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/base/crypto.h"

void MD5::update(const unsigned char* input, unsigned int length) {
  if (finalized_) {
    std::cerr << "MD5::update:  Can't update a finalized digest!" << std::endl;
    return;
  }
  if (input && length) pending_.insert(pending_.end(), input, input + length);
}

MD5& MD5::finalize() {
  if (finalized_) {
    std::cerr << "MD5::finalize:  Already finalized this digest!" << std::endl;
    return *this;
  }
  auto d = tv::md5(pending_.data(), pending_.size());
  memcpy(digest_, d.data(), 16);
  pending_.clear();
  pending_.shrink_to_fit();
  finalized_ = true;
  return *this;
}

char* MD5::hex_digest() const {
  char* s = new char[33];
  // Leaves a valid empty string for the early return below.
  s[0] = 0;
  if (!finalized_) {
    std::cerr << "MD5::hex_digest:  Can't get digest if you haven't "
              << "finalized the digest!" << std::endl;
    return s;
  }
  // Size 3 is two digits and a terminator, which the next round overwrites.
  for (int i = 0; i < 16; ++i) snprintf(s + 2 * i, 3, "%02x", digest_[i]);
  s[32] = 0;
  return s;
}
