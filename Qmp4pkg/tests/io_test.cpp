// The buffered stream under the box writers and the reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Qmp4pkg/io_context.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/media.h"

namespace {

using qmp4::IoContext;

// Asks the file system, not the stream, so bytes still waiting in a buffer are not counted. A path
// that cannot be examined gives -1.
off_t sizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(IoContext, BackwardSeekInsideTheBufferChangesBufferedBytesOnly) {
  tk::TempDir dir;
  std::string path = dir.file("a.bin");
  qmp4::setBufferSize(0);
  auto io = IoContext::open(path, IoContext::kReadWrite);
  ASSERT_NE(io, nullptr);
  std::vector<uint8_t> data(100, 0x11);
  io->write(data.data(), data.size());
  EXPECT_EQ(io->seek(10, 0), 10);
  // Big-endian: A1 lands at offset 10 and D4 at 13, leaving 9 and 14 as they were.
  io->wb32(0xA1B2C3D4);
  EXPECT_EQ(sizeOf(path), 0);  // nothing reached the file yet
  // Back to the end of the data first, or the next byte would overwrite offset 14 instead of
  // extending the file to 101 bytes.
  EXPECT_EQ(io->seek(100, 0), 100);
  io->w8(0x22);
  io->flush();
  auto f = tk::readFile(path);
  ASSERT_EQ(f.size(), 101u);
  EXPECT_EQ(f[9], 0x11);
  EXPECT_EQ(f[10], 0xA1);
  EXPECT_EQ(f[13], 0xD4);
  EXPECT_EQ(f[14], 0x11);
  EXPECT_EQ(f[100], 0x22);
  EXPECT_EQ(io->size(), 101);
}

TEST(IoContext, WritesAcrossBuffersAndReadsBack) {
  tk::TempDir dir;
  std::string path = dir.file("b.bin");
  qmp4::setBufferSize(4096);
  std::vector<uint8_t> data(50000);
  // i * 7 alone repeats every 256 bytes; adding i >> 8 makes neighbouring stretches differ (index
  // 0 gives 0, index 256 gives 1), so a misplaced block shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + (i >> 8));
  {
    auto io = IoContext::open(path, IoContext::kWrite);
    ASSERT_NE(io, nullptr);
    io->write(data.data(), 1234);
    io->write(data.data() + 1234, data.size() - 1234);
    io->seek(0, 0);  // leaves the window: everything buffered is written first
    // Writes the two bytes already there, so the file must still equal data.
    io->wb16(uint16_t(data[0] << 8 | data[1]));
    io->flush();
    EXPECT_EQ(io->error(), 0);
  }
  auto io = IoContext::open(path, IoContext::kRead);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->size(), int64_t(data.size()));
  std::vector<uint8_t> back(data.size());
  EXPECT_EQ(io->read(back.data(), 10), 10u);
  EXPECT_EQ(io->read(back.data() + 10, 20000), 20000u);  // more than a buffer: straight into the destination
  EXPECT_EQ(io->read(back.data() + 20010, 5), 5u);
  // 10 + 20000 + 5 bytes have been read, so this seeks to the current position and must neither
  // skip nor repeat a byte.
  EXPECT_EQ(io->seek(20015, 0), 20015);
  // Asks for 50000 bytes where 29985 remain: the short count is returned and the end-of-file state
  // is set.
  EXPECT_EQ(io->read(back.data() + 20015, back.size()), data.size() - 20015);
  EXPECT_TRUE(io->eof());
  EXPECT_EQ(back, data);
  EXPECT_EQ(io->seek(3, 0), 3);  // back inside what was read: the buffer serves it
  uint8_t b;
  EXPECT_EQ(io->read(&b, 1), 1u);
  EXPECT_EQ(b, data[3]);
  // The size is set by a free function, not on a stream, so it is put back for the tests that
  // follow.
  qmp4::setBufferSize(0);
}

TEST(IoContext, OffsetsBeyondTwoGibibytes) {
  tk::TempDir dir;
  std::string path = dir.file("sparse.bin");
  auto io = IoContext::open(path, IoContext::kReadWrite);
  ASSERT_NE(io, nullptr);
  // 3221225472, more than a signed 32-bit offset can hold.
  const int64_t far = 3ll << 30;
  ASSERT_EQ(io->seek(far, 0), far);
  io->wb32(0xDEADBEEF);
  io->flush();
  EXPECT_EQ(io->error(), 0);
  // The seek alone writes nothing; the four bytes after it set the file's length, and the gap
  // before them reads as zeros.
  EXPECT_EQ(sizeOf(path), far + 4);
  auto rd = IoContext::open(path, IoContext::kRead);
  ASSERT_EQ(rd->seek(far, 0), far);
  uint8_t b[4];
  ASSERT_EQ(rd->read(b, 4), 4u);
  EXPECT_EQ(b[0], 0xDE);
  EXPECT_EQ(b[3], 0xEF);
}

TEST(IoContext, FilesAreOwnerOnlyAndMissingFilesFail) {
  tk::TempDir dir;
  std::string path = dir.file("m.bin");
  EXPECT_NE(IoContext::open(path, IoContext::kReadWrite), nullptr);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(IoContext::open(dir.file("none"), IoContext::kRead), nullptr);
  auto ro = IoContext::open(path, IoContext::kRead);
  ro->w8(1);
  // The byte may wait in the buffer, so the flush forces the write that has to fail.
  ro->flush();
  EXPECT_LT(ro->error(), 0);  // a read-only file refuses writes
}

TEST(IoContext, DynamicBufferAndAllocationGuards) {
  auto io = IoContext::openDynamic();
  std::vector<uint8_t> data(5000, 0x5C);
  io->write(data.data(), data.size());
  EXPECT_EQ(io->seek(2, 0), 2);
  io->w8(0x01);
  EXPECT_LT(io->seek(-5, 0), 0);
  auto out = io->takeDynamic();
  // Neither the seek back to 2 nor the refused negative seek shortens the result: all 5000 bytes
  // written come out.
  ASSERT_EQ(out.size(), 5000u);
  EXPECT_EQ(out[2], 0x01);
  EXPECT_EQ(out[3], 0x5C);
  // The largest size accepted is 0x7FFFFFEF, one less than this.
  EXPECT_FALSE(qmp4::allocFits(0x7FFFFFF0));
  EXPECT_TRUE(qmp4::allocFits(0x7FFFFFEF));
  // 0x10000 * 0x10000 is 2^32, which would wrap to 0 in 32 bits; the next pair overflows size_t
  // itself.
  EXPECT_FALSE(qmp4::growFits(0x10000, 0x10000));
  EXPECT_FALSE(qmp4::growFits(SIZE_MAX / 2, 3));
  EXPECT_TRUE(qmp4::growFits(100, 40));
}

}  // namespace
