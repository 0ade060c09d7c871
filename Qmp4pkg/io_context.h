// The MP4 library's small buffered stream: a byte buffer in front of a file descriptor or of growable
// memory. Box writers emit big-endian integers through it; the reader pulls bytes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qmp4 {

// Process-wide buffer size of every file opened afterwards (0 = 32768 bytes).
void setBufferSize(int size);
int bufferSize();

// Allocation guards of the dynamic buffer and the configuration-record builder.
constexpr size_t kMaxAlloc = 0x7FFFFFF0;
bool allocFits(size_t bytes);
bool growFits(size_t count, size_t elemSize);

class IoBackend {
 public:
  virtual ~IoBackend() = default;
  virtual long read(uint8_t* dst, size_t n) = 0;
  virtual long write(const uint8_t* src, size_t n) = 0;
  // whence 0 absolute, 1 relative, 2 from the end; returns the new position or a negative error.
  virtual int64_t seek(int64_t off, int whence) = 0;
  // Cuts the data at `size`: 0, or a negative error (also when the back end cannot).
  virtual int truncate(int64_t size);
};

class IoContext {
 public:
  enum { kRead = 0, kWrite = 1, kReadWrite = 2 };

  // Opens a file: flags 2 read-write created truncated, 1 write-only created truncated, 0 read-only.
  // New files are owner-only.
  static std::unique_ptr<IoContext> open(const std::string& path, int flags);
  // A 1024-byte stream buffer in front of growable memory, used to measure rendered boxes.
  static std::unique_ptr<IoContext> openDynamic();

  IoContext(std::unique_ptr<IoBackend> backend, size_t bufSize, bool writing, size_t maxPacket);
  ~IoContext();
  IoContext(const IoContext&) = delete;
  IoContext& operator=(const IoContext&) = delete;

  // Each byte is stored at the cursor and the buffer is written out when the cursor reaches its end.
  void w8(uint8_t v) {
    buf_[ptr_++] = v;
    if (ptr_ >= end_) flushBuffer();
  }
  void wb16(uint16_t v) {
    w8(uint8_t(v >> 8));
    w8(uint8_t(v));
  }
  void wb24(uint32_t v) {
    w8(uint8_t(v >> 16));
    wb16(uint16_t(v));
  }
  void wb32(uint32_t v) {
    if (end_ - ptr_ >= 4) {  // the four bytes at once where they fit, then as w8 would leave the buffer
      uint8_t* b = buf_.data() + ptr_;
      b[0] = uint8_t(v >> 24);
      b[1] = uint8_t(v >> 16);
      b[2] = uint8_t(v >> 8);
      b[3] = uint8_t(v);
      ptr_ += 4;
      if (ptr_ >= end_) flushBuffer();
      return;
    }
    wb16(uint16_t(v >> 16));
    wb16(uint16_t(v));
  }
  void wb64(uint64_t v) {
    wb32(uint32_t(v >> 32));
    wb32(uint32_t(v));
  }
  // Big-endian u32 values, plus `add` each (a table of offsets moved by the boxes put before them).
  void wb32Array(const uint32_t* v, size_t n, int64_t add = 0);
  void write(const uint8_t* p, size_t n) {
    if (n < end_ - ptr_) {  // it fits with room to spare: nothing to flush yet
      std::memcpy(buf_.data() + ptr_, p, n);
      ptr_ += n;
      return;
    }
    writeThrough(p, n);
  }
  void writeTag(const char* tag);  // the characters of a zero-terminated string
  void flush();
  // Writing: the offset of the buffer's first byte. Every byte before it is in the file (or was passed over
  // by a seek); a failed flush drops its bytes and leaves this offset where it was.
  int64_t bufferStart() const { return pos_; }
  // Writing at the end of the data: drops every byte from `off` on, the buffered ones and those already in
  // the file, so the data ends at `off` and the next byte written lands there. `off` is at most
  // bufferStart(). A failure to get there is recorded as the error.
  void cutAt(int64_t off);

  int64_t seek(int64_t off, int whence);
  int64_t tell() {
    // What seek(0, 1) does for a writer that need not flush: the position of the cursor.
    if (writing_ && !mustFlush_) {
      if (ptr_ > hi_) hi_ = ptr_;
      return pos_ + int64_t(ptr_);
    }
    return seek(0, 1);
  }
  int64_t size();
  // Bytes read; fewer at the end of the file or on error.
  size_t read(uint8_t* dst, size_t n);

  int error() const { return error_; }
  void clearError() { error_ = 0; }
  bool eof() const { return eof_; }

  // Dynamic buffer only: flushes and hands out what was written.
  std::vector<uint8_t> takeDynamic();

 private:
  void flushBuffer();
  void writeThrough(const uint8_t* p, size_t n);
  void fillBuffer();

  std::unique_ptr<IoBackend> backend_;
  std::vector<uint8_t> buf_;
  size_t ptr_ = 0;  // cursor inside buf_
  size_t end_ = 0;  // reading: end of valid data; writing: buf_.size()
  size_t hi_ = 0;   // writing: furthest byte written since the last flush
  bool writing_;
  int64_t pos_ = 0;  // writing: offset of buf_[0]; reading: offset of buf_[end_]
  bool mustFlush_ = false;
  bool eof_ = false;
  int error_ = 0;
  size_t maxPacket_;
};

}  // namespace qmp4
