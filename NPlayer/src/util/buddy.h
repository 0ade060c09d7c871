// Binary buddy allocator over 2^level units: hands out unit offsets, lowest free offset first.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace utils {

class Buddy {
 public:
  using ReleaseCallback = void (*)(int32_t offset, void* context);

  // `level` must be 1 to 30 (anything else stops the process). The callback, when given, is told about
  // every block that reset() frees; `context` defaults to the allocator itself.
  explicit Buddy(int level, ReleaseCallback release = nullptr, void* context = nullptr);
  virtual ~Buddy() = default;
  Buddy(const Buddy&) = delete;
  Buddy& operator=(const Buddy&) = delete;

  // Offset of a free block of `size` units (rounded up to a power of two, 0 counts as 1), or -1.
  int32_t alloc(int32_t size);
  // Frees the block that starts at `offset`; an offset that is not allocated changes nothing.
  void free(int32_t offset);
  // offset < 0: units in use. Else the size of the block starting there, -2 inside a block, -3 unallocated.
  int32_t size_of_offset(int32_t offset);
  // Hands every allocated block (depth first, left first) to the release callback, then frees it.
  void reset();

  int level() const { return level_; }

 private:
  enum State : uint8_t { kUnused = 0, kUsed = 1, kSplit = 2, kFull = 3 };

  // The node that decides about `offset`: a used block covering it, or the unused node reached first.
  struct Block {
    int32_t index;
    int32_t left;
    int32_t length;
    bool used;
  };
  Block blockCovering(int32_t offset) const;
  int32_t alloc_with_mark(int32_t size);
  void free_with_combine(int32_t offset);
  void resetNode(int32_t index, int32_t left, int32_t length);

  void* context_;
  ReleaseCallback release_;
  std::mutex mu_;
  int32_t total_;
  int32_t free_;  // guarded by mu_
  int level_;
  std::vector<uint8_t> tree_;  // guarded by mu_; 2^(level+1) - 1 node states
};

}  // namespace utils
