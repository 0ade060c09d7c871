#include "Qmp4pkg/io_context.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qmp4 {

namespace {

std::atomic<int> gBufferSize{0};

class FileBackend : public IoBackend {
 public:
  FileBackend(int fd, int flags, size_t maxPacket, std::string path)
      : fd_(fd), flags_(flags), maxPacket_(maxPacket), path_(std::move(path)) {}
  ~FileBackend() override {
    if (fd_ >= 0) ::close(fd_);
  }
  long read(uint8_t* dst, size_t n) override {
    if (flags_ == IoContext::kWrite) return -EBADF;
    for (;;) {
      ssize_t r = ::read(fd_, dst, n);
      if (r < 0 && errno == EINTR) continue;
      return r < 0 ? -errno : long(r);
    }
  }
  long write(const uint8_t* src, size_t n) override {
    if (flags_ == IoContext::kRead) return -EBADF;
    if (maxPacket_ && n > maxPacket_) return -EINVAL;
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::write(fd_, src + done, n - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return r < 0 ? -errno : -EIO;
      done += size_t(r);
    }
    return long(done);
  }
  // Offsets go to the system as 64-bit values, so recordings between 2 and 4 GiB stay addressable.
  int64_t seek(int64_t off, int whence) override {
    off_t r = ::lseek(fd_, off_t(off), whence == 2 ? SEEK_END : whence == 1 ? SEEK_CUR : SEEK_SET);
    return r < 0 ? -errno : int64_t(r);
  }
  int truncate(int64_t size) override {
    if (flags_ == IoContext::kRead) return -EBADF;
    for (;;) {
      if (::ftruncate(fd_, off_t(size)) == 0) return 0;
      if (errno != EINTR) return -errno;
    }
  }

 private:
  int fd_;
  int flags_;
  size_t maxPacket_;
  std::string path_;
};

class DynBuffer : public IoBackend {
 public:
  long read(uint8_t*, size_t) override { return -EBADF; }
  long write(const uint8_t* src, size_t n) override {
    size_t need = size_t(pos_) + n;
    if (need > 0x7FFFFFFF) return -ENOMEM;
    if (need > alloc_) {
      size_t grown = alloc_ == 0 ? need : alloc_;
      while (grown < need) grown = grown + grown / 2 + 1;
      if (!allocFits(grown)) return -ENOMEM;
      data_.resize(grown);
      alloc_ = grown;
    }
    std::memcpy(data_.data() + pos_, src, n);
    pos_ += int64_t(n);
    used_ = std::max(used_, size_t(pos_));
    return long(n);
  }
  int64_t seek(int64_t off, int whence) override {
    if (whence == 1)
      off += pos_;
    else if (whence == 2)
      off += int64_t(used_);
    if (off < 0 || off > 0x7FFFFFFF) return -EINVAL;
    pos_ = off;
    return pos_;
  }
  std::vector<uint8_t> take() {
    data_.resize(used_);
    return std::move(data_);
  }

 private:
  std::vector<uint8_t> data_;
  size_t alloc_ = 0;
  size_t used_ = 0;
  int64_t pos_ = 0;
};

}  // namespace

int IoBackend::truncate(int64_t) { return -ENOSYS; }

void setBufferSize(int size) { gBufferSize = size < 0 ? 0 : size; }
int bufferSize() {
  int s = gBufferSize;
  return s == 0 ? 32768 : s;
}

bool allocFits(size_t bytes) { return bytes < kMaxAlloc; }
bool growFits(size_t count, size_t elemSize) {
  if ((count > 0xFFFF || elemSize > 0xFFFF) && elemSize != 0 && count > SIZE_MAX / elemSize) return false;
  return allocFits(count * elemSize);
}

std::unique_ptr<IoContext> IoContext::open(const std::string& path, int flags) {
  int oflags = O_CLOEXEC;
  if (flags == kReadWrite)
    oflags |= O_RDWR | O_CREAT | O_TRUNC;
  else if (flags == kWrite)
    oflags |= O_WRONLY | O_CREAT | O_TRUNC;
  else
    oflags |= O_RDONLY;
  int fd = ::open(path.c_str(), oflags, 0600);
  if (fd < 0) return nullptr;
  size_t size = size_t(bufferSize());
  auto be = std::make_unique<FileBackend>(fd, flags, size, path);
  return std::make_unique<IoContext>(std::move(be), size, flags != kRead, size);
}

std::unique_ptr<IoContext> IoContext::openDynamic() {
  return std::make_unique<IoContext>(std::make_unique<DynBuffer>(), 1024, true, 0);
}

IoContext::IoContext(std::unique_ptr<IoBackend> backend, size_t bufSize, bool writing, size_t maxPacket)
    : backend_(std::move(backend)), buf_(bufSize), writing_(writing), maxPacket_(maxPacket) {
  end_ = writing_ ? buf_.size() : 0;
}

IoContext::~IoContext() = default;

