/*
 * Writes the recording's index file: a fixed head whose fields sit at set offsets, then blocks of
 * fixed-size records. Head fields go through writeAt, which leaves the file position alone, while
 * writeRing writes at that position and moves it on. So startRecords has to run once before the
 * first ring, and head fields can still be patched between rings. Write errors are not reported to
 * the caller.
 */
#include "Qmp4pkg/index_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/byteorder.h"

namespace qmp4 {

IndexFile::~IndexFile() { close(); }

// Closes any file already held, and empties an existing file at the path.
bool IndexFile::open(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    std::printf("open qdx faild %s\n", path.c_str());
    return false;
  }
  return true;
}

void IndexFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void IndexFile::writeAt(uint64_t off, const uint8_t* p, size_t n) {
  if (fd_ < 0) return;
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_, p + done, n - done, off_t(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    done += size_t(r);
  }
}

void IndexFile::writeAacParams(uint8_t objectType, uint8_t channels, uint32_t sampleRate) {
  uint8_t b[6] = {objectType, channels};
  tv::putBE32(b + 2, sampleRate);
  writeAt(1008, b, sizeof b);
}

void IndexFile::writeHead(bool audio, const char* audioCode, bool video, const char* videoCode, float frameRate,
                          uint32_t width, uint32_t height) {
  uint8_t h[28] = {0x01, 0x03, 0x02, 0x0C, 0x01, uint8_t(audio ? 1 : 0), 0x00, uint8_t(video ? 1 : 0)};
  if (audio && audioCode) std::memcpy(h + 8, audioCode, 4);
  if (video && videoCode) std::memcpy(h + 12, videoCode, 4);
  writeAt(0, h, 16);
  if (video) {
    double r = double(frameRate) * 10.0;
    // The rate is stored in tenths: 25 becomes 250. A negative, NaN or too large rate becomes 0,
    // since converting it would be undefined.
    tv::putBE32(h + 16, r > 0 && r < 4294967295.0 ? uint32_t(r) : 0);
    tv::putBE32(h + 20, width);
    tv::putBE32(h + 24, height);
    writeAt(16, h + 16, 12);
  }
}

void IndexFile::writeParamBlock(const uint8_t* block, size_t len) {
  // A block that is too long is recorded as absent, with length 0, rather than cut short.
  if (len > kMaxParamBlock) len = 0;
  uint8_t l[4];
  tv::putBE32(l, uint32_t(len));
  writeAt(28, l, 4);
  if (len) writeAt(32, block, len);
}

void IndexFile::markSeen() {
  // Offset 7 is the video flag that writeHead sets to 0 or 1, so a later writeHead would undo this
  // mark.
  uint8_t b = 0x03;
  writeAt(7, &b, 1);
}

void IndexFile::startRecords() {
  // Without this the first ring would land at offset 0, over the head.
  if (fd_ >= 0) ::lseek(fd_, off_t(kHeadSize), SEEK_SET);
}

void IndexFile::encodeRecord(const IndexRecord& r, uint8_t* out) {
  // Clears the gaps between fields as well. Numbers in records are little-endian, unlike the
  // big-endian ones in the head.
  std::memset(out, 0, kRecordSize);
  out[0] = r.kind;
  out[1] = r.mark;
  tv::putLE64(out + 8, r.frameNumber);
  tv::putLE64(out + 16, r.size);
  tv::putLE64(out + 24, r.timestamp);
  tv::putLE64(out + 32, r.position);
}

// Takes exactly kRingSize entries and writes all of them, so unused ones must hold valid values
// too.
void IndexFile::writeRing(const IndexRecord* ring) {
  if (fd_ < 0) return;
  uint8_t block[kRingSize * kRecordSize];
  for (size_t i = 0; i < kRingSize; ++i) encodeRecord(ring[i], block + i * kRecordSize);
  size_t done = 0;
  while (done < sizeof block) {
    ssize_t r = ::write(fd_, block + done, sizeof block - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    done += size_t(r);
  }
}

}  // namespace qmp4
