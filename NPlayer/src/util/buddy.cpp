#include "NPlayer/src/util/buddy.h"

#include <cstdio>
#include <cstdlib>

namespace utils {
namespace {

[[noreturn]] void fail(const char* text) {
  std::fprintf(stderr, "nplayer/src/utils/buddy: assertion failed: %s\n", text);
  std::abort();
}

int32_t roundUpPow2(int32_t s) {
  int32_t p = 1;
  while (p < s) p <<= 1;
  return p;
}

}  // namespace

Buddy::Buddy(int level, ReleaseCallback release, void* context)
    : context_(context ? context : this), release_(release), level_(level) {
  if (!(0 < level && 31 > level)) fail("0 < level && 31 > level");
  total_ = 1 << level;
  free_ = total_;
  tree_.assign((size_t(1) << (level + 1)) - 1, kUnused);
}

int32_t Buddy::alloc(int32_t size) {
  std::lock_guard lock(mu_);
  if (!(0 <= size && total_ >= size)) fail("0 <= s && size_ >= s");
  return alloc_with_mark(size);
}

void Buddy::free(int32_t offset) {
  std::lock_guard lock(mu_);
  if (!(offset >= 0 && (1 << level_) > offset)) fail("(1 << level_) > offset");
  free_with_combine(offset);
}

int32_t Buddy::alloc_with_mark(int32_t size) {
  size = roundUpPow2(size < 1 ? 1 : size);
  int32_t index = 0;
  int32_t length = total_;
  int depth = 0;
  const auto nextNode = [&]() -> bool {
    // Right sibling of a left child; else climb to the first ancestor that is a left child.
    if (index & 1) {
      ++index;
      return true;
    }
    for (;;) {
      index = (index + 1) / 2 - 1;
      length <<= 1;
      --depth;
      if (index < 0) return false;
      if (index & 1) {
        ++index;
        return true;
      }
    }
  };
  for (;;) {
    uint8_t& state = tree_[size_t(index)];
    if (length == size) {
      if (state == kUnused) {
        state = kUsed;
        break;
      }
      if (!nextNode()) return -1;
      continue;
    }
    if (state == kUsed || state == kFull) {
      if (!nextNode()) return -1;
      continue;
    }
    if (state == kUnused) {
      state = kSplit;
      tree_[size_t(2 * index + 1)] = kUnused;
      tree_[size_t(2 * index + 2)] = kUnused;
    }
    index = 2 * index + 1;
    length >>= 1;
    ++depth;
  }
  const int32_t start = (index + 1 - (1 << depth)) * length;
  // Mark ancestors full while the sibling has nothing free either.
  int32_t i = index;
  while (i > 0) {
    const int32_t sibling = (i & 1) ? i + 1 : i - 1;
    const uint8_t s = tree_[size_t(sibling)];
    if (s != kUsed && s != kFull) break;
    i = (i + 1) / 2 - 1;
    tree_[size_t(i)] = kFull;
  }
  free_ -= length;
  return start;
}

Buddy::Block Buddy::blockCovering(int32_t offset) const {
  Block b{0, 0, total_, false};
  for (;;) {
    const uint8_t state = tree_[size_t(b.index)];
    if (state == kUsed) {
      b.used = true;
      return b;
    }
    if (state == kUnused) return b;
    b.length >>= 1;
    if (offset < b.left + b.length) {
      b.index = 2 * b.index + 1;
    } else {
      b.left += b.length;
      b.index = 2 * b.index + 2;
    }
  }
}

void Buddy::free_with_combine(int32_t offset) {
  const Block b = blockCovering(offset);
  if (!b.used) return;
  if (b.left != offset) fail("left == offset");
  int32_t index = b.index;
  while (index > 0) {
    const int32_t sibling = (index & 1) ? index + 1 : index - 1;
    if (tree_[size_t(sibling)] != kUnused) break;
    index = (index + 1) / 2 - 1;
  }
  tree_[size_t(index)] = kUnused;
  while (index > 0) {
    index = (index + 1) / 2 - 1;
    if (tree_[size_t(index)] != kFull) break;
    tree_[size_t(index)] = kSplit;
  }
  free_ += b.length;
}

int32_t Buddy::size_of_offset(int32_t offset) {
  std::lock_guard lock(mu_);
  if (offset < 0) return total_ - free_;
  if ((1 << level_) <= offset) fail("(1 << level_) > offset");
  const Block b = blockCovering(offset);
  if (!b.used) return -3;
  return b.left == offset ? b.length : -2;
}

void Buddy::resetNode(int32_t index, int32_t left, int32_t length) {
  const uint8_t state = tree_[size_t(index)];
  if (state == kSplit || state == kFull) {
    resetNode(2 * index + 1, left, length / 2);
    resetNode(2 * index + 2, left + length / 2, length / 2);
  } else if (state == kUsed) {
    if (release_) release_(left, context_);
    free_with_combine(left);
  }
}

void Buddy::reset() {
  std::lock_guard lock(mu_);
  resetNode(0, 0, total_);
}

}  // namespace utils