void IoContext::flushBuffer() {
  size_t n = std::max(hi_, ptr_);
  bool written = n > 0 && error_ == 0;
  if (written) {
    long r = backend_->write(buf_.data(), n);
    if (r < 0) {
      error_ = int(r);
      written = false;
      // A write cut short left part of the bytes in the file: take them back, so the file ends where the
      // position says and whatever is written next lands at the offset its writer was told.
      backend_->seek(pos_, 0);
    }
  }
  // Dropped bytes (a failed write, or an error already recorded) do not move the position: the position
  // always names the end of what really is in the file.
  if (written) pos_ += int64_t(n);
  ptr_ = 0;
  hi_ = 0;
}

void IoContext::wb32Array(const uint32_t* v, size_t n, int64_t add) {
  uint8_t chunk[4096];
  while (n > 0) {
    const size_t k = std::min(n, sizeof chunk / 4);
    for (size_t i = 0; i < k; ++i) {
      const uint32_t x = uint32_t(int64_t(v[i]) + add);
      chunk[4 * i] = uint8_t(x >> 24);
      chunk[4 * i + 1] = uint8_t(x >> 16);
      chunk[4 * i + 2] = uint8_t(x >> 8);
      chunk[4 * i + 3] = uint8_t(x);
    }
    write(chunk, 4 * k);
    v += k;
    n -= k;
  }
}

void IoContext::writeTag(const char* tag) {
  while (*tag) w8(uint8_t(*tag++));
}

void IoContext::writeThrough(const uint8_t* p, size_t n) {
  while (n > 0) {
    size_t room = end_ - ptr_;
    size_t k = std::min(room, n);
    std::memcpy(buf_.data() + ptr_, p, k);
    ptr_ += k;
    p += k;
    n -= k;
    if (ptr_ >= end_) flushBuffer();
  }
}

void IoContext::cutAt(int64_t off) {
  if (!writing_ || off < 0 || off > pos_) return;
  ptr_ = 0;
  hi_ = 0;
  int64_t r = backend_->seek(off, 0);
  if (r < 0) {
    // The descriptor stayed at the buffer's start: so does the position.
    error_ = int(r);
    return;
  }
  pos_ = off;
  // Bytes of a failed or cut-short write past the end would otherwise outlive whatever is written next
  // when that is shorter (the closing boxes), and be read as a box of their own.
  backend_->truncate(off);
}

void IoContext::flush() {
  if (writing_) flushBuffer();
  mustFlush_ = false;
}

int64_t IoContext::seek(int64_t off, int whence) {
  int64_t cur = writing_ ? pos_ + int64_t(ptr_) : pos_ - int64_t(end_ - ptr_);
  if (whence == 1) off += cur;
  if (off < 0) return -EINVAL;
  if (writing_) {
    int64_t top = pos_ + int64_t(std::max(hi_, ptr_));
    if (!mustFlush_ && off >= pos_ && off <= top) {
      hi_ = std::max(hi_, ptr_);
      ptr_ = size_t(off - pos_);
      return off;
    }
    flushBuffer();
    mustFlush_ = true;
  } else {
    int64_t start = pos_ - int64_t(end_);
    if (!mustFlush_ && off >= start && off <= pos_) {
      ptr_ = size_t(off - start);
      return off;
    }
  }
  int64_t r = backend_->seek(off, 0);
  if (r < 0) return r;
  ptr_ = 0;
  hi_ = 0;
  end_ = writing_ ? buf_.size() : 0;
  pos_ = off;
  eof_ = false;
  return off;
}

int64_t IoContext::size() {
  // The descriptor always stands at pos_ (the buffer's start when writing, the end of valid data when
  // reading), so it can be moved to the end and back without touching the buffer.
  int64_t end = backend_->seek(0, 2);
  if (end < 0) return end;
  backend_->seek(pos_, 0);
  return end;
}

void IoContext::fillBuffer() {
  size_t dst = (maxPacket_ || end_ >= buf_.size()) ? 0 : end_;
  long r = backend_->read(buf_.data() + dst, buf_.size() - dst);
  if (r <= 0) {
    eof_ = true;
    if (r < 0) error_ = int(r);
    return;
  }
  if (dst == 0) {
    ptr_ = 0;
    end_ = 0;
  }
  end_ = dst + size_t(r);
  pos_ += r;
}

size_t IoContext::read(uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t avail = end_ - ptr_;
    if (avail == 0) {
      if (n - done > buf_.size()) {
        long r = backend_->read(dst + done, n - done);
        if (r <= 0) {
          eof_ = true;
          if (r < 0) error_ = int(r);
          break;
        }
        pos_ += r;
        done += size_t(r);
        // the buffer no longer holds the bytes just before the position
        ptr_ = end_ = 0;
        continue;
      }
      fillBuffer();
      if (end_ == ptr_) break;
      continue;
    }
    size_t k = std::min(avail, n - done);
    std::memcpy(dst + done, buf_.data() + ptr_, k);
    ptr_ += k;
    done += k;
  }
  return done;
}

std::vector<uint8_t> IoContext::takeDynamic() {
  flush();
  auto* dyn = dynamic_cast<DynBuffer*>(backend_.get());
  return dyn ? dyn->take() : std::vector<uint8_t>();
}

}  // namespace qmp4
